// vecttool module (being written).
#include "zor.h"

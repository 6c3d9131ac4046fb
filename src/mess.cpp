// mess module (being written).
#include "zor.h"

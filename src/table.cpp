// table module (being written).
#include "zor.h"

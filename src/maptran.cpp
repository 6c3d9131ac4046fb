// maptran module (being written).
#include "zor.h"

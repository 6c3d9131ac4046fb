// var_tool module (being written).
#include "zor.h"

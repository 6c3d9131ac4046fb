// flag module (being written).
#include "zor.h"

// string module (being written).
#include "zor.h"

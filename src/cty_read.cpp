// cty_read module (being written).
#include "zor.h"

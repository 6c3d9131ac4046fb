// calc module (being written).
#include "zor.h"

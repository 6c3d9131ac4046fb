// tools module (being written).
#include "zor.h"

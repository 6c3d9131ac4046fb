// date module (being written).
#include "zor.h"

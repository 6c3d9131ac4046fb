// system module (being written).
#include "zor.h"

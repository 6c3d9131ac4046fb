// menu module (being written).
#include "zor.h"

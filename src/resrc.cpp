// resrc module (being written).
#include "zor.h"

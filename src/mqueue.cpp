// mqueue module (being written).
#include "zor.h"

// unittool module (being written).
#include "zor.h"

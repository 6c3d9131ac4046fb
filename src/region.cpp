// region module (being written).
#include "zor.h"

// files module (being written).
#include "zor.h"

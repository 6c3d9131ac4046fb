// res_help module (being written).
#include "zor.h"

// plt_labl module (being written).
#include "zor.h"

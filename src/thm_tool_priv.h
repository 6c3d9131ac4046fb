// Test and module hooks of the sounding analysis values (thm_tool.cpp).
#pragma once

#include "zorupa.h"

namespace zor::thm_priv {

// Sets the surface level of the current sounding (normally derived from the
// temperature profile when the profiles are handed over).
void set_sfc(const UPA_level& level);
// Forgets the current sounding: surface, station items and values all -9999.
void reset();

}  // namespace zor::thm_priv

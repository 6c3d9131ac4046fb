// Private helper of the thermodynamic formulas, shared with the sounding
// analysis that builds on them; never installed.
#pragma once

#include <cfloat>
#include <cmath>

namespace zor::calc {

// A computed value as a float, or -9999 when it is none: arguments far outside
// the atmosphere (1e-44 hPa, heights of 1e29 m) can overflow, divide by zero or
// leave a formula's domain, and no caller is ever handed an infinity or a NaN.
inline float finite_or_missing(double v) {
    return std::isfinite(v) && std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : -9999.0f;
}

}  // namespace zor::calc

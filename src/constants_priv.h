// Constants and small predicates every module shares; private to the library.
// One definition here so that angles agree to the last bit from module to
// module and a value is missing, or not, the same way everywhere.
#pragma once

namespace zor {

// Degrees <-> radians: the package's long-standing factors. kDegToRad lies
// 11 ulp above the double nearest pi/180 and kRadToDeg is its reciprocal;
// x * kDegToRad is neither x * pi / 180 nor x * (pi / 180), and stored
// angles and grids depend on the exact product, so every module multiplies
// by these two.
inline constexpr double kDegToRad = 0.017453292519943334;
inline constexpr double kRadToDeg = 57.295779513082195;

// A value is missing when it holds the -9999 marker or is no number at all:
// a NaN read from a file or produced upstream must never be computed with as
// if it were a measurement. Written without std::isnan so that it stays
// constexpr and vectorises in the grid kernels.
constexpr bool missing(float v) { return v == -9999.0f || v != v; }
constexpr bool missing(double v) { return v == -9999.0 || v != v; }

}  // namespace zor

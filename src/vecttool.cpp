// Wind and vector conversions and 3-vector products. Directions are degrees
// clockwise from north; -9999 in gives -9999 out and a result of -1.
#include "zor.h"
#include "constants_priv.h"

#include <cmath>

namespace {

// Converts direction/speed pairs to and from u/v components, both for vectors pointing toward a
// direction and for winds named by where they blow from, and computes 3-vector dot and cross
// products. An exact -9999 input makes the conversions write -9999 to each non-null output and
// return -1. Null output pointers are skipped.
constexpr float kMissing = -9999.0f;
using zor::kDegToRad;
using zor::kRadToDeg;

// Direction below this speed is meaningless and reported as 0.
constexpr double kCalm = 0.01;

int set_missing(float* a, float* b) {
    if (a) *a = kMissing;
    if (b) *b = kMissing;
    return -1;
}

// Components of a vector of length spd pointing sign*toward dir.
int to_components(float dir, float spd, float* u, float* v, double sign) {
    if (dir == kMissing || spd == kMissing) return set_missing(u, v);
    const double r = dir * kDegToRad;
    if (u) *u = static_cast<float>(sign * spd * std::sin(r));
    if (v) *v = static_cast<float>(sign * spd * std::cos(r));
    return 0;
}

}  // namespace

extern "C" {

int polar2vect(float dir, float spd, float* u, float* v) { return to_components(dir, spd, u, v, 1.0); }

int wind2vect(float dir, float spd, float* u, float* v) { return to_components(dir, spd, u, v, -1.0); }

int vect2polar(float u, float v, float* dir, float* spd) {
    if (u == kMissing || v == kMissing) return set_missing(dir, spd);
    const double s = std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v);
    if (spd) *spd = static_cast<float>(s);
    // atan2 yields -180 to 180, so this direction can be negative: u=-1, v=0 gives -90.
    if (dir) *dir = s < kCalm ? 0.0f : static_cast<float>(std::atan2(u, v) * kRadToDeg);
    return 0;
}

int vect2wind(float u, float v, float* dir, float* spd) {
    if (u == kMissing || v == kMissing) return set_missing(dir, spd);
    const double s = std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v);
    if (spd) *spd = static_cast<float>(s);
    if (dir) {
        double d = 0.0;
        if (s >= kCalm) {
            // Negating both components turns the heading into the source direction: u=10, v=0
            // gives -90, shifted to 270.
            d = std::atan2(-u, -v) * kRadToDeg;
            if (d < 0.0) d += 360.0;
        }
        *dir = static_cast<float>(d);
    }
    return 0;
}

float dot_product(VECT u, VECT v) {
    // Only the x components are tested for missing.
    if (u.x == kMissing || v.x == kMissing) return kMissing;
    return u.x * v.x + u.y * v.y + u.z * v.z;
}

int cross_product(VECT u, VECT v, VECT* w) {
    if (w == nullptr) return -1;
    if (u.x == kMissing || v.x == kMissing) {
        *w = VECT{kMissing, kMissing, kMissing};
        return -1;
    }
    *w = VECT{u.y * v.z - v.y * u.z, v.x * u.z - v.z * u.x, u.x * v.y - v.x * u.y};
    return 0;
}

}  // extern "C"

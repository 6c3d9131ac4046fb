// Map transforms: earth (latitude, longitude in degrees) to and from the plane
// of the current domain. Plane units are 100 km on a sphere of radius 63.7122
// (or the earth's ellipsoid where a domain asks for it). One domain is current
// per process; cached constants are recomputed whenever it changes.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "zor.h"
#include "constants_priv.h"
#include "maptran_priv.h"
#include "zor_internal.h"

namespace {

// Every entry point works on one process-wide MapState. MAP_domain, MAP_proj and MAP_coord install
// a projection and clear its cached constants, and forward and inverse rebuild them on the next
// transform through prepare or the diagram helpers. The C functions wrap those two: a refused
// point comes back as -9999 with result 0, and limits, grid indices, direction rotations and
// offsets are derived from them. Codes 1 to 9 are earth projections with checked input; the other
// codes scale or bend plot and diagram axes. CurrentDomain saves the state and restores it on
// destruction, which MAP_domain_tran uses to move a point between two domains.
constexpr double kMissing = -9999.0;
using zor::kDegToRad;
using zor::kRadToDeg;
// Twice kRadToDeg: the inverses turn an arctangent into a colatitude with 90 - 2 atan(...).
constexpr double kTwoRadToDeg = 114.59155902616439;
constexpr double kPi = 3.1415926535898;  // the value the Mollweide solver uses
constexpr double kKmPerDegree = 111.195;
// Largest decluttering grid we allocate (cells); a larger request is refused.
constexpr std::size_t kMaxPlotGrid = std::size_t{1} << 26;

// All transform state; one instance lives in st(), and CurrentDomain copies it whole. Fields
// holding kMissing are caches rebuilt on next use.
struct MapState {
    Domain dom{};                  // the current domain, plat/plon filled in
    double earth_rad = 63.7122;    // sphere radius (100 km)
    double earth_maj = 63.781368;  // equatorial radius (100 km)
    double earth_min = 63.56752;   // polar radius (100 km)
    double earth_ratio2 = (63.56752 * 63.56752) / (63.781368 * 63.781368);
    double sat_rad = 421.64;       // satellite distance from the earth's centre
    double sat_rad2 = 421.64 * 421.64;
    double sat_rad4 = 421.64 * 421.64 * 421.64 * 421.64;
    double sat2_earth2 = 421.64 * 421.64 - 63.781368 * 63.781368;  // ellipsoid
    double sat_ratio = kMissing;   // sat_rad / earth_rad, on first use
    double earth_ratio = kMissing; // earth_rad / sat_rad, on first use
    double tlat1 = 30.0;           // true latitude (polar stereo, Lambert)
    double tlat2 = 60.0;           // second true latitude (Lambert)
    double xfactor = kMissing;     // cached constant; -9999 = recompute
    double yfactor = kMissing;     // second cached constant
    double scale = 0.0;            // hemisphere sign or cached constant
    double mult = 0.0;             // Lambert radius constant; azimuthal scale
    double az_plat = std::numeric_limits<double>::quiet_NaN();  // plat of az_sin/az_cos
    double az_sin = 0.0, az_cos = 1.0;  // sine and cosine of the azimuthal centre
    MAP_limits limits{0, 0, 0, 0}; // plane limits of the domain
    MAP_limits view{0, 0, 0, 0};   // device viewport (skew-T, tephigram)
    int grid_limit = 0;            // decluttering refinement setting
    // Set together with grid by MAP_plot_grid_init, and 0 while grid is null.
    std::size_t plot_grid_len = 0; // cells in grid
    int* grid = nullptr;           // decluttering occupancy counts
    // Grids are transformed row by row or column by column, so consecutive
    // points share a latitude or a longitude: the last one of each is kept
    // with what was computed from it (keys start as NaN, equal to nothing).
    struct Memo {
        double k1 = std::numeric_limits<double>::quiet_NaN(), k2 = k1, k3 = k1;
        double a = 0.0, b = 0.0;
    };
    Memo lat_memo;                 // Lambert: (lat, n, sign) -> radius factor;
                                   // azimuthal: (lat, 0, 8) -> sin, cos
    Memo lon_memo;                 // (longitude difference d, m) -> sin, cos of m * d

    // Starts with no projection: code -9999 makes forward and inverse hand values back unchanged
    // until MAP_domain fills the domain.
    MapState() {
        dom.proj = -9999;
        dom.plat = dom.plon = dom.clat = dom.clon = -9999.f;
        dom.dx = dom.dy = -9999.f;
        dom.nx = dom.ny = -9999;
        for (float& p : dom.param) p = -9999.f;
        dom.ellipse = 0;
    }
};

// Built on first call and shared by the entry points below with no locking, so the current domain
// is one per process, not per thread.
MapState& st() {
    static MapState s;
    return s;
}

// Codes 1 to 9 get input checks and prepared constants; every other code is an axis transform
// computed directly in forward and inverse.
bool is_map(int proj) { return proj >= 1 && proj <= 9; }
// Length of (a, b); plane and earth values are far from overflowing a double.
double radius(double a, double b) { return std::sqrt(a * a + b * b); }
double sind(double d) { return std::sin(d * kDegToRad); }
double cosd(double d) { return std::cos(d * kDegToRad); }
double tand(double d) { return std::tan(d * kDegToRad); }

// Brings a longitude into [-180, 180]; huge values are reduced first so that
// the loop below always ends.
double norm_lon(double lon) {
    // For example 1000 becomes 280 here and -80 after the loops; -540 stops at -180 and 540 at
    // 180, both ends being kept.
    if (std::fabs(lon) > 720.0) lon = std::fmod(lon, 360.0);
    while (lon > 180.0) lon -= 360.0;
    while (lon < -180.0) lon += 360.0;
    return lon;
}
// Wraps once: enough for a longitude minus a centre both in [-180, 180], so 350 gives -10 and -200
// gives 160.
double once_lon(double d) {
    if (d > 180.0) return d - 360.0;
    if (d < -180.0) return d + 360.0;
    return d;
}

// Lambert conformal constants: cone constant n (xfactor) and radius constant
// (mult); Snyder, Map Projections - A Working Manual, eqs. 15-3 to 15-5.
// In the southern hemisphere the true latitudes are taken by magnitude so a
// southern cone is the mirror image of the northern one whichever sign the
// caller gave them.
void lambert_constants(MapState& s) {
    // scale is +1 for a northern centre and -1 for a southern one; forward and inverse multiply
    // latitudes and y by it to mirror the cone.
    s.scale = s.dom.plat >= 0 ? 1.0 : -1.0;
    double t1 = s.tlat1, t2 = s.tlat2;
    if (s.scale < 0) { t1 = std::fabs(t1); t2 = std::fabs(t2); }
    double n;
    // With true latitudes 30 and 60, n = (ln cos30 - ln cos60) / (ln tan30 - ln tan15) = 0.5493 /
    // 0.7677 = 0.7156 and mult = 1.793; equal ones give the tangent cone n = sin t1, 0.7071 at 45.
    if (t1 != t2)
        n = (std::log(cosd(t1)) - std::log(cosd(t2))) /
            (std::log(tand(45.0 - t1 / 2)) - std::log(tand(45.0 - t2 / 2)));
    else
        n = cosd(90.0 - t1);
    s.xfactor = n;
    s.mult = cosd(t1) / (n * std::pow(tand(45.0 - t1 / 2), n));
}

void pstereo_constants(MapState& s) {
    // A north-polar domain gets scale -1, so forward measures from the north pole and the plon
    // meridian runs down the -y axis. With tlat1 60, xfactor is (1 + sin 60) R, about 118.9.
    s.scale = s.dom.plat >= 0 ? -1.0 : 1.0;
    s.xfactor = (1.0 - s.scale * sind(s.tlat1)) * s.earth_rad;
}

void sat_constants(MapState& s) {
    s.sat_ratio = s.sat_rad / s.earth_rad;
    s.earth_ratio = s.earth_rad / s.sat_rad;
}

// Computes what the current projection caches, when it is not there yet.
void prepare(MapState& s) {
    // The stale marker differs by projection: xfactor for 1, 4, 5 and 6, az_plat for 8, sat_ratio
    // for 9; reset_cache clears the first and last, and 8 compares the latitude itself.
    switch (s.dom.proj) {
    case 1: if (s.xfactor == kMissing) pstereo_constants(s); break;
    case 4: if (s.xfactor == kMissing) lambert_constants(s); break;
    case 5:
    case 6:
        if (s.xfactor == kMissing) {
            // The missing centre latitude is replaced in the domain itself, centring the view on
            // the equator.
            if (s.dom.plat == -9999.f) s.dom.plat = 0.f;
            s.xfactor = cosd(s.dom.plat);
            s.yfactor = sind(s.dom.plat);
        }
        break;
    case 8:
        // az_plat starts as NaN, unequal to anything, so the first call builds the constants;
        // later they follow plat without reset_cache.
        if (s.az_plat != s.dom.plat) {
            s.az_plat = s.dom.plat;
            s.az_sin = sind(s.dom.plat);
            s.az_cos = cosd(s.dom.plat);
        }
        break;
    case 9: if (s.sat_ratio == kMissing) sat_constants(s); break;
    default: break;
    }
}

// theta + sin(theta) = target by Newton steps (at most 15, until a step is
// below 1e-10).
void mollweide_newton(double& theta, double target) {
    for (int i = 0; i < 15; ++i) {
        const double den = std::cos(theta) + 1.0;
        // The denominator is 0 only at theta = ±pi, the polar root; stopping there avoids dividing
        // by zero.
        if (den == 0.0) break;
        const double step = -(std::sin(theta) + theta - target) / den;
        theta += step;
        if (std::fabs(step) < 1e-10) break;
    }
}

// The Mollweide angle below 80 degrees of latitude: the root tabulated every
// tenth of a degree and interpolated (within 5e-7 of it), then one Newton
// step, which lands within 1e-12 of the root that the full iteration finds.
double mollweide_theta(double lat, double target) {
    constexpr int kSteps = 800;  // 0 to 80 degrees by 0.1
    // Built once on first call, each entry from up to 4 × 15 Newton steps. Latitudes below 80 use
    // i up to 799 and i + 1 up to 800.
    static const auto table = [] {
        std::array<double, kSteps + 2> t{};
        for (int i = 0; i <= kSteps + 1; ++i) {
            const double target = kPi * std::sin(i * 0.1 * kDegToRad);
            double theta = i * 0.1 * kDegToRad;
            for (int k = 0; k < 4; ++k) mollweide_newton(theta, target);
            t[i] = theta;
        }
        return t;
    }();
    // Example: lat -45.37 gives a = 453.7, i = 453 and a blend weighted 0.7 toward entry 454, then
    // negated, as the root is odd in the latitude.
    const double a = std::fabs(lat) * 10.0;
    const int i = static_cast<int>(a);
    double theta = table[i] + (table[i + 1] - table[i]) * (a - i);
    if (lat < 0) theta = -theta;
    return theta - (std::sin(theta) + theta - target) / (std::cos(theta) + 1.0);
}

// A plane point; a refused point has ok false and both coordinates -9999 (kOff).
struct XY { double x, y; bool ok; };
constexpr XY kOff{kMissing, kMissing, false};

double pot_temp_of(double t, double p) {
    // A missing temperature reaches pot_temp as -9999 instead of being shifted like a real one.
    if (t == kMissing) return pot_temp(-9999.f, static_cast<float>(p));
    return pot_temp(static_cast<float>(t + 273.15), static_cast<float>(p));
}

// Skew-T constants: the lean of the isotherms from the limits and viewport
// (0 while there is no viewport or no height, which draws them upright).
void skewt_constants(MapState& s) {
    // scale keeps the bottom of the data, where points are not shifted.
    s.scale = s.limits.y_min;
    const double vw = s.view.x_max - s.view.x_min;
    const double dy = s.limits.y_max - s.limits.y_min;
    // Example: x limits -40 to 40, a viewport 800 wide and 600 tall and a y range of 1.2 give 80 ×
    // 0.75 / 1.2 = 50, so climbing the full height moves x by 60 units, 600 device units:
    // isotherms at 45 degrees on the device.
    s.xfactor = (vw != 0 && dy != 0)
        ? (s.limits.x_max - s.limits.x_min) * ((s.view.y_max - s.view.y_min) / vw) / dy
        : 0.0;
}

// Tephigram constants: device units per data unit on each axis; false (and
// the constants left to recompute) while either is 0.
bool tephi_constants(MapState& s) {
    // Both scales need the limits and view in place; MAP_set_limits leaves xfactor at kMissing so
    // they are rebuilt here.
    const double w = s.limits.x_max - s.limits.x_min;
    const double hgt = s.limits.y_max - s.limits.y_min;
    s.xfactor = w != 0 ? (s.view.x_max - s.view.x_min) / w : 0.0;
    s.yfactor = hgt != 0 ? (s.view.y_max - s.view.y_min) / hgt : 0.0;
    if (s.xfactor == 0 || s.yfactor == 0) {
        s.xfactor = kMissing;
        return false;
    }
    return true;
}

// Earth codes take latitude in a and longitude in b; codes 43 and 44 pass a and b to pot_temp as
// temperature and pressure. Cases 8 and 9 also leave per-point values in mult and xfactor.
XY forward(MapState& s, double a, double b) {
    const Domain& d = s.dom;
    const double R = s.earth_rad;
    if (is_map(d.proj)) {
        // Infinite, undefined or missing (-9999) input has no place on any
        // map. Latitudes past the poles are refused except where a projection
        // clamps them back.
        if (!std::isfinite(a) || !std::isfinite(b) || a == kMissing || b == kMissing) return kOff;
        // Projections 1 to 4 handle latitudes past 90 with their own clamps and checks below.
        if (std::fabs(a) > 90.0 && d.proj != 1 && d.proj != 2 && d.proj != 3 && d.proj != 4)
            return kOff;
        b = norm_lon(b);
        // Rebuilds any constant cleared since the last call before the cases read them.
        prepare(s);
    }
    const double phi = a;
    const double dlon = b - d.plon;
    switch (d.proj) {
    case -9999: return {a, b, true};
    case 1: {
        double lat = phi;
        // The far hemisphere is pulled back to 75 degrees: latitude -80 on a north-polar map is
        // drawn at -75.
        if (s.scale * lat > 75.0) lat = 75.0 * s.scale;
        if (std::fabs(lat) > 90.0) return kOff;
        // With tlat1 60 on a north-polar map, latitude 60 gives r = tan 15 × 118.9 = 31.86, and
        // the pole gives 0.
        const double r = tand((90.0 + s.scale * lat) / 2) * s.xfactor;
        return {r * sind(dlon), s.scale * r * cosd(dlon), true};
    }
    case 2: return {once_lon(dlon), phi, true};
    case 3: {
        double x = R * dlon * kDegToRad;
        // Keeps x within half a circumference, ±pi R, of the centre meridian.
        if (x > kPi * R) x -= 2 * kPi * R;
        else if (x < -kPi * R) x += 2 * kPi * R;
        double lat = phi;
        // The y formula grows without bound at the poles, so latitudes stop 0.1 degree short of
        // them.
        if (lat > 89.9) lat = 89.9;
        if (lat < -89.9) lat = -89.9;
        return {x, -R * std::log(tand(45.0 - lat / 2)), true};
    }
    case 4: {
        double lat = phi;
        // Only the pole opposite the apex is clamped: there tan(45 - phi/2) is infinite, while at
        // the apex it is 0 and so is the radius.
        if (d.plat >= 0 && lat < -89.0) lat = -89.0;
        if (d.plat < 0 && lat > 89.0) lat = 89.0;
        if (std::fabs(lat) > 90.0) return kOff;
        const double n = s.xfactor;
        const double dl = once_lon(dlon);
        auto& lm = s.lat_memo;
        // Keyed on n and scale as well, so a rebuilt cone is not served an old factor.
        if (lm.k1 != lat || lm.k2 != n || lm.k3 != s.scale) {
            // tan(45 - phi/2)^n, with ln tan(45 - phi/2) = -atanh(sin phi).
            const double sp = sind(s.scale * lat);
            lm = {lat, n, s.scale, std::exp(-0.5 * n * std::log1p(2 * sp / (1 - sp))), 0.0};
        }
        auto& om = s.lon_memo;
        // Lambert and azimuthal entries both hold sin and cos of m × d, so a key shared by the two
        // holds valid values for either.
        if (om.k1 != dl || om.k2 != n) om = {dl, n, 0.0, sind(n * dl), cosd(n * dl)};
        const double r = s.mult * R * lm.a;
        // A northern cone is negated so its central meridian runs down from the apex.
        return {r * om.a, -s.scale * r * om.b, true};
    }
    case 5: {
        const double cp = cosd(phi), sp = sind(phi), cl = cosd(dlon);
        // The left side is the cosine of the angle from the centre; negative means the far
        // hemisphere, which is refused.
        if (sp * s.yfactor + cp * cl * s.xfactor < 0) return kOff;
        return {R * cp * sind(dlon), R * (sp * s.xfactor - cp * cl * s.yfactor), true};
    }
    case 6: {
        // Gnomonic, Snyder eqs. 22-3 to 22-5; the horizon and beyond cannot be shown.
        const double cp = cosd(phi), sp = sind(phi), cl = cosd(dlon);
        const double cosc = s.yfactor * sp + s.xfactor * cp * cl;
        if (cosc <= 1e-10) return kOff;
        return {R * cp * sind(dlon) / cosc, R * (s.xfactor * sp - s.yfactor * cp * cl) / cosc,
                true};
    }
    case 7: {
        const double phr = phi * kDegToRad;
        const double target = kPi * std::sin(phr);
        // Newton on theta + sin(theta) = pi sin(phi), from theta = phi; below
        // 80 degrees the same root comes from a table (mollweide_theta).
        double theta = phr;
        if (std::fabs(phi) < 80.0) theta = mollweide_theta(phi, target);
        else mollweide_newton(theta, target);
        // theta solves theta + sin theta = pi sin phi, so theta/2 sets both axes; at the equator a
        // longitude difference of 180 gives x = 2R.
        double x = std::cos(theta / 2) * once_lon(dlon) * R / 90.0;
        // Within 0.01 degree of a pole every longitude goes to x = 0, where the meridians meet.
        if (std::fabs(a) > 89.99) x = 0.0;
        return {x, R * std::sin(theta / 2), true};
    }
    case 8: {
        auto& lm = s.lat_memo;
        // k3 = 8 tags azimuthal entries; Lambert stores its scale, ±1, there, so the two never
        // share one.
        if (lm.k1 != phi || lm.k3 != 8.0) lm = {phi, 0.0, 8.0, sind(phi), cosd(phi)};
        auto& om = s.lon_memo;
        if (om.k1 != dlon || om.k2 != 1.0) om = {dlon, 1.0, 0.0, sind(dlon), cosd(dlon)};
        const double sp = lm.a, cp = lm.b, sl = om.a, cl = om.b;
        const double cosc = cp * s.az_cos * cl + sp * s.az_sin;
        // At the antipode cosc is -1 and k is infinite, so points that close are refused.
        if (cosc <= -1.0 + 1e-12) return kOff;
        // Example: centre on the equator, point at latitude 0 and 90 degrees east: cosc = 0, k =
        // sqrt 2 and x = 1.414 R = 90.1.
        const double k = std::sqrt(2.0 / (1.0 + cosc));
        s.mult = k * R;
        return {s.mult * cp * sl, s.mult * (sp * s.az_cos - cp * s.az_sin * cl), true};
    }
    case 9: {
        double cp = cosd(phi), sp = sind(phi);
        if (d.ellipse) {
            // Geocentric latitude, tan = earth_ratio2 * tan(phi), without the angle.
            const double q = s.earth_ratio2 * sp;
            const double n = std::sqrt(cp * cp + q * q);
            sp = q / n;
            cp = cp / n;
        }
        const double cl = cosd(dlon), sl = sind(dlon);
        // earth_ratio is the cosine of the visible cap's half angle from the subsatellite point,
        // about 0.151 (81.3 degrees) with these radii; the test uses earth_rad in both modes.
        if (s.earth_ratio > cp * cl) return kOff;
        const double e = d.ellipse
            ? s.earth_min / std::sqrt(1.0 - (1.0 - s.earth_ratio2) * cp * cp) : R;
        const double dd = s.sat_rad - e * cp * cl;
        const double h = std::sqrt(e * e * sl * sl * cp * cp + dd * dd);
        // sat_ratio, not xfactor, marks this projection's cache; xfactor keeps h of the last
        // point.
        s.xfactor = h;
        // x and y are tangents of the scan angles from the satellite; param[1] equal to 1 uses the
        // angles, and both are scaled by sat_rad.
        double x = e * sl * cp / dd, y = e * sp / h;
        if (d.param[1] == 1.f) { x = std::atan(x); y = std::atan(y); }
        return {x * s.sat_rad, y * s.sat_rad, true};
    }
    case 99: return {a, -b, true};
    case 20:
    case 24:
        // A stretch about the corner (x_min, y_min), which stays fixed, with the factors
        // MAP_set_limits set.
        return {s.limits.x_min + (a - s.limits.x_min) * s.xfactor,
                s.limits.y_min + (b - s.limits.y_min) * s.yfactor, true};
    case 25:
        // Code 25 also turns y over about y_min.
        return {s.limits.x_min + (a - s.limits.x_min) * s.xfactor,
                s.limits.y_min + (s.limits.y_min - b) * s.yfactor, true};
    case 22: return {a, -std::log(b), true};
    // a is a compass angle in degrees and b a radius: 0 points up the y axis, 90 along x.
    case 23: return {b * sind(a), b * cosd(a), true};
    case 40: {
        const double y = -std::log(b);
        if (s.xfactor == kMissing) skewt_constants(s);
        // xfactor 0 is a diagram without lean yet, drawn upright.
        if (s.xfactor == 0) return {a, y, true};
        return {a + s.xfactor * (y - s.scale), y, true};
    }
    case 42: return {a, -std::log(b), true};
    case 43: {
        // MAP_set_limits zeroes xfactor while measuring, so limits come out in unrotated (a, ln b)
        // units.
        if (s.xfactor == 0) return {a, std::log(b), true};
        if (s.xfactor == kMissing && !tephi_constants(s))
            return {a, std::log(pot_temp_of(a, b)), true};
        const double theta = pot_temp_of(a, b);
        const double vx0 = s.view.x_min, vy0 = s.view.y_min;
        const double X = s.xfactor * (a - s.limits.x_min) + vx0;
        const double Y = s.yfactor * (std::log(theta) - s.limits.y_min) + vy0;
        // With device offsets u = X - vx0 and v = Y - vy0 this gives ((u + v)/2, (v - u)/2), a 45
        // degree turn shrunk by sqrt 2: u = 2, v = 0 goes to (1, -1), then back to data units.
        const double c = 0.5 * (Y - vy0) + 0.5 * (vx0 + X);
        const double Xr = c, Yr = Y - (c - vx0);
        return {s.limits.x_min + (Xr - vx0) / s.xfactor,
                s.limits.y_min + (Yr - vy0) / s.yfactor, true};
    }
    case 44: return {a, std::log(pot_temp_of(a, b)), true};
    case 41: return {a, -std::pow(b, 0.285714), true};
    default: return {a, b, true};
    }
}

// Sine and cosine of a scan angle given as its tangent t (or, in scan-angle
// mode, as the angle itself).
void scan_trig(double t, bool is_angle, double& sn, double& cs) {
    if (is_angle) {
        sn = std::sin(t);
        cs = std::cos(t);
        return;
    }
    // Example: t = 1 gives cs = sn = 0.7071.
    cs = 1.0 / std::sqrt(1.0 + t * t);
    sn = t * cs;
}

// A place on earth; ok is 0 off the earth and, for code 8, also at the exact centre, which still
// comes back with the centre's coordinates.
struct LL { double lat, lon; int ok; };
constexpr LL kOffEarth{kMissing, kMissing, 0};

// Undoes forward for the current code; plane points a projection does not cover return kOffEarth.
// Diagram cases divide by the factors built by MAP_set_limits or the constant helpers.
LL inverse(MapState& s, double x, double y) {
    const Domain& d = s.dom;
    const double R = s.earth_rad;
    if (is_map(d.proj)) {
        if (!std::isfinite(x) || !std::isfinite(y)) return kOffEarth;
        prepare(s);
    }
    switch (d.proj) {
    case -9999: return {x, y, 1};
    case 1: {
        const double rho = radius(x, y);
        // At the pole the bearing is undefined and taken as 0, giving plon.
        const double a = rho == 0 ? 0.0 : std::atan2(x, s.scale * y) * kRadToDeg;
        // Inverts forward: r = 31.86 on the north map with tlat1 60 gives (2 × 15 - 90) × -1 = 60.
        const double lat = (std::atan(rho / s.xfactor) * kTwoRadToDeg - 90.0) * s.scale;
        return {lat, d.plon + a, 1};
    }
    case 2: return {y, once_lon(d.plon + x), 1};
    case 3:
        // From tan(45 - lat/2) = exp(-y/R): y = 0 gives latitude 0.
        return {90.0 - kTwoRadToDeg * std::atan(1.0 / std::exp(y / R)),
                once_lon(d.plon + x / (R * kDegToRad)), 1};
    case 4: {
        const double n = s.xfactor;
        const double rho = radius(x, y);
        const double a = rho == 0 ? 0.0 : std::atan2(x, -s.scale * y) * kRadToDeg;
        // (rho / (mult R))^(1/n) recovers tan(45 - phi/2); scale mirrors it for a southern cone,
        // and dividing the angle by n gives back the longitude.
        const double lat = 90.0 * s.scale -
                           s.scale * kTwoRadToDeg * std::atan(std::exp(std::log(rho / (s.mult * R)) / n));
        return {lat, d.plon + a / n, 1};
    }
    case 5: {
        const double b = R * R - x * x - y * y;
        // Outside the disc of radius R no place lies.
        if (b < 0) return kOffEarth;
        const double c = std::sqrt(b);
        const double arg = (s.xfactor * y + s.yfactor * c) / R;
        const double lat = std::asin(std::fmax(-1.0, std::fmin(1.0, arg))) * kRadToDeg;
        return {lat, d.plon + std::atan2(x, s.xfactor * c - s.yfactor * y) * kRadToDeg, 1};
    }
    case 6: {
        const double rho = radius(x, y);
        // At the centre the angle is undefined, so the centre itself is returned.
        if (rho < 1e-10) return {d.plat, d.plon, 1};
        // c = atan(rho / R): its cosine and sine without the angle.
        const double t = rho / R;
        const double cc = 1.0 / std::sqrt(1.0 + t * t), sc = t * cc;
        const double arg = cc * s.yfactor + y * sc * s.xfactor / rho;
        const double lat = std::asin(std::fmax(-1.0, std::fmin(1.0, arg))) * kRadToDeg;
        const double lon =
            d.plon + std::atan2(x * sc, rho * s.xfactor * cc - y * s.yfactor * sc) * kRadToDeg;
        return {lat, lon, 1};
    }
    case 7: {
        const double q = y / R;
        if (q < -1.0 || q > 1.0) return kOffEarth;
        const double theta = std::asin(q);
        const double ct = std::cos(theta);
        double dl = 0.0;
        // At the poles cos theta is 0 and any x maps to the centre longitude.
        if (ct > 1e-12) dl = 90.0 * x / (ct * R);
        if (std::fabs(dl) > 180.0 + 1e-9) return kOffEarth;  // outside the ellipse
        const double sv = (std::sin(2 * theta) + 2 * theta) / kPi;
        // Overshoots of rounding size are clamped below; larger ones are refused.
        if (sv < -1.0 || sv > 1.0) {
            if (std::fabs(sv) > 1.0 + 1e-12) return kOffEarth;
        }
        return {std::asin(std::fmax(-1.0, std::fmin(1.0, sv))) * kRadToDeg, d.plon + dl, 1};
    }
    case 8: {
        const double rho = radius(x, y);
        // b is sin(c/2) for the angular distance c; b above 1, rho above 2R, lies beyond the
        // antipode's circle. b is left in mult.
        const double b = rho / (2 * R);
        s.mult = b;
        if (b > 1.0) return kOffEarth;
        if (rho < 1e-10) return {d.plat, d.plon, 0};
        // c = 2 asin(b): sin c and cos c follow from b directly.
        const double sc = 2 * b * std::sqrt(1.0 - b * b), cc = 1.0 - 2 * b * b;
        const double sp0 = s.az_sin, cp0 = s.az_cos;
        const double arg = std::fmax(-1.0, std::fmin(1.0, cc * sp0 + y * sc * cp0 / rho));
        const double latr = std::asin(arg);
        double lon = d.plon;
        // At a polar centre the general term degenerates, so the bearing comes from x and y: the
        // plon meridian runs down -y for the north pole and up +y for the south.
        if (std::fabs(std::fabs(d.plat) - 90.0) > 1e-10) {
            const double z = cc - arg * sp0;
            // z 0 leaves the centre longitude.
            if (z != 0) lon = d.plon + std::atan2(x * sc * cp0, z * rho) * kRadToDeg;
        } else if (d.plat < 0) {
            lon = d.plon - std::atan2(-x, y) * kRadToDeg;
        } else {
            lon = d.plon + std::atan2(x, -y) * kRadToDeg;
        }
        return {latr * kRadToDeg, lon, 1};
    }
    case 9: {
        // Intersects the view ray with the ellipsoid of ratio earth_ratio2; D below 0 means a
        // miss, and the smaller root, the near side, is taken.
        if (d.ellipse) {
            double sax, cax, say, cay;
            scan_trig(x / s.sat_rad, d.param[1] == 1.f, sax, cax);
            scan_trig(y / s.sat_rad, d.param[1] == 1.f, say, cay);
            const double sv = s.sat_rad * cax * cay;
            const double D = sv * sv - s.sat2_earth2 * (cay * cay + say * say / s.earth_ratio2);
            if (D < 0) return kOffEarth;
            const double dd = (sv - std::sqrt(D)) / (say * say / s.earth_ratio2 + cay * cay);
            const double m = dd * sax * cay;
            const double q = s.sat_rad - dd * cax * cay;
            // The tangent is divided by earth_ratio2, undoing forward's geocentric step.
            const double lat = std::atan(dd * say / (s.earth_ratio2 * radius(m, q)));
            return {lat * kRadToDeg, d.plon + std::atan(m / q) * kRadToDeg, 1};
        }
        // On the sphere the view ray is solved as on the ellipsoid above, with
        // both radii earth_rad: y is the elevation scan angle, as the forward
        // transform makes it.
        double sax, cax, say, cay;
        scan_trig(x / s.sat_rad, d.param[1] == 1.f, sax, cax);
        scan_trig(y / s.sat_rad, d.param[1] == 1.f, say, cay);
        const double sv = s.sat_rad * cax * cay;
        // Example: x = y = 0 gives sv = sat_rad, D = R², dd = sat_rad - R, and latitude 0 at plon.
        const double D = sv * sv - (s.sat_rad2 - R * R);
        if (D < 0) return kOffEarth;
        const double dd = sv - std::sqrt(D);
        const double m = dd * sax * cay;
        const double q = s.sat_rad - dd * cax * cay;
        const double lat = std::atan(dd * say / radius(m, q));
        return {lat * kRadToDeg, d.plon + std::atan(m / q) * kRadToDeg, 1};
    }
    case 99: return {x, -y, 1};
    case 20:
    case 24:
        return {s.limits.x_min + (x - s.limits.x_min) / s.xfactor,
                s.limits.y_min + (y - s.limits.y_min) / s.yfactor, 1};
    case 25:
        return {s.limits.x_min + (x - s.limits.x_min) / s.xfactor,
                s.limits.y_min + (s.limits.y_min - y) / s.yfactor, 1};
    case 22:
    case 42: return {x, std::exp(-y), 1};
    case 23: {
        // Clockwise from +y, moved into [0, 360); the origin gets 0.
        double a = (x == 0 && y == 0) ? 0.0 : std::atan2(x, y) * kRadToDeg;
        if (a < 0) a += 360.0;
        return {a, radius(x, y), 1};
    }
    case 40:
        if (s.xfactor == kMissing) skewt_constants(s);
        // Removes the lean with the same xfactor and scale forward used.
        return {x - s.xfactor * (y - s.scale), std::exp(-y), 1};
    case 41: return {x, std::pow(-y, 3.5), 1};
    case 43: {
        // Rebuilt when missing or zeroed by MAP_set_limits; without usable scales the unrotated
        // inverse applies.
        if ((s.xfactor == kMissing || s.xfactor == 0) && !tephi_constants(s)) {
            // No viewport yet: the diagram is drawn unrotated.
            const double t = x == kMissing ? kMissing : x + 273.15;
            return {x, 1000.0 * std::pow(t / std::exp(y), 3.5), 1};
        }
        const double vx0 = s.view.x_min, vy0 = s.view.y_min;
        const double c = s.xfactor * (x - s.limits.x_min) + vx0;
        // With device offsets u', v' of x and y, dd - vy0 is u' + v' and a uses u' - v', undoing
        // forward's turn: (1, -1) gives back u = 2, v = 0.
        const double dd = c - vx0 + (s.yfactor * (y - s.limits.y_min) + vy0);
        const double a = s.limits.x_min + (2 * c - (dd - vy0) - 2 * vx0) / s.xfactor;
        const double theta = std::exp(s.limits.y_min + (dd - vy0) / s.yfactor);
        const double t = a == kMissing ? kMissing : a + 273.15;
        return {a, 1000.0 * std::pow(t / theta, 3.5), 1};
    }
    case 44: {
        const double theta = std::exp(y);
        const double t = x == kMissing ? kMissing : x + 273.15;
        return {x, 1000.0 * std::pow(t / theta, 3.5), 1};
    }
    default: return {x, y, 1};
    }
}

// Clears the markers prepare and the diagram cases test; other cached values are rebuilt with
// them, and the memos are keyed on their inputs.
void reset_cache(MapState& s) {
    s.xfactor = kMissing;
    s.sat_ratio = kMissing;
}

float to_f(double v) { return static_cast<float>(v); }

}  // namespace

extern "C" {

// Returns 1 for a shown point, else 0 with -9999 in both outputs; either pointer may be null.
int MAP_tran(float* x, float* y, float lat, float lon) {
    XY r = forward(st(), lat, lon);
    // Whatever a refusing case returned, the missing pair is reported.
    if (!r.ok) r = kOff;
    if (x) *x = to_f(r.x);
    if (y) *y = to_f(r.y);
    return r.ok ? 1 : 0;
}

int MAP_untran(float* lat, float* lon, float x, float y) {
    LL r = inverse(st(), x, y);
    // Earth longitudes come back in [-180, 180]: beyond 256 degrees a float
    // keeps only 3e-5 degrees, too coarse for a projection's inverse.
    if (r.lon != kMissing && is_map(st().dom.proj)) r.lon = norm_lon(r.lon);
    if (lat) *lat = to_f(r.lat);
    if (lon) *lon = to_f(r.lon);
    // inverse's ok: 0 off the earth and at the azimuthal centre.
    return r.ok;
}

// A null point returns 0 with nothing written.
int MAP_tran_ep(Point* p, const EarthPoint* e) {
    if (!p || !e) return 0;
    return MAP_tran(&p->x, &p->y, e->lat, e->lon);
}

int MAP_tran_pe(EarthPoint* e, const Point* p) {
    if (!e || !p) return 0;
    return MAP_untran(&e->lat, &e->lon, p->x, p->y);
}

int MAP_tran_center(float* x, float* y) {
    return MAP_tran(x, y, st().dom.clat, st().dom.clon);
}

// Limits feed the grid, plot and diagram transforms, so MAP_domain calls this last; every branch
// returns 0.
int MAP_set_limits(void) {
    MapState& s = st();
    const Domain& d = s.dom;
    MAP_limits& L = s.limits;
    if (is_map(d.proj)) {
        float cx = 0, cy = 0;
        MAP_tran(&cx, &cy, d.clat, d.clon);
        // Half extents: nx = 101 and dx = 0.5 give 25 each side of the centre.
        const double hx = static_cast<double>(d.dx) * (d.nx - 1.0) / 2;
        const double hy = static_cast<double>(d.dy) * (d.ny - 1.0) / 2;
        L.x_min = to_f(cx - hx);
        L.x_max = to_f(cx + hx);
        L.y_min = to_f(cy - hy);
        L.y_max = to_f(cy + hy);
        return 0;
    }
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    switch (d.proj) {
    case 40:
    case 43:
    case 44: {
        // With both factors 0 forward draws these diagrams unrotated; clat and clon hold the
        // corner, dx and dy the extents.
        s.xfactor = s.yfactor = 0;
        float dummy = 0;
        MAP_tran(&x1, &y1, d.clat, d.clon);
        MAP_tran(&x2, &dummy, d.clat + d.dx, d.clon);
        MAP_tran(&dummy, &y2, d.clat, d.clon + d.dy);
        // The real factors depend on these limits, so they are rebuilt on the next transform.
        s.xfactor = kMissing;
        break;
    }
    case 23:
        x1 = d.clat; y1 = d.clon;
        x2 = d.clat + d.dx; y2 = d.clon + d.dy;
        break;
    case 20:
    case 24:
    case 25:
        x1 = d.clat;
        x2 = to_f(static_cast<double>(d.clat) + d.nx);
        // A data span of dx maps onto nx plane units, and dy onto ny.
        s.xfactor = static_cast<double>(d.nx) / d.dx;
        s.yfactor = static_cast<double>(d.ny) / d.dy;
        if (d.proj == 25) { y1 = -d.clon; y2 = to_f(d.ny - static_cast<double>(d.clon)); }
        else { y1 = d.clon; y2 = to_f(static_cast<double>(d.clon) + d.ny); }
        break;
    default:
        MAP_tran(&x1, &y1, d.clat, d.clon);
        MAP_tran(&x2, &y2, d.clat + d.dx, d.clon + d.dy);
        break;
    }
    // Each pair is ordered, since transforms such as -ln p turn an axis over.
    L.x_min = std::fmin(x1, x2);
    L.x_max = std::fmax(x1, x2);
    L.y_min = std::fmin(y1, y2);
    L.y_max = std::fmax(y1, y2);
    return 0;
}

// A null domain clears the projection and returns -1; otherwise 0.
int MAP_domain(const Domain* dom) {
    MapState& s = st();
    if (!dom) {
        s.dom.proj = -9999;
        reset_cache(s);
        return -1;
    }
    s.dom = *dom;
    Domain& d = s.dom;
    // A missing projection centre falls back to the domain centre.
    if (d.plat == -9999.f) d.plat = d.clat;
    if (d.plon == -9999.f) d.plon = d.clon;
    if (d.proj == 1) {
        // The true latitude defaults to 60 on the centre's side of the equator; param[0] overrides
        // it.
        s.tlat1 = d.plat < 0 ? -60.0 : 60.0;
        if (d.param[0] != -9999.f) s.tlat1 = d.param[0];
    } else if (d.proj == 4) {
        s.tlat1 = 30.0;
        s.tlat2 = 60.0;
        // param[0] alone gives equal true latitudes, the tangent case of lambert_constants.
        if (d.param[0] != -9999.f) {
            s.tlat1 = d.param[0];
            s.tlat2 = d.param[1] != -9999.f ? d.param[1] : d.param[0];
        }
    } else if (d.proj == 9) {
        s.sat_rad = d.param[0] != -9999.f ? d.param[0] : 421.61;
        s.sat_rad2 = s.sat_rad * s.sat_rad;
        s.sat_rad4 = s.sat_rad2 * s.sat_rad2;
        s.sat2_earth2 = s.sat_rad2 - s.earth_maj * s.earth_maj;
    }
    // Clearing after the true latitudes and radii are set, and computing limits last, makes the
    // transforms in MAP_set_limits build this domain's constants.
    reset_cache(s);
    s.earth_ratio2 = (s.earth_min * s.earth_min) / (s.earth_maj * s.earth_maj);
    MAP_set_limits();
    return 0;
}

namespace zor::map {

// The full state copied when a CurrentDomain is constructed.
struct CurrentDomain::Saved {
    MapState state;
};

CurrentDomain::CurrentDomain() : saved_(std::make_unique<Saved>(Saved{st()})) {}

// Saves first, then installs d, so the destructor returns to the domain in force before.
CurrentDomain::CurrentDomain(const Domain& d) : CurrentDomain() { MAP_domain(&d); }

// Restores all but the occupancy grid: a grid freed or made by MAP_plot_grid_init in the scope
// stays owned by the state, and the saved pointer is not brought back.
CurrentDomain::~CurrentDomain() {
    MapState& s = st();
    int* grid = s.grid;  // the occupancy grid stays where it is
    const std::size_t len = s.plot_grid_len;
    s = saved_->state;
    s.grid = grid;
    s.plot_grid_len = len;
}

}  // namespace zor::map

// With null, returns the live domain, whose writes change the current one without clearing caches;
// otherwise copies it into dom.
Domain* MAP_get_domain(Domain* dom) {
    if (!dom) return &st().dom;
    *dom = st().dom;
    return dom;
}

void MAP_print_domain(void) { DOM_print(15, &st().dom); }

// Limits stay as they were until MAP_set_limits runs.
void MAP_proj(int code) {
    st().dom.proj = code;
    reset_cache(st());
}

// Limits are left unchanged here too.
void MAP_coord(float lat, float lon) {
    st().dom.plat = lat;
    st().dom.plon = lon;
    reset_cache(st());
}

int MAP_get_proj(void) { return st().dom.proj; }
float MAP_get_clat(void) { return st().dom.clat; }
float MAP_get_clon(void) { return st().dom.clon; }
int MAP_proj_str(const char* text) { return DOM_proj_str(text); }

// Lambert only: sets both true latitudes and keeps them in param[0] and param[1].
void MAP_proj_coord(float lat1, float lat2) {
    MapState& s = st();
    if (s.dom.proj != 4) return;
    s.dom.param[0] = lat1;
    s.dom.param[1] = lat2;
    s.tlat1 = lat1;
    s.tlat2 = lat2;
}

// Moves a plane point between domains through latitude and longitude; outputs are -9999 for a null
// domain or a point off either map, and the result is 0 in every case.
int MAP_domain_tran(const Domain* from, const Domain* to, float* xout, float* yout, float x,
                    float y) {
    if (!from || !to) {
        if (xout) *xout = -9999.f;
        if (yout) *yout = -9999.f;
        return 0;
    }
    // When DOM_comp reports the domains alike, the point is copied unchanged.
    if (DOM_comp(from, to)) {
        if (xout) *xout = x;
        if (yout) *yout = y;
        return 0;
    }
    float lat = -9999.f, lon = -9999.f, ox = -9999.f, oy = -9999.f;
    {
        // keep installs from and restores the caller's state at the end of the block.
        zor::map::CurrentDomain keep(*from);
        // The azimuthal centre untransforms with result 0 but a real place.
        MAP_untran(&lat, &lon, x, y);
        if (lat != -9999.f || lon != -9999.f) {
            MAP_domain(to);
            // A point to cannot show gives missing outputs.
            if (!MAP_tran(&ox, &oy, lat, lon)) ox = oy = -9999.f;
        }
    }
    if (xout) *xout = ox;
    if (yout) *yout = oy;
    return 0;
}

void MAP_get_limits(MAP_limits* lim) {
    if (lim) *lim = st().limits;
}

void MAP_set_view(const MAP_limits* view) {
    if (view) st().view = *view;
}

// The upper-left corner, where grid point (0, 0) lies.
void MAP_get_up_left(float* x, float* y) {
    if (x) *x = st().limits.x_min;
    if (y) *y = st().limits.y_max;
}

// With no projection every point is inside.
int MAP_in_domain(float x, float y) {
    const MapState& s = st();
    if (s.dom.proj == -9999) return 1;
    const MAP_limits& L = s.limits;
    return (x >= L.x_min && x <= L.x_max && y >= L.y_min && y <= L.y_max) ? 1 : 0;
}

int MAP_in_grid_domain(float x, float y) {
    const MapState& s = st();
    if (s.dom.proj == -9999) return 1;
    const MAP_limits& L = s.limits;
    // A margin of three grid lengths: dx 0.5 widens each side by 1.5.
    const double mx = 3.0 * s.dom.dx, my = 3.0 * s.dom.dy;
    return (x >= L.x_min - mx && x <= L.x_max + mx && y >= L.y_min - my && y <= L.y_max + my)
               ? 1 : 0;
}

// Grid columns count right and rows down from the upper-left corner: x_min -25, dx 0.5 and gx 2
// give -24. A missing gx gives -1.
int MAP_grid_tran(float* x, float* y, float gx, float gy) {
    const MapState& s = st();
    if (gx == -9999.f) {
        if (x) *x = -9999.f;
        if (y) *y = -9999.f;
        return -1;
    }
    if (x) *x = to_f(s.limits.x_min + static_cast<double>(s.dom.dx) * gx);
    if (y) *y = to_f(s.limits.y_max - static_cast<double>(s.dom.dy) * gy);
    return 0;
}

// Fractional results lie between grid nodes.
int MAP_grid_untran(float* gx, float* gy, float x, float y) {
    const MapState& s = st();
    if (x == -9999.f) {
        if (gx) *gx = -9999.f;
        if (gy) *gy = -9999.f;
        return -1;
    }
    if (gx) *gx = to_f((static_cast<double>(x) - s.limits.x_min) / s.dom.dx);
    if (gy) *gy = to_f((s.limits.y_max - static_cast<double>(y)) / s.dom.dy);
    return 0;
}

// Steps dist km along dir, clockwise from north, on a flat latitude-longitude grid and transforms
// back; off-earth starts give 0 and missing outputs.
int MAP_offset(float* xout, float* yout, float x, float y, float dir, float dist) {
    float lat = 0, lon = 0;
    MAP_untran(&lat, &lon, x, y);
    if (lat == -9999.f && lon == -9999.f) {
        if (xout) *xout = -9999.f;
        if (yout) *yout = -9999.f;
        return 0;
    }
    double la = lat + dist * cosd(dir) / kKmPerDegree;
    // 111.195 km east at latitude 60 is 2 degrees of longitude.
    double lo = lon + dist * sind(dir) / (kKmPerDegree * cosd(la));
    float tx = 0, ty = 0;
    const int r = MAP_tran(&tx, &ty, to_f(la), to_f(lo));
    if (xout) *xout = tx;
    if (yout) *yout = ty;
    return r;
}

float MAP_factor(float lat) {
    const Domain& d = st().dom;
    if (d.proj == 1) return to_f(1.866 / (1.0 + sind(lat)));
    // Code 4 reads the factor from param[2] rather than computing it.
    if (d.proj == 4) return d.param[2];
    return 1.f;
}

// Turns a direction by the angle between the y axis and the meridian at (x, y): plon at the pole
// of code 1, the apex angle for 4, a measured 1 km step for 9; others are unchanged.
float MAP_dir_adj(float dir, float x, float y) {
    MapState& s = st();
    const Domain& d = s.dom;
    const bool north = d.plat >= 0;
    if (d.proj == 1) {
        if (x == 0 && y == 0) return north ? dir - d.plon : dir + d.plon;
        // On a north-polar map a point on the +x axis has atan2(x, -y) = 90, so direction 90
        // becomes 0.
        return north ? to_f(dir - std::atan2(x, -y) * kRadToDeg)
                     : to_f(dir + std::atan2(x, y) * kRadToDeg);
    }
    if (d.proj == 4) {
        if (s.xfactor == kMissing) lambert_constants(s);
        return to_f(dir - std::atan2(x, -s.scale * y) * kRadToDeg);
    }
    if (d.proj == 9) {
        float x2 = 0, y2 = 0;
        // An offset that starts off the earth gives -9999.
        if (!MAP_offset(&x2, &y2, x, y, dir, 1.f)) return -9999.f;
        return to_f(std::atan2(static_cast<double>(x2) - x, static_cast<double>(y2) - y) *
                    kRadToDeg);
    }
    return dir;
}

// Adds back what MAP_dir_adj subtracts for codes 1 and 4; code 9 is not undone.
float MAP_undir_adj(float dir, float x, float y) {
    MapState& s = st();
    const Domain& d = s.dom;
    const bool north = d.plat >= 0;
    if (d.proj == 1) {
        if (x == 0 && y == 0) return north ? dir + d.plon : dir - d.plon;
        return north ? to_f(dir + std::atan2(x, -y) * kRadToDeg)
                     : to_f(dir - std::atan2(x, y) * kRadToDeg);
    }
    if (d.proj == 4) {
        if (s.xfactor == kMissing) lambert_constants(s);
        return to_f(dir + std::atan2(x, -s.scale * y) * kRadToDeg);
    }
    return dir;
}

// The rotation alone, for code 1; u and v are unused and other codes give 0.
float MAP_uvdir_adj(float /*u*/, float /*v*/, float x, float y) {
    const Domain& d = st().dom;
    if (d.proj != 1) return 0.f;
    const bool north = d.plat >= 0;
    if (x == 0 && y == 0) return north ? -d.plon : d.plon;
    return north ? to_f(-std::atan2(x, -y) * kRadToDeg) : to_f(std::atan2(x, y) * kRadToDeg);
}

// Plane bearing from point 1 to point 2, clockwise from +y, with the meridian angle at point 1
// added on a code 1 map.
float MAP_dir(float x1, float y1, float x2, float y2) {
    const Domain& d = st().dom;
    double dd = std::atan2(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1) * kRadToDeg;
    if (d.proj == 1) {
        if (d.plat >= 0) dd += std::atan2(x1, -y1) * kRadToDeg;
        else dd -= std::atan2(x1, y1) * kRadToDeg;
    }
    return to_f(dd);
}

// 0 turns decluttering off, -1 accepts any point inside the grid, below -1 uses cells of -n grid
// lengths, 1 or more cells of 1/n; resize with MAP_plot_grid_init after a change.
void MAP_set_plot_limit(int n) { st().grid_limit = n; }

int MAP_plot_grid_init(void) {
    MapState& s = st();
    // The old grid is freed first, so a failed call leaves none and MAP_plot_grid accepts every
    // point.
    std::free(s.grid);
    s.grid = nullptr;
    s.plot_grid_len = 0;
    const Domain& d = s.dom;
    if (d.nx <= 0 || d.ny <= 0) return -1;
    std::size_t len = static_cast<std::size_t>(d.nx) * static_cast<std::size_t>(d.ny);
    if (len > kMaxPlotGrid) return -1;
    const int n = s.grid_limit;
    if (n > 1) {
        const std::size_t n2 = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
        // Compares with the cap by division, so the product cannot overflow.
        if (n2 > kMaxPlotGrid || len > kMaxPlotGrid / n2) return -1;
        len *= n2;
    }
    // calloc zeroes the counts, marking each cell free.
    s.grid = static_cast<int*>(std::calloc(len, sizeof(int)));
    if (!s.grid) return -1;
    s.plot_grid_len = len;
    return 0;
}

int MAP_plot_grid(float x, float y) {
    MapState& s = st();
    const int n = s.grid_limit;
    if (n == 0 || !s.grid) return 1;
    float gx = 0, gy = 0;
    MAP_grid_untran(&gx, &gy, x, y);
    const Domain& d = s.dom;
    // Off-grid points are refused; the negated test refuses NaN too.
    if (!(gx >= 0 && gx <= d.nx - 1 && gy >= 0 && gy <= d.ny - 1)) return 0;
    if (n == -1) return 1;
    double cell;
    if (n < -1) {
        // With n = -2: gx 5.3, gy 3.0 give floor(1.5) × nx + 2.65, index nx + 2.
        const double gxs = gx / static_cast<double>(-n), gys = gy / static_cast<double>(-n);
        cell = std::floor(gys) * d.nx + gxs;
    } else {
        const double gxs = gx * static_cast<double>(n), gys = gy * static_cast<double>(n);
        // With n = 2: gx 5.3, gy 3.0 give 6 × 2nx + 10.6, index 12nx + 10.
        cell = std::floor(gys) * d.nx * static_cast<double>(n) + gxs;
    }
    // Bounding by the allocated length also covers a grid_limit changed since MAP_plot_grid_init.
    if (!(cell >= 0) || cell >= static_cast<double>(s.plot_grid_len)) return 0;
    const std::size_t idx = static_cast<std::size_t>(cell);
    // Each cell takes its first point; later ones return 0.
    if (s.grid[idx] > 0) return 0;
    ++s.grid[idx];
    return 1;
}

}  // extern "C"

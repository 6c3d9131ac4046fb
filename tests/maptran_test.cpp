// Map transforms: agreement with PROJ on reference points (made by
// scripts/make_proj_refs.py, no PROJ needed here), the clamps and far-side
// rules, limits and grid indices, wind rotation and the decluttering grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zor.h"
#include "zorgrd.h"

namespace {

// Plane tolerance for forward transforms.
constexpr double kPlaneTol = 1e-4;  // 100 km units: 1 cm
// Latitude and longitude tolerance, in degrees, for inverse transforms.
constexpr double kDegTol = 1e-5;

// EXPECT, not ASSERT, so a failed decode is reported and the caller still gets the domain.
Domain decoded(const char* text) {
    Domain d;
    EXPECT_EQ(1, DOM_decode(text, &d)) << text;
    return d;
}

// Makes the decoded text the current domain. An ASSERT failure here ends only this helper; the
// calling test goes on.
void use(const char* text) {
    Domain d = decoded(text);
    ASSERT_EQ(0, MAP_domain(&d));
}

// Absolute longitude difference after wrapping into [-180, 180]. For a = 179 and b = -179, fmod
// gives 358, which becomes -2, so the result is 2.
double lon_diff(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return std::fabs(d);
}

// ---------------------------------------------------------------- PROJ

class ProjReference : public ::testing::TestWithParam<const char*> {};

TEST_P(ProjReference, ForwardAndInverseAgree) {
    // Each data file holds "# domain: " lines, which switch the current domain. Other lines
    // starting with # are comments. Point lines read "F lat lon x y" for a forward check; any
    // other kind letter means "plane x, plane y, lat, lon" for an inverse check.
    const std::string path = std::string(ZOR_TEST_DATA) + "/maptran/" + GetParam() + ".txt";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line, domain;
    int forward = 0, inverse = 0;
    while (std::getline(in, line)) {
        if (line.rfind("# domain: ", 0) == 0) {
            // 10 is the length of the "# domain: " prefix.
            domain = line.substr(10);
            use(domain.c_str());
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        ASSERT_FALSE(domain.empty()) << "no domain line before the points";
        std::istringstream f(line);
        char kind;
        double a, b, c, d;
        f >> kind >> a >> b >> c >> d;
        SCOPED_TRACE(line);
        if (kind == 'F') {
            float x = 0, y = 0;
            ASSERT_EQ(1, MAP_tran(&x, &y, static_cast<float>(a), static_cast<float>(b)));
            EXPECT_NEAR(c, x, kPlaneTol);
            EXPECT_NEAR(d, y, kPlaneTol);
            ++forward;
        } else {
            float lat = 0, lon = 0;
            ASSERT_EQ(1, MAP_untran(&lat, &lon, static_cast<float>(a), static_cast<float>(b)));
            EXPECT_NEAR(c, lat, kDegTol);
            // Near a pole the longitude is not defined, so only the latitude is checked there.
            if (std::fabs(c) < 89.99) {
                EXPECT_LT(lon_diff(d, lon), kDegTol);
            }
            ++inverse;
        }
    }
    // Both counts must be nonzero, so a file that lost all of one kind of point fails.
    EXPECT_GT(forward, 0);
    EXPECT_GT(inverse, 0);
}

INSTANTIATE_TEST_SUITE_P(Projections, ProjReference,
                         ::testing::Values("ps_north", "ps_south", "lamb_two", "lamb_one",
                                           "lamb_south", "merc", "ortho", "moll", "laea", "gnom",
                                           "sat", "sat_scan", "sat_ell"));

// ------------------------------------------------------- domain set-up

TEST(MapDomain, MissingProjectionPointTakesTheCentre) {
    Domain d;
    DOM_init(&d);
    // plat and plon are left as DOM_init set them; the domain then takes the centre as its
    // projection point.
    d.proj = 1;
    d.clat = 45;
    d.clon = -90;
    d.nx = 25;
    d.ny = 17;
    d.dx = d.dy = 1;
    ASSERT_EQ(0, MAP_domain(&d));
    Domain cur;
    MAP_get_domain(&cur);
    EXPECT_EQ(45.f, cur.plat);
    EXPECT_EQ(-90.f, cur.plon);
    // The centre's meridian is the plane's vertical through the pole.
    float x = 1, y = 0;
    MAP_tran(&x, &y, 50, -90);
    EXPECT_NEAR(0, x, 1e-5);
    EXPECT_LT(y, 0);
}

TEST(MapDomain, NoneIsTheIdentity) {
    // With no domain there is no projection (-9999), and MAP_tran copies the input unchanged.
    EXPECT_EQ(-1, MAP_domain(nullptr));
    EXPECT_EQ(-9999, MAP_get_proj());
    float x = 0, y = 0;
    EXPECT_EQ(1, MAP_tran(&x, &y, 12.5f, -3.f));
    EXPECT_EQ(12.5f, x);
    EXPECT_EQ(-3.f, y);
    EXPECT_EQ(1, MAP_in_domain(1e6f, -1e6f));
}

TEST(MapDomain, LimitsSpanTheGridAroundTheCentre) {
    // Half-widths are (nx - 1) * dx / 2 = 24 * 2 / 2 = 24 and (ny - 1) * dy / 2 = 16 * 1.5 / 2 =
    // 12.
    use("ps,40,-100,25,17,2,1.5");
    float cx = 0, cy = 0;
    MAP_tran_center(&cx, &cy);
    MAP_limits L;
    MAP_get_limits(&L);
    EXPECT_NEAR(cx - 24.f, L.x_min, 1e-4);
    EXPECT_NEAR(cx + 24.f, L.x_max, 1e-4);
    EXPECT_NEAR(cy - 12.f, L.y_min, 1e-4);
    EXPECT_NEAR(cy + 12.f, L.y_max, 1e-4);
    float ux = 0, uy = 0;
    MAP_get_up_left(&ux, &uy);
    EXPECT_EQ(L.x_min, ux);
    EXPECT_EQ(L.y_max, uy);
    EXPECT_EQ(1, MAP_in_domain(cx, cy));
    EXPECT_EQ(0, MAP_in_domain(L.x_max + 0.1f, cy));
    // The grid domain reaches just under 6 plane units past x_max, while the plain domain ends at
    // x_max.
    EXPECT_EQ(1, MAP_in_grid_domain(L.x_max + 5.9f, cy));
    EXPECT_EQ(0, MAP_in_grid_domain(L.x_max + 6.1f, cy));

    // Grid row 0 is the top row.
    float x = 0, y = 0, gx = 0, gy = 0;
    // Index (0, 0) is the upper-left corner, and (24, 16) is the lower-right.
    EXPECT_EQ(0, MAP_grid_tran(&x, &y, 0, 0));
    EXPECT_EQ(L.x_min, x);
    EXPECT_EQ(L.y_max, y);
    EXPECT_EQ(0, MAP_grid_tran(&x, &y, 24, 16));
    EXPECT_NEAR(L.x_max, x, 1e-4);
    EXPECT_NEAR(L.y_min, y, 1e-4);
    // The centre maps back to the middle indices, 24 / 2 = 12 and 16 / 2 = 8.
    EXPECT_EQ(0, MAP_grid_untran(&gx, &gy, cx, cy));
    EXPECT_NEAR(12, gx, 1e-4);
    EXPECT_NEAR(8, gy, 1e-4);
    // A -9999 index gives -9999 in both outputs and result -1.
    EXPECT_EQ(-1, MAP_grid_tran(&x, &y, -9999, 3));
    EXPECT_EQ(-9999.f, x);
    EXPECT_EQ(-9999.f, y);
    EXPECT_EQ(-1, MAP_grid_untran(&gx, &gy, -9999, 3));
    EXPECT_EQ(-9999.f, gx);
}

TEST(MapDomain, DomainTranLeavesTheCurrentDomain) {
    Domain a = decoded("ps,40,-100,25,17,1,1");
    Domain b = decoded("lc,40,-100,25,17,1,1");
    use("me,0,0,25,17,1,1");
    float x = 0, y = 0, bx = 0, by = 0;
    ASSERT_EQ(0, MAP_domain(&a));
    MAP_tran(&x, &y, 45, -95);
    use("me,0,0,25,17,1,1");
    // Transforms a point from domain a to domain b while the me domain set just before stays
    // current; MAP_get_proj still reports it afterwards.
    EXPECT_EQ(0, MAP_domain_tran(&a, &b, &bx, &by, x, y));
    EXPECT_EQ(3, MAP_get_proj());
    ASSERT_EQ(0, MAP_domain(&b));
    float lat = 0, lon = 0;
    MAP_untran(&lat, &lon, bx, by);
    EXPECT_NEAR(45, lat, 1e-4);
    EXPECT_NEAR(-95, lon, 1e-4);
    // Equal domains copy the point.
    EXPECT_EQ(0, MAP_domain_tran(&a, &a, &bx, &by, 1.25f, -7.5f));
    EXPECT_EQ(1.25f, bx);
    EXPECT_EQ(-7.5f, by);
    // The centre of an azimuthal domain untransforms with result 0, yet it
    // is a place: it carries over to the other domain.
    Domain az = decoded("la:45:-95,45,-95,25,17,1,1");
    // MAP_domain_tran still returns 0 for the azimuthal centre, where MAP_untran's own result is
    // 0.
    EXPECT_EQ(0, MAP_domain_tran(&az, &b, &bx, &by, 0, 0));
    ASSERT_EQ(0, MAP_domain(&b));
    MAP_untran(&lat, &lon, bx, by);
    EXPECT_NEAR(45, lat, 1e-4);
    EXPECT_NEAR(-95, lon, 1e-4);
}

// Whoever borrows the current domain (another domain's transform, a grid
// derivative) gives back the whole transform as it was, also when its
// projection was set on its own after the domain: a Lambert projection
// keeping the polar domain's true latitude is not what the domain alone
// makes again.
TEST(MapDomain, BorrowersGiveBackTheWholeTransform) {
    const Domain a = decoded("ps,40,-100,25,17,1,1");
    const Domain b = decoded("lc,40,-100,25,17,1,1");
    // Each borrower sets other domains for a while and must restore the current one.
    struct Borrower {
        const char* name;
        std::function<void()> run;
    };
    const Borrower kBorrowers[] = {
        {"MAP_domain_tran",
         [&] {
             float x = 0, y = 0;
             MAP_domain_tran(&a, &b, &x, &y, 1.5f, -2.0f);
         }},
        {"GRD_dx",
         [&] {
             std::vector<float> values(a.nx * a.ny, 1.0f), out(values.size());
             GRD_report in{}, res{};
             in.domain = res.domain = a;
             in.grid = values.data();
             res.grid = out.data();
             GRD_dx(&in, &res);
         }},
    };
    for (const auto& borrower : kBorrowers) {
        SCOPED_TRACE(borrower.name);
        use("ps,60,-105,25,17,1,1");
        // A projection set after the domain, which MAP_domain on the stored domain would not
        // rebuild.
        MAP_proj(PROJ_LAMB);
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        MAP_tran(&x0, &y0, 50, -90);
        MAP_limits before{}, after{};
        MAP_get_limits(&before);
        borrower.run();
        EXPECT_EQ(PROJ_LAMB, MAP_get_proj());
        MAP_tran(&x1, &y1, 50, -90);
        EXPECT_EQ(x0, x1);
        EXPECT_EQ(y0, y1);
        MAP_get_limits(&after);
        // Byte-for-byte equality, so every limit, not just the transform, must come back
        // unchanged.
        EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
    }
}

// ------------------------------------------------- projection edge cases

TEST(MapTran, PolarStereographicPoleClampAndScale) {
    use("ps:60:-105,60,-105,25,17,1,1");
    float x = 1, y = 1;
    // x and y start at 1, so the zeros come from the pole landing on the origin.
    EXPECT_EQ(1, MAP_tran(&x, &y, 90, 17));
    EXPECT_NEAR(0, x, 1e-6);
    EXPECT_NEAR(0, y, 1e-6);
    float x75 = 0, y75 = 0, x80 = 0, y80 = 0;
    MAP_tran(&x75, &y75, -75, -30);
    MAP_tran(&x80, &y80, -80, -30);
    // On this northern polar domain, -75 and -80 land on the same point, so southern latitudes are
    // clamped at -75.
    EXPECT_EQ(x75, x80);
    EXPECT_EQ(y75, y80);
    // At the true latitude the scale is one: 1 + sin 60 is about 1.8660, so the ratio is within
    // 1e-4 of 1.
    EXPECT_FLOAT_EQ(static_cast<float>(1.866 / (1 + std::sin(60 * M_PI / 180))), MAP_factor(60));
    EXPECT_NEAR(1.0, MAP_factor(60), 1e-4);
}

TEST(MapTran, MercatorClampsNearThePoles) {
    use("me,0,0,25,17,1,1");
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    MAP_tran(&x1, &y1, 89.9f, 10);
    MAP_tran(&x2, &y2, 89.99f, 10);
    // Latitudes this close to the pole are clamped to the same y, and the south pole mirrors it.
    EXPECT_EQ(y1, y2);
    MAP_tran(&x2, &y2, -90.f, 10);
    EXPECT_EQ(-y1, y2);
}

TEST(MapTran, LambertSingleTrueLatitudeIsTheTangentCone) {
    // One parameter stands for both true latitudes.
    use("lc:40:-97:45,40,-97,25,17,1,1");
    float x1 = 0, y1 = 0;
    MAP_tran(&x1, &y1, 30, -80);
    use("lc:40:-97:45:45,40,-97,25,17,1,1");
    float x2 = 0, y2 = 0;
    MAP_tran(&x2, &y2, 30, -80);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    // Cone constant sin(45): a meridian 10 degrees east turns by n * 10.
    float x = 0, y = 0;
    MAP_tran(&x, &y, 40, -87);
    // sin 45 * 10 is about 7.07 degrees of turn for a meridian 10 degrees east of -97. atan2(x,
    // -y) measures that angle from the downward axis.
    EXPECT_NEAR(std::sin(M_PI / 4) * 10, std::atan2(x, -y) * 180 / M_PI, 1e-4);
}

TEST(MapTran, LambertSouthernTrueLatitudesBySign) {
    // A southern cone reads its true latitudes by magnitude.
    use("lc:-35:135:-30:-60,-35,135,25,17,1,1");
    float x1 = 0, y1 = 0;
    MAP_tran(&x1, &y1, -40, 150);
    use("lc:-35:135:30:60,-35,135,25,17,1,1");
    float x2 = 0, y2 = 0;
    MAP_tran(&x2, &y2, -40, 150);
    EXPECT_FLOAT_EQ(x1, x2);
    EXPECT_FLOAT_EQ(y1, y2);
    EXPECT_GT(y1, 0);  // the south pole lies below the map
}

// A domain and an earth point that the domain cannot show.
struct FarCase {
    const char* name;
    const char* domain;
    float lat, lon;
};
constexpr FarCase kFarSide[] = {
    {"orthographic back side", "or,45,-100,25,17,1,1", -45, 80},
    {"satellite back side", "sat:0:-75,0,-75,25,17,1,1", 0, 105},
    {"satellite beyond the limb", "sat:0:-75,0,-75,25,17,1,1", 0, 10},
    {"gnomonic horizon", "gn,40,-100,25,17,1,1", -50, 80},
    {"azimuthal antipode", "la:50:10,50,10,25,17,1,1", -50, -170},
};

TEST(MapTran, FarSidePointsCannotBeProjected) {
    for (const FarCase& c : kFarSide) {
        SCOPED_TRACE(c.name);
        use(c.domain);
        float x = 0, y = 0;
        // Refused points give result 0 and -9999 in both outputs.
        EXPECT_EQ(0, MAP_tran(&x, &y, c.lat, c.lon));
        EXPECT_EQ(-9999.f, x);
        EXPECT_EQ(-9999.f, y);
    }
}

struct OffCase {
    const char* name;
    const char* domain;
    float x, y;
};
// Plane points that fall outside the earth's image. For the azimuthal case, 130 is past 2 *
// 63.7122 = 127.42, and 64 is above the Mollweide pole at 63.7122.
constexpr OffCase kOffEarth[] = {
    {"orthographic outside the disk", "or,45,-100,25,17,1,1", 60, 30},
    {"mollweide above the top", "mo,0,0,25,17,1,1", 0, 64},
    {"mollweide beside the ellipse", "mo,0,0,25,17,1,1", 127, 30},
    {"azimuthal beyond 2R", "la,50,10,25,17,1,1", 130, 0},
    {"satellite off the disk", "sat:0:-75,0,-75,25,17,1,1", 70, 0},
    {"satellite ellipsoid off the disk", "sat:e:0:-75,0,-75,25,17,1,1", 0, 70},
};

TEST(MapUntran, PlanePointsOffTheEarth) {
    for (const OffCase& c : kOffEarth) {
        SCOPED_TRACE(c.name);
        use(c.domain);
        float lat = 0, lon = 0;
        EXPECT_EQ(0, MAP_untran(&lat, &lon, c.x, c.y));
        EXPECT_EQ(-9999.f, lat);
        EXPECT_EQ(-9999.f, lon);
    }
}

TEST(MapTran, AzimuthalOriginGivesTheCentreWithResultZero) {
    use("la:50:10,50,10,25,17,1,1");
    float lat = 0, lon = 0;
    EXPECT_EQ(0, MAP_untran(&lat, &lon, 0, 0));
    // Result 0, yet the outputs hold the centre rather than -9999.
    EXPECT_EQ(50.f, lat);
    EXPECT_EQ(10.f, lon);
}

TEST(MapTran, AzimuthalPolarCentres) {
    for (float pole : {90.f, -90.f}) {
        SCOPED_TRACE(pole);
        // Both poles as azimuthal centres must round-trip a point 10 degrees from the pole.
        Domain d = decoded(pole > 0 ? "la:90:20,60,20,25,17,1,1" : "la:-90:20,-60,20,25,17,1,1");
        ASSERT_EQ(0, MAP_domain(&d));
        const float lat = pole > 0 ? 55 : -55;
        float x = 0, y = 0, la = 0, lo = 0;
        ASSERT_EQ(1, MAP_tran(&x, &y, lat, 65));
        ASSERT_EQ(1, MAP_untran(&la, &lo, x, y));
        EXPECT_NEAR(lat, la, 1e-4);
        EXPECT_NEAR(65, lo, 1e-4);
    }
}

TEST(MapTran, MollweidePolesAreOnTheAxis) {
    use("mo,0,0,25,17,1,1");
    for (float lat : {90.f, -90.f}) {
        float x = 1, y = 0;
        EXPECT_EQ(1, MAP_tran(&x, &y, lat, 120));
        EXPECT_EQ(0.f, x);
        // The poles sit at y = plus or minus 63.7122 on x = 0. x starts at 1, so the 0 is
        // computed.
        EXPECT_NEAR(lat > 0 ? 63.7122 : -63.7122, y, 1e-3);
    }
}

TEST(MapTran, BadEarthPointsAreRefused) {
    use("ps,40,-100,25,17,1,1");
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // NaN, infinite and out-of-range latitudes, plus the -9999 missing-value marker in either
    // coordinate.
    struct { float lat, lon; } bad[] = {{nan, 0}, {0, nan}, {inf, 0}, {0, -inf}, {91, 0},
                                        {-9999, 0}, {45, -9999}};
    // Missing values stay missing even where a clamp would catch them.
    for (const char* dom : {"ps,40,-100,25,17,1,1", "me,0,0,25,17,1,1", "lc,40,-97,25,17,1,1"}) {
        use(dom);
        for (auto b : bad) {
            // The Mercator domain clamps latitude 91 instead of refusing it, so that case is
            // skipped there.
            if (b.lat == 91 && dom[0] == 'm') continue;  // Mercator clamps it
            SCOPED_TRACE(testing::Message() << dom << " " << b.lat << " " << b.lon);
            float x = 0, y = 0;
            EXPECT_EQ(0, MAP_tran(&x, &y, b.lat, b.lon));
            EXPECT_EQ(-9999.f, x);
        }
    }
    use("ps,40,-100,25,17,1,1");
    float lat = 0, lon = 0;
    EXPECT_EQ(0, MAP_untran(&lat, &lon, nan, 1));
    // Huge longitudes are reduced, not walked 360 degrees at a time.
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Only checks that a huge longitude is accepted. The comparison below uses -100 + 1800, five
    // turns away, against a fresh result at -100.
    EXPECT_EQ(1, MAP_tran(&x1, &y1, 45, 3.0e30f));
    EXPECT_EQ(1, MAP_tran(&x2, &y2, 45, -100 + 360 * 5));
    MAP_tran(&x1, &y1, 45, -100);
    EXPECT_NEAR(x1, x2, 1e-4);
    EXPECT_NEAR(y1, y2, 1e-4);
}

// Latitudes past a pole: where a projection clamps latitudes, the clamp
// decides; elsewhere the point cannot be projected.
TEST(MapTran, LatitudesPastThePoles) {
    struct Case {
        const char* domain;
        // A same_as of -9999 means the latitude must be refused; otherwise it must land where
        // same_as lands.
        float lat, same_as;  // same_as -9999: refused
    } cases[] = {
        {"me,0,0,25,17,1,1", 95, 89.9f},      {"me,0,0,25,17,1,1", -95, -89.9f},
        {"ps,40,-100,25,17,1,1", -95, -75},   {"ps,40,-100,25,17,1,1", 95, -9999},
        {"ps,-40,100,25,17,1,1", 95, 75},     {"lc,40,-97,25,17,1,1", -95, -89},
        {"lc,40,-97,25,17,1,1", 95, -9999},   {"or,40,-97,25,17,1,1", 95, -9999},
        {"mo,0,0,25,17,1,1", -95, -9999},     {"la,40,-97,25,17,1,1", 95, -9999},
        {"sat:0:-75,0,-75,25,17,1,1", 95, -9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.lat));
        use(c.domain);
        float x = 0, y = 0;
        if (c.same_as == -9999) {
            EXPECT_EQ(0, MAP_tran(&x, &y, c.lat, 10));
            EXPECT_EQ(-9999.f, x);
            EXPECT_EQ(-9999.f, y);
            continue;
        }
        float x2 = 0, y2 = 0;
        EXPECT_EQ(1, MAP_tran(&x, &y, c.lat, 10));
        ASSERT_EQ(1, MAP_tran(&x2, &y2, c.same_as, 10));
        EXPECT_EQ(x2, x);
        EXPECT_EQ(y2, y);
    }
    // The ll domain applies no clamp and no refusal: latitude 95 passes straight through as y.
    use("ll,0,0,25,17,1,1");
    float x = 0, y = 0;
    EXPECT_EQ(1, MAP_tran(&x, &y, 95, 10));
    EXPECT_EQ(95.f, y);
}

// The quick paths (tabulated Mollweide angle, Lambert radius through log1p,
// geocentric latitude and scan angles without inverse trigonometry) against
// the formulas taken straight, every few hundredths of a degree up to the poles.
double moll_direct_theta(double lat) {
    // Newton iteration for theta in sin(theta) + theta = pi sin(phi), starting from phi. It takes
    // at most 15 steps and stops once a step is under 1e-10.
    const double pi = 3.1415926535898;
    const double phi = lat * M_PI / 180, target = pi * std::sin(phi);
    double theta = phi;
    for (int i = 0; i < 15; ++i) {
        const double step = -(std::sin(theta) + theta - target) / (std::cos(theta) + 1);
        theta += step;
        if (std::fabs(step) < 1e-10) break;
    }
    return theta;
}

TEST(MapTran, QuickPathsAgreeWithTheDirectFormulas) {
    const double R = 63.7122, rad = M_PI / 180;
    std::vector<double> lats;
    // Every 0.07 degrees from -90 to 90, plus the extra latitudes just below: close to 80, close
    // to 0 and close to 90, each in both signs.
    for (int i = -9000; i <= 9000; i += 7) lats.push_back(i / 100.0);
    for (double e : {79.9, 79.95, 79.99, 79.999, 80.0, 80.001, 80.05, 0.05, 0.1, 89.99, 89.999, 90.0})
        lats.insert(lats.end(), {e, -e});
    for (const char* dom : {"mo,0,20,25,17,1,1", "lc,40,-97,25,17,1,1", "lc,-35,135,25,17,1,1",
                            "sat:0:-75,0,-75,25,17,1,1", "sat:e:0:-75,0,-75,25,17,1,1",
                            "sat:0:-75::1,0,-75,25,17,1,1"}) {
        SCOPED_TRACE(dom);
        Domain d = decoded(dom);
        ASSERT_EQ(0, MAP_domain(&d));
        // Reads the domain back, since plat and plon are only filled in there.
        MAP_get_domain(&d);  // plat and plon filled in
        const bool ell = d.ellipse != 0;
        for (double lat_in : lats) {
            // Rounded to float first, so the direct formula sees exactly the value MAP_tran
            // receives.
            const double lat = static_cast<float>(lat_in);  // what the transform sees
            const double lon = d.plon + 37.5;
            float x = 0, y = 0;
            const int ok = MAP_tran(&x, &y, static_cast<float>(lat), static_cast<float>(lon));
            double ex = 0, ey = 0;
            bool shown = true;
            const double dl = (lon - d.plon) * rad;
            // The Mollweide branch: y = R sin(theta/2), and x grows linearly with the 37.5-degree
            // longitude offset, scaled by cos(theta/2). x is 0 within 0.01 degrees of a pole.
            if (d.proj == 7) {
                const double th = moll_direct_theta(lat);
                ex = std::fabs(lat) > 89.99 ? 0 : std::cos(th / 2) * 37.5 * R / 90;
                ey = R * std::sin(th / 2);
            } else if (d.proj == 4) {
                // A southern cone flips the sign. The true latitudes default to 30 and 60 when
                // param[0] is missing, and are read by magnitude.
                const double sc = d.plat >= 0 ? 1 : -1;
                const double t1 = std::fabs(d.param[0] == -9999 ? 30 : d.param[0]) * rad;
                const double t2 = std::fabs(d.param[0] == -9999 ? 60 : d.param[1]) * rad;
                // Cone constant n from the two true latitudes, from the ratio of log cos to log
                // tan(pi/4 - t/2).
                const double n = (std::log(std::cos(t1)) - std::log(std::cos(t2))) /
                                 (std::log(std::tan(M_PI / 4 - t1 / 2)) -
                                  std::log(std::tan(M_PI / 4 - t2 / 2)));
                const double mult = std::cos(t1) / (n * std::pow(std::tan(M_PI / 4 - t1 / 2), n));
                double phi = lat;
                // The latitude on the far-pole side is clamped at 89, matching
                // LatitudesPastThePoles.
                if (sc > 0 && phi < -89) phi = -89;
                if (sc < 0 && phi > 89) phi = 89;
                const double r = mult * R * std::pow(std::tan(M_PI / 4 - sc * phi * rad / 2), n);
                ex = r * std::sin(n * dl);
                ey = -sc * r * std::cos(n * dl);
            } else {
                // The satellite branch. For an ellipsoid the latitude is first made geocentric by
                // scaling tan(phi) by the squared axis ratio, and the radius then depends on that
                // latitude.
                double phi = lat * rad;
                const double r2 = std::pow(63.56752 / 63.781368, 2);
                if (ell) phi = std::atan(std::tan(phi) * r2);
                const double sr = 421.61;
                // A point is hidden when R / sr exceeds cos(phi) cos(dl), that is, when it lies
                // beyond the limb seen from distance sr.
                shown = !(R / sr > std::cos(phi) * std::cos(dl));
                const double e =
                    ell ? 63.56752 / std::sqrt(1 - (1 - r2) * std::pow(std::cos(phi), 2)) : R;
                const double dd = sr - e * std::cos(phi) * std::cos(dl);
                const double h = std::sqrt(std::pow(e * std::sin(dl) * std::cos(phi), 2) + dd * dd);
                ex = e * std::sin(dl) * std::cos(phi) / dd;
                ey = e * std::sin(phi) / h;
                // With param[1] set to 1, the plane values are scan angles: the atan of the
                // ratios, before scaling by sr.
                if (d.param[1] == 1) { ex = std::atan(ex); ey = std::atan(ey); }
                ex *= sr;
                ey *= sr;
            }
            SCOPED_TRACE(lat);
            ASSERT_EQ(shown ? 1 : 0, ok);
            if (!shown) continue;
            // The inverse is skipped near the satellite limb, where the way back is too
            // ill-conditioned to check.
            const bool near_limb = d.proj == 9 && std::cos(lat * rad) * std::cos(dl) < 0.3;
            // 1e-4, or a float's own resolution far out on the Lambert cone
            EXPECT_NEAR(ex, x, std::fmax(1e-4, 1e-7 * std::fabs(ex)));
            EXPECT_NEAR(ey, y, std::fmax(1e-4, 1e-7 * std::fabs(ey)));
            float blat = 0, blon = 0;
            if (!near_limb) {
                ASSERT_EQ(1, MAP_untran(&blat, &blon, x, y));
            }
            // Float plane values: near the poles of the Mollweide and beyond the
            // Lambert clamp the way back is not exact.
            if (std::fabs(lat) < 85 && !near_limb) {
                EXPECT_NEAR(lat, blat, 2e-4);
                EXPECT_LT(lon_diff(lon, blon), 2e-4);
            }
        }
    }
}

// --------------------------------------------------- non-map plot spaces

TEST(MapTran, HodographInverseLeftHalf) {
    Domain d = decoded("hodo,-50,-50,25,17,100,100");
    ASSERT_EQ(0, MAP_domain(&d));
    float a = 0, b = 0;
    EXPECT_EQ(1, MAP_untran(&a, &b, -10, -10));
    // Untransforming a hodograph point gives direction and speed. (-10, -10) gives 225 and
    // sqrt(200); (-10, 10) gives 315; the origin gives direction 0.
    EXPECT_NEAR(225, a, 1e-4);
    EXPECT_NEAR(std::sqrt(200.f), b, 1e-4);
    MAP_untran(&a, &b, -10, 10);
    EXPECT_NEAR(315, a, 1e-4);
    MAP_untran(&a, &b, 0, 0);
    EXPECT_EQ(0.f, a);
}

struct RoundTrip {
    const char* name;
    const char* domain;
    float a, b;
};
constexpr RoundTrip kRoundTrips[] = {
    {"x/y", "xy,0,0,10,20,5,4", 3, 7},
    {"category", "cat,1,2,10,20,5,4", 4, 9},
    {"reversed y", "xp,0,0,10,20,5,4", 3, 7},
    {"log pressure", "xlogp,0,1000,25,17,50,-900", 12, 500},
    {"hodograph", "hodo,-50,-50,25,17,100,100", 250, 30},
    {"stuve", "stuve,-40,1050,25,17,80,-950", -12, 700},
    {"emagram", "ema,-40,1050,25,17,80,-950", -12, 700},
    {"pixel", "pix,0,0,640,480,1,1", 320, 200},
};

TEST(MapTran, PlotSpacesRoundTrip) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        use(c.domain);
        float x = 0, y = 0, a = 0, b = 0;
        ASSERT_EQ(1, MAP_tran(&x, &y, c.a, c.b));
        ASSERT_EQ(1, MAP_untran(&a, &b, x, y));
        EXPECT_NEAR(c.a, a, 1e-3);
        // The looser tolerance on the second value allows for pressure-sized numbers such as 500
        // and 700.
        EXPECT_NEAR(c.b, b, 1e-2);
    }
}

TEST(MapTran, SkewTLeansWithTheViewport) {
    use("skewt,-40,1050,25,17,80,-950");
    MAP_limits L;
    MAP_get_limits(&L);
    // The x limits run from -40 to -40 + 80 = 40.
    EXPECT_FLOAT_EQ(-40, L.x_min);
    EXPECT_FLOAT_EQ(40, L.x_max);
    MAP_limits view{0, 1, 0, 1};
    MAP_set_view(&view);
    MAP_proj(40);  // recompute the skew with the viewport
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, a = 0, b = 0;
    MAP_tran(&x0, &y0, 0, 1000);
    MAP_tran(&x1, &y1, 0, 500);
    // The same temperature at 500 lies further right than at 1000.
    EXPECT_GT(x1, x0);  // isotherms lean to the right with height
    MAP_untran(&a, &b, x1, y1);
    EXPECT_NEAR(0, a, 1e-3);
    EXPECT_NEAR(500, b, 1e-2);
}

// The inverse computes the lean and the rotation itself when no forward
// transform has done it since the domain was set.
TEST(MapTran, DiagramInverseBeforeAnyForward) {
    MAP_limits view{0, 1, 0, 1};
    for (const char* dom : {"skewt,-40,1050,25,17,80,-950", "teph,-40,1050,25,17,80,-950"}) {
        SCOPED_TRACE(dom);
        MAP_set_view(&view);
        use(dom);
        float x = 0, y = 0, a = 0, b = 0, a2 = 0, b2 = 0;
        MAP_tran(&x, &y, 10, 700);
        ASSERT_EQ(1, MAP_untran(&a2, &b2, x, y));
        EXPECT_NEAR(10, a2, 1e-3);
        // Setting the domain again returns the diagram constants to -9999, so this untransform
        // must compute them itself and still match the first result exactly.
        use(dom);  // constants back to -9999
        ASSERT_EQ(1, MAP_untran(&a, &b, x, y));
        EXPECT_EQ(a2, a);
        EXPECT_EQ(b2, b);
    }
}

// ---------------------------------------------------------- wind rotation

TEST(MapWind, PolarAndLambertRotationsInvert) {
    const char* domains[] = {"ps,60,-100,25,17,1,1", "ps,-60,100,25,17,1,1",
                             "lc,40,-97,25,17,1,1", "lc,-35,135,25,17,1,1"};
    for (const char* dom : domains) {
        SCOPED_TRACE(dom);
        use(dom);
        float x = 0, y = 0;
        // Domains whose centre latitude is negative (a '-' right after the comma) get a southern
        // test point.
        MAP_tran(&x, &y, dom[3] == '-' ? -50.f : 50.f, dom[3] == '-' ? 120.f : -80.f);
        for (float dir : {0.f, 45.f, 270.f}) {
            // MAP_undir_adj must undo MAP_dir_adj at the same plane point.
            const float g = MAP_dir_adj(dir, x, y);
            EXPECT_NEAR(dir, MAP_undir_adj(g, x, y), 1e-3);
        }
    }
    // North polar: along the plon meridian the grid is aligned with north.
    use("ps,60,-100,25,17,1,1");
    float x = 0, y = 0;
    MAP_tran(&x, &y, 50, -100);
    EXPECT_NEAR(0, MAP_dir_adj(0, x, y), 1e-4);
    EXPECT_NEAR(0, MAP_uvdir_adj(1, 1, x, y), 1e-4);
    // At the pole the projection longitude turns it.
    EXPECT_EQ(10.f + 100.f, MAP_dir_adj(10, 0, 0));
    EXPECT_EQ(-(-100.f), MAP_uvdir_adj(0, 0, 0, 0));
    // East of the meridian the grid turns by the longitude difference.
    MAP_tran(&x, &y, 50, -70);
    // A point 30 degrees east of the -100 meridian turns by -30.
    EXPECT_NEAR(-30, MAP_dir_adj(0, x, y), 1e-3);
}

TEST(MapWind, SegmentDirectionIsEarthRelative) {
    use("ps,60,-100,25,17,1,1");
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    MAP_tran(&x1, &y1, 50, -70);
    MAP_tran(&x2, &y2, 51, -70);  // due north
    // One degree due north measures as direction 0. On Mercator, plane +x points east (90).
    EXPECT_NEAR(0, MAP_dir(x1, y1, x2, y2), 0.05);
    use("me,0,0,25,17,1,1");
    EXPECT_NEAR(90, MAP_dir(0, 0, 1, 0), 1e-4);
}

TEST(MapWind, SatelliteDirectionFollowsTheEarth) {
    use("sat:0:-75,0,-75,25,17,1,1");
    float x = 0, y = 0;
    MAP_tran(&x, &y, 10, -75);
    EXPECT_NEAR(0, MAP_dir_adj(0, x, y), 0.01);
    EXPECT_NEAR(90, MAP_dir_adj(90, x, y), 0.5);
    // A plane point off the disk gives -9999.
    EXPECT_EQ(-9999.f, MAP_dir_adj(0, 200, 200));
}

TEST(MapOffset, MovesAlongTheCompass) {
    use("me,0,0,25,17,1,1");
    float x = 0, y = 0, lat = 0, lon = 0;
    // A distance of 111.195 moves one degree along a meridian: it gives latitude 1 going north and
    // longitude 1 going east at the equator.
    EXPECT_EQ(1, MAP_offset(&x, &y, 0, 0, 0, 111.195f));
    MAP_untran(&lat, &lon, x, y);
    EXPECT_NEAR(1, lat, 1e-4);
    EXPECT_NEAR(0, lon, 1e-4);
    EXPECT_EQ(1, MAP_offset(&x, &y, 0, 0, 90, 111.195f));
    MAP_untran(&lat, &lon, x, y);
    EXPECT_NEAR(0, lat, 1e-4);
    EXPECT_NEAR(1, lon, 1e-4);
    // From the centre of an azimuthal domain, whose untransform gives result 0.
    use("la:45:-95,45,-95,25,17,1,1");
    EXPECT_EQ(1, MAP_offset(&x, &y, 0, 0, 0, 111.195f));
    MAP_untran(&lat, &lon, x, y);
    EXPECT_NEAR(46, lat, 1e-4);
    EXPECT_NEAR(-95, lon, 1e-4);
    // From a plane point off the earth there is nowhere to go.
    use("or,45,-100,25,17,1,1");
    // Result 0 and -9999 outputs when the start point is off the earth.
    EXPECT_EQ(0, MAP_offset(&x, &y, 60, 30, 0, 10));
    EXPECT_EQ(-9999.f, x);
    EXPECT_EQ(-9999.f, y);
}

// ------------------------------------------------------- decluttering grid

TEST(MapPlotGrid, EachCellDrawsOnce) {
    use("ps,40,-100,5,4,1,1");
    float x = 0, y = 0;
    // Limit 0 keeps no cell array, so every point is drawn.
    MAP_set_plot_limit(0);
    MAP_plot_grid_init();
    EXPECT_EQ(1, MAP_plot_grid(0, 0));  // no limit: always drawn

    // Limit 1 gives one cell per grid box. (2.2, 1.3) and (2.4, 1.6) share a box; (3.1, 1.6) is in
    // the next one.
    MAP_set_plot_limit(1);
    ASSERT_EQ(0, MAP_plot_grid_init());
    MAP_grid_tran(&x, &y, 2.2f, 1.3f);
    EXPECT_EQ(1, MAP_plot_grid(x, y));
    MAP_grid_tran(&x, &y, 2.4f, 1.6f);
    EXPECT_EQ(0, MAP_plot_grid(x, y));  // same cell
    MAP_grid_tran(&x, &y, 3.1f, 1.6f);
    EXPECT_EQ(1, MAP_plot_grid(x, y));
    MAP_grid_tran(&x, &y, -0.5f, 1.f);
    EXPECT_EQ(0, MAP_plot_grid(x, y));  // outside the grid
    MAP_grid_tran(&x, &y, 3.99f, 2.99f);
    EXPECT_EQ(1, MAP_plot_grid(x, y));  // last corner stays inside the array

    // At limit 3, 2.2 and 2.5 on the same row fall in different cells.
    MAP_set_plot_limit(3);  // finer cells
    ASSERT_EQ(0, MAP_plot_grid_init());
    MAP_grid_tran(&x, &y, 2.2f, 1.3f);
    EXPECT_EQ(1, MAP_plot_grid(x, y));
    MAP_grid_tran(&x, &y, 2.5f, 1.3f);
    EXPECT_EQ(1, MAP_plot_grid(x, y));
    MAP_grid_tran(&x, &y, 3.99f, 2.99f);
    EXPECT_EQ(1, MAP_plot_grid(x, y));

    // At limit -2, (0.2, 0.2) and (1.7, 1.1) share one cell spanning several grid boxes.
    MAP_set_plot_limit(-2);  // coarser cells
    ASSERT_EQ(0, MAP_plot_grid_init());
    MAP_grid_tran(&x, &y, 0.2f, 0.2f);
    EXPECT_EQ(1, MAP_plot_grid(x, y));
    MAP_grid_tran(&x, &y, 1.7f, 1.1f);
    EXPECT_EQ(0, MAP_plot_grid(x, y));

    // At limit -1, only the inside test applies: the same point is drawn again.
    MAP_set_plot_limit(-1);  // only the inside test
    ASSERT_EQ(0, MAP_plot_grid_init());
    MAP_grid_tran(&x, &y, 1, 1);
    EXPECT_EQ(1, MAP_plot_grid(x, y));
    EXPECT_EQ(1, MAP_plot_grid(x, y));
}

TEST(MapPlotGrid, HugeGridsAreRefusedNotAllocated) {
    // A 1e9 by 1e9 grid would need a cell array too large to allocate, so init refuses it with -1.
    use("ps,40,-100,1000000000,1000000000,0.001,0.001");
    MAP_set_plot_limit(1);
    EXPECT_EQ(-1, MAP_plot_grid_init());
    EXPECT_EQ(1, MAP_plot_grid(0, 0));  // no array: nothing is suppressed
    use("ps,40,-100,1000,1000,1,1");
    // A fine limit multiplies a modest 1000 by 1000 grid past the size bound as well.
    MAP_set_plot_limit(100000);
    EXPECT_EQ(-1, MAP_plot_grid_init());
    // The plot limit is shared state; it is set back to 0 so later tests start without a cell
    // array.
    MAP_set_plot_limit(0);
}

}  // namespace

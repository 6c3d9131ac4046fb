// Grid derivatives: analytic fields on a projected and a latitude-longitude
// grid (linear fields exact, quadratics second order), the one-sided and
// missing-data rules, output allocation, the point-wise operators and the
// current map domain given back after each of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mess_priv.h"
#include "support.h"
#include "zorgrd.h"

namespace {

using zor::test::captured;

// The missing value: operators write it where a result has no data and treat it in inputs as
// absent, so the tests compare with it exactly.
constexpr float M = -9999.f;
// Multiplies degrees into radians before std::sin and std::cos, for latitudes and for map
// directions.
constexpr double kDeg = 0.017453292519943334;

// A grid record that owns its values (system allocator, as the operators'
// outputs are), released on destruction.
struct Grid {
    // Zero-initialised, so the grid pointer stays null unless a filler is given. A Grid without a
    // filler serves as an output record for the operator to allocate, or as an input with no
    // field.
    GRD_report r{};
    // The filler takes (column i, row j) and the values are stored row by row at j * nx + i, so
    // row 0 comes first in memory.
    Grid(const Domain& d, std::function<float(int i, int j)> f = nullptr) {
        r.domain = d;
        if (!f) return;
        // Allocated with malloc because the destructor releases it with free, as it does an
        // operator's output array.
        r.grid = static_cast<float*>(std::malloc(sizeof(float) * d.nx * d.ny));
        for (int j = 0; j < d.ny; ++j)
            for (int i = 0; i < d.nx; ++i) r.grid[j * d.nx + i] = f(i, j);
    }
    // Frees whatever array the record holds at the end, which may be one an operator allocated
    // into an empty record; free of null does nothing.
    ~Grid() { std::free(r.grid); }
    // Copies are deleted so two Grids never free the same array.
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
    float at(int i, int j) const { return r.grid[j * r.domain.nx + i]; }
    float& at(int i, int j) { return r.grid[j * r.domain.nx + i]; }
};

// A polar stereographic grid 50 km apart (plane units of 100 km).
Domain projected(int nx = 9, int ny = 7, float scale = -9999.f) {
    Domain d;
    DOM_init(&d);
    d.proj = PROJ_PSTEREO;
    d.plat = 90;
    d.plon = -105;
    d.clat = 45;
    d.clon = -100;
    // Spacing of half a plane unit in both directions, the 50 km of the comment above.
    d.dx = d.dy = 0.5f;
    d.nx = nx;
    d.ny = ny;
    // The third parameter scales the spacing: -9999 leaves it at dx and dy, and 2 doubles it,
    // which halves every derivative in the scaling test.
    d.param[2] = scale;
    return d;
}

// dx and dy are in degrees here, and clat and clon place the grid's centre.
Domain latlon(float clat, float clon, float dx, float dy, int nx, int ny) {
    Domain d;
    DOM_init(&d);
    d.proj = PROJ_LATLON;
    d.clat = clat;
    d.clon = clon;
    d.dx = dx;
    d.dy = dy;
    d.nx = nx;
    d.ny = ny;
    return d;
}

// Plane coordinates of a point of a projected grid, origin at the top left,
// y growing northward (rows run southward).
double px(const Domain& d, int i) { return i * d.dx; }
// Rows run southward, so row j lies j * dy south of row 0 and a field that grows northward has a
// positive y derivative.
double py(const Domain& d, int j) { return -j * d.dy; }

using Field = std::function<double(double x, double y)>;
// Samples a continuous plane field at each point's coordinates and rounds it to float.
Grid make(const Domain& d, const Field& f) {
    return Grid(d, [&](int i, int j) { return static_cast<float>(f(px(d, i), py(d, j))); });
}

// margin trims that many border rows and columns; with 0 every point, one-sided edges included,
// must match. ASSERT stops at the first point that misses.
void expect_everywhere(const Grid& g, double want, double tol, int margin = 0) {
    const Domain& d = g.r.domain;
    for (int j = margin; j < d.ny - margin; ++j)
        for (int i = margin; i < d.nx - margin; ++i)
            ASSERT_NEAR(want, g.at(i, j), tol) << "at column " << i << ", row " << j;
}

class GrdTool : public ::testing::Test {
protected:
    void SetUp() override {
        zor::detail::mess_reset();
        // Clears the current map domain so each test starts without one; the last test checks that
        // the operators give back whatever domain was current.
        MAP_domain(nullptr);
    }
    void TearDown() override { zor::detail::mess_reset(); }
};

// ------------------------------------------------------------ analytic fields

TEST_F(GrdTool, FirstDerivativesOfLinearFieldsAreExactToTheEdges) {
    const Domain d = projected();
    // For 3x - 2y + 7 one-sided differences are as exact as centred ones, so dx is 3 and dy is -2
    // on every point, edges included.
    Grid z = make(d, [](double x, double y) { return 3 * x - 2 * y + 7; });
    Grid dx(d), dy(d), lap(d);
    ASSERT_EQ(0, GRD_dx(&z.r, &dx.r));
    ASSERT_EQ(0, GRD_dy(&z.r, &dy.r));
    ASSERT_EQ(0, GRD_laplacian(&z.r, &lap.r));
    expect_everywhere(dx, 3, 1e-4);
    expect_everywhere(dy, -2, 1e-4);
    // Looser tolerance: second differences divide rounding in float values by the spacing squared
    // (0.25 here).
    expect_everywhere(lap, 0, 1e-3);
}

TEST_F(GrdTool, TheThirdProjectionParameterScalesTheSpacing) {
    // Values are still sampled every 0.5 units, but with scale 2 the operator divides by twice the
    // spacing: 3 becomes 1.5 and -2 becomes -1.
    const Domain d = projected(9, 7, 2.f);
    Grid z = make(d, [](double x, double y) { return 3 * x - 2 * y; });
    Grid dx(d), dy(d);
    ASSERT_EQ(0, GRD_dx(&z.r, &dx.r));
    ASSERT_EQ(0, GRD_dy(&z.r, &dy.r));
    expect_everywhere(dx, 1.5, 1e-4);
    expect_everywhere(dy, -1, 1e-4);
}

TEST_F(GrdTool, LaplacianOfTheParaboloidIsFourIncludingOneSidedEdges) {
    const Domain d = projected();
    // x² + y² has Laplacian 2 + 2 = 4, and a three-point one-sided second difference of a
    // quadratic is exact, so the check reaches the edges.
    Grid z = make(d, [](double x, double y) { return x * x + y * y; });
    Grid lap(d), dx(d);
    ASSERT_EQ(0, GRD_laplacian(&z.r, &lap.r));
    expect_everywhere(lap, 4, 1e-3);
    // Centred first differences are exact for a quadratic away from the edges.
    ASSERT_EQ(0, GRD_dx(&z.r, &dx.r));
    // ((x+h)² - (x-h)²) / 2h = 2x exactly; the edge columns are skipped because a one-sided first
    // difference of x² is off by h.
    for (int i = 1; i < d.nx - 1; ++i) EXPECT_NEAR(2 * px(d, i), dx.at(i, 3), 1e-4);
}

struct WindCase {
    const char* name;
    Field u, v;
    // Expected results of each operator for the flow, fixing its sign convention.
    double vorticity, convergence, def1, def2;
};

TEST_F(GrdTool, WindOperatorsOnAnalyticFlows) {
    const double omega = 0.7;
    // The cases pin the signs: vorticity is dv/dx - du/dy (2ω for solid-body rotation),
    // convergence is minus the divergence (radial outflow has divergence 2, convergence -2),
    // deformation1 is du/dx - dv/dy (2 for stretching), and deformation2 is minus (dv/dx + du/dy)
    // (-2 for shearing).
    const WindCase cases[] = {
        {"solid-body rotation", [=](double, double y) { return -omega * y; },
         [=](double x, double) { return omega * x; }, 2 * omega, 0, 0, 0},
        {"pure stretching u=x v=-y", [](double x, double) { return x; },
         [](double, double y) { return -y; }, 0, 0, 2, 0},
        {"pure shearing u=y v=x", [](double, double y) { return y; },
         [](double x, double) { return x; }, 0, 0, 0, -2},
        {"radial outflow", [](double x, double) { return x; }, [](double, double y) { return y; },
         0, -2, 0, 0},
    };
    const Domain d = projected();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid u = make(d, c.u), v = make(d, c.v);
        Grid vort(d), conv(d), d1(d), d2(d);
        ASSERT_EQ(0, GRD_vorticity(&u.r, &v.r, &vort.r));
        ASSERT_EQ(0, GRD_converge(&u.r, &v.r, nullptr, &conv.r));
        ASSERT_EQ(0, GRD_deformation1(&u.r, &v.r, &d1.r));
        ASSERT_EQ(0, GRD_deformation2(&u.r, &v.r, &d2.r));
        expect_everywhere(vort, c.vorticity, 1e-4);
        expect_everywhere(conv, c.convergence, 1e-4);
        expect_everywhere(d1, c.def1, 1e-4);
        expect_everywhere(d2, c.def2, 1e-4);
    }
}

TEST_F(GrdTool, ConvergenceTimesZAndAdvection) {
    const Domain d = projected();
    Grid u = make(d, [](double x, double) { return x; });
    Grid v = make(d, [](double, double y) { return y; });
    // With z the convergence is multiplied by z: -(1 + 1) * 3 = -6.
    Grid z = make(d, [](double, double) { return 3; });
    Grid conv(d);
    ASSERT_EQ(0, GRD_converge(&u.r, &v.r, &z.r, &conv.r));
    expect_everywhere(conv, -6, 1e-4);

    Grid cu = make(d, [](double, double) { return 1; });
    Grid cv = make(d, [](double, double) { return 2; });
    Grid t = make(d, [](double x, double y) { return 3 * x + 4 * y; });
    Grid adv(d);
    ASSERT_EQ(0, GRD_advection(&cu.r, &cv.r, &t.r, &adv.r));
    // Advection is minus the wind dotted with the gradient: -(1 * 3 + 2 * 4) = -11 everywhere.
    expect_everywhere(adv, -(1 * 3 + 2 * 4), 1e-4);
}

TEST_F(GrdTool, LatLonGradientOfLongitudeIsOneOverRCosLatitude) {
    // A global half-degree grid: rows from 90 N down to 90 S.
    const Domain d = latlon(0, 0, 0.5f, 0.5f, 720, 361);
    // Longitude of each column; the offset doesn't matter, only the half-degree step between
    // columns does.
    Grid lon(d, [&](int i, int) { return static_cast<float>(-179.75 + 0.5 * i); });
    Grid lat(d, [&](int, int j) { return static_cast<float>(90 - 0.5 * j); });
    Grid dx(d), dy(d);
    ASSERT_EQ(0, GRD_dx(&lon.r, &dx.r));
    ASSERT_EQ(0, GRD_dy(&lat.r, &dy.r));
    // The first and last rows are the poles, which every operator leaves missing, so they are
    // skipped.
    for (int j = 1; j < d.ny - 1; ++j) {
        const double phi = 90 - 0.5 * j;
        // Degrees of longitude per unit distance: one over the length of a degree of latitude
        // times cos φ, which grows toward the poles, hence a tolerance relative to the value.
        const double want = 1.0 / (1.11195 * std::cos(phi * kDeg));
        ASSERT_NEAR(want, dx.at(100, j), want * 1e-5) << "latitude " << phi;
        ASSERT_NEAR(1.0 / 1.11195, dy.at(100, j), 1e-5) << "latitude " << phi;
    }
}

TEST_F(GrdTool, PoleRowsAreMissingFromEveryDifferenceOperator) {
    // Ten-degree rows: row 0 is 90 N, row 18 is 90 S and row 9 the equator.
    const Domain d = latlon(0, 0, 10, 10, 6, 19);  // 90 N to 90 S
    Grid a(d, [](int i, int j) { return static_cast<float>(i + j); });
    Grid b(d, [](int i, int j) { return static_cast<float>(i * j); });
    using Op = std::function<int(GRD_report*)>;
    const std::pair<const char*, Op> ops[] = {
        {"dx", [&](GRD_report* o) { return GRD_dx(&a.r, o); }},
        {"dy", [&](GRD_report* o) { return GRD_dy(&a.r, o); }},
        {"laplacian", [&](GRD_report* o) { return GRD_laplacian(&a.r, o); }},
        {"converge", [&](GRD_report* o) { return GRD_converge(&a.r, &b.r, &a.r, o); }},
        {"vorticity", [&](GRD_report* o) { return GRD_vorticity(&a.r, &b.r, o); }},
        {"deformation1", [&](GRD_report* o) { return GRD_deformation1(&a.r, &b.r, o); }},
        {"deformation2", [&](GRD_report* o) { return GRD_deformation2(&a.r, &b.r, o); }},
        {"advection", [&](GRD_report* o) { return GRD_advection(&a.r, &b.r, &a.r, o); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        Grid out(d);
        ASSERT_EQ(0, op(&out.r));
        for (int i = 0; i < d.nx; ++i) {
            EXPECT_EQ(M, out.at(i, 0));
            EXPECT_EQ(M, out.at(i, d.ny - 1));
            // Row 9 shows the operator wrote values there, so the pole rows are missing for a
            // reason and not because the whole output is.
            EXPECT_NE(M, out.at(i, 9));
        }
    }
}

// ------------------------------------------------------------ missing data

TEST_F(GrdTool, OneSidedDifferencesAndMissingPoints) {
    // One row: 0 10 M 30 M ; spacing 1 (dx of a projected grid).
    Domain d = projected(5, 1);
    // Spacing 1 so every expected derivative is a plain difference of neighbours.
    d.dx = d.dy = 1;
    Grid z(d, [](int i, int) { return std::vector<float>{0, 10, M, 30, M}[i]; });
    Grid dx(d), dy(d);
    ASSERT_EQ(0, GRD_dx(&z.r, &dx.r));
    EXPECT_FLOAT_EQ(10, dx.at(0, 0));  // forward over one spacing
    EXPECT_FLOAT_EQ(10, dx.at(1, 0));  // east missing: backward over one spacing
    EXPECT_EQ(M, dx.at(2, 0));         // the point itself missing
    EXPECT_EQ(0.f, dx.at(3, 0));       // no usable neighbour: 0, not 0/0
    EXPECT_EQ(M, dx.at(4, 0));
    ASSERT_EQ(0, GRD_dy(&z.r, &dy.r));  // a single row: no neighbours in y
    EXPECT_EQ(0.f, dy.at(0, 0));
    // Dividing by zero spacing would give NaN; the operator writes 0 where no neighbour exists.
    EXPECT_FALSE(std::isnan(dy.at(3, 0)));
}

TEST_F(GrdTool, DifferencesAreDividedByTheSpacing) {
    // 5 / (2 * 3) and 7 / (2 * 3) in single precision, not times a
    // reciprocal (which differs in the last bit for these values).
    Domain d = projected(3, 3);
    // Spacing 3: in single precision x / 3 and x * (1 / 3) can differ in the last bit, so exact
    // equality tells which the code does.
    d.dx = d.dy = 3;
    // Column step 5 and row step 7 (larger northward), so the centred dx is (10 - 0) / 6 and the
    // centred dy (14 - 0) / 6.
    Grid z(d, [](int i, int j) { return static_cast<float>(5 * i + 7 * (2 - j)); });
    Grid dx(d), dy(d), lap(d);
    ASSERT_EQ(0, GRD_dx(&z.r, &dx.r));
    ASSERT_EQ(0, GRD_dy(&z.r, &dy.r));
    const float three = 3.f;
    EXPECT_EQ(10.f / (2.f * three), dx.at(1, 1));
    EXPECT_EQ(14.f / (2.f * three), dy.at(1, 1));
    EXPECT_EQ(7.f / three, dy.at(1, 0));  // one-sided: one spacing
    Grid q(d, [](int i, int) { return static_cast<float>(5 * i * i); });
    ASSERT_EQ(0, GRD_laplacian(&q.r, &lap.r));
    // 5i² gives 0, 5, 20 along the row: 0 + 20 - 2 * 5 = 10, over the spacing squared.
    EXPECT_EQ(10.f / (three * three), lap.at(1, 1));
}

TEST_F(GrdTool, SinglePointGrid) {
    const Domain d = projected(1, 1);
    Grid z(d, [](int, int) { return 5.f; });
    Grid dx(d), dy(d), lap(d), vort(d);
    ASSERT_EQ(0, GRD_dx(&z.r, &dx.r));
    ASSERT_EQ(0, GRD_dy(&z.r, &dy.r));
    ASSERT_EQ(0, GRD_laplacian(&z.r, &lap.r));
    ASSERT_EQ(0, GRD_vorticity(&z.r, &z.r, &vort.r));
    EXPECT_EQ(0.f, dx.at(0, 0));
    EXPECT_EQ(0.f, dy.at(0, 0));
    // A second difference needs two points on one side, which a single point never has, so the
    // Laplacian is missing while first differences and vorticity are 0.
    EXPECT_EQ(M, lap.at(0, 0));
    EXPECT_EQ(0.f, vort.at(0, 0));
}

TEST_F(GrdTool, LaplacianNeedsTwoPointsOnTheUsableSide) {
    Domain d = projected(4, 3);
    d.dx = d.dy = 1;
    // Row 1: x part one-sided on the west pair at the last column; the
    // column under a missing point has no y part at rows 0 and 2.
    Grid z(d, [](int i, int j) { return static_cast<float>(i * i + j * j); });
    // Missing centre point; i² + j² elsewhere gives 4 where a Laplacian can be formed.
    z.at(1, 1) = M;
    Grid lap(d);
    ASSERT_EQ(0, GRD_laplacian(&z.r, &lap.r));
    EXPECT_EQ(M, lap.at(1, 0));  // south missing, only one row north: no y part
    EXPECT_EQ(M, lap.at(1, 2));
    EXPECT_EQ(M, lap.at(0, 1));  // east missing and no west: no x part
    EXPECT_EQ(M, lap.at(2, 1));  // west missing, east pair needs a column past the edge
    EXPECT_EQ(M, lap.at(3, 1));  // west pair needs the point two columns west
    // Row 0 at column 3: x from columns 1, 2, 3 gives 1 - 8 + 9 = 2, y from rows 0, 1, 2 gives 9 -
    // 20 + 13 = 2, sum 4.
    EXPECT_FLOAT_EQ(4, lap.at(3, 0));  // one-sided in both x and y
}

TEST_F(GrdTool, WindOperatorsNeedEveryFieldAtThePoint) {
    Domain d = projected(3, 3);
    // u constant and v = i, so vorticity is dv/dx alone wherever it is defined.
    Grid u(d, [](int, int) { return 1.f; }), v(d, [](int i, int) { return float(i); });
    Grid z(d, [](int, int) { return 2.f; });
    v.at(1, 1) = M;
    z.at(0, 0) = M;
    Grid vort(d), conv(d), adv(d);
    ASSERT_EQ(0, GRD_vorticity(&u.r, &v.r, &vort.r));
    ASSERT_EQ(0, GRD_converge(&u.r, &v.r, &z.r, &conv.r));
    ASSERT_EQ(0, GRD_advection(&u.r, &v.r, &z.r, &adv.r));
    EXPECT_EQ(M, vort.at(1, 1));
    EXPECT_EQ(M, conv.at(1, 1));
    // z missing at (0,0) makes the z-weighted convergence and the advection missing there, though
    // vorticity, which doesn't use z, is not.
    EXPECT_EQ(M, conv.at(0, 0));
    EXPECT_EQ(M, adv.at(0, 0));
    // v's own neighbours decide its one-sided differences.
    EXPECT_FLOAT_EQ(1 / d.dx, vort.at(0, 0));
    // Row 1 of v is 0, M, 2: column 0 has no east and no west neighbour for v, so dv/dx falls back
    // to 0.
    EXPECT_EQ(0.f, vort.at(0, 1));
    EXPECT_EQ(0.f, vort.at(2, 1));
}

// A NaN in an input is missing as -9999 is: every operator gives what it
// gives with -9999 there, a NaN never enters a difference. The grid is wide
// enough for the operators' blocks of 16 columns; the value sits inside a
// block, on a block's edge and on the grid's border, in u, v or z.
TEST_F(GrdTool, NanIsMissingLikeMinus9999) {
    // 40 columns span blocks of 16, 16 and 8 columns; the test positions below are inside a block
    // (5,2), on both sides of a block edge (15,3 and 16,1) and at the two corners.
    const Domain d = projected(40, 6);
    auto field = [](float scale) {
        return [scale](int i, int j) { return scale * (0.3f * i * i - 0.7f * i * j + 2.0f * j); };
    };
    using Op = std::function<int(GRD_report*, GRD_report*, GRD_report*, GRD_report*)>;
    const std::pair<const char*, Op> ops[] = {
        {"dx", [](GRD_report* u, GRD_report*, GRD_report*, GRD_report* o) { return GRD_dx(u, o); }},
        {"dy", [](GRD_report* u, GRD_report*, GRD_report*, GRD_report* o) { return GRD_dy(u, o); }},
        {"laplacian", [](GRD_report* u, GRD_report*, GRD_report*, GRD_report* o) { return GRD_laplacian(u, o); }},
        {"converge", [](GRD_report* u, GRD_report* v, GRD_report* z, GRD_report* o) { return GRD_converge(u, v, z, o); }},
        {"vorticity", [](GRD_report* u, GRD_report* v, GRD_report*, GRD_report* o) { return GRD_vorticity(u, v, o); }},
        {"deformation1", [](GRD_report* u, GRD_report* v, GRD_report*, GRD_report* o) { return GRD_deformation1(u, v, o); }},
        {"deformation2", [](GRD_report* u, GRD_report* v, GRD_report*, GRD_report* o) { return GRD_deformation2(u, v, o); }},
        {"advection", [](GRD_report* u, GRD_report* v, GRD_report* z, GRD_report* o) { return GRD_advection(u, v, z, o); }},
    };
    for (const auto& [name, op] : ops) {
        for (int which = 0; which < 3; ++which) {
            for (const auto& [pi, pj] : {std::pair{5, 2}, std::pair{15, 3}, std::pair{16, 1}, std::pair{0, 0},
                                         std::pair{39, 5}}) {
                SCOPED_TRACE(testing::Message() << name << ", grid " << which << ", at " << pi << "," << pj);
                std::vector<float> result[2];
                for (int pass = 0; pass < 2; ++pass) {
                    // Fresh records on each pass, so the NaN pass and the -9999 pass start from
                    // identical inputs.
                    Grid u(d, field(1.0f)), v(d, field(-0.5f)), z(d, field(2.0f)), out(d);
                    Grid* g[] = {&u, &v, &z};
                    g[which]->at(pi, pj) = pass == 0 ? NAN : M;
                    ASSERT_EQ(0, op(&u.r, &v.r, &z.r, &out.r));
                    result[pass].assign(out.r.grid, out.r.grid + d.nx * d.ny);
                }
                for (int i = 0; i < d.nx * d.ny; ++i)
                    ASSERT_EQ(result[1][i], result[0][i]) << "point " << i << " (-9999 first, then NaN)";
            }
        }
    }
}

// ------------------------------------------------------------ output records

TEST_F(GrdTool, OutputIsAllocatedOnceAndWrittenInto) {
    const Domain d = projected();
    Grid z = make(d, [](double x, double) { return 2 * x; });
    // A null grid asks the operator to allocate the output with the input's domain.
    GRD_report out{};
    ASSERT_EQ(0, GRD_dx(&z.r, &out));
    ASSERT_NE(nullptr, out.grid);
    EXPECT_EQ(d.nx, out.domain.nx);
    float* const first = out.grid;
    ASSERT_EQ(0, GRD_dy(&z.r, &out));
    // The second call writes into the same array instead of allocating a new one; dy of 2x is 0.
    EXPECT_EQ(first, out.grid);
    EXPECT_NEAR(0, out.grid[10], 1e-5);
    std::free(out.grid);
}

TEST_F(GrdTool, OutputMayBeAnInput) {
    const Domain d = projected();
    Grid z = make(d, [](double x, double) { return x * x; });
    Grid want(d);
    ASSERT_EQ(0, GRD_dx(&z.r, &want.r));
    // Output and input are the same record; the result must match a separate output bit for bit,
    // so no point may read a neighbour already overwritten.
    ASSERT_EQ(0, GRD_dx(&z.r, &z.r));
    for (int k = 0; k < d.nx * d.ny; ++k) ASSERT_EQ(want.r.grid[k], z.r.grid[k]) << k;
}

TEST_F(GrdTool, UnusableInputsAreRefused) {
    // Debug level, so the refusals' messages are printed and captured.
    MESS_set(0, M_DEBUG);
    Grid a(projected(4, 4), [](int, int) { return 1.f; });
    Grid b(projected(4, 5), [](int, int) { return 1.f; });
    Grid empty(projected(4, 4));
    GRD_report out{};
    int r = 0;
    EXPECT_EQ("GRD_vorticity: Grids differ in size\n",
              captured([&] { r = GRD_vorticity(&a.r, &b.r, &out); }));
    EXPECT_EQ(-1, r);
    EXPECT_EQ("GRD_dx: No grid field to work on\n", captured([&] { r = GRD_dx(&empty.r, &out); }));
    EXPECT_EQ(-1, r);
    // A refused call leaves an empty output empty.
    EXPECT_EQ(nullptr, out.grid);
    EXPECT_EQ("GRD_correct_UV: Grids differ in size\n",
              captured([&] { r = GRD_correct_UV(&a.r, &b.r); }));
    EXPECT_EQ(-1, r);
}

#if !defined(__SANITIZE_ADDRESS__)
// Left out of address-sanitizer builds, where an allocation this large is itself reported.
TEST_F(GrdTool, NoMemoryForTheOutput) {
    MESS_set(0, M_DEBUG);
    float one = 1;
    GRD_report huge{};
    // 2^30 by 2^30 points: far more than any allocation can give.
    huge.domain = projected(1 << 30, 1 << 30);
    huge.grid = &one;  // never read: the output is allocated first
    GRD_report out{};
    int r = 0;
    EXPECT_EQ("GRD_laplacian: No memory for grid field\n",
              captured([&] { r = GRD_laplacian(&huge, &out); }));
    EXPECT_EQ(-1, r);
    EXPECT_EQ(nullptr, out.grid);
    // In place: the scratch copy does not fit either; the grid is left alone.
    EXPECT_EQ("GRD_laplacian: No memory for grid field\n", captured([&] { r = GRD_laplacian(&huge, &huge); }));
    EXPECT_EQ(-1, r);
    EXPECT_EQ(&one, huge.grid);
    EXPECT_EQ(1.f, one);
}
#endif

// ------------------------------------------------------------ point-wise operators

TEST_F(GrdTool, CoriolisWords) {
    const Domain d = latlon(30, 0, 1, 1, 1, 1);
    // The expected Coriolis values use 14.584 times the sine of the latitude.
    const double f = 14.584 * std::sin(30 * kDeg);
    struct Case {
        const char* word;
        double want;
    } cases[] = {
        {"add", 2 + f}, {"SUB", 2 - f}, {"sub-", f - 2}, {"Mul", 2 * f},
        {"div", 2 / f}, {"div-", f / 2}, {"plus", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Grid z(d, [](int, int) { return 2.f; });
        EXPECT_EQ(0, GRD_coriolis(&z.r, c.word));
        EXPECT_NEAR(c.want, z.at(0, 0), 1e-5);
    }
    Grid m(d, [](int, int) { return M; });
    GRD_coriolis(&m.r, "add");
    // Missing points stay missing whatever the word.
    EXPECT_EQ(M, m.at(0, 0));
    Grid eq(latlon(0, 0, 1, 1, 1, 1), [](int, int) { return 1.f; });
    GRD_coriolis(&eq.r, "div");
    // f is 0 at the equator, so dividing by it gives infinity.
    EXPECT_TRUE(std::isinf(eq.at(0, 0)));
}

// Row latitudes of a latitude-longitude grid and the plane walk of the point
// operators both take half the extent in floating point: with an even row
// count the centre lies between two rows.
TEST_F(GrdTool, RowLatitudesAndThePlaneWalkShareOneCentre) {
    // Four rows one degree apart around latitude 0: the centre, (4 - 1) / 2 = 1.5, lies between
    // rows 1 and 2, putting the rows at 1.5, 0.5, -0.5 and -1.5.
    const Domain d = latlon(0, 0, 1, 1, 1, 4);
    Grid f(d, [](int, int) { return 0.f; });
    Grid lat(d, [](int, int) { return 0.f; });
    GRD_coriolis(&f.r, "add");
    GRD_point_locate(&lat.r, "lat");
    const double rows[] = {1.5, 0.5, -0.5, -1.5};
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(14.584 * std::sin(rows[j] * kDeg), f.at(0, j), 1e-6);
        EXPECT_FLOAT_EQ(static_cast<float>(rows[j]), lat.at(0, j));
    }
}

// Even-width projected grids (a Lambert grid decoded from GRIB is centred at
// (Ni - 1) / 2): every point operator finds each point where the map's grid
// transform puts it, not half a cell off.
TEST_F(GrdTool, PointsOfEvenSizedGridsLieWhereTheMapPutsThem) {
    Domain lc;
    DOM_init(&lc);
    lc.proj = PROJ_LAMB;
    lc.plat = 90;  // as the GRIB decoders describe a Lambert grid
    lc.plon = -95;
    lc.param[0] = lc.param[1] = 25;
    lc.param[2] = 1;
    lc.clat = 38;
    lc.clon = -97;
    lc.dx = lc.dy = 0.4f;
    // Even and odd widths and heights, so a centre between two points and one on a point are both
    // checked.
    for (const auto& [nx, ny] : {std::pair{4, 6}, {5, 6}, {4, 5}, {2, 2}}) {
        SCOPED_TRACE(std::to_string(nx) + "x" + std::to_string(ny));
        Domain d = lc;
        d.nx = nx;
        d.ny = ny;
        Grid x(d, [](int, int) { return 0.f; }), y(d, [](int, int) { return 0.f; });
        Grid lat(d, [](int, int) { return 0.f; }), f(d, [](int, int) { return 0.f; });
        GRD_point_locate(&x.r, "projx");
        GRD_point_locate(&y.r, "projy");
        GRD_point_locate(&lat.r, "lat");
        GRD_coriolis(&f.r, "add");
        // Set only after the operators ran, since they give back the current domain; cleared at
        // the end so the next size starts without one.
        MAP_domain(&d);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                float gx = 0, gy = 0, la = 0, lo = 0;
                MAP_grid_tran(&gx, &gy, static_cast<float>(i), static_cast<float>(j));
                MAP_untran(&la, &lo, gx, gy);
                EXPECT_NEAR(gx, x.at(i, j), 2e-5) << i << " " << j;
                EXPECT_NEAR(gy, y.at(i, j), 2e-5) << i << " " << j;
                EXPECT_NEAR(la, lat.at(i, j), 1e-3) << i << " " << j;
                EXPECT_NEAR(14.584 * std::sin(la * kDeg), f.at(i, j), 1e-3) << i << " " << j;
            }
        MAP_domain(nullptr);
    }
}

TEST_F(GrdTool, CoriolisOnAProjectedGridUsesEachPointsLatitude) {
    const Domain d = projected(5, 5);
    Grid z(d, [](int, int) { return 0.f; });
    ASSERT_EQ(0, GRD_coriolis(&z.r, "add"));
    MAP_domain(&d);
    float xc, yc;
    MAP_tran(&xc, &yc, d.clat, d.clon);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            float lat, lon;
            // On a 5 by 5 grid the centre point (2, 2) lies at clat, clon; each step is dx east or
            // dy south from its plane position.
            MAP_untran(&lat, &lon, xc + (i - 2) * d.dx, yc - (j - 2) * d.dy);
            EXPECT_NEAR(14.584 * std::sin(lat * kDeg), z.at(i, j), 1e-4);
        }
}

TEST_F(GrdTool, PointLocateWordsAndLabels) {
    struct Case {
        const char* word;
        const char* info;
        const char* units;
    } cases[] = {
        {"lat", "Latitude (deg)", "deg"},
        {"LON", "Longitude (deg)", "deg"},
        {"projx", "Projection X", ""},
        {"projy", "Projection Y", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Grid g(projected(3, 3), [](int, int) { return 1.f; });
        g.r.var = 17;
        g.at(1, 1) = M;
        // Words are matched without case; the record gets the word's label and units and var 0,
        // while missing points stay missing.
        ASSERT_EQ(0, GRD_point_locate(&g.r, c.word));
        EXPECT_STREQ(c.info, g.r.info);
        EXPECT_STREQ(c.units, g.r.units);
        EXPECT_EQ(0, g.r.var);
        EXPECT_EQ(M, g.at(1, 1));
    }
    Grid g(projected(3, 3), [](int, int) { return 1.f; });
    GRD_point_locate(&g.r, "projx");
    MAP_domain(&g.r.domain);
    float xc, yc;
    MAP_tran(&xc, &yc, 45, -100);
    // Column 0 lies one spacing (0.5) west of the centre and column 2 one spacing east.
    EXPECT_NEAR(xc - 0.5, g.at(0, 2), 1e-5);
    EXPECT_NEAR(xc + 0.5, g.at(2, 0), 1e-5);
    Grid other(projected(3, 3), [](int, int) { return 1.f; });
    std::strcpy(other.r.info, "kept");
    // An unknown word changes neither the label nor the values.
    GRD_point_locate(&other.r, "height");
    EXPECT_STREQ("kept", other.r.info);
    EXPECT_EQ(1.f, other.at(0, 0));
}

TEST_F(GrdTool, LongitudesAcrossTheDateLineStayWithinHalfATurn) {
    // Eleven columns centred on 180: the first at 175 and the last at 185, given back as -175.
    const Domain d = latlon(0, 180, 1, 1, 11, 1);
    Grid g(d, [](int, int) { return 0.f; });
    GRD_point_locate(&g.r, "lon");
    for (int i = 0; i < 11; ++i) {
        EXPECT_GE(g.at(i, 0), -180.f);
        EXPECT_LE(g.at(i, 0), 180.f);
    }
    EXPECT_FLOAT_EQ(175, g.at(0, 0));
    EXPECT_FLOAT_EQ(-175, g.at(10, 0));
}

TEST_F(GrdTool, CorrectUVRotatesByTheMapDirection) {
    const Domain d = projected(3, 3);
    // A 10 unit west wind everywhere, blowing from 270 before turning.
    Grid u(d, [](int, int) { return 10.f; }), v(d, [](int, int) { return 0.f; });
    u.at(1, 0) = 0;  // calm stays calm
    v.at(2, 2) = M;  // no v: the point is left alone
    ASSERT_EQ(0, GRD_correct_UV(&u.r, &v.r));
    MAP_domain(&d);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 2 && j == 2) {
                EXPECT_EQ(10.f, u.at(i, j));
                EXPECT_EQ(M, v.at(i, j));
                continue;
            }
            if (i == 1 && j == 0) {
                // fabs accepts either signed zero: a calm wind turned is still calm.
                EXPECT_EQ(0.f, std::fabs(u.at(i, j)));
                EXPECT_EQ(0.f, std::fabs(v.at(i, j)));
                continue;
            }
            float x, y;
            MAP_grid_tran(&x, &y, i, j);
            const double dir = MAP_dir_adj(270, x, y) * kDeg;  // a west wind blows from 270
            // Each point's speed stays 10 and the wind points from the map-adjusted direction: u =
            // -10 sin(dir), v = -10 cos(dir).
            EXPECT_NEAR(-10 * std::sin(dir), u.at(i, j), 1e-4);
            EXPECT_NEAR(-10 * std::cos(dir), v.at(i, j), 1e-4);
        }
    // A latitude-longitude grid needs no turning.
    Grid lu(latlon(0, 0, 1, 1, 2, 2), [](int, int) { return 3.f; });
    Grid lv(latlon(0, 0, 1, 1, 2, 2), [](int, int) { return -4.f; });
    GRD_correct_UV(&lu.r, &lv.r);
    EXPECT_NEAR(3, lu.at(1, 1), 1e-5);
    EXPECT_NEAR(-4, lv.at(1, 1), 1e-5);
}

TEST_F(GrdTool, CorrectUVLeavesPointsWithoutADirectionAlone) {
    // A satellite view 10 000 km a step: the corners lie off the earth's disc.
    Domain d;
    DOM_init(&d);
    d.proj = PROJ_SAT;
    d.clat = 0;
    d.clon = -75;
    // Steps of 100 units put the corner points off the earth's disc, where no direction exists.
    d.dx = d.dy = 100;
    d.nx = d.ny = 3;
    Grid u(d, [](int, int) { return 10.f; }), v(d, [](int, int) { return 5.f; });
    ASSERT_EQ(0, GRD_correct_UV(&u.r, &v.r));
    EXPECT_EQ(10.f, u.at(0, 0));
    EXPECT_EQ(5.f, v.at(0, 0));
    EXPECT_FALSE(std::isnan(u.at(1, 1)));
    // The centre is turned but keeps its speed, √(10² + 5²) = √125.
    EXPECT_NEAR(std::sqrt(125.0), std::hypot(u.at(1, 1), v.at(1, 1)), 1e-4);
}

TEST_F(GrdTool, TheCurrentMapDomainIsGivenBack) {
    Domain before;
    DOM_init(&before);
    before.proj = PROJ_MERC;
    before.clat = 10;
    before.clon = 20;
    before.dx = before.dy = 1;
    before.nx = before.ny = 5;
    using Op = std::function<void(Grid&, Grid&)>;
    const std::pair<const char*, Op> ops[] = {
        {"coriolis", [](Grid& a, Grid&) { GRD_coriolis(&a.r, "add"); }},
        {"point_locate", [](Grid& a, Grid&) { GRD_point_locate(&a.r, "lat"); }},
        {"correct_UV", [](Grid& a, Grid& b) { GRD_correct_UV(&a.r, &b.r); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        // A Mercator domain set before each operator must be current again after it, although the
        // operator works on a polar stereographic grid.
        MAP_domain(&before);
        Grid a(projected(3, 3), [](int, int) { return 1.f; });
        Grid b(projected(3, 3), [](int, int) { return 1.f; });
        op(a, b);
        Domain now;
        MAP_get_domain(&now);
        EXPECT_EQ(PROJ_MERC, now.proj);
        EXPECT_EQ(10.f, now.clat);
        EXPECT_EQ(20.f, now.clon);
        EXPECT_EQ(5, now.nx);
    }
}

}  // namespace

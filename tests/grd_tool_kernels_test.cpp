// Grid derivatives: the vectorised row loops against the per-point code, bit
// for bit, on grids wide enough that blocks of columns with and without
// missing values meet, with random and swept missing patterns, in every
// operator, on projected and latitude-longitude grids, into a new output and
// into one of the inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "grd_tool_priv.h"
#include "zorgrd.h"

namespace {

constexpr float M = -9999.f;

// Switches every operator to the per-point code while it lives.
struct PerPointOnly {
    PerPointOnly() { zor::grd_tool::set_per_point_only(true); }
    ~PerPointOnly() { zor::grd_tool::set_per_point_only(false); }
};

Domain projected(int nx, int ny, float scale) {
    Domain d;
    DOM_init(&d);
    d.proj = PROJ_PSTEREO;
    d.plat = 90;
    d.plon = -105;
    d.clat = 45;
    d.clon = -100;
    d.dx = 0.37f;
    d.dy = 0.41f;
    d.nx = nx;
    d.ny = ny;
    d.param[2] = scale;
    return d;
}

Domain latlon(int nx, int ny) {
    Domain d;
    DOM_init(&d);
    d.proj = PROJ_LATLON;
    d.clat = 30;
    d.clon = 0;
    d.dx = 1.25f;
    d.dy = 1.0f;
    d.nx = nx;
    d.ny = ny;
    return d;
}

// The fields an operator is given: u (or the one field), v and z.
struct Fields {
    std::vector<float> u, v, z;
};

using Op = std::function<int(GRD_report*, GRD_report*, GRD_report*, GRD_report*)>;
struct OpCase {
    const char* name;
    Op op;
    int inputs;  // 1: u; 2: u, v; 3: u, v, z
};
const OpCase kOps[] = {
    {"dx", [](GRD_report* u, GRD_report*, GRD_report*, GRD_report* o) { return GRD_dx(u, o); }, 1},
    {"dy", [](GRD_report* u, GRD_report*, GRD_report*, GRD_report* o) { return GRD_dy(u, o); }, 1},
    {"laplacian", [](GRD_report* u, GRD_report*, GRD_report*, GRD_report* o) { return GRD_laplacian(u, o); }, 1},
    {"converge", [](GRD_report* u, GRD_report* v, GRD_report*, GRD_report* o) { return GRD_converge(u, v, nullptr, o); }, 2},
    {"converge z", [](GRD_report* u, GRD_report* v, GRD_report* z, GRD_report* o) { return GRD_converge(u, v, z, o); }, 3},
    {"vorticity", [](GRD_report* u, GRD_report* v, GRD_report*, GRD_report* o) { return GRD_vorticity(u, v, o); }, 2},
    {"deformation1", [](GRD_report* u, GRD_report* v, GRD_report*, GRD_report* o) { return GRD_deformation1(u, v, o); }, 2},
    {"deformation2", [](GRD_report* u, GRD_report* v, GRD_report*, GRD_report* o) { return GRD_deformation2(u, v, o); }, 2},
    {"advection", [](GRD_report* u, GRD_report* v, GRD_report* z, GRD_report* o) { return GRD_advection(u, v, z, o); }, 3},
};

// Runs op on copies of the fields; with in_place the output is the u record.
std::vector<float> apply(const OpCase& c, const Domain& d, Fields f, bool in_place) {
    GRD_report u{}, v{}, z{}, out{};
    u.domain = v.domain = z.domain = d;
    u.grid = f.u.data();
    v.grid = f.v.data();
    z.grid = f.z.data();
    GRD_report* o = in_place ? &u : &out;
    EXPECT_EQ(0, c.op(&u, &v, &z, o));
    const std::size_t n = f.u.size();
    std::vector<float> r(o->grid, o->grid + n);
    if (!in_place) std::free(out.grid);
    return r;
}

// Both paths on the same fields, compared bit for bit.
void expect_same(const OpCase& c, const Domain& d, const Fields& f, const std::string& what) {
    for (bool in_place : {false, true}) {
        const std::vector<float> fast = apply(c, d, f, in_place);
        std::vector<float> slow;
        {
            PerPointOnly ref;
            slow = apply(c, d, f, in_place);
        }
        ASSERT_EQ(fast.size(), slow.size());
        for (std::size_t k = 0; k < fast.size(); ++k) {
            std::uint32_t a, b;
            std::memcpy(&a, &fast[k], 4);
            std::memcpy(&b, &slow[k], 4);
            ASSERT_EQ(b, a) << c.name << " " << what << (in_place ? " in place" : "") << ": column "
                            << k % d.nx << ", row " << k / d.nx << ": per point " << slow[k] << ", rows "
                            << fast[k];
        }
    }
}

Fields random_fields(const Domain& d, std::mt19937& rng, double gone) {
    const std::size_t n = static_cast<std::size_t>(d.nx) * d.ny;
    std::uniform_real_distribution<float> value(-50.f, 50.f);
    std::bernoulli_distribution missing(gone);
    Fields f;
    for (auto* v : {&f.u, &f.v, &f.z}) {
        v->resize(n);
        for (float& x : *v) x = missing(rng) ? M : value(rng);
    }
    return f;
}

TEST(GrdToolKernels, RandomMissingPatternsMatchThePerPointCode) {
    std::mt19937 rng(20261213);
    const int widths[] = {1, 2, 3, 4, 5, 15, 16, 17, 18, 19, 31, 33, 34, 35, 50, 64, 67, 100};
    const int heights[] = {1, 2, 3, 5, 8};
    const double gone[] = {0, 0.002, 0.02, 0.2, 0.7, 1};
    for (const auto& c : kOps)
        for (int nx : widths)
            for (int ny : heights)
                for (double p : gone) {
                    const Domain ds[] = {projected(nx, ny, -9999.f), projected(nx, ny, 1.3f), latlon(nx, ny)};
                    for (const Domain& d : ds) {
                        const std::string what = std::to_string(nx) + "x" + std::to_string(ny) + " proj " +
                                                 std::to_string(d.proj) + " missing " + std::to_string(p);
                        expect_same(c, d, random_fields(d, rng, p), what);
                        if (HasFatalFailure()) return;
                    }
                }
}

TEST(GrdToolKernels, OneMissingValueSweptAcrossEveryBlockEdge) {
    // One missing value in one field, moved over every column of the rows
    // next to the centre row: it enters each block at its first and last
    // column and the stencils of the blocks beside it.
    std::mt19937 rng(7);
    const Domain d = projected(53, 5, -9999.f);
    const Fields full = random_fields(d, rng, 0);
    for (const auto& c : kOps)
        for (int field = 0; field < c.inputs; ++field)
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < d.nx; ++col) {
                    Fields f = full;
                    std::vector<float>* v[] = {&f.u, &f.v, &f.z};
                    (*v[field])[static_cast<std::size_t>(row) * d.nx + col] = M;
                    expect_same(c, d, f,
                                "field " + std::to_string(field) + " row " + std::to_string(row) + " column " +
                                    std::to_string(col));
                    if (HasFatalFailure()) return;
                }
}

TEST(GrdToolKernels, RowsLongerThanOneChunkOfBlocks) {
    // The row loops mark blocks a chunk (1024 blocks) at a time.
    std::mt19937 rng(11);
    const Domain d = projected(16 * 1024 + 40, 3, -9999.f);
    for (const auto& c : kOps) {
        Fields f = random_fields(d, rng, 0.001);
        for (int col : {16 * 1024, 16 * 1024 + 1, 16 * 1024 + 2, 16 * 1024 + 17}) f.u[d.nx + col] = M;
        expect_same(c, d, f, "wide");
        if (HasFatalFailure()) return;
    }
}

}  // namespace

// Each grid derivative operator on a global quarter-degree latitude-longitude
// grid (1440 x 721, both pole rows included) against a plain five-point
// stencil over the same array: the stencil reads the same neighbours with no
// missing-value checks and one spacing, the floor the operators are held to.
// Fields are smooth, with a few missing points so the checks are exercised.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "zorgrd.h"

namespace {

// The same quarter-degree global grid as the other grid benchmarks: 1 038 240 points.
constexpr int kNx = 1440, kNy = 721;

// A latitude-longitude domain centred on 0, 0 with 0.25-degree spacing in both directions.
Domain global() {
    Domain d;
    DOM_init(&d);
    d.proj = PROJ_LATLON;
    d.clat = 0;
    d.clon = 0;
    d.dx = d.dy = 0.25f;
    d.nx = kNx;
    d.ny = kNy;
    return d;
}

// A field with its own record; every 997th point missing.
struct Field {
    std::vector<float> values;
    GRD_report r{};
    // The phase shifts the pattern along i, so the fields built with phases 0, 1 and 2 differ. The
    // values stay within plus or minus 100, far from the -9999 marker.
    explicit Field(double phase) : values(static_cast<std::size_t>(kNx) * kNy) {
        r.domain = global();
        for (int j = 0; j < kNy; ++j)
            for (int i = 0; i < kNx; ++i)
                values[static_cast<std::size_t>(j) * kNx + i] =
                    static_cast<float>(100 * std::sin(0.01 * i + phase) * std::cos(0.02 * j));
        // Marks indices 0, 997, 1994 and so on: 1042 points out of 1 038 240.
        for (std::size_t k = 0; k < values.size(); k += 997) values[k] = -9999.f;
        // r.grid points into this object's own vector. A copied Field would still point at the
        // original's values.
        r.grid = values.data();
    }
};

// Holds the result buffer that every operator writes into, and its report.
struct Out {
    std::vector<float> values;
    GRD_report r{};
    Out() : values(static_cast<std::size_t>(kNx) * kNy) { r.grid = values.data(); }
};

// Computes only the interior: rows 1 to kNy-2 and columns 1 to kNx-2. r[i - kNx] and r[i + kNx]
// are the rows above and below. The border is never written.
void stencil(benchmark::State& state) {
    Field z(0);
    Out out;
    const float* in = z.values.data();
    float* o = out.values.data();
    // 1 / (0.25 * 0.25) = 16, with the spacing in degrees in both directions.
    const float c = 1.f / (0.25f * 0.25f);
    for (auto _ : state) {
        for (int j = 1; j < kNy - 1; ++j) {
            const float* r = in + static_cast<std::size_t>(j) * kNx;
            float* w = o + static_cast<std::size_t>(j) * kNx;
            for (int i = 1; i < kNx - 1; ++i)
                w[i] = (r[i - 1] + r[i + 1] + r[i - kNx] + r[i + kNx] - 4.f * r[i]) * c;
        }
        benchmark::DoNotOptimize(o);
        // ClobberMemory makes the stores into o count as observable, so the loop is not dropped.
        benchmark::ClobberMemory();
    }
    // The full grid is counted even though only the interior is computed, matching the count in op
    // so the rates line up.
    state.SetItemsProcessed(state.iterations() * kNx * kNy);
}
BENCHMARK(stencil)->Unit(benchmark::kMillisecond);

// Three fields, with phases 0, 1 and 2, and the output are built before timing. Each lambda passes
// only the fields its operator takes.
template <class F>
void op(benchmark::State& state, F f) {
    Field u(0), v(1), z(2);
    Out out;
    for (auto _ : state) {
        f(u.r, v.r, z.r, out.r);
        benchmark::DoNotOptimize(out.values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNx * kNy);
}

// dx, dy and laplacian use only the first field. vorticity and the two deformations use the first
// two. converge and advection use all three.
void dx(benchmark::State& s) { op(s, [](auto& a, auto&, auto&, auto& o) { GRD_dx(&a, &o); }); }
void dy(benchmark::State& s) { op(s, [](auto& a, auto&, auto&, auto& o) { GRD_dy(&a, &o); }); }
void laplacian(benchmark::State& s) {
    op(s, [](auto& a, auto&, auto&, auto& o) { GRD_laplacian(&a, &o); });
}
void converge(benchmark::State& s) {
    op(s, [](auto& a, auto& b, auto& c, auto& o) { GRD_converge(&a, &b, &c, &o); });
}
void vorticity(benchmark::State& s) {
    op(s, [](auto& a, auto& b, auto&, auto& o) { GRD_vorticity(&a, &b, &o); });
}
void deformation1(benchmark::State& s) {
    op(s, [](auto& a, auto& b, auto&, auto& o) { GRD_deformation1(&a, &b, &o); });
}
void deformation2(benchmark::State& s) {
    op(s, [](auto& a, auto& b, auto&, auto& o) { GRD_deformation2(&a, &b, &o); });
}
void advection(benchmark::State& s) {
    op(s, [](auto& a, auto& b, auto& c, auto& o) { GRD_advection(&a, &b, &c, &o); });
}
BENCHMARK(dx)->Unit(benchmark::kMillisecond);
BENCHMARK(dy)->Unit(benchmark::kMillisecond);
BENCHMARK(laplacian)->Unit(benchmark::kMillisecond);
BENCHMARK(converge)->Unit(benchmark::kMillisecond);
BENCHMARK(vorticity)->Unit(benchmark::kMillisecond);
BENCHMARK(deformation1)->Unit(benchmark::kMillisecond);
BENCHMARK(deformation2)->Unit(benchmark::kMillisecond);
BENCHMARK(advection)->Unit(benchmark::kMillisecond);

}  // namespace

// Throughput of MAP_tran and MAP_untran per projection on a million points.
// The points form a 1000 x 1000 grid over a box of +-30 degrees of latitude
// and +-40 of longitude around each domain's centre (all inside the valid
// area); bench/maptran_vs_proj.sh feeds PROJ the very same points.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zor.h"

namespace {

constexpr int kSide = 1000;

struct Case {
    const char* name;
    const char* domain;
    float clat, clon;
};
// The projections checked against PROJ in tests/data/maptran.
constexpr Case kCases[] = {
    {"ps_north", "ps:60:-105,60,-105,25,17,1,1", 60, -105},
    {"ps_south", "ps:-60:30,-60,30,25,17,1,1", -60, 30},
    {"lamb_two", "lc:40:-97:33:45,40,-97,25,17,1,1", 40, -97},
    {"lamb_one", "lc:40:-97:45:45,40,-97,25,17,1,1", 40, -97},
    {"merc", "me:0:10,0,10,25,17,1,1", 0, 10},
    {"ortho", "or:45:-100,45,-100,25,17,1,1", 45, -100},
    {"moll", "mo:0:20,0,20,25,17,1,1", 0, 20},
    {"laea", "la:50:10,50,10,25,17,1,1", 50, 10},
    {"gnom", "gn:40:-100,40,-100,25,17,1,1", 40, -100},
    {"sat", "sat:0:-75,0,-75,25,17,1,1", 0, -75},
    {"sat_ell", "sat:e:0:-75,0,-75,25,17,1,1", 0, -75},
};

// Point i of the grid: latitude varies fastest.
void earth_points(const Case& c, std::vector<float>& lat, std::vector<float>& lon) {
    lat.resize(kSide * kSide);
    lon.resize(kSide * kSide);
    for (int i = 0; i < kSide * kSide; ++i) {
        lat[i] = static_cast<float>(c.clat - 30.0 + 60.0 * ((i % kSide) + 0.5) / kSide);
        lon[i] = static_cast<float>(c.clon - 40.0 + 80.0 * ((i / kSide) + 0.5) / kSide);
    }
}

void set_domain(const Case& c) {
    Domain d;
    DOM_decode(c.domain, &d);
    MAP_domain(&d);
}

void forward(benchmark::State& state, const Case& c) {
    std::vector<float> lat, lon, x(kSide * kSide), y(kSide * kSide);
    earth_points(c, lat, lon);
    set_domain(c);
    for (auto _ : state) {
        for (std::size_t i = 0; i < lat.size(); ++i) MAP_tran(&x[i], &y[i], lat[i], lon[i]);
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lat.size()));
}

void inverse(benchmark::State& state, const Case& c) {
    std::vector<float> lat, lon, x(kSide * kSide), y(kSide * kSide);
    earth_points(c, lat, lon);
    set_domain(c);
    for (std::size_t i = 0; i < lat.size(); ++i) MAP_tran(&x[i], &y[i], lat[i], lon[i]);
    for (auto _ : state) {
        for (std::size_t i = 0; i < x.size(); ++i) MAP_untran(&lat[i], &lon[i], x[i], y[i]);
        benchmark::DoNotOptimize(lat.data());
        benchmark::DoNotOptimize(lon.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}

const bool kRegistered = [] {
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("MAP_tran/") + c.name).c_str(),
                                     [&c](benchmark::State& s) { forward(s, c); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("MAP_untran/") + c.name).c_str(),
                                     [&c](benchmark::State& s) { inverse(s, c); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

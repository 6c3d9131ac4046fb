// Location table: building it from a generated 4 000-place file, and 100 000
// look-ups by identifier and by nearest position.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "zorcty.h"
#include "zorresrc.h"

namespace {

// Each benchmark iteration of BM_StoreTable builds a table from this many generated lines, so this
// is also its item count.
constexpr int kPlaces = 4000;
constexpr int kLookups = 100000;

// Built once, on the first call to fixture(). It makes a temporary directory, writes the place
// file into it, and keeps the identifiers and probe positions the search benchmarks use. The
// destructor removes the file and then the directory at program exit.
struct Fixture {
    std::string dir;
    std::vector<std::string> ids;
    std::vector<std::pair<float, float>> probes;

    Fixture() {
        char tmpl[] = "/tmp/cty_bench_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) std::abort();
        dir = tmpl;
        // A fixed seed gives the same places and probes on every run. The one engine first
        // supplies every place's coordinates and then the probes, so changing kPlaces also changes
        // the probe positions.
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> lat(20.0f, 55.0f), lon(-130.0f, -60.0f);
        std::FILE* f = std::fopen((dir + "/bench.cty").c_str(), "w");
        if (f == nullptr) std::abort();
        for (int i = 0; i < kPlaces; ++i) {
            char id[16];
            // Identifiers are hexadecimal: i = 0 gives K000 and i = 3999 (0xF9F) gives KF9F.
            // Because kPlaces is below 4096, every identifier has four characters and no two are
            // the same.
            std::snprintf(id, sizeof id, "K%03X", i);
            ids.emplace_back(id);
            // One line per place. The identifier is padded to 9 columns, and the two coordinates
            // come from 20 to 55 and from -130 to -60.
            std::fprintf(f, "Place_%04d           XX US %-9s *%d*  %7.2f %8.2f %5d %05d 0\n", i, id, i % 10,
                         lat(rng), lon(rng), i % 3000, 70000 + i);
        }
        std::fclose(f);
        for (int i = 0; i < kLookups; ++i) probes.emplace_back(lat(rng), lon(rng));
        // The resources are set here and not in the benchmarks. Every benchmark therefore calls
        // fixture() before store_table(), so they are in place before CTY_store runs.
        RES_put("file_path", dir.c_str());
        RES_put("identifier", "all");
        RES_put("city_file", "");
        MESS_set(0, 0xF);  // keep the banners out of the timings
    }
    ~Fixture() {
        std::remove((dir + "/bench.cty").c_str());
        rmdir(dir.c_str());
    }
};

// A function-local static: constructed on the first call only, and destroyed at exit.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The store and the close together are the unit that BM_StoreTable times. The search benchmarks
// call it once, outside their timing loops.
void store_table() {
    CTY_store("bench.cty", 3, nullptr, 9);
    CTY_close();
}

void BM_StoreTable(benchmark::State& state) {
    // The first call builds the file outside the timed loop.
    fixture();
    for (auto _ : state) store_table();
    state.SetItemsProcessed(state.iterations() * kPlaces);
}
BENCHMARK(BM_StoreTable)->Unit(benchmark::kMillisecond);

void BM_SearchById(benchmark::State& state) {
    Fixture& f = fixture();
    store_table();
    CTY_locate loc;
    for (auto _ : state) {
        int found = 0;
        // The identifiers are used in turn, so 100 000 look-ups over 4 000 identifiers hit each
        // one 25 times. Summing the results and passing the sum to DoNotOptimize keeps the calls
        // from being removed.
        for (int i = 0; i < kLookups; ++i) found += CTY_search(f.ids[static_cast<std::size_t>(i) % f.ids.size()].c_str(), &loc);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_SearchById)->Unit(benchmark::kMillisecond);

void BM_SearchNearest(benchmark::State& state) {
    Fixture& f = fixture();
    store_table();
    CTY_locate loc;
    for (auto _ : state) {
        int found = 0;
        // Every probe position is searched once per iteration, in the same order each time.
        for (const auto& p : f.probes) found += CTY_search_loc(&loc, p.first, p.second);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_SearchNearest)->Unit(benchmark::kMillisecond);

}  // namespace

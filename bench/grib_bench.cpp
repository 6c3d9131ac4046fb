// GRIB edition 2 decoding speed beside ecCodes' C API and NCEP g2c, on
// 1440 x 721 and 2880 x 1441 fields in simple packing (16 bits), complex
// packing with second-order spatial differencing, and JPEG 2000. The
// messages are encoded once by g2c (ecCodes for JPEG 2000) at start-up.
#include <benchmark/benchmark.h>

#include <eccodes.h>
extern "C" {
#include <grib2.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "grib_dec_priv.h"
#include "zorgrd.h"

namespace {

// These values are passed as st.range(1) and cast back to Packing.
enum Packing { kSimple = 0, kComplex = 1, kJpeg = 2 };

// A smooth pattern plus ((i*7 + j*13) % 11) * 0.37, a small integer-driven ripple of up to 3.7, so
// neighbouring values are not perfectly smooth.
std::vector<float> field(int nx, int ny) {
    std::vector<float> v(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            v[static_cast<std::size_t>(j) * nx + i] =
                static_cast<float>(250.0 + 30.0 * std::sin(i * 0.01) * std::cos(j * 0.013) + 0.37 * ((i * 7 + j * 13) % 11));
    return v;
}

// One message per (size, packing), encoded by g2c.
std::vector<unsigned char> encode(int nx, int ny, Packing p) {
    std::vector<float> v = field(nx, ny);
    const g2int n = static_cast<g2int>(v.size());
    // Room for 4 bytes per value plus 8192 bytes. The vector is cut to the real message length
    // once g2_gribend has returned it.
    std::vector<unsigned char> g(v.size() * 4 + 8192);
    g2int sec0[2] = {0, 2};
    g2int sec1[13] = {7, 0, 2, 1, 1, 2026, 12, 7, 12, 0, 0, 0, 1};
    g2_create(g.data(), sec0, sec1);
    g2int gds[5] = {0, n, 0, 0, 0};
    // Angles are in millionths of a degree, so 90000000 is 90. For nx = 1440: dlon = 250000 and
    // dlat = 180000000 / 720 = 250000. For 2880, both are 125000.
    const g2int dlon = 360000000 / nx, dlat = 180000000 / (ny - 1);
    // The first point is at 90, the last at -90. The last longitude is (nx-1) * dlon: 359750000
    // for 1440 columns.
    g2int gt[19] = {6, 0, 0, 0, 0, 0, 0, nx, ny, 0, -1, 90000000, 0, 48, -90000000,
                    (nx - 1) * dlon, dlon, dlat, 0};
    g2_addgrid(g.data(), gds, gt, nullptr, 0);
    g2int pt[15] = {0, 0, 2, 0, 96, 0, 0, 1, 6, 100, 0, 50000, 255, 0, 0};
    g2int dt[18] = {0};
    g2int drs = 0;
    dt[2] = 2;  // hundredths
    // drs selects the data representation template passed to g2_addfield: 0 for simple, 3 for
    // complex, 40 for JPEG 2000. dt holds that template's values.
    if (p == kSimple) {
        dt[2] = 0;
        dt[3] = 16;
        dt[1] = -9;  // 16 bits over about 100 K
    } else if (p == kComplex) {
        drs = 3;
        dt[5] = 1;
        dt[16] = 2;
    } else {
        drs = 40;
        dt[5] = 0;  // lossless
    }
    // Any encoding failure aborts before timing.
    if (g2_addfield(g.data(), 0, pt, nullptr, 0, drs, dt, v.data(), n, 255, nullptr) < 0) std::abort();
    const g2int len = g2_gribend(g.data());
    g.resize(static_cast<std::size_t>(len));
    return g;
}

// Encodes on the first request for each (nx, packing) pair and reuses the message afterwards. ny =
// nx/2 + 1 gives 721 rows for 1440 columns and 1441 for 2880. References stay valid because
// inserting into a std::map does not move existing elements.
const std::vector<unsigned char>& message(int nx, Packing p) {
    static std::map<std::pair<int, int>, std::vector<unsigned char>> cache;
    auto key = std::make_pair(nx, static_cast<int>(p));
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, encode(nx, nx / 2 + 1, p)).first;
    return it->second;
}

// Reads four bytes as a big-endian unsigned value.
uint32_t be32(const unsigned char* p) { return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

void BM_zor(benchmark::State& st) {
    const auto& m = message(static_cast<int>(st.range(0)), static_cast<Packing>(st.range(1)));
    GRD_report grd{};
    for (auto _ : st) {
        // Skips the 16-byte indicator section. Each later section starts with its 4-byte length
        // and its 1-byte number, and the walk stops at the closing "7777".
        std::size_t at = 16;
        while (at + 4 < m.size() && std::memcmp(&m[at], "7777", 4) != 0) {
            const uint32_t len = be32(&m[at]);
            const int num = m[at + 4];
            // Product sections only label the field: left out, as ecCodes
            // and g2c label nothing either.
            if (num != 2 && num != 4 && zor::grib::decode2_section(num, &m[at], len, &grd) < 0) st.SkipWithError("decode");
            at += len;
        }
        benchmark::DoNotOptimize(grd.grid);
    }
    // The item count comes from the domain left in grd by the last decode.
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(grd.domain.nx) * grd.domain.ny);
    std::free(grd.grid);
}

void BM_eccodes(benchmark::State& st) {
    const auto& m = message(static_cast<int>(st.range(0)), static_cast<Packing>(st.range(1)));
    std::vector<double> vals;
    std::size_t n = 0;
    for (auto _ : st) {
        // A new handle per iteration from the in-memory message, so handle setup is timed along
        // with decoding. vals keeps its capacity between iterations.
        codes_handle* h = codes_handle_new_from_message(nullptr, m.data(), m.size());
        codes_get_size(h, "values", &n);
        vals.resize(n);
        codes_get_double_array(h, "values", vals.data(), &n);
        codes_handle_delete(h);
        benchmark::DoNotOptimize(vals.data());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(n));
}

void BM_g2c(benchmark::State& st) {
    const auto& m = message(static_cast<int>(st.range(0)), static_cast<Packing>(st.range(1)));
    int64_t n = 0;
    for (auto _ : st) {
        gribfield* gf = nullptr;
        // Asks for field 1, unpacked and expanded. The field is freed inside the loop, so each
        // iteration allocates afresh.
        g2_getfld(const_cast<unsigned char*>(m.data()), 1, 1, 1, &gf);
        n = gf->ngrdpts;
        benchmark::DoNotOptimize(gf->fld);
        g2_free(gf);
    }
    st.SetItemsProcessed(st.iterations() * n);
}

// Six argument pairs: each packing with both sizes. UseRealTime reports wall time rather than CPU
// time.
void sizes(benchmark::internal::Benchmark* b) {
    for (int p : {kSimple, kComplex, kJpeg})
        for (int nx : {1440, 2880}) b->Args({nx, p});
    b->ArgNames({"nx", "packing"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_zor)->Apply(sizes);
BENCHMARK(BM_eccodes)->Apply(sizes);
BENCHMARK(BM_g2c)->Apply(sizes);

}  // namespace

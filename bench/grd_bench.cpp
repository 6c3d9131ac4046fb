// Grid files: reading and writing a 1440 x 721 package text grid (type 2),
// with a plain fscanf("%f") loop over the same values beside the reader, and
// reading the same grid from the package's netCDF layout.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zorgrd.h"

namespace {

// 1440 columns at 0.25 degrees span 360 degrees. 721 rows span 180 degrees with both end rows
// included.
constexpr int kNx = 1440;
constexpr int kNy = 721;

// Fills vals row by row, with index j * kNx + i, and returns a report whose grid points into vals.
// vals must therefore outlive the report and must not be resized while the report is in use.
GRD_report make_report(std::vector<float>& vals) {
    vals.resize(static_cast<std::size_t>(kNx) * kNy);
    // The values stay within about 207 to 293: 250 plus or minus 40, plus or minus 3.
    for (int j = 0; j < kNy; ++j)
        for (int i = 0; i < kNx; ++i)
            vals[static_cast<std::size_t>(j) * kNx + i] =
                static_cast<float>(250.0 + 40.0 * std::cos(j * 0.00436) + 3.0 * std::sin(i * 0.0175));
    GRD_report r{};
    std::snprintf(r.datim, sizeof r.datim, "12Z 13 DEC 26");
    std::snprintf(r.info, sizeof r.info, "500 MB TEMPERATURE");
    r.source = 7;
    r.version = 2;
    r.model = 96;
    r.ltype = 100;
    r.level = 500;
    r.var = 11;
    DOM_init(&r.domain);
    r.domain.proj = 2;
    r.domain.clat = 0;
    // 179.875 is the midpoint of 0 and 359.75, the first and last of 1440 longitudes spaced 0.25
    // apart from 0.
    r.domain.clon = 179.875f;
    r.domain.dx = r.domain.dy = 0.25f;
    r.domain.nx = kNx;
    r.domain.ny = kNy;
    r.grid = vals.data();
    return r;
}

// One text grid and one netCDF grid written once for the reading benchmarks.
struct Files {
    std::string dir, text, cdf;
    std::vector<float> vals;
    Files() {
        char tmpl[] = "/tmp/grd_bench_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) std::abort();
        dir = tmpl;
        text = dir + "/grid.zg";
        cdf = dir + "/grid.nc";
        // Set before the first grid call, so writing here and every benchmark afterwards run under
        // the same message setting.
        MESS_set(0, M_ERROR);
        GRD_report r = make_report(vals);
        GRD_info info{};
        info.max_x = kNx;
        info.max_y = kNy;
        DATE_init(&info.date);
        info.date.year = 2026;
        info.date.month = 12;
        info.date.day = 13;
        info.date.hour = 12;
        int type = GRD_TYPE_TEXT;
        int fd = GRD_open(text.c_str(), 1, &type);
        // Any failure aborts, since BM_TextRead, BM_TextReadFscanf and BM_NetcdfRead all need
        // these files. The text grid is written with a last argument of 1 and the netCDF grid with
        // 0.
        if (fd < 0 || GRD_putinfo(fd, &info) != 0 || GRD_write(fd, &r, 0, 1) != 0) std::abort();
        GRD_close(fd);
        type = GRD_TYPE_CDF;
        fd = GRD_open(cdf.c_str(), 1, &type);
        if (fd < 0 || GRD_putinfo(fd, &info) != 0 || GRD_write(fd, &r, 0, 0) != 0) std::abort();
        GRD_close(fd);
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

// Constructed on first use only. BM_TextWrite and BM_TextWriteFprintf also call it, to get the
// directory they write into.
Files& files() {
    static Files f;
    return f;
}

// Opens, reads one record and closes in every iteration, so the timing includes opening the file.
// The same record r goes to every read, and its grid is freed once, after the loop.
void read_grid(benchmark::State& state, const std::string& file, int num) {
    GRD_report r{};
    for (auto _ : state) {
        int type = 0;
        const int fd = GRD_open(file.c_str(), 0, &type);
        // GRD_read takes the record number by pointer. A fresh copy each iteration gives every
        // read the same request: 1 for the text file, 0 for netCDF.
        int n = num;
        if (GRD_read(fd, &r, 0, &n) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r.grid);
        GRD_close(fd);
    }
    std::free(r.grid);
    // Throughput is counted in grid points, the same count as the fscanf and fprintf loops, so the
    // rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * kNx * kNy);
}

void BM_TextRead(benchmark::State& state) { read_grid(state, files().text, 1); }
BENCHMARK(BM_TextRead)->Unit(benchmark::kMillisecond);

// The same file read the plain way: its five header lines, then one
// fscanf("%f") per value.
void BM_TextReadFscanf(benchmark::State& state) {
    const std::string& file = files().text;
    std::vector<float> v(static_cast<std::size_t>(kNx) * kNy);
    for (auto _ : state) {
        FILE* f = std::fopen(file.c_str(), "r");
        char line[256];
        // The five header lines are skipped with a 256-byte buffer. After that, each fscanf reads
        // one value into the preallocated vector.
        for (int k = 0; k < 5; ++k)
            if (!std::fgets(line, sizeof line, f)) state.SkipWithError("short file");
        for (auto& x : v)
            if (std::fscanf(f, "%f", &x) != 1) state.SkipWithError("short file");
        benchmark::DoNotOptimize(v.data());
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kNx * kNy);
}
BENCHMARK(BM_TextReadFscanf)->Unit(benchmark::kMillisecond);

// Each iteration reopens out.zg for writing and writes the whole report again. The info block is
// zeroed.
void BM_TextWrite(benchmark::State& state) {
    std::vector<float> vals;
    GRD_report r = make_report(vals);
    const std::string out = files().dir + "/out.zg";
    for (auto _ : state) {
        int type = GRD_TYPE_TEXT;
        const int fd = GRD_open(out.c_str(), 1, &type);
        GRD_info info{};
        GRD_putinfo(fd, &info);
        if (GRD_write(fd, &r, 0, 1) != 0) state.SkipWithError("write failed");
        GRD_close(fd);
    }
    state.SetItemsProcessed(state.iterations() * kNx * kNy);
}
BENCHMARK(BM_TextWrite)->Unit(benchmark::kMillisecond);

// The plain way of writing: one fprintf("%14.8e\n") per value.
void BM_TextWriteFprintf(benchmark::State& state) {
    std::vector<float> vals;
    // Only the values are used. The returned report is discarded.
    make_report(vals);
    const std::string out = files().dir + "/out2.zg";
    for (auto _ : state) {
        FILE* f = std::fopen(out.c_str(), "w");
        // One value per line in the same "%14.8e" form, with no header.
        for (float x : vals) std::fprintf(f, "%14.8e\n", static_cast<double>(x));
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kNx * kNy);
}
BENCHMARK(BM_TextWriteFprintf)->Unit(benchmark::kMillisecond);

void BM_NetcdfRead(benchmark::State& state) { read_grid(state, files().cdf, 0); }
BENCHMARK(BM_NetcdfRead)->Unit(benchmark::kMillisecond);

}  // namespace

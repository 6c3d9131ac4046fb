// Upper-air coded text files: writing and reading 10 000 soundings (22
// standard levels, 40 significant levels, 30 wind levels each) in the free
// form "ZORUPA+" and in the long fixed form. Throughput is the file's bytes
// per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zorupa.h"

namespace {

// Each file written and read holds this many soundings, and BM_Read checks for exactly this count.
constexpr int kSoundings = 10000;
// Marker for every value a level leaves unset.
constexpr float M = -9999.0f;

// Returns the same report for a given k. Identifiers K0000 to K9999 are distinct for k below
// 10000, while wmo repeats every 1000 soundings.
UPA_report sounding(int k) {
    UPA_report r;
    // Zeroes the whole report, including any fields not set below.
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.id, sizeof r.id, "K%04d", k % 10000);
    r.wmo = 72000 + k % 1000;
    r.lat = 30.0f + static_cast<float>(k % 20);
    r.lon = -100.0f + static_cast<float>(k % 30);
    r.elev = 150;
    r.time = r.type = -9999;
    const float p[22] = {1012, 1000, 925, 850, 700, 500, 400, 300, 250, 200, 150,
                         100,  70,   50,  30,  20,  10,  7,   5,   3,   2,   1};
    r.numman = 22;
    // The first 22 slots get the standard levels. Slots 22 to UPA_MAX_MAN-1 get the missing marker
    // in all six values.
    for (int i = 0; i < UPA_MAX_MAN; ++i) {
        if (i >= 22) {
            r.man[i] = {M, M, M, M, M, M};
            continue;
        }
        // For level i = 5 (500): height 10150, then -0.5 and -9.5, direction (k + 175) % 360 and
        // speed 25.
        r.man[i] = {p[i], 150.0f + 2000.0f * i, 15.0f - 3.1f * i, 10.0f - 3.9f * i,
                    static_cast<float>((k + 35 * i) % 360), static_cast<float>(5 + 4 * i)};
    }
    r.numsig = 40;
    // Pressures fall from 1012 in steps of 24.5, down to 56.5 at i = 39. Height, direction and
    // speed are missing.
    for (int i = 0; i < r.numsig; ++i)
        r.sig[i] = {1012.0f - 24.5f * i, M, 15.0f - 1.7f * i, 10.0f - 2.3f * i, M, M};
    r.numwnd = 30;
    for (int i = 0; i < r.numwnd; ++i)
        r.wnd[i] = {M, 1000.0f * i, M, M, static_cast<float>((k + 10 * i) % 360), static_cast<float>(3 * i)};
    return r;
}

// The reports are built once. name() gives each file type its own file in the shared directory.
struct Files {
    std::string dir;
    std::vector<UPA_report> reports;
    Files() {
        char tmpl[] = "/tmp/ua_read_bench_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) std::abort();
        dir = tmpl;
        reports.reserve(kSoundings);
        for (int k = 0; k < kSoundings; ++k) reports.push_back(sounding(k));
    }
    ~Files() { std::filesystem::remove_all(dir); }
    std::string name(int type) const { return dir + "/ua" + std::to_string(type); }
};

Files& files() {
    static Files f;
    return f;
}

// Writes every sounding under one info block and returns the file's size, which the benchmarks use
// as their byte count.
long write_all(int type) {
    const std::string name = files().name(type);
    int t = type;
    const int fd = UPA_open(name.c_str(), 1, &t);
    if (fd < 0) std::abort();
    UPA_info info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.datim, "12Z  7 DEC 26");
    UPA_putinfo(fd, &info);
    for (int k = 0; k < kSoundings; ++k) UPA_write(fd, &files().reports[k], 30, k);
    UPA_close(fd);
    return static_cast<long>(std::filesystem::file_size(name));
}

void BM_Write(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    long bytes = 0;
    // The bytes of every iteration's file are summed, so the reported rate is file bytes per
    // second.
    for (auto _ : state) bytes += write_all(type);
    state.SetBytesProcessed(bytes);
}

void BM_Read(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    // The file for this type is written once, outside the timing, and its size is reused for every
    // iteration.
    const long size = write_all(type);
    static UPA_report r;
    long bytes = 0;
    for (auto _ : state) {
        int t = type;
        const int fd = UPA_open(files().name(type).c_str(), 0, &t);
        int n = 0;
        while (UPA_read(fd, &r, 30, n) == 0) ++n;
        if (n != kSoundings) state.SkipWithError("stations lost");
        UPA_close(fd);
        bytes += size;
    }
    state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(BM_Write)->Arg(4)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(4)->Arg(2)->Unit(benchmark::kMillisecond);

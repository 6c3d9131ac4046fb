// Whole-file GRIB decoding beside ecCodes, on the files that
// scripts/make_grib_bench.py writes (shaped like the operational feeds).
// Each round reads every field of a file once through the grid layer
// (GRD_open, GRD_read, as the package's commands do) and once through
// ecCodes (codes_handle_new_from_file, the values as doubles), alternating;
// the table gives the median CPU time of the rounds, their ratio, the wall
// times, the minor page faults per field and the machine's load.
//
//   grib_files_vs_eccodes [DIR] [ROUNDS]   (default /tmp/zor_grib_bench, 7)
#include <eccodes.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "zorgrd.h"

namespace {

struct Pass {
    double cpu = 0, wall = 0;  // seconds
    long faults = 0;           // minor page faults
    int fields = 0;
};

double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long faults_now() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

template <typename F>
Pass timed(F f) {
    Pass p;
    const long f0 = faults_now();
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    p.fields = f();
    p.cpu = cpu_now() - c0;
    p.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    p.faults = faults_now() - f0;
    return p;
}

// The grid report lives across passes, as in a command reading many files.
GRD_report& report() {
    static GRD_report r{};
    return r;
}

int zor_pass(const std::string& path) {
    int type = 0;
    const int fd = GRD_open(path.c_str(), 0, &type);
    if (fd < 0) return -1;
    int n = 0;
    for (;;) {
        int want = n + 1;
        if (GRD_read(fd, &report(), 0, &want) != 0 || want != n + 1) break;
        ++n;
    }
    GRD_close(fd);
    return n;
}

int eccodes_pass(const std::string& path, std::vector<double>& vals) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    int n = 0, err = 0;
    while (codes_handle* h = codes_handle_new_from_file(nullptr, f, PRODUCT_GRIB, &err)) {
        std::size_t size = 0;
        codes_get_size(h, "values", &size);
        vals.resize(size);
        codes_get_double_array(h, "values", vals.data(), &size);
        codes_handle_delete(h);
        ++n;
    }
    std::fclose(f);
    return n;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string load() {
    char buf[64] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
        std::fclose(f);
    }
    std::string s(buf);
    const auto sp = s.find(' ', s.find(' ', s.find(' ') + 1) + 1);
    return s.substr(0, sp);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp/zor_grib_bench";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    MESS_set(0, M_ERROR);
    const char* files[] = {"ndfd53.grib2", "ndfd52.grib2", "complex0125.grib2", "complex025.grib2",
                           "g1simple12.grib1", "thinned_bitmap.grib2", "thinned_bitmap.grib1",
                           "jpeg.grib2"};
    std::printf("load before: %s\n", load().c_str());
    std::printf("%-22s %6s %10s %10s %7s %10s %10s %9s %9s\n", "file", "fields", "zor cpu", "ecc cpu", "ratio",
                "zor wall", "ecc wall", "zor flt/f", "ecc flt/f");
    std::vector<double> vals;
    for (const char* name : files) {
        const std::string path = dir + "/" + name;
        std::vector<double> zc, ec, zw, ew;
        std::vector<double> zf, ef;
        int fields = 0;
        // One pass of each first, unmeasured: the file in the page cache, the
        // decoders' tables and buffers in place.
        if (zor_pass(path) <= 0) {
            std::printf("%-22s missing\n", name);
            continue;
        }
        eccodes_pass(path, vals);
        for (int r = 0; r < rounds; ++r) {
            const Pass z = timed([&] { return zor_pass(path); });
            const Pass e = timed([&] { return eccodes_pass(path, vals); });
            if (z.fields != e.fields) std::fprintf(stderr, "%s: %d fields against %d\n", name, z.fields, e.fields);
            fields = z.fields;
            zc.push_back(z.cpu);
            ec.push_back(e.cpu);
            zw.push_back(z.wall);
            ew.push_back(e.wall);
            zf.push_back(static_cast<double>(z.faults) / std::max(1, z.fields));
            ef.push_back(static_cast<double>(e.faults) / std::max(1, e.fields));
        }
        std::printf("%-22s %6d %8.1fms %8.1fms %7.2f %8.1fms %8.1fms %9.0f %9.0f\n", name, fields, median(zc) * 1e3,
                    median(ec) * 1e3, median(zc) / median(ec), median(zw) * 1e3, median(ew) * 1e3, median(zf),
                    median(ef));
        std::fflush(stdout);
    }
    std::printf("load after: %s\n", load().c_str());
    std::free(report().grid);
    return 0;
}

// Fuzz target: the package text-grid reader (types 1-4) on arbitrary bytes.
// The first byte picks the file type, the rest is the file.  Every grid read
// must hold nx * ny values, its texts must end inside their fields, and a
// description-only pass must agree with the full one on the count of grids.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "grd_priv.h"
#include "zorgrd.h"

namespace {

void check(const GRD_report& r, bool values) {
    if (strnlen(r.datim, sizeof r.datim) >= sizeof r.datim) std::abort();
    if (strnlen(r.info, sizeof r.info) >= sizeof r.info) std::abort();
    if (strnlen(r.units, sizeof r.units) >= sizeof r.units) std::abort();
    if (!values) return;
    if (r.grid == nullptr || r.domain.nx <= 0 || r.domain.ny <= 0) std::abort();
    // Touch every value: the sanitizer sees a short array.
    volatile float sum = 0;
    const std::size_t n = static_cast<std::size_t>(r.domain.nx) * static_cast<std::size_t>(r.domain.ny);
    for (std::size_t i = 0; i < n; ++i) sum = sum + r.grid[i];
}

int read_all(int type, int rep_type) {
    int t = type;
    const int fd = GRD_open(zor::fuzz::temp_path(), 0, &t);
    if (fd < 0) std::abort();
    GRD_info info;
    GRD_getinfo(fd, &info);
    if (strnlen(info.datim, sizeof info.datim) >= sizeof info.datim) std::abort();
    GRD_report r{};
    int count = 0;
    for (int n = 1; n <= 64; ++n) {
        int k = n;
        if (GRD_read(fd, &r, rep_type, &k) != 0) break;
        check(r, rep_type == 0);
        ++count;
    }
    // Same and lower numbers after the sequence.
    int k = 1;
    if (GRD_read(fd, &r, rep_type, &k) == 0) check(r, rep_type == 0);
    std::free(r.grid);
    GRD_close(fd);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const int kTypes[] = {GRD_TYPE_OLD, GRD_TYPE_TEXT, GRD_TYPE_BINARY, GRD_TYPE_INDEX};
    const int type = kTypes[data[0] % 4];
    const zor::fuzz::ScratchFile file(data + 1, size - 1);
    MESS_set(0, 0);
    zor::grd::reset_for_tests();
    const int full = read_all(type, 0);
    const int desc = read_all(type, 1);
    // A grid whose values cannot be read may still be described, never the
    // other way round.
    if (full > desc) std::abort();
    return 0;
}

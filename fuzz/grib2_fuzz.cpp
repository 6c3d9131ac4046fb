// Fuzz target: GRIB edition 2 decoding through the grid layer. The bytes
// are the sections after the indicator section; the target frames them as
// one message (indicator section and "7777") in a file, opens it as GRIB and
// reads every grid, values and descriptions. Every grid read must hold
// nx * ny values and its texts must end inside their fields.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "zorgrd.h"

namespace {

void check(const GRD_report& r, bool values) {
    if (strnlen(r.datim, sizeof r.datim) >= sizeof r.datim) std::abort();
    if (strnlen(r.info, sizeof r.info) >= sizeof r.info) std::abort();
    if (strnlen(r.units, sizeof r.units) >= sizeof r.units) std::abort();
    if (!values) return;
    if (r.grid == nullptr || r.domain.nx <= 0 || r.domain.ny <= 0) std::abort();
    volatile float sum = 0;
    const std::size_t n = static_cast<std::size_t>(r.domain.nx) * static_cast<std::size_t>(r.domain.ny);
    for (std::size_t i = 0; i < n; ++i) sum = sum + r.grid[i];
}

void read_all(int rep_type) {
    int t = GRD_TYPE_GRIB;
    const int fd = GRD_open(zor::fuzz::temp_path(), 0, &t);
    if (fd < 0) return;
    GRD_report r{};
    for (int n = 1; n <= 16; ++n) {
        int k = n;
        if (GRD_read(fd, &r, rep_type, &k) != 0) break;
        check(r, rep_type == 0);
    }
    std::free(r.grid);
    GRD_close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> m{'G', 'R', 'I', 'B'};
    if (size < 1) return 0;
    const uint64_t len = size - 1 + 20;
    m.insert(m.end(), {0, 0, data[0], 2});
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<uint8_t>(len >> (8 * i)));
    m.insert(m.end(), data + 1, data + size);
    m.insert(m.end(), {'7', '7', '7', '7'});
    const zor::fuzz::ScratchFile file(m.data(), m.size());
    MESS_set(0, 0);
    read_all(0);
    read_all(1);
    return 0;
}

// Fuzz target: the coded-grid bulletin reader on arbitrary bytes.  Every
// grid read must be one of the 19 x 15 area grids with all its values, and
// the summary's label must end inside its field.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const zor::fuzz::ScratchFile file(data, size);
    MESS_set(0, 0);
    zor::grd::reset_for_tests();
    int type = GRD_TYPE_BULL;
    const int fd = GRD_open(file.path(), 0, &type);
    if (fd < 0) std::abort();
    GRD_info info;
    GRD_getinfo(fd, &info);
    if (strnlen(info.datim, sizeof info.datim) >= sizeof info.datim) std::abort();
    GRD_report r{};
    for (int n = 1; n <= 64; ++n) {
        int k = n;
        if (GRD_read(fd, &r, n % 3 == 0 ? 1 : 0, &k) != 0) break;
        if (r.domain.nx != 19 || r.domain.ny != 15) std::abort();
        if (strnlen(r.info, sizeof r.info) >= sizeof r.info) std::abort();
        if (n % 3 != 0) {
            if (r.grid == nullptr) std::abort();
            volatile float sum = 0;
            for (int i = 0; i < 19 * 15; ++i) sum = sum + r.grid[i];
        }
    }
    std::free(r.grid);
    GRD_close(fd);
    return 0;
}

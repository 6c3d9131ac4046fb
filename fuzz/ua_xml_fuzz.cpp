// Fuzz target: the XML reader of the upper-air files on arbitrary bytes.
// The first byte picks the stations and the report types read; the rest is
// the file. Checks that every record read keeps its texts terminated inside
// their fields and its counts inside their arrays.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "zorupa.h"

namespace {

void check(const UPA_report& r) {
    if (strnlen(r.id, sizeof r.id) >= sizeof r.id) std::abort();
    if (strnlen(r.area, sizeof r.area) >= sizeof r.area) std::abort();
    if (r.numman < 0 || r.numman > UPA_MAX_MAN) std::abort();
    if (r.numsig < 0 || r.numsig > UPA_MAX_SIG) std::abort();
    if (r.numwnd < 0 || r.numwnd > UPA_MAX_WND) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    MESS_set(0, 0);
    const unsigned pick = data[0];
    const zor::fuzz::ScratchFile file(data + 1, size - 1);

    int type = 51;
    const int fd = UPA_open(file.path(), 0, &type);
    if (fd < 0) return 0;
    UPA_info info;
    UPA_getinfo(fd, &info);
    if (strnlen(info.datim, sizeof info.datim) >= sizeof info.datim) std::abort();
    static UPA_report r;
    const int rep_types[] = {30, 0, 31, 32, 5, 22, 23, 30};
    for (int k = 0; k < 4; ++k)
        if (UPA_read(fd, &r, rep_types[(pick + k) & 7], (pick >> 3 & 1) ? 3 - k : k) == 0) check(r);
    UPA_close(fd);
    return 0;
}

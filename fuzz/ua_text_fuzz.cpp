// Fuzz target: the coded text readers of the upper-air files and the group
// decoders on arbitrary bytes. The first byte picks the form (short, long,
// full, free, free with station numbers, or detected) and the stations
// read; the rest is the file. Checks that every record read keeps its texts
// terminated inside their fields and its counts inside their arrays.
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
    static const int kTypes[] = {0, 1, 2, 3, 4, 5, 0, 4};
    const unsigned pick = data[0];
    const zor::fuzz::ScratchFile file(data + 1, size - 1);

    // The group decoders on the first words.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    float a = 0, b = 0;
    for (std::size_t i = 0; i + 1 < text.size() && i < 64; i += 5) {
        const std::string g = text.substr(i, 5);
        decd_ph(g.c_str(), &a, &b);
        decd_td(g.c_str(), &a, &b);
        decd_wd(g.c_str(), &a, &b);
    }

    int type = kTypes[pick & 7];
    const int fd = UPA_open(file.path(), 0, &type);
    if (fd < 0) return 0;
    UPA_info info;
    UPA_getinfo(fd, &info);
    if (strnlen(info.datim, sizeof info.datim) >= sizeof info.datim) std::abort();
    static UPA_report r;
    const int order[] = {0, 1, 0, 2, 3, 1};
    const int rep_types[] = {30, 0, 31, 32, 5, 22, 23, 30};
    for (int k = 0; k < 6; ++k) {
        if (UPA_read(fd, &r, rep_types[(pick >> 3) + k & 7], order[k]) == 0) check(r);
    }
    if ((pick & 0x80) && UPA_rewind() == 0 && UPA_read(fd, &r, 30, 0) == 0) check(r);
    UPA_close(fd);
    return 0;
}

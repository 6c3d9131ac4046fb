// Fuzz target: the raw-file reader on any file. The input is written to a
// scratch file, opened with type detection, its header read, and every
// station read by sequence, by number, by name and by name=value until the
// end; the texts handed out must stay inside their fields.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "zorraw.h"

namespace {

void check(const RAW_report& r) {
    if (!std::memchr(r.id, '\0', sizeof r.id) || !std::memchr(r.data, '\0', sizeof r.data) ||
        !std::memchr(r.format, '\0', sizeof r.format))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const zor::fuzz::ScratchFile file(data, size);

    int type = 0;
    const int fd = RAW_open(file.path(), 0, &type);
    if (fd < 0) return 0;
    RAW_info info;
    RAW_getinfo(fd, &info);
    if (!std::memchr(info.datim, '\0', sizeof info.datim) || !std::memchr(info.info, '\0', sizeof info.info))
        std::abort();
    const char* selectors[] = {"1", "7", "10", "74", "75", "id", "temp", "P", "vis", "6"};
    RAW_report r;
    for (int station = 0; station < 200; ++station) {
        bool ended = false;
        for (const char* s : selectors) {
            const int got = RAW_read(fd, &r, s, station);
            // -1 is the end of the file only; a line too short for a
            // field gives 0.
            if (got == -1) ended = true;
            if (got == 1) check(r);
        }
        if (ended) break;
        while (RAW_read(fd, &r, "1", station) == 1) check(r);
    }
    RAW_read(fd, &r, "10", 0);  // back to the start
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    RAW_dec_line(fd, 3, &r, text.c_str());
    check(r);
    RAW_close(fd);
    return 0;
}

// Fuzz target: the GRIB framing over arbitrary bytes, read as a grid file.
// Steps through every message (heading, reference date, edition 2 sections,
// raw copy, next position) and checks that headings stay inside their room,
// that every message found starts after the previous one (the stream never
// goes back or loops), and that a raw copy never exceeds the file.
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "grd_priv.h"
#include "grib_priv.h"
#include "zorgrd.h"

namespace {

constexpr char kSentinel = '\x5a';

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    MESS_set(0, 0);  // keep warnings out of the log
    const zor::fuzz::ScratchFile file(data, size);
    int type = GRD_TYPE_GRIB;
    const int fd = GRD_open(file.path(), 0, &type);
    if (fd < 0) return 0;
    std::FILE* f = GRD_get_gfile(fd)->file;

    off_t last_start = -1;
    for (int n = 0; n < 10000; ++n) {
        const off_t from = ftello(f);
        const int r = GRIB_header(fd);
        if (r != 1) break;
        const off_t start = zor::grib::message_start();
        check(start > last_start && start >= from && start + 4 <= static_cast<off_t>(size));
        last_start = start;

        char heading[32];
        std::memset(heading, kSentinel, sizeof heading);
        GRIB_get_WMO_header(fd, heading);
        check(heading[19] == kSentinel && std::strlen(heading) <= 18);

        const off_t after = ftello(f);
        GRD_info info{};
        std::memset(info.datim, kSentinel, sizeof info.datim);
        if (GRIB_get_info(fd, &info) == 0) check(std::strlen(info.datim) < sizeof info.datim);

        if (GRIB_get_version() == 2) {
            fseeko(f, after, SEEK_SET);
            for (int k = 0; k < 1000 && GRIB_read_section(fd) == 1; ++k) {
                check(GRIB_get_slen() >= 5);
                const off_t at = ftello(f);
                GRIB_skip_section(fd);
                check(ftello(f) > at - 5);
            }
        }

        zor::grd::slot(fd)->cur = from;  // the file's current message
        char* raw = nullptr;
        long raw_size = 0;
        const long got = GRIB_get_raw(fd, &raw, &raw_size);
        if (got >= 0) check(got == raw_size && got <= static_cast<long>(size));
        std::free(raw);

        // The next message is looked for after this one's magic.
        fseeko(f, from, SEEK_SET);
        if (GRIB_header(fd) != 1) break;
        const long next = GRIB_next(fd, 1);
        if (next <= 0) break;
        check(next > start);
    }
    GRD_close(fd);
    return 0;
}

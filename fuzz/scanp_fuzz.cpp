// Fuzz target: scanp with any pattern against any text. Input: the pattern,
// a NUL, the text (a leading byte of the text picks the offset). Every
// destination is its own heap block just large enough for the longest field
// a scan could store, so a write past a field shows up; the counts the scan
// leaves in the cursor must agree with each other.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zor.h"

namespace {

constexpr int kDest = 64;  // destinations passed to every scan

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* nul = static_cast<const char*>(std::memchr(bytes, '\0', size));
    if (!nul) return 0;
    const std::string pattern(bytes, nul);
    if (std::count(pattern.begin(), pattern.end(), '%') > kDest) return 0;
    std::string rest(nul + 1, bytes + size);
    const int off = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]) % 8;
    std::string text = rest.empty() ? rest : rest.substr(1);
    text = text.substr(0, std::strlen(text.c_str()));

    // A field is at most the text, an alternative of the pattern, or 80.
    const std::size_t room = std::max({text.size(), pattern.size(), std::size_t{80}}) + 1;
    std::vector<std::vector<char>> dest(kDest, std::vector<char>(room, 'X'));
    void* d[kDest];
    for (int i = 0; i < kDest; ++i) d[i] = dest[i].data();

    parse_param p;
    scanp_set(&p, text.data());
    scanp_off(&p, off);
    const int r = scanp(&p, pattern.c_str(), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8],
                        d[9], d[10], d[11], d[12], d[13], d[14], d[15], d[16], d[17], d[18], d[19],
                        d[20], d[21], d[22], d[23], d[24], d[25], d[26], d[27], d[28], d[29], d[30],
                        d[31], d[32], d[33], d[34], d[35], d[36], d[37], d[38], d[39], d[40], d[41],
                        d[42], d[43], d[44], d[45], d[46], d[47], d[48], d[49], d[50], d[51], d[52],
                        d[53], d[54], d[55], d[56], d[57], d[58], d[59], d[60], d[61], d[62], d[63]);
    if (r == -1) {
        if (!pattern.empty() && off < static_cast<int>(text.size())) std::abort();
        return 0;
    }
    if (r != p.matched || p.assigned > p.matched || p.done < 0 || p.done > 1) std::abort();
    if (p.len < 0 || p.len > p.length - p.off) std::abort();
    if (p.off != off) std::abort();
    return 0;
}

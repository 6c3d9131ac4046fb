// Private C++ helpers shared by the library's modules; never installed.
// Text leaves a module through a char* only via copy_bounded, so every fixed
// width is enforced in one place.
#pragma once

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace zor::detail {

// Copies at most size-1 bytes of src into dst and always terminates it.
// Returns true when all of src fitted, false when it was truncated.
// A null dst or a size of 0 writes nothing.
inline bool copy_bounded(char* dst, std::size_t size, std::string_view src) {
    if (dst == nullptr || size == 0) return src.empty();
    const std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
    if (n) std::memmove(dst, src.data(), n);
    dst[n] = '\0';
    return n == src.size();
}

// A C string that may be null, seen as a view (null reads as empty).
inline std::string_view view(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// Texts equal when compared byte by byte after the C library's lower-casing;
// keywords and option names are compared this way.
inline bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// s begins with prefix, compared as iequal does.
inline bool istarts(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequal(s.substr(0, prefix.size()), prefix);
}

// printf into a std::string: no fixed buffer, so nothing is ever cut.
inline std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, f, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, f, ap2);
    }
    va_end(ap2);
    return out;
}

// Full name of one of the package's table files: along "file_path" when that
// resource is set; otherwise, when as_given, the name itself if it exists
// relative to the working directory, then the tables installed beside the
// running program (<prefix>/share/zor), then the configured table directory.
std::string table_path(const char* name, bool as_given);

// Text from a file or the user made safe to show in a message: bytes
// outside printable ASCII (control characters, escape sequences, binary
// data) and the backslash become \xHH, and at most `max` bytes of the
// result are kept, "..." marking a cut.
inline std::string printable(std::string_view s, std::size_t max = 200) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        if (out.size() >= max) {
            out += "...";
            break;
        }
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { if (f) std::fclose(f); }
};
// Owns a stream opened with fopen; closes it on every path out.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace zor::detail

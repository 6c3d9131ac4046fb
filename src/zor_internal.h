// Private C++ helpers shared by the library's modules; never installed.
// Text leaves a module through a char* only via copy_bounded, so every fixed
// width is enforced in one place.
#pragma once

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

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { if (f) std::fclose(f); }
};
// Owns a stream opened with fopen; closes it on every path out.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace zor::detail

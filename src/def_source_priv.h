// The bytes of a defaults file as the reader takes them: a buffer at a time
// from a regular file, or all at once from a kept copy of standard input or
// a command; lines are cut as the package's line reader cuts them. Private
// to the defaults-file reader.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include <unistd.h>

#include "zorresrc.h"

namespace zor::detail {

constexpr std::size_t kReadBuffer = 16384;  // bytes the open file is read in at a time
// What one file may feed the reader: an endless stream (a generator on
// standard input, a pipe) ends here as if the file ended.
constexpr long long kMaxFileBytes = 64LL * 1024 * 1024;

// The bytes of the open defaults file, taken a buffer at a time from a
// regular file, or all at once from a kept stream. Lines are handed out as
// views into it, valid until the next line is read.
struct Source {
    int fd = -1;                      // the regular file read, or -1
    std::unique_ptr<char[]> buffer;   // its buffer (kReadBuffer bytes), made once
    const char* data = nullptr;       // the bytes at hand: buffer, or a kept stream
    std::size_t begin = 0, end = 0;   // the unread part of data
    long long total = 0;              // bytes taken from the file so far
    bool eof = true;                  // nothing more to take
    bool cut = false;                 // the file goes on past kMaxFileBytes
    bool open = false;                // a file is open
    // The first NUL byte at or after nul_from lies at nul_at, or there is
    // none before nul_end (nul_at == nul_end); found once for many lines.
    std::size_t nul_from = 0, nul_at = 0, nul_end = 0;

    // Where the first NUL byte of data[from, to) lies, or to when none.
    std::size_t first_nul(std::size_t from, std::size_t to) {
        if (from < nul_from || to > nul_end || (nul_at < from && nul_at != nul_end)) {
            const void* z = std::memchr(data + from, '\0', end - from);
            nul_from = from;
            nul_end = end;
            nul_at = z ? static_cast<std::size_t>(static_cast<const char*>(z) - data) : end;
        }
        return nul_at < to ? nul_at : to;
    }

    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        data = nullptr;
        begin = end = 0;
        nul_from = nul_at = nul_end = 0;
        total = 0;
        eof = true;
        cut = false;
        open = false;
    }
    // Makes at least `need` unread bytes available, or all that is left.
    void fill(std::size_t need) {
        if (eof || end - begin >= need) return;
        nul_from = nul_at = nul_end = 0;  // the bytes move
        char* b = buffer.get();
        if (begin > 0) {
            std::memmove(b, b + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        while (end < need && !eof) {
            std::size_t want = kReadBuffer - end;
            if (total >= kMaxFileBytes) {
                // At the bound: one byte more tells whether the file goes on.
                char probe;
                ssize_t n;
                do n = ::read(fd, &probe, 1); while (n < 0 && errno == EINTR);
                cut = n > 0;
                eof = true;
                break;
            }
            if (total + static_cast<long long>(want) > kMaxFileBytes)
                want = static_cast<std::size_t>(kMaxFileBytes - total);
            ssize_t n;
            do n = ::read(fd, b + end, want); while (n < 0 && errno == EINTR);
            if (n <= 0) {
                eof = true;
                break;
            }
            end += static_cast<std::size_t>(n);
            total += n;
        }
    }
};

// The next piece of the open file as the line reader of the package takes
// it: one line end skipped, then at most DEF_LINE_LEN bytes up to the next
// line end (which stays for the next read); a longer line gives several.
inline bool next_piece(Source& src, std::string_view& piece) {
    src.fill(DEF_LINE_LEN + 2);
    if (src.begin == src.end) return false;
    if (src.data[src.begin] == '\n') {
        ++src.begin;
        if (src.begin == src.end) return false;
    }
    const std::size_t avail = std::min<std::size_t>(src.end - src.begin, DEF_LINE_LEN);
    const char* at = src.data + src.begin;
    const void* nl = std::memchr(at, '\n', avail);
    const std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - at) : avail;
    piece = std::string_view(at, len);
    src.begin += len;
    return true;
}

}  // namespace zor::detail

// Private hooks shared by the file modules (files.cpp, files_conv.cpp) and
// their tests; not part of the public interface.
#pragma once

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <string>
#include <cstdio>
#include <string_view>

namespace zor::files_priv {

// How a line read ended: a line (perhaps the last, without its '\n'), the end
// of the stream with nothing read, or a line refused as longer than asked.
enum class LineEnd { kLine, kEnd, kTooLong };

// Reads one line of fp into `line`, without its '\n': at most `keep` bytes
// of it are kept (the rest is read and dropped) and, with drop_cr, a carriage
// return at the end of what is kept is dropped. Once more than `limit` bytes
// come before the line end, no more is read: kTooLong with `line` empty. The
// one line reader of the text modules.
inline LineEnd read_line(std::FILE* fp, std::string& line, std::size_t keep, std::size_t limit = SIZE_MAX,
                         bool drop_cr = true) {
    line.clear();
    int c = 0;
    bool any = false;
    std::size_t n = 0;
    while ((c = getc_unlocked(fp)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (++n > limit) {
            line.clear();
            return LineEnd::kTooLong;
        }
        if (line.size() < keep) line.push_back(static_cast<char>(c));
    }
    if (drop_cr && !line.empty() && line.back() == '\r') line.pop_back();
    return any ? LineEnd::kLine : LineEnd::kEnd;
}

// A stream opened through FILE_open that closes itself the way it was
// opened: a standard stream (a name FILE_is_stdio accepts) is flushed and
// left open, a pipe ("|command") is closed with pclose, which waits for its
// command, anything else with fclose. Move-only; the one place where the
// modules that keep a stream open decide how it ends.
class Stream {
public:
    Stream() = default;
    // FILE_open(name, access); an empty Stream when that fails.
    static Stream open(const char* name, const char* access);
    Stream(Stream&& o) noexcept { *this = static_cast<Stream&&>(o); }
    Stream& operator=(Stream&& o) noexcept;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { close(); }

    std::FILE* get() const { return f_; }
    // One line of the stream (read_line above).
    LineEnd read_line(std::string& line, std::size_t keep, std::size_t limit = SIZE_MAX, bool drop_cr = true) {
        return files_priv::read_line(f_, line, keep, limit, drop_cr);
    }
    explicit operator bool() const { return f_ != nullptr; }
    bool is_stdio() const { return stdio_; }
    bool is_pipe() const { return pipe_; }
    // Ends the stream: 0, or -1 when the close (or the flush of standard
    // output, or the command of a pipe) failed. An empty Stream gives 0.
    int close();

private:
    std::FILE* f_ = nullptr;
    bool stdio_ = false;
    bool pipe_ = false;
};

inline int clamp_int(int64_t v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

// A signed decimal number at s[pos] (as "%d" reads it, without the blank
// skipping), its magnitude held to `limit` so that no caller overflows.
inline bool read_number(std::string_view s, std::size_t& pos, int64_t& out, int64_t limit) {
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t p = pos;
    bool neg = false;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) {
        neg = s[p] == '-';
        ++p;
    }
    if (p >= s.size() || !digit(s[p])) return false;
    int64_t v = 0;
    while (p < s.size() && digit(s[p])) {
        if (v < limit) v = v * 10 + (s[p] - '0');
        ++p;
    }
    v = std::min(v, limit);
    out = neg ? -v : v;
    pos = p;
    return true;
}

// Puts the convention, file name, requested time, keys and file-set
// iterator back to their start-up values.
void reset_fileset();

// Only the file-set iterator and the file choice (files.cpp).
void reset_sets();

// Marks the current file name as given by the user (1) or built (0).
void set_filename_type(int type);

// Prints the names matching a shell pattern (a directory scan, no shell),
// sorted and laid out across the lines as "ls -x" shows them.
void print_matching(const std::string& pattern);

}  // namespace zor::files_priv

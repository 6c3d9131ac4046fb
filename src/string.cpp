// String helpers shared by the whole library: splitting and command parsing,
// case-insensitive comparison, in-place editing and character-class tests.
// Everything works on plain byte strings; a parsed array owns one heap copy
// of its text in element 0, so free_parsed_array releases it whole.
#include "zor.h"
#include "zor_internal.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Casting to unsigned char keeps bytes above 127 in the range that std::tolower accepts.
int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A heap copy that element 0 of a parsed array owns (malloc'd, since the
// array is released with free()).
char* heap_copy(std::string_view s) {
    // The copy gets one extra byte for the NUL, and the memcpy is skipped for an empty view, so an
    // empty view gives a one-byte "" string.
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p == nullptr) return nullptr;
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

// Walks a command text (already stripped of leading and trailing spaces) and
// marks its fields.  With fields == nullptr it only counts, leaving buf
// untouched; otherwise it writes the NULs and the field starts.  Counting
// and splitting run the same walk, so the vector is never overrun.
int command_fields(char* buf, std::size_t len, char** fields) {
    const bool split = fields != nullptr;
    // The first field always starts at buf[0], so the walk begins at pos 1 and a quote there is
    // kept as text.
    int count = 1;
    if (split) fields[0] = buf;
    // prev is the byte before pos as the splitting walk would see it.
    char prev = len ? buf[0] : '\0';
    for (std::size_t pos = 1; pos < len; ++pos) {
        const char c = buf[pos];
        if (c == ' ') {
            if (split) buf[pos] = '\0';
            prev = '\0';
            continue;
        }
        // A field starts at a non-space byte that follows a space or a closed quote, because both
        // set prev to NUL. For `a "b c"d` this gives the fields a, "b c" and d.
        if (c != '\0' && (prev == ' ' || prev == '\0')) {
            if (c == '"') {
                // A quoted field runs to the next quote, or to the end.
                char* close = static_cast<char*>(std::memchr(buf + pos + 1, '"', len - pos - 1));
                if (split) fields[count] = buf + pos + 1;
                ++count;
                if (close == nullptr) break;
                if (split) *close = '\0';
                // The walk jumps to the closing quote, so its NUL is never rescanned and the next
                // byte can start a new field.
                pos = static_cast<std::size_t>(close - buf);
                prev = '\0';
                continue;
            }
            if (split) fields[count] = buf + pos;
            ++count;
        }
        prev = c;
    }
    return count;
}

// Splits text (leading spaces already skipped) as a command line.
int split_command(std::string_view text, int* argc, char*** argv) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    char* buf = heap_copy(text);
    if (buf == nullptr) return -1;
    const std::size_t len = text.size();
    // The first pass only counts, which sizes the vector at count + 1 so that it ends with a null
    // entry. Text that was all spaces still gives argc 1 with one empty field.
    const int count = command_fields(buf, len, nullptr);
    char** vec = static_cast<char**>(std::malloc(sizeof(char*) * (static_cast<std::size_t>(count) + 1)));
    if (vec == nullptr) {
        std::free(buf);
        return -1;
    }
    // fields[0] is buf, so argv[0] owns the whole copy.
    command_fields(buf, len, vec);
    vec[count] = nullptr;
    *argc = count;
    *argv = vec;
    return 0;
}

// Only ' ' is skipped here; tabs stay.
std::string_view skip_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

}  // namespace

extern "C" {

int parse_string(const char* string, char delim, int* argc, char*** argv) {
    // The outputs are cleared before the checks, so any -1 leaves argc 0 and argv null, which
    // free_parsed_array ignores.
    if (argc) *argc = 0;
    if (argv) *argv = nullptr;
    if (string == nullptr || *string == '\0' || argc == nullptr || argv == nullptr) return -1;
    std::string_view text(string);
    while (!text.empty() && text.back() == delim) text.remove_suffix(1);
    char* buf = heap_copy(text);
    if (buf == nullptr) return -1;
    // There is one field per delimiter plus one. With ',' the text "a,,b," is cut to "a,,b" and
    // gives "a", "" and "b". Unlike parse_command, the vector has no trailing null entry.
    int count = 1;
    for (char c : text)
        if (c == delim) ++count;
    char** vec = static_cast<char**>(std::malloc(sizeof(char*) * static_cast<std::size_t>(count)));
    if (vec == nullptr) {
        std::free(buf);
        return -1;
    }
    int k = 0;
    vec[k++] = buf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (buf[i] == delim) {
            buf[i] = '\0';
            vec[k++] = buf + i + 1;
        }
    }
    *argc = count;
    *argv = vec;
    return 0;
}

int parse_command(const char* string, int* argc, char*** argv) {
    if (argc) *argc = 0;
    if (argv) *argv = nullptr;
    if (string == nullptr || *string == '\0' || argc == nullptr || argv == nullptr) return -1;
    return split_command(skip_spaces(string), argc, argv);
}

int parse_command_line(const char* command, const char* string, int* argc, char*** argv) {
    if (argc) *argc = 0;
    if (argv) *argv = nullptr;
    if (string == nullptr || argc == nullptr || argv == nullptr) return -1;
    // The command word goes in front, followed by one space. When command is empty, that leading
    // space is removed by the second skip_spaces.
    const std::string_view cmd = zor::detail::view(command);
    if (cmd.empty() && *string == '\0') return -1;
    std::string text;
    // A failed reserve or append throws, and the exception is turned into -1 for C callers.
    try {
        text.reserve(cmd.size() + 1 + std::strlen(string));
        text.append(cmd).append(1, ' ').append(skip_spaces(string));
    } catch (...) {
        return -1;
    }
    return split_command(skip_spaces(text), argc, argv);
}

int free_parsed_array(int argc, char** argv) {
    if (argc == 0 || argv == nullptr) return 0;
    // Every field points into the single buffer that starts at argv[0], so one free releases all
    // the text.
    std::free(argv[0]);
    std::free(argv);
    return 0;
}

// A name match returns its 0-based index, while a number must lie between 1 and num_items and is
// returned as given. With items {"a","b"}, "b" gives 1 and "2" gives 2. The scan ignores trailing
// text, so "2x" also gives 2.
int chk_arg(const char* arg, const char* const* items, int num_items) {
    if (arg == nullptr) return -9999;
    for (int i = 0; items != nullptr && i < num_items; ++i)
        if (stricmp(arg, items[i]) == 0) return i;
    int number = 0;
    if (std::sscanf(arg, "%d", &number) != 1) return -9999;
    if (number <= 0 || number > num_items) return -9999;
    return number;
}

// format reads as "width.digits.min_dec", and decimals are chosen so that about `digits`
// significant digits show. With "8.4.0", 123.456 has exponent 2 and gets 1 decimal, printed as "
// 123.5". 0.01234 has exponent -2 and gets 5 decimals, printed as " 0.01234".
char* set_num(char* buf, const char* format, double x) {
    if (buf == nullptr) return buf;
    if (std::fabs(x) < 1e-5) x = 0.0;
    // Zero and non-finite values keep exponent 2, so "8.4.0" prints 0 as "     0.0".
    int exponent = 2;
    if (x != 0.0 && std::isfinite(x)) exponent = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    int width = 0, digits = 0, min_dec = 0;
    if (format != nullptr) std::sscanf(format, "%d.%d.%d", &width, &digits, &min_dec);
    if (width <= 0) width = digits + 1;
    if (width > 9) width = 9;
    int decimals = digits - (exponent + 1);
    if (decimals < min_dec) decimals = min_dec;
    if (decimals < 0) decimals = 0;
    if (width < decimals) width = decimals;
    if (width < 0) width = 0;
    // The caller's buffer holds the printed value; its size is not passed in.
    std::sprintf(buf, "%*.*f", width, decimals, x);
    return buf;
}

int stricmp(const char* s1, const char* s2) {
    // A null argument returns 1, so it never compares equal.
    if (s1 == nullptr || s2 == nullptr) return 1;
    while (*s1 != '\0' && lower(*s1) == lower(*s2)) {
        ++s1;
        ++s2;
    }
    // The sign follows strcmp. A shorter s1 ends at its NUL, and lower(0) minus the other byte is
    // negative.
    return lower(*s1) - lower(*s2);
}

int strnicmp(const char* s1, const char* s2, int n) {
    if (s1 == nullptr || s2 == nullptr) return 1;
    // The loop takes at most n-1 steps and then compares the next byte. With n of 3, "abX" against
    // "ABy" compares x with y. With n of 0 or 1, only the first bytes are compared.
    for (int i = 0; i < n - 1 && *s1 != '\0' && lower(*s1) == lower(*s2); ++i) {
        ++s1;
        ++s2;
    }
    return lower(*s1) - lower(*s2);
}

int searchstr(const char* const* list, int n, const char* s) {
    if (list == nullptr) return 0;
    for (int i = 0; i < n; ++i)
        if (stricmp(s, list[i]) == 0) return 1;
    return 0;
}

char* strlstr(const char* s1, const char* s2) {
    if (s1 == nullptr || s2 == nullptr) return nullptr;
    const std::size_t n1 = std::strlen(s1), n2 = std::strlen(s2);
    if (n2 > n1) return nullptr;
    // The search counts i down from n1-n2 to 0 with i-- > 0, so the unsigned index never wraps,
    // and it returns the last match. An empty s2 matches at s1 + n1.
    for (std::size_t i = n1 - n2 + 1; i-- > 0;)
        if (std::memcmp(s1 + i, s2, n2) == 0) return const_cast<char*>(s1 + i);
    return nullptr;
}

char* create_string(const char* s) {
    if (s == nullptr) return nullptr;
    return heap_copy(s);
}

char* create_strcat(const char* old, const char* delim, const char* s) {
    if (s == nullptr) return nullptr;
    const std::string_view a = zor::detail::view(old), d = zor::detail::view(delim), b(s);
    // The result is malloc'd and owned by the caller, who frees it. Empty parts skip the memcpy.
    char* p = static_cast<char*>(std::malloc(a.size() + d.size() + b.size() + 1));
    if (p == nullptr) return nullptr;
    char* q = p;
    for (std::string_view part : {a, d, b}) {
        if (!part.empty()) std::memcpy(q, part.data(), part.size());
        q += part.size();
    }
    *q = '\0';
    return p;
}

int strntcpy(char* dst, const char* src, int n) {
    if (dst == nullptr) return 0;
    if (n < 0) n = 0;
    // Exactly n bytes are copied, even past a NUL in src, so dst needs n + 1 bytes. A null src
    // leaves dst as "".
    if (n > 0 && src != nullptr) std::memcpy(dst, src, static_cast<std::size_t>(n));
    dst[src != nullptr ? n : 0] = '\0';
    return 1;
}

int strmcat(char* s1, const char* s2, int m) {
    if (s1 == nullptr || s2 == nullptr) return 0;
    const std::size_t len1 = std::strlen(s1);
    // m is the largest total length without the NUL, so s1 needs m + 1 bytes. If s1 already holds
    // m or more characters, nothing is appended and the result is 0.
    if (m < 0 || len1 >= static_cast<std::size_t>(m)) return 0;
    const std::size_t room = static_cast<std::size_t>(m) - len1;
    std::size_t len2 = std::strlen(s2);
    // Only the room left is appended. "abc" with m 5 and "defg" becomes "abcde".
    if (len2 > room) len2 = room;
    std::memmove(s1 + len1, s2, len2);
    s1[len1 + len2] = '\0';
    return 1;
}

int fill_string(char* s, char tar, char fill) {
    if (s == nullptr) return 0;
    for (; *s != '\0'; ++s)
        if (*s == tar) *s = fill;
    return 0;
}

int strip_string(char* s, char tar) {
    if (s == nullptr) return 0;
    char* out = s;
    // The string is compacted in place by removing every tar byte. A tar of NUL removes nothing.
    for (const char* in = s; *in != '\0'; ++in)
        if (*in != tar) *out++ = *in;
    *out = '\0';
    return 0;
}

int wsstrip_string(char* s) {
    // Every LF and CR is removed, wherever it stands in the string.
    strip_string(s, '\n');
    strip_string(s, '\r');
    return 1;
}

int trim_string(char* s) {
    if (s == nullptr) return 0;
    std::size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ') s[--n] = '\0';
    return 0;
}

int wstrim_string(char* s) {
    // Line ends go first, so the spaces before a final "\r\n" become trailing and are cut. "ab
    // \r\n" becomes "ab".
    wsstrip_string(s);
    trim_string(s);
    return 1;
}

int trim_cr_string(char* s) {
    if (s == nullptr) return 0;
    std::size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == '\r') s[--n] = '\0';
    return 0;
}

int strip_spaces(char* s) {
    if (s == nullptr) return 0;
    trim_string(s);
    char* out = s;
    for (const char* in = s; *in != '\0'; ++in)
        if (!(*in == ' ' && out > s && out[-1] == ' ')) *out++ = *in;
    *out = '\0';
    return 0;
}

int strip_escape(char* s) {
    if (s == nullptr) return 0;
    char* out = s;
    for (const char* in = s; *in != '\0'; ++in) {
        // A backslash is dropped and the byte after it is kept as it is, so a doubled backslash
        // gives one backslash.
        if (*in == '\\') {
            ++in;
            if (*in == '\0') break;  // a lone backslash at the end goes
        }
        *out++ = *in;
    }
    *out = '\0';
    return 0;
}

int shift_string(char* s, int n) {
    if (s == nullptr) return 0;
    const std::size_t len = std::strlen(s);
    if (n < 0) {
        // -(long long) avoids overflow for INT_MIN.
        const unsigned long long drop = static_cast<unsigned long long>(-static_cast<long long>(n));
        // A negative n drops bytes from the front and a positive n drops them from the end.
        // "hello" gives "llo" with -2 and "hel" with 2.
        if (drop >= len) {
            s[0] = '\0';
        } else {
            std::memmove(s, s + drop, len - drop + 1);
        }
    } else {
        const std::size_t cut = static_cast<std::size_t>(n);
        s[cut >= len ? 0 : len - cut] = '\0';
    }
    return 0;
}

int up_string(char* s) {
    // Only ASCII letters change. The result is 0 for null or empty strings and 1 otherwise.
    if (s == nullptr || *s == '\0') return 0;
    for (; *s != '\0'; ++s)
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
    return 1;
}

int low_string(char* s) {
    if (s == nullptr || *s == '\0') return 0;
    for (; *s != '\0'; ++s)
        if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
    return 1;
}

int clean_line(char* s) {
    if (s == nullptr || *s == '\0') return 0;
    std::size_t n = std::strlen(s);
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) < 32) s[--n] = '\0';
    if (n == 0) return 1;
    if (static_cast<unsigned char>(s[n - 1]) >= 128) s[n - 1] = ' ';
    // "a\tb\xE9\n" becomes "a b ". The result is 1 even when the whole line was cut.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 32 || c >= 128) s[i] = ' ';
    }
    return 1;
}

int string_is_float(const char* s) {
    if (s == nullptr || *s == '\0') return 0;
    // Only the presence of '.' or an uppercase 'E' is checked. "1.5" and "x.y" give 1, while "1e5"
    // gives 0.
    return std::strpbrk(s, ".E") != nullptr ? 1 : 0;
}

int string_is_alpha(const char* s) {
    if (s == nullptr || *s == '\0') return 0;
    for (; *s != '\0'; ++s)
        if (!std::isalpha(static_cast<unsigned char>(*s))) return 0;
    return 1;
}

int string_is_num(const char* s) {
    if (s == nullptr || *s == '\0') return 0;
    // A single leading minus is allowed, and no digit is required after it, so "-" gives 1.
    if (*s == '-') ++s;
    for (; *s != '\0'; ++s)
        if (!is_digit(*s)) return 0;
    return 1;
}

int string_is_num_len(const char* s, int len) {
    if (s == nullptr || *s == '\0') return 0;
    // With len of 0 or less, any non-empty string gives 1.
    for (int i = 0; i < len; ++i)
        if (!is_digit(s[i])) return 0;  // the NUL ends a short string here
    return 1;
}

int string_is_blank(const char* s) {
    if (s == nullptr) return 1;
    for (; *s != '\0'; ++s)
        if (static_cast<signed char>(*s) > 32) return 0;
    return 1;
}

}  // extern "C"

// Formatted scanning of text records held in a cursor: fixed-width and
// free-layout fields, literal alternatives, character classes and per-field
// missing-value texts. A scan never moves the cursor; it reports what it
// consumed so that a reader can try several layouts on one line. Every step
// is traced at debug level (sub-level d). The module keeps no state.
#include "zor.h"
#include "zor_internal.h"
#include "entry_priv.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using zor::kind::kTrace;  // debug, sub-level d
constexpr int kDefaultWidth = 999;      // field width when none is given
constexpr int kMaxWidth = 1 << 30;      // larger widths are read as this
constexpr int kWordMax = 80;            // "s" takes at most this many characters
constexpr int kMissingInt = -9999;
constexpr float kMissingFloat = -9999.f;

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// One directive as written in the pattern.
struct Directive {
    bool skip = false;        // "*": match but do not store
    bool upto = false;        // "<": the width is a maximum
    bool has_width = false;
    int width = kDefaultWidth;
    bool has_missing = false;
    std::string_view missing; // text between the two "!"
    char conv = 0;
    std::string_view inner;   // the alternatives of "(", the set of "["
    bool exact() const { return has_width && !upto; }
    int limit() const { return width; }
    bool stores() const { return !skip; }
};

// Reads a directive starting just after "%"; returns the pattern position
// after it, or npos when the directive is cut short.
std::size_t read_directive(std::string_view pat, std::size_t p, Directive& d) {
    if (p < pat.size() && pat[p] == '*') { d.skip = true; ++p; }
    if (p < pat.size() && pat[p] == '<') { d.upto = true; ++p; }
    if (p < pat.size() && is_digit(pat[p])) {
        long long w = 0;
        while (p < pat.size() && is_digit(pat[p])) {
            if (w < kMaxWidth) w = w * 10 + (pat[p] - '0');
            ++p;
        }
        d.has_width = true;
        d.width = static_cast<int>(w < kMaxWidth ? w : kMaxWidth);
    }
    if (p < pat.size() && pat[p] == '!') {
        const std::size_t close = pat.find('!', p + 1);
        if (close == std::string_view::npos) return std::string_view::npos;
        d.has_missing = true;
        d.missing = pat.substr(p + 1, close - p - 1);
        p = close + 1;
    }
    if (p >= pat.size()) return std::string_view::npos;
    d.conv = pat[p++];
    if (d.conv == '(' || d.conv == '[') {
        const std::size_t close = pat.find(d.conv == '(' ? ')' : ']', p);
        if (close == std::string_view::npos) return std::string_view::npos;
        d.inner = pat.substr(p, close - p);
        p = close + 1;
    }
    return p;
}

// Membership in a set of "[": "/A" any letter, "/N" any digit, "//" a slash.
bool in_set(std::string_view set, char c) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (set[i] == '/' && i + 1 < set.size()) {
            const char k = set[i + 1];
            if (k == 'A' || k == 'N' || k == '/') {
                ++i;
                if ((k == 'A' && is_letter(c)) || (k == 'N' && is_digit(c)) || (k == '/' && c == '/'))
                    return true;
                continue;
            }
        }
        if (set[i] == c) return true;
    }
    return false;
}

// Length of an optional "-" and digits at the start of s; 0 when there are
// no digits (a lone "-" included).
std::size_t int_length(std::string_view s) {
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    const std::size_t first = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > first ? i : 0;
}

// Length of a real at the start of s: "-", digits with at most one ".", an
// exponent only when digits follow its letter (and sign). 0 without digits.
std::size_t float_length(std::string_view s) {
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (is_digit(s[i])) digits = true;
        else if (s[i] == '.' && !point) point = true;
        else break;
    }
    if (!digits) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t k = i + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        const std::size_t first = k;
        while (k < s.size() && is_digit(s[k])) ++k;
        if (k > first) i = k;
    }
    return i;
}

int to_int(std::string_view digits) {
    const std::string s(digits);
    errno = 0;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

float to_float(std::string_view number) {
    const std::string s(number);
    return std::strtof(s.c_str(), nullptr);
}

// One scan in progress.
class Scan {
public:
    Scan(parse_param& p, std::string_view pattern, va_list* args)
        : p_(p), pat_(pattern), args_(args),
          text_(p.ptr + p.off, static_cast<std::size_t>(p.length - p.off)) {}

    // Walks the pattern; afterwards len, done, assigned and matched are set.
    void run() {
        std::size_t pp = 0;
        bool failed = false;
        while (pp < pat_.size() && !failed) {
            MESS_print(kTrace, "     :%s:%.50s:\n", pat_.data() + pp, p_.ptr + p_.off + pos_);
            const char c = pat_[pp];
            if (c == ' ') {
                if (pos_ >= text_.size() || !is_space(text_[pos_])) { failed = true; break; }
                while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
                ++pp;
                continue;
            }
            if (c != '%') {
                if (pos_ >= text_.size() || text_[pos_] != c) { failed = true; break; }
                ++pos_;
                ++pp;
                continue;
            }
            Directive d;
            const std::size_t next = read_directive(pat_, pp + 1, d);
            if (next == std::string_view::npos) { failed = true; break; }
            if (!convert(d)) { failed = true; break; }
            pp = next;
        }
        p_.len = static_cast<int>(pos_);
        p_.done = failed ? 0 : 1;
        p_.assigned = assigned_;
        p_.matched = matched_;
    }

private:
    std::string_view rest() const { return text_.substr(pos_); }

    // The next destination of a storing directive, of the caller's type.
    template <class T>
    T* dest(const Directive& d) {
        if (!d.stores()) return nullptr;
        return va_arg(*args_, T*);
    }

    void store_text(const Directive& d, std::string_view s, bool terminate = true) {
        char* out = dest<char>(d);
        if (!out) return;
        if (!s.empty()) std::memcpy(out, s.data(), s.size());
        if (terminate) out[s.size()] = '\0';
        ++assigned_;
    }

    void take(std::size_t n) {
        pos_ += n;
        ++matched_;
    }

    // Takes a run of characters for which keep() holds, by the width rules:
    // exactly the width, or 1 to the width (at most cap characters).
    template <class Keep>
    bool run_of(const Directive& d, Keep keep, int cap = INT_MAX) {
        const std::string_view r = rest();
        const std::size_t most = static_cast<std::size_t>(std::min(d.limit(), cap));
        std::size_t n = 0;
        while (n < r.size() && n < most && keep(r[n])) ++n;
        if (n == 0) return false;
        if (d.exact() && n != static_cast<std::size_t>(d.width)) return false;
        store_text(d, r.substr(0, n));
        take(n);
        return true;
    }

    // A number field: its text (what is consumed) and the number inside it.
    struct NumberField {
        std::size_t length = 0;     // characters consumed; 0: no field
        std::string_view number;    // the number's own characters
        bool digits = false;        // the field holds digits
    };

    NumberField number_field(const Directive& d) const {
        const std::string_view r = rest();
        const bool padded = d.conv == 'D' || d.conv == 'F';
        const bool real = d.conv == 'f' || d.conv == 'F';
        const std::size_t most = std::min(static_cast<std::size_t>(d.limit()), r.size());
        const std::string_view w = r.substr(0, most);
        NumberField f;
        std::size_t i = 0;
        if (padded) while (i < w.size() && is_blank(w[i])) ++i;
        const std::size_t n = real ? float_length(w.substr(i)) : int_length(w.substr(i));
        if (n == 0) return f;
        f.digits = true;
        f.number = w.substr(i, n);
        i += n;
        if (padded) while (i < w.size() && is_blank(w[i])) ++i;
        f.length = i;
        return f;
    }

    bool number(const Directive& d) {
        const bool real = d.conv == 'f' || d.conv == 'F';
        const NumberField f = number_field(d);
        if (!f.digits) return missing_number(d, real);
        if (d.exact() && f.length != static_cast<std::size_t>(d.width)) return false;
        if (real) {
            float* out = dest<float>(d);
            if (out) { *out = to_float(f.number); ++assigned_; }
        } else {
            int* out = dest<int>(d);
            if (out) { *out = to_int(f.number); ++assigned_; }
        }
        take(f.length);
        return true;
    }

    // No digits: the missing-value text, when it stands here, gives -9999;
    // otherwise the directive is passed over, though its destination is
    // still used up so that later values reach the right places.
    bool missing_number(const Directive& d, bool real) {
        if (!d.has_missing) return false;
        const std::size_t n = std::min(d.missing.size(), static_cast<std::size_t>(d.limit()));
        const std::string_view r = rest();
        const bool here = r.size() >= n && r.substr(0, n) == d.missing.substr(0, n);
        if (real) {
            float* out = dest<float>(d);
            if (here && out) { *out = kMissingFloat; ++assigned_; }
        } else {
            int* out = dest<int>(d);
            if (here && out) { *out = kMissingInt; ++assigned_; }
        }
        if (here) take(n);
        return true;
    }

    bool alternatives(const Directive& d) {
        const std::string_view r = rest();
        std::size_t start = 0;
        while (start <= d.inner.size()) {
            std::size_t bar = d.inner.find('|', start);
            if (bar == std::string_view::npos) bar = d.inner.size();
            const std::string_view alt = d.inner.substr(start, bar - start);
            const bool fits = d.exact() ? alt.size() == static_cast<std::size_t>(d.width)
                                        : !alt.empty() && alt.size() <= static_cast<std::size_t>(d.limit());
            if (fits && r.substr(0, alt.size()) == alt) {
                store_text(d, alt);
                take(alt.size());
                return true;
            }
            start = bar + 1;
        }
        if (d.has_missing) {
            std::size_t n = 0;
            while (n < r.size() && n < d.missing.size() && r[n] == d.missing[n]) ++n;
            store_text(d, std::string_view());
            take(n);
            return true;
        }
        if (d.upto && !d.has_width) {
            dest<char>(d);  // nothing stored, but the destination is used up
            ++matched_;
            return true;
        }
        return false;
    }

    bool convert(const Directive& d) {
        switch (d.conv) {
        case 'n': {
            int* out = dest<int>(d);
            if (out) { *out = static_cast<int>(pos_); ++assigned_; }
            ++matched_;
            return true;
        }
        case '(': return alternatives(d);
        case '[': {
            const bool negate = !d.inner.empty() && d.inner[0] == '^';
            const std::string_view set = negate ? d.inner.substr(1) : d.inner;
            return run_of(d, [&](char c) { return in_set(set, c) != negate; });
        }
        case 'A': return run_of(d, is_letter);
        case 's': return run_of(d, [](char c) { return !is_space(c); }, kWordMax);
        case 'S': return run_of(d, [](char) { return true; });
        case 'c': {
            const std::size_t n = static_cast<std::size_t>(d.has_width ? d.width : 1);
            const std::string_view r = rest();
            if (n == 0 || r.size() < n) return false;
            store_text(d, r.substr(0, n), false);
            take(n);
            return true;
        }
        case 'N': return run_of(d, is_digit);
        case 'w': return run_of(d, is_space);
        case 'W': return run_of(d, [](char c) { return is_space(c) && c != '\n'; });
        case 'd':
        case 'D':
        case 'f':
        case 'F': return number(d);
        default: return false;  // not a conversion: the scan stops here
        }
    }

    parse_param& p_;
    std::string_view pat_;
    va_list* args_;
    std::string_view text_;  // from the offset to the end
    std::size_t pos_ = 0;    // characters consumed
    int assigned_ = 0;
    int matched_ = 0;
};

bool valid(const parse_param* p) { return p && p->ptr && p->length >= 0; }

// Offset inside the text, for the accessors that hand out a position.
int clamp_off(const parse_param* p, int off) {
    if (off < 0) return 0;
    return off > p->length ? p->length : off;
}

}  // namespace

extern "C" {

int scanp_set(parse_param* p, char* text) {
    if (!p) return 0;
    p->ptr = text;
    p->length = text ? static_cast<int>(strnlen(text, INT_MAX)) : 0;
    p->off = 0;
    p->len = p->assigned = p->matched = p->done = 0;
    return 1;
}

int scanp_get_off(parse_param* p) { return p ? p->off : 0; }

int scanp_off(parse_param* p, int off) {
    if (!p) return 0;
    p->off = off;
    return p->off;
}

int scanp_inc_off(parse_param* p, int n) {
    if (!p) return 0;
    p->off += n;
    return p->off;
}

int scanp_inc(parse_param* p) {
    if (!p) return 0;
    p->off += p->len;
    return p->off;
}

char* scanp_str(parse_param* p) {
    if (!valid(p)) return nullptr;
    return p->ptr + clamp_off(p, p->off);
}

int scanp_char(parse_param* p, int n) {
    if (!valid(p)) return 0;
    const long long at = static_cast<long long>(p->off) + n;
    if (at < 0 || at >= p->length) return 0;
    return static_cast<unsigned char>(p->ptr[at]);
}

int scanp_replace(parse_param* p, int n, int c) {
    if (!valid(p)) return 0;
    const long long at = static_cast<long long>(p->off) + n;
    if (at < 0 || at >= p->length) return 0;
    p->ptr[at] = static_cast<char>(c);
    return 1;
}

int scanp_search(parse_param* p, const char* text) {
    if (!valid(p) || !text) return 0;
    const std::string_view line(p->ptr, static_cast<std::size_t>(p->length));
    const std::size_t at = line.find(text);
    if (at == std::string_view::npos) return 0;
    p->off = static_cast<int>(at);
    return 1;
}

int scanp_print(parse_param* p) {
    if (!valid(p)) return 0;
    std::printf("scanp:%s:%d:%d:%d:%d\n", p->ptr + clamp_off(p, p->off), p->len, p->done,
                p->assigned, p->matched);
    return 1;
}

int scanp(parse_param* p, const char* pattern, ...) {
    if (!valid(p) || !pattern || !*pattern || p->off < 0 || p->off >= p->length) {
        if (p) p->len = p->assigned = p->matched = p->done = 0;
        return -1;
    }
    va_list args;
    va_start(args, pattern);
    Scan scan(*p, pattern, &args);
    scan.run();
    va_end(args);
    MESS_print(kTrace, "SCANP:%.50s:%s:%d:%d:%d:%d:%d\n", p->ptr + p->off, pattern, p->off, p->len,
               p->done, p->assigned, p->matched);
    return p->matched;
}

}  // extern "C"

// Command-line helpers of the package's commands: see cli.h.
#include "cli.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

namespace zor::cli {
namespace {

// Process-wide state, shared by start() and the query functions. texts is a deque because adding
// to its end never moves the strings already kept, so pointers handed to the option table stay
// valid.
struct State {
    std::string name = "zor";
    std::deque<std::string> texts;    // names and variables the table points at
    std::vector<std::string> args;    // the command line after aliases
    // Points into args and must be rebuilt whenever args changes. It ends with a null pointer, as
    // argv does.
    std::vector<const char*> argv;    // kept by reference by the store
    // The option table handed to RES_decode, ended by a zeroed entry.
    std::vector<RES_defobj> table;
};

State& state() {
    static State s;
    return s;
}

// The returned pointer lives as long as the process.
const char* keep(std::string text) { return state().texts.emplace_back(std::move(text)).c_str(); }

// ASCII comparison that ignores case. The cast to unsigned char keeps tolower defined for bytes
// above 127.
bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "-x..." or "--x...": an option word of the package's grammar.
bool is_option(const char* a) {
    if (a == nullptr || a[0] != '-') return false;
    if (is_letter(a[1])) return true;
    return a[1] == '-' && is_letter(a[2]);
}

// Drops one or two leading dashes. *eq gets the '=' or null: "--out=x" gives "out", with *eq
// pointing at "=x".
std::string_view option_name(const char* a, const char** eq) {
    const char* p = a + (a[1] == '-' ? 2 : 1);
    const char* e = std::strchr(p, '=');
    *eq = e;
    return e ? std::string_view(p, static_cast<std::size_t>(e - p)) : std::string_view(p);
}

// The message is cut at 2047 characters and prefixed with the command's name.
void vprint(M_type kind, const char* format, std::va_list ap) {
    char buf[2048];
    std::vsnprintf(buf, sizeof buf, format, ap);
    MESS_print(kind, "%s: %s", state().name.c_str(), buf);
}

}  // namespace

// Order matters here. The name and message levels are set before anything can print, aliases are
// applied before argv is built, and the table is filled before RES_decode reads the command line.
Start start(const Command& cmd, int argc, const char* const* argv) {
    State& st = state();
    st.name = cmd.name;
    // Library notices and details stay off the screen unless asked for.
    MESS_set(0, M_PRINT | M_ERROR | M_WARN);
    FLAG_reset(FLAG_UNSET);

    st.args.clear();
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i] ? argv[i] : "";
        // Only single-dash options after argv[0] are renamed, and an "=value" suffix is kept. With
        // an alias from "o" to "out", "-o=x" becomes "-out=x".
        if (i > 0 && a.size() > 1 && a[0] == '-' && is_letter(a[1])) {
            const std::size_t eq = a.find('=');
            const std::string word = a.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
            // Each alias is compared with the original word, so when several match, the last one
            // in the list wins.
            for (const Alias& al : cmd.aliases)
                if (word == al.from) a = std::string("-") + al.to + (eq == std::string::npos ? "" : a.substr(eq));
        }
        st.args.push_back(std::move(a));
    }
    st.argv.clear();
    for (const std::string& a : st.args) st.argv.push_back(a.c_str());
    st.argv.push_back(nullptr);

    // These four common keys come first in every command, and the command's own keys are appended
    // without duplicates.
    std::vector<res_type> keys = {RES_help, RES_batch, RES_message, RES_file_path};
    for (res_type k : cmd.keys)
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    st.table.clear();
    auto add = [&](RES_defobj e) {
        // One slot below RES_MAX_DEFOBJ stays free for the zeroed entry that ends the table.
        if (st.table.size() < RES_MAX_DEFOBJ - 1) st.table.push_back(e);
        else error("too many options; %s ignored\n", e.def ? e.def : "?");
    };
    for (res_type k : keys) {
        RES_defobj e{};
        RES_enter(&e, k);
        add(e);
    }
    for (const Option& o : cmd.own) {
        RES_defobj e{};
        // The environment variable for a command's own option is "zor" followed by its name, kept
        // in texts for the table to point at.
        RES_fill_obj(&e, o.name, keep(std::string("zor") + o.name), o.option, o.cvt, nullptr, nullptr);
        add(e);
    }
    for (res_type k : cmd.positional) {
        RES_defobj e{};
        RES_enter(&e, k);
        add(e);
    }
    st.table.push_back(RES_defobj{});
    RES_decode(st.argv[0], "Zor", static_cast<int>(st.args.size()), st.argv.data(), st.table.data());
    // zortz, when set, takes effect before any date is handled.
    if (const char* tz = std::getenv("zortz")) DATE_set_TZ(tz);

    if (!FLAG_help()) return Start::run;
    // RES_help_print takes lists ended by RES_null, so copies are ended that way.
    std::vector<res_type> klist = keys, plist = cmd.positional;
    klist.push_back(RES_null);
    plist.push_back(RES_null);
    MESS_print(M_PRINT, "%s: %s\n", cmd.name, cmd.purpose);
    RES_help_print(cmd.name, klist.data(), plist.data());
    if (!cmd.own.empty()) MESS_print(M_PRINT, "Command options...\n");
    for (const Option& o : cmd.own) MESS_print(M_PRINT, " %-10s  %s\n", o.shown, o.help);
    if (cmd.notes != nullptr) MESS_print(M_PRINT, "%s", cmd.notes);
    return Start::help;
}

const char* name() { return state().name.c_str(); }

const char* value(const char* resource) { return RES_get(resource); }

// Unset gives dflt, and an empty value, as a bare option leaves it, means true. yes/y/true/on/1
// and no/n/false/off/0 are matched in any case, and any other text gives dflt; "Off" gives false.
bool flag(const char* resource, bool dflt) {
    const char* v = RES_get(resource);
    if (v == nullptr) return dflt;
    if (*v == '\0') return true;
    const std::string_view s(v);
    for (const char* t : {"yes", "y", "true", "on", "1"})
        if (ieq(s, t)) return true;
    for (const char* f : {"no", "n", "false", "off", "0"})
        if (ieq(s, f)) return false;
    return dflt;
}

// Collects every occurrence of the option, as "-opt=v" or "-opt v". Only when none is given is the
// resource's value split at newlines: "a\nb" gives {"a", "b"}, and "a\n" gives {"a"}.
std::vector<std::string> values(const char* option, const char* resource) {
    const State& st = state();
    std::vector<std::string> out;
    for (std::size_t i = 1; i < st.args.size(); ++i) {
        const char* a = st.args[i].c_str();
        if (std::strcmp(a, "--") == 0 || !is_option(a)) continue;
        const char* eq = nullptr;
        const std::string_view nm = option_name(a, &eq);
        // The next word counts as a value only for a form without "=" and only when that word is
        // not itself an option.
        const bool next = eq == nullptr && i + 1 < st.args.size() && !is_option(st.args[i + 1].c_str());
        if (!ieq(nm, option)) continue;
        if (eq) out.emplace_back(eq + 1);
        else if (next) out.push_back(st.args[++i]);
    }
    if (!out.empty()) return out;
    if (const char* v = RES_get(resource); v != nullptr && *v != '\0') {
        std::string_view s(v);
        while (!s.empty()) {
            const std::size_t nl = s.find('\n');
            out.emplace_back(s.substr(0, nl));
            if (nl == std::string_view::npos) break;
            s.remove_prefix(nl + 1);
        }
    }
    return out;
}

std::vector<std::string> words(const char* resource) {
    std::vector<std::string> out;
    int n = 0;
    char** v = nullptr;
    // Null entries become empty strings, and the parsed array is freed once copied.
    RES_getvals(resource, &n, &v);
    for (int i = 0; i < n; ++i) out.emplace_back(v[i] ? v[i] : "");
    if (v) free_parsed_array(n, v);
    return out;
}

bool parse_int(std::string_view text, long& out) {
    if (text.empty()) return false;
    const char* b = text.data();
    // from_chars rejects a '+' sign, so one is skipped here. A lone "+" then leaves an empty
    // range, which fails.
    if (*b == '+') ++b;
    const auto [p, ec] = std::from_chars(b, text.data() + text.size(), out);
    // Fails on overflow and on any unconsumed character.
    return ec == std::errc() && p == text.data() + text.size();
}

bool parse_double(std::string_view text, double& out) {
    if (text.empty()) return false;
    // The copy gives strtod a NUL-terminated text.
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    // ERANGE catches overflow such as "1e999", and isfinite rejects the "nan" and "inf" texts that
    // strtod accepts.
    return end == s.c_str() + s.size() && errno != ERANGE && std::isfinite(out);
}

namespace {
void flush_text(std::string& t) {
    if (t.empty()) return;
    MESS_print(M_PRINT, "%s", t.c_str());
    t.clear();
}
// Output gathered by print() until flush() sends it on, as larger MESS_print calls.
struct Held {
    std::string text;
};
Held& held() {
    static Held h;
    return h;
}
}  // namespace

// Formats into a stack buffer first. A longer result is formatted again into a string of exactly
// its size, which needs a fresh va_start because the first pass used up ap.
void print(const char* format, ...) {
    std::string& t = held().text;
    char buf[1024];
    std::va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof buf) {
        t.append(buf, static_cast<std::size_t>(n));
    } else {
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        va_start(ap, format);
        std::vsnprintf(big.data(), big.size(), format, ap);
        va_end(ap);
        // Drops the slot that held vsnprintf's terminating NUL.
        big.pop_back();
        t += big;
    }
    // Held text is sent at 64 KiB. Callers must call flush() at the end, or the rest stays
    // unprinted.
    if (t.size() >= 65536) flush();
}

void flush() { flush_text(held().text); }

void error(const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    vprint(M_ERROR, format, ap);
    va_end(ap);
}

void warn(const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    vprint(M_WARN, format, ap);
    va_end(ap);
}

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

Progress::Progress(const char* what) : what_(what), start_(now()), tty_(isatty(STDERR_FILENO) != 0) {}

Progress::~Progress() { done(); }

// Draws only when standard error is a terminal: nothing in the first second, then at most ten
// times a second.
void Progress::update(long items, long total, std::uint64_t bytes) {
    if (!tty_) return;
    const double t = now();
    if (t - start_ < 1.0 || t - last_ < 0.1) return;
    last_ = t;
    shown_ = true;
    const double mb = static_cast<double>(bytes) / 1048576.0;
    // The carriage return makes each update overwrite the previous one on the same line.
    if (total > 0)
        std::fprintf(stderr, "\r%s: %s %ld of %ld, %.1f MB read ", state().name.c_str(), what_, items, total, mb);
    else
        std::fprintf(stderr, "\r%s: %s %ld, %.1f MB read ", state().name.c_str(), what_, items, mb);
    std::fflush(stderr);
}

void Progress::done() {
    if (!shown_) return;
    shown_ = false;
    // Returns to the line's start and erases it with the ANSI erase-line sequence, leaving no
    // partial progress text.
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}

std::string csv(std::string_view text) {
    const bool quote = text.find_first_of(",\"\n\r") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string json(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\u%04x", u);
                    out += b;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// -9999 is treated as missing, like NaN and infinity.
std::string number(double v, const char* missing) {
    if (!std::isfinite(v) || v == -9999.0) return missing;
    char buf[40];
    // The fewest digits that read back to the same float.
    for (int prec = 6; prec <= 9; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (static_cast<float>(std::strtod(buf, nullptr)) == static_cast<float>(v)) break;
    }
    return buf;
}

OutFile::~OutFile() {
    // Standard output is never closed here, only a file this object opened.
    if (f_ && !std_) std::fclose(f_);
}

bool OutFile::open(const std::string& path, bool binary) {
    path_ = path;
    // An empty path or "-" means standard output.
    if (path.empty() || path == "-") {
        f_ = stdout;
        std_ = true;
        return true;
    }
    f_ = std::fopen(path.c_str(), binary ? "wb" : "w");
    if (f_ == nullptr) {
        error("cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Returns true when nothing is open. Otherwise it reports an earlier write error or a failed close
// or flush, and on failure removes the partial file, never standard output.
bool OutFile::close() {
    if (f_ == nullptr) return true;
    bool ok = std::ferror(f_) == 0;
    if (std_) ok = std::fflush(f_) == 0 && ok;
    else ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    if (!ok) {
        error("cannot write %s\n", std_ ? "standard output" : path_.c_str());
        if (!std_) std::remove(path_.c_str());
    }
    return ok;
}

}  // namespace zor::cli

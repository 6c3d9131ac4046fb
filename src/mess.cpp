// Message output: every text the package shows passes MESS_print, which
// filters it by the message level and copies it to the program's output file,
// the message file chosen by the "-me" setting string and the screen.
// Errors and warnings go to standard error, everything else to standard output.
#include "zor.h"
#include "entry_priv.h"
#include "zorresrc.h"
#include "zor_internal.h"
#include "mess_priv.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr M_type kStartLevel = 0xFFFFF;  // print through out2
constexpr int kDefaultLines = 22;
constexpr std::size_t kNameSize = 160;   // message file name: 159 characters

// A stream obtained from FILE_open: a standard stream is borrowed, a pipe is
// closed with pclose (which waits for its command), anything else with
// fclose. A stream that failed a write is written no more.
struct Stream {
    std::FILE* fp = nullptr;  // null when none is open
    bool pipe = false;        // opened from a "|command" name
    bool failed = false;      // a write or the close failed
    int error = 0;            // the system error of the failure
    std::string name;         // for warnings

    // False when the file could not be opened (errno tells why).
    bool open(const char* file, const char* access) {
        close();
        name = file != nullptr ? file : "";
        errno = 0;
        fp = FILE_open(file, access);
        pipe = fp != nullptr && file != nullptr && file[0] == '|';
        failed = false;
        error = fp == nullptr ? errno : 0;
        return fp != nullptr;
    }
    // False when something written to it was lost.
    bool close() {
        if (fp == nullptr) return true;
        bool ok = true;
        if (fp == stdin || fp == stdout || fp == stderr) {
            ok = std::fflush(fp) == 0;
        } else if (pipe) {
            ok = pclose(fp) != -1;
        } else {
            ok = std::fclose(fp) == 0;
        }
        if (!ok && !failed) {
            failed = true;
            error = errno;
        }
        fp = nullptr;
        pipe = false;
        return !failed;
    }
    // False when the text could not be written (now or before).
    bool write(const std::string& text) {
        if (fp == nullptr || failed) return false;
        if (std::fwrite(text.data(), 1, text.size(), fp) != text.size() || std::fflush(fp) != 0) {
            failed = true;
            error = errno;
            return false;
        }
        return true;
    }
};

struct MessState {
    M_type level = kStartLevel;  // current message level
    int set = 0;                 // explicit settings made so far
    int out = 1;                 // 1 screen, 0 file only, -1 screen + stamped file, 2 file per message
    Stream pfile;                // message file from the setting string
    char filename[kNameSize] = "";  // its name, reopened per message in mode 2
    Stream ofile;                // additional output file of the program
    int page = 1;                // 2 paging, 0 no pause ever, 1 pause only on request
    int lines = 0;               // lines shown since the last pause
    int max_lines = kDefaultLines;  // lines per screenful
    bool from_file = false;      // the setting being applied came from a defaults file
    bool file_warned = false;    // the message file's failure has been reported
    bool lost = false;           // a message passed the level but reached no destination
    int screen_error = 0;        // first system error writing standard output
};

MessState& state() {
    static MessState s;
    return s;
}

// The mask with every bit below its highest set bit also set.
M_type fill_below(M_type level) {
    if (level == 0) return 0;
    M_type top = 0x80000000U;
    while ((top & level) == 0) top >>= 1;
    return top | (top - 1);
}

int lower(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c); }

// True when text begins with word, compared without regard to case.
bool starts_with(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[i]) != lower(word[i])) return false;
    return true;
}

bool equals(std::string_view text, std::string_view word) {
    return text.size() == word.size() && starts_with(text, word);
}

// The text of item from position pos on (empty when the item is shorter).
std::string_view tail(std::string_view item, std::size_t pos) {
    return pos < item.size() ? item.substr(pos) : std::string_view();
}

// Reports, once, a message file that failed; what it should have received
// is lost.
void message_file_failed(const Stream& f, const char* who, const char* what) {
    MessState& s = state();
    s.lost = true;
    if (s.file_warned) return;
    s.file_warned = true;
    // Shown on the screen even when messages were to go to the file alone.
    const int out = s.out;
    s.out = 1;
    MESS_print(zor::kind::kWarn, "%s: cannot %s message file %s: %s\n", who, what,
               zor::detail::printable(f.name).c_str(), std::strerror(f.error));
    s.out = out;
}

// Chooses the message file: opened now under its whole name, or, in mode 2
// (access null), only kept (at most 159 characters) for opening per message.
// An item without a name changes nothing: an empty name would otherwise open
// standard output as the file and show every message twice.
void choose_file(std::string_view item, std::string_view name, const char* access, int out) {
    MessState& s = state();
    if (name.empty()) {
        MESS_print(zor::kind::kWarn, "MESS_set_str: no message file named in %s\n",
                   zor::detail::printable(item).c_str());
        return;
    }
    if (s.from_file && name[0] == '|') {
        // A value read from a file never names a command to run.
        MESS_print(zor::kind::kWarn, "MESS_set_str: a message file from a defaults file may not be a command: %s\n",
                   zor::detail::printable(name).c_str());
        return;
    }
    if (!s.pfile.close()) message_file_failed(s.pfile, "MESS_print", "write");
    s.file_warned = false;
    const bool whole = zor::detail::copy_bounded(s.filename, sizeof s.filename, name);
    s.out = out;
    if (access != nullptr) {
        if (!s.pfile.open(std::string(name).c_str(), access))
            message_file_failed(s.pfile, "MESS_set_str", "open");
    } else if (!whole) {
        MESS_print(zor::kind::kWarn, "MESS_set_str: message file name cut to %d characters: %s\n",
                   static_cast<int>(kNameSize - 1), zor::detail::printable(s.filename).c_str());
    }
}

// The mask named by a level word (without its sign).
M_type group_mask(std::string_view word) {
    struct Group { const char* word; M_type mask; };
    static constexpr Group kGroups[] = {
        {"none", 0},          {"print", M_PRINT},  {"error", M_ERROR},
        {"warn", M_WARN},     {"mess", M_MESS},    {"out1", M_OUT1},
        {"out2", M_OUT2},     {"out3", M_OUT3},    {"out4", M_OUT4},
        {"debug", M_DEBUG},
    };
    for (const Group& g : kGroups)
        if (starts_with(word, g.word)) return g.mask;
    return 0;
}

bool known_group(std::string_view word) {
    static constexpr const char* kWords[] = {"none", "print", "error", "warn", "mess",
                                             "out1", "out2",  "out3",  "out4", "debug"};
    for (const char* w : kWords)
        if (starts_with(word, w)) return true;
    return false;
}

void apply_level_word(std::string_view item) {
    const std::string_view whole = item;
    int oper = 0;  // set
    if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
        oper = item[0] == '+' ? 1 : -1;
        item.remove_prefix(1);
    }
    // Told before it applies: an unknown word without a sign silences
    // everything, this warning included.
    if (!known_group(item))
        MESS_print(zor::kind::kWarn, "MESS_set_str: unknown message setting: %s\n", zor::detail::printable(whole).c_str());
    M_type mask = group_mask(item);
    if (!item.empty()) {
        switch (item.back()) {
            case 'a': mask &= M_SUB_A; break;
            case 'b': mask &= M_SUB_B; break;
            case 'c': mask &= M_SUB_C; break;
            case 'd': mask &= M_SUB_D; break;
            default: break;
        }
    }
    MessState& s = state();
    if (oper == 0) s.level = fill_below(mask);
    else if (oper == 1) s.level |= mask;
    else s.level &= ~mask;
}

void apply_item(std::string_view item) {
    MessState& s = state();
    if (starts_with(item, "@fi")) {
        choose_file(item, tail(item, 4), "a", -1);
    } else if (starts_with(item, "+fi")) {
        choose_file(item, tail(item, 4), "a", 1);
    } else if (starts_with(item, "-fi")) {
        choose_file(item, tail(item, 4), "w", 1);
    } else if (starts_with(item, "dfi")) {
        choose_file(item, tail(item, 4), nullptr, 2);
    } else if (starts_with(item, "fi")) {
        choose_file(item, tail(item, 3), "a", 0);
    } else if (equals(item, "nopage")) {
        s.page = 0;
    } else if (equals(item, "page")) {
        s.page = 2;
    } else if (starts_with(item, "line")) {
        const std::string number(tail(item, 5));
        long n = std::strtol(number.c_str(), nullptr, 10);
        if (n > INT_MAX) n = INT_MAX;
        s.max_lines = n > 0 ? static_cast<int>(n) : kDefaultLines;
    } else {
        apply_level_word(item);
    }
}

// Formats a message once, so that every destination gets the same text.
std::string format_message(const char* format, va_list args) {
    std::string text;
    if (format == nullptr) return text;
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return text;
    if (static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
        return text;
    }
    try {
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, args);
        text.assign(big.data(), static_cast<std::size_t>(n));
    } catch (...) {
        text.assign(small, sizeof small - 1);  // out of memory: keep what fits
    }
    return text;
}

// Lines a message fills: its newlines, wherever they came from (the format
// or the texts printed through it), so that every module pages alike.
int count_newlines(const std::string& text) {
    int n = 0;
    for (const char c : text)
        if (c == '\n') ++n;
    return n;
}

int print_text(M_type kind, const std::string& text) {
    MessState& s = state();
    bool delivered = false;
    if (s.ofile.fp != nullptr) {
        if (s.ofile.write(text))
            delivered = true;
        else
            message_file_failed(s.ofile, "MESS_print", "write");
    }
    if (s.out == 2 && s.filename[0] != '\0' && !s.pfile.open(s.filename, "a"))
        message_file_failed(s.pfile, "MESS_print", "open");
    if (s.pfile.fp != nullptr) {
        std::string line;
        if (s.out == -1) {
            char stamp[DATE_STR_SIZE] = "";
            DATE_get_current_str(stamp);
            line = std::string(stamp) + " -- ";
        }
        line += text;
        if (s.pfile.write(line))
            delivered = true;
        else
            message_file_failed(s.pfile, "MESS_print", "write");
    }
    if (s.out == 2 && !s.pfile.close()) message_file_failed(s.pfile, "MESS_print", "write");
    if (s.out == 0) {
        if (!delivered) s.lost = true;
        return 0;
    }
    std::FILE* screen = (kind & (M_ERROR | M_WARN)) ? stderr : stdout;
    if (std::fwrite(text.data(), 1, text.size(), screen) != text.size() || std::fflush(screen) != 0) {
        if (screen != stdout)
            s.lost = true;  // nowhere left to say so; the status tells
        else if (s.screen_error == 0)
            s.screen_error = errno != 0 ? errno : EIO;
    }
    if (s.page == 2) {
        s.lines += count_newlines(text);
        if (s.lines > s.max_lines) MESS_hold(kind, "Press return to continue\n");
    }
    return 1;
}

}  // namespace

namespace zor::detail {

int finish_output(int status) {
    MessState& s = state();
    try {
        if (!s.pfile.close()) message_file_failed(s.pfile, "MESS_print", "write");
        if (!s.ofile.close()) message_file_failed(s.ofile, "MESS_print", "write");
        s.out = 1;
        s.filename[0] = '\0';
        const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
        if (out_failed || s.screen_error != 0) {
            const int err = s.screen_error != 0 ? s.screen_error : (errno != 0 ? errno : EIO);
            char prog[RES_PROGNAME_LEN];
            prog[0] = '\0';
            RES_get_progname(prog);
            MESS_print(zor::kind::kError, "%s: write error: %s\n", prog[0] ? prog : "zor", std::strerror(err));
            s.lost = true;
        }
        if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0) s.lost = true;
    } catch (...) {
        s.lost = true;
    }
    return (s.lost && status == 0) ? 1 : status;
}

void mess_set_str_from_file(const char* str) {
    MessState& s = state();
    s.from_file = true;
    MESS_set_str(str);
    s.from_file = false;
}

void mess_reset() {
    MessState& s = state();
    s.pfile.close();
    s.ofile.close();
    s = MessState{};
}

}  // namespace zor::detail

extern "C" {

int MESS_print(M_type kind, const char* format, ...) {
    if ((kind & state().level) == 0) return 0;
    try {
        va_list args;
        va_start(args, format);
        const std::string text = format_message(format, args);
        va_end(args);
        return print_text(kind, text);
    } catch (...) {
        return 0;
    }
}

int MESS_set(int oper, M_type level) {
    MessState& s = state();
    if (oper <= 4) ++s.set;
    if (oper >= 16 && s.set != 0) return 0;
    switch (oper) {
        case 0: case 10: case 20: s.level = fill_below(level); break;
        case 1: case 11: case 21: s.level |= level; break;
        case -1: case 9: case 19: s.level &= ~level; break;
        default: break;
    }
    return 0;
}

int MESS_set_str(const char* str) {
    ++state().set;
    int argc = 0;
    char** argv = nullptr;
    if (parse_string(str, ',', &argc, &argv) != 0) return 0;
    try {
        // Every item counts as written: an empty item or one with blanks
        // around it is an unknown level word.
        for (int i = 0; i < argc; ++i) apply_item(argv[i] != nullptr ? argv[i] : "");
    } catch (...) {
    }
    free_parsed_array(argc, argv);
    return 0;
}

M_type MESS_get(void) { return state().level; }

int MESS_check(M_type level) { return (level & state().level) ? 1 : 0; }

int MESS_check_set(void) { return state().set; }

int MESS_get_max_lines(void) { return state().max_lines; }

int MESS_file(const char* filename, const char* access) {
    Stream& f = state().ofile;
    f.close();
    if (filename != nullptr && access != nullptr) f.open(filename, access);
    return 0;
}

int MESS_file_close(void) {
    state().ofile.close();
    return 0;
}

int MESS_set_out(int value) {
    state().out = value;
    return 0;
}

int MESS_set_page(int value) {
    state().page = value;
    return 0;
}

int MESS_hold(M_type kind, const char* mess) {
    MessState& s = state();
    if ((kind & s.level) == 0 || s.out == 0 || s.page == 0) return 0;
    if (FLAG_batch()) return 0;
    std::FILE* screen = ((kind & M_ERROR) && (kind & M_WARN)) ? stderr : stdout;
    std::fprintf(screen, "%s", mess != nullptr ? mess : "");
    std::fflush(screen);
    std::getchar();
    s.lines = 0;
    return 0;
}

int MESS_print_prog(const char* title) {
    MESS_print(zor::kind::kMess, "      %s (Ver %s)\n\n", title != nullptr ? title : "", ZOR_version());
    return 0;
}

}  // extern "C"

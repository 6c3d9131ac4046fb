// File names and opening: one notion of a file name for the whole library
// (standard-stream aliases, "|command" pipes, "~" home names, full paths and
// names relative to a caller's directory), directory creation before writing,
// the overwrite policy for output files and the package's file magics.  The
// path operations never print or end the program; results tell the caller.
// Also here: listing files that match a pattern, the choice of the input
// file and the iterator over a dated file set, which stand on the
// convention module (files_conv.cpp) through its public procedures.
#include "zor.h"
#include "zorresrc.h"
#include "zor_internal.h"
#include "files_priv.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using zor::files_priv::clamp_int;
using zor::files_priv::read_number;

using zor::detail::iequal;
using zor::detail::istarts;

using zor::detail::copy_bounded;
using zor::detail::view;

constexpr int kMissing = -9999;

struct FilesState {
    int share_mode = 0;  // sharing mode stored by ZOR_share; nothing consults it
    int retry = 4;       // prompts before an interactive file choice gives up

    // File-set iterator.
    Date first_date = {kMissing, kMissing, kMissing, kMissing, kMissing, kMissing, kMissing, 0};
    int secs = 0;                    // position from first_date, seconds
    int nsecs = 0;                   // span of the running set, seconds
    int offset = 0;                  // step between files, seconds
    int skip = 0;                    // requested step, seconds
    int num_hour = 0;                // span from the resources, seconds
    int def_hours = 0;               // default span, seconds
    int file_ind = 0;                // next name of the list
    std::vector<std::string> names;  // names from the resource "filename"
};

FilesState& state() {
    static FilesState s;
    return s;
}

bool is_stdio(std::string_view f) {
    return f.empty() || f == "-" || iequal(f, "std") || iequal(f, "stdn");
}

bool is_fullpath(std::string_view f) {
    return !f.empty() && (f[0] == '/' || f[0] == '.' || f[0] == '~');
}

// "~" and "~user" names become the home directory from the password
// database; anything else, or a user that is not known, stays as it is.
std::string expand_user(std::string_view file) {
    if (file.empty() || file[0] != '~') return std::string(file);
    const std::size_t slash = file.find('/');
    const std::string user(file.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    const struct passwd* pw = user.empty() ? getpwuid(getuid()) : getpwnam(user.c_str());
    if (pw == nullptr || pw->pw_dir == nullptr) return std::string(file);
    std::string out = pw->pw_dir;
    if (slash != std::string_view::npos) out.append(file.substr(slash));
    return out;
}

std::string join_path(std::string_view path, std::string_view file) {
    if (is_stdio(file) || is_fullpath(file)) return std::string(file);
    std::string out(path);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(file);
    return out;
}

bool stat_entry(const char* file, struct stat* st) {
    const std::string name = expand_user(view(file));
    return ::stat(name.c_str(), st) == 0;
}

// Creates the directories of dir (already with forward slashes); the last
// `flag` components are not created.  Failures of mkdir are ignored: an
// existing directory is no error and anything else shows at the open.
void make_dirs(const std::string& dir, int flag) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = dir.find('/', start);
        if (pos == std::string::npos) {
            parts.push_back(dir.substr(start));
            break;
        }
        parts.push_back(dir.substr(start, pos - start));
        start = pos + 1;
    }
    // A trailing "/" gives no extra component, as the string splitter drops
    // trailing empty fields.
    while (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    long visit = static_cast<long>(parts.size()) - flag;
    if (visit > static_cast<long>(parts.size())) visit = static_cast<long>(parts.size());
    std::string buf;
    for (long i = 0; i < visit; ++i) {
        const std::string& c = parts[static_cast<std::size_t>(i)];
        if (c.empty()) {
            if (buf.empty() || buf.back() != '/') buf.push_back('/');
            continue;
        }
        buf += c;
        buf.push_back('/');
        ::mkdir(buf.c_str(), 0755);
    }
}

struct Magic {
    const char* text;
    int kind;
};
constexpr Magic kMagics[] = {
    {"ZORSFC", FILE_KIND_SFC},   {"ZORUPA", FILE_KIND_UPA},    {"ZORRAW", FILE_KIND_RAW},
    {"ZORGRID", FILE_KIND_GRID}, {"ZORMETA", FILE_KIND_META}, {"ZORIMG", FILE_KIND_IMAGE},
};

// Lays names out across the lines as "ls -x" does: as many columns as fit
// the line, each as wide as its longest name plus two, tab stops every 8.
std::vector<std::string> layout_across(const std::vector<std::string>& names, std::size_t line_length) {
    std::vector<std::string> lines;
    if (names.empty()) return lines;
    constexpr std::size_t kMinColumn = 3;
    const std::size_t max_idx = std::max<std::size_t>(1, line_length / kMinColumn);
    const std::size_t max_cols = std::min(max_idx, names.size());
    struct Info {
        bool valid = true;
        std::size_t line_len = 0;
        std::vector<std::size_t> col;
    };
    std::vector<Info> info(max_cols);
    for (std::size_t i = 0; i < max_cols; ++i) {
        info[i].line_len = (i + 1) * kMinColumn;
        info[i].col.assign(i + 1, kMinColumn);
    }
    for (std::size_t f = 0; f < names.size(); ++f) {
        const std::size_t len = names[f].size();
        for (std::size_t i = 0; i < max_cols; ++i) {
            Info& c = info[i];
            if (!c.valid) continue;
            const std::size_t idx = f % (i + 1);
            const std::size_t real = len + (idx == i ? 0 : 2);
            if (c.col[idx] < real) {
                c.line_len += real - c.col[idx];
                c.col[idx] = real;
                c.valid = c.line_len < line_length;
            }
        }
    }
    std::size_t cols = max_cols;
    while (cols > 1 && !info[cols - 1].valid) --cols;
    const std::vector<std::size_t>& width = info[cols - 1].col;
    auto indent = [](std::string& out, std::size_t from, std::size_t to) {
        while (from < to) {
            if (to / 8 > (from + 1) / 8) {
                out.push_back('\t');
                from += 8 - from % 8;
            } else {
                out.push_back(' ');
                ++from;
            }
        }
    };
    std::string line = names[0];
    std::size_t pos = 0, prev_len = names[0].size(), max_len = width[0];
    for (std::size_t f = 1; f < names.size(); ++f) {
        const std::size_t col = f % cols;
        if (col == 0) {
            lines.push_back(line);
            line.clear();
            pos = 0;
        } else {
            indent(line, pos + prev_len, pos + max_len);
            pos += max_len;
        }
        line += names[f];
        prev_len = names[f].size();
        max_len = width[col];
    }
    lines.push_back(line);
    return lines;
}

// The values of the resource "filename".
std::vector<std::string> filename_values() {
    std::vector<std::string> v;
    int argc = 0;
    char** argv = nullptr;
    if (RES_getvals("filename", &argc, &argv) > 0 && argv != nullptr) {
        for (int i = 0; i < argc; ++i) v.emplace_back(argv[i] ? argv[i] : "");
    }
    if (argv != nullptr) free_parsed_array(argc, argv);
    return v;
}

// Parses "H:M" or ":M" at the start of `text` into seconds; the minutes take
// the sign of the hours (or of a leading "-" when the hours are 0).
bool parse_span(std::string_view text, int& out) {
    std::size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    constexpr int64_t kLimit = 500000;  // hours: far beyond any file set
    int64_t h = 0, m = 0;
    const bool neg = p < text.size() && text[p] == '-';
    if (p < text.size() && text[p] == ':') {
        ++p;
        if (!read_number(text, p, m, kLimit * 60)) return false;
    } else {
        if (!read_number(text, p, h, kLimit)) return false;
        if (p < text.size() && text[p] == ':') {
            ++p;
            if (read_number(text, p, m, kLimit * 60)) {
                if (m < 0) m = -m;
                if (h < 0 || (h == 0 && neg)) m = -m;
            }
        }
    }
    out = clamp_int(h * 3600 + m * 60);
    return true;
}

int num_hour(const FilesState& s) {
    const char* v = RES_get("num_hour");
    int secs = 0;
    if (v != nullptr && parse_span(v, secs)) return secs;
    return s.def_hours;
}

int get_skip() {
    const char* v = RES_get("num_hour");
    if (v != nullptr) {
        const char* comma = std::strchr(v, ',');
        int secs = 0;
        if (comma != nullptr && parse_span(comma + 1, secs)) return secs;
    }
    return FILE_get_late_off();
}

int get_offset() {
    const int late = FILE_get_late_off();
    return late > 0 ? late : 100000;
}

bool list_mode(const FilesState& s) { return s.names.size() > 1 || (s.names.size() == 1 && s.num_hour == 0); }

void name_at(const FilesState& s, char* file) {
    char out[FILE_NAME_LEN];
    FILE_set_date_off(&s.first_date, s.secs, out);
    copy_bounded(file, FILE_NAME_LEN, out);
}

// Resolves an answer or resource text to a file name: times ("#...", "la",
// "cu...") through the latest-file search, anything else as a typed name.
std::string resolve(std::string_view a, bool typed) {
    char name[FILE_NAME_LEN] = {0};
    const std::string text(a);
    if (typed && !a.empty() && (a[0] == '#' || istarts(a, "la"))) {
        FILE_set_current(text.c_str(), name);
        MESS_print(M_MESS, "Current filename: %s\n", name);
    } else if (typed && istarts(a, "cu")) {
        FILE_set_current(text.c_str() + 2, name);
        MESS_print(M_MESS, "Current filename: %s\n", name);
    } else {
        FILE_set_file(text.c_str(), name);
    }
    return name;
}

// The input file from the resources or the user.  With `only` the user is
// asked once and a missing file is a result, not the end of the program.
int get_file(FilesState& s, const char* prompt, char* outfile, bool only) {
    const std::vector<std::string> values = filename_values();
    if (!values.empty()) {
        if (iequal(values[0], "list")) {
            FILE_list_file();
            ZOR_exit(0);
            return 0;
        }
        zor::files_priv::set_filename_type(1);
        const std::string name = resolve(values[0], false);
        copy_bounded(outfile, FILE_NAME_LEN, name);
        return FILE_exist(name.c_str()) ? 1 : 0;
    }
    const char* current = RES_get("current");
    const char* spec = current != nullptr && current[0] != '\0' ? current : FLAG_batch() ? "la" : nullptr;
    if (spec != nullptr) {
        char name[FILE_NAME_LEN] = {0};
        FILE_set_current(spec, name);
        copy_bounded(outfile, FILE_NAME_LEN, name);
        if (FILE_exist(name)) {
            MESS_print(M_MESS, "Current filename: %s\n", name);
            return 1;
        }
        MESS_print(M_WARN, "File not found: %s\n", name);
        if (only) return 0;
        ZOR_exit(10);
        return 0;
    }

    MESS_print(M_PRINT, "List of available files:\n");
    FILE_list_file();
    MESS_print(M_PRINT, "\n");
    const int tries = only ? 1 : std::max(1, s.retry);
    for (int k = 0; k < tries;) {
        char answer[80];
        if (ZOR_prompts(prompt ? prompt : "", answer, 80) == nullptr) break;  // end of input
        if (iequal(answer, "exit")) ZOR_exit(0);
        if (iequal(answer, "list")) {
            FILE_list_file();
            if (!only) ++k;
            continue;
        }
        ++k;
        const std::string name = resolve(answer, true);
        copy_bounded(outfile, FILE_NAME_LEN, name);
        if (FILE_exist(name.c_str())) return 1;
        MESS_print(M_WARN, "File not found: %s\n", name.c_str());
    }
    if (only) return 0;
    ZOR_exit(10);
    return 0;
}

}  // namespace

namespace zor::files_priv {

Stream Stream::open(const char* name, const char* access) {
    Stream s;
    s.f_ = FILE_open(name, access);
    if (s.f_ != nullptr) {
        s.stdio_ = FILE_is_stdio(name) == 1;
        s.pipe_ = !s.stdio_ && name[0] == '|';
    }
    return s;
}

Stream& Stream::operator=(Stream&& o) noexcept {
    if (this != &o) {
        close();
        f_ = o.f_;
        stdio_ = o.stdio_;
        pipe_ = o.pipe_;
        o.f_ = nullptr;
        o.stdio_ = o.pipe_ = false;
    }
    return *this;
}

int Stream::close() {
    std::FILE* f = f_;
    f_ = nullptr;
    if (f == nullptr) return 0;
    int r = 0;
    if (stdio_)
        r = f == stdout || f == stderr ? std::fflush(f) : 0;
    else if (pipe_)
        r = ::pclose(f) == 0 ? 0 : -1;  // the command failed, or could not be waited for
    else
        r = std::fclose(f);
    stdio_ = pipe_ = false;
    return r == 0 ? 0 : -1;
}

void reset_sets() {
    const int share = state().share_mode;
    state() = FilesState();
    state().share_mode = share;
}

void print_matching(const std::string& pattern) {
    glob_t g;
    std::vector<std::string> names;
    if (::glob(pattern.c_str(), 0, nullptr, &g) == 0) {
        for (std::size_t i = 0; i < g.gl_pathc; ++i) names.emplace_back(g.gl_pathv[i]);
    }
    ::globfree(&g);
    std::sort(names.begin(), names.end());
    std::size_t width = 80;  // as "ls" without a terminal, unless COLUMNS says otherwise
    if (const char* cols = std::getenv("COLUMNS")) {
        const long v = std::strtol(cols, nullptr, 10);
        if (v > 0 && v < 100000) width = static_cast<std::size_t>(v);
    }
    for (const std::string& l : layout_across(names, width)) MESS_print(M_PRINT, "%s\n", l.c_str());
}

}  // namespace zor::files_priv

extern "C" {

int FILE_fullpath(const char* filename) { return is_fullpath(view(filename)) ? 1 : 0; }

int FILE_add_path_delim(char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    const std::size_t n = std::strlen(path);
    if (path[n - 1] != '/') {
        path[n] = '/';
        path[n + 1] = '\0';
    }
    return 0;
}

char* FILE_add_path_s(const char* path, const char* file, char* filename, std::size_t size) {
    const std::string out = join_path(view(path), view(file));
    copy_bounded(filename, size, out);
    return filename;
}

char* FILE_add_path(const char* path, const char* file, char* filename) {
    return FILE_add_path_s(path, file, filename, FILE_PATH_MAX);
}

int FILE_add_user_path_s(const char* file, char* filename, std::size_t size) {
    const std::string out = expand_user(view(file));
    copy_bounded(filename, size, out);
    return 0;
}

int FILE_add_user_path(const char* file, char* filename) {
    return FILE_add_user_path_s(file, filename, FILE_PATH_MAX);
}

int FILE_is_stdio(const char* file) { return is_stdio(view(file)) ? 1 : 0; }

int FILE_exist(const char* file) {
    if (is_stdio(view(file))) return 1;
    const std::string name = expand_user(view(file));
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0 ? 1 : 0;
}

int FILE_is_dir(const char* file) {
    struct stat st;
    return stat_entry(file, &st) && S_ISDIR(st.st_mode) ? 1 : 0;
}

int FILE_is_file(const char* file) {
    struct stat st;
    return stat_entry(file, &st) && S_ISREG(st.st_mode) ? 1 : 0;
}

int FILE_is_fifo(const char* file) {
    struct stat st;
    return stat_entry(file, &st) && S_ISFIFO(st.st_mode) ? 1 : 0;
}

int FILE_is_device(const char* file) {
    struct stat st;
    return stat_entry(file, &st) && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) ? 1 : 0;
}

long FILE_size(const char* file) {
    struct stat st;
    return stat_entry(file, &st) ? static_cast<long>(st.st_size) : -1L;
}

long FILE_modtime(const char* file) {
    struct stat st;
    return stat_entry(file, &st) ? static_cast<long>(st.st_mtime) : -1L;
}

int FILE_delete(const char* file) {
    if (file == nullptr) return -1;
    const std::string name = expand_user(file);
    return ::unlink(name.c_str());
}

int FILE_make_dir(char* dir, int flag) {
    if (dir == nullptr) return 0;
    for (char* p = dir; *p; ++p)
        if (*p == '\\') *p = '/';
    const std::string expanded = expand_user(dir);
    const std::size_t last = expanded.rfind('/');
    if (last != std::string::npos) {
        const std::string part = expanded.substr(0, last);
        // "/name" has the root as its directory part, which always exists.
        if (part.empty() || FILE_exist(part.c_str())) return 1;
    }
    make_dirs(expanded, flag);
    return 0;
}

int FILE_overwrite(const char* filename, int flag) {
    if (is_stdio(view(filename)) || !FILE_exist(filename)) return 1;
    const int over = FLAG_get(15);
    if (over > 0) return over;
    if (FLAG_batch()) return 3;
    if (flag != 1 && flag != 2) return 0;
    const char* fmt = flag == 2 ? "%s: exists overwrite (Y,N,Use,Over,App): " : "%s: exists overwrite (Y,N,Use,Over): ";
    const std::string name(view(filename));
    std::string prompt(name.size() + 64, '\0');
    const int n = std::snprintf(prompt.data(), prompt.size(), fmt, name.c_str());
    prompt.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    char answer[10] = {0};
    if (ZOR_prompts(prompt.c_str(), answer, 10) == nullptr) return 3;  // end of input: keep the file
    switch (answer[0]) {
        case 'Y': case 'y': case 'O': case 'o': return 1;
        case 'A': case 'a': return flag == 2 ? 2 : 3;
        default: return 3;
    }
}

FILE* FILE_open(const char* file, const char* access) {
    if (access == nullptr || access[0] == '\0') return nullptr;
    if (is_stdio(view(file))) return access[0] == 'r' ? stdin : stdout;
    if (file[0] == '|') {
        // The pipe call takes only a direction; suffixes such as "b" do not apply.
        return ::popen(file + 1, access[0] == 'r' ? "r" : "w");
    }
    std::string name = expand_user(file);
    if (access[0] == 'w' || access[0] == 'a') FILE_make_dir(name.data(), 1);
    // Opened as the C library opens, waiting where it waits: a named pipe
    // opened for reading waits for its writer (and for writing, for its
    // reader), as a pipeline of commands expects.  Only the defaults-file
    // reader, which probes a search list, opens without waiting.
    FILE* f = std::fopen(name.c_str(), access);
    if (f != nullptr) {
        // A directory opens for reading on this system but reads nothing; it
        // is not a file.
        struct stat st;
        if (::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fclose(f);
            errno = EISDIR;
            return nullptr;
        }
    }
    return f;
}

int FILE_type(const char* filename) {
    // A standard-stream alias would read the user's input; it is no package file.
    if (filename == nullptr || is_stdio(filename)) return FILE_KIND_UNKNOWN;
    std::string name = filename;
    zor::files_priv::Stream f = zor::files_priv::Stream::open(name.c_str(), "r");
    if (!f) {
        // A name may carry extra information after a "-"; a "-" in a
        // directory of the path is part of that directory's name.
        const std::size_t slash = name.rfind('/');
        const std::size_t dash = name.find('-', slash == std::string::npos ? 0 : slash + 1);
        if (dash == std::string::npos) return FILE_KIND_UNKNOWN;
        name.resize(dash);
        if (is_stdio(name)) return FILE_KIND_UNKNOWN;
        f = zor::files_priv::Stream::open(name.c_str(), "r");
        if (!f) return FILE_KIND_UNKNOWN;
    }
    char head[10];
    const std::size_t got = std::fread(head, 1, sizeof head, f.get());
    f.close();
    const std::string_view lead(head, got);
    for (const Magic& m : kMagics)
        if (lead.substr(0, std::strlen(m.text)) == m.text) return m.kind;
    return FILE_KIND_UNKNOWN;
}

int ZOR_share(int mode) {
    state().share_mode = mode;
    return 0;
}

int FILE_get_file(const char* prompt, char* outfile) { return get_file(state(), prompt, outfile, false); }

int FILE_get_file_only(const char* prompt, char* outfile) { return get_file(state(), prompt, outfile, true); }

int FILE_set_def_hours(int hour) {
    state().def_hours = clamp_int(int64_t(hour) * 3600);
    return 0;
}

int FILE_num_hour(void) { return num_hour(state()); }

int FILE_get_skip(void) { return get_skip(); }

int FILE_get_offset(void) { return get_offset(); }

int FILE_first(const Date* datim) {
    FilesState& s = state();
    s.names = filename_values();
    if (!s.names.empty() && (istarts(s.names[0], "la") || istarts(s.names[0], "cu"))) s.names.clear();
    s.file_ind = 0;
    if (datim != nullptr)
        s.first_date = *datim;
    else
        FILE_get_date(&s.first_date);
    s.num_hour = num_hour(s);
    s.nsecs = s.num_hour;
    s.skip = get_skip();
    s.offset = get_offset();
    if (s.skip >= s.offset) s.offset = clamp_int(int64_t(s.offset) * (s.skip / s.offset));
    if (s.nsecs < 0)
        s.secs = clamp_int((int64_t(s.nsecs) - s.offset + 1) / s.offset * s.offset);
    else
        s.secs = 0;
    return 0;
}

int FILE_get_next(char* file) {
    FilesState& s = state();
    if (list_mode(s)) {
        if (s.file_ind >= static_cast<int>(s.names.size())) return 0;
        char out[FILE_NAME_LEN];
        FILE_set_file(s.names[static_cast<std::size_t>(s.file_ind++)].c_str(), out);
        copy_bounded(file, FILE_NAME_LEN, out);
        return 1;
    }
    if (s.nsecs >= 0 ? s.secs > s.nsecs : s.secs > 0) return 0;
    if (s.nsecs == 0)
        copy_bounded(file, FILE_NAME_LEN, FILE_get_filename(nullptr));
    else
        name_at(s, file);
    s.secs = clamp_int(int64_t(s.secs) + (s.offset > 0 ? s.offset : 100000));
    return 1;
}

int FILE_next_file(char* file) {
    FilesState& s = state();
    s.secs = clamp_int(int64_t(s.secs) + s.offset);
    name_at(s, file);
    return 1;
}

int FILE_prev_file(char* file) {
    FilesState& s = state();
    s.secs = clamp_int(int64_t(s.secs) - s.offset);
    name_at(s, file);
    return 1;
}

int FILE_get_num_file(void) {
    const FilesState& s = state();
    if (s.names.empty() || (s.names.size() == 1 && s.num_hour != 0)) return s.num_hour;
    return static_cast<int>(s.names.size()) - 1;
}

int FILE_get_num_hour(void) { return state().num_hour; }

int FILE_get_nsecs(void) { return state().nsecs; }

int FILE_set_nsecs(int val) {
    state().nsecs = val;
    return 0;
}

int FILE_print_first_date(char* str) {
    MESS_print(M_OUT1, "%s", str ? str : "");
    DATE_print(M_OUT1, &state().first_date);
    return 0;
}

}  // extern "C"

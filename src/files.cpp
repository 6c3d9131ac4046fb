// File names and opening: one notion of a file name for the whole library
// (standard-stream aliases, "|command" pipes, "~" home names, full paths and
// names relative to a caller's directory), directory creation before writing,
// the overwrite policy for output files and the package's file magics.
// No operation here prints or ends the program; results tell the caller.
#include "zor.h"
#include "zorresrc.h"
#include "zor_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using zor::detail::copy_bounded;
using zor::detail::view;

struct FilesState {
    int share_mode = 0;  // sharing mode stored by ZOR_share; nothing consults it
};

FilesState& state() {
    static FilesState s;
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

bool is_stdio(std::string_view f) {
    return f.empty() || f == "-" || iequals(f, "std") || iequals(f, "stdn");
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

// Closes a stream FILE_open gave, whichever way it was opened.
void close_opened(const char* name, FILE* f) {
    if (f == nullptr || f == stdin || f == stdout) return;
    if (name != nullptr && name[0] == '|')
        pclose(f);
    else
        std::fclose(f);
}

}  // namespace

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
    FILE* f = FILE_open(name.c_str(), "r");
    if (f == nullptr) {
        // A name may carry extra information after a "-".
        const std::size_t dash = name.find('-');
        if (dash == std::string::npos) return FILE_KIND_UNKNOWN;
        name.resize(dash);
        if (is_stdio(name)) return FILE_KIND_UNKNOWN;
        f = FILE_open(name.c_str(), "r");
        if (f == nullptr) return FILE_KIND_UNKNOWN;
    }
    char head[10];
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    close_opened(name.c_str(), f);
    const std::string_view lead(head, got);
    for (const Magic& m : kMagics)
        if (lead.substr(0, std::strlen(m.text)) == m.text) return m.kind;
    return FILE_KIND_UNKNOWN;
}

int ZOR_share(int mode) {
    state().share_mode = mode;
    return 0;
}

}  // extern "C"

// Where the package's table files are found: the directory of "file_path"
// first, then (without that resource) the name as given, then the tables
// installed beside the running program (../share/zor from its own path), and
// last the directory fixed when the library was configured.
#include "zor.h"
#include "zorresrc.h"
#include "zor_internal.h"

#include <climits>
#include <string>
#include <vector>

#include <unistd.h>

#ifndef ZOR_TABLE_DIR
#define ZOR_TABLE_DIR ""
#endif

namespace {

std::string joined(const char* dir, const char* name) {
    std::vector<char> buf(FILE_PATH_MAX, '\0');
    FILE_add_path_s(dir, name, buf.data(), buf.size());
    return buf.data();
}

// The share directory of the installed tree the running program belongs to:
// <prefix>/bin/prog -> <prefix>/share/zor. Empty when the path is unknown.
std::string beside_program() {
    std::vector<char> exe(PATH_MAX + 1, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= exe.size() - 1) return {};
    std::string path(exe.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash);                       // <prefix>/bin
    const auto up = path.rfind('/');
    if (up == std::string::npos) return {};
    path.resize(up);                          // <prefix>
    return path + "/share/zor";
}

}  // namespace

namespace zor::detail {

std::string table_path(const char* name, bool as_given) {
    if (name == nullptr) name = "";
    const char* dir = RES_get("file_path");
    if (dir != nullptr && *dir != '\0') return joined(dir, name);
    // Without "file_path" the name may stand as given, relative to the
    // working directory; the installed copies serve only when it is absent.
    const std::string given = joined("", name);
    if (as_given && FILE_exist(given.c_str())) return given;
    if (name[0] == '/') return given;
    const std::string here = beside_program();
    if (!here.empty()) {
        std::string candidate = joined(here.c_str(), name);
        if (FILE_exist(candidate.c_str())) return candidate;
    }
    if (ZOR_TABLE_DIR[0] != '\0') {
        std::string installed = joined(ZOR_TABLE_DIR, name);
        if (as_given == false || FILE_exist(installed.c_str())) return installed;
    }
    return given;
}

}  // namespace zor::detail

// Where the package's table files are found: the directory of "file_path"
// first, then (without that resource) the name as given, then the tables
// installed beside the running program (../share/zor from its own path),
// then those installed beside the library itself (found with dladdr, so that
// a relocated shared library serves any program, a Python interpreter
// included), and last the directory fixed when the library was configured.
// A table found nowhere is reported once, with every place looked at.
#include "zor.h"
#include "zorresrc.h"
#include "zor_internal.h"

#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#ifndef ZOR_TABLE_DIR
#define ZOR_TABLE_DIR ""
#endif
#ifndef ZOR_SOURCE_TABLE_DIR
#define ZOR_SOURCE_TABLE_DIR ""
#endif
#ifndef ZOR_LIB_TO_TABLES
#define ZOR_LIB_TO_TABLES "../share/zor"
#endif

namespace {

std::string joined(const char* dir, const char* name) {
    std::vector<char> buf(FILE_PATH_MAX, '\0');
    FILE_add_path_s(dir, name, buf.data(), buf.size());
    return buf.data();
}

std::string directory_of(std::string path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash);
    return path;
}

// The share directory of the installed tree the running program belongs to:
// <prefix>/bin/prog -> <prefix>/share/zor. Empty when the path is unknown.
std::string beside_program() {
    std::vector<char> exe(PATH_MAX + 1, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= exe.size() - 1) return {};
    const std::string bin = directory_of(std::string(exe.data(), static_cast<std::size_t>(n)));
    const std::string prefix = directory_of(bin);
    return prefix.empty() ? std::string() : prefix + "/share/zor";
}

// The tables of the installed tree the library itself lies in:
// <prefix>/<libdir>/libzor.so.N -> <prefix>/share/zor. Linked statically,
// the object is the program and this names the same tree as above.
std::string beside_library() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&beside_library), &info) == 0 || info.dli_fname == nullptr) return {};
    std::vector<char> real(PATH_MAX + 1, '\0');
    if (realpath(info.dli_fname, real.data()) == nullptr) return {};
    const std::string dir = directory_of(real.data());
    return dir.empty() ? std::string() : dir + "/" + ZOR_LIB_TO_TABLES;
}

// Says once per table name that it was found nowhere, and where it looked.
void report_missing(const char* name, const std::vector<std::string>& looked) {
    static std::mutex lock;
    static std::set<std::string> reported;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!reported.insert(name).second) return;
    }
    std::string where;
    for (const auto& place : looked) {
        if (!where.empty()) where += ", ";
        where += place;
    }
    MESS_print(M_WARN, "Table %s not found; looked in: %s\n", name, where.c_str());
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
    std::vector<std::string> looked;
    if (as_given) looked.push_back(given);
    // Neither the program nor the library moves while the process runs.
    static const std::string program_tables = beside_program();
    static const std::string library_tables = beside_library();
    // The installed places do not change while the process runs: a table
    // found there once is looked at again first (a file of many grids asks
    // for the same table once a grid).
    static std::mutex found_lock;
    static std::map<std::string, std::string> found;
    {
        const std::lock_guard<std::mutex> guard(found_lock);
        const auto it = found.find(name);
        if (it != found.end() && FILE_exist(it->second.c_str())) return it->second;
    }
    for (const std::string& place : {program_tables, library_tables, std::string(ZOR_TABLE_DIR),
                                     std::string(ZOR_SOURCE_TABLE_DIR)}) {
        if (place.empty()) continue;
        std::string candidate = joined(place.c_str(), name);
        if (FILE_exist(candidate.c_str())) {
            const std::lock_guard<std::mutex> guard(found_lock);
            found[name] = candidate;
            return candidate;
        }
        looked.push_back(std::move(candidate));
    }
    report_missing(name, looked);
    // Nothing found: the name the messages should show.
    if (!as_given && ZOR_TABLE_DIR[0] != '\0') return joined(ZOR_TABLE_DIR, name);
    return given;
}

}  // namespace zor::detail

// Location file layer: one location file open at a time, read line by line.
// A line is split into its ten columns independently of the next line, so a
// short or damaged line never shifts the columns of the lines after it.
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cty_priv.h"
#include "files_priv.h"
#include "entry_priv.h"
#include "zor.h"
#include "zor_internal.h"
#include "zorcty.h"
#include "zorresrc.h"


namespace {

constexpr float kMissing = -9999.0f;
constexpr float kMaxElevation = 9000.0f;    // above this the elevation is missing
constexpr std::size_t kMaxLine = 4096;      // longer lines are cut; the rest is skipped
const char* const kDefaultFile = "sao.cty";

struct CtyFile {
    zor::files_priv::Stream stream;  // the open location file, or none (a standard stream is never closed here)
    int fd = -1;                     // its descriptor
    int dtype = 0;                   // file type given at open
};

CtyFile& file_state() {
    static CtyFile s;
    return s;
}

void close_file() {
    CtyFile& s = file_state();
    s.stream.close();
    s = CtyFile{};
}

// A pipe or a standard stream is read once; a file can be read again.
bool rewindable(const zor::files_priv::Stream& s) { return !s.is_pipe() && !s.is_stdio(); }

bool ci_equal(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}


std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        if (j > i) words.emplace_back(line, i, j - i);
        i = j;
    }
    return words;
}

// Leading number of a word, as the C scanner reads it; false when none.
bool read_float(const std::string& w, float& out) {
    char* end = nullptr;
    const float v = std::strtof(w.c_str(), &end);
    if (end == w.c_str()) return false;
    out = v;
    return true;
}

bool read_int(const std::string& w, int& out) {
    char* end = nullptr;
    const long v = std::strtol(w.c_str(), &end, 10);
    if (end == w.c_str() || v > 2147483647L || v < -2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}

// Flags column: an optional "*" (mos), the priority digit, an optional "*" (ua).
bool read_flags(const std::string& w, CTY_data* cty) {
    std::size_t i = 0;
    cty->mos = ' ';
    cty->ua = ' ';
    if (i < w.size() && w[i] == '*') {
        cty->mos = '*';
        ++i;
    }
    if (i >= w.size() || !std::isdigit(static_cast<unsigned char>(w[i]))) return false;
    cty->prior = w[i] - '0';
    if (i + 1 < w.size() && w[i + 1] == '*') cty->ua = '*';
    return true;
}

// Converts the columns of one line in order, stopping at the first that does
// not convert; returns how many converted.
int parse_place(const std::vector<std::string>& w, CTY_data* cty) {
    using zor::detail::copy_bounded;
    const std::size_t n = w.size();
    if (n < 1) return 0;
    copy_bounded(cty->name, sizeof cty->name, w[0]);
    if (n < 2) return 1;
    copy_bounded(cty->state, sizeof cty->state, w[1]);
    if (n < 3) return 2;
    copy_bounded(cty->region, sizeof cty->region, w[2]);
    if (n < 4) return 3;
    copy_bounded(cty->id, sizeof cty->id, w[3]);
    if (n < 5 || !read_flags(w[4], cty)) return 4;
    if (n < 6 || !read_float(w[5], cty->lat)) return 5;
    if (n < 7 || !read_float(w[6], cty->lon)) return 6;
    if (n < 8 || !read_float(w[7], cty->el)) return 7;
    if (cty->el > kMaxElevation) cty->el = kMissing;
    if (n < 9 || !read_int(w[8], cty->wmo)) return 8;
    if (n < 10 || !read_int(w[9], cty->num)) return 9;
    return 10;
}

void clear_place(CTY_data* cty) {
    std::memset(cty, 0, sizeof *cty);
    CTY_data_init(cty);
    cty->prior = 9;
    cty->mos = ' ';
    cty->ua = ' ';
}


}  // namespace

namespace zor::detail {
void cty_reset_file() { close_file(); }
}  // namespace zor::detail

extern "C" {

int CTY_data_init(CTY_data* cty) {
    if (cty == nullptr) return -1;
    cty->name[0] = '\0';
    cty->id[0] = '\0';
    cty->wmo = -9999;
    cty->lat = kMissing;
    cty->lon = kMissing;
    cty->el = kMissing;
    return 0;
}

int CTY_open(const char* filename, int access, int type) {
    if (filename == nullptr || (access != 0 && access != 1)) return -1;
    close_file();
    const char* mode = access == 0 ? "r" : "w";
    zor::files_priv::Stream stream = zor::files_priv::Stream::open(filename, mode);
    if (!stream) return -1;
    CtyFile& s = file_state();
    s.stream = std::move(stream);
    s.fd = fileno(s.stream.get());
    s.dtype = type;
    return s.fd;
}

int CTY_getinfo(int /*fd*/, CTY_info* info) {
    CtyFile& s = file_state();
    if (!s.stream) return -1;
    if (rewindable(s.stream)) std::rewind(s.stream.get());
    if (info) info->dtype = s.dtype;
    return 0;
}

int CTY_rewind(void) {
    CtyFile& s = file_state();
    if (!s.stream) return -1;
    if (rewindable(s.stream)) std::rewind(s.stream.get());
    return 0;
}

int CTY_close(void) {
    if (!file_state().stream) return -1;
    close_file();
    return 0;
}

int CTY_read(int fd, CTY_data* cty) {
    CtyFile& s = file_state();
    if (!s.stream || cty == nullptr || fd != s.fd) return -1;
    std::string line;
    std::vector<std::string> words;
    // Blank lines carry no place and are passed over.
    do {
        // Lines are kept as written: a carriage return is a blank to the columns.
        if (s.stream.read_line(line, kMaxLine, SIZE_MAX, false) != zor::files_priv::LineEnd::kLine) return -1;
        words = split_words(line);
    } while (words.empty());
    clear_place(cty);
    return parse_place(words, cty);
}

int CTY_open_file(const char* filename, int* count) {
    if (count) *count = 0;
    std::string name = filename ? filename : kDefaultFile;
    if (const char* city = RES_get("city_file"); city && *city) {
        if (ci_equal(city, "none")) return -1;  // no location file, silently
        name = city;
    }
    const std::string found = zor::detail::table_path(name.c_str(), true);
    const char* path = found.c_str();
    const long size = FILE_size(path);
    if (count) {
        const long n = size > 0 ? size / CTY_BYTES_PER_PLACE : 0;
        *count = static_cast<int>(n > CTY_MAX_PLACES ? CTY_MAX_PLACES : n);
    }
    const int fd = CTY_open(path, 0, 0);
    if (fd < 0) MESS_print(zor::kind::kWarn, "CTY_open_file: Database file not found: %s\n", path);
    return fd;
}

int CTY_get(const char* filename, const char* id, CTY_data* cty) {
    if (id == nullptr) return 0;
    const int fd = CTY_open_file(filename, nullptr);
    if (fd < 0) return 0;
    MESS_print(zor::kind::kMess, "Searching the city database file for: %s ...\n", id);
    CTY_data place;
    int found = 0;
    int n;
    while ((n = CTY_read(fd, &place)) > 0) {
        if (n < 9) continue;  // a damaged line names no usable place
        char wmo[16];
        std::snprintf(wmo, sizeof wmo, "%05d", place.wmo);
        if (ci_equal(id, place.id) || ci_equal(id, place.name) || ci_equal(id, wmo)) {
            found = 1;
            break;
        }
    }
    CTY_close();
    if (found && cty) *cty = place;
    return found;
}

int CTY_get_loc(const char* filename, const char* id, float* lat, float* lon) {
    CTY_data place;
    if (!CTY_get(filename, id, &place)) return 0;
    if (lat) *lat = place.lat;
    if (lon) *lon = place.lon;
    return 1;
}

int CTY_get_prior(void) {
    const char* v = RES_get("stat_prior");
    if (v == nullptr || *v == '\0') return 10;
    char* end = nullptr;
    const long p = std::strtol(v, &end, 10);
    if (end == v) return 10;
    return static_cast<int>(p);
}

}  // extern "C"

// Package text grids (types 1-3) and grid indexes (type 4): records of a date
// line, an information line, an optional parameter line, a projection token
// with the domain numbers, then the values as text (one per line), as
// big-endian 32-bit words, or (index files) in a separate data file.
// Numbers are parsed from large blocks with std::from_chars; a value reads
// the same as "%f" reads it.
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entry_priv.h"
#include "grd_priv.h"
#include "zor_internal.h"

namespace zor::grd {
namespace {

using zor::detail::copy_bounded;
using zor::kind::kError;

constexpr std::size_t kBlock = 1 << 16;  // bytes read from the stream at once
constexpr std::size_t kMaxNumber = 512;  // longest number text taken whole
// The most bytes one line, one token or one run of blanks may take: no grid
// file holds more, and a stream without line ends (a pipe from /dev/zero)
// must not be read for ever.
constexpr std::size_t kMaxRun = std::size_t{1} << 20;

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A number as "%f" reads it, from [p, e): returns the end of the text used,
// or p when there is no number there.  Texts from_chars does not take
// (a leading plus sign, hexadecimal, out-of-range magnitudes) go to strtof.
const char* parse_float(const char* p, const char* e, float* out) {
    float v = 0;
    const char* q = p;
    if (q < e && *q == '+') ++q;
    auto [end, ec] = std::from_chars(q, e, v, std::chars_format::general);
    if (ec == std::errc() && end > q && (end == e || is_space(*end)) && q == p) {
        *out = v;
        return end;
    }
    // The slow path: a bounded copy for strtof.
    std::size_t n = 0;
    while (p + n < e && !is_space(p[n]) && n < kMaxNumber) ++n;
    std::string text(p, n);
    char* stop = nullptr;
    v = std::strtof(text.c_str(), &stop);
    if (stop == text.c_str()) return p;
    *out = v;
    return p + (stop - text.c_str());
}

// The number line of a domain: reals and integers among blank-separated tokens.
bool token_float(Reader& r, float* v) {
    std::string t;
    if (!r.token(t, 128)) return false;
    const char* p = t.data();
    return parse_float(p, p + t.size(), v) == p + t.size();
}

bool token_int(Reader& r, int* v) {
    std::string t;
    if (!r.token(t, 128)) return false;
    char* stop = nullptr;
    const long x = std::strtol(t.c_str(), &stop, 10);
    if (stop == t.c_str() || *stop != '\0' || x < -2147483647L || x > 2147483647L) return false;
    *v = static_cast<int>(x);
    return true;
}

bool text_float(const std::string& t, float* v) {
    const char* p = t.data();
    return !t.empty() && parse_float(p, p + t.size(), v) == p + t.size();
}

// Units carry underscores for blanks in the file.
void set_units(GRD_report* grd, std::string u) {
    for (char& c : u)
        if (c == '_') c = ' ';
    copy_bounded(grd->units, sizeof grd->units, u);
}

// The information line: "V-text", else the whole line with version 0.
void split_info(const std::string& line, int* version, std::string* text) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    if (j < line.size() && (line[j] == '-' || line[j] == '+')) ++j;
    const std::size_t digits = j;
    while (j < line.size() && line[j] >= '0' && line[j] <= '9' && j - digits < 9) ++j;
    if (j > digits && j < line.size() && line[j] == '-') {
        *version = std::atoi(line.substr(i, j - i).c_str());
        *text = line.substr(j + 1);
        return;
    }
    *version = 0;
    *text = line;
}

// The parameter line: eight integers, then optionally ":units".
bool parse_params(const std::string& line, GRD_report* grd) {
    int* fields[8] = {&grd->source, &grd->version, &grd->model, &grd->type,
                      &grd->ltype,  &grd->level,   &grd->time,  &grd->var};
    const char* p = line.c_str();
    for (int* f : fields) {
        char* stop = nullptr;
        const long x = std::strtol(p, &stop, 10);
        if (stop == p || x < -2147483647L || x > 2147483647L) return false;
        *f = static_cast<int>(x);
        p = stop;
    }
    if (*p == ':') {
        std::string u(p + 1);
        const std::size_t end = u.find_first_of(" \t\r");
        if (end != std::string::npos) u.resize(end);
        set_units(grd, u);
    }
    return true;
}

// Splits "LC:1:2:3" at the colons.
std::vector<std::string> split_colons(const std::string& t) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t c = t.find(':', start);
        out.push_back(t.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return out;
}

// The projection token and the domain numbers that follow it.
bool read_domain(Reader& r, const std::string& token, int version, Domain* d) {
    const std::vector<std::string> parts = split_colons(token);
    const std::string& head = parts[0];
    float v = 0;
    bool defaulted_plon = false;
    if (head == "LL" || head == "PS" || head == "LC" || head == "ME") {
        d->proj = head == "LL" ? 2 : head == "PS" ? 1 : head == "LC" ? 4 : 3;
        if (head == "LC") {
            if (parts.size() == 2) {
                if (!text_float(parts[1], &d->plon)) return false;
                d->plat = -9999.f;
            } else {
                float* dest[5] = {&d->plat, &d->plon, &d->param[0], &d->param[1], &d->param[2]};
                for (std::size_t i = 1; i < parts.size() && i <= 5; ++i)
                    if (!text_float(parts[i], dest[i - 1])) return false;
            }
        } else if (head != "ME" && parts.size() > 1) {
            if (!text_float(parts[1], &d->plon)) return false;
        }
        if (!token_float(r, &d->clat) || !token_float(r, &d->clon) || !token_float(r, &d->dx) ||
            !token_float(r, &d->dy) || !token_int(r, &d->nx) || !token_int(r, &d->ny))
            return false;
        defaulted_plon = (head == "LL" || head == "PS") && d->plon == -9999.f;
    } else {
        // Oldest form: the token is the centre latitude of a polar
        // stereographic grid with equal spacings.
        if (!text_float(token, &v)) return false;
        d->proj = 1;
        d->clat = v;
        if (!token_float(r, &d->clon) || !token_float(r, &d->dx) || !token_int(r, &d->nx) ||
            !token_int(r, &d->ny))
            return false;
        d->dy = d->dx;
        defaulted_plon = d->plon == -9999.f;
    }
    if (version == 1) d->clon = -d->clon;
    if (defaulted_plon) d->plon = d->clon;
    return true;
}

// nx * ny when both are positive and the product fits; else 0.
std::size_t grid_points(const Domain& d) {
    if (d.nx <= 0 || d.ny <= 0) return 0;
    const unsigned long long n = static_cast<unsigned long long>(d.nx) * static_cast<unsigned long long>(d.ny);
    if (n > (SIZE_MAX / sizeof(float)) || n > 0x7fffffffULL) return 0;
    return static_cast<std::size_t>(n);
}

std::uint32_t be32(const unsigned char* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The values array of n values for a grid; an error when memory runs out.
float* values_for(GRD_report* grd, std::size_t n) {
    float* out = alloc_values(grd, n);
    if (out == nullptr) MESS_print(kError, "GRD_read: No memory for grid field\n");
    return out;
}

// A grid whose values end before its domain is full.
int values_cut_short() {
    MESS_print(kError, "GRD_read: Grid values cut short\n");
    return -1;
}

// Values of one record in the stream: text (one per line) or binary.
// Values are parsed into a buffer sized from what the file can still hold,
// so a record that claims more values than its file has allocates nothing.
int read_values(Reader& r, GRD_report* grd, std::size_t n, bool binary, bool want) {
    const off_t left = r.remaining();
    const std::size_t min_bytes = binary ? 4 : 1;
    if (left >= 0 && static_cast<unsigned long long>(left) / min_bytes < n) {
        MESS_print(kError, "GRD_read: Grid of %zu values is larger than its file\n", n);
        return -1;
    }
    if (binary) {
        std::vector<unsigned char> raw;
        float* out = nullptr;
        if (want) {
            out = values_for(grd, n);
            if (out == nullptr) return -1;
        }
        constexpr std::size_t kChunk = 1 << 14;
        raw.resize(kChunk * 4);
        for (std::size_t done = 0; done < n;) {
            const std::size_t k = std::min(kChunk, n - done);
            if (r.read(raw.data(), k * 4) != k * 4) {
                if (want) free_values(grd);
                return values_cut_short();
            }
            if (out)
                for (std::size_t i = 0; i < k; ++i) {
                    const std::uint32_t w = be32(&raw[i * 4]);
                    std::memcpy(&out[done + i], &w, 4);
                }
            done += k;
        }
        if (r.peek() == '\n') r.get();
        return 0;
    }
    if (!want) {
        if (r.floats(nullptr, n) != n) return values_cut_short();
        return 0;
    }
    if (left >= 0) {
        float* out = values_for(grd, n);
        if (out == nullptr) return -1;
        if (r.floats(out, n) != n) {
            free_values(grd);
            return values_cut_short();
        }
        return 0;
    }
    // A stream of unknown length: grow with what actually arrives.
    std::vector<float> vals;
    constexpr std::size_t kChunk = 1 << 16;
    while (vals.size() < n) {
        const std::size_t k = std::min(kChunk, n - vals.size());
        const std::size_t at = vals.size();
        vals.resize(at + k);
        if (r.floats(vals.data() + at, k) != k) return values_cut_short();
    }
    float* out = values_for(grd, n);
    if (out == nullptr) return -1;
    std::memcpy(out, vals.data(), n * sizeof(float));
    return 0;
}

// The values of an index record from its data file.
int read_index_values(const std::string& form, const std::string& file, long long offset, int xdir,
                      int ydir, GRD_report* grd, std::size_t n) {
    const std::string shown = zor::detail::printable(file);
    // The name comes from the index file, not from the user: it is never a
    // command or a standard stream, and only a regular file has an end to
    // check the grid against (a device or a pipe could feed values for
    // ever). Looked at before anything is opened, and again once open in
    // case the name was changed in between.
    if (file.empty() || file[0] == '|' || FILE_is_stdio(file.c_str()) || !FILE_is_file(file.c_str())) {
        MESS_print(kError, "GRD_read: Unable to open grid file: %s\n", shown.c_str());
        return -1;
    }
    zor::detail::FilePtr f(FILE_open(file.c_str(), "r"));
    struct stat st;
    if (!f || ::fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        MESS_print(kError, "GRD_read: Unable to open grid file: %s\n", shown.c_str());
        return -1;
    }
    const off_t size = st.st_size;
    if (offset < 0 || offset > size) {
        MESS_print(kError, "GRD_read: Offset %lld is outside grid file: %s\n", offset, shown.c_str());
        return -1;
    }
    if (::fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        MESS_print(kError, "GRD_read: Offset %lld is outside grid file: %s\n", offset, shown.c_str());
        return -1;
    }
    const bool text = !form.empty() && form[0] == 'A';
    const off_t left = size - static_cast<off_t>(offset);
    if (static_cast<unsigned long long>(left) / (text ? 1 : 4) < n) {
        MESS_print(kError, "GRD_read: Grid of %zu values is larger than its file\n", n);
        return -1;
    }
    std::vector<float> vals(n);
    if (text) {
        Reader r;
        r.attach(f.get());
        const std::size_t got = r.floats(vals.data(), n);
        r.detach();
        if (got != n) return values_cut_short();
    } else if (std::fread(vals.data(), sizeof(float), n, f.get()) != n) return values_cut_short();
    float* out = values_for(grd, n);
    if (out == nullptr) return -1;
    const std::size_t nx = static_cast<std::size_t>(grd->domain.nx);
    const std::size_t ny = static_cast<std::size_t>(grd->domain.ny);
    for (std::size_t j = 0; j < ny; ++j) {
        const std::size_t row = ydir == 1 ? j : ny - 1 - j;
        for (std::size_t i = 0; i < nx; ++i) {
            const std::size_t col = xdir == 1 ? i : nx - 1 - i;
            out[row * nx + col] = vals[j * nx + i];
        }
    }
    return 0;
}

// Appends one value in the written format ("%14.8e" unless one was set).
void put_value(std::string& out, float v, const std::string& fmt) {
    char buf[64];
    if (fmt.empty()) {
        // The same text as "%14.8e": right-aligned in 14 columns.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 8);
        if (ec == std::errc()) {
            const std::size_t len = static_cast<std::size_t>(end - buf);
            if (len < 14) out.append(14 - len, ' ');
            out.append(buf, len);
            out.push_back('\n');
            return;
        }
        std::snprintf(buf, sizeof buf, "%14.8e", static_cast<double>(v));
        out.append(buf);
        out.push_back('\n');
        return;
    }
    const std::string s = zor::detail::format(fmt.c_str(), static_cast<double>(v));
    out.append(s);
    out.push_back('\n');
}

// A text field written on one line: line ends would break the record.
std::string one_line(const char* s, std::size_t size) {
    std::string t(s, strnlen(s, size));
    for (char& c : t)
        if (c == '\n' || c == '\r') c = ' ';
    return t;
}

// A record that ends before its domain: the quiet end of the data when all
// that was left were blank lines, otherwise a record cut short.
int cut_before_domain(const std::string& date_line, const std::string& last_line) {
    auto blank = [](const std::string& t) { return t.find_first_not_of(" \t\r") == std::string::npos; };
    if (!blank(date_line) || !blank(last_line)) MESS_print(kError, "GRD_read: Grid record cut short\n");
    return -1;
}

}  // namespace

int text_getinfo(Slot& s, GRD_info* info) {
    GRD_file& g = s.gf;
    Reader& r = s.rd;
    if (!s.stdio) r.seek(0);
    std::string line;
    bool got = false;
    off_t start = 0;
    while (!got) {
        start = r.tell();
        if (!r.line(line)) return -1;
        if (line.compare(0, 7, "ZORGRID") == 0) {
            if (line.compare(0, 8, "ZORGRID4") == 0) g.itype = line.size() > 8 && line[8] == 'B' ? 3 : 0;
            continue;
        }
        got = true;
    }
    copy_bounded(info->datim, sizeof info->datim, line);
    copy_bounded(g.datim, sizeof g.datim, line);
    DATE_init(&info->date);
    DATE_decode_label(info->datim, &info->date);
    g.date = info->date;
    info->grid_type = 0;
    info->max_x = info->max_y = 0;
    if (s.stdio) {
        s.first_date = line;
        s.has_first_date = true;
    } else {
        r.seek(start);
    }
    s.cur = 0;
    s.next = -1;
    return 0;
}

int text_read(Slot& s, GRD_report* grd, int rep_type) {
    GRD_file& g = s.gf;
    Reader& r = s.rd;
    std::string line;
    for (;;) {
        if (!s.has_first_date) s.cur = r.tell();
        if (s.has_first_date) {
            line = s.first_date;
            s.has_first_date = false;
        } else if (!r.line(line)) {
            return -1;
        }
        if (line.compare(0, 7, "ZORGRID") != 0) break;
        if (line.compare(0, 8, "ZORGRID4") == 0) g.itype = line.size() > 8 && line[8] == 'B' ? 3 : 0;
    }
    const std::string date_line = line;
    if (!r.line(line)) return -1;
    int version = 0;
    std::string text;
    split_info(line, &version, &text);
    const bool index = g.type == GRD_TYPE_INDEX;
    if (index) version = g.itype == 3 ? 3 : 0;

    grd->source = 1;
    grd->model = 1;
    grd->version = version;
    grd->type = grd->ltype = grd->level = grd->time = grd->var = 0;
    grd->units[0] = '\0';
    free_values(grd);
    DOM_init(&grd->domain);
    copy_bounded(grd->datim, sizeof grd->datim, date_line);
    copy_bounded(grd->info, sizeof grd->info, text);
    DATE_init(&grd->date);
    DATE_decode_label(grd->datim, &grd->date);

    const bool params = index ? version == 3 : (version >= 2 && version <= 4);
    if (params) {
        if (!r.line(line) || !parse_params(line, grd)) {
            MESS_print(kError, "GRD_read: Bad parameter line: %.60s\n", line.c_str());
            return -1;
        }
    }
    std::string token;
    if (!r.token(token, 600)) return cut_before_domain(date_line, line);
    if (!params && !index && !token.empty() && token[0] == ':') {
        set_units(grd, token.substr(1));
        if (!r.token(token, 600)) return cut_before_domain(date_line, line);
    }
    const bool want = rep_type != 1 && rep_type != 2;
    if (index) {
        if (DOM_decode(token.c_str(), &grd->domain) < 0) {
            MESS_print(kError, "GRD_read: Bad grid domain: %.60s\n", token.c_str());
            r.skip_line();  // the record ends with its reference line
            r.skip_line();
            return -1;
        }
        std::string form, file, off, xd, yd;
        if (!r.token(form) || !r.token(file) || !r.token(off, 64) || !r.token(xd, 64) || !r.token(yd, 64)) {
            MESS_print(kError, "GRD_read: Bad grid reference\n");
            return -1;
        }
        r.skip_line();
        const std::size_t n = grid_points(grd->domain);
        if (n == 0) {
            MESS_print(kError, "GRD_read: Bad grid size %d x %d\n", grd->domain.nx, grd->domain.ny);
            return -1;
        }
        if (!want) return 0;
        char* stop = nullptr;
        const long long offset = std::strtoll(off.c_str(), &stop, 10);
        if (stop == off.c_str()) {
            MESS_print(kError, "GRD_read: Bad grid reference\n");
            return -1;
        }
        return read_index_values(form, file, offset, std::atoi(xd.c_str()), std::atoi(yd.c_str()), grd, n);
    }
    if (!read_domain(r, token, version, &grd->domain)) {
        MESS_print(kError, "GRD_read: Bad grid domain: %.60s\n", token.c_str());
        return -1;
    }
    const std::size_t n = grid_points(grd->domain);
    if (n == 0) {
        MESS_print(kError, "GRD_read: Bad grid size %d x %d\n", grd->domain.nx, grd->domain.ny);
        r.skip_line();  // no values: the record ends with its domain line
        return -1;
    }
    const bool binary = version == 3;
    if (binary) r.skip_line();
    const int res = read_values(r, grd, n, binary, want);
    // The next record starts on the line after the last value.
    if (res == 0 && !binary) r.skip_line();
    return res;
}

int text_write(Slot& s, const GRD_report* grd) {
    GRD_file& g = s.gf;
    FILE* f = g.file;
    if (f == nullptr) return -1;
    const Domain& d = grd->domain;
    const std::size_t n = grid_points(d);
    if (n == 0) {
        MESS_print(kError, "GRD_write: Bad grid size %d x %d\n", d.nx, d.ny);
        return -1;
    }
    std::string proj;
    switch (d.proj) {
    case 2:
        proj = "LL ";
        break;
    case 3:
        proj = "ME ";
        break;
    case 1:
        proj = d.plon != -9999.f && d.plon != d.clon ? zor::detail::format("PS:%f ", d.plon) : "PS ";
        break;
    case 4:
        if (d.param[0] != -9999.f)
            proj = zor::detail::format("LC:%f:%f:%f:%f:%f ", d.plat, d.plon, d.param[0], d.param[1], d.param[2]);
        else if (d.plon != -9999.f)
            proj = zor::detail::format("LC:%f ", d.plon);
        else
            proj = "LC ";
        break;
    default:
        MESS_print(kError, "GRD_write: Projection %d has no text form\n", d.proj);
        return -1;
    }
    const bool binary = g.type == GRD_TYPE_BINARY;
    std::string out;
    out += one_line(grd->datim, sizeof grd->datim);
    out += '\n';
    out += binary ? "3-" : "2-";
    out += one_line(grd->info, sizeof grd->info);
    out += '\n';
    out += zor::detail::format("%d %d %d %d %d %d %d %d", grd->source, grd->version, grd->model, grd->type,
                               grd->ltype, grd->level, grd->time, grd->var);
    std::string units = one_line(grd->units, sizeof grd->units);
    if (!units.empty()) {
        for (char& c : units)
            if (c == ' ' || c == '\t') c = '_';
        out += ':';
        out += units;
    }
    out += '\n';
    out += proj;
    out += zor::detail::format("%f %f %f %f %d %d\n", d.clat, d.clon, d.dx, d.dy, d.nx, d.ny);
    const float* v = grd->grid;
    constexpr std::size_t kFlush = 1 << 16;
    if (binary) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t w;
            std::memcpy(&w, &v[i], 4);
            const char b[4] = {static_cast<char>(w >> 24), static_cast<char>(w >> 16), static_cast<char>(w >> 8),
                               static_cast<char>(w)};
            out.append(b, 4);
            if (out.size() >= kFlush) {
                if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) return -1;
                out.clear();
            }
        }
        out += '\n';
    } else {
        const std::string& fmt = value_format();
        for (std::size_t i = 0; i < n; ++i) {
            put_value(out, v[i], fmt);
            if (out.size() >= kFlush) {
                if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) return -1;
                out.clear();
            }
        }
    }
    // The caller flushes the record and reports a failure.
    return std::fwrite(out.data(), 1, out.size(), f) == out.size() ? 0 : -1;
}

// ---- Reader ----

void Reader::attach(std::FILE* f) {
    f_ = f;
    buf_.assign(kBlock, 0);
    pos_ = end_ = 0;
    eof_ = overrun_ = false;
    struct stat st;
    seekable_ = false;
    size_ = -1;
    if (f && ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
        seekable_ = true;
        size_ = st.st_size;
    }
    base_ = f && seekable_ ? ::ftello(f) : 0;
    if (base_ < 0) base_ = 0;
}

void Reader::detach() {
    // Give the stream back at the logical position.
    if (f_ && seekable_) ::fseeko(f_, tell(), SEEK_SET);
    f_ = nullptr;
    buf_.clear();
    buf_.shrink_to_fit();
    pos_ = end_ = 0;
}

bool Reader::fill() {
    if (f_ == nullptr || eof_) return false;
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        base_ += static_cast<off_t>(pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    const std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, f_);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

int Reader::get() {
    if (pos_ == end_ && !fill()) return EOF;
    return static_cast<unsigned char>(buf_[pos_++]);
}

int Reader::peek() {
    if (pos_ == end_ && !fill()) return EOF;
    return static_cast<unsigned char>(buf_[pos_]);
}

void Reader::give_up() {
    if (!overrun_)
        MESS_print(kError, "GRD_read: More than %zu bytes without a line end; the rest of the file is not read\n",
                   kMaxRun);
    overrun_ = eof_ = true;
    pos_ = end_;
}

bool Reader::line(std::string& out, std::size_t max) {
    out.clear();
    bool any = false;
    std::size_t taken = 0;
    for (;;) {
        if (pos_ == end_ && !fill()) break;
        any = true;
        const char* b = buf_.data() + pos_;
        const char* nl = static_cast<const char*>(std::memchr(b, '\n', end_ - pos_));
        const std::size_t len = nl ? static_cast<std::size_t>(nl - b) : end_ - pos_;
        if (out.size() < max) out.append(b, std::min(len, max - out.size()));
        pos_ += len;
        taken += len;
        if (nl) {
            ++pos_;
            break;
        }
        if (taken > kMaxRun) {
            give_up();
            return false;
        }
    }
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return any;
}

bool Reader::token(std::string& out, std::size_t max) {
    out.clear();
    int c;
    std::size_t taken = 0;
    while ((c = peek()) != EOF && is_space(c)) {
        ++pos_;
        if (++taken > kMaxRun) {
            give_up();
            return false;
        }
    }
    if (c == EOF) return false;
    taken = 0;
    while ((c = peek()) != EOF && !is_space(c)) {
        if (out.size() < max) out.push_back(static_cast<char>(c));
        ++pos_;
        if (++taken > kMaxRun) {
            give_up();
            return false;
        }
    }
    return true;
}

void Reader::skip_line() {
    int c;
    std::size_t taken = 0;
    while ((c = get()) != EOF && c != '\n') {
        if (++taken > kMaxRun) {
            give_up();
            return;
        }
    }
}

std::size_t Reader::read(void* dst, std::size_t n) {
    char* d = static_cast<char*>(dst);
    std::size_t done = 0;
    while (done < n) {
        if (pos_ == end_) {
            // Large reads go straight to the caller's buffer.
            if (n - done >= buf_.size() && f_ && !eof_) {
                base_ += static_cast<off_t>(end_);
                pos_ = end_ = 0;
                const std::size_t got = std::fread(d + done, 1, n - done, f_);
                base_ += static_cast<off_t>(got);
                done += got;
                if (got == 0) eof_ = true;
                if (done < n) eof_ = true;
                break;
            }
            if (!fill()) break;
        }
        const std::size_t k = std::min(n - done, end_ - pos_);
        std::memcpy(d + done, buf_.data() + pos_, k);
        pos_ += k;
        done += k;
    }
    return done;
}

std::size_t Reader::floats(float* out, std::size_t n) {
    std::size_t done = 0;
    std::size_t blanks = 0;  // blanks since the last number
    while (done < n) {
        // Keep a whole number in the block: refill when the rest is short
        // and the stream has more.
        while (pos_ < end_ && is_space(static_cast<unsigned char>(buf_[pos_]))) ++pos_, ++blanks;
        if (blanks > kMaxRun) {
            give_up();
            break;
        }
        if (end_ - pos_ <= kMaxNumber && !eof_) {
            if (fill()) continue;
        }
        if (pos_ == end_) break;
        const char* b = buf_.data() + pos_;
        const char* e = buf_.data() + end_;
        // The fast loop over the numbers of the block that end before it.
        const char* limit = eof_ ? e : e - kMaxNumber;
        const char* p = b;
        while (done < n && p < limit) {
            while (p < e && is_space(static_cast<unsigned char>(*p))) ++p;
            if (p >= limit && !eof_) break;
            if (p == e) break;
            float v = 0;
            const char* q = parse_float(p, e, &v);
            if (q == p) {
                pos_ += static_cast<std::size_t>(p - b);
                return done;
            }
            if (out) out[done] = v;
            ++done;
            blanks = 0;
            p = q;
        }
        pos_ += static_cast<std::size_t>(p - b);
        if (eof_ && pos_ == end_) break;
    }
    return done;
}

bool Reader::seek(off_t pos) {
    if (pos < 0) return false;
    if (pos >= base_ && pos <= base_ + static_cast<off_t>(end_)) {
        pos_ = static_cast<std::size_t>(pos - base_);
        return true;
    }
    if (!seekable_ || f_ == nullptr) return false;
    if (::fseeko(f_, pos, SEEK_SET) != 0) return false;
    base_ = pos;
    pos_ = end_ = 0;
    eof_ = overrun_ = false;
    return true;
}

off_t Reader::remaining() const {
    if (!seekable_ || size_ < 0) return -1;
    const off_t left = size_ - tell();
    return left < 0 ? 0 : left;
}

}  // namespace zor::grd

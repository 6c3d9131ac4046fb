// Raw text data files: point data, one station per line, read a field at a
// time by position, by name or in sequence, and written field by field. Up to
// five files are open at once, each in a slot that keeps its header, field
// list and current station line. Station lines are read up to 400 characters;
// the rest of a longer line is skipped, never taken for another station.
#include "zorraw.h"
#include "entry_priv.h"
#include "zorresrc.h"
#include "zor_internal.h"
#include "raw_read_priv.h"
#include "files_priv.h"
#include "value_format_priv.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zor::detail::copy_bounded;
using zor::detail::iequal;
using zor::detail::view;

constexpr float kMiss = -9999.f;
constexpr int kMissInt = -9999;
constexpr std::size_t kHeaderLineMax = 4096;  // header and field-list lines
constexpr int kSequence = 1;                  // selector: the next field
constexpr int kSelectorBase = 7;              // selector n names field n - 7
constexpr int kSelectorLimit = 76;            // numeric selectors lie below this
constexpr int kCoordLatLon = 3;               // identifier, latitude, longitude
constexpr int kCoordPres = 2;                 // identifier, pressure
constexpr int kCoordId = 1;                   // identifier only
// File types: with the "ZORRAW" header and its field list, or bare lines.
constexpr int kTypeHeader = 1;
constexpr int kTypeHeaderOld = 2;  // a caller's older name for a file with a header
constexpr int kTypeBare = 99;
// RAW_write modes; any other value writes one more field.
constexpr int kWriteLine = 1;       // the whole station line
constexpr int kWriteLineStart = 3;  // identifier and position only
constexpr int kWriteLineEnd = 5;    // the end of the line

// One token of a station line: where it starts and how long it is.
struct Token {
    std::size_t start, length;
};

struct Slot {
    RAW_file f{};                // the record callers know
    zor::files_priv::Stream stream;  // owns f.file
    std::string name;            // file name as opened
    bool is_std = false;         // standard input or output
    bool is_pipe = false;        // opened on a command
    bool header_done = false;    // header and field list are behind us
    long data_start = -1;        // file position of the first station; -1 unknown
    bool line_ok = false;        // line holds station f.num
    std::string line;            // the current station line
    std::vector<Token> tokens;   // its fields, identifier first
    std::string datim, desc;     // date label and description of the header
    std::string id;              // identifier of the current line
    float lat = kMiss, lon = kMiss;
    bool write_failed = false;   // a write or the close met an error (reported once)
};

struct RawState {
    std::array<Slot, RAW_MAX_FILES> slot;
};

RawState& state() {
    static RawState s;
    return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The slot of a descriptor when it is open, else null.
Slot* open_slot(int fd) {
    if (fd < 0 || fd >= RAW_MAX_FILES) return nullptr;
    Slot& s = state().slot[fd];
    return s.f.fd == 1 && s.f.file ? &s : nullptr;
}

void clear_fields(RAW_file& f) {
    f.num_field = 0;
    for (int i = 0; i < RAW_MAX_FIELDS; ++i) {
        f.field[i][0] = f.field_info[i][0] = f.field_fmt[i][0] = '\0';
        f.field_ind[i] = -1;
    }
}

// Reads one line into out, keeping at most max characters (a trailing
// carriage return dropped, NUL bytes read as blanks); the rest of a longer
// line is read and dropped. False at the end of the file with nothing read.
bool read_line(std::FILE* fp, std::string& out, std::size_t max) {
    if (zor::files_priv::read_line(fp, out, max) != zor::files_priv::LineEnd::kLine) return false;
    std::replace(out.begin(), out.end(), '\0', ' ');
    return true;
}

std::vector<Token> split(std::string_view s) {
    std::vector<Token> t;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i])) ++i;
        if (i >= s.size()) break;
        const std::size_t start = i;
        while (i < s.size() && !is_blank(s[i])) ++i;
        t.push_back({start, i - start});
    }
    return t;
}

std::string underscores_to_blanks(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c == '_') c = ' ';
    return r;
}

std::string blanks_to_underscores(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (is_blank(c)) c = '_';
    return r;
}

// Declares one field from a list token "name:description:format".
void declare(RAW_file& f, std::string_view token) {
    if (f.num_field >= RAW_MAX_FIELDS) return;  // further fields are not kept
    const int k = f.num_field++;
    const std::size_t c1 = token.find(':');
    copy_bounded(f.field[k], RAW_FIELD_NAME_LEN, token.substr(0, c1));
    if (c1 == std::string_view::npos) return;
    const std::string_view rest = token.substr(c1 + 1);
    const std::size_t c2 = rest.find(':');
    copy_bounded(f.field_info[k], RAW_FIELD_INFO_LEN, underscores_to_blanks(rest.substr(0, c2)));
    if (c2 != std::string_view::npos)
        copy_bounded(f.field_fmt[k], RAW_FIELD_FMT_LEN, underscores_to_blanks(rest.substr(c2 + 1)));
}

// The coordinate kind follows from the field list.
int coordinate_kind(const RAW_file& f) {
    if (f.num_field >= 4 && (iequal(f.field[1], "lat") || iequal(f.field[1], "x"))) return kCoordLatLon;
    if (f.num_field >= 3 && (iequal(f.field[1], "p") || iequal(f.field[1], "pres"))) return kCoordPres;
    return kCoordId;
}

// Reads the three header lines and the field list. Returns false when the
// file holds no header line at all.
bool read_header(Slot& s) {
    RAW_file& f = s.f;
    s.header_done = true;
    clear_fields(f);
    f.field_off = kCoordLatLon;  // without a field list: identifier, latitude, longitude
    std::string line;
    if (!read_line(f.file, line, kHeaderLineMax)) return false;
    std::string& datim = s.datim;
    std::string& desc = s.desc;
    datim.clear();
    desc.clear();
    if (read_line(f.file, line, kHeaderLineMax)) {
        datim = line;
        if (read_line(f.file, line, kHeaderLineMax)) desc = line;
    }
    if (!desc.empty() && desc[0] == '!') {
        desc.erase(0, 1);
        bool end = false;
        while (!end && read_line(f.file, line, kHeaderLineMax)) {
            for (const Token& t : split(line)) {
                const std::string_view tok = std::string_view(line).substr(t.start, t.length);
                if (tok[0] == '$') {
                    end = true;
                    break;
                }
                declare(f, tok);
            }
        }
        f.field_off = coordinate_kind(f);
    }
    if (!s.is_std && !s.is_pipe) s.data_start = std::ftell(f.file);
    return true;
}

// Station lines follow the header: read it first when nobody has.
void ensure_header(Slot& s) {
    if (!s.header_done) read_header(s);
}

// A coordinate token read as a real; "-" and anything that is not a whole
// number give the missing value.
float coordinate(std::string_view line, const Token& t) {
    std::string tok(line.substr(t.start, t.length));
    parse_param p;
    scanp_set(&p, tok.data());
    float v = kMiss;
    if (scanp(&p, "%!-!f", &v) == 1 && p.len == static_cast<int>(tok.size())) return v;
    return kMiss;
}

// Splits the current line into its identifier, coordinates and fields.
void parse_line(Slot& s) {
    RAW_file& f = s.f;
    s.tokens = split(s.line);
    for (int i = 0; i < RAW_MAX_FIELDS; ++i)
        f.field_ind[i] = i < static_cast<int>(s.tokens.size()) ? static_cast<int>(s.tokens[i].start) : -1;
    s.id = s.tokens.empty() ? std::string() : s.line.substr(s.tokens[0].start, s.tokens[0].length);
    s.lat = s.lon = kMiss;
    if (f.field_off >= kCoordPres && s.tokens.size() > 1) s.lat = coordinate(s.line, s.tokens[1]);
    if (f.field_off >= kCoordLatLon && s.tokens.size() > 2) s.lon = coordinate(s.line, s.tokens[2]);
    f.cur_field = f.field_off;
    f.ind = 0;
}

// Reads the next station line (blank lines are not stations).
bool next_line(Slot& s) {
    for (;;) {
        if (!read_line(s.f.file, s.line, RAW_LINE_MAX)) {
            s.line_ok = false;
            return false;
        }
        if (!split(s.line).empty()) break;
    }
    ++s.f.num;
    s.line_ok = true;
    parse_line(s);
    return true;
}

bool rewind_data(Slot& s) {
    if (s.data_start < 0) {
        if (s.f.type != kTypeBare || s.is_std || s.is_pipe) return false;
        s.data_start = 0;
    }
    if (std::fseek(s.f.file, s.data_start, SEEK_SET) != 0) return false;
    s.f.num = -1;
    s.f.ind = 0;
    s.line_ok = false;
    return true;
}

// Makes station num (from 0, in file order) the current line. False at the
// end of the file.
bool position(Slot& s, int num) {
    if (num < 0) num = 0;
    if (s.line_ok && num == s.f.num) return true;
    if (num <= s.f.num && !rewind_data(s)) return false;
    while (s.f.num < num)
        if (!next_line(s)) return false;
    return true;
}

void start_report(const Slot& s, RAW_report& r) {
    copy_bounded(r.id, sizeof r.id, s.id);
    r.wmo = kMissInt;
    if (s.id.size() > 4 && s.id.size() <= 9 && string_is_num(s.id.c_str()) == 1)
        r.wmo = static_cast<int>(std::strtol(s.id.c_str(), nullptr, 10));
    r.lat = s.lat;
    r.lon = s.lon;
    r.elev = kMiss;
    r.prior = kMissInt;
    r.type = kMissInt;
    r.value[0] = r.value[1] = kMiss;
    r.data[0] = r.format[0] = '\0';
}

// Decodes one field text into the report; n is the field's index (for its
// declared format), or -1.
void decode(const RAW_file* f, int n, RAW_report& r, std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) ++end;
    std::string_view tok = text.substr(0, end);
    const std::size_t colon = tok.find(':');
    const std::size_t eq = tok.find('=');
    if (eq != std::string_view::npos && eq > 0 && eq < colon) tok.remove_prefix(eq + 1);
    const std::size_t cut = tok.find(':');
    const std::string_view value = tok.substr(0, cut);
    std::string fmt = (f && n >= 0 && n < f->num_field) ? f->field_fmt[n] : "";
    if (cut != std::string_view::npos) fmt.append(":").append(tok.substr(cut + 1));
    copy_bounded(r.format, sizeof r.format, fmt);
    r.value[0] = r.value[1] = kMiss;
    if (value == "-") {
        r.data[0] = '\0';
        return;
    }
    copy_bounded(r.data, sizeof r.data, value);
    if (value.empty()) return;
    const char c0 = value[0];
    if (std::isdigit(static_cast<unsigned char>(c0)) || c0 == '-' || c0 == '.') {
        std::string v(value);
        parse_param p;
        scanp_set(&p, v.data());
        float a = kMiss, b = kMiss;
        const int got = scanp(&p, "%f,%f", &a, &b);
        if (got >= 1) r.value[0] = a;
        if (got >= 2) r.value[1] = b;
    }
}

// Delivers field k of the current line; a field the line is too short to
// hold is not delivered (0), and the next station is read as usual.
int deliver(Slot& s, int k, RAW_report& r) {
    if (k < 0 || k >= static_cast<int>(s.tokens.size())) return 0;
    decode(&s.f, k, r, std::string_view(s.line).substr(s.tokens[k].start));
    r.type = k + kSelectorBase;
    return 1;
}

// A selector made of digits only, below the limit; -1 otherwise.
int numeric_selector(std::string_view sel) {
    if (sel.empty() || sel.size() > 3) return -1;
    int n = 0;
    for (char c : sel) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n < kSelectorLimit ? n : -1;
}

// Index of a declared field by name (or declared as "-name"); -1 when none.
int declared(const RAW_file& f, std::string_view name) {
    for (int i = 0; i < f.num_field; ++i) {
        const std::string_view d = f.field[i];
        if (d == name || (d.size() == name.size() + 1 && d[0] == '-' && d.substr(1) == name)) return i;
    }
    return -1;
}

// The field kind and number format the writer uses: "plot_format" items
// beginning "%" give the format, other items a variable type.
struct WriteKind {
    int kind;
    std::string number_format = "%f";
};

WriteKind write_kind(int report_type) {
    WriteKind w{report_type};
    int n = 0;
    char** items = nullptr;
    if (RES_getvals("plot_format", &n, &items) <= 0 || !items) return w;
    bool have_kind = false, have_format = false;
    for (int i = 0; i < n; ++i) {
        const std::string_view item = items[i];
        if (item.empty()) continue;
        if (item[0] == '%') {
            if (!have_format && zor::detail::one_real_format(item)) {
                w.number_format = std::string(item);
                have_format = true;
            }
        } else if (!have_kind) {
            const int k = VAR_search_var_num(items[i]);
            if (k != 0) {
                w.kind = k;
                have_kind = true;
            }
        }
    }
    free_parsed_array(n, items);
    return w;
}

std::string number_text(const std::string& fmt, float v) {
    if (v == kMiss) return "-";
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt.c_str(), static_cast<double>(v));
    return buf;
}

std::string field_text(const RAW_report& r, const WriteKind& w) {
    switch (w.kind) {
    case 1: case 3: case 4: case 31: case 36: {
        const std::string data(r.data, strnlen(r.data, sizeof r.data));
        return data.empty() || string_is_blank(data.c_str()) == 1 ? "-" : data;
    }
    case 5:
        if (r.value[0] == kMiss) return "-";
        return std::to_string(static_cast<long>(std::lround(r.value[0])));
    case 21: case 22: case 33: case 34:
        if (r.value[0] == kMiss) return "-";
        return number_text(w.number_format, r.value[0]) + "," + number_text(w.number_format, r.value[1]);
    default:
        return number_text(w.number_format, r.value[0]);
    }
}

bool writable(const Slot& s) { return s.f.access == 1 || s.f.access == 2; }

// The first failure to write a file (a full disk, a closed stream) is
// printed, naming the entry that met it; every later write of that file and
// its close fail with it.
void write_failure(Slot& s, const char* who, int err) {
    if (s.write_failed) return;
    s.write_failed = true;
    const std::string shown = s.is_std ? std::string("standard output") : zor::detail::printable(s.name);
    MESS_print(zor::kind::kError, "%s: Cannot write raw file %s: %s\n", who, shown.c_str(),
               std::strerror(err));
}

// Writes text to a file open for writing; false (reported) when it fails.
bool put(Slot& s, const char* who, std::string_view text) {
    if (s.write_failed) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), s.f.file) == text.size()) return true;
    write_failure(s, who, errno != 0 ? errno : EIO);
    return false;
}

// Standard streams are named as every file operation names them (FILE_is_stdio:
// "", "-", "std", "stdn", the last two in any case); "stdn" is the one whose
// lines carry no header.
bool is_bare_stdio(std::string_view name) { return iequal(name, "stdn"); }

}  // namespace

namespace zor::raw_detail {
// Closes every slot; tests start from an empty table.
void reset_state() {
    for (int i = 0; i < RAW_MAX_FILES; ++i) RAW_close(i);
}
}  // namespace zor::raw_detail

namespace {

int impl_RAW_chktype(const char* file) {
    const std::string_view name = view(file);
    if (FILE_is_stdio(file) == 1) return is_bare_stdio(name) ? kTypeBare : kTypeHeader;
    if (name[0] == '|') return 1;
    zor::detail::FilePtr f(FILE_open(file, "r"));
    if (!f) return -1;
    const int c = std::getc(f.get());
    return c == 'Z' ? kTypeHeader : kTypeBare;
}

int impl_RAW_open(const char* file, int access, int* type_io) {
    static constexpr const char* kMode[] = {"r", "w", "a"};
    if (access < 0 || access > 2) return -1;
    RawState& st = state();
    int fd = -1;
    for (int i = 0; i < RAW_MAX_FILES && fd < 0; ++i)
        if (st.slot[i].f.fd != 1) fd = i;
    if (fd < 0) return -1;
    int type = type_io != nullptr ? *type_io : 0;
    const std::string_view name = view(file);
    const bool is_std = FILE_is_stdio(file) == 1;
    const bool is_pipe = !is_std && name[0] == '|';
    // Detected on the stream that is then read, not by a second open: the
    // first bytes of a named pipe or /dev/fd/N come only once.
    const bool detect = !is_std && access == 0 && type == 0;
    if (is_std) {
        type = is_bare_stdio(name) ? kTypeBare : kTypeHeader;
    } else if (detect && is_pipe) {
        type = kTypeHeader;  // as RAW_chktype says of a command
    } else if (access == 2 && !is_pipe && impl_RAW_chktype(file) != 1) {
        return -1;  // appending only to a file that has its header
    }
    if (type == 0 && !detect) type = kTypeHeader;
    zor::files_priv::Stream stream = zor::files_priv::Stream::open(is_std ? "-" : file, kMode[access]);
    if (!stream) return -1;
    if (type == 0) {
        const int c = std::getc(stream.get());
        if (c != EOF) std::ungetc(c, stream.get());
        type = c == 'Z' ? kTypeHeader : kTypeBare;
    }
    Slot& s = st.slot[fd];
    s = Slot{};
    s.f.file = stream.get();
    s.stream = std::move(stream);
    if (type_io != nullptr) *type_io = type;
    s.f.fd = 1;
    s.f.num = -1;
    s.f.type = type;
    s.f.access = access;
    s.name = std::string(name);
    s.is_std = is_std;
    s.is_pipe = is_pipe;
    clear_fields(s.f);
    s.f.field_off = kCoordLatLon;
    if (access != 0) {
        // Files written here always declare the identifier and position.
        copy_bounded(s.f.field[0], RAW_FIELD_NAME_LEN, "id");
        copy_bounded(s.f.field[1], RAW_FIELD_NAME_LEN, "lat");
        copy_bounded(s.f.field[2], RAW_FIELD_NAME_LEN, "lon");
        s.f.num_field = 3;
        s.header_done = true;
    } else if (type == kTypeBare) {
        s.header_done = true;
        s.data_start = is_std || is_pipe ? -1 : 0;
    }
    return fd;
}

int impl_RAW_getinfo(int fd, RAW_info* info) {
    Slot* s = open_slot(fd);
    if (!s) return 0;
    if ((s->f.type != kTypeHeader && s->f.type != kTypeHeaderOld) || s->f.access != 0) return -1;
    if (!s->header_done && !read_header(*s)) return -1;
    if (info) {
        copy_bounded(info->datim, sizeof info->datim, s->datim);
        copy_bounded(info->info, sizeof info->info, s->desc);
        copy_bounded(info->file, sizeof info->file, s->name);
        info->cmdline[0] = '\0';
        DATE_init(&info->date);
        if (!s->datim.empty()) DATE_decode_label(s->datim.c_str(), &info->date);
        info->num_stat = kMissInt;
    }
    return 0;
}

int impl_RAW_putinfo(int fd, const RAW_info* info) {
    Slot* s = open_slot(fd);
    if (!s) return 0;
    if (!writable(*s) || !info) return -1;
    std::string datim(info->datim, strnlen(info->datim, sizeof info->datim));
    if (datim.empty()) {
        char label[DATE_STR_SIZE];
        Date d = info->date;
        DATE_make_label(&d, label);
        datim = label;
    }
    const std::string desc(info->info, strnlen(info->info, sizeof info->info));
    std::string text = "ZORRAW\n" + datim + "\n";
    const RAW_file& f = s->f;
    if (f.num_field <= kCoordLatLon) {
        text += desc + "\n";
    } else {
        text += "!" + desc + "\nid lat lon\n";
        for (int i = kCoordLatLon; i < f.num_field; ++i)
            text += blanks_to_underscores(f.field[i]) + ":" + blanks_to_underscores(f.field_info[i]) + ":" +
                    blanks_to_underscores(f.field_fmt[i]) + "\n";
        text += "$\n";
    }
    return put(*s, "RAW_putinfo", text) ? 0 : -1;
}

int impl_RAW_putheader(int fd, const char* text) {
    Slot* s = open_slot(fd);
    if (!s) return 0;
    if (!writable(*s)) return -1;
    return put(*s, "RAW_putheader", std::string(view(text)) + " $\n") ? 0 : -1;
}

int impl_RAW_get_num_field(int fd) {
    Slot* s = open_slot(fd);
    return s ? s->f.num_field : 0;
}

int impl_RAW_get_field_ind(int fd, const char* name) {
    Slot* s = open_slot(fd);
    if (!s || !name) return -1;
    const int n = numeric_selector(name);
    if (n >= 0) return n >= kSelectorBase ? n - kSelectorBase : -1;
    return declared(s->f, name);
}

namespace {

// Field-list access: index n of the whole list (0 the identifier).
char* list_entry(int fd, int n, int which) {
    Slot* s = open_slot(fd);
    if (!s || n < 0 || n >= RAW_MAX_FIELDS) return nullptr;
    RAW_file& f = s->f;
    return which == 0 ? f.field[n] : which == 1 ? f.field_info[n] : f.field_fmt[n];
}

int set_entry(int fd, int n, int which, const char* text) {
    char* e = list_entry(fd, n, which);
    if (!e) return 0;
    const std::size_t size = which == 0 ? RAW_FIELD_NAME_LEN : which == 1 ? RAW_FIELD_INFO_LEN : RAW_FIELD_FMT_LEN;
    copy_bounded(e, size, view(text));
    RAW_file& f = state().slot[fd].f;
    if (n >= f.num_field) f.num_field = n + 1;
    return 1;
}

const char* get_entry(int fd, int n, int which) {
    Slot* s = open_slot(fd);
    if (!s || n >= s->f.num_field) return nullptr;
    return list_entry(fd, n, which);
}

}  // namespace

int impl_RAW_set_field_name(int fd, int n, const char* name) { return set_entry(fd, n, 0, name); }
const char* impl_RAW_get_field_name(int fd, int n) { return get_entry(fd, n, 0); }
int impl_RAW_set_field_info(int fd, int n, const char* info) { return set_entry(fd, n, 1, info); }
const char* impl_RAW_get_field_info(int fd, int n) { return get_entry(fd, n, 1); }
int impl_RAW_set_field_fmt(int fd, int n, const char* fmt) { return set_entry(fd, n, 2, fmt); }
const char* impl_RAW_get_field_fmt(int fd, int n) { return get_entry(fd, n, 2); }

int impl_RAW_read(int fd, RAW_report* rep, const char* field, int num) {
    Slot* s = open_slot(fd);
    if (!s) return 0;
    if (s->f.access != 0) return -1;
    if (!rep) return 0;
    ensure_header(*s);
    if (!position(*s, num)) return -1;
    RAW_file& f = s->f;
    start_report(*s, *rep);
    const std::string_view sel = view(field);
    const int n = numeric_selector(sel);
    if (n == kSequence) {
        // After the last field: 0, and the next call starts the line (this
        // one again, or the station the caller moves to) from its first field.
        if (f.ind < 0 || f.cur_field >= static_cast<int>(s->tokens.size())) {
            f.ind = 0;
            f.cur_field = f.field_off;
            return 0;
        }
        const int got = deliver(*s, f.cur_field++, *rep);
        f.ind = f.cur_field < static_cast<int>(s->tokens.size())
                    ? static_cast<int>(s->tokens[f.cur_field].start) : -1;
        return got;
    }
    if (n >= 0) {
        // Numbers below 7 name no field: nothing delivered.
        if (n < kSelectorBase) return 0;
        return deliver(*s, n - kSelectorBase, *rep);
    }
    if (sel == "id") return deliver(*s, 0, *rep);
    const int k = declared(f, sel);
    if (k >= 0) return deliver(*s, k, *rep);
    // Not declared: a name=value token of the line.
    if (sel.empty()) return 0;
    for (const Token& t : s->tokens) {
        const std::string_view tok = std::string_view(s->line).substr(t.start, t.length);
        if (tok.size() > sel.size() && tok.substr(0, sel.size()) == sel && tok[sel.size()] == '=') {
            decode(&f, -1, *rep, tok);
            rep->type = static_cast<int>(t.start);
            return 1;
        }
    }
    return 0;
}

int impl_RAW_dec_line(int fd, int n, RAW_report* rep, const char* text) {
    Slot* s = open_slot(fd);
    if (!s || !rep) return 0;
    decode(&s->f, n, *rep, view(text));
    return 1;
}

int impl_RAW_write(int fd, const RAW_report* rep, int mode) {
    Slot* s = open_slot(fd);
    if (!s) return 0;
    if (!writable(*s)) return -1;
    if (!rep) return 0;
    auto written = [&](const std::string& text) { return put(*s, "RAW_write", text) ? 1 : -1; };
    if (mode == kWriteLineEnd) return written("\n");
    std::string text;
    if (mode == kWriteLine || mode == kWriteLineStart) {
        text.assign(rep->id, strnlen(rep->id, sizeof rep->id));
        if (rep->lat != kMiss) {
            char pos[96];
            std::snprintf(pos, sizeof pos, " %6.2f %7.2f", static_cast<double>(rep->lat),
                          static_cast<double>(rep->lon));
            text += pos;
        }
        if (mode == kWriteLineStart) return written(text);
    }
    const WriteKind w = write_kind(rep->type);
    text += " " + field_text(*rep, w);
    const std::size_t flen = strnlen(rep->format, sizeof rep->format);
    if (flen) text.append(":").append(rep->format, flen);
    if (mode == kWriteLine) text.push_back('\n');
    return written(text);
}

int impl_RAW_rewind(int fd) {
    Slot* s = open_slot(fd);
    if (!s) return 0;
    if (s->f.access != 0) return -1;
    ensure_header(*s);
    return rewind_data(*s) ? 0 : -1;
}

int impl_RAW_close(int fd) {
    Slot* s = open_slot(fd);
    if (!s) return 0;
    // A written file ends with a line end; its close flushes what is left.
    const bool wrote = writable(*s);
    bool ok = !wrote || put(*s, "RAW_close", "\n");
    // A flush that failed before (of every stream, say) left the error.
    const bool failed_before = std::ferror(s->f.file) != 0;
    errno = 0;
    if ((s->stream.close() != 0 || failed_before) && wrote) {
        write_failure(*s, "RAW_close", errno != 0 ? errno : EIO);
        ok = false;
    }
    *s = Slot{};
    s->f.fd = -1;
    return ok ? 0 : -1;
}

}  // namespace

// The entry points: nothing thrown inside (a failed allocation of a string)
// crosses into a C caller; it becomes the failure named with each.
constexpr const char* kNoText = nullptr;

extern "C" {

int RAW_chktype(const char* file) {
    return zor::guarded("RAW_chktype", [&] { return impl_RAW_chktype(file); });
}

int RAW_open(const char* file, int access, int* type_io) {
    return zor::guarded("RAW_open", [&] { return impl_RAW_open(file, access, type_io); });
}

int RAW_getinfo(int fd, RAW_info* info) {
    return zor::guarded("RAW_getinfo", [&] { return impl_RAW_getinfo(fd, info); });
}

int RAW_putinfo(int fd, const RAW_info* info) {
    return zor::guarded("RAW_putinfo", [&] { return impl_RAW_putinfo(fd, info); });
}

int RAW_putheader(int fd, const char* text) {
    return zor::guarded("RAW_putheader", [&] { return impl_RAW_putheader(fd, text); });
}

int RAW_get_num_field(int fd) {
    return zor::guarded("RAW_get_num_field", 0, [&] { return impl_RAW_get_num_field(fd); });
}

int RAW_get_field_ind(int fd, const char* name) {
    return zor::guarded("RAW_get_field_ind", [&] { return impl_RAW_get_field_ind(fd, name); });
}

int RAW_set_field_name(int fd, int n, const char* name) {
    return zor::guarded("RAW_set_field_name", 0, [&] { return impl_RAW_set_field_name(fd, n, name); });
}

const char* RAW_get_field_name(int fd, int n) {
    return zor::guarded("RAW_get_field_name", kNoText, [&] { return impl_RAW_get_field_name(fd, n); });
}

int RAW_set_field_info(int fd, int n, const char* info) {
    return zor::guarded("RAW_set_field_info", 0, [&] { return impl_RAW_set_field_info(fd, n, info); });
}

const char* RAW_get_field_info(int fd, int n) {
    return zor::guarded("RAW_get_field_info", kNoText, [&] { return impl_RAW_get_field_info(fd, n); });
}

int RAW_set_field_fmt(int fd, int n, const char* fmt) {
    return zor::guarded("RAW_set_field_fmt", 0, [&] { return impl_RAW_set_field_fmt(fd, n, fmt); });
}

const char* RAW_get_field_fmt(int fd, int n) {
    return zor::guarded("RAW_get_field_fmt", kNoText, [&] { return impl_RAW_get_field_fmt(fd, n); });
}

int RAW_read(int fd, RAW_report* rep, const char* field, int num) {
    return zor::guarded("RAW_read", [&] { return impl_RAW_read(fd, rep, field, num); });
}

int RAW_dec_line(int fd, int n, RAW_report* rep, const char* text) {
    return zor::guarded("RAW_dec_line", 0, [&] { return impl_RAW_dec_line(fd, n, rep, text); });
}

int RAW_write(int fd, const RAW_report* rep, int mode, int /*num*/) {
    return zor::guarded("RAW_write", [&] { return impl_RAW_write(fd, rep, mode); });
}

int RAW_rewind(int fd) {
    return zor::guarded("RAW_rewind", [&] { return impl_RAW_rewind(fd); });
}

int RAW_close(int fd) {
    return zor::guarded("RAW_close", [&] { return impl_RAW_close(fd); });
}

}  // extern "C"

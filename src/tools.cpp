// Small shared tools: bounded line readers, byte-order reversal of binary
// data, WMO station numbers and identifiers, linear interpolation and the
// compact integer code of real values.  Line readers never write more than
// limit characters and a NUL; longer lines come back in pieces.
#include "zor.h"
#include "zor_internal.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

struct ToolsState {
    int swap = 1;  // 1: reverse the bytes of binary items, 0: leave them
};

ToolsState& state() {
    static ToolsState s;
    return s;
}

bool host_little_endian() {
    const int probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Reads at most limit bytes up to (not including) the next line end into
// dest, as the conversion "%<limit>[^\n]" does: the line end stays in the
// stream, NUL bytes are text, a longer line is left for the next call.
// Returns 1 when text was read, 0 when the stream stands at a line end, EOF
// at the end of the file. The library is single-threaded: the stream is read
// without locking, and with glibc straight from the stream's buffer (as
// getc_unlocked itself does), a buffer at a time.
int read_field(std::FILE* fp, char* dest, int limit, int* length) {
    int n = 0;
    bool line_end = false;
    while (n < limit) {
#if defined(__GLIBC__)
        if (fp->_IO_read_ptr < fp->_IO_read_end) {
            const std::size_t room = static_cast<std::size_t>(limit - n);
            const std::size_t have = static_cast<std::size_t>(fp->_IO_read_end - fp->_IO_read_ptr);
            const std::size_t take = have < room ? have : room;
            const void* nl = std::memchr(fp->_IO_read_ptr, '\n', take);
            const std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - fp->_IO_read_ptr) : take;
            std::memcpy(dest + n, fp->_IO_read_ptr, len);
            fp->_IO_read_ptr += len;  // a line end found stays in the stream
            n += static_cast<int>(len);
            if (nl) {
                line_end = true;
                break;
            }
            continue;
        }
#endif
        const int c = getc_unlocked(fp);  // refills the buffer
        if (c == EOF) break;
        if (c == '\n') {
            std::ungetc(c, fp);
            line_end = true;
            break;
        }
        dest[n++] = static_cast<char>(c);
    }
    dest[n] = '\0';
    *length = n;
    if (n > 0) return 1;
    return line_end ? 0 : EOF;
}

// The common reader: the field at the current position, or, when the stream
// stands at the previous line's end, one byte skipped and the next field.
// Returns the conversion count (1, 0 or EOF); *length gets the text length.
int read_line(std::FILE* fp, char* dest, int limit, int* length) {
    *length = 0;
    if (dest == nullptr) return EOF;
    dest[0] = '\0';
    // Nothing can be read into a buffer of limit+1 bytes without room for
    // text; reporting the end keeps a reading loop from spinning.
    if (fp == nullptr || limit < 1) return EOF;
    // Looking at the first byte decides both steps at once: a line end is
    // the previous line's (skipped), anything else begins the field.
    const int c = getc_unlocked(fp);
    if (c == EOF) return EOF;
    if (c == '\n') return read_field(fp, dest, limit, length);
    dest[0] = static_cast<char>(c);
    if (limit == 1) {
        dest[1] = '\0';
        *length = 1;
        return 1;
    }
    read_field(fp, dest + 1, limit - 1, length);  // text already read: 1 whatever follows
    ++*length;
    return 1;
}

void reverse(void* p, std::size_t size) {
    unsigned char* b = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < size / 2; ++i) {
        const unsigned char t = b[i];
        b[i] = b[size - 1 - i];
        b[size - 1 - i] = t;
    }
}

int swap_items(void* p, std::size_t size, int count) {
    if (!state().swap) return -1;
    if (p == nullptr) return 0;
    unsigned char* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < count; ++i) reverse(b + static_cast<std::size_t>(i) * size, size);
    return 0;
}

int fread_swap(void* buf, std::size_t size, std::FILE* fp) {
    if (buf == nullptr || fp == nullptr) return 0;
    const std::size_t n = std::fread(buf, size, 1, fp);
    if (n == 1) swap_items(buf, size, 1);
    return static_cast<int>(n);
}

int fwrite_swap(void* buf, std::size_t size, std::FILE* fp) {
    if (buf == nullptr || fp == nullptr) return 0;
    swap_items(buf, size, 1);
    return static_cast<int>(std::fwrite(buf, size, 1, fp));
}

// WMO block numbers and the station-identifier prefixes used for them
// (national prefixes of the ICAO location indicators), ranges inclusive and
// ascending.
struct Block {
    int first;
    int last;
    const char* prefix;
};

constexpr Block kBlocks[] = {
    {1000, 1499, "EN"}, {2000, 2699, "ES"}, {2800, 2999, "EF"}, {3000, 3949, "EG"},
    {3950, 3999, "EI"}, {4000, 4099, "BI"}, {4100, 4399, "BG"}, {6000, 6199, "EK"},
    {6200, 6399, "EH"}, {6400, 6499, "EB"}, {6500, 6599, "EL"}, {6600, 6799, "LS"},
    {7000, 7999, "LF"}, {8000, 8499, "LE"}, {8500, 8579, "LP"}, {10000, 10999, "ED"},
    {11000, 11399, "LO"}, {11400, 11999, "LK"}, {12100, 12699, "EP"}, {12700, 12999, "LH"},
    {13000, 13599, "LY"}, {13600, 13699, "LA"}, {14000, 14299, "LJ"}, {15000, 15499, "LR"},
    {15500, 15999, "LB"}, {16000, 16599, "LI"}, {16600, 16999, "LG"}, {17000, 17599, "LT"},
    {17600, 17699, "LC"}, {20000, 29999, "U"}, {30000, 39999, "X"}, {40000, 40099, "OS"},
    {40100, 40149, "OL"}, {40150, 40199, "LL"}, {40250, 40349, "OJ"}, {40350, 40499, "OE"},
    {40500, 40599, "OK"}, {40600, 40699, "OR"}, {40700, 40899, "OI"}, {40900, 40999, "OA"},
    {41000, 41149, "OE"}, {41150, 41159, "OB"}, {41160, 41179, "OE"}, {41180, 41239, "OT"},
    {41240, 41319, "OM"}, {41320, 41409, "OY"}, {41410, 41499, "OD"}, {41500, 41799, "OP"},
    {41800, 41999, "VG"}, {42000, 42999, "VI"}, {43000, 43999, "VO"}, {44000, 44399, "ZM"},
    {44400, 44499, "VN"}, {45000, 45099, "VH"}, {46000, 46999, "RC"}, {47000, 47079, "ZK"},
    {47080, 47199, "RK"}, {47400, 47999, "RJ"}, {48000, 48199, "VB"}, {48300, 48599, "VT"},
    {48600, 48689, "WM"}, {48690, 48699, "WS"}, {48800, 48929, "VV"}, {48930, 48959, "VL"},
    {48960, 48999, "VD"}, {50000, 59999, "Z"}, {60000, 60049, "GC"}, {60050, 60319, "GM"},
    {60320, 60339, "GE"}, {60350, 60699, "DA"}, {60700, 60799, "DT"}, {61000, 61099, "DR"},
    {61100, 61299, "GA"}, {61400, 61499, "GQ"}, {61600, 61699, "GO"}, {61700, 61749, "GB"},
    {61750, 61799, "GG"}, {61800, 61849, "GU"}, {61850, 61899, "GF"}, {62000, 62299, "HL"},
    {62300, 62499, "HE"}, {62600, 62999, "HS"}, {63000, 63099, "HA"}, {63100, 63149, "HF"},
    {63150, 63299, "HC"}, {63300, 63499, "HA"}, {63600, 63979, "HK"}, {63980, 63999, "FS"},
    {64000, 64360, "FZ"}, {64380, 64389, "HR"}, {64390, 64399, "HB"}, {64400, 64499, "FC"},
    {64500, 64599, "FO"}, {64600, 64699, "FE"}, {64700, 64799, "FT"}, {64800, 64849, "FG"},
    {64850, 64999, "FK"}, {65000, 65299, "DN"}, {65300, 65349, "DB"}, {65350, 65399, "DX"},
    {65400, 65499, "DG"}, {65500, 65524, "DF"}, {65525, 65599, "DI"}, {65600, 65699, "GL"},
    {66000, 66999, "FN"}, {67000, 67199, "FM"}, {67200, 67399, "FQ"}, {67400, 67753, "FL"},
    {67755, 67789, "FV"}, {67790, 67799, "FW"}, {67800, 67999, "FV"}, {68000, 68999, "FA"},
    {69000, 69999, "KQ"}, {70000, 70999, "PA"}, {71000, 71999, "CY"}, {72000, 72999, "K2"},
    {74000, 74999, "K4"}, {76000, 76999, "MM"}, {78000, 78199, "MY"}, {78200, 78379, "MU"},
    {78380, 78384, "MW"}, {78385, 78399, "MK"}, {78400, 78449, "MT"}, {78450, 78499, "MD"},
    {78500, 78519, "MH"}, {78520, 78534, "TJ"}, {78535, 78550, "TI"}, {78580, 78599, "MZ"},
    {78600, 78649, "MG"}, {78650, 78699, "MS"}, {78700, 78729, "MH"}, {78730, 78759, "MN"},
    {78760, 78789, "MR"}, {78790, 78819, "MP"}, {78840, 78864, "TK"}, {78865, 78889, "TN"},
    {78890, 78899, "TF"}, {78900, 78919, "TD"}, {78920, 78939, "TF"}, {78940, 78959, "TL"},
    {78960, 78979, "TT"}, {78980, 78999, "TN"}, {80000, 80399, "SK"}, {80400, 80999, "SV"},
    {81000, 81199, "SY"}, {81200, 81399, "SM"}, {81400, 81599, "SO"}, {82000, 82999, "SB"},
    {83000, 83999, "SZ"}, {84000, 84299, "SE"}, {84300, 84999, "SP"}, {85000, 85399, "SL"},
    {85400, 85999, "SC"}, {86000, 86299, "SG"}, {86300, 86599, "SU"}, {87000, 87999, "SA"},
    {88000, 88999, "SF"}, {91000, 91199, "PH"}, {91250, 91259, "PK"}, {91260, 91299, "PH"},
    {91300, 91359, "PT"}, {91360, 91379, "PK"}, {91380, 91399, "PL"}, {91400, 91449, "PT"},
    {91450, 91499, "PL"}, {91500, 91549, "AG"}, {91550, 91569, "NV"}, {91570, 91599, "NW"},
    {91600, 91649, "NG"}, {91650, 91699, "NF"}, {91700, 91749, "N1"}, {91750, 91759, "NL"},
    {91760, 91769, "NS"}, {91770, 91799, "NF"}, {91800, 91849, "NC"}, {91900, 91959, "NT"},
    {92000, 92999, "AY"}, {93000, 93999, "NZ"}, {94100, 95999, "Y"}, {96000, 96999, "WI"},
    {97000, 97999, "WA"}, {98000, 98999, "RP"},
};

const Block* find_block(int wmo) {
    for (const Block& b : kBlocks) {
        if (wmo < b.first) return nullptr;
        if (wmo <= b.last) return &b;
    }
    return nullptr;
}

// The base number of a station-identifier prefix, or -1 when no block has it.
int prefix_base(std::string_view prefix, int value) {
    if (prefix == "OE") return value > 300 ? 40000 : 41000;  // blocks in two thousands
    for (const Block& b : kBlocks) {
        if (prefix != b.prefix) continue;
        return prefix.size() == 2 ? b.first / 1000 * 1000 : b.first / 10000 * 10000;
    }
    return -1;
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int digits_value(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

extern "C" {

int fgetline(FILE* fp, char* dest) {
    int length = 0;
    const int r = read_line(fp, dest, FGETLINE_MAX, &length);
    return r == EOF ? EOF : length;
}

int fgetnline(FILE* fp, char* dest, int limit) {
    int length = 0;
    const int r = read_line(fp, dest, limit, &length);
    return r == EOF ? EOF : length;
}

int fgetstring(FILE* fp, char* dest, int limit) {
    int length = 0;
    return read_line(fp, dest, limit, &length);
}

int fget_rawstring(FILE* fp, char* dest, int limit) {
    int length = 0;
    const int r = read_line(fp, dest, limit, &length);
    for (int i = length - 1; i >= 0; --i) {
        if (dest[i] == '\r') dest[i] = '\0';
        else if (static_cast<signed char>(dest[i]) <= 32) dest[i] = ' ';
    }
    return r;
}

int fskipline(FILE* fp) {
    if (fp == nullptr) return EOF;
    int c = std::getc(fp);
    if (c == EOF) return EOF;
    while (c != '\n' && c != EOF) c = std::getc(fp);
    return 0;
}

int swap_setup(int flag) {
    ToolsState& s = state();
    s.swap = 1;
    const bool little = host_little_endian();
    if (flag == -1 || (flag == 1 && !little) || (flag == 2 && little)) s.swap = 0;
    return 0;
}

int swap_short(void* p) { return swap_items(p, 2, 1); }
int swap_long(void* p) { return swap_items(p, 4, 1); }
int swap_double(void* p) { return swap_items(p, 8, 1); }
int swap_shorts(void* p, int count) { return swap_items(p, 2, count); }
int swap_longs(void* p, int count) { return swap_items(p, 4, count); }

int fread_short_swap(void* buf, FILE* fp) { return fread_swap(buf, 2, fp); }
int fread_long_swap(void* buf, FILE* fp) { return fread_swap(buf, 4, fp); }
int fread_double_swap(void* buf, FILE* fp) { return fread_swap(buf, 8, fp); }
int fwrite_short_swap(void* buf, FILE* fp) { return fwrite_swap(buf, 2, fp); }
int fwrite_long_swap(void* buf, FILE* fp) { return fwrite_swap(buf, 4, fp); }

int fswap(void* a, void* b) {
    if (a == nullptr || b == nullptr) return 0;
    unsigned char t[4];
    std::memcpy(t, a, 4);
    std::memmove(a, b, 4);
    std::memcpy(b, t, 4);
    return 0;
}

float linear_interp(float x, float a, float b, float y1, float y2) {
    return (x - a) * (y2 - y1) / (b - a) + y1;
}

int float2int(double x) {
    if (x == 0.0 || !std::isfinite(x)) return 0;
    double a = std::fabs(x);
    const int c = static_cast<int>(std::log10(a) + 5.0);
    int e = c - 5;
    int field = 0;
    long long m = 0;
    if (e < 0) {
        field = c + 5;
        for (; e < 2; ++e) a *= 10.0;
        m = static_cast<long long>(a) % 100;
    } else if (e == 0) {
        m = static_cast<long long>(10.0 * a) % 100;
    } else {
        field = e;
        for (int i = 0; i < e - 1; ++i) a /= 10.0;
        m = static_cast<long long>(a) % 100;
    }
    const int code = field * 100 + static_cast<int>(m);
    return x < 0 ? -code : code;
}

int wmo_to_id(char* dest, int wmo) {
    if (dest == nullptr) return 0;
    char text[16];
    const Block* b = wmo >= 0 ? find_block(wmo) : nullptr;
    if (b == nullptr) {
        std::snprintf(text, sizeof text, "%5.5d", wmo);
    } else if (std::strlen(b->prefix) == 2) {
        std::snprintf(text, sizeof text, "%s%3.3d", b->prefix, wmo % 1000);
    } else {
        std::snprintf(text, sizeof text, "%s%4.4d", b->prefix, wmo % 10000);
    }
    // Numbers of six digits or with a sign do not fit the five characters.
    zor::detail::copy_bounded(dest, 6, text);
    return 0;
}

int id_to_wmo(const char* id, int* wmo) {
    int number = 99999;
    int result = -1;
    const std::string_view s = zor::detail::view(id);
    if (s.size() == 5 && all_digits(s)) {
        number = digits_value(s);
    } else if (s.size() == 5 && std::isalpha(static_cast<unsigned char>(s[0])) && all_digits(s.substr(2))) {
        result = 0;
        const int value = digits_value(s.substr(2));
        const int base2 = prefix_base(s.substr(0, 2), value);
        const int base1 = std::isdigit(static_cast<unsigned char>(s[1])) ? prefix_base(s.substr(0, 1), 0) : -1;
        if (base2 >= 0) number = base2 + value;
        else if (base1 >= 0) number = base1 + digits_value(s.substr(1));
        else number = value;
    }
    if (wmo != nullptr) *wmo = number;
    return result;
}

}  // extern "C"

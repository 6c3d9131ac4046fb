// Binary form of the upper-air files: a 22-byte text header with the date,
// then one fixed record per station (five-character identifier, seven-
// character station number, 16-bit numbers written little-endian through the
// swapping writer, whose byte-order mode is borrowed for each record). Every
// number is a scaled value; 9999 marks a missing one, and a value that would
// land on 9999 is written one step below it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ua_priv.h"
#include "entry_priv.h"
#include "zor_internal.h"

namespace zor::upa {
namespace {

constexpr int kHeaderLen = 22;
constexpr int kIdLen = 5, kNumLen = 7;
constexpr int kHead = 8;  // lat, lon, elev, time, type, three counts
constexpr int kShorts = kHead + UPA_MAX_MAN * 6 + UPA_MAX_SIG * 3 + UPA_MAX_WND * 3;
constexpr long kRecLen = kIdLen + kNumLen + 2L * kShorts;
constexpr int kMissCode = 9999;

// How a value is stored: value × scale + offset, rounded, in a signed or an
// unsigned 16-bit number.
struct Scale {
    float scale;
    float offset;
    bool is_unsigned;
};
constexpr Scale kDeg100{100, 0, false};    // latitude, longitude
constexpr Scale kWhole{1, 0, false};       // elevation, time, type, counts
constexpr Scale kPres{10, 0, true};        // pressure, 0.1 hPa
constexpr Scale kHght{1, 1000, true};      // height, metres from -1000
constexpr Scale kTenth{10, 0, false};      // temperature, direction, speed
constexpr Scale kFeet{0.5f, 0, true};      // wind-level height, 2 ft

std::uint16_t encode(float v, const Scale& s) {
    if (missing(v) || !std::isfinite(v)) return kMissCode;
    double x = std::nearbyint(static_cast<double>(v) * s.scale + s.offset);
    const double lo = s.is_unsigned ? 0 : -32768, hi = s.is_unsigned ? 65535 : 32767;
    if (x < lo) x = lo;
    if (x > hi) x = hi;
    if (x == kMissCode) x = kMissCode - 1;
    const long n = static_cast<long>(x);
    return static_cast<std::uint16_t>(n & 0xFFFF);
}

// Sets the byte-order mode of the swapping readers and writers to
// little-endian data for as long as it lives, then gives the caller's mode
// back: the mode belongs to whoever else uses those readers.
class LittleEndianData {
public:
    LittleEndianData() : swapping_(swap_on()) { swap_setup(2); }
    ~LittleEndianData() { swap_setup(swapping_ ? 0 : -1); }  // 0 keeps swapping on, -1 turns it off
    LittleEndianData(const LittleEndianData&) = delete;
    LittleEndianData& operator=(const LittleEndianData&) = delete;

private:
    // The mode as it stands: swap_short reverses (0) or leaves alone (-1).
    static bool swap_on() {
        std::uint16_t probe = 0;
        return swap_short(&probe) == 0;
    }
    bool swapping_;
};

float decode(std::uint16_t raw, const Scale& s) {
    if (raw == kMissCode) return kMiss;
    const double x = s.is_unsigned ? static_cast<double>(raw) : static_cast<double>(static_cast<std::int16_t>(raw));
    return static_cast<float>((x - s.offset) / s.scale);
}

}  // namespace

int bin_open_read(UpaFile& f) {
    char head[kHeaderLen + 1] = {};
    if (std::fread(head, 1, kHeaderLen, f.fp()) != static_cast<std::size_t>(kHeaderLen)) {
        MESS_print(zor::kind::kWarn, "UPA_open: Binary upper air file without its header\n");
        return -1;
    }
    Date d;
    DATE_init(&d);
    char mon[4] = {};
    int hour = 0, min = 0, day = 0, year = 0;
    if (std::sscanf(head, "%2d:%2dZ XXX %3s %2d %4d", &hour, &min, mon, &day, &year) == 5) {
        d.hour = hour;
        if (min != 0) d.min = min;  // a label shows minutes only when there are some
        d.day = day;
        d.year = year;
        d.month = DATE_decode_month(mon);
        char label[DATE_STR_SIZE];
        if (d.month >= 1 && DATE_make_label(&d, label) == 0) f.label = label;
    }
    f.data_start = kHeaderLen;
    f.next = 0;
    return 0;
}

int bin_putinfo(UpaFile& f, const UPA_info& info) {
    if (f.header_done) return 0;
    const Date& d = info.date;
    auto fit = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    const std::string head = detail::format("%2.2d:%2.2dZ XXX %3s %2d %4d", fit(d.hour, 99), fit(d.min, 99),
                                            DATE_month(d.month), fit(d.day, 99), fit(d.year, 9999));
    if (head.size() != kHeaderLen || std::fwrite(head.data(), 1, head.size(), f.fp()) != head.size()) return -1;
    f.header_done = true;
    return 0;
}

int bin_write(UpaFile& f, const UPA_report& r, int station) {
    (void)station;  // records are written in order
    char text[kIdLen + kNumLen + 1];
    std::string id(r.id, strnlen(r.id, sizeof r.id));
    id.resize(kIdLen, ' ');
    int wmo = r.wmo;
    if (wmo < -999999 || wmo > 9999999) wmo = -9999;
    std::snprintf(text, sizeof text, "%.5s%7d", id.c_str(), wmo);
    if (std::fwrite(text, 1, kIdLen + kNumLen, f.fp()) != static_cast<std::size_t>(kIdLen + kNumLen)) return -1;
    std::vector<std::uint16_t> v;
    v.reserve(kShorts);
    const float lon = !missing(r.lon) && r.lon > 180.0f ? r.lon - 360.0f : r.lon;
    v.push_back(encode(r.lat, kDeg100));
    v.push_back(encode(lon, kDeg100));
    v.push_back(encode(r.elev, kWhole));
    v.push_back(encode(r.time == -9999 ? kMiss : static_cast<float>(r.time), kWhole));
    v.push_back(encode(r.type == -9999 ? kMiss : static_cast<float>(r.type), kWhole));
    v.push_back(encode(static_cast<float>(r.numman), kWhole));
    v.push_back(encode(static_cast<float>(r.numsig), kWhole));
    v.push_back(encode(static_cast<float>(r.numwnd), kWhole));
    for (int i = 0; i < UPA_MAX_MAN; ++i) {
        const UPA_level& l = r.man[i];
        v.push_back(encode(l.p, kPres));
        v.push_back(encode(l.h, kHght));
        v.push_back(encode(l.t, kTenth));
        v.push_back(encode(l.td, kTenth));
        v.push_back(encode(l.dir, kTenth));
        v.push_back(encode(l.spd, kTenth));
    }
    for (int i = 0; i < UPA_MAX_SIG; ++i) {
        const bool in = i < r.numsig;
        v.push_back(encode(in ? r.sig[i].p : kMiss, kPres));
        v.push_back(encode(in ? r.sig[i].t : kMiss, kTenth));
        v.push_back(encode(in ? r.sig[i].td : kMiss, kTenth));
    }
    for (int i = 0; i < UPA_MAX_WND; ++i) {
        const bool in = i < r.numwnd;
        v.push_back(encode(in ? r.wnd[i].h : kMiss, kFeet));
        v.push_back(encode(in ? r.wnd[i].dir : kMiss, kTenth));
        v.push_back(encode(in ? r.wnd[i].spd : kMiss, kTenth));
    }
    const LittleEndianData order;
    for (std::uint16_t x : v) {
        std::uint16_t item = x;  // the writer reverses its argument in place
        if (fwrite_short_swap(&item, f.fp()) != 1) return -1;
    }
    return 0;
}

int bin_read(UpaFile& f, UPA_report& r, int rep_type, int station) {
    const long at = f.data_start + station * kRecLen;
    if (station != f.next && std::fseek(f.fp(), at, SEEK_SET) != 0) return -1;
    char text[kIdLen + kNumLen + 1] = {};
    std::vector<std::uint16_t> v(kShorts);
    const std::size_t head = std::fread(text, 1, kIdLen + kNumLen, f.fp());
    if (head != static_cast<std::size_t>(kIdLen + kNumLen) ||
        std::fread(v.data(), 2, kShorts, f.fp()) != static_cast<std::size_t>(kShorts)) {
        std::fseek(f.fp(), at, SEEK_SET);
        f.next = station;
        // Nothing at all past the last record is the end of the data.
        return head == 0 ? -1 : refuse_cut("Binary", station);
    }
    f.next = station + 1;
    {
        const LittleEndianData order;
        swap_shorts(v.data(), kShorts);
    }
    std::string id(text, kIdLen);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\0')) id.pop_back();
    set_id(r, id);
    long wmo = 0;
    if (std::sscanf(text + kIdLen, "%7ld", &wmo) == 1) r.wmo = static_cast<int>(wmo);
    std::size_t k = 0;
    auto next = [&](const Scale& s) { return decode(v[k++], s); };
    auto count = [&](int hi) {
        const float c = next(kWhole);
        return missing(c) || c < 0 ? 0 : (c > hi ? hi : static_cast<int>(c));
    };
    r.lat = next(kDeg100);
    r.lon = next(kDeg100);
    r.elev = next(kWhole);
    const float tm = next(kWhole), ty = next(kWhole);
    r.time = missing(tm) ? -9999 : static_cast<int>(tm);
    r.type = missing(ty) ? -9999 : static_cast<int>(ty);
    r.numman = count(UPA_MAX_MAN);
    r.numsig = count(UPA_MAX_SIG);
    r.numwnd = count(UPA_MAX_WND);
    for (auto& l : r.man) {
        l.p = next(kPres);
        l.h = next(kHght);
        l.t = next(kTenth);
        l.td = next(kTenth);
        l.dir = next(kTenth);
        l.spd = next(kTenth);
    }
    for (int i = 0; i < UPA_MAX_SIG; ++i) {
        const float p = next(kPres), t = next(kTenth), td = next(kTenth);
        if (i < r.numsig) r.sig[i] = UPA_level{p, kMiss, t, td, kMiss, kMiss};
    }
    for (int i = 0; i < UPA_MAX_WND; ++i) {
        const float h = next(kFeet), dir = next(kTenth), spd = next(kTenth);
        if (i < r.numwnd) r.wnd[i] = UPA_level{kMiss, h, kMiss, kMiss, dir, spd};
    }
    keep_only(r, rep_type);
    return 0;
}

}  // namespace zor::upa

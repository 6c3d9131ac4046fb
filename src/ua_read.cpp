// Upper-air data files: one open file at a time, in any of the converted
// forms (coded text, netCDF, binary, XML). This file owns the open file and
// hands each operation to the reader or writer of the file's layout; the
// record helpers shared by those live here too.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ua_priv.h"
#include "entry_priv.h"
#include "zor_internal.h"

namespace zor::upa {

UpaFile& file() {
    static UpaFile f;
    return f;
}

namespace {

// Standard pressures of the mandatory slots 1-21.
constexpr float kSlotP[22] = {0,   1000, 925, 850, 700, 500, 400, 300, 250, 200, 150,
                              100, 70,   50,  30,  20,  10,  7,   5,   3,   2,   1};

void clear_level(UPA_level& l) { l = UPA_level{kMiss, kMiss, kMiss, kMiss, kMiss, kMiss}; }

bool text_type(int t) { return t >= kShort && t <= kFreeStn; }

// Closes whatever is open and forgets it.
void close_file(UpaFile& f) {
    f.stream.close();
    cdf_close(f);
    f = UpaFile{};
}

// The open file when fd names it; a message and null otherwise.
UpaFile* current(int fd, const char* func) {
    UpaFile& f = file();
    if (f.type == 0 || fd != f.fd) {
        MESS_print(zor::kind::kWarn, "%s: No upper air file open with descriptor %d\n", func, fd);
        return nullptr;
    }
    return &f;
}

int open_stream(UpaFile& f, const char* name, const char* mode) {
    f.stream = zor::files_priv::Stream::open(name, mode);
    if (!f.stream) return -1;
    f.fd = fileno(f.fp());
    if (mode[0] == 'r' && !f.stream.is_stdio() && endless_device(f.fp())) {
        MESS_print(zor::kind::kWarn, "UPA_open: Not an upper air data file: %s\n", name);
        return -1;
    }
    return 0;
}

// Physical ranges of the values of a sounding, wide enough for any real one:
// pressures from the surface to far above the stratopause, heights from
// below sea level in a deep low to 100 km (also in feet on wind levels),
// temperatures and dew points (a dew point may lie up to 99 degrees below
// its temperature), directions and speeds in knots.
struct Range {
    float lo, hi;
};
constexpr float kFeetPerMetre = 1.0f / static_cast<float>(kMetresPerFoot);
constexpr Range kPressure{0.01f, 1100.0f};
constexpr Range kHeight{-1000.0f, 100000.0f};
constexpr Range kHeightFeet{kHeight.lo * kFeetPerMetre, kHeight.hi * kFeetPerMetre};
constexpr Range kTemperature{-200.0f, 100.0f};
constexpr Range kDirection{0.0f, 360.0f};
constexpr Range kSpeed{0.0f, 300.0f};

// Missing unless within the range (NaN is not).
void bound(float& v, Range r) {
    if (!(v >= r.lo && v <= r.hi)) v = kMiss;
}

void bound_level(UPA_level& l, Range height) {
    bound(l.p, kPressure);
    bound(l.h, height);
    bound(l.t, kTemperature);
    bound(l.td, kTemperature);
    bound(l.dir, kDirection);
    bound(l.spd, kSpeed);
}

}  // namespace

void clear_report(UPA_report& r) {
    std::memset(&r, 0, sizeof r);
    r.wmo = -9999;
    r.lat = r.lon = r.elev = kMiss;
    r.time = -9999;
    r.type = -9999;
    for (auto& l : r.man) clear_level(l);
    for (auto& l : r.sig) clear_level(l);
    for (auto& l : r.wnd) clear_level(l);
}

float slot_pressure(int slot) { return slot >= 1 && slot <= 21 ? kSlotP[slot] : kMiss; }

int slot_of(float p) {
    for (int i = 1; i <= 21; ++i)
        if (p == kSlotP[i]) return i;
    return 0;
}

bool level_has_data(const UPA_level& l) {
    return !missing(l.p) || !missing(l.h) || !missing(l.t) || !missing(l.td) || !missing(l.dir) ||
           !missing(l.spd);
}

bool man_used(const UPA_report& r, int slot) {
    if (slot < 0 || slot >= UPA_MAX_MAN) return false;
    if (slot < kTropSlot && slot >= r.numman) return false;
    return level_has_data(r.man[slot]);
}

void set_id(UPA_report& r, std::string_view id) { detail::copy_bounded(r.id, sizeof r.id, id); }

std::string report_id(const UPA_report& r) {
    std::string id(r.id, strnlen(r.id, sizeof r.id));
    // The text forms separate words by blanks: an identifier stays one word.
    for (char& c : id)
        if (static_cast<unsigned char>(c) <= ' ' || c == ':' || c == '<' || c == '>' || c == '&' ||
            c == '"')
            c = '_';
    if (id.empty()) id.push_back('-');
    return id;
}

void keep_only(UPA_report& r, int rep_type) {
    if (rep_type == 30) return;
    UPA_report k;
    clear_report(k);
    std::memcpy(k.id, r.id, sizeof k.id);
    std::memcpy(k.area, r.area, sizeof k.area);
    k.wmo = r.wmo;
    if (rep_type == 31) {
        r = k;
        return;
    }
    k.lat = r.lat;
    k.lon = r.lon;
    k.elev = r.elev;
    k.time = r.time;
    k.type = r.type;
    if (rep_type >= 0 && rep_type < UPA_MAX_MAN) {
        k.man[rep_type] = r.man[rep_type];
        k.numman = rep_type + 1;
    }
    r = k;
}

int refuse_cut(const char* form, int station) {
    MESS_print(zor::kind::kError, "UPA_read: %s station %d is cut short\n", form, station);
    return -1;
}

bool endless_device(std::FILE* fp) {
    struct stat st;
    return ::fstat(fileno(fp), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

void keep_physical(UPA_report& r) {
    bound(r.elev, kHeight);
    for (auto& l : r.man) bound_level(l, kHeight);
    for (auto& l : r.sig) bound_level(l, kHeight);
    for (auto& l : r.wnd) bound_level(l, kHeightFeet);
}

void date_code(const Date& d, char* out, std::size_t size) {
    if (d.year == -9999 || d.month == -9999 || d.day == -9999) {
        detail::copy_bounded(out, size, "");
        return;
    }
    const int hour = d.hour == -9999 ? 0 : d.hour;
    detail::copy_bounded(out, size,
                         detail::format("%2.2d%2.2d%2.2d%2.2d", ((d.year % 100) + 100) % 100,
                                        d.month % 100, d.day % 100, hour % 100));
}

}  // namespace zor::upa

using namespace zor::upa;

extern "C" {

int UPA_mandatory(float p) {
    const int s = slot_of(p);
    return s <= 16 ? s : 0;
}

int UPA_chktype(const char* name) {
    return zor::guarded("UPA_chktype", -1, [&] {
        if (name == nullptr) return -1;
        const int t = text_detect(name);
        if (t != 0) return t;
        return cdf_probe(name);
    });
}

int UPA_open(const char* name, int access, int* type) {
    return zor::guarded("UPA_open", -1, [&] {
        if (name == nullptr || type == nullptr) return -1;
        UpaFile& f = file();
        if (f.type != 0) close_file(f);
        if (access != 0 && access != 1) {
            MESS_print(zor::kind::kWarn, "UPA_open: Unknown access %d for %s\n", access, name);
            return -1;
        }
        int t = *type;
        if (t == 0) {
            if (access == 1) {
                MESS_print(zor::kind::kWarn, "UPA_open: No file type given for writing %s\n", name);
                return -1;
            }
            t = UPA_chktype(name);
            if (t < 0) {
                MESS_print(zor::kind::kWarn, "UPA_open: Unknown upper air file type: %s\n", name);
                return -1;
            }
        }
        f.type = t;
        f.access = access;
        int rc = -1;
        if (text_type(t) || t == kXml) {
            rc = open_stream(f, name, access == 0 ? "r" : "w");
            if (rc == 0 && access == 0) rc = t == kXml ? xml_open_read(f) : text_open_read(f);
        } else if (t == kBinary) {
            rc = open_stream(f, name, access == 0 ? "rb" : "wb");
            if (rc == 0 && access == 0) rc = bin_open_read(f);
        } else if (t == kCdfStation || t == kCdfReport) {
            rc = cdf_open(f, name, access);
        } else {
            MESS_print(zor::kind::kWarn, "UPA_open: Unknown upper air file type %d\n", t);
            f = UpaFile{};
            return -1;
        }
        if (rc != 0) {
            MESS_print(zor::kind::kWarn, "UPA_open: Cannot open upper air file: %s\n", name);
            close_file(f);
            return -1;
        }
        *type = t;
        return f.fd;
    });
}

int UPA_getinfo(int fd, UPA_info* info) {
    return zor::guarded("UPA_getinfo", -1, [&] {
        if (info == nullptr) return -1;
        UpaFile* f = current(fd, "UPA_getinfo");
        if (f == nullptr) return -1;
        std::memset(info, 0, sizeof *info);
        DATE_init(&info->date);
        if (f->type == kCdfStation || f->type == kCdfReport) {
            const int rc = cdf_getinfo(*f, *info);
            UPA_set_datim(info->datim);  // the listings show the file's date
            return rc;
        }
        if (f->access != 0) return 1;
        std::string label = f->label;
        // Blanks at either end are not part of the label.
        const auto b = label.find_first_not_of(" \t\r");
        label = b == std::string::npos ? std::string() : label.substr(b, label.find_last_not_of(" \t\r") - b + 1);
        zor::detail::copy_bounded(info->datim, sizeof info->datim, label);
        if (!label.empty()) DATE_decode_label(label.c_str(), &info->date);
        date_code(info->date, info->file, sizeof info->file);
        UPA_set_datim(info->datim);
        // The coded text forms carry a summary; the XML and binary forms only
        // their date, which is given as well as it can be read, with 1 as for
        // every form that has no summary of its own.
        return text_type(f->type) ? 0 : 1;
    });
}

int UPA_putinfo(int fd, const UPA_info* info) {
    return zor::guarded("UPA_putinfo", -1, [&] {
        UpaFile* f = current(fd, "UPA_putinfo");
        if (f == nullptr || f->access != 1) return -1;
        UPA_info copy;
        if (info)
            copy = *info;
        else {
            std::memset(&copy, 0, sizeof copy);
            DATE_init(&copy.date);
        }
        copy.datim[sizeof copy.datim - 1] = '\0';
        copy.file[sizeof copy.file - 1] = '\0';
        copy.cmdline[sizeof copy.cmdline - 1] = '\0';
        if (copy.datim[0] == '\0' && copy.date.year != -9999) DATE_make_label(&copy.date, copy.datim);
        switch (f->type) {
        case kShort: case kLong: case kFull: case kFree: case kFreeStn: return text_putinfo(*f, copy);
        case kXml: return xml_putinfo(*f, copy);
        case kBinary: return bin_putinfo(*f, copy);
        case kCdfStation: case kCdfReport: return cdf_putinfo(*f, copy);
        default: return -1;
        }
    });
}

int UPA_read(int fd, UPA_report* rep, int rep_type, int station) {
    return zor::guarded("UPA_read", -1, [&] {
        if (rep == nullptr) return -1;
        UpaFile* f = current(fd, "UPA_read");
        if (f == nullptr || f->access != 0) return -1;
        if (!((rep_type >= 0 && rep_type <= kMaxWindSlot) || (rep_type >= 30 && rep_type <= 32)) || station < 0) {
            MESS_print(zor::kind::kWarn, "UPA_read: Unknown report type %d\n", rep_type);
            return -1;
        }
        // The station is read into a report of its own and handed over whole:
        // a read that fails leaves the caller's report as it was.
        UPA_report fresh;
        clear_report(fresh);
        int rc = -1;
        switch (f->type) {
        case kShort: case kLong: case kFull: case kFree: case kFreeStn:
            rc = text_read(*f, fresh, rep_type, station);
            break;
        case kXml: rc = xml_read(*f, fresh, rep_type, station); break;
        case kBinary: rc = bin_read(*f, fresh, rep_type, station); break;
        case kCdfStation: case kCdfReport: rc = cdf_read(*f, fresh, rep_type, station); break;
        default: break;
        }
        if (rc != 0) return -1;
        keep_physical(fresh);
        *rep = fresh;
        return 0;
    });
}

int UPA_write(int fd, const UPA_report* rep, int rep_type, int station) {
    return zor::guarded("UPA_write", -1, [&] {
        (void)rep_type;  // every layout writes the whole station
        if (rep == nullptr) return -1;
        UpaFile* f = current(fd, "UPA_write");
        if (f == nullptr || f->access != 1) return -1;
        // The caller's record may hold anything: work on a copy whose counts and
        // texts are within their fields.
        UPA_report r = *rep;
        r.id[sizeof r.id - 1] = '\0';
        r.area[sizeof r.area - 1] = '\0';
        auto clamp = [](int n, int hi) { return n < 0 ? 0 : (n > hi ? hi : n); };
        r.numman = clamp(r.numman, UPA_MAX_MAN);
        r.numsig = clamp(r.numsig, UPA_MAX_SIG);
        r.numwnd = clamp(r.numwnd, UPA_MAX_WND);
        if (!f->header_done && f->type != kCdfStation && f->type != kCdfReport) UPA_putinfo(fd, nullptr);
        switch (f->type) {
        case kShort: case kLong: case kFull: case kFree: case kFreeStn: return text_write(*f, r);
        case kXml: return xml_write(*f, r);
        case kBinary: return bin_write(*f, r, station);
        case kCdfStation: case kCdfReport: return cdf_write(*f, r, station);
        default: return -1;
        }
    });
}

int UPA_rewind(void) {
    return zor::guarded("UPA_rewind", -1, [&] {
        UpaFile& f = file();
        if (f.type == 0 || f.access != 0) return -1;
        if (text_type(f.type) || f.type == kBinary) return text_rewind(f);
        if (f.type == kXml) return 0;  // stations are found by number
        return -1;
    });
}

int UPA_close(int fd) {
    return zor::guarded("UPA_close", -1, [&] {
        UpaFile* f = current(fd, "UPA_close");
        if (f == nullptr) return -1;
        if (f->type == kXml && f->access == 1) xml_close(*f);
        close_file(*f);
        return 0;
    });
}

}  // extern "C"

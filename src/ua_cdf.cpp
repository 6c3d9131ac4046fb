// netCDF forms of the upper-air files: one record per station along the
// unlimited dimension ("station": knots and feet; "report": m/s and metres),
// with fixed level dimensions. Reading takes every count from the file only
// up to the arrays of the record, and turns the old version's west-positive
// longitudes around.
#include <cmath>
#include <cstring>

#include "cdf_priv.h"
#include "ua_priv.h"
#include "zor_internal.h"
#include "zorcdf.h"

namespace zor::upa {
namespace {

constexpr float kKnotToMs = 0.5144f, kMsToKnot = 1.944f;
// The string_len dimension is written with this length, but a read takes at most kStrLen - 1
// characters from a string variable.
constexpr int kStrLen = 11;

// Picks the dimensions of a variable in cdf_putinfo: kStr is record by string_len, kRec is the
// record alone, and kMan, kSig and kWnd are the record by the mandatory, significant-temperature
// and significant-wind level dimensions.
enum Shape { kStr, kRec, kMan, kSig, kWnd };
// Chooses the define call and the attributes: float variables always get a fill attribute, while
// long variables get a range and a zero fill only when lo differs from hi.
enum Kind { kCharVar, kLongVar, kFloatVar };

// One variable of the layout, with its attributes.
struct VarDef {
    // Both name columns feed var_name, so define and lookup always use the same name for the
    // file's type.
    const char* name11;     // name in the station form
    const char* name12;     // name in the report form
    Shape shape;
    Kind kind;
    const char* long_name;
    // A null units entry is passed as it is to CDF_put_base_att.
    const char* units11;    // units in the station form (null: none)
    const char* units12;    // units in the report form
    // Cast to long for the integer count variables, so their ranges must be whole numbers.
    float lo, hi;           // valid range (lo == hi: none)
    // Member of CdfIds that receives this variable's id, filled in both by cdf_putinfo when
    // defining and by cdf_open_read when looking names up.
    int CdfIds::*id;
};

// Ranges hold every value the writer stores: the level counts reach the
// full level dimensions.
constexpr VarDef kVars[] = {
    {"id", "id", kStr, kCharVar, "Station ID", nullptr, nullptr, 0, 0, &CdfIds::id},
    {"region", "region", kStr, kCharVar, "Region ID", nullptr, nullptr, 0, 0, &CdfIds::region},
    {"type", "type", kStr, kCharVar, "Report Origination", nullptr, nullptr, 0, 0, &CdfIds::type},
    {"idn", "idn", kRec, kLongVar, "WMO Numeric Station ID", nullptr, nullptr, 0, 0, &CdfIds::wmo},
    {"lat", "lat", kRec, kFloatVar, "Latitude", "degrees_N", "degrees_N", -90, 90, &CdfIds::lat},
    {"lon", "lon", kRec, kFloatVar, "Longitude", "degrees_E", "degrees_E", -180, 180, &CdfIds::lon},
    {"num_mant", "num_mant", kRec, kLongVar, "Number of Mandatory Levels", nullptr, nullptr, 0,
     UPA_MAX_MAN, &CdfIds::num_mant},
    {"num_sigt", "num_sigt", kRec, kLongVar, "Number of Significant Levels wrt T", nullptr, nullptr, 0,
     UPA_MAX_SIG, &CdfIds::num_sigt},
    {"num_sigw", "num_sigw", kRec, kLongVar, "Number of Significant Levels wrt W", nullptr, nullptr, 0,
     UPA_MAX_WND, &CdfIds::num_sigw},
    {"p_man", "P_man", kMan, kFloatVar, "Pressure - Mandatory Levels", "hectopascals", "hectopascals",
     0, 1500, &CdfIds::p_man},
    {"z_man", "Z_man", kMan, kFloatVar, "Geopotential - Mandatory Levels", "meters", "meters", -150,
     100000, &CdfIds::z_man},
    {"t_man", "T_man", kMan, kFloatVar, "Temperature - Mandatory Levels", "celsius", "celsius", -100,
     100, &CdfIds::t_man},
    {"td_man", "TD_man", kMan, kFloatVar, "Dew Point - Mandatory Levels", "celsius", "celsius", -100,
     100, &CdfIds::td_man},
    {"dir_man", "DIR_man", kMan, kFloatVar, "Wind Direction - Mandatory Levels", "degrees", "degrees",
     0, 360, &CdfIds::dir_man},
    {"spd_man", "SPD_man", kMan, kFloatVar, "Wind Speed - Mandatory Levels", "knots", "meters/second",
     0, 300, &CdfIds::spd_man},
    {"p_sigt", "P_sigt", kSig, kFloatVar, "Pressure - Significant Levels wrt T", "hectopascals",
     "hectopascals", 0, 1500, &CdfIds::p_sigt},
    {"t_sigt", "T_sigt", kSig, kFloatVar, "Temperature - Significant Levels wrt T", "celsius",
     "celsius", -100, 100, &CdfIds::t_sigt},
    {"td_sigt", "TD_sigt", kSig, kFloatVar, "Dew Point - Significant Levels wrt T", "celsius",
     "celsius", -100, 100, &CdfIds::td_sigt},
    {"z_sigw", "Z_sigw", kWnd, kFloatVar, "Altitude - Significant Levels wrt W", "feet", "meters", -150,
     100000, &CdfIds::z_sigw},
    {"dir_sigw", "DIR_sigw", kWnd, kFloatVar, "Wind Direction - Significant Levels wrt W", "degrees",
     "degrees", 0, 360, &CdfIds::dir_sigw},
    // Readers of the station form know this units text as it has always been
    // written; the values themselves are knots.
    {"spd_sigw", "SPD_sigw", kWnd, kFloatVar, "Wind Speed - Significant Levels wrt W", "knots/second",
     "meters/second", 0, 300, &CdfIds::spd_sigw},
};

// Any type other than kCdfStation takes the report-form name.
const char* var_name(const VarDef& d, int type) { return type == kCdfStation ? d.name11 : d.name12; }

// A value read from a file: fill values, library defaults and non-numbers
// are all missing.
float clean(float v) {
    // For example, -9999 and the netCDF default float fill (about 9.97e36) both become kMiss,
    // while -50.2 is kept.
    if (!std::isfinite(v) || v <= -9998.5f || std::fabs(v) > 1.0e30f) return kMiss;
    return v;
}

// Missing stays missing, so a unit factor never turns kMiss into a number that looks real.
float scaled(float v, float k) { return missing(v) ? kMiss : v * k; }

// Negative counts, -9999 included, become 0, and counts above hi are cut to hi; for example,
// clamp(40, 21) gives 21 and clamp(-9999, 21) gives 0.
int clamp(long v, int hi) { return v < 0 || v == -9999 ? 0 : (v > hi ? hi : static_cast<int>(v)); }

// Reads the string of the current record into a zeroed buffer one byte longer than kStrLen. The
// length is capped at kStrLen - 1, so the buffer always ends in a NUL, and trailing blanks and
// NULs are trimmed. An invalid id, a zero length or a failed read gives an empty string.
std::string get_text(int var, int len) {
    char buf[kStrLen + 1] = {};
    if (var < 0 || len <= 0) return {};
    if (len > kStrLen - 1) len = kStrLen - 1;
    if (CDF_get_str(var, len, buf) != 1) return {};
    std::string s(buf, strnlen(buf, sizeof buf));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Opens a file without printing (a file that is not netCDF is an answer
// here, not an error); the id, or -1.
int quiet_open(const char* name, int access) {
    // The borrow spans the open, so turning printing off holds only for this call.
    const cdf::BorrowedLayer borrow;
    CDF_print_errors(0);
    return CDF_open(name, access);
}

}  // namespace

// Every function below works on the upper-air file through the access layer
// and leaves the layer's file, position and printing as the caller had them.

int cdf_open(UpaFile& f, const char* name, int access) {
    // fd mirrors ncid, so a failed open leaves both negative.
    f.ncid = quiet_open(name, access);
    f.fd = f.ncid;
    if (f.ncid < 0) return -1;
    // Only read access (0) loads variable ids and dimension sizes now; a file opened for writing
    // gets its ids from cdf_putinfo.
    return access == 0 ? cdf_open_read(f) : 0;
}

void cdf_close(UpaFile& f) {
    // A file that never opened has a negative ncid, and closing it does nothing.
    if (f.ncid < 0) return;
    const cdf::BorrowedLayer borrow;
    CDF_set_fd(f.ncid);
    CDF_close();
}

int cdf_probe(const char* name) {
    const cdf::BorrowedLayer borrow;
    const int id = quiet_open(name, 0);
    if (id < 0) return -1;
    CDF_set_fd(id);
    // Any openable file without a "station" dimension is reported as the report form.
    const int t = CDF_get_dim("station") >= 0 ? kCdfStation : kCdfReport;
    CDF_close();
    return t;
}

int cdf_open_read(UpaFile& f) {
    const cdf::BorrowedLayer borrow;
    CDF_set_fd(f.ncid);
    // Ids are reset first, so a variable missing from the file keeps whatever CDF_get_var returned
    // for that name rather than a stale id.
    f.v = CdfIds{};
    for (const VarDef& d : kVars) f.v.*(d.id) = CDF_get_var(var_name(d, f.type));
    // The size of dimension -1 is tried first; a negative answer falls back to the record
    // dimension named for the form.
    long n = CDF_get_dim_size(-1);
    if (n < 0) n = CDF_get_dim_size(CDF_get_dim(f.type == kCdfStation ? "station" : "report"));
    // The count is capped at 1e9 so it fits in an int; a negative size gives zero stations, and
    // then every cdf_read fails.
    f.nstations = n < 0 ? 0 : static_cast<int>(n > 1000000000L ? 1000000000L : n);
    // Level counts are capped at the compiled maxima, so reads never overrun the fixed arrays of
    // UPA_report.
    f.nman = clamp(CDF_get_dim_size(CDF_get_dim("mant_level")), UPA_MAX_MAN);
    f.nsig = clamp(CDF_get_dim_size(CDF_get_dim("sigt_level")), UPA_MAX_SIG);
    f.nwnd = clamp(CDF_get_dim_size(CDF_get_dim("sigw_level")), UPA_MAX_WND);
    f.strlen = clamp(CDF_get_dim_size(CDF_get_dim("string_len")), kStrLen - 1);
    char version[CDF_ATT_MAX];
    // A file without a "version" attribute counts as old, and cdf_read then flips its longitude
    // signs. cdf_putinfo always writes "version", so files written here are read unflipped.
    f.old_version = CDF_get_glob_att_n("version", version, sizeof version) != 1;
    return 0;
}

int cdf_getinfo(UpaFile& f, UPA_info& info) {
    const cdf::BorrowedLayer borrow;
    CDF_set_fd(f.ncid);
    // For read access, the ids and sizes are refreshed before the attributes are read.
    if (f.access == 0) cdf_open_read(f);
    char buf[CDF_ATT_MAX];
    // "filetime" wins over "datetime"; the date is decoded only from a non-empty label.
    if (CDF_get_glob_att_n("filetime", buf, sizeof buf) == 1 ||
        CDF_get_glob_att_n("datetime", buf, sizeof buf) == 1) {
        detail::copy_bounded(info.datim, sizeof info.datim, buf);
        if (buf[0]) DATE_decode_label(info.datim, &info.date);
    }
    // Without "yymmddhh", the file code is derived from whatever date info holds, which may be the
    // date decoded just above.
    if (CDF_get_glob_att_n("yymmddhh", buf, sizeof buf) == 1)
        detail::copy_bounded(info.file, sizeof info.file, buf);
    else
        date_code(info.date, info.file, sizeof info.file);
    if (CDF_get_glob_att_n("history", buf, sizeof buf) == 1)
        detail::copy_bounded(info.cmdline, sizeof info.cmdline, buf);
    // Always reports success, even when no attribute was found.
    return 1;
}

int cdf_putinfo(UpaFile& f, const UPA_info& info) {
    // The header is defined once; header_done is set only after every define and attribute
    // succeeds and definition mode ends.
    if (f.header_done) return 0;
    const cdf::BorrowedLayer borrow;
    CDF_set_fd(f.ncid);
    // Unlike opening, defining prints library errors while the borrow lasts.
    CDF_print_errors(1);
    // Size 0 makes the record dimension unlimited, so each station written extends it.
    const int rec = CDF_def_dim(f.type == kCdfStation ? "station" : "report", 0);
    const int man = CDF_def_dim("mant_level", UPA_MAX_MAN);
    const int sig = CDF_def_dim("sigt_level", UPA_MAX_SIG);
    const int wnd = CDF_def_dim("sigw_level", UPA_MAX_WND);
    const int dims[] = {CDF_def_dim("string_len", kStrLen), rec, man, sig, wnd};
    // Any failed dimension stops the definition before a variable is made.
    for (int d : dims)
        if (d < 0) return -1;
    f.v = CdfIds{};
    int rc = 0;
    for (const VarDef& d : kVars) {
        switch (d.shape) {
        case kStr: CDF_set_shape(2, rec, dims[0]); break;
        case kRec: CDF_set_shape(1, rec); break;
        case kMan: CDF_set_shape(2, rec, dims[2]); break;
        case kSig: CDF_set_shape(2, rec, dims[3]); break;
        case kWnd: CDF_set_shape(2, rec, dims[4]); break;
        }
        const char* name = var_name(d, f.type);
        // The Kind of the table row chooses the define call.
        const int id = d.kind == kCharVar ? CDF_def_char_var(name)
                       : d.kind == kLongVar ? CDF_def_long_var(name)
                                         : CDF_def_float_var(name);
        if (id < 0) return -1;
        f.v.*(d.id) = id;
        // Attribute failures are collected in rc rather than stopping the loop, so every variable
        // is still defined.
        if (CDF_put_base_att(id, d.long_name, f.type == kCdfStation ? d.units11 : d.units12) != 0) rc = -1;
        if (d.lo != d.hi) {
            if (d.kind == kLongVar)
                rc |= CDF_put_long_range_att(id, static_cast<long>(d.lo), static_cast<long>(d.hi));
            else
                rc |= CDF_put_float_range_att(id, d.lo, d.hi);
        }
        if (d.kind == kFloatVar) rc |= CDF_put_fill_att(id);
        // Only the three level counts have a range, so only they get a zero fill; idn gets none.
        if (d.kind == kLongVar && d.lo != d.hi) rc |= CDF_put_long_fill_att(id, 0);
    }
    std::string history(info.cmdline, strnlen(info.cmdline, sizeof info.cmdline));
    // An empty command line in info is replaced by a fixed history text.
    if (history.empty()) history = "Upper air converted file from ZOR decoders";
    rc |= CDF_put_glob_att("title", "Upper Air Observations");
    rc |= CDF_put_glob_att("version", "2.0");
    rc |= CDF_put_glob_att("history", history.c_str());
    rc |= CDF_put_glob_att("filetime", std::string(info.datim, strnlen(info.datim, sizeof info.datim)).c_str());
    char code[sizeof info.file];
    detail::copy_bounded(code, sizeof code, std::string_view(info.file, strnlen(info.file, sizeof info.file)));
    // An empty file code is rebuilt from the date, as cdf_getinfo does on read.
    if (code[0] == '\0') date_code(info.date, code, sizeof code);
    rc |= CDF_put_glob_att("yymmddhh", code);
    // CDF_end_def runs only when every attribute was written.
    if (rc != 0 || CDF_end_def() != 0) return -1;
    f.header_done = true;
    return 0;
}

int cdf_write(UpaFile& f, const UPA_report& r, int station) {
    // Writing before the header defines it from a zeroed info with an initialised date, so history
    // falls back to the default and the code comes from that date.
    if (!f.header_done) {
        UPA_info none;
        std::memset(&none, 0, sizeof none);
        DATE_init(&none.date);
        if (cdf_putinfo(f, none) != 0) return -1;
    }
    if (station < 0) return -1;
    const cdf::BorrowedLayer borrow;
    CDF_set_fd(f.ncid);
    const bool rep = f.type == kCdfReport;
    const CdfIds& v = f.v;
    int rc = 0;
    // The record index is the station number, so writes may come in any order and a repeated
    // number overwrites that record.
    CDF_set_pos(1, station);
    rc |= CDF_put_str(v.id, std::string(r.id, strnlen(r.id, sizeof r.id)).c_str());
    rc |= CDF_put_str(v.region, std::string(r.area, strnlen(r.area, sizeof r.area)).c_str());
    rc |= CDF_put_str(v.type, "LAND");
    rc |= CDF_put_long(v.wmo, r.wmo);
    rc |= CDF_put_float(v.lat, missing(r.lat) ? kMiss : r.lat);
    rc |= CDF_put_float(v.lon, missing(r.lon) ? kMiss : r.lon);
    // All mandatory slots are always written (unused ones as kMiss), so the stored count is the
    // full dimension whenever the report has any mandatory level.
    rc |= CDF_put_long(v.num_mant, r.numman == 0 ? 0 : UPA_MAX_MAN);
    rc |= CDF_put_long(v.num_sigt, r.numsig);
    rc |= CDF_put_long(v.num_sigw, r.numwnd);
    const float spd_k = rep ? kKnotToMs : 1.0f;
    // Each row is sized by UPA_MAX_SIG and is reused for the mandatory, significant-temperature
    // and wind groups in turn.
    float a[6][UPA_MAX_SIG];
    for (int i = 0; i < UPA_MAX_MAN; ++i) {
        const bool used = man_used(r, i);
        const UPA_level& l = r.man[i];
        a[0][i] = used ? l.p : kMiss;
        a[1][i] = used ? l.h : kMiss;
        a[2][i] = used ? l.t : kMiss;
        a[3][i] = used ? l.td : kMiss;
        a[4][i] = used ? l.dir : kMiss;
        a[5][i] = used ? scaled(l.spd, spd_k) : kMiss;
    }
    // Each range covers the station's record and the whole level dimension, matching the row
    // length just filled.
    CDF_set_range(2, station, 1, 0, UPA_MAX_MAN);
    const int man_ids[6] = {v.p_man, v.z_man, v.t_man, v.td_man, v.dir_man, v.spd_man};
    for (int k = 0; k < 6; ++k) rc |= CDF_put_float_array(man_ids[k], a[k]);
    for (int i = 0; i < UPA_MAX_SIG; ++i) {
        const bool in = i < r.numsig;
        a[0][i] = in ? r.sig[i].p : kMiss;
        a[1][i] = in ? r.sig[i].t : kMiss;
        a[2][i] = in ? r.sig[i].td : kMiss;
    }
    CDF_set_range(2, station, 1, 0, UPA_MAX_SIG);
    rc |= CDF_put_float_array(v.p_sigt, a[0]);
    rc |= CDF_put_float_array(v.t_sigt, a[1]);
    rc |= CDF_put_float_array(v.td_sigt, a[2]);
    for (int i = 0; i < UPA_MAX_WND; ++i) {
        const bool in = i < r.numwnd;
        // In the report form, wind-level heights go from feet to metres; the station form keeps
        // feet.
        a[0][i] = in ? scaled(r.wnd[i].h, rep ? static_cast<float>(kMetresPerFoot) : 1.0f) : kMiss;
        a[1][i] = in ? r.wnd[i].dir : kMiss;
        a[2][i] = in ? scaled(r.wnd[i].spd, spd_k) : kMiss;
    }
    CDF_set_range(2, station, 1, 0, UPA_MAX_WND);
    rc |= CDF_put_float_array(v.z_sigw, a[0]);
    rc |= CDF_put_float_array(v.dir_sigw, a[1]);
    rc |= CDF_put_float_array(v.spd_sigw, a[2]);
    return rc == 0 ? 0 : -1;
}

int cdf_read(UpaFile& f, UPA_report& r, int rep_type, int station) {
    // station must be below the record count taken by cdf_open_read.
    if (station >= f.nstations) return -1;
    const cdf::BorrowedLayer borrow;
    CDF_set_fd(f.ncid);
    const CdfIds& v = f.v;
    const bool rep = f.type == kCdfReport;
    CDF_set_pos(1, station);
    set_id(r, get_text(v.id, f.strlen));
    std::string area = get_text(v.region, f.strlen);
    // An empty region becomes "UN".
    detail::copy_bounded(r.area, sizeof r.area, area.empty() ? "UN" : area);
    const long wmo = CDF_get_long(v.wmo);
    // WMO numbers outside -9999 to 999999999 are stored as -9999, so the long always fits in an
    // int.
    r.wmo = wmo < -9999 || wmo > 999999999L ? -9999 : static_cast<int>(wmo);
    r.lat = clean(CDF_get_float(v.lat));
    r.lon = clean(CDF_get_float(v.lon));
    // Old-version files store longitudes west-positive; flipping makes, for example, 75.5 into
    // -75.5.
    if (f.old_version && !missing(r.lon)) r.lon = -r.lon;
    // Types 31 and 32 need only the header fields read above, so no level arrays are read for
    // them.
    if (rep_type == 31 || rep_type == 32) {
        keep_only(r, rep_type);
        return 0;
    }
    const int nm = clamp(CDF_get_long(v.num_mant), f.nman);
    const int ns = clamp(CDF_get_long(v.num_sigt), f.nsig);
    const int nw = clamp(CDF_get_long(v.num_sigw), f.nwnd);
    const float spd_k = rep ? kMsToKnot : 1.0f;

    float a[6][UPA_MAX_SIG];
    // Rows start as kMiss, so slots past the file's level count or after a failed read stay
    // missing.
    for (auto& row : a)
        for (float& x : row) x = kMiss;
    if (f.nman > 0) {
        CDF_set_range(2, station, 1, 0, f.nman);
        const int ids[6] = {v.p_man, v.z_man, v.t_man, v.td_man, v.dir_man, v.spd_man};
        for (int k = 0; k < 6; ++k)
            if (CDF_get_float_array(ids[k], a[k]) != 0)
                for (int i = 0; i < f.nman; ++i) a[k][i] = kMiss;
    }
    // A file without the 925 hPa level: its slots from 850 hPa on move up one.
    const bool shift = f.nman >= 3 && clean(a[0][2]) == 850.0f;
    // With a shift, slot 2 is skipped and keeps its earlier contents, while slot i for i of 3 or
    // more takes file slot i - 1. For example, the 850 hPa values in file slot 2 land in r.man[3].
    // Slots from f.nman on are also left untouched.
    for (int i = 0; i < UPA_MAX_MAN; ++i) {
        const int src = shift && i >= 2 ? i - 1 : i;
        UPA_level& l = r.man[i];
        if ((shift && i == 2) || src >= f.nman) continue;
        l.p = clean(a[0][src]);
        l.h = clean(a[1][src]);
        l.t = clean(a[2][src]);
        l.td = clean(a[3][src]);
        l.dir = clean(a[4][src]);
        l.spd = scaled(clean(a[5][src]), spd_k);
    }
    // A shift adds one to the count for the inserted slot, capped at UPA_MAX_MAN; a zero count
    // stays zero.
    r.numman = nm == 0 ? 0 : (shift ? (nm + 1 > UPA_MAX_MAN ? UPA_MAX_MAN : nm + 1) : nm);
    // Elevation is the height of the first mandatory slot, which a shift never moves.
    r.elev = r.man[0].h;
    // Any type other than 30 stops after the mandatory levels.
    if (rep_type != 30) {
        keep_only(r, rep_type);
        return 0;
    }
    for (auto& row : a)
        for (float& x : row) x = kMiss;
    if (f.nsig > 0) {
        CDF_set_range(2, station, 1, 0, f.nsig);
        const int ids[3] = {v.p_sigt, v.t_sigt, v.td_sigt};
        for (int k = 0; k < 3; ++k)
            if (CDF_get_float_array(ids[k], a[k]) != 0)
                for (int i = 0; i < f.nsig; ++i) a[k][i] = kMiss;
    }
    // Counts were clamped to the file dimensions, and these dimensions to the array maxima, so the
    // loops stay within both.
    r.numsig = ns;
    for (int i = 0; i < ns; ++i) {
        r.sig[i].p = clean(a[0][i]);
        r.sig[i].t = clean(a[1][i]);
        r.sig[i].td = clean(a[2][i]);
    }
    for (auto& row : a)
        for (float& x : row) x = kMiss;
    if (f.nwnd > 0) {
        CDF_set_range(2, station, 1, 0, f.nwnd);
        const int ids[3] = {v.z_sigw, v.dir_sigw, v.spd_sigw};
        for (int k = 0; k < 3; ++k)
            if (CDF_get_float_array(ids[k], a[k]) != 0)
                for (int i = 0; i < f.nwnd; ++i) a[k][i] = kMiss;
    }
    r.numwnd = nw;
    for (int i = 0; i < nw; ++i) {
        // In the report form, heights go from metres back to feet; missing heights stay kMiss.
        r.wnd[i].h = scaled(clean(a[0][i]), rep ? kFeetPerMetreRounded : 1.0f);
        r.wnd[i].dir = clean(a[1][i]);
        r.wnd[i].spd = scaled(clean(a[2][i]), spd_k);
    }
    return 0;
}

}  // namespace zor::upa

// Private parts shared by the upper-air files (ua_read.cpp and the per-layout
// readers and writers) and the sounding calculations and report (ua_merge,
// ua_calc, thm_report); not installed.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files_priv.h"
#include "constants_priv.h"
#include "zorupa.h"

namespace zor::upa {

constexpr float kMiss = -9999.0f;
using zor::missing;

// Slots of UPA_report.man beyond the standard levels 0-21 (surface, then
// 1000 hPa to 1 hPa).
constexpr int kTropSlot = 22;     // tropopause
constexpr int kMaxWindSlot = 23;  // maximum wind

// Heights: metres in one foot. Wind-level heights of the reports are feet.
constexpr double kMetresPerFoot = 0.3048;
// Feet in one metre as the sounding report and the station netCDF form have
// always converted them: rounded, so not quite 1 / kMetresPerFoot.
constexpr float kFeetPerMetreRounded = 3.2808f;

// PARCEL_params.lfc of a parcel that never becomes free.
constexpr float kNoLfc = -1.0f;

// The pressure where the temperature crosses 0 deg C between two levels with
// temperatures and pressures, interpolated linearly in pressure: none when
// both are on the same side of 0 (0 itself counts as above freezing);
// missing when the crossing is beyond a float (absurd levels).
std::optional<float> freezing_crossing(const UPA_level& below, const UPA_level& above);

// Type codes of the files served.
enum FileType : int {
    kShort = 1, kLong = 2, kFull = 3, kFree = 4, kFreeStn = 5,
    kCdfStation = 11, kCdfReport = 12, kBinary = 41, kXml = 51
};

// netCDF variable ids of the open file; -1 where the file lacks one.
struct CdfIds {
    int id = -1, region = -1, type = -1, wmo = -1, lat = -1, lon = -1;
    int num_mant = -1, num_sigt = -1, num_sigw = -1;
    int p_man = -1, z_man = -1, t_man = -1, td_man = -1, dir_man = -1, spd_man = -1;
    int p_sigt = -1, t_sigt = -1, td_sigt = -1;
    int z_sigw = -1, dir_sigw = -1, spd_sigw = -1;
};

// The one open upper-air file.
struct UpaFile {
    int type = 0;              // file type code, 0 when nothing is open
    int access = -1;           // 0 read, 1 write
    int fd = -1;               // the descriptor handed out by UPA_open
    files_priv::Stream stream;  // text or binary stream (a standard stream is never closed here)
    bool header_done = false;  // the header (or netCDF definition) is written
    std::string label;         // date label of the header
    long data_start = 0;       // byte position of the first station
    int next = 0;              // index of the station the stream stands at
    long next_pos = 0;         // its byte position (-1 when unknown)
    int last = -1;             // index of the station read last
    long last_pos = -1;        // its byte position
    // netCDF
    int ncid = -1;             // the file's netCDF id
    CdfIds v;                  // its variable ids
    int nstations = 0;         // stations (records) in the file
    bool old_version = false;  // no "version" attribute: longitudes west-positive
    int nman = 0, nsig = 0, nwnd = 0;  // level dimension lengths, cut to the arrays
    int strlen = 0;            // string dimension length, cut to the text fields
    // XML
    std::string xml;               // the whole file when read
    std::vector<std::size_t> obs;  // offsets of its "obs" elements
    bool xml_ok = true;            // the last obs element is complete

    std::FILE* fp() const { return stream.get(); }
};

UpaFile& file();

// Record helpers (ua_read.cpp).
void clear_report(UPA_report& r);
float slot_pressure(int slot);          // standard pressure of slots 1-21, else missing
int slot_of(float p);                   // slot 1-21 of a standard pressure, else 0
bool level_has_data(const UPA_level& l);
bool man_used(const UPA_report& r, int slot);  // a slot to write
void set_id(UPA_report& r, std::string_view id);
std::string report_id(const UPA_report& r);  // bounded, blanks made safe for text forms
void keep_only(UPA_report& r, int rep_type);  // reduce a full read to what rep_type asks
void date_code(const Date& d, char* out, std::size_t size);  // "yymmddhh"
// Makes missing every value read that no real sounding can hold (a pressure
// of 1e-44 hPa, a height of 1e29 m, NaN), so that what a file says beyond
// the physical ranges never reaches the calculations.
void keep_physical(UPA_report& r);
// Refuses a station whose record ends before it is whole: an error naming
// the form ("XML", "Text", "Binary") and the station; returns -1.
int refuse_cut(const char* form, int station);
// A character or block device: /dev/zero and its kin feed bytes for ever.
bool endless_device(std::FILE* fp);

// Coded groups (ua_code.cpp): std::string_view forms of decd_* / encd_*.
int dec_ph(std::string_view g, float& p, float& h);
int dec_td(std::string_view g, float& t, float& td);
int dec_wd(std::string_view g, float& dir, float& spd);
int enc_ph(float p, float h, char out[8]);
int enc_td(float t, float td, char out[8]);
int enc_wd(float dir, float spd, char out[8]);

// Text forms (ua_text.cpp).
int text_detect(const char* name);  // 1-5, 0 for a netCDF candidate, -1
int text_open_read(UpaFile& f);     // reads the header lines
int text_putinfo(UpaFile& f, const UPA_info& info);
int text_read(UpaFile& f, UPA_report& r, int rep_type, int station);
int text_write(UpaFile& f, const UPA_report& r);
int text_rewind(UpaFile& f);

// netCDF forms (ua_cdf.cpp). The netCDF access layer (zorcdf.h) is only
// borrowed: its current file and settings are the caller's again on return.
int cdf_probe(const char* name);    // 11, 12 or -1
int cdf_open(UpaFile& f, const char* name, int access);  // sets ncid and fd; 0 or -1
void cdf_close(UpaFile& f);
int cdf_open_read(UpaFile& f);
int cdf_putinfo(UpaFile& f, const UPA_info& info);
int cdf_getinfo(UpaFile& f, UPA_info& info);
int cdf_read(UpaFile& f, UPA_report& r, int rep_type, int station);
int cdf_write(UpaFile& f, const UPA_report& r, int station);

// XML form (ua_xml.cpp).
int xml_open_read(UpaFile& f);
int xml_putinfo(UpaFile& f, const UPA_info& info);
int xml_read(UpaFile& f, UPA_report& r, int rep_type, int station);
int xml_write(UpaFile& f, const UPA_report& r);
int xml_close(UpaFile& f);

// Binary form (ua_bin.cpp).
int bin_open_read(UpaFile& f);
int bin_putinfo(UpaFile& f, const UPA_info& info);
int bin_read(UpaFile& f, UPA_report& r, int rep_type, int station);
int bin_write(UpaFile& f, const UPA_report& r, int station);

}  // namespace zor::upa

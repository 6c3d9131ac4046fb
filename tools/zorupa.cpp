// zorupa: the stations of any upper-air file the library reads — listed,
// selected, reported (the sounding analysis report, the listings, the raw
// sounding file), converted between the file forms the library writes, and
// drawn on a thermodynamic diagram (PNG or SVG).
//
// Stations are read one at a time and handed to every output asked for; a
// conversion keeps the selected reports until the input is closed (the
// library holds one upper-air file open at a time).
#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "zorupa_tool.h"

namespace {

using zor::cli::Status;
constexpr float kMiss = -9999.0f;

const zor::cli::Option kOwn[] = {
    {"csv", "csv", CV_bool, "-csv", "Station list as CSV"},
    {"date", "date", CV_string, "-date YYYYMMDD[HH]", "Select the files of that date"},
    {"report", "report", CV_bool, "-report", "Sounding variables and indices of each selected station"},
    {"list", "list", CV_bool, "-list", "Listing of each selected station's levels"},
    {"raw", "raw", CV_bool, "-raw", "Raw sounding file of each selected station (named by out_file)"},
    {"out", "o", CV_string, "-o file", "Write the selected stations (form from -ot or the name)"},
    {"out_type", "ot", CV_string, "-ot form", "Output form: short, long, full, free, freex, nc, ncr, bin, xml"},
    {"in_type", "it", CV_string, "-it form", "Input form when not detected (bin, xml, or a type number)"},
    {"png", "png", CV_string, "-png file", "Thermodynamic diagram of the first selected station as PNG"},
    {"svg", "svg", CV_string, "-svg file", "The same diagram as SVG"},
    {"chart", "chart", CV_string, "-chart space", "Chart space: skewt (default), stuve, emagram, tephigram"},
};

struct FormName {
    const char* name;
    int type;
};
const FormName kForms[] = {{"short", 1}, {"long", 2}, {"full", 3}, {"free", 4}, {"freex", 5},
                           {"nc", 11},   {"ncr", 12}, {"bin", 41}, {"xml", 51}};

// A form given by name or number; 0 when not known.
int form_type(const std::string& s) {
    // Names are matched first, case ignored; a number is accepted only if it is one of the table's
    // types, so "XML" gives 51, "41" gives 41 and "7" gives 0.
    for (const FormName& f : kForms)
        if (strcasecmp(s.c_str(), f.name) == 0) return f.type;
    long v;
    if (zor::cli::parse_int(s, v))
        for (const FormName& f : kForms)
            if (f.type == v) return f.type;
    return 0;
}

// Output form from the file name when -ot is not given.
int form_from_name(const std::string& path) {
    // The path must be longer than the extension, so a file named just ".xml" matches nothing and
    // falls to the free form.
    auto ends = [&path](const char* ext) {
        const std::size_t n = std::strlen(ext);
        return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
    };
    if (ends(".xml")) return 51;
    if (ends(".nc") || ends(".cdf")) return 11;
    if (ends(".bin")) return 41;
    return 5;  // the free form with station numbers and positions keeps the most
}

// strnlen stops at the first NUL or at n bytes, so a fixed-size field without a terminator is
// still read safely; spaces are then cut from both ends, e.g. "  OUN  " becomes "OUN".
std::string trimmed(const char* s, std::size_t n) {
    std::string out(s, strnlen(s, n));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::size_t b = 0;
    while (b < out.size() && out[b] == ' ') ++b;
    return out.substr(b);
}

// An empty id selects every station and y < 0 selects every date; main fills these fields from -id
// and -date.
struct Selection {
    std::string id;      // identifier (case ignored) or WMO number
    // Set only when the identifier parses as an integer; -1 otherwise, so no WMO number can match.
    long wmo = -1;
    int y = -1, m = -1, d = -1, h = -1;  // file date

    // A numeric id matches either the WMO number or the same text as identifier; -id 72357 selects
    // wmo 72357 and also an identifier "72357".
    bool station(const UPA_report& r) const {
        if (id.empty()) return true;
        if (wmo >= 0 && r.wmo == wmo) return true;
        return strcasecmp(trimmed(r.id, sizeof r.id).c_str(), id.c_str()) == 0;
    }
    // The hour is compared only when -date gave ten digits (h >= 0); minutes are never compared.
    bool date(const Date& dt) const {
        if (y < 0) return true;
        return dt.year == y && dt.month == m && dt.day == d && (h < 0 || dt.hour == h);
    }
};

// Only exactly 8 or 10 digits pass, so the stoi calls below cannot throw; the ranges are checked
// loosely (day 31 is allowed in any month), and with eight digits h stays -1, which passes the
// hour test. Example: "1999050400" gives 1999, 5, 4, hour 0.
bool parse_date(const char* text, Selection& sel) {
    const std::string s = text;
    if (s.size() != 8 && s.size() != 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    sel.y = std::stoi(s.substr(0, 4));
    sel.m = std::stoi(s.substr(4, 2));
    sel.d = std::stoi(s.substr(6, 2));
    if (s.size() == 10) sel.h = std::stoi(s.substr(8, 2));
    return sel.m >= 1 && sel.m <= 12 && sel.d >= 1 && sel.d <= 31 && sel.h <= 23;
}

// A mandatory level counts when its pressure is not the missing marker, scanned over the whole
// fixed array.
int count_man(const UPA_report& r) {
    int n = 0;
    for (int i = 0; i < UPA_MAX_MAN; ++i)
        if (r.man[i].p != kMiss) ++n;
    return n;
}
// Counts read from the report are bounded to [0, max], so a damaged count never exceeds the array
// sizes.
int clamp_count(int n, int max) { return n < 0 ? 0 : n > max ? max : n; }

// Empty when year or month is missing; a missing (negative) hour or minute prints as 00, e.g.
// 1999, 5, 4, 12, -9999 gives "1999-05-04T12:00Z".
std::string iso_date(const Date& d) {
    if (d.year == -9999 || d.month == -9999) return "";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02dZ", d.year, d.month, d.day, d.hour < 0 ? 0 : d.hour,
                  d.min < 0 ? 0 : d.min);
    return buf;
}

struct Outputs {
    // Recomputed in main: true only when no report, listing, raw file, conversion or picture is
    // asked for.
    bool list_stations = true;
    bool csv = false;
    bool report = false;
    bool listing = false;
    bool raw = false;
    std::string out;
    int out_type = 0;
    std::string png, svg;
    zorupa::Chart chart = zorupa::Chart::skewt;
    // The picture size in pixels; -ge replaces it after its range check.
    int width = 1100, height = 850;
};

// State carried over all files of one run and read by main for the exit status.
struct Run {
    // Every selected station in every file; zero gives the "nothing selected" exit.
    long selected = 0;
    // Set before the first picture is drawn, so only one station is drawn even when drawing fails.
    bool drawn = false;
    bool failed_output = false;
    // Copies of the stations, so they stay valid after each input file is closed; convert writes
    // them at the end.
    std::vector<zorupa::Station> kept;  // for a conversion
};

// An identifier as printed in the list: bytes outside printable ASCII (a
// damaged file) become '?'.
std::string printable(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    return s;
}

// The text columns line up with the header main prints; in CSV a missing WMO number is an empty
// field, in text it is "-".
void list_line(const std::string& file, const zorupa::Station& st, bool csv) {
    const UPA_report& r = st.rep;
    const std::string id = printable(trimmed(r.id, sizeof r.id));
    const int nsig = clamp_count(r.numsig, UPA_MAX_SIG), nwnd = clamp_count(r.numwnd, UPA_MAX_WND);
    if (csv) {
        zor::cli::print("%s,%s,%s,%s,%s,%s,%s,%d,%d,%d\n", zor::cli::csv(file).c_str(), zor::cli::csv(id).c_str(),
                        r.wmo == -9999 ? "" : std::to_string(r.wmo).c_str(), zor::cli::number(r.lat).c_str(),
                        zor::cli::number(r.lon).c_str(), zor::cli::number(r.elev).c_str(),
                        iso_date(st.info.date).c_str(), count_man(r), nsig, nwnd);
        return;
    }
    // Missing or non-finite values print as "-" instead of a number.
    auto num = [](float v, const char* fmt) {
        char b[32];
        if (v == kMiss || !std::isfinite(v)) return std::string("-");
        std::snprintf(b, sizeof b, fmt, v);
        return std::string(b);
    };
    zor::cli::print("%-8s %5s %7s %8s %6s  %-16s %3d %3d %3d\n", id.empty() ? "-" : id.c_str(),
                    r.wmo == -9999 ? "-" : std::to_string(r.wmo).c_str(), num(r.lat, "%.2f").c_str(),
                    num(r.lon, "%.2f").c_str(), num(r.elev, "%.0f").c_str(), trimmed(st.info.datim, sizeof st.info.datim).c_str(),
                    count_man(r), nsig, nwnd);
}

// Reads one file; every selected station goes to the outputs.
int walk(const std::string& file, int in_type, const Selection& sel, const Outputs& o, Run& run) {
    // Rejects missing paths and directories before the library sees them.
    struct stat sb{};
    if (stat(file.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
        zor::cli::error("cannot read %s\n", file.c_str());
        return Status::kUnreadable;
    }
    // A copy, because UPA_open takes the form by address; in_type 0 leaves the form to the
    // library.
    int type = in_type;
    const int fd = UPA_open(file.c_str(), 0, &type);
    if (fd < 0) {
        zor::cli::error("cannot read %s as an upper-air file\n", file.c_str());
        return Status::kUnreadable;
    }
    // One Station is reused for every report of the file; its info, read once, holds the file's
    // date.
    zorupa::Station st;
    UPA_getinfo(fd, &st.info);
    // The date filter applies to the whole file: a file of another date is skipped and still
    // counts as read without error.
    if (!sel.date(st.info.date)) {
        UPA_close(fd);
        return Status::kOk;
    }
    UPA_set_datim(st.info.datim);
    for (int i = 0;; ++i) {
        // Cleared each time so fields a read leaves untouched do not carry over from the previous
        // station.
        st.rep = UPA_report{};
        // Any nonzero return ends the file; the end of the reports and a read error are not told
        // apart.
        if (UPA_read(fd, &st.rep, 30, i) != 0) break;
        if (!sel.station(st.rep)) continue;
        ++run.selected;
        if (o.list_stations) list_line(file, st, o.csv);
        // Analysis is needed for the report, the raw file, or a picture that has not been drawn
        // yet.
        const bool need_analysis = o.report || o.raw || ((!o.png.empty() || !o.svg.empty()) && !run.drawn);
        if (o.listing) {
            // Flushed so the tool's earlier lines come out before the library's own printing.
            zor::cli::flush();
            UPA_print_locate(M_PRINT, &st.rep);
            UPA_print_report(M_PRINT, &st.rep);
        }
        if (need_analysis) {
            // merge fills st.sm; a station without temperature levels is warned about but still
            // counted and kept for a conversion.
            zorupa::merge(st);
            if (st.sm.empty()) {
                zor::cli::warn("%s: station %s has no temperature levels to analyse\n", file.c_str(),
                               trimmed(st.rep.id, sizeof st.rep.id).c_str());
            } else {
                zor::cli::flush();
                zorupa::analyse(st);
                if (o.report) THERM_indices();
                // THERM_out_raw returns 1 on success; anything else marks an output failure.
                if (o.raw && THERM_out_raw() != 1) run.failed_output = true;
                if (!run.drawn && (!o.png.empty() || !o.svg.empty())) {
                    run.drawn = true;
                    // The PNG and the SVG are drawn from the same analysis, PNG first, each only
                    // when its path is set.
                    for (const auto& [path, svg] : {std::pair{o.png, false}, std::pair{o.svg, true}}) {
                        if (path.empty()) continue;
                        zorupa::Picture pic{path, svg, o.width, o.height};
                        if (!zorupa::draw(st, o.chart, pic)) run.failed_output = true;
                    }
                }
            }
        }
        // The whole station is copied, including the merged levels when analysis ran.
        if (!o.out.empty()) run.kept.push_back(st);
    }
    UPA_close(fd);
    return Status::kOk;
}

// Writes the kept stations in one form.
bool convert(const std::string& path, int type, const std::vector<zorupa::Station>& kept) {
    int t = type;
    // Mode 1 opens the file for writing; type is passed by address as in walk.
    const int fd = UPA_open(path.c_str(), 1, &t);
    if (fd < 0) {
        zor::cli::error("cannot write %s\n", path.c_str());
        return false;
    }
    UPA_info info = kept.front().info;
    // A file holds one date: stations read from files of other dates take
    // the first one's.
    for (const zorupa::Station& st : kept)
        if (std::strncmp(st.info.datim, info.datim, sizeof info.datim) != 0) {
            zor::cli::warn("stations of several dates written to %s under the first one's (%s)\n", path.c_str(),
                           trimmed(info.datim, sizeof info.datim).c_str());
            break;
        }
    // The command line stored in the file's info is replaced by the tool's name.
    std::snprintf(info.cmdline, sizeof info.cmdline, "%s", "zorupa");
    bool ok = UPA_putinfo(fd, &info) == 0;
    // Writing stops at the first failed report; i is each report's position in the file.
    for (std::size_t i = 0; ok && i < kept.size(); ++i)
        if (UPA_write(fd, &kept[i].rep, 30, static_cast<int>(i)) < 0) ok = false;
    // The close is checked even after a failed write, and a partial file is removed so no
    // half-written output is left.
    if (UPA_close(fd) != 0) ok = false;
    if (!ok) {
        zor::cli::error("writing %s failed\n", path.c_str());
        std::remove(path.c_str());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Shared resources (identifier, plot parameters, out_file, geometry), the tool's own options
    // and the file names; the last string is the help text.
    const zor::cli::Command cmd{
        "zorupa",
        "lists, reports, converts and draws the soundings of upper-air files",
        {RES_identifier, RES_plot_param, RES_out_file, RES_geometry},
        kOwn,
        {RES_filenames},
        {},
        "Selection: -id OUN (identifier, case ignored) or -id 72357 (WMO number); -date 1999050400\n"
        "Analysis: -pp par=sfc | par=layer:50 | par=850:20:15 | par=maxt, page | nopage\n"
        "Picture size: -ge 1100x850\n"
        "Exit status: 0 done, 1 usage, 2 unreadable file or output, 3 nothing selected\n"};
    // Help has been printed by start; nothing else runs.
    if (zor::cli::start(cmd, argc, argv) == zor::cli::Start::help) return Status::kOk;
    MESS_set_page(0);

    const std::vector<std::string> files = zor::cli::words("filename");
    if (files.empty()) {
        zor::cli::error("no upper-air file named (zorupa -h for help)\n");
        return Status::kUsage;
    }
    Selection sel;
    // A numeric identifier also sets the WMO number, so both are tried in Selection::station.
    if (const char* id = zor::cli::value("identifier")) {
        sel.id = id;
        long w;
        if (zor::cli::parse_int(sel.id, w)) sel.wmo = w;
    }
    if (const char* d = zor::cli::value("date"); d && !parse_date(d, sel)) {
        zor::cli::error("bad date \"%s\" (YYYYMMDD or YYYYMMDDHH)\n", d);
        return Status::kUsage;
    }
    Outputs o;
    o.csv = zor::cli::flag("csv");
    o.report = zor::cli::flag("report");
    o.listing = zor::cli::flag("list");
    o.raw = zor::cli::flag("raw");
    // The report prints at the first two detail levels: shown unless the user
    // chose the message level.
    if (o.report && zor::cli::value("message") == nullptr) MESS_set(1, M_OUT1 | M_OUT2);
    if (const char* v = zor::cli::value("out")) o.out = v;
    if (const char* v = zor::cli::value("png")) o.png = v;
    if (const char* v = zor::cli::value("svg")) o.svg = v;
    // An option given with an empty value is refused; the message names -o for "out", since that
    // is its short form.
    for (const char* k : {"out", "png", "svg"}) {
        const char* v = zor::cli::value(k);
        if (v && *v == '\0') {
            zor::cli::error("-%s needs a file name\n", k[0] == 'o' ? "o" : k);
            return Status::kUsage;
        }
    }
    // -ot wins over the file name; the form is guessed from the name only when -o is given.
    if (const char* v = zor::cli::value("out_type")) {
        o.out_type = form_type(v);
        if (o.out_type == 0) {
            zor::cli::error("unknown output form \"%s\" (short, long, full, free, freex, nc, ncr, bin, xml)\n", v);
            return Status::kUsage;
        }
    } else if (!o.out.empty()) {
        o.out_type = form_from_name(o.out);
    }
    // 0 lets UPA_open choose the input form.
    int in_type = 0;
    if (const char* v = zor::cli::value("in_type")) {
        in_type = form_type(v);
        if (in_type == 0) {
            zor::cli::error("unknown input form \"%s\" (bin, xml, or a type number)\n", v);
            return Status::kUsage;
        }
    }
    // Any non-empty prefix selects, case ignored, the first space in table order: "s" gives skewt,
    // "st" stuve, "t" tephigram; an empty value matches nothing.
    if (const char* v = zor::cli::value("chart")) {
        const struct {
            const char* name;
            zorupa::Chart c;
        } charts[] = {{"skewt", zorupa::Chart::skewt},
                      {"stuve", zorupa::Chart::stuve},
                      {"emagram", zorupa::Chart::emagram},
                      {"tephigram", zorupa::Chart::tephigram}};
        bool found = false;
        for (const auto& c : charts)
            if (*v && strncasecmp(v, c.name, std::strlen(v)) == 0) {
                o.chart = c.c;
                found = true;
                break;
            }
        if (!found) {
            zor::cli::error("unknown chart space \"%s\" (skewt, stuve, emagram, tephigram)\n", v);
            return Status::kUsage;
        }
    }
    // The trailing %c catches extra characters: "1100x850" converts two fields and passes,
    // "1100x850px" converts three and is refused.
    if (const char* g = zor::cli::value("geometry")) {
        int w = 0, h = 0;
        char extra = 0;
        if (std::sscanf(g, "%dx%d%c", &w, &h, &extra) != 2 || w < 600 || h < 450 || w > 6000 || h > 6000) {
            zor::cli::error("bad picture size \"%s\" (WIDTHxHEIGHT, 600x450 to 6000x6000)\n", g);
            return Status::kUsage;
        }
        o.width = w;
        o.height = h;
    }
    // The station list is the output only when nothing else is asked for, so it never mixes with
    // report text.
    o.list_stations = !(o.report || o.listing || o.raw || !o.out.empty() || !o.png.empty() || !o.svg.empty());
    if (o.list_stations && o.csv) zor::cli::print("file,id,wmo,lat,lon,elev,date,man,sig,wnd\n");
    else if (o.list_stations) zor::cli::print("%-8s %5s %7s %8s %6s  %-16s %3s %3s %3s\n", "ID", "WMO", "LAT", "LON",
                                               "ELEV", "DATE", "MAN", "SIG", "WND");

    // Every file is read even after one fails; the last failing status is kept.
    Run run;
    int status = Status::kOk;
    for (const std::string& f : files) {
        const int s = walk(f, in_type, sel, o, run);
        if (s != Status::kOk) status = s;
    }
    zor::cli::flush();
    // The conversion runs after all files, so kept holds the selected stations of every file.
    if (!o.out.empty() && !run.kept.empty() && !convert(o.out, o.out_type, run.kept)) run.failed_output = true;
    // Exit order: an output failure first, then an unreadable file, then nothing selected, then a
    // picture asked for but not drawn.
    if (run.failed_output) return Status::kUnreadable;
    if (status != Status::kOk) return status;
    if (run.selected == 0) {
        zor::cli::error("no station selected\n");
        return Status::kNothing;
    }
    if ((!o.png.empty() || !o.svg.empty()) && !run.drawn) {
        zor::cli::error("no selected station has temperature levels to draw\n");
        return Status::kNothing;
    }
    return Status::kOk;
}

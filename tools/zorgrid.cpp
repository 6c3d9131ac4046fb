// zorgrid: inventory, selection, statistics, point values and conversions of
// any grid file the library reads (GRIB editions 0/1/2 in every wrapping,
// text, binary and index grids, coded-grid bulletins, netCDF grids).
//
// Grids are chosen from their descriptions (a description-only read) before
// any value is decoded; only the selected grids are decoded, once each, right
// after their description (no rewinding), and handed to every output asked
// for.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "gridsel.h"
#include "zorgrid.h"

namespace {

using zor::cli::Status;
using zorgrid::Entry;
using zorgrid::Format;

// The first field is the resource name read through cli::value and cli::flag ("csv", "point",
// ...). The second is the option word typed after the dash.
const zor::cli::Option kOwn[] = {
    {"csv", "csv", CV_bool, "-csv", "Output as CSV"},
    {"json", "json", CV_bool, "-json", "Output as JSON"},
    {"stats", "s", CV_bool, "-s", "Statistics of each selected grid"},
    {"point", "p", CV_string, "-p lat,lon", "Values at a point (repeatable)"},
    {"point_file", "pfile", CV_string, "-pfile file", "Values at the points of a file (lat lon a line)"},
    {"out", "o", CV_string, "-o file", "Write the selected grids (.f32, .csv, .nc, .txt by name)"},
    {"text", "t", CV_bool, "-t", "Values as text, one grid row a line"},
    {"png", "png", CV_string, "-png file", "Picture of the first selected grid"},
    {"png_width", "pngw", CV_int, "-pngw pixels", "Width of the picture (default 900)"},
    {"date", "date", CV_string, "-date YYYYMMDD[HH]", "Select by date"},
};
// "-n" was zorgrid's grid number before it took the package's options.
const zor::cli::Alias kAliases[] = {{"n", "gn"}};

// When no sink is added, the selected grids are listed instead of decoded.
struct Outputs {
    std::vector<std::unique_ptr<zorgrid::Sink>> sinks;
    bool any() const { return !sinks.empty(); }
};

// The number of a file's first grid: the package's own netCDF layout numbers
// its records from 0, every other file from 1.
int first_number(int fd, int type) {
    // Only a netCDF file whose record type is 0 numbers from 0. Every other case gives 1.
    const GRD_file* g = GRD_get_gfile(fd);
    return type == GRD_TYPE_CDF && g != nullptr && g->itype == 0 ? 0 : 1;
}

const char* type_name(int type) {
    switch (type) {
        case GRD_TYPE_OLD: return "text grid (old form)";
        case GRD_TYPE_TEXT: return "text grid";
        case GRD_TYPE_BINARY: return "binary text grid";
        case GRD_TYPE_INDEX: return "grid index";
        case GRD_TYPE_CDF: return "netCDF";
        case GRD_TYPE_GRIB: return "GRIB";
        case GRD_TYPE_BULL: return "coded-grid bulletin";
        default: return "unknown";
    }
}

// Whether a stream file has data after the current record: a failed read
// there is a refused grid, not the end of the file.
bool more_after_failure(int fd, int type, long size) {
    // Data remains when the stream position is more than 8 bytes before the end. With a size of
    // 1000, position 990 counts and 995 does not. netCDF and non-regular files (size -1) never
    // count.
    if (type == GRD_TYPE_CDF || size <= 0) return false;
    const GRD_file* g = GRD_get_gfile(fd);
    if (g == nullptr || g->file == nullptr) return false;
    const long pos = std::ftell(g->file);
    return pos >= 0 && pos + 8 < size;
}

// Byte offset of the next "GRIB" after the message at `from`, or -1.
long next_message(const std::string& file, long from, long size) {
    if (from < 0 || size <= 0) return -1;
    // A separate handle is opened, so the library's own stream position is left as it was.
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return -1;
    long found = -1;
    std::vector<char> buf(1 << 16);
    // The search starts one byte past `from`, so the message at `from` itself is skipped.
    long pos = from + 1;
    while (found < 0 && pos < size && std::fseek(f, pos, SEEK_SET) == 0) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
        if (n < 4) break;
        for (std::size_t i = 0; i + 4 <= n; ++i)
            if (std::memcmp(buf.data() + i, "GRIB", 4) == 0) {
                found = pos + static_cast<long>(i);
                break;
            }
        // Windows overlap by 3 bytes so a "GRIB" split across two reads is still found. For
        // example, 65536 bytes read at 1 moves the next read to 65534.
        pos += static_cast<long>(n) - 3;
    }
    std::fclose(f);
    return found;
}

// Shared across all files of one run. main turns these counts into the exit status.
struct Counts {
    long selected = 0;
    long refused = 0;
    bool output_failed = false;
};

// Walks one file: describes every grid, keeps the selected ones, decodes them
// for the outputs.
int walk(const std::string& file, const zor::gridsel::Selection& sel, Format inv, bool list, Outputs& out,
         Counts& counts, bool& first_line) {
    int type = 0;
    struct stat sb{};
    // Pipes and other non-regular files get size -1, which disables the recovery after a refused
    // record.
    const long size = stat(file.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) ? static_cast<long>(sb.st_size) : -1;
    const int fd = GRD_open(file.c_str(), 0, &type);
    if (fd < 0) {
        zor::cli::error("cannot read %s as a grid file\n", file.c_str());
        return Status::kUnreadable;
    }
    GRD_info info{};
    const bool have_info = GRD_getinfo(fd, &info) == 0;
    // The text inventory names each file with its type, and with its date when the library
    // describes it.
    if (list && inv == Format::text) {
        if (have_info) zor::cli::print("%s: %s, %s\n", file.c_str(), type_name(type), info.datim);
        else zor::cli::print("%s: %s\n", file.c_str(), type_name(type));
    }
    // The loop ends after the highest number the selection can take, so the rest of the file is
    // not read.
    const long last = sel.last_number();
    const int first = first_number(fd, type);
    zor::cli::Progress progress(out.any() ? "grids decoded" : "grids read");
    // Both reports are reused for every record. Their grid buffers are freed once, after the loop.
    GRD_report g{};
    GRD_report vals{};  // the values of the selected grid, reused
    // The library's number of the next grid to ask for: kept apart from the
    // grid's place in the file, which is what the user sees and selects.
    int ask = first;
    // Starts at -2 so the first record never compares equal, even when the offset is -1.
    long prev_offset = -2;
    for (long n = first; n <= last && ask < INT_MAX; ++n) {
        int k = ask;
        // The 1 asks for the description only. The library may advance k past `ask` to the number
        // it actually read.
        const int r = GRD_read(fd, &g, 1, &k);
        MESS_print(M_DEBUG, "zorgrid: grid %ld: read %d -> %d, number %d\n", n, ask, r, k);
        // For netCDF, a returned number other than the one asked for is treated like a failed
        // read.
        if (r < 0 || (type == GRD_TYPE_CDF && k != ask)) {
            // A refused record leaves the stream before the file's end.
            if (r < 0 && k == ask && more_after_failure(fd, type, size)) {
                zor::cli::error("%s: grid %ld refused\n", file.c_str(), n);
                ++counts.refused;
                ask = k + 1;
                continue;
            }
            // Otherwise a failure with data left is counted as refused first. For GRIB the stream
            // is then moved to the next "GRIB" found in the file, keeping the asked number.
            if (r < 0 && more_after_failure(fd, type, size)) {
                ++counts.refused;
                // The reader kept its number: go on from the next message.
                const long next = type == GRD_TYPE_GRIB ? next_message(file, GRD_get_pos(), size) : -1;
                if (next > 0 && GRD_setpos(fd, next, ask) == 1) {
                    zor::cli::error("%s: grid %ld refused\n", file.c_str(), n);
                    ask += 1;
                    continue;
                }
                zor::cli::error("%s: grid %ld refused; the rest of the file cannot be reached\n", file.c_str(), n);
            }
            // Reached at the end of the file, or when a refused record cannot be stepped over.
            break;
        }
        const long offset = type == GRD_TYPE_CDF ? -1 : GRD_get_pos();
        // Stops when the stream did not advance. Without this, the same record could be read
        // forever.
        if (type != GRD_TYPE_CDF && offset == prev_offset) break;  // the file did not move on
        prev_offset = offset;
        // Follows the library's own numbering, which may skip numbers. The displayed n still
        // counts one per record.
        ask = k + 1;
        if (r > 0) {  // a message without data: the library said why
            zor::cli::error("%s: grid %ld refused\n", file.c_str(), n);
            ++counts.refused;
            continue;
        }
        if (!zor::gridsel::match(sel, g, n)) continue;
        Entry e;
        e.file = file;
        e.num = n;
        e.read_num = k;
        e.offset = offset;
        e.desc = g;
        // The copy must not point at g's grid buffer, which later reads reuse and which is freed
        // at the end.
        e.desc.grid = nullptr;
        if (list) {
            // first_line is shared by all files, so only the very first inventory line of the run
            // sees true.
            zorgrid::inventory_line(inv, e, first_line);
            first_line = false;
        }
        ++counts.selected;
        progress.update(n - first + 1, 0, static_cast<std::uint64_t>(std::max(0L, offset)));
        if (!out.any()) continue;
        // The same record again, now with its values.
        int kv = e.read_num;
        const int rv = GRD_read(fd, &vals, 0, &kv);
        if (rv != 0 || vals.grid == nullptr || vals.domain.nx <= 0 || vals.domain.ny <= 0) {
            zor::cli::error("%s: grid %ld refused\n", file.c_str(), n);
            ++counts.refused;
            // The grid was already counted as selected above, so that count is taken back.
            --counts.selected;
            continue;
        }
        // Sinks get the domain of the decoded grid rather than the one from the description.
        e.desc.domain = vals.domain;  // the decoded grid's own
        zorgrid::Field f{&e, vals};
        for (auto& s : out.sinks)
            if (!s->plan(e) || !s->field(f)) counts.output_failed = true;
        if (counts.output_failed) break;
    }
    std::free(g.grid);
    std::free(vals.grid);
    progress.done();
    GRD_close(fd);
    // Refused grids do not change the return value. They reach the exit status through counts.
    return Status::kOk;
}

bool add_key(zor::gridsel::Selection& sel, const char* resource, const char* what,
             bool (*add)(zor::gridsel::Selection&, const std::string&, std::string&)) {
    // nullptr means the key was not given, which is allowed. An empty text means the option came
    // without a value, which is a usage error.
    const char* v = zor::cli::value(resource);
    if (v == nullptr) return true;
    std::string why;
    if (*v == '\0') {
        zor::cli::error("%s needs a value\n", what);
        return false;
    }
    if (!add(sel, v, why)) {
        zor::cli::error("%s\n", why.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const zor::cli::Command cmd{
        "zorgrid",
        "lists, selects and extracts the grids of grid files",
        {RES_grid_num, RES_variable, RES_level, RES_time, RES_out_file},
        kOwn,
        {RES_filenames},
        kAliases,
        "Selection: -n (as -gn) 3,5-7,10-  -va gh,t  -le 500mb,sfc  -ft 0-24  -date 2026121312\n"
        "Exit status: 0 done, 1 usage, 2 unreadable file or output, 3 nothing selected,\n"
        "             4 some grids refused\n"};
    if (zor::cli::start(cmd, argc, argv) == zor::cli::Start::help) return Status::kOk;

    zor::gridsel::Selection sel;
    // Short-circuit: only the first bad key is reported before the usage exit.
    if (!add_key(sel, "grid_num", "-n (-gn)", zor::gridsel::add_numbers) ||
        !add_key(sel, "variable", "-va", zor::gridsel::add_variables) ||
        !add_key(sel, "level", "-le", zor::gridsel::add_levels) ||
        !add_key(sel, "time", "-ft", zor::gridsel::add_hours) ||
        !add_key(sel, "date", "-date", zor::gridsel::add_dates))
        return Status::kUsage;

    const std::vector<std::string> files = zor::cli::words("filename");
    if (files.empty()) {
        zor::cli::error("no grid file named (zorgrid -h for help)\n");
        return Status::kUsage;
    }
    const bool csv = zor::cli::flag("csv"), json = zor::cli::flag("json");
    if (csv && json) {
        zor::cli::error("-csv and -json exclude each other\n");
        return Status::kUsage;
    }
    const Format fmt = csv ? Format::csv : json ? Format::json : Format::text;

    std::vector<zorgrid::Point> points;
    {
        std::string bad;
        // Collects every -p given on the command line. When none is given, the point resource from
        // the defaults or environment is used instead.
        if (!zorgrid::parse_points(zor::cli::values("p", "point"), points, bad)) {
            zor::cli::error("bad point \"%s\" (LAT,LON)\n", bad.c_str());
            return Status::kUsage;
        }
        const char* pf = zor::cli::value("point_file");
        if (pf != nullptr && !zorgrid::read_point_file(pf, points, bad)) {
            // An empty `bad` means the point file itself failed rather than one of its points.
            if (bad.empty()) return Status::kUnreadable;
            zor::cli::error("%s: bad point \"%s\"\n", pf, bad.c_str());
            return Status::kUsage;
        }
    }

    Outputs out;
    const bool stats = zor::cli::flag("stats");
    if (stats) out.sinks.push_back(zorgrid::stats_sink(fmt));
    if (!points.empty()) out.sinks.push_back(zorgrid::points_sink(points, fmt));
    const char* o = zor::cli::value("out");
    const char* of = zor::cli::value("out_file");
    const bool text = zor::cli::flag("text");
    if (o != nullptr && *o == '\0') {
        zor::cli::error("-o needs a file name\n");
        return Status::kUsage;
    }
    if (text && o == nullptr) out.sinks.push_back(zorgrid::text_sink("-"));
    if (o != nullptr) {
        // The package's out_file key picks the type. Otherwise -t or the extension picks it,
        // case-blind: "x.NC" gives cf and "x.grb" falls back to f32. A name no longer than the
        // extension, such as ".nc", never matches it.
        std::string kind = of ? of : "";
        const std::string path = o;
        auto ends = [&path](const char* ext) {
            const std::size_t n = std::strlen(ext);
            return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
        };
        if (kind.empty()) {
            if (text) kind = "text";
            else if (ends(".nc") || ends(".nc4") || ends(".cdf")) kind = "cf";
            else if (ends(".csv")) kind = "csv";
            else if (ends(".txt")) kind = "text";
            else kind = "f32";
        }
        std::unique_ptr<zorgrid::Sink> s;
        if (kind == "f32" || kind == "raw") s = zorgrid::raw_sink(path);
        else if (kind == "text") s = zorgrid::text_sink(path);
        else if (kind == "csv") s = zorgrid::csv_sink(path);
        else if (kind == "cf" || kind == "nc") s = zorgrid::cf_sink(path);
        else if (kind == "grd" || kind == "zor") s = zorgrid::grd_sink(path);
        else {
            zor::cli::error("unknown output type \"%s\" (f32, text, csv, cf, grd)\n", kind.c_str());
            return Status::kUsage;
        }
        // A sink that could not be created makes the run exit with kUnreadable before any file is
        // read.
        if (!s) return Status::kUnreadable;
        out.sinks.push_back(std::move(s));
    }
    if (const char* png = zor::cli::value("png")) {
        if (*png == '\0') {
            zor::cli::error("-png needs a file name\n");
            return Status::kUsage;
        }
        int width = 900;
        if (const char* w = zor::cli::value("png_width")) {
            long v;
            // Widths outside 200 to 8000 pixels are refused as a usage error.
            if (!zor::cli::parse_int(w, v) || v < 200 || v > 8000) {
                zor::cli::error("bad picture width \"%s\" (200-8000)\n", w);
                return Status::kUsage;
            }
            width = static_cast<int>(v);
        }
        out.sinks.push_back(zorgrid::png_sink(png, width));
    }

    // Without another output the selected grids are listed.
    const bool list = !out.any();
    if (list) zorgrid::inventory_header(fmt);
    Counts counts;
    int status = Status::kOk;
    bool first_line = true;
    for (const std::string& f : files) {
        const int s = walk(f, sel, fmt, list, out, counts, first_line);
        // A later failing file overwrites the status of an earlier one.
        if (s != Status::kOk) status = s;
        if (counts.output_failed) break;
    }
    if (list) zorgrid::inventory_footer(fmt);
    // Every sink is finished, even after a failure, so each can complete or report its output.
    for (auto& s : out.sinks)
        if (!s->finish()) counts.output_failed = true;
    zor::cli::flush();
    // Precedence of exit statuses: failed output, then an unreadable file, then refused grids,
    // then nothing selected.
    if (counts.output_failed) return Status::kUnreadable;
    if (status != Status::kOk) return status;
    if (counts.refused > 0) return Status::kRefused;
    if (counts.selected == 0) {
        zor::cli::error("no grid selected\n");
        return Status::kNothing;
    }
    return Status::kOk;
}

// zorgrid's outputs: inventory lines, statistics, point values, values as
// float32, text and CSV; and the coordinates of a grid's points.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli.h"
#include "gridsel.h"
#include "zorgrid.h"

namespace zorgrid {

using zor::cli::number;

// Treats a value as missing when it is NaN or infinite, or when it equals -9999, which is also the
// value this file writes for anything it cannot compute.
bool missing(float v) { return !std::isfinite(v) || v == -9999.0f; }

Geo::Geo(const Domain& d) : d_(d) {
    // The domain wraps when its columns cover the whole circle to within half a cell. For example,
    // dx=1 and nx=360 give |360-360| = 0 < 0.5, so it wraps; nx=361 gives 1, which is not below
    // 0.5, so it does not.
    if (d_.proj == PROJ_LATLON && d_.dx > 0 && d_.nx > 1)
        wraps_ = std::fabs(static_cast<double>(d_.nx) * d_.dx - 360.0) < 0.5 * d_.dx;
}

// index() and earth() pass no domain to the MAP_ calls, so every caller in this document calls
// use() before them.
void Geo::use() const { MAP_domain(&d_); }

bool Geo::index(double lat, double lon, double& gi, double& gj) const {
    float x = 0, y = 0, fi = 0, fj = 0;
    // The code reads a zero return from MAP_tran and MAP_untran as failure, but a nonzero return
    // from MAP_grid_untran and MAP_grid_tran as failure.
    if (MAP_tran(&x, &y, static_cast<float>(lat), static_cast<float>(lon)) == 0) return false;
    if (MAP_grid_untran(&fi, &fj, x, y) != 0) return false;
    gi = fi;
    gj = fj;
    // On a wrapping grid the column is folded into [0, nx). For example, gi = -0.3 with nx = 360
    // gives fmod -0.3, then 359.7.
    if (wraps_) {
        gi = std::fmod(gi, static_cast<double>(d_.nx));
        if (gi < 0) gi += d_.nx;
    }
    return true;
}

// Converts a fractional grid position to latitude and longitude. On failure lat and lon are left
// untouched, so a caller's preset -9999 survives.
bool Geo::earth(double gi, double gj, double& lat, double& lon) const {
    float x = 0, y = 0, la = 0, lo = 0;
    if (MAP_grid_tran(&x, &y, static_cast<float>(gi), static_cast<float>(gj)) != 0) return false;
    if (MAP_untran(&la, &lo, x, y) == 0) return false;
    lat = la;
    lon = lo;
    return true;
}

std::string iso_date(const Date& d) {
    // A negative year, or a month or day below 1, yields an empty string. A negative hour or
    // minute is printed as 00.
    if (d.year < 0 || d.month < 1 || d.day < 1) return "";
    char b[80];
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02dZ", d.year, d.month, d.day, d.hour < 0 ? 0 : d.hour,
                  d.min < 0 ? 0 : d.min);
    return b;
}

std::string level_label(int ltype, int level) {
    char b[VAR_STR_SIZE] = "";
    VAR_level(b, ltype, level);
    return b;
}

std::string long_label(const GRD_report& g) {
    char b[VAR_LABEL_SIZE] = "";
    VAR_make_datatype(g.time, g.ltype, g.level, g.var, g.units, b);
    return b;
}

std::string proj_name(int proj) {
    switch (proj) {
        case PROJ_PSTEREO: return "polar_stereographic";
        case PROJ_LATLON: return "latitude_longitude";
        case PROJ_MERC: return "mercator";
        case PROJ_LAMB: return "lambert_conformal";
        // An unknown projection code is printed as "proj" followed by its number, e.g. "proj7", so
        // no output field is ever left empty.
        default: return "proj" + std::to_string(proj);
    }
}

// ---- inventory ----

void inventory_header(Format f) {
    // The text format has no header. JSON opens an array that inventory_footer closes.
    if (f == Format::csv)
        zor::cli::print("file,grid,offset,date,fhour,var,name,ltype,level,level_label,units,proj,nx,ny,"
                            "description\n");
    else if (f == Format::json)
        zor::cli::print("[");
}

// Prints one grid's inventory record. In JSON, `first` decides whether a comma precedes the
// object, so the caller must pass true only for the first entry.
void inventory_line(Format f, const Entry& e, bool first) {
    const GRD_report& g = e.desc;
    const Domain& d = g.domain;
    if (f == Format::text) {
        zor::cli::print("%4ld  %-30.49s %-40.69s model %3d  level %3d %6d  hour %4d  proj %3d %d x %d\n", e.num,
                   g.datim, g.info, g.model, g.ltype, g.level, g.time, d.proj, d.nx, d.ny);
        return;
    }
    const std::string name = zor::gridsel::abbreviation(g.var);
    const std::string lev = level_label(g.ltype, g.level);
    // Only the last three digits of a nonnegative time are the forecast hour, e.g. 1012 gives 12.
    // A negative time is kept as it is.
    const int fhour = g.time < 0 ? g.time : g.time % 1000;
    if (f == Format::csv) {
        zor::cli::print("%s,%ld,%ld,%s,%d,%d,%s,%d,%d,%s,%s,%s,%d,%d,%s\n", zor::cli::csv(e.file).c_str(),
                   e.num, e.offset, iso_date(g.date).c_str(), fhour, g.var, zor::cli::csv(name).c_str(), g.ltype,
                   g.level, zor::cli::csv(lev).c_str(), zor::cli::csv(g.units).c_str(), proj_name(d.proj).c_str(),
                   d.nx, d.ny, zor::cli::csv(g.info).c_str());
        return;
    }
    zor::cli::print("%s\n{\"file\":%s,\"grid\":%ld,\"offset\":%ld,\"date\":%s,\"fhour\":%d,\"var\":%d,\"name\":%s,"
               "\"ltype\":%d,\"level\":%d,\"level_label\":%s,\"units\":%s,\"proj\":%s,\"nx\":%d,\"ny\":%d,"
               "\"description\":%s}",
               first ? "" : ",", zor::cli::json(e.file).c_str(), e.num, e.offset,
               zor::cli::json(iso_date(g.date)).c_str(), fhour, g.var, zor::cli::json(name).c_str(), g.ltype,
               g.level, zor::cli::json(lev).c_str(), zor::cli::json(g.units).c_str(),
               zor::cli::json(proj_name(d.proj)).c_str(), d.nx, d.ny, zor::cli::json(g.info).c_str());
}

// Closes the JSON array. Text and CSV need no footer.
void inventory_footer(Format f) {
    if (f == Format::json) zor::cli::print("\n]\n");
}

namespace {

// ---- statistics ----

class Stats final : public Sink {
public:
    // The header is printed at construction, so the sink must be built only when output is wanted,
    // and before any field() call.
    explicit Stats(Format f) : f_(f) {
        if (f_ == Format::csv)
            zor::cli::print("file,grid,name,level_label,fhour,count,missing,min,max,mean,min_lat,min_lon,"
                                "max_lat,max_lon\n");
        else if (f_ == Format::text)
            zor::cli::print("%4s %-8s %-10s %5s %9s %8s %13s %13s %13s  %s\n", "grid", "name", "level",
                       "hour", "count", "missing", "minimum", "maximum", "mean", "extremes (lat,lon)");
        else
            zor::cli::print("[");
    }
    // Counts missing values, finds the first minimum and maximum, and takes the mean of the valid
    // values. It then converts the extreme points' positions to latitude and longitude, and prints
    // one record in the chosen format.
    bool field(const Field& fl) override {
        const GRD_report& g = fl.rep;
        const std::size_t n = fl.size();
        const float* v = g.grid;
        // imin and imax stay 0 when every value is missing; that case is handled after the loop.
        std::size_t miss = 0, imin = 0, imax = 0;
        double sum = 0;
        // The strict comparisons keep the first index where a tie for minimum or maximum occurs.
        float lo = INFINITY, hi = -INFINITY;
        for (std::size_t i = 0; i < n; ++i) {
            const float x = v[i];
            if (missing(x)) {
                ++miss;
                continue;
            }
            sum += x;
            if (x < lo) lo = x, imin = i;
            if (x > hi) hi = x, imax = i;
        }
        const std::size_t valid = n - miss;
        // The sum is kept in double, so a large field does not lose precision before the division.
        // With no valid values the mean is -9999.
        double mean = valid ? sum / static_cast<double>(valid) : -9999.0;
        double la1 = -9999, lo1 = -9999, la2 = -9999, lo2 = -9999;
        if (valid) {
            const Geo geo(g.domain);
            geo.use();
            const int nx = g.domain.nx;
            // A flat index becomes a column and a row. For example, nx=100 and index 250 give
            // column 50, row 2. If the position cannot be converted, both coordinates become
            // -9999, which coord() prints as empty.
            if (!geo.earth(static_cast<double>(imin % nx), static_cast<double>(imin / nx), la1, lo1)) la1 = lo1 = -9999;
            if (!geo.earth(static_cast<double>(imax % nx), static_cast<double>(imax / nx), la2, lo2)) la2 = lo2 = -9999;
        } else {
            // With no valid value the infinities are replaced by -9999 before printing.
            lo = hi = -9999.0f;
        }
        const std::string name = zor::gridsel::abbreviation(g.var);
        const std::string lev = level_label(g.ltype, g.level);
        const int fhour = g.time < 0 ? g.time : g.time % 1000;
        const long num = fl.entry->num;
        if (f_ == Format::text) {
            zor::cli::print("%4ld %-8s %-10s %5d %9zu %8zu %13s %13s %13s  (%s,%s) (%s,%s)\n", num,
                       name.c_str(), lev.c_str(), fhour, n, miss, number(lo, "-").c_str(), number(hi, "-").c_str(),
                       number(mean, "-").c_str(), coord(la1).c_str(), coord(lo1).c_str(), coord(la2).c_str(),
                       coord(lo2).c_str());
        } else if (f_ == Format::csv) {
            zor::cli::print("%s,%ld,%s,%s,%d,%zu,%zu,%s,%s,%s,%s,%s,%s,%s\n",
                       zor::cli::csv(fl.entry->file).c_str(), num, zor::cli::csv(name).c_str(),
                       zor::cli::csv(lev).c_str(), fhour, n, miss, number(lo).c_str(), number(hi).c_str(),
                       mean_text(mean).c_str(), coord(la1).c_str(), coord(lo1).c_str(), coord(la2).c_str(),
                       coord(lo2).c_str());
        } else {
            // JSON writes null for the mean when no value is valid, instead of mean_text's empty
            // string.
            zor::cli::print("%s\n{\"file\":%s,\"grid\":%ld,\"name\":%s,\"level_label\":%s,\"fhour\":%d,\"count\":%zu,"
                       "\"missing\":%zu,\"min\":%s,\"max\":%s,\"mean\":%s,\"min_at\":[%s,%s],\"max_at\":[%s,%s]}",
                       first_ ? "" : ",", zor::cli::json(fl.entry->file).c_str(), num, zor::cli::json(name).c_str(),
                       zor::cli::json(lev).c_str(), fhour, n, miss, number(lo, "null").c_str(),
                       number(hi, "null").c_str(), valid ? mean_text(mean).c_str() : "null",
                       number(la1, "null").c_str(), number(lo1, "null").c_str(), number(la2, "null").c_str(),
                       number(lo2, "null").c_str());
            // Only JSON needs this flag; it puts the comma between objects.
            first_ = false;
        }
        return true;
    }
    bool finish() override {
        if (f_ == Format::json) zor::cli::print("\n]\n");
        return true;
    }

private:
    // -9999 marks a coordinate that could not be computed; it is printed as an empty field.
    static std::string coord(double v) {
        if (v == -9999.0) return "";
        char b[32];
        std::snprintf(b, sizeof b, "%.4f", v);
        return b;
    }
    // The mean to double precision: it is not a value of the field.
    static std::string mean_text(double v) {
        if (v == -9999.0) return "";
        char b[40];
        std::snprintf(b, sizeof b, "%.10g", v);
        return b;
    }
    Format f_;
    bool first_ = true;
};

// ---- values at points ----

class Points final : public Sink {
public:
    // Every field is sampled at the same list of points. Any format other than JSON gets the CSV
    // header.
    Points(std::vector<Point> p, Format f) : pts_(std::move(p)), f_(f) {
        if (f_ == Format::json) zor::cli::print("[");
        else zor::cli::print("file,grid,name,level_label,fhour,lat,lon,i,j,nearest,bilinear\n");
    }
    // For each point, converts latitude and longitude to a fractional grid position and samples
    // the field there. One record is printed per point per field.
    bool field(const Field& fl) override {
        const GRD_report& g = fl.rep;
        const Geo geo(g.domain);
        geo.use();
        const std::string name = zor::gridsel::abbreviation(g.var);
        const std::string lev = level_label(g.ltype, g.level);
        const int fhour = g.time < 0 ? g.time : g.time % 1000;
        for (const Point& p : pts_) {
            double gi = -9999, gj = -9999;
            float near = -9999.0f, bil = -9999.0f;
            // When the point cannot be placed on this grid, i and j stay -9999 and print as empty
            // (null in JSON), and both values stay missing.
            if (geo.index(p.lat, p.lon, gi, gj)) sample(geo, g, gi, gj, near, bil);
            else gi = gj = -9999;
            const std::string si = gi == -9999 ? "" : fixed(gi), sj = gj == -9999 ? "" : fixed(gj);
            if (f_ == Format::json) {
                zor::cli::print("%s\n{\"file\":%s,\"grid\":%ld,\"name\":%s,\"level_label\":%s,\"fhour\":%d,\"lat\":%s,"
                           "\"lon\":%s,\"i\":%s,\"j\":%s,\"nearest\":%s,\"bilinear\":%s}",
                           first_ ? "" : ",", zor::cli::json(fl.entry->file).c_str(), fl.entry->num,
                           zor::cli::json(name).c_str(), zor::cli::json(lev).c_str(), fhour,
                           number(p.lat).c_str(), number(p.lon).c_str(), si.empty() ? "null" : si.c_str(),
                           sj.empty() ? "null" : sj.c_str(), number(near, "null").c_str(),
                           number(bil, "null").c_str());
                first_ = false;
            } else {
                zor::cli::print("%s,%ld,%s,%s,%d,%s,%s,%s,%s,%s,%s\n", zor::cli::csv(fl.entry->file).c_str(),
                           fl.entry->num, zor::cli::csv(name).c_str(), zor::cli::csv(lev).c_str(), fhour,
                           number(p.lat).c_str(), number(p.lon).c_str(), si.c_str(), sj.c_str(),
                           number(near).c_str(), number(bil).c_str());
            }
        }
        return true;
    }
    bool finish() override {
        if (f_ == Format::json) zor::cli::print("\n]\n");
        return true;
    }

private:
    static std::string fixed(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.4f", v);
        return b;
    }
    // Nearest and bilinear values at grid position (gi, gj): missing outside
    // the grid (more than half a cell beyond its edge for the nearest) and,
    // for the bilinear value, next to a missing value.
    static void sample(const Geo& geo, const GRD_report& g, double gi, double gj, float& near, float& bil) {
        // Values are stored row by row, with x fastest; `at` reads column i of row j.
        const int nx = g.domain.nx, ny = g.domain.ny;
        const auto at = [&](long i, long j) { return g.grid[static_cast<std::size_t>(j) * nx + static_cast<std::size_t>(i)]; };
        // A wrapping grid has one more usable column interval, from the last column back to column
        // 0, so its x extent reaches nx instead of nx-1.
        const double ext = geo.wraps() ? nx : nx - 1;
        if (gi >= -0.5 && gi <= ext + 0.5 && gj >= -0.5 && gj <= ny - 0.5) {
            // lround rounds halves away from zero, so gi = -0.5 gives -1, which the clamp raises
            // to 0. On a wrapping grid with nx=360, gi = 359.6 gives 360, which % maps to column
            // 0.
            long i = std::lround(gi), j = std::lround(gj);
            if (geo.wraps()) i %= nx;
            i = std::clamp(i, 0L, static_cast<long>(nx - 1));
            j = std::clamp(j, 0L, static_cast<long>(ny - 1));
            const float v = at(i, j);
            near = missing(v) ? -9999.0f : v;
        }
        const double eps = 1e-6;
        // The bilinear value needs the point inside the grid itself; eps only absorbs rounding
        // from the map transform.
        if (gi < -eps || gi > ext + eps || gj < -eps || gj > ny - 1 + eps) return;
        long i0 = static_cast<long>(std::floor(gi)), j0 = static_cast<long>(std::floor(gj));
        // Without wrapping, i0 is capped at nx-2 so that i1 = i0+1 is still a column. For gi =
        // nx-1 exactly, i0 = nx-2 and fx = 1, which yields the last column's value. With wrapping,
        // i0 may be nx-1 and i1 then becomes column 0.
        i0 = std::clamp(i0, 0L, static_cast<long>(geo.wraps() ? nx - 1 : std::max(0, nx - 2)));
        j0 = std::clamp(j0, 0L, static_cast<long>(std::max(0, ny - 2)));
        const long i1 = geo.wraps() ? (i0 + 1) % nx : std::min<long>(i0 + 1, nx - 1);
        const long j1 = std::min<long>(j0 + 1, ny - 1);
        const double fx = std::clamp(gi - static_cast<double>(i0), 0.0, 1.0);
        const double fy = std::clamp(gj - static_cast<double>(j0), 0.0, 1.0);
        const float a = at(i0, j0), b = at(i1, j0), c = at(i0, j1), d = at(i1, j1);
        if (missing(a) || missing(b) || missing(c) || missing(d)) return;
        // Interpolates along x in both rows, then along y. For example, a=10, b=20, c=30, d=40
        // with fx=0.25 and fy=0.5 give top 12.5, bottom 32.5, and a result of 22.5.
        const double top = a + (b - a) * fx, bot = c + (d - c) * fx;
        bil = static_cast<float>(top + (bot - top) * fy);
    }
    std::vector<Point> pts_;
    Format f_;
    bool first_ = true;
};

// ---- values: float32, text, CSV ----

class Raw final : public Sink {
public:
    // open() must succeed before field() is called; raw_sink takes care of this through opened().
    explicit Raw(std::string path) : path_(std::move(path)) {}
    bool open() { return out_.open(path_, true); }
    bool field(const Field& fl) override {
        const std::size_t n = fl.size();
        buf_.resize(n * 4);
        // Each float's bits are written least significant byte first, so the file is little-endian
        // whatever the host's byte order.
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t w;
            std::memcpy(&w, &fl.rep.grid[i], 4);
            unsigned char* b = buf_.data() + 4 * i;
            b[0] = static_cast<unsigned char>(w);
            b[1] = static_cast<unsigned char>(w >> 8);
            b[2] = static_cast<unsigned char>(w >> 16);
            b[3] = static_cast<unsigned char>(w >> 24);
        }
        if (std::fwrite(buf_.data(), 1, buf_.size(), out_.get()) != buf_.size()) return false;
        const GRD_report& g = fl.rep;
        const Domain& d = g.domain;
        std::ostringstream s;
        // Each grid's entry records the byte offset where its values begin. For example, a first
        // grid of 100 x 50 points takes 20000 bytes, so the second grid's offset_bytes is 20000.
        s << (count_ ? ",\n" : "") << "  {\"grid\":" << fl.entry->num << ",\"offset_bytes\":" << offset_
          << ",\"nx\":" << d.nx << ",\"ny\":" << d.ny << ",\"name\":" << zor::cli::json(zor::gridsel::abbreviation(g.var))
          << ",\"description\":" << zor::cli::json(g.info) << ",\"units\":" << zor::cli::json(g.units)
          << ",\"date\":" << zor::cli::json(iso_date(g.date)) << ",\"domain\":{\"proj\":" << d.proj
          << ",\"proj_name\":" << zor::cli::json(proj_name(d.proj)) << ",\"plat\":" << number(d.plat, "null")
          << ",\"plon\":" << number(d.plon, "null") << ",\"param\":[" << number(d.param[0], "null") << ","
          << number(d.param[1], "null") << "," << number(d.param[2], "null") << "],\"clat\":" << number(d.clat, "null")
          << ",\"clon\":" << number(d.clon, "null") << ",\"dx\":" << number(d.dx, "null") << ",\"dy\":"
          << number(d.dy, "null") << "}}";
        // The entries are collected in memory and written only by finish(), once every grid is
        // known.
        side_ += s.str();
        offset_ += static_cast<long>(buf_.size());
        ++count_;
        return true;
    }
    bool finish() override {
        bool ok = out_.close();
        if (!ok) return false;
        // When no grid arrived, the data file is removed and no side file is written.
        if (count_ == 0) {
            std::remove(path_.c_str());
            return true;
        }
        // The side file: what a reader needs to take the values back.
        const std::string side = path_ + ".json";
        zor::cli::OutFile j;
        if (!j.open(side)) return false;
        std::fprintf(j.get(),
                     "{\"format\":\"float32 little-endian, x fastest, row 0 the grid's top row\",\n"
                     " \"missing_value\":-9999,\n \"grids\":[\n%s\n ]}\n",
                     side_.c_str());
        return j.close();
    }

private:
    std::string path_;
    zor::cli::OutFile out_;
    std::vector<unsigned char> buf_;
    std::string side_;
    long offset_ = 0;
    long count_ = 0;
};

// A sink writing text lines to one file ("-" standard output); a file
// that received no grid is removed when it is finished.
class TextFileSink : public Sink {
public:
    // count_ is raised by each subclass's field(). finish() relies on it to decide whether to
    // remove an unused file.
    explicit TextFileSink(std::string path) : path_(std::move(path)) {}
    bool finish() override {
        const bool ok = out_.close();
        // Standard output is never removed, even when nothing was written to it.
        if (ok && count_ == 0 && path_ != "-") std::remove(path_.c_str());
        return ok;
    }

protected:
    std::string path_;
    zor::cli::OutFile out_;
    long count_ = 0;
};

class Text final : public TextFileSink {
public:
    using TextFileSink::TextFileSink;
    bool open() { return out_.open(path_); }
    // Writes one line per grid row, with values separated by single spaces. Successive fields
    // follow each other with no separator line.
    bool field(const Field& fl) override {
        const int nx = fl.rep.domain.nx, ny = fl.rep.domain.ny;
        std::FILE* f = out_.get();
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i)
                std::fprintf(f, i ? " %g" : "%g", static_cast<double>(fl.rep.grid[static_cast<std::size_t>(j) * nx + i]));
            std::fputc('\n', f);
        }
        ++count_;
        return std::ferror(f) == 0;
    }
};

class Csv final : public TextFileSink {
public:
    using TextFileSink::TextFileSink;
    // The header is written once per file, not once per field.
    bool open() {
        if (!out_.open(path_)) return false;
        std::fputs("grid,lat,lon,value\n", out_.get());
        return true;
    }
    bool field(const Field& fl) override {
        const Geo geo(fl.rep.domain);
        geo.use();
        const int nx = fl.rep.domain.nx, ny = fl.rep.domain.ny;
        std::FILE* f = out_.get();
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                double lat = -9999, lon = -9999;
                // The return value is ignored, so a point the map cannot convert keeps -9999 for
                // both coordinates.
                geo.earth(i, j, lat, lon);
                std::fprintf(f, "%ld,%.5f,%.5f,%s\n", fl.entry->num, lat, lon,
                             number(fl.rep.grid[static_cast<std::size_t>(j) * nx + i]).c_str());
            }
        ++count_;
        return std::ferror(f) == 0;
    }
};

// Returns null when the file cannot be opened, so raw_sink, text_sink and csv_sink all yield null
// on failure. The other sinks have no open() and write their headers on construction.
template <class T>
std::unique_ptr<Sink> opened(std::unique_ptr<T> s) {
    if (!s->open()) return nullptr;
    return s;
}

}  // namespace

std::unique_ptr<Sink> stats_sink(Format f) { return std::make_unique<Stats>(f); }
std::unique_ptr<Sink> points_sink(std::vector<Point> points, Format f) {
    return std::make_unique<Points>(std::move(points), f);
}
std::unique_ptr<Sink> raw_sink(const std::string& path) { return opened(std::make_unique<Raw>(path)); }
std::unique_ptr<Sink> text_sink(const std::string& path) { return opened(std::make_unique<Text>(path)); }
std::unique_ptr<Sink> csv_sink(const std::string& path) { return opened(std::make_unique<Csv>(path)); }

// ---- points ----

namespace {
// Splits at the first `sep` and trims spaces and tabs (and a trailing '\r'). Latitude must lie in
// [-90, 90] and longitude in [-360, 360]; anything else fails.
bool one_point(const std::string& text, char sep, Point& p) {
    const std::size_t c = text.find(sep);
    if (c == std::string::npos) return false;
    auto trim = [](std::string s) {
        const std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    double la, lo;
    if (!zor::cli::parse_double(trim(text.substr(0, c)), la) || !zor::cli::parse_double(trim(text.substr(c + 1)), lo))
        return false;
    if (la < -90 || la > 90 || lo < -360 || lo > 360) return false;
    p = {la, lo};
    return true;
}
}  // namespace

bool parse_points(const std::vector<std::string>& texts, std::vector<Point>& out, std::string& bad) {
    for (const std::string& t : texts) {
        // One option may carry several points separated by ";".
        std::size_t start = 0;
        // Every piece between semicolons is parsed. An empty piece, such as the one after a final
        // ';', has no comma and is reported in `bad`.
        while (start <= t.size()) {
            std::size_t e = t.find(';', start);
            if (e == std::string::npos) e = t.size();
            Point p{};
            if (!one_point(t.substr(start, e - start), ',', p)) {
                bad = t.substr(start, e - start);
                return false;
            }
            out.push_back(p);
            start = e + 1;
        }
    }
    return true;
}

bool read_point_file(const std::string& path, std::vector<Point>& out, std::string& bad) {
    std::ifstream in(path);
    if (!in) {
        zor::cli::error("cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        // The message is already printed, so an empty `bad` tells the caller there is no line to
        // show.
        bad.clear();
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos || line[b] == '#') continue;
        std::string l = line.substr(b);
        // "lat,lon" or "lat lon"; anything after a second separator is a name.
        for (char& c : l)
            if (c == '\t') c = ' ';
        // Tabs have become spaces, so a line with any comma is split on commas and any other line
        // on spaces.
        const char sep = l.find(',') != std::string::npos ? ',' : ' ';
        const std::size_t first = l.find(sep);
        // Finds the first separator after the start of the second number. For "45.5 -73.6 station
        // A" this is index 10, which leaves "45.5 -73.6". For "45.5, -73.6, A" it is index 11,
        // which leaves "45.5, -73.6".
        const std::size_t second = first == std::string::npos ? first : l.find_first_of(", ", l.find_first_not_of(' ', first + 1));
        Point p{};
        if (!one_point(second == std::string::npos ? l : l.substr(0, second), sep, p)) {
            bad = line;
            return false;
        }
        out.push_back(p);
    }
    return true;
}

}  // namespace zorgrid

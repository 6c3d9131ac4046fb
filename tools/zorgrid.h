// zorgrid's parts: the selected grids, the coordinates of a grid through the
// library's map transforms, and the outputs (zorgrid_out.cpp, the CF netCDF
// writer zorgrid_cf.cpp, the picture zorgrid_png.cpp).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zorgrd.h"

namespace zorgrid {

// One selected grid: where it is and its description (no values).
struct Entry {
    std::string file;
    long num = 0;      // place in the file (from the file's first number)
    int read_num = 0;  // the number GRD_read takes it back by
    long offset = -1;  // byte offset of its record; -1 for netCDF
    GRD_report desc{};
};

// Values decoded for an entry (the report and its values belong to the
// reading loop).
struct Field {
    const Entry* entry;
    const GRD_report& rep;
    std::size_t size() const { return static_cast<std::size_t>(rep.domain.nx) * static_cast<std::size_t>(rep.domain.ny); }
};

// Earth and grid coordinates of a grid's points through the library's map
// transform (row 0 is the grid's top row, as the readers store it).
class Geo {
public:
    explicit Geo(const Domain& d);
    // Makes this grid's domain the current one of the map transform.
    void use() const;
    // Grid position (column, row; fractional) of an earth point; false when
    // the point cannot be projected.
    bool index(double lat, double lon, double& gi, double& gj) const;
    // Earth point of a grid position; false when off the earth.
    bool earth(double gi, double gj, double& lat, double& lon) const;
    // A latitude-longitude grid that closes around the earth: columns wrap.
    bool wraps() const { return wraps_; }
    const Domain& domain() const { return d_; }

private:
    Domain d_;
    bool wraps_ = false;
};

bool missing(float v);

// Text helpers shared by the outputs.
std::string iso_date(const Date& d);         // "2026-12-13T12:00Z", "" when unset
std::string level_label(int ltype, int level);  // "500mb", "2m_ag"
std::string long_label(const GRD_report& g);    // "24 hour 500 mb Temperature (K)"
std::string proj_name(int proj);

// Inventory lines (text, CSV or JSON) for the selected grids.
enum class Format { text, csv, json };
void inventory_header(Format f);
void inventory_line(Format f, const Entry& e, bool first);
void inventory_footer(Format f);

// Consumers of decoded fields; each returns false when its output failed.
class Sink {
public:
    virtual ~Sink() = default;
    // An entry about to be handed over with its values.
    virtual bool plan(const Entry& entry) {
        (void)entry;
        return true;
    }
    virtual bool field(const Field& f) = 0;
    virtual bool finish() = 0;
};

struct Point {
    double lat, lon;
};

std::unique_ptr<Sink> stats_sink(Format f);
std::unique_ptr<Sink> points_sink(std::vector<Point> points, Format f);
std::unique_ptr<Sink> raw_sink(const std::string& path);   // float32 + JSON side file
std::unique_ptr<Sink> text_sink(const std::string& path);  // values as text rows
std::unique_ptr<Sink> csv_sink(const std::string& path);   // lat,lon,value
std::unique_ptr<Sink> cf_sink(const std::string& path);    // CF netCDF
std::unique_ptr<Sink> grd_sink(const std::string& path);   // the package's netCDF layout
std::unique_ptr<Sink> png_sink(const std::string& path, int width);

// Points of "LAT,LON" texts; false with the bad text in `bad`.
bool parse_points(const std::vector<std::string>& texts, std::vector<Point>& out, std::string& bad);
bool read_point_file(const std::string& path, std::vector<Point>& out, std::string& bad);

}  // namespace zorgrid

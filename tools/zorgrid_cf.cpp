// zorgrid's netCDF outputs: CF-convention files (one variable per selected
// field, with units, long names from the library's labels, time and level
// coordinates, 1-D lat/lon for latitude-longitude grids and projection
// coordinates, 2-D lat/lon and a grid mapping for projected ones) and the
// package's own netCDF grid layout (GRD_write).
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>

#include "cli.h"
#include "gridsel.h"
#include "zorgrid.h"

namespace zorgrid {
namespace {

// Written both as each field variable's _FillValue and as its missing_value attribute, so CF
// readers mask the same points either way.
constexpr float kFill = -9999.0f;
constexpr double kEarthRadius = 6371220.0;  // the map transform's sphere, metres
constexpr double kPlaneUnit = 1e5;          // map plane units (100 km) in metres

// Two domains count as one grid when the projection and sizes match and the float parameters agree
// within a relative 1e-4 (at least 1e-4 absolute); for example clat 40.0 and 40.003 match because
// 0.003 <= 1e-4 * 40 = 0.004. Latitude-longitude grids ignore plat, and only Lambert grids compare
// the two param values.
bool same_domain(const Domain& a, const Domain& b) {
    const auto near = [](float x, float y) { return std::fabs(x - y) <= 1e-4f * std::max(1.0f, std::fabs(x)); };
    // A projection point not given is the centre.
    const auto pl = [](float p, float c) { return p == -9999.0f ? c : p; };
    return a.proj == b.proj && a.nx == b.nx && a.ny == b.ny && near(a.clat, b.clat) && near(a.clon, b.clon) &&
           near(a.dx, b.dx) && near(a.dy, b.dy) && near(pl(a.plon, a.clon), pl(b.plon, b.clon)) &&
           (a.proj == PROJ_LATLON || near(pl(a.plat, a.clat), pl(b.plat, b.clat))) &&
           (a.proj != PROJ_LAMB || (near(a.param[0], b.param[0]) && near(a.param[1], b.param[1])));
}

// Keeps letters, digits and '_', turns '-' and '.' into '_', and drops every other character, so
// "2m-ag" gives "2m_ag" and "500 mb" gives "500mb".
std::string clean(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        out += ok ? c : (c == '-' || c == '.' ? '_' : '\0');
        if (out.back() == '\0') out.pop_back();
    }
    return out;
}

// Units as CF readers (udunits) know them.
std::string cf_units(const char* u) {
    // Geopotential metres ("gpm", "gp m") become "m", and an empty unit becomes "1", the
    // dimensionless unit.
    const std::string s = u;
    if (s == "gpm" || s == "gp m") return "m";
    if (s.empty()) return "1";
    return s;
}

// Seconds since 1970 of a date (UTC).
double epoch_hours(const Date& d) {
    // Negative hour or minute fields count as 0; the result is hours since 1970 (timegm seconds /
    // 3600), matching the "hours since 1970-01-01" units the time variables carry.
    std::tm t{};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour < 0 ? 0 : d.hour;
    t.tm_min = d.min < 0 ? 0 : d.min;
    return static_cast<double>(timegm(&t)) / 3600.0;
}

// Collects fields across the planning and decoding phases and writes the netCDF file only in
// finish(). The calls must come as plan() before each field(), because field() fills
// pending_.back(). Any failure clears ok_, after which plan and field refuse further work.
class Cf final : public Sink {
public:
    explicit Cf(std::string path) : path_(std::move(path)) {}

    bool open() {
        // NC_CLOBBER replaces an existing file, and the 64-bit offset format allows variables
        // beyond the classic 2 GB limits.
        const int st = nc_create(path_.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &nc_);
        if (st != NC_NOERR) {
            zor::cli::error("cannot write %s: %s\n", path_.c_str(), nc_strerror(st));
            return false;
        }
        // No prefill is done, since write_all puts each defined variable in whole.
        nc_set_fill(nc_, NC_NOFILL, nullptr);
        put_text(NC_GLOBAL, "Conventions", "CF-1.8");
        put_text(NC_GLOBAL, "source", "zorgrid");
        // The values wait here until every field is known: the file is then
        // defined once and written straight through.
        held_ = std::tmpfile();
        if (held_ == nullptr) {
            zor::cli::error("cannot write %s: no room for a temporary file\n", path_.c_str());
            return false;
        }
        return true;
    }

    // Each entry is queued with its description; it only gets a variable if field() later delivers
    // its values.
    bool plan(const Entry& e) override {
        if (!ok_) return false;
        Pending p;
        p.e = e;
        pending_.push_back(std::move(p));
        return true;
    }

    bool field(const Field& f) override {
        if (!ok_) return false;
        Pending& p = pending_.back();
        // The decoded report's domain replaces the planned one, so grid grouping uses what was
        // actually read.
        p.e.desc.domain = f.rep.domain;
        // Fields are stored back to back as raw floats; for example, a first 100x50 field sits at
        // offset 0 and the next at 20000 bytes.
        p.offset = held_bytes_;
        const std::size_t n = f.size();
        if (std::fwrite(f.rep.grid, sizeof(float), n, held_) != n) {
            zor::cli::error("cannot write %s: temporary file full\n", path_.c_str());
            return fail();
        }
        held_bytes_ += static_cast<long long>(n * sizeof(float));
        p.written = true;
        return true;
    }

    bool finish() override {
        // A negative handle means there is nothing open (already finished), so only the earlier
        // outcome is returned.
        if (nc_ < 0) return ok_;
        if (ok_) write_all();
        const int st = nc_close(nc_);
        nc_ = -1;
        if (st != NC_NOERR) {
            zor::cli::error("cannot write %s: %s\n", path_.c_str(), nc_strerror(st));
            ok_ = false;
        }
        // A failed or empty output is deleted rather than left half written.
        if (!ok_ || count_ == 0) std::remove(path_.c_str());
        return ok_;
    }

    // Covers the paths where finish() never ran, including a failed open().
    ~Cf() override {
        if (nc_ >= 0) nc_close(nc_);
        if (held_ != nullptr) std::fclose(held_);
    }

private:
    // One queued entry: its description, where its values start in the temporary file, whether
    // they arrived, and the netCDF variable defined for it.
    struct Pending {
        Entry e;
        long long offset = 0;
        bool written = false;
        int var = -1;
    };

    // netCDF needs all definitions before nc_enddef, so every grid and field is defined first.
    // Then come grid coordinates, then scalar coordinates, and last the held values are read back
    // in queue order. The first failure stops the pass and leaves ok_ false.
    void write_all() {
        for (Pending& p : pending_) {
            if (!p.written) continue;
            const int grid = grid_for(p.e.desc.domain);
            if (grid < 0 || !define_field(p.e, grid)) return (void)fail();
            // define_field leaves the new variable in current_.
            p.var = current_.id;
        }
        if (!check(nc_enddef(nc_))) return;
        for (Grid& g : grids_)
            if (!write_coords(g)) return (void)fail();
        if (!write_scalars()) return;
        std::vector<float> buf;
        for (const Pending& p : pending_) {
            if (p.var < 0) continue;
            const std::size_t n =
                static_cast<std::size_t>(p.e.desc.domain.nx) * static_cast<std::size_t>(p.e.desc.domain.ny);
            buf.resize(n);
            if (fseeko(held_, static_cast<off_t>(p.offset), SEEK_SET) != 0 ||
                std::fread(buf.data(), sizeof(float), n, held_) != n) {
                zor::cli::error("cannot write %s: temporary file unreadable\n", path_.c_str());
                return (void)fail();
            }
            if (!check(nc_put_var_float(nc_, p.var, buf.data()))) return;
        }
    }

    // One distinct domain in the file: its dimension and coordinate variable ids, plus for
    // projected grids the 2-D lat/lon and grid-mapping variables and the text listing the 2-D
    // lat/lon names.
    struct Grid {
        Domain dom;
        int ydim = -1, xdim = -1;
        int yvar = -1, xvar = -1, latvar = -1, lonvar = -1, mapvar = -1;
        bool projected = false;
        bool coords_written = false;
        std::string coords;  // "lat lon" for projected grids
    };
    struct Var {
        int id;
        int grid;
    };

    // Reports a netCDF error once and marks the whole output failed; callers stop on false.
    bool check(int st) {
        if (st == NC_NOERR) return true;
        zor::cli::error("cannot write %s: %s\n", path_.c_str(), nc_strerror(st));
        ok_ = false;
        return false;
    }
    bool fail() {
        ok_ = false;
        return false;
    }
    void put_text(int var, const char* name, const std::string& v) {
        check(nc_put_att_text(nc_, var, name, v.size(), v.c_str()));
    }
    void put_double(int var, const char* name, double v) { check(nc_put_att_double(nc_, var, name, NC_DOUBLE, 1, &v)); }
    // Returns base, or base_2, base_3 and so on until the name is unused, and records it; for
    // example, a second "lat" becomes "lat_2".
    std::string unique(const std::string& base) {
        std::string n = base;
        for (int k = 2; names_.count(n); ++k) n = base + "_" + std::to_string(k);
        names_.insert(n);
        return n;
    }

    // Reuses the first grid whose domain matches; otherwise defines a new one. Only
    // latitude-longitude, polar stereographic, Lambert and Mercator domains are accepted, and -1
    // means failure.
    int grid_for(const Domain& d) {
        for (std::size_t i = 0; i < grids_.size(); ++i)
            if (same_domain(grids_[i].dom, d)) return static_cast<int>(i);
        Grid g;
        g.dom = d;
        g.projected = d.proj != PROJ_LATLON;
        if (g.projected && d.proj != PROJ_PSTEREO && d.proj != PROJ_LAMB && d.proj != PROJ_MERC) {
            zor::cli::error("%s: projection %d has no CF grid mapping here\n", path_.c_str(), d.proj);
            return -1;
        }
        // The first grid's names have no suffix and later ones get "_1", "_2" and so on, so a
        // second projected grid uses y_1, x_1, lat_1, lon_1 and crs_1.
        const std::string sfx = grids_.empty() ? "" : "_" + std::to_string(grids_.size());
        const std::string yn = (g.projected ? "y" : "lat") + sfx, xn = (g.projected ? "x" : "lon") + sfx;
        if (!check(nc_def_dim(nc_, unique(yn).c_str(), static_cast<size_t>(d.ny), &g.ydim)) ||
            !check(nc_def_dim(nc_, unique(xn).c_str(), static_cast<size_t>(d.nx), &g.xdim)))
            return -1;
        // Each 1-D coordinate variable takes its dimension's name, which is how CF marks it as a
        // coordinate variable.
        if (!check(nc_def_var(nc_, yn.c_str(), NC_DOUBLE, 1, &g.ydim, &g.yvar)) ||
            !check(nc_def_var(nc_, xn.c_str(), NC_DOUBLE, 1, &g.xdim, &g.xvar)))
            return -1;
        if (!g.projected) {
            put_text(g.yvar, "standard_name", "latitude");
            put_text(g.yvar, "long_name", "latitude");
            put_text(g.yvar, "units", "degrees_north");
            put_text(g.yvar, "axis", "Y");
            put_text(g.xvar, "standard_name", "longitude");
            put_text(g.xvar, "long_name", "longitude");
            put_text(g.xvar, "units", "degrees_east");
            put_text(g.xvar, "axis", "X");
        } else {
            put_text(g.yvar, "standard_name", "projection_y_coordinate");
            put_text(g.yvar, "units", "m");
            put_text(g.yvar, "axis", "Y");
            put_text(g.xvar, "standard_name", "projection_x_coordinate");
            put_text(g.xvar, "units", "m");
            put_text(g.xvar, "axis", "X");
            const int dims[2] = {g.ydim, g.xdim};
            const std::string la = unique("lat" + sfx), lo = unique("lon" + sfx), mp = unique("crs" + sfx);
            if (!check(nc_def_var(nc_, la.c_str(), NC_DOUBLE, 2, dims, &g.latvar)) ||
                !check(nc_def_var(nc_, lo.c_str(), NC_DOUBLE, 2, dims, &g.lonvar)) ||
                !check(nc_def_var(nc_, mp.c_str(), NC_INT, 0, nullptr, &g.mapvar)))
                return -1;
            put_text(g.latvar, "standard_name", "latitude");
            put_text(g.latvar, "units", "degrees_north");
            put_text(g.lonvar, "standard_name", "longitude");
            put_text(g.lonvar, "units", "degrees_east");
            g.coords = la + " " + lo;
            mapping(g, mp);
        }
        grids_.push_back(g);
        return static_cast<int>(grids_.size() - 1);
    }

    // Projection attributes; projection coordinates are the map plane's,
    // moved to the projection's origin.
    void mapping(Grid& g, const std::string&) {
        const Domain& d = g.dom;
        // A projection point left at -9999 falls back to the domain centre, as in same_domain.
        const double plon = d.plon == -9999.0f ? d.clon : d.plon;
        const double plat = d.plat == -9999.0f ? d.clat : d.plat;
        put_double(g.mapvar, "earth_radius", kEarthRadius);
        put_double(g.mapvar, "false_easting", 0);
        put_double(g.mapvar, "false_northing", 0);
        if (d.proj == PROJ_PSTEREO) {
            put_text(g.mapvar, "grid_mapping_name", "polar_stereographic");
            put_double(g.mapvar, "straight_vertical_longitude_from_pole", plon);
            // The pole is chosen by the hemisphere of the projection latitude, and the true
            // latitude defaults to 60 degrees in that hemisphere.
            put_double(g.mapvar, "latitude_of_projection_origin", plat < 0 ? -90.0 : 90.0);
            put_double(g.mapvar, "standard_parallel",
                       d.param[0] != -9999.0f ? d.param[0] : (plat < 0 ? -60.0 : 60.0));
        } else if (d.proj == PROJ_LAMB) {
            const double t1 = d.param[0] != -9999.0f ? d.param[0] : 30.0;
            const double t2 = d.param[0] != -9999.0f ? d.param[1] : 60.0;
            const double sp[2] = {t1, t2};
            put_text(g.mapvar, "grid_mapping_name", "lambert_conformal_conic");
            // Equal parallels are written as one value (tangent cone) and distinct ones as two.
            check(nc_put_att_double(nc_, g.mapvar, "standard_parallel", NC_DOUBLE, t1 == t2 ? 1 : 2, sp));
            put_double(g.mapvar, "longitude_of_central_meridian", plon);
            put_double(g.mapvar, "latitude_of_projection_origin", t1);
        } else {
            put_text(g.mapvar, "grid_mapping_name", "mercator");
            put_double(g.mapvar, "longitude_of_projection_origin", plon);
            put_double(g.mapvar, "standard_parallel", 0.0);
        }
    }

    // geo.use() must come first, because MAP_tran and MAP_grid_tran work on the current transform.
    // Latitude-longitude grids take longitudes along row 0 and latitudes down column 0. Projected
    // grids take plane x along row 0 and y down column 0 in metres, plus full 2-D lat/lon.
    bool write_coords(Grid& g) {
        const Domain& d = g.dom;
        const Geo geo(d);
        geo.use();
        const std::size_t nx = static_cast<std::size_t>(d.nx), ny = static_cast<std::size_t>(d.ny);
        std::vector<double> xs(nx), ys(ny);
        if (!g.projected) {
            for (std::size_t i = 0; i < nx; ++i) {
                double la = 0, lo = 0;
                geo.earth(static_cast<double>(i), 0, la, lo);
                xs[i] = lo;
            }
            // Longitudes that run on past 180 stay increasing.
            for (std::size_t i = 1; i < nx; ++i)
                while (xs[i] < xs[i - 1]) xs[i] += 360.0;
            for (std::size_t j = 0; j < ny; ++j) {
                double la = 0, lo = 0;
                geo.earth(0, static_cast<double>(j), la, lo);
                ys[j] = la;
            }
        } else {
            float ox = 0, oy = 0;
            // For Lambert grids the y origin is moved to the plane position of the first standard
            // parallel on the central meridian; x is not shifted.
            if (d.proj == PROJ_LAMB) {
                const double t1 = d.param[0] != -9999.0f ? d.param[0] : 30.0;
                float x0 = 0;
                MAP_tran(&x0, &oy, static_cast<float>(t1), d.plon == -9999.0f ? d.clon : d.plon);
            }
            for (std::size_t i = 0; i < nx; ++i) {
                float x = 0, y = 0;
                MAP_grid_tran(&x, &y, static_cast<float>(i), 0);
                xs[i] = (static_cast<double>(x) - ox) * kPlaneUnit;
            }
            for (std::size_t j = 0; j < ny; ++j) {
                float x = 0, y = 0;
                MAP_grid_tran(&x, &y, 0, static_cast<float>(j));
                ys[j] = (static_cast<double>(y) - oy) * kPlaneUnit;
            }
            std::vector<double> lat(nx * ny), lon(nx * ny);
            for (std::size_t j = 0; j < ny; ++j)
                for (std::size_t i = 0; i < nx; ++i) {
                    // Each point starts as netCDF's double fill value before earth() is asked for
                    // it.
                    double la = NC_FILL_DOUBLE, lo = NC_FILL_DOUBLE;
                    geo.earth(static_cast<double>(i), static_cast<double>(j), la, lo);
                    lat[j * nx + i] = la;
                    lon[j * nx + i] = lo;
                }
            if (!check(nc_put_var_double(nc_, g.latvar, lat.data())) ||
                !check(nc_put_var_double(nc_, g.lonvar, lon.data())))
                return false;
        }
        g.coords_written = true;
        return check(nc_put_var_double(nc_, g.yvar, ys.data())) && check(nc_put_var_double(nc_, g.xvar, xs.data()));
    }

    // Defines the float variable of one entry, its scalar time, forecast period and level
    // coordinates (values queued in scalars_), and its attributes. The name is abbreviation, level
    // and forecast hour; for example, time 1024 gives fhour 24, and a variable with no
    // abbreviation under a 500mb label becomes var<n>_500mb_f024.
    bool define_field(const Entry& e, int grid) {
        const GRD_report& r = e.desc;
        Grid& g = grids_[static_cast<std::size_t>(grid)];
        std::string abbr = zor::gridsel::abbreviation(r.var);
        if (abbr.empty()) abbr = "var" + std::to_string(r.var);
        const std::string lev = clean(level_label(r.ltype, r.level));
        const int fhour = r.time < 0 ? 0 : r.time % 1000;
        char fh[16];
        std::snprintf(fh, sizeof fh, "f%03d", fhour);
        const std::string name = unique(clean(abbr) + (lev.empty() ? "" : "_" + lev) + "_" + fh);
        const int dims[2] = {g.ydim, g.xdim};
        Var v{-1, grid};
        if (!check(nc_def_var(nc_, name.c_str(), NC_FLOAT, 2, dims, &v.id))) return false;
        check(nc_def_var_fill(nc_, v.id, 0, &kFill));
        const std::string label = long_label(r);
        put_text(v.id, "long_name", label.empty() ? std::string(r.info) : label);
        put_text(v.id, "units", cf_units(r.units));
        const float mv = kFill;
        check(nc_put_att_float(nc_, v.id, "missing_value", NC_FLOAT, 1, &mv));
        std::string coords;
        // Time: the valid time and the forecast period of the field.
        if (r.date.year > 0) {
            const std::string tn = unique(name + "_time");
            int tv;
            if (!check(nc_def_var(nc_, tn.c_str(), NC_DOUBLE, 0, nullptr, &tv))) return false;
            put_text(tv, "standard_name", "time");
            put_text(tv, "units", "hours since 1970-01-01 00:00:00");
            put_text(tv, "calendar", "standard");
            scalars_.push_back({tv, epoch_hours(r.date) + fhour});
            const std::string rn = unique(name + "_reftime");
            int rv;
            if (!check(nc_def_var(nc_, rn.c_str(), NC_DOUBLE, 0, nullptr, &rv))) return false;
            put_text(rv, "standard_name", "forecast_reference_time");
            put_text(rv, "units", "hours since 1970-01-01 00:00:00");
            scalars_.push_back({rv, epoch_hours(r.date)});
            coords += tn + " " + rn;
        }
        const std::string pn = unique(name + "_step");
        int pv;
        if (!check(nc_def_var(nc_, pn.c_str(), NC_DOUBLE, 0, nullptr, &pv))) return false;
        put_text(pv, "standard_name", "forecast_period");
        put_text(pv, "units", "hours");
        scalars_.push_back({pv, static_cast<double>(fhour)});
        coords += (coords.empty() ? "" : " ") + pn;
        // Level: pressure, heights, or the level code.
        const char* lname = nullptr;
        const char* lunits = nullptr;
        const char* lstd = nullptr;
        const char* positive = nullptr;
        switch (r.ltype) {
            case 100: lname = "plev"; lunits = "hPa"; lstd = "air_pressure"; positive = "down"; break;
            case 103: lname = "altitude"; lunits = "m"; lstd = "altitude"; positive = "up"; break;
            case 105: lname = "height"; lunits = "m"; lstd = "height"; positive = "up"; break;
            case 107: lname = "sigma"; lunits = "1"; lstd = "atmosphere_sigma_coordinate"; positive = "down"; break;
            case 113: lname = "theta"; lunits = "K"; lstd = "air_potential_temperature"; break;
            default: break;
        }
        if (lname != nullptr) {
            const std::string ln = unique(name + "_" + lname);
            int lv;
            if (!check(nc_def_var(nc_, ln.c_str(), NC_DOUBLE, 0, nullptr, &lv))) return false;
            put_text(lv, "standard_name", lstd);
            put_text(lv, "units", lunits);
            if (positive) put_text(lv, "positive", positive);
            put_text(lv, "axis", "Z");
            // Sigma levels are stored in ten-thousandths, so level 9950 becomes 0.995; other level
            // codes are written as they stand.
            scalars_.push_back({lv, r.ltype == 107 ? r.level / 10000.0 : static_cast<double>(r.level)});
            coords += " " + ln;
        }
        if (g.projected) {
            coords += " " + g.coords;
            // The Grid does not keep the mapping variable's name, so it is read back from the
            // file.
            char mp[NC_MAX_NAME + 1] = "";
            nc_inq_varname(nc_, g.mapvar, mp);
            put_text(v.id, "grid_mapping", mp);
        }
        put_text(v.id, "coordinates", coords);
        put_text(v.id, "level_label", level_label(r.ltype, r.level));
        const int ints[4] = {r.var, r.ltype, r.level, r.time};
        check(nc_put_att_int(nc_, v.id, "zor_var_ltype_level_time", NC_INT, 4, ints));
        // The long grid number is stored as an NC_INT attribute.
        check(nc_put_att_long(nc_, v.id, "zor_grid_number", NC_INT, 1, &e.num));
        put_text(v.id, "zor_description", r.info);
        current_ = v;
        ++count_;
        return ok_;
    }

    std::string path_;
    int nc_ = -1;
    bool ok_ = true;
    std::vector<Grid> grids_;
    Var current_{-1, -1};
    long count_ = 0;
    std::FILE* held_ = nullptr;
    long long held_bytes_ = 0;
    std::vector<Pending> pending_;
    std::set<std::string> names_;
    struct Scalar {
        int id;
        double v;
    };
    std::vector<Scalar> scalars_;

    // Scalar coordinates are written after each definition phase.
    bool write_scalars() {
        for (const Scalar& s : scalars_)
            if (!check(nc_put_var_double(nc_, s.id, &s.v))) return false;
        scalars_.clear();
        return true;
    }
};

// The package's own netCDF layout, for the package's other commands.
class Grd final : public Sink {
public:
    explicit Grd(std::string path) : path_(std::move(path)) {}
    // The layout's sizes are those of the first grid written.
    bool plan(const Entry& e) override {
        // Only the first planned entry opens the file, so its nx, ny, date and datim fix the
        // layout for all later grids.
        if (fd_ >= 0) return true;
        GRD_info info{};
        info.max_x = e.desc.domain.nx;
        info.max_y = e.desc.domain.ny;
        info.date = e.desc.date;
        // datim is copied with at most 39 characters and is always terminated.
        std::snprintf(info.datim, sizeof info.datim, "%.39s", e.desc.datim);
        int type = GRD_TYPE_CDF;
        fd_ = GRD_open(path_.c_str(), 1, &type);
        if (fd_ < 0 || GRD_putinfo(fd_, &info) != 0) {
            zor::cli::error("cannot write %s\n", path_.c_str());
            return false;
        }
        max_x_ = info.max_x;
        max_y_ = info.max_y;
        return true;
    }
    bool field(const Field& f) override {
        if (fd_ < 0) return false;
        // A grid larger than the layout is skipped with a message, but true keeps the run going.
        if (f.rep.domain.nx > max_x_ || f.rep.domain.ny > max_y_) {
            zor::cli::error("%s: grid %ld larger than the file's first grids; not written\n", f.entry->file.c_str(),
                            f.entry->num);
            return true;
        }
        GRD_report r = f.rep;
        // Grids are written at consecutive positions 0, 1, 2 and so on, counting only those
        // actually written.
        if (GRD_write(fd_, &r, 0, num_) != 0) {
            zor::cli::error("cannot write %s\n", path_.c_str());
            return false;
        }
        ++num_;
        return true;
    }
    bool finish() override {
        if (fd_ >= 0) GRD_close(fd_);
        fd_ = -1;
        return true;
    }

private:
    std::string path_;
    int fd_ = -1;
    int num_ = 0;
    int max_x_ = 0, max_y_ = 0;
};

}  // namespace

// Returns null when the file or its temporary store cannot be created; the unique_ptr then closes
// whatever open() had opened.
std::unique_ptr<Sink> cf_sink(const std::string& path) {
    auto cf = std::make_unique<Cf>(path);
    if (!cf->open()) return nullptr;
    return cf;
}

// Nothing is opened here; the file is created by the first plan() call.
std::unique_ptr<Sink> grd_sink(const std::string& path) { return std::make_unique<Grd>(path); }

}  // namespace zorgrid

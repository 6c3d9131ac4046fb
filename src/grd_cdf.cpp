// netCDF grids (type 11) through the library's classic interface: the
// package's own layout (read and written) and the two foreign layouts (read).
// Every call goes through the nc_* interface and its status is checked
// here: a failure returns -1 with a message; the library never ends the
// process.  Arrays are read and written whole.  Every variable's
// type and shape are checked before it is read, and reads go through the
// typed calls, so whatever a file stores is converted into buffers of the
// size counted here, never written in the file's own width.
#include <netcdf.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdf_priv.h"
#include "entry_priv.h"
#include "grd_priv.h"
#include "zor_internal.h"

namespace zor::grd {
namespace {

using zor::detail::copy_bounded;
using zor::detail::iequal;
using zor::kind::kError;

constexpr int kStringLen = 50;  // "string_len" of the own layout

// Grids that foreign files came on without coordinates.
constexpr long kPolar83Side = 83;  // rows and columns of the old NMC polar grid
constexpr int kModelEta = 83;      // model number of the Eta model
constexpr int kGrid211 = 211;      // GRIB grid number of its Lambert grid

// A netCDF call's status: true when it succeeded.
bool done(int status) { return status == NC_NOERR; }

bool fail(const char* what) {
    MESS_print(kError, "GRD_read: netCDF error in %s\n", what);
    return false;
}

// Shorts of the own layout: values outside the short range wrap explicitly
// (the library would refuse them with a range error).
short to_short(int v) { return static_cast<short>(static_cast<std::uint16_t>(static_cast<unsigned>(v))); }

// Numbers of a file as ints and floats: a value that does not fit (or is
// not a number) is missing rather than undefined.
int to_int(double v) {
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return -9999;
    return static_cast<int>(v);
}

float to_float(double v) {
    if (std::isnan(v)) return -9999.f;
    if (v > 3.4028234663852886e38) return 3.4028234663852886e38f;
    if (v < -3.4028234663852886e38) return -3.4028234663852886e38f;
    return static_cast<float>(v);
}

// One number of any numeric variable as a double: element index along its
// first dimension (0 along the others); -9999 when the variable is absent,
// not numeric, or the read fails.
double get_num(int id, int var, const long* index) {
    if (var < 0) return -9999.0;
    int ndims = 0;
    if (nc_inq_varndims(id, var, &ndims) != NC_NOERR || ndims < 0 || ndims > NC_MAX_VAR_DIMS) return -9999.0;
    // One index per dimension the variable has, whatever the caller passed.
    std::vector<size_t> ix(static_cast<std::size_t>(ndims) + 1, 0);
    if (index != nullptr && ndims > 0) {
        if (index[0] < 0) return -9999.0;
        ix[0] = static_cast<size_t>(index[0]);
    }
    double v = -9999.0;
    if (nc_get_var1_double(id, var, ix.data(), &v) != NC_NOERR) return -9999.0;
    return v;
}

int get_int(int id, int var, const long* index) { return to_int(get_num(id, var, index)); }

// A text attribute (at most max bytes), empty when absent or not text.
std::string get_text_att(int id, int var, const char* name, std::size_t max = 256) {
    nc_type type;
    size_t len = 0;
    if (nc_inq_att(id, var, name, &type, &len) != NC_NOERR || type != NC_CHAR || len == 0) return {};
    std::string buf(len, '\0');
    if (nc_get_att_text(id, var, name, buf.data()) != NC_NOERR) return {};
    buf.resize(strnlen(buf.data(), len));
    if (buf.size() > max) buf.resize(max);
    return buf;
}

// A numeric attribute's first value as an int, or def when absent or text.
int get_int_att(int id, int var, const char* name, int def) {
    nc_type type;
    size_t len = 0;
    if (nc_inq_att(id, var, name, &type, &len) != NC_NOERR || len < 1 || type == NC_CHAR) return def;
    if (type < NC_BYTE || type > NC_UINT64) return def;  // no strings or user types
    std::vector<double> v(len);
    if (nc_get_att_double(id, var, name, v.data()) != NC_NOERR) return def;
    return to_int(v[0]);
}

// Whether the file is large enough to hold `values` numbers of the
// variable's own type (a grid of bytes takes a quarter of the room of one of
// floats): dimensions a header declares cost nothing, the data they claim
// must be there before anything is allocated for it.
bool file_holds(const Slot& s, int id, int var, unsigned long long values) {
    nc_type type = NC_NAT;
    size_t width = 1;
    if (nc_inq_vartype(id, var, &type) != NC_NOERR || nc_inq_type(id, type, nullptr, &width) != NC_NOERR ||
        width == 0)
        width = 1;
    struct stat st;
    if (::stat(s.name.c_str(), &st) != 0) return false;
    return values <= static_cast<unsigned long long>(st.st_size) / width;
}

int var_id(int id, const char* name) {
    int v = -1;
    return done(nc_inq_varid(id, name, &v)) ? v : -1;
}

// A variable's type and dimensions; false when var is absent.
struct VarShape {
    nc_type type = NC_NAT;
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS] = {};
};

bool var_shape(int id, int var, VarShape& v) {
    if (var < 0) return false;
    return nc_inq_var(id, var, nullptr, &v.type, &v.ndims, v.dims, nullptr) == NC_NOERR && v.ndims >= 0 &&
           v.ndims <= NC_MAX_VAR_DIMS;
}

bool numeric(nc_type t) { return t >= NC_BYTE && t <= NC_UINT64 && t != NC_CHAR; }

// Whether any dimension appears twice in a variable's shape.
bool repeats_dim(const VarShape& v) {
    for (int i = 0; i < v.ndims; ++i)
        for (int k = i + 1; k < v.ndims; ++k)
            if (v.dims[i] == v.dims[k]) return true;
    return false;
}

// One grid's values (points of them, as start and count select) into out,
// read as doubles whatever the file stores so that no value is out of the
// read's range; the floats are clamped from them.
bool read_values(int id, int var, const size_t* start, const size_t* count, std::size_t points, float* out) {
    std::vector<double> dv(points);
    if (nc_get_vara_double(id, var, start, count, dv.data()) != NC_NOERR) return false;
    for (std::size_t i = 0; i < points; ++i) out[i] = to_float(dv[i]);
    return true;
}

int dim_id(int id, const char* name) {
    int d = -1;
    return done(nc_inq_dimid(id, name, &d)) ? d : -1;
}

long dim_len(int id, int dim) {
    std::size_t len = 0;
    if (dim < 0 || !done(nc_inq_dimlen(id, dim, &len))) return 0;
    return len > static_cast<std::size_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(len);
}

// A character variable's text of the record (grid, string_len): at most
// kStringLen characters, fewer when the file's strings are shorter.
std::string get_record_text(int id, int var, long rec) {
    VarShape v;
    if (rec < 0 || !var_shape(id, var, v) || v.type != NC_CHAR || v.ndims != 2) return {};
    size_t len = 0;
    if (nc_inq_dimlen(id, v.dims[1], &len) != NC_NOERR) return {};
    const size_t start[2] = {static_cast<size_t>(rec), 0};
    const size_t count[2] = {1, len < kStringLen ? len : kStringLen};
    char buf[kStringLen + 1] = {0};
    if (count[1] && nc_get_vara_text(id, var, start, count, buf) != NC_NOERR) return {};
    return std::string(buf, strnlen(buf, kStringLen));
}

// ---- the foreign layouts ----

// A data variable's code from its name and "units" attribute; 0 when the
// name is not one the layouts use.
int code_for(const std::string& name, const std::string& units) {
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (iequal(name, n)) return true;
        return false;
    };
    auto u_is = [&](std::initializer_list<const char*> list) {
        for (const char* n : list)
            if (units == n) return true;
        return false;
    };
    auto u_starts = [&](const char* p) { return units.compare(0, std::strlen(p), p) == 0; };
    if (is({"pressure", "Psl", "Ptrop", "Pmaxwind", "P"})) return u_is({"pascals", "Pa"}) ? 101 : 1;
    if (is({"gpt_hgt", "H", "Zsfc", "Ztrop", "Zwind", "Z"}))
        return u_is({"geopotential meters", "gp m"}) ? 102 : 2;
    if (is({"temp", "Ttrop", "T"})) return u_starts("kelvin") || u_starts("degK") ? 104 : 4;
    if (is({"rel_hum", "RH"})) return 13;
    if (is({"lift_indx", "LI"})) return 15;
    if (is({"u_wind", "Utrop", "Umaxwind", "Usfc", "U"})) return 23;
    if (is({"v_wind", "Vtrop", "Vmaxwind", "Vsfc", "V"})) return 24;
    if (is({"vert_vel", "omega"})) return u_is({"pascals/second", "Pa/second", "Pa/s"}) ? 140 : 40;
    if (is({"precip"})) return 50;
    if (is({"snow"})) return 51;
    if (is({"sea_temp", "SST"})) {
        if (u_is({"degC", "celsius"})) return 62;
        if (u_is({"degK"})) return 161;
        return 61;
    }
    if (is({"wave_hgt"})) return u_is({"meters"}) ? 164 : 64;
    if (is({"wave_per"})) return 76;
    if (is({"wave_dir"})) return u_starts("degrees") && units != "10 degrees" ? 175 : 75;
    return 0;
}

int subtype_from_title(const std::string& title) {
    int t = 0;
    // The first 8 characters of the NMC titles are compared, 6 of ECMWF's.
    if (title.compare(0, 8, "NMC Early", 8) == 0) t = 10;
    else if (title.compare(0, 8, "NMC Exten", 8) == 0) t = 20;
    else if (title.compare(0, 6, "ECMWF:") == 0) t = 30;
    else if (title.compare(0, 8, "NMC Globa", 8) == 0) t = 40;
    if (title.find("Trop") != std::string::npos) t += 1;
    if (title.find("Maximum") != std::string::npos) t += 2;
    if (title.find("72 hours") != std::string::npos) t += 3;
    return t;
}

// Whether a variable has the dimension.
bool has_dim(const int* dims, int ndims, int dim) {
    if (dim < 0) return false;
    for (int i = 0; i < ndims; ++i)
        if (dims[i] == dim) return true;
    return false;
}

// How many grids a data variable holds: its time and level lengths (both
// below 2^31, as checked on opening).
long var_grids(const GRD_file& g, int id, int var) {
    VarShape v;
    if (!var_shape(id, var, v)) return 0;
    long n = 1;
    if (has_dim(v.dims, v.ndims, g.t_dim)) n *= g.t_size;
    if (has_dim(v.dims, v.ndims, g.z_dim)) n *= g.z_size;
    return n;
}

// Whether a data variable is a grid the reader can take: numbers over the
// two map dimensions, each dimension at most once (a count per dimension
// must add up to the nx x ny values of one grid).
bool data_var_ok(const GRD_file& g, const char* name, const VarShape& v) {
    const char* why = nullptr;
    if (!numeric(v.type)) why = "is not numeric";
    else if (repeats_dim(v)) why = "uses a dimension twice";
    else if (!has_dim(v.dims, v.ndims, g.x_dim) || !has_dim(v.dims, v.ndims, g.y_dim))
        why = "is not a grid over the map dimensions";
    if (why == nullptr) return true;
    MESS_print(kError, "GRD_open: netCDF variable %s %s\n", name, why);
    return false;
}

bool probe_foreign(Slot& s) {
    GRD_file& g = s.gf;
    const int id = g.fd;
    g.itype = 0;
    g.x_dim = dim_id(id, "lon");
    if (g.x_dim < 0) g.x_dim = dim_id(id, "x");
    g.y_dim = dim_id(id, "lat");
    if (g.y_dim < 0) g.y_dim = dim_id(id, "y");
    g.z_dim = dim_id(id, "level");
    if (g.z_dim < 0) g.z_dim = dim_id(id, "plevl");
    g.t_dim = dim_id(id, "frtime");
    if (g.t_dim < 0) g.t_dim = dim_id(id, "anltime");
    g.x_size = dim_len(id, g.x_dim);
    g.y_size = dim_len(id, g.y_dim);
    g.z_size = g.z_dim >= 0 ? dim_len(id, g.z_dim) : 1;
    g.t_size = g.t_dim >= 0 ? dim_len(id, g.t_dim) : 1;
    if (g.x_dim < 0 || g.y_dim < 0 || g.x_size <= 0 || g.y_size <= 0) {
        MESS_print(kError, "GRD_open: netCDF file has no grid dimensions\n");
        return false;
    }
    // Sizes a grid (and the grid numbers) can be counted in.
    constexpr long kMaxLen = 0x7fffffffL;
    if (g.x_size > kMaxLen / g.y_size || g.z_size > kMaxLen || g.t_size > kMaxLen ||
        (g.z_size > 0 && g.t_size > kMaxLen / g.z_size)) {
        MESS_print(kError, "GRD_open: netCDF grid dimensions too large\n");
        return false;
    }
    g.itype = subtype_from_title(get_text_att(id, NC_GLOBAL, "title"));
    if (dim_id(id, "rtime") < 0) g.itype += 100;

    int nvars = 0;
    if (nc_inq_nvars(id, &nvars) != NC_NOERR) return fail("nc_inq_nvars");
    g.var_num = 0;
    g.max_num = 0;
    const char* forced = std::getenv("GRIDVAR");
    if (forced && *forced) {
        copy_bounded(g.var_nm, sizeof g.var_nm, forced);
        const int v = std::strlen(forced) < sizeof g.var_nm ? var_id(id, forced) : -1;
        if (v < 0) {
            MESS_print(kError, "GRD_open: netCDF variable not found: %s\n", g.var_nm);
            return false;
        }
        VarShape shape;
        if (!var_shape(id, v, shape)) return fail("nc_inq_var");
        if (!data_var_ok(g, g.var_nm, shape)) return false;
        const std::string units = get_text_att(id, v, "units");
        g.var[0] = code_for(forced, units);
        g.values_id[0] = v;
        g.var_num = 1;
    } else {
        for (int v = 0; v < nvars && g.var_num < GRD_MAX_VARS; ++v) {
            char name[NC_MAX_NAME + 1] = {0};
            VarShape shape;
            if (nc_inq_varname(id, v, name) != NC_NOERR || !var_shape(id, v, shape))
                return fail("nc_inq_var");
            const int code = code_for(name, get_text_att(id, v, "units"));
            if (code == 0) continue;
            // A data variable is a grid over the two map dimensions; one
            // that names them but cannot be read as a grid is refused.
            if (!has_dim(shape.dims, shape.ndims, g.x_dim) || !has_dim(shape.dims, shape.ndims, g.y_dim))
                continue;
            if (!data_var_ok(g, name, shape)) return false;
            g.var[g.var_num] = code;
            g.values_id[g.var_num] = v;
            ++g.var_num;
        }
    }
    for (int i = 0; i < g.var_num; ++i) g.max_num += var_grids(g, id, g.values_id[i]);
    if (g.max_num > 0x7fffffffL) g.max_num = 0x7fffffffL;  // grid numbers are ints
    g.cur_var = -1;
    return true;
}

// The base date of a foreign file.  Years of 1900 and later are full years;
// 0-99 count from 1900; anything else, like a bad month, day or hour, is
// replaced.
Date foreign_date(int id) {
    int year = -1, month = -1, day = -1, hour = -1;
    const int vy = var_id(id, "year");
    if (vy >= 0) {
        year = get_int(id, vy, nullptr);
        month = get_int(id, var_id(id, "month"), nullptr);
        day = get_int(id, var_id(id, "day"), nullptr);
        hour = get_int(id, var_id(id, "hour"), nullptr);
    } else {
        const int vr = var_id(id, "reftime");
        VarShape v;
        if (var_shape(id, vr, v) && v.type == NC_CHAR && v.ndims >= 1 && v.ndims <= 2) {
            // The first 16 characters of the first string.
            const long len = dim_len(id, v.dims[v.ndims - 1]);
            const size_t start[2] = {0, 0};
            size_t count[2] = {1, 1};
            count[v.ndims - 1] = static_cast<size_t>(len < 16 ? len : 16);
            char buf[17] = {0};
            if (count[v.ndims - 1] > 0 && nc_get_vara_text(id, vr, start, count, buf) == NC_NOERR)
                std::sscanf(buf, "%d %d %d %d", &year, &month, &day, &hour);
        }
    }
    Date d;
    DATE_init(&d);
    if (year >= 1900 && year <= 2199) d.year = year;
    else if (year >= 0 && year <= 99) d.year = 1900 + year;
    else d.year = 1980;
    d.month = month >= 1 && month <= 12 ? month : 1;
    d.day = day >= 1 && day <= 31 ? day : 1;
    d.hour = hour >= 0 && hour <= 23 ? hour : 0;
    return d;  // minutes not given: the label reads "12Z 15 MAR 99"
}

// The last two digits of the sub-type when a new variable starts.
void start_variable(GRD_file& g, const std::string& name) {
    const int sub = g.itype % 100;
    if (sub % 10 != 0 && !(sub >= 40 && sub <= 49)) return;
    const std::string rest = name.size() > 1 ? name.substr(1) : std::string();
    const int two = rest == "trop" ? 41 : rest == "maxwind" ? 42 : 40;
    g.itype = g.itype - sub + two;
}

// Where grid n of a foreign file is: its variable, and its time and level
// indices along that variable's dimensions.
struct ForeignGrid {
    int vi = 0;   // index among the file's data variables
    int var = 0;  // netCDF id of the variable
    char name[NC_MAX_NAME + 1] = {0};
    VarShape shape;
    bool has_t = false, has_z = false;
    long ti = 0, zi = 0;
};

// Finds grid n (grids numbered from 1 through all of the variables); -1 when
// there is none, or the variable cannot be asked about.
int find_foreign_grid(GRD_file& g, long n, ForeignGrid& fg) {
    const int id = g.fd;
    long first = 1;
    int vi = 0;
    for (; vi < g.var_num; ++vi) {
        const long k = var_grids(g, id, g.values_id[vi]);
        if (n < first + k) break;
        first += k;
    }
    if (vi >= g.var_num || n < 1) return -1;
    fg.vi = vi;
    fg.var = g.values_id[vi];
    if (nc_inq_varname(id, fg.var, fg.name) != NC_NOERR || !var_shape(id, fg.var, fg.shape))
        return fail("nc_inq_var") ? 0 : -1;
    if (g.cur_var != vi) {
        g.cur_var = vi;
        start_variable(g, fg.name);
    }
    fg.has_t = has_dim(fg.shape.dims, fg.shape.ndims, g.t_dim);
    fg.has_z = has_dim(fg.shape.dims, fg.shape.ndims, g.z_dim);
    const long k = n - first;
    const long nz = g.z_size > 0 ? g.z_size : 1;
    fg.ti = fg.has_z ? k / nz : k;
    fg.zi = fg.has_z ? k % nz : 0;
    return 0;
}

// Level type, level and forecast time: read from the coordinates when the
// variable has them, guessed from the variable, the model and the sub-type
// of the file otherwise.
void guess_level_time(const GRD_file& g, const ForeignGrid& fg, GRD_report* grd) {
    const int id = g.fd;
    const int code = grd->var;
    const int sub = g.itype % 100;
    int tvar = var_id(id, "frtime");
    if (tvar < 0) tvar = var_id(id, "anlhour");
    long tix[1] = {fg.ti};
    if (fg.has_t && fg.has_z) {
        grd->ltype = 10;
        int lv = var_id(id, "level");
        if (lv < 0) lv = var_id(id, "plevl");
        long zix[1] = {fg.zi};
        grd->level = get_int(id, lv, zix);
        grd->time = get_int(id, tvar, tix);
    } else if (fg.has_t) {
        grd->level = 0;
        grd->ltype = 9;
        if (code == 1 || code == 101) grd->ltype = 12;
        if (code == 2 || code == 102 || code == 50) grd->ltype = 1;
        if (grd->model == 10) grd->ltype = code == 23 ? 1 : 12;
        if (g.itype > 9 && g.itype % 10 == 1) grd->ltype = 7;
        if (g.itype > 9 && g.itype % 10 == 2) grd->ltype = 6;
        if (sub == 20 && code == 2) {
            grd->ltype = 10;
            grd->level = 500;
        }
        grd->time = get_int(id, tvar, tix);
    } else {
        grd->ltype = 1;
        grd->level = 0;
        grd->time = 0;
        if (sub == 13) {
            grd->ltype = 10;
            grd->level = 500;
            grd->time = 72;
        }
    }
    if (grd->time == -9999) grd->time = 0;
}

// Precipitation (variable 50) is shifted in time by the hours GRIBQP gives.
void apply_gribqp(GRD_report* grd) {
    if (grd->var != 50) return;
    const char* qp = std::getenv("GRIBQP");
    if (!qp) return;
    const long long t = static_cast<long long>(grd->time) + std::strtol(qp, nullptr, 10);
    if (t >= -2147483647LL && t <= 2147483647LL) grd->time = static_cast<int>(t);
}

// The domain from the lat and lon coordinates when the file has them, else
// one of the two grids such files came on; the grid type from the model.
void foreign_domain(const GRD_file& g, GRD_report* grd) {
    const int id = g.fd;
    Domain& d = grd->domain;
    const long nx = g.x_size, ny = g.y_size;
    d.nx = static_cast<int>(nx);
    d.ny = static_cast<int>(ny);
    const int vlat = var_id(id, "lat");
    const int vlon = var_id(id, "lon");
    if (vlat >= 0 && vlon >= 0 && nx > 1 && ny > 1) {
        long i0[1] = {0}, i1[1] = {1};
        const double lat0 = get_num(id, vlat, i0), lat1 = get_num(id, vlat, i1);
        const double lon0 = get_num(id, vlon, i0), lon1 = get_num(id, vlon, i1);
        d.proj = PROJ_LATLON;
        d.dy = to_float(lat1 - lat0);
        d.dx = to_float(lon1 - lon0);
        d.clat = to_float(lat0 + d.dy * (ny - 1) / 2.0);
        d.clon = to_float(lon0 + d.dx * (nx - 1) / 2.0);
        d.plon = d.clon;
    } else if (nx == kPolar83Side) {
        // The 83 x 83 polar stereographic grid of the old NMC files.
        d.proj = PROJ_PSTEREO;
        d.nx = d.ny = kPolar83Side;
        d.clat = 50.8936f;
        d.clon = -103.1524f;
        d.plon = -105.f;
        d.dx = d.dy = 0.9075464f;
    } else if (grd->model == kModelEta) {
        // The Eta model's 93 x 65 Lambert grid (GRIB grid 211).
        grd->type = kGrid211;
        d.proj = PROJ_LAMB;
        d.nx = 93;
        d.ny = 65;
        d.clat = 40.62f;
        d.clon = -100.51f;
        d.dx = d.dy = 0.6263f;
        d.plon = -95.f;
        d.plat = 25.f;
        d.param[0] = 25.f;
        d.param[1] = 25.f;
        d.param[2] = 1.277f;
    }
    const int m = grd->model;
    if (m == 39 || m == 64) grd->type = 50;
    if (m == 69 || m == 78 || m == 77 || m == 10 || m == 25 || m == 44 || m == 31 || m == 40) grd->type = 11;
}

// Everything but the values: the variable, origin, level and time, units,
// date label and domain.
void describe_foreign(const GRD_file& g, const ForeignGrid& fg, GRD_report* grd) {
    const int id = g.fd;
    DOM_init(&grd->domain);
    grd->version = 0;
    grd->var = g.var[fg.vi];
    grd->source = grd->model = 0;
    grd->type = 0;
    const int vc = var_id(id, "grib_center");
    const int vm = var_id(id, "grib_model");
    if (vc >= 0) grd->source = get_int(id, vc, nullptr);
    if (vm >= 0) grd->model = get_int(id, vm, nullptr);
    guess_level_time(g, fg, grd);
    apply_gribqp(grd);
    copy_bounded(grd->units, sizeof grd->units, get_text_att(id, fg.var, "units", sizeof grd->units - 1));
    grd->date = g.date;
    char label[VAR_LABEL_SIZE];
    DATE_make_label(&grd->date, label);
    copy_bounded(grd->datim, sizeof grd->datim, label);
    foreign_domain(g, grd);
}

// Reads one grid's values (all of them, or with `all` false only the first,
// which a description needs: 1e30 there means no data) into vals; -1 with a
// message when the variable does not hold one grid of the file's size.
int read_foreign_values(Slot& s, const ForeignGrid& fg, bool all, std::vector<float>& vals) {
    const GRD_file& g = s.gf;
    const int id = g.fd;
    const long nx = g.x_size, ny = g.y_size;
    // The variable's dimensions: (time, level,) y, x; one value of every
    // other dimension.
    size_t start[NC_MAX_VAR_DIMS] = {0};
    size_t count[NC_MAX_VAR_DIMS] = {0};
    unsigned long long points = 1;
    for (int i = 0; i < fg.shape.ndims; ++i) {
        const int dim = fg.shape.dims[i];
        count[i] = 1;
        if (dim == g.t_dim && fg.has_t) start[i] = static_cast<size_t>(fg.ti);
        else if (dim == g.z_dim && fg.has_z) start[i] = static_cast<size_t>(fg.zi);
        else if (dim == g.x_dim) count[i] = static_cast<size_t>(nx);
        else if (dim == g.y_dim) count[i] = static_cast<size_t>(ny);
        points *= count[i];
    }
    // The counts must make exactly one grid's values.
    if (points != static_cast<unsigned long long>(nx) * static_cast<unsigned long long>(ny)) {
        MESS_print(kError, "GRD_read: netCDF variable %s is not one grid of %ld x %ld\n", fg.name, nx, ny);
        return -1;
    }
    if (all) {
        if (!file_holds(s, id, fg.var, points)) {
            MESS_print(kError, "GRD_read: netCDF grid larger than its file\n");
            return -1;
        }
        vals.resize(static_cast<std::size_t>(points));
        if (!read_values(id, fg.var, start, count, vals.size(), vals.data()))
            return fail("nc_get_vara_double") ? 0 : -1;
    } else {
        double first = 0;
        if (nc_get_var1_double(id, fg.var, start, &first) == NC_NOERR) vals.assign(1, to_float(first));
    }
    return 0;
}

// Puts the values into the record's grid. The global grids of models 69 and
// 78 past 72 hours come 72 points wide and get the first column repeated
// at the east end.
bool widened(const GRD_file& g, const GRD_report* grd) {
    const int m = grd->model;
    return (m == 69 || m == 78) && grd->time >= 73 && g.x_size == 72;
}

int store_foreign_values(const GRD_file& g, const std::vector<float>& vals, bool widen, GRD_report* grd) {
    Domain& d = grd->domain;
    const long nx = g.x_size, ny = g.y_size;
    const std::size_t onx = static_cast<std::size_t>(widen ? nx + 1 : nx);
    float* out = alloc_values(grd, onx * static_cast<std::size_t>(ny));
    if (out == nullptr) {
        MESS_print(kError, "GRD_read: No memory for grid field\n");
        return -1;
    }
    for (long j = 0; j < ny; ++j) {
        std::memcpy(out + j * onx, vals.data() + j * nx, static_cast<std::size_t>(nx) * sizeof(float));
        if (widen) out[j * onx + nx] = vals[static_cast<std::size_t>(j * nx)];
    }
    if (widen) {
        d.nx = static_cast<int>(onx);
        d.clon += d.dx / 2.f;
    }
    return 0;
}

int read_foreign(Slot& s, GRD_report* grd, int rep_type, long n) {
    const GRD_file& g = s.gf;
    ForeignGrid fg;
    if (const int r = find_foreign_grid(s.gf, n, fg); r != 0) return r;
    describe_foreign(g, fg, grd);
    const Domain& d = grd->domain;
    if (d.nx <= 0 || d.ny <= 0 || d.nx != g.x_size || d.ny != g.y_size) {
        MESS_print(kError, "GRD_read: Bad netCDF grid size\n");
        return -1;
    }
    const bool widen = widened(g, grd);  // before a grid of no data clears the time
    const bool want = rep_type != 1 && rep_type != 2;
    std::vector<float> vals;
    if (const int r = read_foreign_values(s, fg, want, vals); r != 0) return r;
    if (!vals.empty() && vals[0] >= 1e30f) {
        grd->source = grd->var = grd->ltype = grd->level = grd->time = 0;
    }
    for (float& v : vals)
        if (v >= 1e30f) v = -9999.f;
    char label[VAR_LABEL_SIZE];
    VAR_make_datatype(grd->time, grd->ltype, grd->level, grd->var, grd->units, label);
    copy_bounded(grd->info, sizeof grd->info, label);
    if (!want) return 0;
    return store_foreign_values(g, vals, widen, grd);
}

// ---- the own layout ----

struct OwnVar {
    const char* var;    // variable name
    int GRD_file::*id;  // where its id is kept
    nc_type type;
    const char* name;   // "name" attribute
    const char* lname;  // "long_name"
    const char* units;  // "units", or null
};

// The record variables after "values" and the coordinates, in file order.
constexpr OwnVar kProjVars[] = {
    {"proj", &GRD_file::proj_id, NC_SHORT, "PROJ", "Projection", nullptr},
    {"lat1", &GRD_file::lat1_id, NC_FLOAT, "CLAT", "Grid central latitude", "DEG"},
    {"lat2", &GRD_file::lat2_id, NC_FLOAT, "LAT2", "Grid secondary latitude", "DEG"},
    {"lon1", &GRD_file::lon1_id, NC_FLOAT, "CLON", "Grid central longitude", "DEG"},
    {"lon2", &GRD_file::lon2_id, NC_FLOAT, "LON2", "Grid secondary longitude", "DEG"},
    {"dx", &GRD_file::dx_id, NC_FLOAT, "DX", "Grid spacing in X direction", "100 KM"},
    {"dy", &GRD_file::dy_id, NC_FLOAT, "DY", "Grid spacing in X direction", "100 KM"},
};
constexpr OwnVar kTextVars[] = {
    {"datim", &GRD_file::datim_id, NC_CHAR, "DATETIME", "Grid date/time information", nullptr},
    {"info", &GRD_file::info_id, NC_CHAR, "INFO", "Grid variable information", nullptr},
};
constexpr OwnVar kShortVars[] = {
    {"source", &GRD_file::source_id, NC_SHORT, "SOURCE", "Grid creation source", nullptr},
    {"version", &GRD_file::version_id, NC_SHORT, "VERSION", "Grid encoding version", nullptr},
    {"model", &GRD_file::model_id, NC_SHORT, "MODEL", "Model name", nullptr},
    {"type", &GRD_file::type_id, NC_SHORT, "TYPE", "Model grid type", nullptr},
    {"ltype", &GRD_file::ltype_id, NC_SHORT, "LTYPE", "Vertical level type", nullptr},
    {"level", &GRD_file::level_id, NC_SHORT, "LEVEL", "Vertical level value", nullptr},
    {"time", &GRD_file::time_id, NC_SHORT, "TIME", "Forecast time", "HOUR"},
    {"var", &GRD_file::var_id, NC_SHORT, "VAR", "Grid variable type", nullptr},
    {"nx", &GRD_file::nx_id, NC_SHORT, "NX", "Gridpoints in X direction", nullptr},
    {"ny", &GRD_file::ny_id, NC_SHORT, "NY", "Gridpoints in X direction", nullptr},
};

bool put_text_att(int id, int var, const char* name, const char* text) {
    return done(nc_put_att_text(id, var, name, std::strlen(text), text));
}

bool put_names(int id, int var, const char* name, const char* lname, const char* units) {
    return put_text_att(id, var, "name", name) && put_text_att(id, var, "long_name", lname) &&
           (units == nullptr || put_text_att(id, var, "units", units));
}

bool put_fill(int id, int var) {
    const float fill = -9999.f;
    return done(nc_put_att_float(id, var, "_FillValue", NC_FLOAT, 1, &fill));
}

int def_var(int id, const char* name, nc_type type, int ndims, const int* dims) {
    int v = -1;
    return done(nc_def_var(id, name, type, ndims, dims, &v)) ? v : -1;
}

bool put_short_att(int id, const char* name, int v) {
    const short s = to_short(v);
    return done(nc_put_att_short(id, NC_GLOBAL, name, NC_SHORT, 1, &s));
}

void find_own_ids(GRD_file& g) {
    const int id = g.fd;
    g.values_id[0] = var_id(id, "values");
    g.x_coord_id = var_id(id, "x_coord");
    g.y_coord_id = var_id(id, "y_coord");
    for (const auto& v : kProjVars) g.*(v.id) = var_id(id, v.var);
    for (const auto& v : kTextVars) g.*(v.id) = var_id(id, v.var);
    for (const auto& v : kShortVars) g.*(v.id) = var_id(id, v.var);
}

// The first variable of the own layout that is there with another type or
// shape than the layout gives it, or nullptr: values (grid, x, y) numbers;
// texts (grid, string_len) characters; the rest numbers per grid.
const char* own_layout_misfit(const GRD_file& g, int rec) {
    const int id = g.fd;
    VarShape v;
    if (!var_shape(id, g.values_id[0], v) || !numeric(v.type) || v.ndims != 3 || v.dims[0] != rec ||
        v.dims[1] != g.x_dim || v.dims[2] != g.y_dim)
        return "values";
    for (const auto& t : kTextVars) {
        if (g.*(t.id) < 0) continue;
        if (!var_shape(id, g.*(t.id), v) || v.type != NC_CHAR || v.ndims != 2 || v.dims[0] != rec) return t.var;
    }
    auto per_grid = [&](const OwnVar& o) {
        return g.*(o.id) < 0 || (var_shape(id, g.*(o.id), v) && numeric(v.type) && v.ndims == 1 && v.dims[0] == rec);
    };
    for (const auto& o : kProjVars)
        if (!per_grid(o)) return o.var;
    for (const auto& o : kShortVars)
        if (!per_grid(o)) return o.var;
    return nullptr;
}

int read_own(Slot& s, GRD_report* grd, int rep_type, long n) {
    GRD_file& g = s.gf;
    const int id = g.fd;
    if (n < 0 || n >= g.max_num) return -1;
    long ix[1] = {n};
    auto num = [&](int var) { return get_int(id, var, ix); };
    auto fnum = [&](int var) { return to_float(get_num(id, var, ix)); };
    DOM_init(&grd->domain);
    copy_bounded(grd->datim, sizeof grd->datim, get_record_text(id, g.datim_id, n));
    copy_bounded(grd->info, sizeof grd->info, get_record_text(id, g.info_id, n));
    Domain& d = grd->domain;
    grd->source = num(g.source_id);
    grd->version = num(g.version_id);
    grd->model = num(g.model_id);
    grd->type = num(g.type_id);
    grd->ltype = num(g.ltype_id);
    grd->level = num(g.level_id);
    grd->time = num(g.time_id);
    grd->var = num(g.var_id);
    d.nx = num(g.nx_id);
    d.ny = num(g.ny_id);
    if (g.proj_id >= 0) d.proj = num(g.proj_id);
    else d.proj = grd->model > 9 ? 2 : 1;
    if (g.grid != 1) {
        d.clat = fnum(g.lat1_id);
        d.plat = fnum(g.lat2_id);
        d.clon = fnum(g.lon1_id);
        d.plon = fnum(g.lon2_id);
        d.dx = fnum(g.dx_id);
        d.dy = fnum(g.dy_id);
    }
    grd->units[0] = '\0';
    grd->date = g.date;
    DATE_decode_label(grd->datim, &grd->date);
    if (rep_type == 1 || rep_type == 2) return 0;
    if (d.nx <= 0 || d.ny <= 0 || d.nx > g.x_size || d.ny > g.y_size) {
        MESS_print(kError, "GRD_read: Bad netCDF grid size %d x %d\n", d.nx, d.ny);
        return -1;
    }
    const std::size_t count = static_cast<std::size_t>(d.nx) * static_cast<std::size_t>(d.ny);
    if (!file_holds(s, id, g.values_id[0], count)) {
        MESS_print(kError, "GRD_read: netCDF grid larger than its file\n");
        return -1;
    }
    float* out = alloc_values(grd, count);
    if (out == nullptr) {
        MESS_print(kError, "GRD_read: No memory for grid field\n");
        return -1;
    }
    const size_t start[3] = {static_cast<size_t>(n), 0, 0};
    const size_t cnt[3] = {1, static_cast<size_t>(d.nx), static_cast<size_t>(d.ny)};
    if (!read_values(id, g.values_id[0], start, cnt, count, out)) {
        free_values(grd);
        fail("nc_get_vara_double");
        return -1;
    }
    return 0;
}

}  // namespace

int cdf_open(Slot& s, const char* file, int access) {
    GRD_file& g = s.gf;
    if (access != 1) {
        // A classic header that cannot be is refused before the library
        // reads it.
        if (const char* fault = zor::cdf::classic_header_fault(file)) {
            MESS_print(kError, "GRD_open: Bad netCDF file %s: %s\n", file, fault);
            return -1;
        }
    }
    int id = -1;
    if (!done(access == 1 ? nc_create(file, NC_CLOBBER, &id) : nc_open(file, NC_NOWRITE, &id))) return -1;
    g.fd = id;
    g.file = nullptr;
    g.cur_var = -1;
    g.var_num = 0;
    if (access == 1) return 0;
    // The layout: the package's own has a "grid" dimension.
    const int grid = dim_id(id, "grid");
    if (grid >= 0) {
        g.itype = 0;
        int rec = -1;
        if (nc_inq_unlimdim(id, &rec) != NC_NOERR || rec < 0) {
            MESS_print(kError, "GRD_open: netCDF grid file has no unlimited dimension\n");
            nc_close(id);
            g.fd = -1;
            return -1;
        }
        g.max_num = dim_len(id, rec);
        g.x_dim = dim_id(id, "x");
        g.y_dim = dim_id(id, "y");
        g.x_size = dim_len(id, g.x_dim);
        g.y_size = dim_len(id, g.y_dim);
        g.grid = get_int_att(id, NC_GLOBAL, "grid_type", 0);
        find_own_ids(g);
        if (g.values_id[0] < 0 || g.x_dim < 0 || g.y_dim < 0) {
            MESS_print(kError, "GRD_open: netCDF grid file has no values\n");
            nc_close(id);
            g.fd = -1;
            return -1;
        }
        if (const char* bad = own_layout_misfit(g, rec)) {
            MESS_print(kError, "GRD_open: netCDF variable %s does not fit the grid layout\n", bad);
            nc_close(id);
            g.fd = -1;
            return -1;
        }
        g.var_num = 1;
        DATE_init(&g.date);
        g.date.year = get_int_att(id, NC_GLOBAL, "year", -9999);
        g.date.month = get_int_att(id, NC_GLOBAL, "month", -9999);
        g.date.day = get_int_att(id, NC_GLOBAL, "day", -9999);
        g.date.hour = get_int_att(id, NC_GLOBAL, "hour", -9999);
        return 0;  // minutes not given
    }
    if (!probe_foreign(s)) {
        nc_close(id);
        g.fd = -1;
        return -1;
    }
    g.date = foreign_date(id);
    return 0;
}

int cdf_close(Slot& s) {
    int rc = 0;
    // A file written and not closed cleanly may lack its last data.
    if (s.gf.fd >= 0 && !done(nc_close(s.gf.fd))) {
        MESS_print(kError, "GRD_close: netCDF error in nc_close\n");
        rc = -1;
    }
    s.gf.fd = -1;
    return rc;
}

int cdf_getinfo(Slot& s, GRD_info* info) {
    GRD_file& g = s.gf;
    const int id = g.fd;
    if (id < 0) return -1;
    DATE_init(&info->date);
    info->max_x = static_cast<int>(g.x_size);
    info->max_y = static_cast<int>(g.y_size);
    if (g.itype == 0 && g.values_id[0] >= 0 && dim_id(id, "grid") >= 0) {
        info->grid_type = get_int_att(id, NC_GLOBAL, "grid_type", 0);
    } else {
        info->grid_type = 0;
    }
    info->date = g.date;
    char label[DATE_STR_SIZE];
    DATE_make_label(&info->date, label);
    copy_bounded(info->datim, sizeof info->datim, label);
    copy_bounded(g.datim, sizeof g.datim, label);
    g.date = info->date;
    return 0;
}

int cdf_putinfo(Slot& s, const GRD_info* info) {
    GRD_file& g = s.gf;
    const int id = g.fd;
    if (id < 0 || info->max_x <= 0 || info->max_y <= 0) return -1;
    int grid = -1, x = -1, y = -1, sl = -1;
    if (!done(nc_def_dim(id, "grid", NC_UNLIMITED, &grid)) ||
        !done(nc_def_dim(id, "x", static_cast<std::size_t>(info->max_x), &x)) ||
        !done(nc_def_dim(id, "y", static_cast<std::size_t>(info->max_y), &y)) ||
        !done(nc_def_dim(id, "string_len", kStringLen, &sl)))
        return fail("nc_def_dim") ? 0 : -1;
    g.grid = info->grid_type;
    g.x_size = info->max_x;
    g.y_size = info->max_y;
    g.x_dim = x;
    g.y_dim = y;
    const int d3[3] = {grid, x, y};
    const int d1[1] = {grid};
    const int d2[2] = {grid, sl};
    bool ok = true;
    g.values_id[0] = def_var(id, "values", NC_FLOAT, 3, d3);
    ok = ok && g.values_id[0] != -1 && put_names(id, g.values_id[0], "VALUES", "Grid values", nullptr) &&
         put_fill(id, g.values_id[0]);
    if (info->grid_type == 1) {
        g.x_coord_id = def_var(id, "x_coord", NC_FLOAT, 3, d3);
        ok = ok && g.x_coord_id != -1 &&
             put_names(id, g.x_coord_id, "X_COORD", "X coordinate gridpoint locations", "DEG") &&
             put_fill(id, g.x_coord_id);
        g.y_coord_id = def_var(id, "y_coord", NC_FLOAT, 3, d3);
        ok = ok && g.y_coord_id != -1 &&
             put_names(id, g.y_coord_id, "Y_COORD", "Y coordinate gridpoint locations", "DEG") &&
             put_fill(id, g.y_coord_id);
        for (const auto& v : kProjVars) g.*(v.id) = -1;
    } else {
        g.x_coord_id = g.y_coord_id = -1;
        for (const auto& v : kProjVars) {
            g.*(v.id) = def_var(id, v.var, v.type, 1, d1);
            ok = ok && g.*(v.id) != -1 && put_names(id, g.*(v.id), v.name, v.lname, v.units);
        }
    }
    for (const auto& v : kTextVars) {
        g.*(v.id) = def_var(id, v.var, v.type, 2, d2);
        ok = ok && g.*(v.id) != -1 && put_names(id, g.*(v.id), v.name, v.lname, v.units);
    }
    for (const auto& v : kShortVars) {
        g.*(v.id) = def_var(id, v.var, v.type, 1, d1);
        ok = ok && g.*(v.id) != -1 && put_names(id, g.*(v.id), v.name, v.lname, v.units);
    }
    ok = ok && put_text_att(id, NC_GLOBAL, "source", "ZOR") && put_text_att(id, NC_GLOBAL, "version", "1.0") &&
         put_short_att(id, "grid_type", info->grid_type) && put_short_att(id, "year", info->date.year) &&
         put_short_att(id, "month", info->date.month) && put_short_att(id, "day", info->date.day) &&
         put_short_att(id, "hour", info->date.hour);
    if (!ok) {
        MESS_print(kError, "GRD_putinfo: netCDF definition failed\n");
        return -1;
    }
    if (!done(nc_enddef(id))) {
        MESS_print(kError, "GRD_putinfo: netCDF definition failed\n");
        return -1;
    }
    g.var_num = 1;
    return 0;
}

int cdf_read(Slot& s, GRD_report* grd, int rep_type, int* grdnum) {
    GRD_file& g = s.gf;
    if (g.fd < 0) return -1;
    const long n = *grdnum;
    const int r = g.itype == 0 && dim_id(g.fd, "grid") >= 0 ? read_own(s, grd, rep_type, n)
                                                             : read_foreign(s, grd, rep_type, n);
    if (r == 0) g.num = static_cast<int>(n);
    *grdnum = g.num;
    return r;
}

int cdf_write(Slot& s, const GRD_report* grd, int grdnum) {
    GRD_file& g = s.gf;
    const int id = g.fd;
    if (id < 0 || g.values_id[0] < 0 || grdnum < 0) return -1;
    const Domain& d = grd->domain;
    if (d.nx <= 0 || d.ny <= 0 || d.nx > g.x_size || d.ny > g.y_size) {
        MESS_print(kError, "GRD_write: Grid %d x %d does not fit the netCDF file\n", d.nx, d.ny);
        return -1;
    }
    const long n = grdnum;
    const std::size_t rec = static_cast<std::size_t>(n);
    const std::size_t start[3] = {rec, 0, 0};
    const std::size_t count[3] = {1, static_cast<std::size_t>(d.nx), static_cast<std::size_t>(d.ny)};
    bool ok = done(nc_put_vara(id, g.values_id[0], start, count, grd->grid));
    // Texts with their terminating zero, cut to the string length.
    auto put_text = [&](int var, const char* text, std::size_t size) {
        const std::size_t len = std::min<std::size_t>(strnlen(text, size), kStringLen - 1);
        char buf[kStringLen] = {0};
        std::memcpy(buf, text, len);
        const std::size_t st[2] = {rec, 0};
        const std::size_t ct[2] = {1, len + 1};
        return done(nc_put_vara(id, var, st, ct, buf));
    };
    ok = ok && put_text(g.datim_id, grd->datim, sizeof grd->datim);
    ok = ok && put_text(g.info_id, grd->info, sizeof grd->info);
    const std::size_t ix[1] = {rec};
    auto put_float = [&](int var, float v) { return done(nc_put_var1(id, var, ix, &v)); };
    auto put_short = [&](int var, int v) {
        const short sv = to_short(v);
        return done(nc_put_var1(id, var, ix, &sv));
    };
    if (g.grid != 1) {
        ok = ok && put_short(g.proj_id, d.proj) && put_float(g.lat1_id, d.clat) && put_float(g.lat2_id, d.plat) &&
             put_float(g.lon1_id, d.clon) && put_float(g.lon2_id, d.plon) && put_float(g.dx_id, d.dx) &&
             put_float(g.dy_id, d.dy);
    }
    ok = ok && put_short(g.source_id, grd->source) && put_short(g.version_id, grd->version) &&
         put_short(g.model_id, grd->model) && put_short(g.type_id, grd->type) &&
         put_short(g.ltype_id, grd->ltype) && put_short(g.level_id, grd->level) &&
         put_short(g.time_id, grd->time) && put_short(g.var_id, grd->var) && put_short(g.nx_id, d.nx) &&
         put_short(g.ny_id, d.ny);
    if (!ok) {
        MESS_print(kError, "GRD_write: netCDF write failed\n");
        return -1;
    }
    if (n + 1 > g.max_num) g.max_num = n + 1;
    return 0;
}

}  // namespace zor::grd

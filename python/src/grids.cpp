// Grid files: the fields of any grid file the library reads, their values as
// numpy arrays, and the latitudes and longitudes of their domains.
#include "common.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "zor.h"
#include "zorgrd.h"

namespace zorpy {

namespace {

// Open grid files kept between calls, most recently used first, so that
// reading the fields of one file in turn does not reopen or rescan it.
struct OpenFile {
    std::string path;
    int fd = -1;
    int type = 0;
    // GRIB: grid numbers whose message starts at a known offset, ascending;
    // a read far from the current grid starts from the nearest one below.
    std::vector<std::pair<int, long>> starts;
};

constexpr std::size_t kKeptOpen = 6;  // of the library's 15 slots
std::list<OpenFile> kept;

void close_all() {
    for (auto& f : kept) GRD_close(f.fd);
    kept.clear();
}

// The open descriptor of path, opening it when needed; -1 on failure.
OpenFile* open_file(const std::string& path) {
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->path == path) {
            kept.splice(kept.begin(), kept, it);
            return &kept.front();
        }
    }
    int type = 0;
    int fd = GRD_open(path.c_str(), 0, &type);
    if (fd < 0 && !kept.empty()) {  // the slots may be held by other callers
        close_all();
        fd = GRD_open(path.c_str(), 0, &type);
    }
    if (fd < 0) return nullptr;
    kept.push_front(OpenFile{path, fd, type});
    while (kept.size() > kKeptOpen) {
        GRD_close(kept.back().fd);
        kept.pop_back();
    }
    return &kept.front();
}

void forget(const std::string& path) {
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->path == path) {
            GRD_close(it->fd);
            kept.erase(it);
            return;
        }
    }
}

// The first grid number of a file: the package's netCDF layout counts from 0.
int first_number(const OpenFile& f) {
    const GRD_file* g = GRD_get_gfile(f.fd);
    return f.type == GRD_TYPE_CDF && g != nullptr && g->itype == 0 ? 0 : 1;
}

// Puts a GRIB file where reading grid num costs least: at the start of the
// message of the nearest known grid at or below num, unless reading on from
// the current grid is as short.
void position(OpenFile& f, int num) {
    if (f.type != GRD_TYPE_GRIB || f.starts.empty()) return;
    const GRD_file* g = GRD_get_gfile(f.fd);
    if (g == nullptr) return;
    const int cur = g->num;
    if (num == cur || num == cur + 1) return;
    auto it = std::upper_bound(f.starts.begin(), f.starts.end(), std::make_pair(num, LONG_MAX));
    if (it == f.starts.begin()) return;
    --it;
    if (num > cur && it->first <= cur + 1) return;
    GRD_setpos(f.fd, it->second, it->first - 1);
}

// The grid numbers of a GRIB file whose offset is the start of a message
// ("GRIB" there); the others continue a message of several fields.
std::vector<std::pair<int, long>> message_starts(const std::string& path,
                                                 const std::vector<std::pair<int, long>>& offsets) {
    std::vector<std::pair<int, long>> out;
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) return out;
    for (const auto& [num, pos] : offsets) {
        char head[4] = {0};
        if (pos >= 0 && fseeko(fp, pos, SEEK_SET) == 0 && std::fread(head, 1, 4, fp) == 4 &&
            std::memcmp(head, "GRIB", 4) == 0)
            out.emplace_back(num, pos);
    }
    std::fclose(fp);
    return out;
}

// A report whose values array is released with it.
struct Report {
    GRD_report r{};
    Report() { std::memset(&r, 0, sizeof r); }
    ~Report() { std::free(r.grid); }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
};

std::string text(const char* s, std::size_t n) { return std::string(s, strnlen(s, n)); }

py::dict date_dict(const Date& d) {
    py::dict out;
    out["year"] = d.year;
    out["month"] = d.month;
    out["day"] = d.day;
    out["hour"] = d.hour;
    out["minute"] = d.min;
    return out;
}

py::dict domain_dict(const Domain& d) {
    py::dict out;
    out["proj"] = d.proj;
    out["plat"] = d.plat;
    out["plon"] = d.plon;
    out["param"] = std::vector<float>(d.param, d.param + 5);
    out["clat"] = d.clat;
    out["clon"] = d.clon;
    out["dx"] = d.dx;
    out["dy"] = d.dy;
    out["nx"] = d.nx;
    out["ny"] = d.ny;
    out["ellipse"] = d.ellipse;
    return out;
}

Domain domain_from(const py::dict& d) {
    Domain out{};
    DOM_init(&out);
    out.proj = d["proj"].cast<int>();
    out.plat = d["plat"].cast<float>();
    out.plon = d["plon"].cast<float>();
    const auto param = d["param"].cast<std::vector<float>>();
    for (std::size_t i = 0; i < 5 && i < param.size(); ++i) out.param[i] = param[i];
    out.clat = d["clat"].cast<float>();
    out.clon = d["clon"].cast<float>();
    out.dx = d["dx"].cast<float>();
    out.dy = d["dy"].cast<float>();
    out.nx = d["nx"].cast<int>();
    out.ny = d["ny"].cast<int>();
    out.ellipse = d.contains("ellipse") ? d["ellipse"].cast<int>() : 0;
    return out;
}

// What a description-only read tells of one field.
struct Field {
    int num = 0;
    long pos = -1;
    GRD_report r{};
};

py::dict field_dict(const Field& f) {
    const GRD_report& r = f.r;
    py::dict out;
    out["num"] = f.num;
    out["pos"] = f.pos;
    out["var"] = r.var;
    out["ltype"] = r.ltype;
    out["level"] = r.level;
    out["hour"] = r.time;
    out["source"] = r.source;
    out["model"] = r.model;
    out["grid"] = r.type;
    out["version"] = r.version;
    out["units"] = text(r.units, sizeof r.units);
    out["info"] = text(r.info, sizeof r.info);
    out["datim"] = text(r.datim, sizeof r.datim);
    out["date"] = date_dict(r.date);
    out["domain"] = domain_dict(r.domain);
    return out;
}

// Every field of a file, described without decoding values.
py::dict scan(const std::string& path) {
    std::vector<Field> fields;
    std::string messages;
    int type = -1;
    bool opened = false;
    GRD_info info{};
    {
        Call call;
        forget(path);
        OpenFile* f = open_file(path);
        if (f != nullptr) {
            opened = true;
            type = f->type;
            GRD_getinfo(f->fd, &info);
            GRD_rewind(f->fd);
            Report rep;
            for (int n = first_number(*f);; ++n) {
                int k = n;
                const int r = GRD_read(f->fd, &rep.r, 1, &k);
                if (r < 0) break;
                if (r == 0) {
                    Field one;
                    one.num = n;
                    one.pos = type == GRD_TYPE_GRIB ? GRD_get_pos() : -1;
                    one.r = rep.r;
                    one.r.grid = nullptr;
                    fields.push_back(one);
                }
                if (k != n && type != GRD_TYPE_CDF) break;  // the file did not move on
            }
            if (type == GRD_TYPE_GRIB) {
                std::vector<std::pair<int, long>> offsets;
                for (const auto& one : fields) offsets.emplace_back(one.num, one.pos);
                f->starts = message_starts(path, offsets);
            }
        }
        messages = call.messages();
    }
    if (!opened) raise_error("cannot open grid file " + path, messages);
    if (fields.empty() && (!messages.empty() || type != GRD_TYPE_CDF)) {
        {
            Call call;
            forget(path);
        }
        raise_error("no readable grid in " + path, messages);
    }
    py::dict out;
    out["type"] = type;
    out["datim"] = text(info.datim, sizeof info.datim);
    out["date"] = date_dict(info.date);
    py::list list;
    for (const auto& f : fields) list.append(field_dict(f));
    out["fields"] = list;
    out["messages"] = messages;
    return out;
}

// A numpy array that owns the report's values (no copy), missing as NaN.
py::array_t<float> owned_values(float* values, int nx, int ny) {
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    for (std::size_t i = 0; i < n; ++i)
        if (values[i] == -9999.0f) values[i] = std::numeric_limits<float>::quiet_NaN();
    py::capsule owner(values, [](void* p) { std::free(p); });
    return py::array_t<float>({static_cast<py::ssize_t>(ny), static_cast<py::ssize_t>(nx)},
                              {static_cast<py::ssize_t>(nx) * static_cast<py::ssize_t>(sizeof(float)),
                               static_cast<py::ssize_t>(sizeof(float))},
                              values, owner);
}

// The values of field num (as numbered by scan).
py::array_t<float> read(const std::string& path, int num) {
    float* values = nullptr;
    int nx = 0, ny = 0, status = 0;
    std::string messages;
    {
        Call call;
        OpenFile* f = open_file(path);
        if (f != nullptr) {
            Report rep;
            int k = num;
            position(*f, num);
            status = GRD_read(f->fd, &rep.r, 0, &k);
            nx = rep.r.domain.nx;
            ny = rep.r.domain.ny;
            if (status == 0 && rep.r.grid != nullptr && nx > 0 && ny > 0) {
                values = rep.r.grid;
                rep.r.grid = nullptr;
            }
        }
        messages = call.messages();
    }
    if (values == nullptr)
        raise_error("cannot read grid " + std::to_string(num) + " of " + path, messages);
    return owned_values(values, nx, ny);
}

// The values of fields nums into out (n, ny, nx), missing as NaN; a number
// below 0 leaves its field all NaN. One pass over each field's values.
void read_into(const std::string& path, const std::vector<int>& nums,
               py::array_t<float, py::array::c_style>& out) {
    if (out.ndim() != 3 || static_cast<std::size_t>(out.shape(0)) != nums.size())
        throw py::value_error("out must be (len(nums), ny, nx)");
    const int ny = static_cast<int>(out.shape(1)), nx = static_cast<int>(out.shape(2));
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    float* dest = out.mutable_data();
    std::string failed, messages;
    {
        Call call;
        OpenFile* f = open_file(path);
        Report rep;
        for (std::size_t k = 0; k < nums.size(); ++k) {
            float* d = dest + k * n;
            if (nums[k] < 0) {
                std::fill(d, d + n, std::numeric_limits<float>::quiet_NaN());
                continue;
            }
            int num = nums[k];
            if (f != nullptr) position(*f, num);
            const int status = f == nullptr ? -1 : GRD_read(f->fd, &rep.r, 0, &num);
            if (status != 0 || rep.r.grid == nullptr || rep.r.domain.nx != nx || rep.r.domain.ny != ny) {
                failed = "cannot read grid " + std::to_string(nums[k]) + " of " + path;
                break;
            }
            const float* src = rep.r.grid;
            for (std::size_t i = 0; i < n; ++i)
                d[i] = src[i] == -9999.0f ? std::numeric_limits<float>::quiet_NaN() : src[i];
        }
        messages = call.messages();
    }
    if (!failed.empty()) raise_error(failed, messages);
}

// Latitude and longitude of every point of a domain (row 0 the top row),
// through the library's map transforms; the current domain is restored.
py::tuple latlon(const py::dict& domain) {
    const Domain dom = domain_from(domain);
    if (dom.nx <= 0 || dom.ny <= 0) raise_error("domain without points", "");
    py::array_t<float> lat({dom.ny, dom.nx}), lon({dom.ny, dom.nx});
    float* la = lat.mutable_data();
    float* lo = lon.mutable_data();
    {
        Call call;
        Domain saved{};
        MAP_get_domain(&saved);
        MAP_domain(&dom);
        for (int j = 0; j < dom.ny; ++j) {
            for (int i = 0; i < dom.nx; ++i) {
                float x = 0, y = 0, a = 0, b = 0;
                MAP_grid_tran(&x, &y, static_cast<float>(i), static_cast<float>(j));
                MAP_untran(&a, &b, x, y);
                const std::size_t p = static_cast<std::size_t>(j) * dom.nx + i;
                la[p] = to_py(a);
                lo[p] = to_py(b);
            }
        }
        MAP_domain(&saved);
    }
    return py::make_tuple(lat, lon);
}

// Plane coordinates of the grid columns and rows (100 km units).
py::tuple plane_xy(const py::dict& domain) {
    const Domain dom = domain_from(domain);
    std::vector<float> xs(dom.nx > 0 ? dom.nx : 0), ys(dom.ny > 0 ? dom.ny : 0);
    {
        Call call;
        Domain saved{};
        MAP_get_domain(&saved);
        MAP_domain(&dom);
        float x = 0, y = 0;
        for (int i = 0; i < dom.nx; ++i) {
            MAP_grid_tran(&x, &y, static_cast<float>(i), 0.0f);
            xs[i] = x;
        }
        for (int j = 0; j < dom.ny; ++j) {
            MAP_grid_tran(&x, &y, 0.0f, static_cast<float>(j));
            ys[j] = y;
        }
        MAP_domain(&saved);
    }
    return py::make_tuple(py::array_t<float>(xs.size(), xs.data()), py::array_t<float>(ys.size(), ys.data()));
}

py::dict level_request(const std::string& request) {
    int ltype = -9999;
    long level = -9999;
    {
        Call call;
        VAR_dec_level(request.c_str(), &ltype, &level);
    }
    py::dict out;
    out["ltype"] = ltype;
    out["level"] = level;
    return out;
}

py::dict labels(int var, int ltype, int level, int hour, const std::string& units) {
    char abbr[VAR_ABBR_SIZE + 1] = {0}, name[VAR_STR_SIZE + 1] = {0}, lev[VAR_STR_SIZE + 1] = {0};
    {
        Call call;
        VAR_abbr(abbr, var);
        VAR_str(name, var, "");
        (void)units;
        VAR_level(lev, ltype, level);
    }
    (void)hour;
    py::dict out;
    out["abbr"] = std::string(abbr);
    out["name"] = std::string(name);
    out["level"] = std::string(lev);
    return out;
}

}  // namespace

void register_grids(py::module_& m) {
    m.def("grid_scan", &scan, py::arg("path"),
          "Describes every field of a grid file (GRIB, netCDF, the package's text grids...) "
          "without decoding values: a dict with the file type, its date and a list of fields.");
    m.def("grid_read", &read, py::arg("path"), py::arg("num"),
          "The values of field num as a float32 array (ny, nx), row 0 the top row, missing as NaN.");
    m.def("grid_read_into", &read_into, py::arg("path"), py::arg("nums"), py::arg("out"),
          "Reads fields nums (numbers below 0: all NaN) into out, a float32 array (n, ny, nx).");
    m.def("grid_latlon", &latlon, py::arg("domain"),
          "Latitude and longitude arrays (ny, nx) of a field's domain, by the library's map transforms.");
    m.def("grid_plane_xy", &plane_xy, py::arg("domain"),
          "Plane coordinates (100 km units) of a domain's columns and rows.");
    m.def("grid_close_all", [] {
        Call call;
        close_all();
    }, "Closes the grid files kept open between calls.");
    m.def("level_request", &level_request, py::arg("text"),
          "Decodes a level request (\"500mb\", \"sfc\", \"850-500mb\"...) into level type and level.");
    m.def("labels", &labels, py::arg("var"), py::arg("ltype"), py::arg("level"), py::arg("hour") = 0,
          py::arg("units") = "", "The library's abbreviation, name and level label of a variable.");
}

}  // namespace zorpy

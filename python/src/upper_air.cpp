// Upper-air files: stations, soundings and their merged profiles as numpy
// arrays, and the sounding analysis values as a dict.
#include "common.h"

#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>
#include <cmath>

#include "zor.h"
#include "zorupa.h"

namespace zorpy {

namespace {

// The order matches the six fields written by level_array and read by levels_from.
constexpr const char* kColumns[] = {"p", "h", "t", "td", "dir", "spd"};

// Levels as an (n, 6) float32 array: p, h, t, td, dir, spd; missing as NaN.
py::array_t<float> level_array(const UPA_level* levels, int count) {
    // A negative count is clamped and yields a (0, 6) array.
    if (count < 0) count = 0;
    py::array_t<float> out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(6)});
    float* o = out.mutable_data();
    for (int i = 0; i < count; ++i) {
        const UPA_level& l = levels[i];
        const float v[6] = {l.p, l.h, l.t, l.td, l.dir, l.spd};
        // Row-major: row i, column c sits at i * 6 + c.
        for (int c = 0; c < 6; ++c) o[i * 6 + c] = to_py(v[c]);
    }
    return out;
}

// An (n, 6) array (or anything numpy turns into one) as library levels.
std::vector<UPA_level> levels_from(const py::array_t<float, py::array::c_style | py::array::forcecast>& a) {
    // Rejects anything but two dimensions with six columns. A (0, 6) array passes and gives an
    // empty vector.
    if (a.ndim() != 2 || a.shape(1) != 6)
        throw py::value_error("a profile is an (n, 6) array of p, h, t, td, dir, spd");
    std::vector<UPA_level> out(static_cast<std::size_t>(a.shape(0)));
    const float* d = a.data();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float* r = d + i * 6;
        out[i] = UPA_level{to_lib(r[0]), to_lib(r[1]), to_lib(r[2]), to_lib(r[3]), to_lib(r[4]), to_lib(r[5])};
    }
    return out;
}

// strnlen stops at the field size, so a fixed-width field that fills its buffer with no terminator
// is still read safely.
std::string text(const char* s, std::size_t n) { return std::string(s, strnlen(s, n)); }

// Opens an upper-air file for one call; the library holds one at a time.
class UpaFile {
public:
    // UPA_open fills type_. A negative descriptor means failure, and then the destructor skips
    // UPA_close.
    explicit UpaFile(const std::string& path) { fd_ = UPA_open(path.c_str(), 0, &type_); }
    ~UpaFile() {
        if (fd_ >= 0) UPA_close(fd_);
    }
    // Copying is deleted so one descriptor is never closed twice.
    UpaFile(const UpaFile&) = delete;
    UpaFile& operator=(const UpaFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int type() const { return type_; }

private:
    int fd_ = -1;
    int type_ = 0;
};

py::dict station_dict(const UPA_report& r, int index) {
    py::dict s;
    s["index"] = index;
    s["id"] = text(r.id, sizeof r.id);
    s["wmo"] = r.wmo;
    s["lat"] = to_py(r.lat);
    s["lon"] = to_py(r.lon);
    s["elev"] = to_py(r.elev);
    return s;
}

py::dict stations(const std::string& path) {
    std::vector<std::pair<UPA_report, int>> found;
    UPA_info info{};
    std::string messages;
    int type = -1;
    bool opened = false;
    {
        Call call;
        // Declared after call, so the file is closed before the Call ends: the close runs under
        // the lock with stderr still captured.
        UpaFile f(path);
        if (f.ok()) {
            opened = true;
            type = f.type();
            UPA_getinfo(f.fd(), &info);
            // One report buffer is reused for every read and zeroed before each one.
            auto rep = std::make_unique<UPA_report>();
            // Station indices are read from 0 until UPA_read returns nonzero, with at most 100000
            // reads. The end of the list is not an error.
            for (int i = 0; i < 100000; ++i) {
                std::memset(rep.get(), 0, sizeof *rep);
                if (UPA_read(f.fd(), rep.get(), 32, i) != 0) break;
                found.emplace_back(*rep, i);
            }
        }
        messages = call.messages();
    }
    // Errors are raised only after the Call block, once the lock is released and stderr restored.
    if (!opened) raise_error("cannot open upper-air file " + path, messages);
    py::dict out;
    out["type"] = type;
    out["datim"] = text(info.datim, sizeof info.datim);
    py::list list;
    for (const auto& [r, i] : found) list.append(station_dict(r, i));
    out["stations"] = list;
    return out;
}

py::dict sounding(const std::string& path, int station) {
    auto rep = std::make_unique<UPA_report>();
    // Both buffers hold UPA_MAX_MERGED levels for the merge functions to fill. They return the
    // counts used.
    std::vector<UPA_level> sm(UPA_MAX_MERGED), wm(UPA_MAX_MERGED);
    int nsm = 0, nwm = 0, status = -1;
    std::string messages;
    bool opened = false;
    {
        Call call;
        UpaFile f(path);
        if (f.ok()) {
            opened = true;
            std::memset(rep.get(), 0, sizeof *rep);
            status = UPA_read(f.fd(), rep.get(), 30, station);
            if (status == 0) {
                // Merging happens only when the read succeeded. Otherwise the counts stay 0.
                nsm = UPA_merge_array(rep.get(), sm.data());
                nwm = UPA_wnd_merge_array(rep.get(), wm.data());
            }
        }
        messages = call.messages();
    }
    if (!opened) raise_error("cannot open upper-air file " + path, messages);
    // The file opened but the station index was not read, e.g. an index past the last station.
    if (status != 0) raise_error("no station " + std::to_string(station) + " in " + path, messages);
    const UPA_report& r = *rep;
    py::dict out = station_dict(r, station);
    out["area"] = text(r.area, sizeof r.area);
    // Each count is clamped to its array's maximum before use, so level_array never reads past the
    // report's fixed arrays.
    out["mandatory"] = level_array(r.man, r.numman < UPA_MAX_MAN ? r.numman : UPA_MAX_MAN);
    std::vector<UPA_level> sig(r.sig, r.sig + (r.numsig < UPA_MAX_SIG ? r.numsig : UPA_MAX_SIG));
    out["significant"] = level_array(sig.data(), static_cast<int>(sig.size()));
    out["wind"] = level_array(r.wnd, r.numwnd < UPA_MAX_WND ? r.numwnd : UPA_MAX_WND);
    out["temperature_profile"] = level_array(sm.data(), nsm);
    out["wind_profile"] = level_array(wm.data(), nwm);
    return out;
}

// Every float goes through to_py on its way into a dict.
void put(py::dict& d, const char* key, float v) { d[key] = to_py(v); }

// Nested dicts mirror the nested structures: thetae, par_lev, parcel, helicity and shear.
py::dict values_dict(const THERM_values& v) {
    py::dict d;
    d["wmo"] = v.wmo;
    put(d, "lat", v.lat);
    put(d, "lon", v.lon);
    put(d, "elev", v.elev);
    put(d, "plcl", v.plcl);
    put(d, "tlcl", v.tlcl);
    put(d, "frz", v.frz);
    put(d, "wb0", v.wb0);
    put(d, "lapse57", v.lapse57);
    put(d, "max_t", v.max_t);
    put(d, "precip", v.precip);
    put(d, "mean_rh", v.mean_rh);
    put(d, "thick", v.thick);
    py::dict te;
    put(te, "index", v.thetae.index);
    put(te, "base", v.thetae.base);
    put(te, "top", v.thetae.top);
    put(te, "max", v.thetae.max);
    put(te, "maxp", v.thetae.maxp);
    put(te, "min", v.thetae.min);
    put(te, "minp", v.thetae.minp);
    d["thetae"] = te;
    put(d, "ccl", v.ccl);
    put(d, "wbar", v.wbar);
    put(d, "ct", v.ct);
    put(d, "li", v.li);
    put(d, "cap", v.cap);
    put(d, "si", v.si);
    put(d, "tt", v.tt);
    put(d, "k", v.k);
    put(d, "sweat", v.sweat);
    put(d, "ei", v.ei);
    py::dict pl;
    const UPA_level& p = v.par_lev;
    const float pv[6] = {p.p, p.h, p.t, p.td, p.dir, p.spd};
    // par_lev is keyed by the same column names as the profile arrays.
    for (int c = 0; c < 6; ++c) put(pl, kColumns[c], pv[c]);
    d["par_lev"] = pl;
    py::dict pa;
    const PARCEL_params& q = v.parcel;
    put(pa, "Satad", q.Satad);
    put(pa, "plcl", q.plcl);
    put(pa, "tlcl", q.tlcl);
    put(pa, "cap", q.cap);
    put(pa, "lfc", q.lfc);
    put(pa, "el", q.el);
    put(pa, "mpl", q.mpl);
    put(pa, "Bel", q.Bel);
    put(pa, "Bmpl", q.Bmpl);
    put(pa, "Bplus", q.Bplus);
    put(pa, "Bminus", q.Bminus);
    put(pa, "wmax", q.wmax);
    d["parcel"] = pa;
    py::dict he;
    const HELICITY_params& h = v.helicity;
    put(he, "dir_shr", h.dir_shr);
    put(he, "pos_hel", h.pos_hel);
    put(he, "neg_hel", h.neg_hel);
    put(he, "tot_hel", h.tot_hel);
    put(he, "ave_hel", h.ave_hel);
    put(he, "rel_hel", h.rel_hel);
    put(he, "hor_vort", h.hor_vort);
    put(he, "stm_vort", h.stm_vort);
    d["helicity"] = he;
    py::dict sh;
    put(sh, "pos_shr", v.shear.pos_shr);
    put(sh, "neg_shr", v.shear.neg_shr);
    d["shear"] = sh;
    put(d, "brn", v.brn);
    put(d, "bshear", v.bshear);
    put(d, "ehi", v.ehi);
    return d;
}

// The sounding analysis of merged profiles; with report=True also the text
// of the "Sounding variables and indices" report the library prints.
py::tuple analyse(const py::array_t<float, py::array::c_style | py::array::forcecast>& temperature,
                  const py::array_t<float, py::array::c_style | py::array::forcecast>& wind, float surface_pressure,
                  bool report) {
    // Shape errors are thrown before the lock is taken.
    std::vector<UPA_level> sm = levels_from(temperature);
    std::vector<UPA_level> wm = levels_from(wind);
    // An empty temperature profile is refused because its first level may supply the surface
    // pressure.
    if (sm.empty()) throw py::value_error("an empty temperature profile");
    THERM_values values{};
    std::string printed;
    {
        Call call;
        // The NaN default is replaced with the first temperature level's pressure.
        if (missing(surface_pressure)) surface_pressure = sm.front().p;
        // An empty wind profile is passed as nullptr with a count of 0.
        THERM_set_data(sm.data(), static_cast<int>(sm.size()), wm.empty() ? nullptr : wm.data(),
                       static_cast<int>(wm.size()), surface_pressure);
        THERM_calc();
        // The values are copied out while the lock is held.
        values = *THERM_get_values();
        if (report) {
            // The report goes to standard output at the out levels: gather it
            // with pausing off and every level of the report on.
            std::fflush(stdout);
            // The current message level is saved so it can be restored after the report.
            const M_type level = MESS_get();
            MESS_set_page(0);
            MESS_set(0, M_OUT2 | M_OUT1 | M_MESS | M_WARN | M_ERROR | M_PRINT);
            std::FILE* tmp = std::tmpfile();
            if (tmp != nullptr) {
                // stdout is redirected at descriptor level so the library's prints go to the
                // temporary file. It is flushed on both sides so buffered text lands on the right
                // side of the switch.
                const int saved = dup(STDOUT_FILENO);
                dup2(fileno(tmp), STDOUT_FILENO);
                THERM_indices();
                std::fflush(stdout);
                dup2(saved, STDOUT_FILENO);
                close(saved);
                // The file is rewound and read to its end into printed.
                std::rewind(tmp);
                char buf[4096];
                for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, tmp)) > 0;) printed.append(buf, n);
                std::fclose(tmp);
            }
            MESS_set(0, level);
        }
    }
    // printed is empty when report is false or the temporary file could not be made.
    return py::make_tuple(values_dict(values), printed);
}

}  // namespace

void register_upper_air(py::module_& m) {
    m.def("upa_stations", &stations, py::arg("path"),
          "The stations of an upper-air file (any type the library reads): index, id, wmo, lat, lon, elev.");
    m.def("upa_read", &sounding, py::arg("path"), py::arg("station"),
          "One station's sounding: its mandatory, significant and wind levels and its merged temperature "
          "and wind profiles, each an (n, 6) float32 array of p, h, t, td, dir, spd (NaN missing).");
    // NAN is the default, so analyse falls back to the first temperature level's pressure.
    m.def("analyse", &analyse, py::arg("temperature"), py::arg("wind"), py::arg("surface_pressure") = NAN,
          py::arg("report") = false,
          "The sounding analysis of merged profiles: (values dict, report text). Uses the process-wide "
          "analysis state under the module's lock.");
}

}  // namespace zorpy

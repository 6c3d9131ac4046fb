// Thermodynamic formulas, unit conversions and wind vectors over numpy
// arrays (element-wise; NaN or -9999 in gives NaN out), and the resource
// query.
#include "common.h"

#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zor.h"
#include "zorresrc.h"

namespace zorpy {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The formulas are stateless: they run under the interpreter's lock alone.
template <float (*F)(float)>
float f1(float a) {
    // The wrappers test each input with missing before calling, so F only sees present values. Its
    // result goes through to_py.
    return missing(a) ? kNaN : to_py(F(a));
}
// Passing F as a template argument makes each wrapper a plain function of floats that
// py::vectorize can broadcast over numpy arrays.
template <float (*F)(float, float)>
float f2(float a, float b) {
    return missing(a) || missing(b) ? kNaN : to_py(F(a, b));
}
template <float (*F)(float, float, float)>
float f3(float a, float b, float c) {
    return missing(a) || missing(b) || missing(c) ? kNaN : to_py(F(a, b, c));
}
template <float (*F)(float, float, float, float)>
float f4(float a, float b, float c, float d) {
    return missing(a) || missing(b) || missing(c) || missing(d) ? kNaN : to_py(F(a, b, c, d));
}

using Floats = py::array_t<float, py::array::c_style | py::array::forcecast>;

// value in unit iunit expressed in unit ounit, element by element. The
// conversion keeps state (the last pair and its table entry) and may read
// the units table: it runs under the module's lock.
py::array_t<float> unit_convert(const Floats& values, const std::string& iunit, const std::string& ounit) {
    // The values are copied out before taking the lock and converted in place in the copy.
    std::vector<float> v(values.data(), values.data() + values.size());
    std::string messages;
    {
        Call call;
        for (float& x : v) x = missing(x) ? kNaN : to_py(UNIT_cvt(x, iunit.c_str(), ounit.c_str()));
        // Read inside the block: the Call destructor restores stderr, and only a live outer Call
        // returns the captured text.
        messages = call.messages();
    }
    // Library messages become a RuntimeWarning, not an error. The converted values are still
    // returned.
    if (!messages.empty()) PyErr_WarnEx(PyExc_RuntimeWarning, messages.c_str(), 1);
    // The output keeps the input's shape, e.g. a (3, 4) array comes back (3, 4). memcpy is valid
    // because the new array is C-contiguous with the same element count.
    std::vector<py::ssize_t> shape(values.shape(), values.shape() + values.ndim());
    py::array_t<float> out(shape);
    std::memcpy(out.mutable_data(), v.data(), v.size() * sizeof(float));
    return out;
}

// Two outputs from two equally long flat arrays.
template <int (*F)(float, float, float*, float*)>
py::tuple pair_apply(const Floats& a, const Floats& b) {
    // Only the element counts are compared, so a (2, 3) and a (6,) array are accepted and give
    // flat outputs of length 6.
    if (a.size() != b.size()) throw py::value_error("the two arrays differ in size");
    py::array_t<float> x(a.size()), y(a.size());
    float* xo = x.mutable_data();
    float* yo = y.mutable_data();
    for (py::ssize_t i = 0; i < a.size(); ++i) {
        // Both outputs start at -9999 and stay there when an input is missing. F's return value is
        // not checked.
        float p = -9999.0f, q = -9999.0f;
        if (!missing(a.data()[i]) && !missing(b.data()[i])) F(a.data()[i], b.data()[i], &p, &q);
        xo[i] = to_py(p);
        yo[i] = to_py(q);
    }
    return py::make_tuple(x, y);
}

// The value of a resource for a program as the query command finds it:
// the last matching line of the defaults files in list order, then the
// environment, which wins. (value or None, source: the list entry or "env").
py::tuple resource(const std::string& name, const std::string& program, const std::optional<std::string>& list,
                   const std::string& env_name) {
    std::optional<std::string> value;
    std::string source;
    {
        Call call;
        // The list is the given one, else $zordefault, else empty. An empty list splits into one
        // empty entry, which DEF_open gets as nullptr and is reported as ".zordef".
        std::string files;
        if (list) {
            files = *list;
        } else if (const char* env = std::getenv("zordefault")) {
            files = env;
        }
        // The program is set before any file is opened.
        DEF_prog();
        DEF_name(program.c_str());
        std::vector<std::string> entries;
        // Empty entries are kept: "a::b" gives "a", "", "b", and a trailing colon adds a final
        // empty entry.
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = files.find(':', start);
            entries.push_back(files.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        for (const std::string& entry : entries) {
            if (!entry.empty() && entry[0] == '#') continue;  // loop windows are not asked
            // DEF_close is called even after a failed open before moving to the next entry.
            if (DEF_open(entry.empty() ? nullptr : entry.c_str()) != 0) {
                DEF_close();
                continue;
            }
            // Both buffers are two bytes longer than the library's lengths and start zeroed.
            char pattern[DEF_PATTERN_LEN + 2] = {0};
            char text[DEF_VALUE_LEN + 2] = {0};
            // Each matching line overwrites the value, so across files in list order the last
            // match wins.
            while (DEF_get(pattern, text) == 1) {
                if (DEF_cmp(name.c_str(), pattern) == 1) {
                    value = text;
                    source = entry.empty() ? ".zordef" : entry;
                }
            }
            DEF_close();
        }
        char env[DEF_VALUE_LEN + 2] = {0};
        // Checked after all files, so an environment value overrides them. An empty env_name is
        // passed as nullptr.
        if (DEF_env(name.c_str(), env_name.empty() ? nullptr : env_name.c_str(), env) == 1) {
            value = env;
            source = "env";
        }
    }
    // With no match the value is None and the source is an empty string.
    return py::make_tuple(value ? py::object(py::str(*value)) : py::object(py::none()), source);
}

}  // namespace

void register_thermo(py::module_& m) {
    // Kelvin, hPa, g/kg and metres, as the library's formulas take them.
    m.def("vapor_pr", py::vectorize(f1<vapor_pr>), "Saturation vapour pressure (hPa) at t (K).");
    m.def("temp_vapor_pr", py::vectorize(f1<temp_vapor_pr>), "Temperature (K) of vapour pressure e (hPa).");
    m.def("mix_ratio", py::vectorize(f2<mix_ratio>), "Mixing ratio (g/kg) at t (K), p (hPa).");
    m.def("spec_hum", py::vectorize(f2<spec_hum>), "Specific humidity (g/kg) at t (K), p (hPa).");
    m.def("temp_on_mixrat", py::vectorize(f2<temp_on_mixrat>), "Temperature (K) on mixing ratio w at p.");
    m.def("dew_temp", py::vectorize(f2<dew_temp>), "Dew point (K) of t (K) and relative humidity (%).");
    m.def("rel_hum", py::vectorize(f2<rel_hum>), "Relative humidity (%) of t and td (K).");
    m.def("pot_temp", py::vectorize(f2<pot_temp>), "Potential temperature (K) of t (K) at p (hPa).");
    m.def("temp_on_dryad", py::vectorize(f2<temp_on_dryad>), "Temperature (K) on dry adiabat theta at p.");
    m.def("virt_temp", py::vectorize(f3<virt_temp>), "Virtual temperature (K) of t, td (K) at p.");
    m.def("virt_pot_temp", py::vectorize(f3<virt_pot_temp>), "Virtual potential temperature (K).");
    m.def("thetae_on_satad", py::vectorize(f2<thetae_on_satad>), "Theta-e (K) of the moist adiabat through t, p.");
    m.def("temp_on_satad", py::vectorize(f2<temp_on_satad>), "Temperature (K) on moist adiabat thetae at p.");
    m.def("lcl_pres", py::vectorize(f3<lcl_pres>), "LCL pressure (hPa) of t, td (K) at p.");
    m.def("lcl_temp", py::vectorize(f3<lcl_temp>), "LCL temperature (K) of t (K) at p lifted to p_lcl.");
    m.def("eq_pot_temp", py::vectorize(f3<eq_pot_temp>), "Equivalent potential temperature (K).");
    m.def("wet_bulb", py::vectorize(f3<wet_bulb>), "Wet-bulb temperature (K) of t, td (K) at p.");
    m.def("wet_bulb_pot_temp", py::vectorize(f3<wet_bulb_pot_temp>), "Wet-bulb potential temperature (K).");
    m.def("conv_temp", py::vectorize(f3<conv_temp>), "Convective temperature (K) of w, p_ccl, p.");
    m.def("pres_alt", py::vectorize(f1<pres_alt>), "Pressure altitude of p (hPa).");
    m.def("sfc_pr_alt", py::vectorize(f2<sfc_pr_alt>), "Surface pressure of altimeter setting and elevation.");
    m.def("wind_chill", py::vectorize(f2<wind_chill>), "Wind chill of t and wind.");
    m.def("heat_index", py::vectorize(f2<heat_index>), "Heat index of t and td.");
    m.def("calc_earth_dist", py::vectorize(f4<calc_earth_dist>), "Great-circle distance (km).");

    m.def("unit_convert", &unit_convert, py::arg("values"), py::arg("iunit"), py::arg("ounit"),
          "values in unit iunit expressed in unit ounit (the units table's conversions).");
    m.def("wind2vect", &pair_apply<wind2vect>, "u, v of flat arrays of direction (from) and speed.");
    m.def("vect2wind", &pair_apply<vect2wind>, "direction (from), speed of flat arrays of u and v.");
    m.def("polar2vect", &pair_apply<polar2vect>, "u, v of flat arrays of direction (to) and speed.");
    m.def("vect2polar", &pair_apply<vect2polar>, "direction (to), speed of flat arrays of u and v.");
}

void register_resources(py::module_& m) {
    // The Python keyword "default" fills resource's list parameter. Its None default selects
    // $zordefault, else .zordef.
    m.def("resource", &resource, py::arg("name"), py::arg("program") = "", py::arg("default") = py::none(), py::arg("env") = "",
          "The value of a resource for a program and where it came from, as the query command zordef "
          "finds it: (value or None, the defaults-list entry or \"env\"). default: the colon-separated list "
          "of defaults files (else $zordefault, else .zordef); env: the resource's own environment variable.");
}

}  // namespace zorpy

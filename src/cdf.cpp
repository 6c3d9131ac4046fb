// netCDF access layer: short calls over the netCDF library for the
// converters that define and fill netCDF files. One current file, one shape
// for the next variable definitions, one position for the next reads and
// writes. The library never ends the process here: its status is checked on
// every call and a failure comes back as -1 or the missing value.
#include "zorcdf.h"
#include "entry_priv.h"

#include <netcdf.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cdf_priv.h"
#include "zor_internal.h"

namespace {

constexpr float kMissFloat = -9999.0f;
constexpr double kMissDouble = -9999.0;
constexpr long kMissLong = -9999;
constexpr signed char kMissByte = -1;
constexpr char kMissChar = ' ';

using CdfState = zor::cdf::Layer;

CdfState& state() { return zor::cdf::layer(); }

// Checks one library status: 0 passes, anything else is printed (when
// printing is on) under the caller's name and gives false.
bool ok(int status, const char* func, const char* what = nullptr) {
    if (status == NC_NOERR) return true;
    if (state().print) {
        if (what && *what)
            MESS_print(zor::kind::kWarn, "%s: %s: %s\n", func, what, nc_strerror(status));
        else
            MESS_print(zor::kind::kWarn, "%s: %s\n", func, nc_strerror(status));
    }
    return false;
}

bool usable(int var) { return state().fd >= 0 && var >= 0; }

// The position of a single value: the first ndim start entries.
const size_t* pos() { return state().start.data(); }

// The dimensions of var, so that a position never reaches past them.
int var_ndims(int var) {
    int nd = 0;
    if (nc_inq_varndims(state().fd, var, &nd) != NC_NOERR) return -1;
    return nd;
}

// An array access reads or writes the product of count over the variable's
// own dimensions: a position of another rank could reach past the caller's
// array, so it is refused.
bool rank_ok(int var, const char* func) {
    if (var_ndims(var) == state().ndim) return true;
    ok(NC_EINVALCOORDS, func);
    return false;
}

// A single value is found by the first entries of start, one per dimension
// of var: a variable of more dimensions than the position holds is refused.
bool single_ok(int var, const char* func) {
    const int nd = var_ndims(var);
    if (nd >= 0 && nd <= CDF_MAX_DIMS) return true;
    ok(nd < 0 ? NC_ENOTVAR : NC_EINVALCOORDS, func);
    return false;
}

// The len values of a global attribute read as T by get, each appended to
// text in fmt (blank-separated), until the text fills max bytes.
template <class T>
bool append_values(int fd, const char* name, size_t len, size_t max, int (*get)(int, int, const char*, T*),
                   const char* fmt, std::string& text) {
    if (len == 0) return true;
    std::vector<T> v(len);
    if (!ok(get(fd, NC_GLOBAL, name, v.data()), "CDF_get_glob_att", name)) return false;
    char one[40];
    for (size_t i = 0; i < len && text.size() < max; ++i) {
        std::snprintf(one, sizeof one, fmt, v[i]);
        if (i) text += ' ';
        text += one;
    }
    return true;
}

// A numeric global attribute in its text form: the values separated by
// blanks, whole numbers as integers and reals in "%g", stopping once the text
// fills max bytes. False for a type that holds no numbers.
bool numbers_as_text(int fd, const char* name, nc_type type, size_t len, size_t max, std::string& text) {
    switch (type) {
    case NC_UINT64:  // beyond the range of long long
        return append_values<unsigned long long>(fd, name, len, max, nc_get_att_ulonglong, "%llu", text);
    case NC_BYTE: case NC_SHORT: case NC_INT: case NC_UBYTE: case NC_USHORT: case NC_UINT: case NC_INT64:
        return append_values<long long>(fd, name, len, max, nc_get_att_longlong, "%lld", text);
    case NC_FLOAT: case NC_DOUBLE:
        return append_values<double>(fd, name, len, max, nc_get_att_double, "%g", text);
    default:
        return false;
    }
}

int def_typed(const char* name, nc_type type, const char* func) {
    CdfState& s = state();
    if (s.fd < 0 || name == nullptr) return -1;
    int id = -1;
    if (!ok(nc_def_var(s.fd, name, type, s.nshape, s.shape.data(), &id), func, name)) return -1;
    return id;
}

// Reads n int arguments into dst (at most CDF_MAX_DIMS).
int take_ints(int n, va_list ap, int* dst) {
    if (n < 0) n = 0;
    for (int i = 0; i < n; ++i) {
        const int v = va_arg(ap, int);
        if (i < CDF_MAX_DIMS) dst[i] = v;
    }
    return n < CDF_MAX_DIMS ? n : CDF_MAX_DIMS;
}

}  // namespace

zor::cdf::Layer& zor::cdf::layer() {
    static Layer s;
    return s;
}

extern "C" {

int CDF_set_fd(int id) {
    state().fd = id;
    return 0;
}

int CDF_print_errors(int flag) {
    // This layer checks each status itself and only chooses whether to print.
    state().print = flag == 1;
    return 0;
}

int CDF_open(const char* file, int access) {
    CdfState& s = state();
    if (access != 0 && access != 1) return s.fd;
    int id = -1;
    int status = NC_EINVAL;
    if (file != nullptr && access == 0) {
        // A classic header that cannot be is refused before the library
        // reads it.
        if (const char* fault = zor::cdf::classic_header_fault(file)) {
            if (s.print) MESS_print(zor::kind::kWarn, "CDF_open: %s: %s\n", file, fault);
            s.fd = -1;
            s.ndim = 0;
            s.nshape = 0;
            return -1;
        }
        status = nc_open(file, NC_NOWRITE, &id);
    } else if (file != nullptr) {
        status = nc_create(file, NC_CLOBBER, &id);
    }
    // A failed open leaves no file current, so that later calls cannot reach
    // the file that was current before.
    s.fd = ok(status, "CDF_open", file ? file : "") ? id : -1;
    s.ndim = 0;
    s.nshape = 0;
    return s.fd;
}

int CDF_def_dim(const char* name, long size) {
    CdfState& s = state();
    if (s.fd < 0 || name == nullptr || size < 0) return -1;
    int id = -1;
    if (!ok(nc_def_dim(s.fd, name, size == 0 ? NC_UNLIMITED : static_cast<size_t>(size), &id),
            "CDF_def_dim", name))
        return -1;
    return id;
}

int CDF_end_def(void) {
    CdfState& s = state();
    if (s.fd < 0) return -1;
    return ok(nc_enddef(s.fd), "CDF_end_def") ? 0 : -1;
}

int CDF_close(void) {
    CdfState& s = state();
    if (s.fd < 0) return -1;
    const int fd = s.fd;
    s.fd = -1;
    return ok(nc_close(fd), "CDF_close") ? 0 : -1;
}

int CDF_get_dim(const char* name) {
    CdfState& s = state();
    if (s.fd < 0 || name == nullptr) return -1;
    int id = -1;
    if (nc_inq_dimid(s.fd, name, &id) != NC_NOERR) return -1;  // absent: a look-up, not an error
    return id;
}

long CDF_get_dim_size(int dimid) {
    CdfState& s = state();
    if (s.fd < 0) return -1;
    if (dimid == -1 && !ok(nc_inq_unlimdim(s.fd, &dimid), "CDF_get_dim_size")) return -1;
    if (dimid < 0) return -1;  // no unlimited dimension
    size_t len = 0;
    if (!ok(nc_inq_dimlen(s.fd, dimid, &len), "CDF_get_dim_size")) return -1;
    return static_cast<long>(len);
}

int CDF_set_shape(int n, ...) {
    CdfState& s = state();
    va_list ap;
    va_start(ap, n);
    s.nshape = take_ints(n, ap, s.shape.data());
    va_end(ap);
    return 0;
}

int CDF_def_var(const char* name, int type, int n, ...) {
    CdfState& s = state();
    std::array<int, CDF_MAX_DIMS> dims{};
    va_list ap;
    va_start(ap, n);
    const int nd = take_ints(n, ap, dims.data());
    va_end(ap);
    if (s.fd < 0 || name == nullptr) return -1;
    int id = -1;
    if (!ok(nc_def_var(s.fd, name, static_cast<nc_type>(type), nd, dims.data(), &id), "CDF_def_var",
            name))
        return -1;
    return id;
}

int CDF_def_float_var(const char* name) { return def_typed(name, NC_FLOAT, "CDF_def_float_var"); }
int CDF_def_long_var(const char* name) { return def_typed(name, NC_INT, "CDF_def_long_var"); }
int CDF_def_short_var(const char* name) { return def_typed(name, NC_SHORT, "CDF_def_short_var"); }
int CDF_def_byte_var(const char* name) { return def_typed(name, NC_BYTE, "CDF_def_byte_var"); }
int CDF_def_char_var(const char* name) { return def_typed(name, NC_CHAR, "CDF_def_char_var"); }

int CDF_get_var(const char* name) {
    CdfState& s = state();
    if (s.fd < 0 || name == nullptr) return -1;
    int id = -1;
    if (nc_inq_varid(s.fd, name, &id) != NC_NOERR) return -1;  // absent: probed freely
    return id;
}

int CDF_put_glob_att(const char* name, const char* text) {
    CdfState& s = state();
    if (s.fd < 0 || name == nullptr) return -1;
    const std::string_view t = zor::detail::view(text);
    return ok(nc_put_att_text(s.fd, NC_GLOBAL, name, t.size(), t.data()), "CDF_put_glob_att", name)
               ? 0
               : -1;
}

int CDF_get_glob_att_n(const char* name, char* buffer, int size) {
    CdfState& s = state();
    if (buffer && size > 0) buffer[0] = '\0';
    if (s.fd < 0 || name == nullptr || buffer == nullptr || size <= 0) return -1;
    nc_type type{};
    size_t len = 0;
    if (nc_inq_att(s.fd, NC_GLOBAL, name, &type, &len) != NC_NOERR) return -1;  // absent
    std::string text;
    if (type == NC_CHAR) {
        text.assign(len, '\0');
        if (len && !ok(nc_get_att_text(s.fd, NC_GLOBAL, name, text.data()), "CDF_get_glob_att", name))
            return -1;
        // A stored terminating zero is not part of the text.
        const size_t z = text.find('\0');
        if (z != std::string::npos) text.resize(z);
    } else if (!numbers_as_text(s.fd, name, type, len, static_cast<size_t>(size), text)) {
        return -1;
    }
    zor::detail::copy_bounded(buffer, static_cast<size_t>(size), text);
    return 1;  // what the library's attribute read gives on success
}

int CDF_get_glob_att(const char* name, char* buffer) {
    return CDF_get_glob_att_n(name, buffer, CDF_ATT_MAX);
}

int CDF_put_base_att(int var, const char* long_name, const char* units) {
    CdfState& s = state();
    if (s.fd < 0 || var < 0) return -1;
    int rc = 0;
    if (long_name && !ok(nc_put_att_text(s.fd, var, "long_name", std::strlen(long_name), long_name),
                         "CDF_put_base_att", long_name))
        rc = -1;
    if (units && !ok(nc_put_att_text(s.fd, var, "units", std::strlen(units), units),
                     "CDF_put_base_att", units))
        rc = -1;
    return rc;
}

int CDF_put_float_range_att(int var, float min, float max) {
    CdfState& s = state();
    if (s.fd < 0 || var < 0) return -1;
    const float r[2] = {min, max};
    return ok(nc_put_att_float(s.fd, var, "valid_range", NC_FLOAT, 2, r), "CDF_put_float_range_att")
               ? 0
               : -1;
}

int CDF_put_long_range_att(int var, long min, long max) {
    CdfState& s = state();
    if (s.fd < 0 || var < 0) return -1;
    const long r[2] = {min, max};
    return ok(nc_put_att_long(s.fd, var, "valid_range", NC_INT, 2, r), "CDF_put_long_range_att")
               ? 0
               : -1;
}

int CDF_put_fill_att(int var) {
    CdfState& s = state();
    if (s.fd < 0 || var < 0) return -1;
    const float f = kMissFloat;
    return ok(nc_put_att_float(s.fd, var, "_FillValue", NC_FLOAT, 1, &f), "CDF_put_fill_att") ? 0
                                                                                              : -1;
}

int CDF_put_long_fill_att(int var, long value) {
    CdfState& s = state();
    if (s.fd < 0 || var < 0) return -1;
    return ok(nc_put_att_long(s.fd, var, "_FillValue", NC_INT, 1, &value), "CDF_put_long_fill_att")
               ? 0
               : -1;
}

int CDF_set_pos(int n, ...) {
    CdfState& s = state();
    std::array<int, CDF_MAX_DIMS> idx{};
    va_list ap;
    va_start(ap, n);
    const int nd = take_ints(n, ap, idx.data());
    va_end(ap);
    for (int i = 0; i < nd; ++i) {
        s.start[i] = idx[i] < 0 ? 0 : static_cast<size_t>(idx[i]);
        s.count[i] = 1;
    }
    s.ndim = nd;
    return 0;
}

int CDF_set_range(int n, ...) {
    CdfState& s = state();
    if (n < 0) n = 0;
    va_list ap;
    va_start(ap, n);
    int nd = 0;
    for (int i = 0; i < n; ++i) {
        const int st = va_arg(ap, int);
        const int ct = va_arg(ap, int);
        if (i < CDF_MAX_DIMS) {
            s.start[i] = st < 0 ? 0 : static_cast<size_t>(st);
            s.count[i] = ct < 0 ? 0 : static_cast<size_t>(ct);
            nd = i + 1;
        }
    }
    va_end(ap);
    s.ndim = nd;
    return 0;
}

int CDF_put_str(int var, const char* text) {
    CdfState& s = state();
    if (!usable(var)) return 0;
    if (s.ndim >= CDF_MAX_DIMS) return -1;
    const std::string_view t = zor::detail::view(text);
    // The string fills the last dimension from 0, its terminating zero too,
    // cut to that dimension's length so the write never fails on a long text.
    const int nd = var_ndims(var);
    if (nd != s.ndim + 1) {
        ok(NC_EINVALCOORDS, "CDF_put_str");
        return -1;
    }
    std::array<int, NC_MAX_VAR_DIMS> dims{};
    size_t len = t.size() + 1;
    if (nc_inq_vardimid(s.fd, var, dims.data()) == NC_NOERR) {
        size_t dlen = 0;
        if (nc_inq_dimlen(s.fd, dims[nd - 1], &dlen) == NC_NOERR && len > dlen) {
            MESS_print(zor::kind::kWarn, "CDF_put_str: \"%.*s\" cut to %zu characters\n", static_cast<int>(t.size()),
                       t.data(), dlen);
            len = dlen;
        }
    }
    std::string buf(t.substr(0, len));
    buf.resize(len, '\0');
    s.start[s.ndim] = 0;
    s.count[s.ndim] = len;
    return ok(nc_put_vara_text(s.fd, var, s.start.data(), s.count.data(), buf.data()), "CDF_put_str")
               ? 0
               : -1;
}

int CDF_put_float(int var, float value) {
    if (!usable(var)) return 0;
    if (!single_ok(var, "CDF_put_float")) return -1;
    return ok(nc_put_var1_float(state().fd, var, pos(), &value), "CDF_put_float") ? 0 : -1;
}

int CDF_put_long(int var, long value) {
    if (!usable(var)) return 0;
    if (!single_ok(var, "CDF_put_long")) return -1;
    return ok(nc_put_var1_long(state().fd, var, pos(), &value), "CDF_put_long") ? 0 : -1;
}

int CDF_put_short(int var, short value) {
    if (!usable(var)) return 0;
    if (!single_ok(var, "CDF_put_short")) return -1;
    return ok(nc_put_var1_short(state().fd, var, pos(), &value), "CDF_put_short") ? 0 : -1;
}

int CDF_put_byte(int var, signed char value) {
    if (!usable(var)) return 0;
    if (!single_ok(var, "CDF_put_byte")) return -1;
    return ok(nc_put_var1_schar(state().fd, var, pos(), &value), "CDF_put_byte") ? 0 : -1;
}

int CDF_put_char(int var, char value) {
    if (!usable(var)) return 0;
    if (!single_ok(var, "CDF_put_char")) return -1;
    return ok(nc_put_var1_text(state().fd, var, pos(), &value), "CDF_put_char") ? 0 : -1;
}

int CDF_put_float_array(int var, const float* array) {
    CdfState& s = state();
    if (!usable(var) || array == nullptr) return 0;
    if (!rank_ok(var, "CDF_put_float_array")) return -1;
    return ok(nc_put_vara_float(s.fd, var, s.start.data(), s.count.data(), array),
              "CDF_put_float_array")
               ? 0
               : -1;
}

int CDF_put_byte_array(int var, const signed char* array) {
    CdfState& s = state();
    if (!usable(var) || array == nullptr) return 0;
    if (!rank_ok(var, "CDF_put_byte_array")) return -1;
    return ok(nc_put_vara_schar(s.fd, var, s.start.data(), s.count.data(), array),
              "CDF_put_byte_array")
               ? 0
               : -1;
}

int CDF_get_str(int var, int length, char* buffer) {
    CdfState& s = state();
    // With no file or variable the caller's buffer is left as it was.
    if (buffer == nullptr || length < 0 || !usable(var)) return 0;
    buffer[0] = '\0';
    if (s.ndim >= CDF_MAX_DIMS) return 0;
    const int nd = var_ndims(var);
    if (nd != s.ndim + 1) return 0;
    // Never read past the stored string length.
    std::array<int, NC_MAX_VAR_DIMS> dims{};
    size_t len = static_cast<size_t>(length);
    if (nc_inq_vardimid(s.fd, var, dims.data()) == NC_NOERR) {
        size_t dlen = 0;
        if (nc_inq_dimlen(s.fd, dims[nd - 1], &dlen) == NC_NOERR && len > dlen) len = dlen;
    }
    s.start[s.ndim] = 0;
    s.count[s.ndim] = len;
    if (len && !ok(nc_get_vara_text(s.fd, var, s.start.data(), s.count.data(), buffer), "CDF_get_str")) {
        buffer[0] = '\0';
        return 0;
    }
    buffer[len] = '\0';
    return 1;
}

float CDF_get_float(int var) {
    if (!usable(var)) return kMissFloat;
    if (!single_ok(var, "CDF_get_float")) return kMissFloat;
    float v = kMissFloat;
    if (!ok(nc_get_var1_float(state().fd, var, pos(), &v), "CDF_get_float")) return kMissFloat;
    return v;
}

double CDF_get_double(int var) {
    if (!usable(var)) return kMissDouble;
    if (!single_ok(var, "CDF_get_double")) return kMissDouble;
    double v = kMissDouble;
    if (!ok(nc_get_var1_double(state().fd, var, pos(), &v), "CDF_get_double")) return kMissDouble;
    return v;
}

long CDF_get_long(int var) {
    if (!usable(var)) return kMissLong;
    if (!single_ok(var, "CDF_get_long")) return kMissLong;
    long v = kMissLong;
    if (!ok(nc_get_var1_long(state().fd, var, pos(), &v), "CDF_get_long")) return kMissLong;
    return v;
}

signed char CDF_get_byte(int var) {
    if (!usable(var)) return kMissByte;
    if (!single_ok(var, "CDF_get_byte")) return kMissByte;
    signed char v = kMissByte;
    if (!ok(nc_get_var1_schar(state().fd, var, pos(), &v), "CDF_get_byte")) return kMissByte;
    return v;
}

char CDF_get_char(int var) {
    if (!usable(var)) return kMissChar;
    if (!single_ok(var, "CDF_get_char")) return kMissChar;
    char v = kMissChar;
    if (!ok(nc_get_var1_text(state().fd, var, pos(), &v), "CDF_get_char")) return kMissChar;
    return v;
}

int CDF_get_float_array(int var, float* array) {
    CdfState& s = state();
    if (!usable(var) || array == nullptr) return -1;
    if (!rank_ok(var, "CDF_get_float_array")) return -1;
    return ok(nc_get_vara_float(s.fd, var, s.start.data(), s.count.data(), array),
              "CDF_get_float_array")
               ? 0
               : -1;
}

int CDF_get_double_array(int var, double* array) {
    CdfState& s = state();
    if (!usable(var) || array == nullptr) return -1;
    if (!rank_ok(var, "CDF_get_double_array")) return -1;
    return ok(nc_get_vara_double(s.fd, var, s.start.data(), s.count.data(), array),
              "CDF_get_double_array")
               ? 0
               : -1;
}

int CDF_get_byte_array(int var, signed char* array) {
    CdfState& s = state();
    if (!usable(var) || array == nullptr) return -1;
    if (!rank_ok(var, "CDF_get_byte_array")) return -1;
    return ok(nc_get_vara_schar(s.fd, var, s.start.data(), s.count.data(), array),
              "CDF_get_byte_array")
               ? 0
               : -1;
}

}  // extern "C"

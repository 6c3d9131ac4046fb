// Shared by the parts of the Python module: the one lock that serialises
// every call into the library, and the capture of the library's messages.
#ifndef ZOR_PY_COMMON_H
#define ZOR_PY_COMMON_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <limits>
#include <mutex>
#include <string>

namespace zorpy {

namespace py = pybind11;

// The library keeps process-wide state (open-file tables, the current map
// domain, the sounding analysis): one call at a time per process.
std::recursive_mutex& library_lock();

// Holds the lock for a call with the interpreter's lock released, so other
// Python threads run meanwhile; and collects what the library writes to
// standard error during the call (its errors and warnings).
class Call {
public:
    Call();
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    // The messages written so far (trailing newline removed).
    std::string messages();

private:
    py::gil_scoped_release unlocked_;
    std::unique_lock<std::recursive_mutex> guard_;
    int saved_ = -1;
    int sink_ = -1;
    bool outer_ = false;
};

// The exception type raised for the library's refusals (zor.ZorError).
void raise_error(const std::string& what, const std::string& messages);

// Missing values: -9999 in the library, NaN in Python.
inline bool missing(float v) { return v == -9999.0f || v != v; }
inline float to_py(float v) { return v == -9999.0f ? std::numeric_limits<float>::quiet_NaN() : v; }
inline float to_lib(float v) { return v != v ? -9999.0f : v; }

void register_grids(py::module_& m);
void register_upper_air(py::module_& m);
void register_thermo(py::module_& m);
void register_resources(py::module_& m);

}  // namespace zorpy

#endif

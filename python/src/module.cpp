// The Python module zor._zor: numpy arrays over the library's grid files,
// upper-air files, thermodynamic formulas, unit conversions and resources.
#include "common.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "zor.h"

namespace zorpy {

namespace {

// Function-local static holding the registered ZorError type. It is set once at module init and
// read by raise_error.
py::object& error_type() {
    static py::object type;
    return type;
}

// Counts the Call objects alive on this thread, so only the outermost one redirects standard
// error.
thread_local int call_depth = 0;

}  // namespace

// Recursive, so a Call made while another Call on the same thread holds the lock takes it again
// instead of deadlocking.
std::recursive_mutex& library_lock() {
    static std::recursive_mutex lock;
    return lock;
}

namespace {

// Where standard error goes during a call: one file per process, emptied at
// the start of each call.
int sink_fd() {
    static int fd = -1;
    if (fd < 0) {
        std::FILE* tmp = std::tmpfile();
        if (tmp == nullptr) return -1;
        // The duplicate descriptor keeps the unnamed temporary file open after its stream is
        // closed. If tmpfile fails, -1 is returned and a later call tries again.
        fd = dup(fileno(tmp));
        std::fclose(tmp);
    }
    return fd;
}

}  // namespace

// guard_ locks before the body runs, so call_depth and the redirection change only under the lock.
Call::Call() : guard_(library_lock()) {
    outer_ = call_depth++ == 0;
    if (!outer_) return;
    // Pending stderr text is flushed first so it reaches the old destination and not this call's
    // sink.
    std::fflush(stderr);
    sink_ = sink_fd();
    // Truncating clears the previous call's text. On failure sink_ is -1, stderr is left alone and
    // messages() returns nothing.
    if (sink_ < 0 || ftruncate(sink_, 0) != 0) {
        sink_ = -1;
        return;
    }
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(sink_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        saved_ = sink_ = -1;
    }
}

Call::~Call() {
    // The depth drops even when redirection failed. Only an outer call that saved stderr restores
    // it.
    --call_depth;
    if (!outer_ || saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

std::string Call::messages() {
    if (!outer_ || sink_ < 0) return {};
    std::fflush(stderr);
    std::string text;
    const off_t end = lseek(sink_, 0, SEEK_END);
    if (end > 0) {
        text.resize(static_cast<std::size_t>(end));
        const ssize_t n = pread(sink_, text.data(), text.size(), 0);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Joins the two texts, e.g. "cannot open upper-air file f" and "no such file" give "cannot open
// upper-air file f: no such file". It then throws so pybind11 raises ZorError in Python.
void raise_error(const std::string& what, const std::string& messages) {
    std::string text = what;
    if (!messages.empty()) text += ": " + messages;
    PyErr_SetString(error_type().ptr(), text.c_str());
    throw py::error_already_set();
}

}  // namespace zorpy

PYBIND11_MODULE(_zor, m) {
    using namespace zorpy;
    m.doc() =
        "Bindings of the zor library. The library keeps process-wide state, so every call "
        "takes one lock: calls are serialised within a process (other Python threads run "
        "while a call waits or works). Spread parallel work over processes.";
    error_type() = py::reinterpret_borrow<py::object>(
        py::exception<std::runtime_error>(m, "ZorError", PyExc_RuntimeError).ptr());
    m.def("version", [] {
        // Even this read goes through Call to take the lock.
        Call call;
        return std::string(ZOR_version());
    }, "The library's version text.");
    register_grids(m);
    register_upper_air(m);
    register_thermo(m);
    register_resources(m);
}

// What every C entry point of the library shares: the names of the message
// kinds its modules print at, and the one barrier that keeps C++ exceptions
// from crossing into a C caller. Never installed.
#pragma once

#include <new>

#include "zor.h"

namespace zor::kind {

// The kinds a module prints at, named once from the masks of zor.h so the
// same message has the same level whichever file prints it. A refusal (a
// file, a value or a request the module cannot use) is an error; something
// used anyway after a repair or a guess is a warning; traces are debug.
inline constexpr M_type kPrint = M_PRINT;
inline constexpr M_type kError = M_ERROR;
inline constexpr M_type kWarn = M_WARN;
// The warn group's sub-level c: what the table look-ups and the GRIB
// framing report (a parameter or a length they cannot use), level 64.
inline constexpr M_type kWarnSubC = M_WARN & M_SUB_C;
// Banners and notices ("mess"), and its sub-level b for the notes that
// name a file just written.
inline constexpr M_type kMess = M_MESS;
inline constexpr M_type kNotice = M_MESS & M_SUB_B;
inline constexpr M_type kDebug = M_DEBUG;
// Traces of a computation step by step: the debug group's sub-level d.
inline constexpr M_type kTrace = M_DEBUG & M_SUB_D;
// Traces of look-ups (units, variables, times): the debug group's sub-level c.
inline constexpr M_type kLookupTrace = M_DEBUG & M_SUB_C;

}  // namespace zor::kind

namespace zor {

// Runs an entry point's body. An exception (no memory, or a fault inside)
// becomes `failure` with an error naming the entry; nothing escapes.
template <class R, class F>
R guarded(const char* name, R failure, F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        MESS_print(M_ERROR, "%s: No memory\n", name);
    } catch (...) {
        MESS_print(M_ERROR, "%s: Internal failure\n", name);
    }
    return failure;
}

// The usual case: an entry that answers 0 or more, and -1 on failure.
template <class F>
int guarded(const char* name, F&& body) noexcept {
    return guarded(name, -1, static_cast<F&&>(body));
}

// An entry without a result.
template <class F>
void guarded_void(const char* name, F&& body) noexcept {
    guarded(name, 0, [&] {
        body();
        return 0;
    });
}

}  // namespace zor

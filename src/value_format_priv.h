// The check of a printf format that a user gives for the values a module
// writes (GRD_set_format for text grids, the "plot_format" resource for raw
// files); not part of the public headers.
#pragma once

#include <cstring>
#include <string_view>

namespace zor::detail {

// True when f holds exactly one conversion of a real and nothing else that
// reads an argument: "%", flags from "-+ #0", a width and a precision of at
// most two digits each, an optional "l" (which printf ignores before a real
// conversion, so "%lf" is "%f"), then one of f F e E g G a A. "%%" is a
// literal percent sign. Anything else ("%d", "%s", "%n", "*" widths, a
// second conversion, "%Lf") would make the writer read arguments it was not
// given, and wider fields than 99 characters serve no value.
inline bool one_real_format(std::string_view f) {
    auto digits = [&](std::size_t& i) {
        std::size_t n = 0;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i, ++n;
        return n <= 2;
    };
    int conversions = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        ++i;
        while (i < f.size() && std::strchr("-+ #0", f[i]) != nullptr && f[i] != '\0') ++i;
        if (!digits(i)) return false;
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (!digits(i)) return false;
        }
        if (i < f.size() && f[i] == 'l') ++i;
        if (i >= f.size() || f[i] == '\0' || std::strchr("fFeEgGaA", f[i]) == nullptr) return false;
        ++conversions;
    }
    return conversions == 1;
}

}  // namespace zor::detail

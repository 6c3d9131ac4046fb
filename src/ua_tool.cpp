// Sounding listings: a station's location, its mandatory levels, its
// significant temperature levels and its wind levels, printed through the
// message output at the kind the caller passes. The date text shown with a
// location is the one kept in the upper-air tools' file information, which
// reading a file also leaves there.
#include "zorupa.h"
#include "ua_priv.h"
#include "entry_priv.h"
#include "zor_internal.h"

#include <array>
#include <cstring>
#include <string>

namespace {

struct State {
    UPA_info info{};       // date text of the listings
    int miss_dash = 0;     // show missing values as dashes in the analysis listing
};

State& state() {
    static State s;
    return s;
}

// The identifier within its field, whether or not the caller ended it.
std::string ident(const UPA_report* r) { return std::string(r->id, strnlen(r->id, sizeof r->id)); }

void station_line(M_type mess, const UPA_report* r) {
    MESS_print(mess, "STA: %5s WMO: %05ld LAT: %7.2f LON: %7.2f\n", ident(r).c_str(), static_cast<long>(r->wmo),
               static_cast<double>(r->lat), static_cast<double>(r->lon));
}

void man_table(M_type mess, const UPA_report* r) {
    MESS_print(mess, "     Press    Height   Temp    Dewpt     Dir    Spd\n");
    for (int i = 0; i < UPA_MAX_MAN; ++i) {
        const UPA_level& l = r->man[i];
        if (l.p == -9999.0f) continue;
        const char* tag = i == 0 ? "SFC  " : i == zor::upa::kTropSlot ? "TROP " : i == zor::upa::kMaxWindSlot ? "MWND " : "     ";
        MESS_print(mess, "%s%6.1f  %7.0f  %7.1f %7.1f  %6.0f %6.0f\n", tag, static_cast<double>(l.p),
                   static_cast<double>(l.h), static_cast<double>(l.t), static_cast<double>(l.td),
                   static_cast<double>(l.dir), static_cast<double>(l.spd));
    }
}

// Two columns over n levels: the first half on the left (the middle one of
// an odd count last, on a row of its own), the second half on the right.
template <class Cell>
void two_columns(M_type mess, int n, const char* left, const char* right, Cell cell) {
    const int k = (n + 1) / 2;
    for (int j = 0; j < n / 2; ++j) {
        const auto a = cell(j);
        const auto b = cell(j + k);
        MESS_print(mess, left, a[0], a[1], a[2]);
        MESS_print(mess, right, b[0], b[1], b[2]);
    }
    if (n % 2 == 1) {
        const auto a = cell(k - 1);
        MESS_print(mess, right, a[0], a[1], a[2]);
    }
}

int clamp_count(int n, int max) { return n < 0 ? 0 : n > max ? max : n; }

void sig_table(M_type mess, const UPA_report* r) {
    MESS_print(mess, "Press    Temp    Dewpt     Press    Temp    Dewpt\n");
    two_columns(mess, clamp_count(r->numsig, UPA_MAX_SIG), "%6.1f  %7.1f %7.1f    ", "%6.1f  %7.1f %7.1f\n",
                [r](int i) {
                    const UPA_level& l = r->sig[i];
                    return std::array<double, 3>{l.p, l.t, l.td};
                });
}

void wnd_table(M_type mess, const UPA_report* r) {
    MESS_print(mess, "Height    Dir    Spd     Height    Dir    Spd\n");
    two_columns(mess, clamp_count(r->numwnd, UPA_MAX_WND), "%6.0f  %6.0f %6.0f    ", "%6.0f  %6.0f %6.0f\n",
                [r](int i) {
                    const UPA_level& l = r->wnd[i];
                    return std::array<double, 3>{l.h, l.dir, l.spd};
                });
}

}  // namespace

extern "C" {

int UPA_print_locate(M_type mess, UPA_report* report) {
    return zor::guarded("UPA_print_locate", [&] {
        if (report == nullptr) return 0;
        MESS_print(mess, "Date:%s\n", state().info.datim);
        MESS_print(mess, "Station: %s\n", ident(report).c_str());
        if (report->wmo != -9999) MESS_print(mess, "WMO ident: %6ld\n", static_cast<long>(report->wmo));
        if (report->lat != -9999.0f) MESS_print(mess, "Latitude:  %6.2f\n", static_cast<double>(report->lat));
        if (report->lon != -9999.0f) MESS_print(mess, "Longitude: %6.2f\n", static_cast<double>(report->lon));
        if (report->elev != -9999.0f) MESS_print(mess, "Elevation: %6.2f\n", static_cast<double>(report->elev));
        return 0;
    });
}

int UPA_print_man(M_type mess, UPA_report* report) {
    return zor::guarded("UPA_print_man", [&] {
        if (report == nullptr) return 0;
        station_line(mess, report);
        man_table(mess, report);
        return 0;
    });
}

int UPA_print_sig(M_type mess, UPA_report* report) {
    return zor::guarded("UPA_print_sig", [&] {
        if (report == nullptr) return 0;
        station_line(mess, report);
        sig_table(mess, report);
        return 0;
    });
}

int UPA_print_wnd(M_type mess, UPA_report* report) {
    return zor::guarded("UPA_print_wnd", [&] {
        if (report == nullptr) return 0;
        station_line(mess, report);
        wnd_table(mess, report);
        MESS_print(mess, "\n");
        return 0;
    });
}

int UPA_print_report(M_type mess, UPA_report* report) {
    return zor::guarded("UPA_print_report", [&] {
        if (report == nullptr) return 0;
        man_table(mess, report);
        sig_table(mess, report);
        wnd_table(mess, report);
        MESS_print(mess, "\n");
        return 0;
    });
}

int UPA_set_datim(const char* text) {
    zor::detail::copy_bounded(state().info.datim, sizeof state().info.datim, zor::detail::view(text));
    return 0;
}

char* UPA_get_datim(void) { return state().info.datim; }

int UPA_set_miss_dash(void) {
    state().miss_dash = 1;
    return 0;
}

}  // extern "C"

namespace zor::detail {
int ua_tool_miss_dash() { return state().miss_dash; }
void ua_tool_reset() { state() = State{}; }
}  // namespace zor::detail

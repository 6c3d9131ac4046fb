// Dates and times: the Date record, its conversions to seconds and day
// numbers, the display zone, date labels and the nominal decode time.
// Times are UTC; only labels are shifted by the display zone.
#include "zor.h"
#include "zorresrc.h"
#include "zor_internal.h"
#include "date_priv.h"
#include "entry_priv.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/time.h>

namespace {

// Keeps one shared date state (display zone, clock style, nominal decode time and its window) and
// builds on it: UTC second counts and day numbers from Date records, text labels for dates and
// forecast valid times, parsing of those labels back into Dates, and a check of whether an HHMM
// time falls in the decode window. Conversions to seconds normalise out-of-range fields in place.
// The zone offset shifts only the label text. Fields equal to kMiss (-9999) mark absent parts and
// pick shorter label forms. DATE_set_datim must run before DATE_chk_range, since it sets the
// nominal seconds and window ends that the check compares against.
constexpr int kMiss = -9999;

constexpr const char* kMonthUpper[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kMonthLower[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr const char* kMonthLong[12] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
constexpr const char* kWeekday[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// Days before each month (index month-1); entry 12 is the year's length.
constexpr int kCumCommon[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int kCumLeap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Every process-wide setting of the file in one record; a single instance lives behind state(), so
// labels, window checks and the time source all read the same zone, clock style and nominal time.
struct DateState {
    std::string tz_suffix = "Z";  // written after the hour in labels
    int tz_offset = 0;            // seconds added to UTC before formatting a label
    int clock_style = 0;          // 0 24-hour, 1 12-hour, -1 12-hour plus [UTC]
    Date nominal{kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss};
    // Defaults give a window from 15 minutes before to 10 minutes after the nominal time; before
    // is a signed minute offset, so it is negative for times ahead of the nominal one.
    int before = -15;             // window in minutes around the nominal time
    int after = 10;
    // base, begin and end are recomputed by DATE_set_datim and DATE_set_range; until then all
    // three are 0.
    int64_t base = 0;             // seconds of the nominal time
    int64_t begin = 0;            // seconds of the window's ends
    int64_t end = 0;
    Date scratch{kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss};  // DATE_to_struct
    bool now_pinned = false;      // tests fix "now"
    int64_t now = 0;
};

// Function-local static, built on first use; reset_state assigns a fresh DateState to it.
DateState& state() {
    static DateState s;
    return s;
}

using zor::detail::format;

// The text goes in as the argument of "%s", so any percent signs in it are printed as they are.
void say(uint32_t kind, const std::string& text) { MESS_print(kind, "%s", text.c_str()); }

// A pinned value takes the place of the system clock for every caller that asks for the current
// time.
int64_t now_seconds() {
    if (state().now_pinned) return state().now;
    return static_cast<int64_t>(std::time(nullptr));
}

// Uses the reentrant gmtime_r or localtime_r, so the result lands in the caller's tm rather than
// in a shared buffer; false when the conversion fails.
bool tm_from(int64_t secs, bool local, struct tm* out) {
    const time_t t = static_cast<time_t>(secs);
    return local ? localtime_r(&t, out) != nullptr : gmtime_r(&t, out) != nullptr;
}

// tm counts months and year days from 0 and years from 1900; Date counts months and days of year
// from 1 and keeps the full year.
void date_from_tm(const struct tm& tm, Date* d) {
    d->year = tm.tm_year + 1900;
    d->month = tm.tm_mon + 1;
    d->day = tm.tm_mday;
    d->jday = tm.tm_yday + 1;
    d->wday = tm.tm_wday;
    d->hour = tm.tm_hour;
    d->min = tm.tm_min;
    d->sec = tm.tm_sec;
}

// UTC only; if the conversion fails every field stays kMiss.
Date date_of(int64_t secs) {
    Date d{kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss};
    struct tm tm {};
    if (tm_from(secs, false, &tm)) date_from_tm(tm, &d);
    return d;
}

// A negative year is taken as 1980, so it prints as 80; 2026 prints as 26.
int two_digit(int year) { return (year < 0 ? 1980 : year) % 100; }
const char* month_name(int m) { return (m >= 1 && m <= 12) ? kMonthUpper[m - 1] : ""; }
const char* weekday_name(int w) { return (w >= 0 && w <= 6) ? kWeekday[w] : ""; }

// Year widening shared by the second counts: 26 -> 2026, 99 -> 1999, 126 -> 2026.
int widen_year(int year) {
    if (year < 0) year = 1980;
    if (year < 50) year += 2000;
    if (year < 200) year += 1900;
    return year;
}

// Normalises d in place and counts its seconds. Every fourth year is a leap
// year here, so the count is exact for 1901-2099 only.
int64_t seconds_of(Date* d) {
    // Out-of-range fields are reset to the start of their range before counting: month 13 becomes
    // 1, hour 25 becomes 0. Day 0 is kept as it is.
    d->year = widen_year(d->year);
    if (d->month < 1 || d->month > 12) d->month = 1;
    if (d->day < 0 || d->day > 31) d->day = 1;
    if (d->hour < 0 || d->hour > 23) d->hour = 0;
    if (d->min < 0 || d->min > 59) d->min = 0;
    if (d->sec < 0 || d->sec > 59) d->sec = 0;
    const int64_t y = d->year;
    // leaps counts the years divisible by 4 from 1972 through y, and the year's own leap day is
    // taken back before March. Example 2024-03-01: leaps = 124/4 - 17 = 14, days = 54*365 + 14 +
    // 59 = 19783, the day count of that date since 1970.
    int64_t leaps = (y - 1900) / 4 - 17;
    if (d->month <= 2 && y % 4 == 0) leaps -= 1;
    return (y - 1970) * 31536000LL + leaps * 86400LL +
           (kCumCommon[d->month - 1] + d->day - 1) * 86400LL + d->hour * 3600LL +
           d->min * 60LL + d->sec;
}

// Time of day in a label. h, m: shifted hour and minute (m < 0: no minutes);
// uh, um: the UTC hour and minute for the bracket of clock style -1.
// no_lead writes the 24-hour form without a leading zero and without minutes.
std::string time_of_day(int h, int m, int uh, int um, bool no_lead) {
    const DateState& s = state();
    const char* sfx = s.tz_suffix.c_str();
    std::string out;
    // Clock style 0 is 24-hour: h 9, m 5 and suffix Z give 0905Z, and with m < 0 just 09Z.
    if (s.clock_style == 0) {
        if (no_lead) return format("%d%s", h, sfx);
        if (m >= 0) return format("%2.2d%2.2d%s", h, m, sfx);
        return format("%2.2d%s", h, sfx);
    }
    // 12-hour forms map hour 0 to 12 AM and hour 13 to 1 PM, e.g. 1:05 PM followed by the suffix.
    const char* half = h >= 12 ? "PM" : "AM";
    const int h12 = (h % 12 == 0) ? 12 : h % 12;
    if (m >= 0)
        out = format("%d:%2.2d %s%s", h12, m, half, sfx);
    else
        out = format("%d %s%s", h12, half, sfx);
    // Style -1 then adds the UTC time in brackets, e.g. " [1305Z]", so a zone-shifted label still
    // shows UTC.
    if (s.clock_style < 0) {
        if (m >= 0)
            out += format(" [%2.2d%2.2dZ]", uh, um < 0 ? 0 : um);
        else
            out += format(" [%2.2dZ]", uh);
    }
    return out;
}

// The forecast-time code split into its parts.
struct Fcst {
    // t1 is the millions part, t2 the thousands part and t3 the last three digits; t4 is the part
    // shown as the forecast hour.
    long t1, t2, t3, t4;
};

Fcst split_fhour(long f) {
    // kMiss gives no hour parts: t3 and t4 stay kMiss so callers can tell it from a zero forecast.
    if (f == kMiss) return {0, 0, kMiss, kMiss};
    Fcst c{};
    c.t1 = f / 1000000;
    c.t2 = (f % 1000000) / 1000;
    c.t3 = f % 1000;
    // A part of exactly 800 or 900 carries no count, so it is treated as 0.
    if (c.t2 == 800 || c.t2 == 900) c.t2 = 0;
    if (c.t3 == 800 || c.t3 == 900) c.t3 = 0;
    // t1 below 6 shows t3, otherwise t2: 24 splits into 0, 0, 24 with t4 24; 6012000 splits into
    // 6, 12, 0 with t4 12.
    c.t4 = c.t1 < 6 ? c.t3 : c.t2;
    return c;
}

// Adds a forecast hour value (day- and month-coded values included) to a
// second count; no forecast time adds nothing.
int64_t add_forecast(int64_t secs, long hour) {
    if (hour == kMiss || hour == 0) return secs;
    // Month codes: the month index plus the count carries into the year, so November + 903 gives
    // index 13, February of the next year; the day is then clamped to that month's length, so 31
    // January + 901 becomes 28 or 29 February.
    if (hour > 900) {
        Date d = date_of(secs);
        int months = d.month - 1 + static_cast<int>(hour - 900);
        d.year += months / 12;
        d.month = months % 12 + 1;
        const int* cum = DATE_is_leap(d.year) ? kCumLeap : kCumCommon;
        const int len = cum[d.month] - cum[d.month - 1];
        if (d.day > len) d.day = len;
        return DATE_num_sec(&d);
    }
    // Day codes: 803 adds three days of seconds; every other value counts hours.
    if (hour > 800) return secs + (hour - 800) * 86400LL;
    return secs + hour * 3600LL;
}

std::string fhour_text(long hour, bool flag) {
    if (hour > 900) return format("%ld month", hour - 900);
    if (hour > 800) return format("%ld day", hour - 800);
    // flag, set when the date has no hour, writes 12 to 60 hours in steps of 12 as day fractions.
    if (flag) {
        switch (hour) {
            case 12: return "0.5 day";
            case 24: return "1 day";
            case 36: return "1.5 day";
            case 48: return "2 day";
            case 60: return "2.5 day";
            default: break;
        }
    }
    // Beyond 60 hours whole and half days are written as days: 72 gives "3 day", 84 gives "3.5
    // day"; 0 and kMiss give an empty text.
    if (hour > 60 && hour % 24 == 0) return format("%ld day", hour / 24);
    if (hour > 60 && hour % 24 == 12) return format("%ld.5 day", hour / 24);
    if (hour != 0 && hour != kMiss) return format("%ld hour", hour);
    return "";
}

// Builds the plain label with as many fields as are present: year only ("26"), month and year
// ("MAR 26"), day (" 5 MAR 26") or time of day first ("1405Z  5 MAR 26").
std::string standard_label(Date* date) {
    Date d = *date;
    int uh = d.hour, um = d.min;
    const bool has_hour = d.hour != kMiss;
    const bool has_min = d.min != kMiss;
    // The zone shift needs a full date with an hour. DATE_num_sec normalises the caller's Date in
    // place, and uh, um are read from it afterwards, so they hold the UTC time for the bracket
    // while d holds the shifted time.
    if (state().tz_offset != 0 && has_hour && d.month != kMiss && d.day != kMiss) {
        const int64_t secs = DATE_num_sec(date);
        uh = date->hour;
        um = date->min;
        d = date_of(secs + state().tz_offset);
        // date_of fills the minute, so an absent minute is put back to keep the label without
        // minutes.
        if (!has_min) d.min = kMiss;
    }
    if (d.month == kMiss) return format("%2.2d", two_digit(d.year));
    const int month = (d.month < 1 || d.month > 12) ? 1 : d.month;
    if (d.day == kMiss) return format("%3s %2.2d", month_name(month), two_digit(d.year));
    const int day = (d.day < 1 || d.day > 31) ? 1 : d.day;
    if (!has_hour) return format("%2d %3s %2.2d", day, month_name(month), two_digit(d.year));
    const int h = (d.hour < 0 || d.hour > 23) ? 0 : d.hour;
    const int m = !has_min ? -1 : (d.min < 0 || d.min > 59) ? 0 : d.min;
    if (uh < 0 || uh > 23) uh = 0;
    if (um < 0 || um > 59) um = 0;
    return format("%s %2d %3s %2.2d", time_of_day(h, m, uh, um, false).c_str(), day,
               month_name(month), two_digit(d.year));
}

// Copy of a date with its fields brought into range for a forecast label;
// a missing hour stays missing.
Date forecast_copy(const Date* date) {
    Date d = *date;
    if (d.hour != kMiss && (d.hour < 0 || d.hour > 23)) d.hour = 0;
    if (d.day < 1 || d.day > 31) d.day = 1;
    if (d.month < 1 || d.month > 12) d.month = 1;
    if (d.year < 0) d.year = 1980;
    return d;
}

// The valid time of a forecast from a date: seconds of the copy (missing hour
// and minute count as 0) plus the forecast hour, shifted by the zone; the UTC
// hour is returned through uh for the bracketed time.
Date valid_date(const Date& copy, long t3, int* uh) {
    Date d = copy;
    if (d.hour == kMiss) d.hour = 0;
    if (d.min == kMiss) d.min = 0;
    // The forecast is added in UTC before the zone shift, so month and day codes count from the
    // UTC date.
    const int64_t utc = add_forecast(DATE_num_sec(&d), t3);
    *uh = date_of(utc).hour;
    return date_of(utc + state().tz_offset);
}

// Builds a forecast label: forecast text, model name, then either the analysis label or the valid
// time with zone shift and clock style.
std::string label_for_time(long fhour, const char* model, const Date* date) {
    const Fcst c = split_fhour(fhour);
    const bool no_hour = date->hour == kMiss;
    // A date without an hour makes 12 to 60 hour forecasts read as days.
    std::string out = fhour_text(c.t4, no_hour);
    if (c.t4 != 0 && c.t4 != kMiss) out += ' ';
    // A non-empty model name makes the following word lower case; with none the label starts with
    // a capital.
    const bool has_model = model != nullptr && model[0] != '\0';
    if (model) out += model;
    Date copy = forecast_copy(date);
    // No forecast part at all means an analysis: the label ends with the standard label of the
    // corrected copy.
    if (c.t1 == 0 && (c.t4 == 0 || c.t4 == kMiss)) {
        out += has_model ? " analysis for " : "Analysis for ";
        out += standard_label(&copy);
        return out;
    }
    bool weekday = false;
    // A thousands part with no hour part marks an analysis valid at a time; any other forecast
    // reads "valid" and gets the weekday.
    if (c.t2 > 0 && c.t3 == 0)
        out += has_model ? " analysis valid" : "Analysis valid";
    else {
        out += " valid";
        weekday = true;
    }
    int uh = 0;
    const Date v = valid_date(copy, c.t3, &uh);
    // no_lead writes a 24-hour time as the bare hour, e.g. 6Z; 12-hour styles are unaffected.
    const std::string tod = time_of_day(v.hour, -1, uh, -1, true);
    const char* mon = month_name(v.month);
    const int yy = two_digit(v.year);
    if (weekday) {
        if (no_hour)
            out += format(" %3s %2d %3s %2d", weekday_name(v.wday), v.day, mon, yy);
        else
            out += format(" %s %3s %2d %3s %2.2d", tod.c_str(), weekday_name(v.wday), v.day, mon, yy);
    } else {
        if (no_hour)
            out += format(" %2d %3s %2d", v.day, mon, yy);
        else
            out += format(" %s %2d %3s %2.2d", tod.c_str(), v.day, mon, yy);
    }
    return out;
}

std::string format_label(const char* form, long fhour, const char* model, const Date& d) {
    std::string out;
    // Copies form character by character, replacing each two-character code with a field of the
    // date or the forecast; an unknown code letter is written as the letter itself.
    for (const char* p = form; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char code = p[1];
        if (code == '\0') break;   // a lone "%" at the end is dropped
        if (code == '%') {         // the second "%" starts a new code
            ++p;
            continue;
        }
        p += 2;
        switch (code) {
            // Hour and minute codes write nothing when the field is kMiss; the other date codes
            // print the field as it stands.
            case 'F': out += fhour_text(split_fhour(fhour).t4, d.hour == kMiss); break;
            case 'f': out += format("%ld", fhour); break;
            case 'x': if (model) out += model; break;
            case 'y': out += format("%2.2d", two_digit(d.year)); break;
            case 'm': out += format("%2.2d", d.month); break;
            case 'M': out += format("%3.3s", month_name(d.month)); break;
            case 'd': out += format("%2.2d", d.day); break;
            case 'h': if (d.hour != kMiss) out += format("%2.2d", d.hour); break;
            case 'n': if (d.min != kMiss) out += format("%2.2d", d.min); break;
            default: out += code; break;
        }
    }
    return out;
}

// Rounds a negative requested hour or minute -(100*O + S) down to the last
// multiple of S of the nominal value, plus O; other values pass through.
int round_request(int req, int nominal) {
    // kMiss is negative but passes through unchanged. Example: -6 with nominal 14 gives 12; -106
    // gives 13; -100 has step 0 and gives just the offset 1.
    if (req >= 0 || req == kMiss) return req;
    const int code = -req;
    const int step = code % 100;
    const int off = code / 100;
    if (step <= 0) return off;
    const int nom = nominal < 0 ? 0 : nominal;
    return (nom / step) * step + off;
}

bool starts_ci(const char* s, const char* prefix) {
    // prefix must be lower case, since only s is folded; a shorter s fails at its terminating
    // zero.
    for (; *prefix; ++s, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*s)) != *prefix) return false;
    return true;
}

}  // namespace

namespace zor::date_detail {

// Puts every setting back to its default, including an unpinned clock and zero window seconds.
void reset_state() { state() = DateState{}; }

// Until unpin_now, every current-time query returns seconds.
void pin_now(int64_t seconds) {
    state().now_pinned = true;
    state().now = seconds;
}

void unpin_now() { state().now_pinned = false; }

int clock_style() { return state().clock_style; }

}  // namespace zor::date_detail

using zor::detail::copy_bounded;

extern "C" {

const char* DATE_month(int month) { return month_name(month); }
const char* DATE_month_lower(int month) {
    return (month >= 1 && month <= 12) ? kMonthLower[month - 1] : "";
}
const char* DATE_month_long(int month) {
    return (month >= 1 && month <= 12) ? kMonthLong[month - 1] : "";
}
const char* DATE_weekday(int wday) { return weekday_name(wday); }

// One letter settles F, S, O, N and D; January needs "JA" or "ja"; the rest use the first and
// third letters, which must be both upper or both lower case, e.g. "JUN" gives 6 and "mar" gives
// 3. Null, empty and unmatched text give 0.
int DATE_decode_month(const char* str) {
    if (str == nullptr || str[0] == '\0') return 0;
    const char c0 = str[0];
    switch (c0) {
        case 'F': case 'f': return 2;
        case 'S': case 's': return 9;
        case 'O': case 'o': return 10;
        case 'N': case 'n': return 11;
        case 'D': case 'd': return 12;
        default: break;
    }
    if ((c0 == 'J' && str[1] == 'A') || (c0 == 'j' && str[1] == 'a')) return 1;
    // Stops before reading str[2] when the text is a single letter.
    if (str[1] == '\0') return 0;
    const char c2 = str[2];
    const bool upper = std::isupper(static_cast<unsigned char>(c0)) &&
                       std::isupper(static_cast<unsigned char>(c2));
    const bool lower = std::islower(static_cast<unsigned char>(c0)) &&
                       std::islower(static_cast<unsigned char>(c2));
    if (!upper && !lower) return 0;
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(c0)));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(c2)));
    if (a == 'J' && b == 'N') return 6;
    if (a == 'J' && b == 'L') return 7;
    if (a == 'M' && b == 'R') return 3;
    if (a == 'M' && b == 'Y') return 5;
    if (a == 'A' && b == 'R') return 4;
    if (a == 'A' && b == 'G') return 8;
    return 0;
}

int DATE_init(Date* date) {
    // Every field is set to kMiss; a null date is ignored.
    if (date) *date = Date{kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss};
    return 0;
}

int DATE_print(M_type level, const Date* date) {
    if (date == nullptr) return 0;
    say(level, format("%d/%d/%d %2.2d:%2.2d:%2.2d\n", date->year, date->month, date->day,
                   date->hour, date->min, date->sec));
    return 0;
}

// Fills the shared scratch record, so each call overwrites the Date returned by the previous one;
// sec becomes 0 and the fields not set here keep what earlier use left.
Date* DATE_to_struct(int year, int month, int day, int hour, int min) {
    Date& d = state().scratch;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.min = min;
    d.sec = 0;
    return &d;
}

int64_t DATE_get_time(int64_t* seconds) {
    const int64_t t = now_seconds();
    if (seconds) *seconds = t;
    return t;
}

// std::gmtime returns a pointer to the C library's shared buffer, which the next gmtime or
// localtime call overwrites.
struct tm* DATE_get_gmtime(const int64_t* seconds) {
    const time_t t = static_cast<time_t>(seconds ? *seconds : now_seconds());
    return std::gmtime(&t);
}

struct tm* DATE_get_localtime(const int64_t* seconds) {
    const time_t t = static_cast<time_t>(seconds ? *seconds : now_seconds());
    return std::localtime(&t);
}

int DATE_get_gmdate(const int64_t* seconds, Date* date) {
    if (date == nullptr) return -1;
    struct tm tm {};
    if (!tm_from(seconds ? *seconds : now_seconds(), false, &tm)) return -1;
    date_from_tm(tm, date);
    return 0;
}

int DATE_get_localdate(const int64_t* seconds, Date* date) {
    if (date == nullptr) return -1;
    struct tm tm {};
    if (!tm_from(seconds ? *seconds : now_seconds(), true, &tm)) return -1;
    date_from_tm(tm, date);
    return 0;
}

int DATE_get_current_gmdate(Date* date) { return DATE_get_gmdate(nullptr, date); }

// Returns kMiss for a null date; otherwise seconds_of also normalises the date in place.
int64_t DATE_num_sec(Date* date) {
    if (date == nullptr) return kMiss;
    return seconds_of(date);
}

int64_t DATE_num_sec_tm(const struct tm* tm) {
    if (tm == nullptr) return kMiss;
    // tm_year counts from 1900, so 126 is widened to 2026 by seconds_of.
    Date d{tm->tm_year, tm->tm_mon + 1, tm->tm_mday, kMiss, kMiss, tm->tm_hour, tm->tm_min,
           tm->tm_sec};
    return seconds_of(&d);
}

int DATE_is_leap(int year) {
    // Full Gregorian rule, unlike the every-fourth-year count in seconds_of and DATE_date_days.
    return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 1 : 0;
}

int DATE_date_days(int year, int month, int day) {
    if (month < 1 || month > 12) month = 1;
    // Day 1 is 1 January 1970: 1970*365 + 0 + 1 + 70/4 - 719067 = 1. The leap term counts years
    // divisible by 4 from 1900, and the February step takes back the year's own leap day.
    int days = year * 365 + kCumCommon[month - 1] + day + (year - 1900) / 4 - 719067;
    if (month <= 2 && year % 4 == 0) days -= 1;
    return days;
}

int DATE_days_date(int days, int* year, int* month, int* day) {
    // Walks from 1970 a year at a time; day 1 gives 1 January 1970, and day 0 steps back to day
    // 365 of 1969, which is 31 December.
    int y = 1970;
    // Day numbers before 1970 step back a year at a time, the inverse of the
    // forward walk.
    while (days < 1) {
        --y;
        days += 365 + DATE_is_leap(y);
    }
    while (days > 365 + DATE_is_leap(y)) {
        days -= 365 + DATE_is_leap(y);
        ++y;
    }
    const int* cum = (y % 4 == 0) ? kCumLeap : kCumCommon;
    int m = 1;
    while (m < 12 && cum[m] < days) ++m;
    if (year) *year = y;
    if (month) *month = m;
    if (day) *day = days - cum[m - 1];
    return 0;
}

int DATE_time_date(int64_t seconds, int* hour, int* min, int* sec) {
    // Negative seconds wrap into the day: -60 gives 23:59:00.
    int64_t s = seconds % 86400;
    if (s < 0) s += 86400;
    if (hour) *hour = static_cast<int>(s / 3600);
    if (min) *min = static_cast<int>(s % 3600 / 60);
    if (sec) *sec = static_cast<int>(s % 60);
    return 0;
}

int DATE_julian_monday(int year, int julian, int* month, int* day) {
    const bool leap = DATE_is_leap(year);
    const int* cum = leap ? kCumLeap : kCumCommon;
    const int last = leap ? 366 : 365;
    // The day of year is clamped to 1..365, or 366 in a leap year, so the month comes out in
    // 1..12; day 60 of 2024 gives 29 February.
    if (julian < 1) julian = 1;
    if (julian > last) julian = last;
    int m = 0;
    while (m < 12 && cum[m] < julian) ++m;
    if (month) *month = m;
    if (day) *day = julian - cum[m - 1];
    return 0;
}

int DATE_monday_julian(int year, int month, int day, int* julian) {
    // Only the month is clamped; the day is added as given, so 1 March 2023 gives 59 + 1 = 60.
    if (month <= 0) month = 1;
    if (month >= 13) month = 12;
    const int* cum = DATE_is_leap(year) ? kCumLeap : kCumCommon;
    const int j = cum[month - 1] + day;
    if (julian) *julian = j;
    return j;
}

int DATE_get_current_str(char* str) {
    const Date d = date_of(now_seconds());
    // Year, month name and day, then the UTC time, e.g. "26 MAR 05  14:03:09Z".
    copy_bounded(str, DATE_STR_SIZE,
                 format("%2.2d %s %2.2d  %2.2d:%2.2d:%2.2dZ", d.year % 100, month_name(d.month),
                     d.day, d.hour, d.min, d.sec));
    return 0;
}

int DATE_print_current(M_type level) {
    char buf[DATE_STR_SIZE];
    DATE_get_current_str(buf);
    say(level, buf);
    return 0;
}

int DATE_get_simple_current_str(char* str) {
    const Date d = date_of(now_seconds());
    // Day of month and UTC hour and minute, e.g. "05-14:03Z".
    copy_bounded(str, DATE_STR_SIZE, format("%2.2d-%2.2d:%2.2dZ", d.day, d.hour, d.min));
    return 0;
}

// A leading - or + picks clock style -1 or 1; without a sign the style is left as it was. The rest
// is up to 4 zone characters and optional hours: "-EST:-5" gives suffix " EST" and offset -18000,
// "+IST:5.5" gives 19800 seconds.
int DATE_set_TZ(const char* str) {
    if (str == nullptr) return 0;
    DateState& s = state();
    if (*str == '-') {
        s.clock_style = -1;
        ++str;
    } else if (*str == '+') {
        s.clock_style = 1;
        ++str;
    }
    char zone[5] = "";
    float hours = 0.0f;
    const int n = std::sscanf(str, "%4[^:]:%f", zone, &hours);
    // Text with no zone characters keeps the old suffix and offset, though a leading sign has
    // already changed the clock style.
    if (n < 1) return 0;
    s.tz_suffix = std::string(" ") + zone;
    // A zone without hours resets the offset to 0.
    s.tz_offset = n == 2 ? static_cast<int>(3600.0f * hours) : 0;
    return 0;
}

int DATE_get_tz_off(void) { return state().tz_offset; }
const char* DATE_get_tz_str(void) { return state().tz_suffix.c_str(); }

int DATE_make_label(Date* date, char* str) {
    if (str == nullptr) return -1;
    if (date == nullptr) {
        copy_bounded(str, DATE_STR_SIZE, "");
        return -1;
    }
    copy_bounded(str, DATE_STR_SIZE, standard_label(date));
    return 0;
}

int DATE_make_seq(Date* date, char* str) {
    if (str == nullptr || date == nullptr) return -1;
    // The caller's date is corrected in place before it is written, and the year is not widened,
    // so 26 prints as 0026. Example: 2026-03-05 14:05 gives 202603051405.
    if (date->year < 0) date->year = 1980;
    if (date->month < 1 || date->month > 12) date->month = 1;
    if (date->day < 0 || date->day > 31) date->day = 1;
    if (date->hour < 0 || date->hour > 23) date->hour = 0;
    if (date->min < 0 || date->min > 59) date->min = 0;
    copy_bounded(str, DATE_STR_SIZE,
                 format("%4.4d%2.2d%2.2d%2.2d%2.2d", date->year, date->month, date->day,
                     date->hour, date->min));
    return 0;
}

int DATE_decode_seq(const char* str, Date* date) {
    if (str == nullptr || date == nullptr) return -1;
    int v[5] = {0, 0, 0, 0, 0};
    const int n = std::sscanf(str, "%4d%2d%2d%2d%2d", &v[0], &v[1], &v[2], &v[3], &v[4]);
    if (n < 1) return -1;  // nothing of a date in the text
    int* fields[5] = {&date->year, &date->month, &date->day, &date->hour, &date->min};
    // Only the fields sscanf read are written: "2026030514" sets year through hour and leaves the
    // minute as it was.
    for (int i = 0; i < n; ++i) *fields[i] = v[i];
    return 0;
}

int DATE_decode_label(const char* str, Date* date) {
    if (date == nullptr) return -1;
    // Reset first, so fields no form reads stay kMiss and a failed parse leaves the whole date at
    // kMiss.
    DATE_init(date);
    if (str == nullptr) return -1;
    const std::size_t len = std::strlen(str);
    int hour = kMiss, min = kMiss, sec = kMiss, day = kMiss, year = kMiss, month = kMiss;
    char mon[4] = "";
    bool found = false;
    // Forms are tried in order: a leading "HHZ DD MON YY", then the tails "HHMMZ DD MON YY" (15
    // chars), "HH:MM:SSZ DD MON YY" (19) and "HHZ DD MON YY" (13), then four numbers "YY MM DD
    // HH".
    if (std::sscanf(str, "%2dZ %2d %3s %2d", &hour, &day, mon, &year) == 4) {
        found = true;
    } else if (len >= 15 &&
               std::sscanf(str + len - 15, "%2d%2dZ %2d %3s %2d", &hour, &min, &day, mon,
                           &year) == 5) {
        found = true;
        // A tail starting with a space holds a three-digit time, so it is read again as one hour
        // digit and two minute digits.
        if (str[len - 15] == ' ') std::sscanf(str + len - 15, "%1d%2d", &hour, &min);
    } else if (len >= 19 && std::sscanf(str + len - 19, "%2d:%2d:%2dZ %2d %3s %2d", &hour,
                                        &min, &sec, &day, mon, &year) == 6) {
        found = true;
    } else if (len >= 13 &&
               std::sscanf(str + len - 13, "%2dZ %2d %3s %2d", &hour, &day, mon, &year) == 4) {
        found = true;
    } else {
        mon[0] = '\0';
        hour = min = sec = day = year = kMiss;
        int y = 0, m = 0, d = 0, h = 0;
        if (std::sscanf(str, "%2d %2d %2d %2d", &y, &m, &d, &h) == 4) {
            found = true;
            year = y;
            month = m;
            day = d;
            hour = h;
        }
    }
    if (!found) return -1;
    if (year != kMiss) {
        // Years 0..49 become 2000..2049, 50..199 count from 1900, so 99 gives 1999 and 126 gives
        // 2026.
        if (year <= 49) year += 2000;
        if (year <= 199) year += 1900;
    }
    // Month names go through DATE_decode_month, so an unknown name leaves month 0.
    if (month == kMiss) month = DATE_decode_month(mon);
    date->year = year;
    date->month = month;
    date->day = day;
    date->hour = hour;
    date->min = min;
    date->sec = sec;
    return 0;
}

int DATE_format_label(char* str, const char* format, long fhour, const char* model,
                      const Date* date) {
    if (str == nullptr || format == nullptr) return -1;
    // A null date makes every date code see kMiss.
    Date d{kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss};
    if (date) d = *date;
    copy_bounded(str, DATE_LABEL_SIZE, format_label(format, fhour, model, d));
    return 0;
}

char* DATE_fhour_label(char* str, int hour, int flag) {
    if (str == nullptr) return nullptr;
    copy_bounded(str, DATE_STR_SIZE, fhour_text(hour, flag != 0));
    return str;
}

int DATE_make_label_for(long fhour, int model, int64_t seconds, char* str) {
    if (str == nullptr) return -1;
    const Fcst c = split_fhour(fhour);
    // No date here, so 12 to 60 hours are never written as days.
    std::string out = fhour_text(c.t4, false);
    if (c.t4 != 0 && c.t4 != kMiss) out += ' ';
    char name[VAR_STR_SIZE] = "";
    // The model name is appended only when VAR_model returns non-null.
    if (VAR_model(name, model) != nullptr) out += name;
    // Zero seconds means no time to label: the text stops after the forecast and model, and -1 is
    // returned with it.
    if (seconds == 0) {
        if (c.t4 == 0) out += " analysis";
        copy_bounded(str, DATE_LABEL_SIZE, out);
        return -1;
    }
    bool weekday = false;
    // Here the analysis-valid case needs a thousands part above 5, and a zero forecast hour gives
    // "analysis for" instead.
    if (c.t2 > 5 && c.t3 == 0) {
        out += " analysis valid";
    } else if (c.t4 != 0) {
        out += " valid";
        weekday = true;
    } else {
        out += " analysis for";
    }
    // The valid time is labelled by its hour ("%2.2d%s"), as every forecast
    // label is.
    const int64_t utc = add_forecast(seconds, c.t3);
    const Date u = date_of(utc);
    const Date v = date_of(utc + state().tz_offset);
    const std::string tod = time_of_day(v.hour, -1, u.hour, -1, false);
    if (weekday)
        out += format(" %s %3s %2d %3s %2.2d", tod.c_str(), weekday_name(v.wday), v.day,
                   month_name(v.month), two_digit(v.year));
    else
        out += format(" %s %2d %3s %2.2d", tod.c_str(), v.day, month_name(v.month),
                   two_digit(v.year));
    copy_bounded(str, DATE_LABEL_SIZE, out);
    return 0;
}

// A null from VAR_model reaches label_for_time as a null model, which adds nothing and capitalises
// "Analysis".
int DATE_make_label_for_time(long fhour, int model, const Date* date, char* str) {
    char name[VAR_STR_SIZE] = "";
    const char* text = VAR_model(name, model);
    return DATE_make_label_for_time_mod(fhour, text, date, str);
}

int DATE_make_label_for_time_mod(long fhour, const char* model, const Date* date, char* str) {
    if (str == nullptr) return -1;
    if (date == nullptr) {
        copy_bounded(str, DATE_LABEL_SIZE, "");
        return -1;
    }
    copy_bounded(str, DATE_LABEL_SIZE, label_for_time(fhour, model, date));
    return 0;
}

int DATE_make_label_valid_time(long fhour, const Date* date, char* str) {
    if (str == nullptr) return -1;
    if (date == nullptr) {
        copy_bounded(str, DATE_LABEL_SIZE, "");
        return -1;
    }
    // Only the valid time is written, with the weekday and without forecast text or model.
    const Fcst c = split_fhour(fhour);
    const Date copy = forecast_copy(date);
    int uh = 0;
    const Date v = valid_date(copy, c.t3, &uh);
    std::string out;
    if (date->hour == kMiss)
        out = format("%3s %2d %3s %2.2d", weekday_name(v.wday), v.day, month_name(v.month),
                  two_digit(v.year));
    else
        out = format("%s %3s %2d %3s %2.2d", time_of_day(v.hour, -1, uh, -1, true).c_str(),
                  weekday_name(v.wday), v.day, month_name(v.month), two_digit(v.year));
    copy_bounded(str, DATE_LABEL_SIZE, out);
    return 0;
}

// Sets the nominal decode time and its window. A non-null date replaces the nominal date; hour and
// minute then come from FILE_get_time unless the decode_hour resource decides them, and base,
// begin and end are recomputed last from the final nominal time.
int DATE_set_datim(const Date* date) {
    DateState& s = state();
    if (date) s.nominal = *date;
    Date req;
    DATE_init(&req);
    FILE_get_time(&req);
    int H = req.hour, M = req.min;
    // Forms: "H:M-B+A", "H-B+A" (minute 0), ":-B+A" (window only), "cu:cu-B+A" (nominal hour and
    // minute) and "cu" forms; B and A are minutes before and after. Example "-6:0-30+20" at
    // nominal 14:37 gives 12:00 with a window from 11:30 to 12:20.
    const char* dh = RES_get("decode_hour");
    if (dh && *dh) {
        int h = kMiss, m = kMiss, b = kMiss, a = kMiss, x = kMiss;
        bool decided = false;  // an hour and minute were decided here
        if (std::sscanf(dh, "%d:%d-%d+%d", &h, &m, &b, &a) >= 2) {
            decided = true;
        } else if (h = m = b = a = kMiss; std::sscanf(dh, "%d-%d+%d", &h, &b, &a) >= 1) {
            m = 0;
            decided = true;
        } else if (b = a = kMiss; std::sscanf(dh, ":-%d+%d", &b, &a) == 2) {
            // window only
        } else if (b = a = kMiss; starts_ci(dh, "cu:cu")) {
            h = s.nominal.hour;
            m = s.nominal.min;
            std::sscanf(dh + 5, "-%d+%d", &b, &a);
            decided = true;
        } else if (starts_ci(dh, "cu")) {
            const char* rest = dh + 2;
            h = s.nominal.hour;
            m = 0;
            // "cu-X": the nominal date itself moves back X hours (over
            // midnight its day changes too) and gives the hour and minute.
            auto move_back = [&](int hours) {
                Date moved = s.nominal;
                s.nominal = date_of(DATE_num_sec(&moved) - static_cast<int64_t>(hours) * 3600);
                h = s.nominal.hour;
                m = s.nominal.min;
            };
            // "cu-3" fails the first two forms and moves back 3 hours; "cu-3-30+20" also sets the
            // window; "cu-30+20" sets only the window; "cu:-6" rounds the nominal minute down to a
            // multiple of 6.
            if (std::sscanf(rest, "-%d-%d+%d", &x, &b, &a) >= 2) {
                move_back(x);
            } else if (x = b = a = kMiss; std::sscanf(rest, "-%d+%d", &b, &a) == 2) {
                // window only
            } else if (b = a = kMiss; std::sscanf(rest, "-%d", &x) == 1) {
                move_back(x);
            } else if (std::sscanf(rest, ":%d-%d+%d", &m, &b, &a) < 1) {
                m = 0;
            }
            decided = true;
        }
        if (decided) {
            H = round_request(h, s.nominal.hour);
            M = round_request(m, s.nominal.min);
            say(zor::kind::kMess, format("Decoding for: %2.2d:%2.2dZ\n", H, M));
        }
        // B is read as a positive count after the dash; before stores its negation, e.g. -30.
        if (b != kMiss || a != kMiss) {
            if (b != kMiss) s.before = -b;
            if (a != kMiss) s.after = a;
            say(zor::kind::kMess, format("Decoding range: %d +%d mins\n", s.before, s.after));
        }
        // This uses the old base; the window ends are set again below once the nominal time is
        // final.
        DATE_set_range(s.before, s.after);
    }
    // Rounds values taken from FILE_get_time; values already rounded above are non-negative and
    // pass through.
    if (H != kMiss) s.nominal.hour = round_request(H, s.nominal.hour);
    if (M != kMiss) s.nominal.min = round_request(M, s.nominal.min);
    // An absent minute counts as 0, so base has a full time.
    if (s.nominal.min == kMiss) s.nominal.min = 0;
    Date n = s.nominal;
    // Counted from a copy, so the normalisation in DATE_num_sec does not change the stored nominal
    // date.
    s.base = DATE_num_sec(&n);
    s.begin = s.base + 60LL * s.before;
    s.end = s.base + 60LL * s.after;
    return 0;
}

int DATE_get_datim(Date* date) {
    if (date) *date = state().nominal;
    return 0;
}

int DATE_set_range(int before, int after) {
    DateState& s = state();
    s.before = before;
    s.after = after;
    // Uses base as it stands, so calls before DATE_set_datim measure from 0.
    s.begin = s.base + 60LL * before;
    s.end = s.base + 60LL * after;
    return 0;
}

// Places hhmm at its occurrence nearest the nominal time, at most 12 hours away, and returns 1
// when it lies inside the window. Example: nominal 00:10 and 2350 give base - 3600 + 40*60, 20
// minutes early, so the default -15 window returns 0.
int DATE_chk_range(int hhmm) {
    if (hhmm == kMiss) return 0;
    const DateState& s = state();
    const int h = hhmm / 100;
    const int m = hhmm % 100;
    const int N = s.nominal.hour == kMiss ? 0 : s.nominal.hour;
    const int Nm = s.nominal.min == kMiss ? 0 : s.nominal.min;
    int64_t t;
    if (h == N) {
        t = s.base + (m - Nm) * 60LL;
    } else if (h + 1 == N || (h == 23 && N == 0)) {
        t = s.base - 3600 + (m - Nm) * 60LL;
    } else {
        const int d = h - N;
        int64_t off;
        // Hour differences wrap across midnight: 02 against nominal 22 gives d = -20 and an offset
        // of +4 hours; 22 against 02 gives d = 20 and -4 hours.
        if (d < -11)
            off = d * 3600LL + 86400;
        else if (d < 12)
            off = d * 3600LL;
        else
            off = -(24 - d) * 3600LL;
        t = s.base + off + (m - Nm) * 60LL;
    }
    const int in = (t >= s.begin && t <= s.end) ? 1 : 0;
    // Trace line: hhmm, the offset of t from base and the window ends in seconds, then the result.
    say(zor::kind::kLookupTrace, format("%d %d %d-%d = %d\n", hhmm, static_cast<int>(t - s.base),
                         static_cast<int>(s.begin - s.base), static_cast<int>(s.end - s.base), in));
    return in;
}

}  // extern "C"

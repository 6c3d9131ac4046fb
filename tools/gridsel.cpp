// Grid selection: see gridsel.h.
#include "gridsel.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli.h"

namespace zor::gridsel {
namespace {

// Splits at commas and trims blanks at both ends of each item, so "gh, t" gives "gh" and "t".
// Because the loop runs while start is at most the size, an empty text gives one empty item and
// "a," gives "a" and "". Callers refuse such empty items.
std::vector<std::string> items(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t c = text.find(',', start);
        if (c == std::string::npos) c = text.size();
        std::string item = text.substr(start, c - start);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.pop_back();
        std::size_t b = 0;
        while (b < item.size() && std::isspace(static_cast<unsigned char>(item[b]))) ++b;
        out.push_back(item.substr(b));
        start = c + 1;
    }
    return out;
}

// Goes through unsigned char so std::tolower is defined for bytes above 127.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "N", "N-M", "N-" (open end).  Negative numbers are not ranges of hours or
// grids, so a leading "-" is refused.
bool range(const std::string& item, Range& r) {
    // Splits at the first dash only: "3-7" gives 3..7, and "7" gives 7..7. "-5" has an empty left
    // part, which parse_int refuses. "3-4-5" leaves "4-5" on the right, which is refused as
    // trailing text.
    const std::size_t dash = item.find('-');
    if (dash == std::string::npos) {
        long v;
        if (!cli::parse_int(item, v) || v < 0) return false;
        r = {v, v};
        return true;
    }
    // An empty right part keeps hi at LONG_MAX, so "10-" covers every number from 10 on.
    long lo, hi = LONG_MAX;
    if (!cli::parse_int(item.substr(0, dash), lo) || lo < 0) return false;
    const std::string rest = item.substr(dash + 1);
    // A reversed range such as "7-3" is refused.
    if (!rest.empty() && (!cli::parse_int(rest, hi) || hi < lo)) return false;
    r = {lo, hi};
    return true;
}

// Stops at the first bad item. Items before it stay in `out`, and `why` names the bad item for the
// caller's message.
bool ranges(std::vector<Range>& out, const std::string& text, const char* what, std::string& why) {
    for (const std::string& it : items(text)) {
        Range r{};
        if (!range(it, r)) {
            why = std::string("bad ") + what + " \"" + it + "\"";
            return false;
        }
        out.push_back(r);
    }
    return true;
}

bool in(const std::vector<Range>& rs, long v) {
    return std::any_of(rs.begin(), rs.end(), [v](const Range& r) { return v >= r.lo && v <= r.hi; });
}

}  // namespace

// True when no key was given. match then passes every grid.
bool Selection::empty() const {
    return names.empty() && codes.empty() && levels.empty() && hours.empty() && dates.empty() &&
           numbers.empty();
}

// With numbers "3-7,10" this returns 10, and with "10-" it returns LONG_MAX. Starting at 0 is
// enough because range refuses negative bounds.
long Selection::last_number() const {
    if (numbers.empty()) return LONG_MAX;
    long m = 0;
    for (const Range& r : numbers) m = std::max(m, r.hi);
    return m;
}

std::string abbreviation(int var) {
    char buf[VAR_STR_SIZE] = "";
    VAR_abbr(buf, var);
    return buf;
}

// An item that parses whole as an integer is taken as a code, and any other as a lower-cased name.
// So "7" becomes code 7 and "GH" becomes name "gh".
bool add_variables(Selection& s, const std::string& text, std::string& why) {
    for (const std::string& it : items(text)) {
        long code;
        if (it.empty()) {
            why = "empty variable in \"" + text + "\"";
            return false;
        }
        if (cli::parse_int(it, code)) s.codes.push_back(code);
        else s.names.push_back(lower(it));
    }
    return true;
}

bool add_levels(Selection& s, const std::string& text, std::string& why) {
    for (const std::string& it : items(text)) {
        // An untouched type means the text named no level the grammar knows.
        constexpr int kUnset = -123456;
        int ltype = kUnset;
        long level = 0;
        // Text the grammar cannot read comes back as the missing level.
        const bool miss = it.size() >= 4 && lower(it.substr(0, 4)) == "miss";
        // The item is accepted only when VAR_dec_level returns 2 and sets the type. A type of
        // -9999 counts only when the text starts with "miss", since unreadable text also yields
        // that type.
        if (it.empty() || VAR_dec_level(it.c_str(), &ltype, &level) != 2 || ltype == kUnset ||
            (ltype == -9999 && !miss)) {
            why = "unknown level \"" + it + "\"";
            return false;
        }
        s.levels.push_back({ltype, level});
    }
    return true;
}

bool add_hours(Selection& s, const std::string& text, std::string& why) {
    return ranges(s.hours, text, "forecast hour", why);
}

bool add_numbers(Selection& s, const std::string& text, std::string& why) {
    return ranges(s.numbers, text, "grid number", why);
}

// Collects the digits and allows only the listed separators between them. "2026-12-13T12" gives
// ten digits: year 2026, month 12, day 13, hour 12.
bool add_dates(Selection& s, const std::string& text, std::string& why) {
    for (const std::string& it : items(text)) {
        std::string digits;
        bool ok = !it.empty();
        for (char c : it) {
            if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
            else if (c != '-' && c != 'T' && c != 't' && c != ':' && c != ' ' && c != 'Z' && c != 'z') ok = false;
        }
        const std::size_t n = digits.size();
        if (!ok || (n != 8 && n != 10 && n != 12)) {
            why = "bad date \"" + it + "\" (YYYYMMDD[HH[MM]])";
            return false;
        }
        // Parts not given stay -9999, so match treats them as wildcards. They also pass the hour
        // and minute upper-bound checks below.
        Date d{-9999, -9999, -9999, -9999, -9999, -9999, -9999, -9999};
        d.year = std::atoi(digits.substr(0, 4).c_str());
        d.month = std::atoi(digits.substr(4, 2).c_str());
        d.day = std::atoi(digits.substr(6, 2).c_str());
        if (n >= 10) d.hour = std::atoi(digits.substr(8, 2).c_str());
        if (n >= 12) d.min = std::atoi(digits.substr(10, 2).c_str());
        if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.min > 59) {
            why = "bad date \"" + it + "\"";
            return false;
        }
        s.dates.push_back(d);
    }
    return true;
}

bool match_number(const Selection& s, long num) { return s.numbers.empty() || in(s.numbers, num); }

// Keys are tested in order: number, variable, level, hour, date. The first key that fails ends the
// test.
bool match(const Selection& s, const GRD_report& g, long num) {
    if (!match_number(s, num)) return false;
    if (!s.names.empty() || !s.codes.empty()) {
        // The code is tried first. The abbreviation is looked up only when no code matched and
        // names were given.
        bool ok = std::find(s.codes.begin(), s.codes.end(), static_cast<long>(g.var)) != s.codes.end();
        if (!ok && !s.names.empty()) {
            const std::string a = lower(abbreviation(g.var));
            // An empty abbreviation matches no name.
            ok = !a.empty() && std::find(s.names.begin(), s.names.end(), a) != s.names.end();
        }
        if (!ok) return false;
    }
    if (!s.levels.empty() &&
        std::none_of(s.levels.begin(), s.levels.end(),
                     [&g](const LevelKey& k) { return k.ltype == g.ltype && k.level == g.level; }))
        return false;
    // Only the last three digits of the time code count, so a time of 1006 is hour 6. A negative
    // time fails any hour key.
    if (!s.hours.empty() && (g.time < 0 || !in(s.hours, g.time % 1000))) return false;
    if (!s.dates.empty()) {
        const Date& d = g.date;
        const bool ok = std::any_of(s.dates.begin(), s.dates.end(), [&d](const Date& w) {
            return w.year == d.year && w.month == d.month && w.day == d.day &&
                   (w.hour == -9999 || w.hour == d.hour) && (w.min == -9999 || w.min == (d.min < 0 ? 0 : d.min));
        });
        if (!ok) return false;
    }
    return true;
}

}  // namespace zor::gridsel

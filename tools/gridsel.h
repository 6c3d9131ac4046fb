// Grid selection: which grids of a file a command works on, decided from the
// description alone (a description-only GRD_read), before any value is
// decoded.
//
// Keys, each optional, all of them combined (a grid must pass every key
// given; within one key, any of its comma-separated items):
//   variable  abbreviation of the variable table ("gh", "t") or a variable
//             code ("7", "0002000"); compared case-blind with the grid's
//             abbreviation, or exactly with its code
//   level     the package's level requests ("500mb", "500", "sfc",
//             "850-500mb", "2m_ag", "sl"), decoded by VAR_dec_level
//   hour      forecast hours and ranges ("0", "6-24"); compared with the
//             hour of the grid's time code (its last three digits)
//   date      YYYYMMDD[HH[MM]] (dashes, "T" and ":" allowed between parts);
//             the parts given must equal the grid's date
//   number    grid numbers and ranges ("3", "3-7", "10-")
#pragma once

#include <string>
#include <vector>

#include "zorgrd.h"

namespace zor::gridsel {

struct Range {
    long lo, hi;  // inclusive
};

struct LevelKey {
    int ltype;
    long level;
};

struct Selection {
    std::vector<std::string> names;  // variable abbreviations (lower case)
    std::vector<long> codes;         // variable codes
    std::vector<LevelKey> levels;
    std::vector<Range> hours;
    std::vector<Date> dates;         // fields -9999 where not given
    std::vector<Range> numbers;
    bool empty() const;
    // The largest grid number the selection can take (LONG_MAX when open):
    // a reader may stop after it.
    long last_number() const;
};

// Each parser adds its items to the selection; false with a message in
// `why` on a malformed item (the command then refuses the command line).
bool add_variables(Selection& s, const std::string& text, std::string& why);
bool add_levels(Selection& s, const std::string& text, std::string& why);
bool add_hours(Selection& s, const std::string& text, std::string& why);
bool add_dates(Selection& s, const std::string& text, std::string& why);
// Grid numbers count from the file's first grid (1, or 0 in the package's
// own netCDF layout): a number below it selects nothing, as one past the end.
bool add_numbers(Selection& s, const std::string& text, std::string& why);

// Whether grid `num`, described by `g`, passes every key.
bool match(const Selection& s, const GRD_report& g, long num);
// The number key alone (checked before a grid is even described).
bool match_number(const Selection& s, long num);

// The grid's variable abbreviation ("" when the table has none).
std::string abbreviation(int var);

}  // namespace zor::gridsel

// The helpers of the package's commands in tools/: CSV/JSON escaping, number
// texts, whole-text number parsing, and the grid selection keys.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cli.h"
#include "gridsel.h"

namespace {

using zor::gridsel::Selection;

// CSV quotes a field only for a comma, double quote, CR, newline, or a blank at either end, and
// doubles any quote inside. JSON always quotes and escapes.
TEST(CliText, CsvAndJsonEscaping) {
    struct Case {
        const char* in;
        const char* csv;
        const char* json;
    };
    const Case cases[] = {
        {"500mb", "500mb", "\"500mb\""},
        {"a,b", "\"a,b\"", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
        {"two\nlines", "\"two\nlines\"", "\"two\\nlines\""},
        {" padded", "\" padded\"", "\" padded\""},
        {"back\\slash\x01", "back\\slash\x01", "\"back\\\\slash\\u0001\""},
        {"", "", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.csv, zor::cli::csv(c.in));
        EXPECT_EQ(c.json, zor::cli::json(c.in));
    }
}

TEST(CliText, NumbersReadBackToTheSameFloat) {
    // Each text must read back through strtof to exactly the same float.
    for (float v : {0.1f, 1.0f / 3.0f, 5589.4737f, -2.25f, 3e10f, 1e-30f, 229.18092f}) {
        const std::string t = zor::cli::number(v);
        EXPECT_EQ(v, std::strtof(t.c_str(), nullptr)) << t;
    }
    // 0.1 needs only the first precision the helper tries, so no extra digits appear.
    EXPECT_EQ("0.1", zor::cli::number(0.1f));
    // -9999 counts as missing, as do NaN and infinity, and the missing text takes the place of the
    // number.
    EXPECT_EQ("", zor::cli::number(-9999.0));
    EXPECT_EQ("null", zor::cli::number(NAN, "null"));
    EXPECT_EQ("-", zor::cli::number(INFINITY, "-"));
}

TEST(CliText, WholeTextNumbers) {
    long v = 0;
    EXPECT_TRUE(zor::cli::parse_int("+5", v));
    EXPECT_EQ(5, v);
    EXPECT_TRUE(zor::cli::parse_int("-3", v));
    // The whole text must be a number: no leading blank, no trailing letters, no overflow, and no
    // lone sign.
    for (const char* bad : {"", "5x", " 5", "99999999999999999999", "+"}) EXPECT_FALSE(zor::cli::parse_int(bad, v)) << bad;
    double d = 0;
    EXPECT_TRUE(zor::cli::parse_double("-73.8", d));
    EXPECT_DOUBLE_EQ(-73.8, d);
    // These fail in turn on overflow (range error), not finite, an unconsumed comma, and an
    // unconsumed trailing blank.
    for (const char* bad : {"", "1e999", "nan", "1,5", "4 "}) EXPECT_FALSE(zor::cli::parse_double(bad, d)) << bad;
}

// Builds a grid record with only the fields the selection tests look at; the rest stay zero.
GRD_report grid(int var, int ltype, int level, int time, Date date = {2026, 12, 13, 347, 0, 12, 0, 0}) {
    GRD_report g{};
    g.var = var;
    g.ltype = ltype;
    g.level = level;
    g.time = time;
    g.date = date;
    return g;
}

TEST(GridSelection, NumbersAndHours) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<long> in, out;
    };
    // "10-" has no upper end, while "-3", "7-3", a trailing comma and a non-number are refused.
    const Case cases[] = {
        {"3", true, {3}, {2, 4}},
        {"3-7", true, {3, 5, 7}, {2, 8}},
        {"10-", true, {10, 100000}, {9}},
        {"1,4,9-10", true, {1, 4, 9, 10}, {2, 8, 11}},
        {"0", true, {0}, {1}},
        {"", false, {}, {}},
        {"7-3", false, {}, {}},
        {"-3", false, {}, {}},
        {"3,", false, {}, {}},
        {"x", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Selection s;
        std::string why;
        ASSERT_EQ(c.ok, zor::gridsel::add_numbers(s, c.text, why));
        if (!c.ok) {
            // Every refused text explains itself in why, and the message mentions "grid number".
            EXPECT_NE(std::string::npos, why.find("grid number")) << why;
            continue;
        }
        for (long n : c.in) EXPECT_TRUE(zor::gridsel::match_number(s, n)) << n;
        for (long n : c.out) EXPECT_FALSE(zor::gridsel::match_number(s, n)) << n;
    }
    Selection s;
    std::string why;
    ASSERT_TRUE(zor::gridsel::add_numbers(s, "2,5-6", why));
    // For "2,5-6", last_number() reports 6.
    EXPECT_EQ(6, s.last_number());
    // Hours compare with the hour of a time code (its last three digits).
    Selection h;
    ASSERT_TRUE(zor::gridsel::add_hours(h, "12-24", why));
    EXPECT_TRUE(zor::gridsel::match(h, grid(11, 100, 500, 12), 1));
    // 4000024 ends in 024, hour 24, inside 12-24. Hour 6 is outside, and -9999 never matches.
    EXPECT_TRUE(zor::gridsel::match(h, grid(11, 100, 500, 4000024), 1));
    EXPECT_FALSE(zor::gridsel::match(h, grid(11, 100, 500, 6), 1));
    EXPECT_FALSE(zor::gridsel::match(h, grid(11, 100, 500, -9999), 1));
}

TEST(GridSelection, LevelsThroughTheLevelGrammar) {
    struct Case {
        const char* text;
        int ltype;
        int level;
    };
    const Case cases[] = {
        {"500mb", 100, 500}, {"500", 100, 500}, {"p500", 100, 500}, {"850-500mb", 101, 50085},
        {"sfc", 1, 0},       {"sl", 102, 0},    {"2m_ag", 105, 2},  {"1000ft", 103, 304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Selection s;
        std::string why;
        ASSERT_TRUE(zor::gridsel::add_levels(s, c.text, why)) << why;
        // Each text must match exactly its level type and level. The next level fails, and so does
        // a different type at the same level: 100 is swapped for 101, anything else for 100.
        EXPECT_TRUE(zor::gridsel::match(s, grid(11, c.ltype, c.level, 0), 1));
        EXPECT_FALSE(zor::gridsel::match(s, grid(11, c.ltype, c.level + 1, 0), 1));
        EXPECT_FALSE(zor::gridsel::match(s, grid(11, c.ltype == 100 ? 101 : 100, c.level, 0), 1));
    }
    // Turns the library's messages off, so the expected refusals below print nothing.
    MESS_set(0, 0);
    for (const char* bad : {"bogus", "", "level", "500mb,"}) {
        Selection s;
        std::string why;
        EXPECT_FALSE(zor::gridsel::add_levels(s, bad, why)) << bad;
    }
}

TEST(GridSelection, VariablesAndDates) {
    std::string why;
    Selection v;
    // A variable can be named (GH, with case ignored) or given by its numeric code (11), and a
    // list can mix both.
    ASSERT_TRUE(zor::gridsel::add_variables(v, "GH,11", why));
    EXPECT_TRUE(zor::gridsel::match(v, grid(7, 100, 500, 0), 1));   // gh by name, case ignored
    EXPECT_TRUE(zor::gridsel::match(v, grid(11, 100, 500, 0), 1));  // t by code
    EXPECT_FALSE(zor::gridsel::match(v, grid(33, 100, 500, 0), 1));
    // An empty item between commas makes the whole list fail.
    EXPECT_FALSE(zor::gridsel::add_variables(v, "t,,gh", why));

    struct Case {
        const char* text;
        bool ok, match;
    };
    // The cases pin down the default grid date. A day key for that day matches, an hour key
    // matches only at the grid's hour, and out-of-range month or hour values are refused.
    const Case cases[] = {
        {"20261213", true, true},  {"2026121312", true, true}, {"2026-12-13T12:00", true, true},
        {"2026121300", true, false}, {"20261214", true, false}, {"2026", false, false},
        {"20261313", false, false}, {"2026121325", false, false}, {"2026x1213", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Selection s;
        ASSERT_EQ(c.ok, zor::gridsel::add_dates(s, c.text, why));
        if (c.ok) {
            EXPECT_EQ(c.match, zor::gridsel::match(s, grid(11, 100, 500, 0), 1));
        }
    }
}

}  // namespace

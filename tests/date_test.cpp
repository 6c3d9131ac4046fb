// Dates: calendar arithmetic against an independent calendar, labels made
// and read back, the display zone, forecast labels and the decode window.
#include <gtest/gtest.h>

#include "support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zor.h"
#include "zorresrc.h"
#include "date_priv.h"
#include "mess_priv.h"
#include "var_tool_priv.h"

namespace {

// M marks a field as not given; the date functions treat it as absent, and several tests expect it
// back in fields that a decode did not fill.
constexpr int M = -9999;
// The pinned clock, the forecast labels and many expected seconds are built on this value, so
// shifting it breaks most tests in this file.
constexpr int64_t kDec7_2026 = 1796601600;  // 2026-12-07 00:00:00 UTC, a Monday

// Every field not passed, including the two between day and hour, is set to M, so partial dates
// such as year-and-month are built by leaving the rest out.
Date make(int y, int mo, int d, int h = M, int mi = M, int s = M) {
    return Date{y, mo, d, M, M, h, mi, s};
}

// Fresh module state, every message shown, "now" pinned, the test tables.
class DateTest : public ::testing::Test {
protected:
    // Module state is reset before the clock is pinned, so a reset cannot undo the pin; message,
    // variable and file state are cleared too.
    void SetUp() override {
        zor::date_detail::reset_state();
        // "Now" is 12:34:56 on that Monday, i.e. kDec7_2026 + 45296, the value
        // CurrentTimeStringsUsePinnedClock expects back.
        zor::date_detail::pin_now(kDec7_2026 + 12 * 3600 + 34 * 60 + 56);
        zor::var_detail::reset_state();
        zor::detail::mess_reset();
        // Every message level is shown, so debug lines such as the window check's trace reach
        // captured().
        MESS_set(0, M_DEBUG);
        RES_put("file_path", ZOR_TEST_DATA "/var_tool");
        // An empty decode_hour and a cleared requested file time leave DATE_set_datim's nominal
        // time as given, unless a test sets one of them.
        RES_put("decode_hour", "");
        FILE_reset_time();
    }
    // The reset is repeated so a display zone or window set by one test cannot reach the next.
    void TearDown() override {
        zor::date_detail::reset_state();
        zor::var_detail::reset_state();
        zor::detail::mess_reset();
    }
};

using zor::test::captured;

// Returns the label made from a copy, so any normalising of the record is lost;
// DisplayZoneShiftsLabelsOnly calls DATE_make_label directly to see it.
std::string label_of(Date d) {
    char buf[64];
    // Pre-filling with '#' makes leftover bytes visible if the label is shorter than expected or
    // stops early.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(0, DATE_make_label(&d, buf));
    return buf;
}

// ---------------------------------------------------------------- calendar

struct YearRef {
    int year, days_jan1, wday_jan1, feb_days;
    int64_t secs_jan1;
};

// Reads whitespace-separated rows of year, day number and weekday of 1 January, February length
// and seconds of 1 January; a missing file yields no rows and the size assertion fails.
std::vector<YearRef> read_reference() {
    std::vector<YearRef> rows;
    std::ifstream in(ZOR_TEST_DATA "/date/calendar_1901_2099.txt");
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and '#' comment lines in the reference file are skipped.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        YearRef r{};
        s >> r.year >> r.days_jan1 >> r.wday_jan1 >> r.feb_days >> r.secs_jan1;
        rows.push_back(r);
    }
    return rows;
}

// Every day from 1901 to 2099 against the calendar of Python's datetime
// (scripts/make_date_reference.py): seconds, day numbers both ways, day of
// year both ways, the weekday and the leap rule.
TEST_F(DateTest, EveryDayFrom1901To2099MatchesIndependentCalendar) {
    const std::vector<YearRef> ref = read_reference();
    // One row per year from 1901 to 2099 inclusive is 199 rows.
    ASSERT_EQ(199u, ref.size());
    int failures = 0;
    for (const YearRef& r : ref) {
        EXPECT_EQ(r.feb_days == 29 ? 1 : 0, DATE_is_leap(r.year)) << r.year;
        // February's length comes from the reference, so the leap rule under test is not assumed
        // when walking the days.
        const int month_len[12] = {31, r.feb_days, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int k = 0;  // days since 1 January
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= month_len[m - 1]; ++d, ++k) {
                // Each day adds exactly 86400 seconds; for example 2 January is secs_jan1 + 86400
                // with k = 1.
                const int64_t secs = r.secs_jan1 + int64_t{k} * 86400;
                const int days = r.days_jan1 + k;
                Date date = make(r.year, m, d, 0, 0, 0);
                int y2 = 0, m2 = 0, d2 = 0, j = 0;
                DATE_days_date(days, &y2, &m2, &d2);
                Date back{};
                DATE_get_gmdate(&secs, &back);
                int jm = 0, jd = 0;
                // DATE_julian_monday takes a one-based day of year, hence k + 1;
                // DATE_monday_julian must return the same number.
                DATE_julian_monday(r.year, k + 1, &jm, &jd);
                DATE_monday_julian(r.year, m, d, &j);
                // The weekday advances one per day from 1 January's, wrapping at 7, so 0 is the
                // same weekday as 7 days later.
                const bool ok = DATE_num_sec(&date) == secs &&
                                DATE_date_days(r.year, m, d) == days && y2 == r.year &&
                                m2 == m && d2 == d && back.wday == (r.wday_jan1 + k) % 7 &&
                                back.jday == k + 1 && jm == m && jd == d && j == k + 1;
                // Only the first five mismatches are reported to keep output readable; every
                // mismatch is still counted for the final check.
                if (!ok && ++failures <= 5)
                    ADD_FAILURE() << "calendar differs on " << r.year << "-" << m << "-" << d;
            }
        }
    }
    EXPECT_EQ(0, failures);
}

TEST_F(DateTest, NumSecKnownValuesAndNormalisation) {
    struct Case {
        const char* name;
        Date in;
        int64_t secs;
        Date after;  // the record as normalised (jday, wday untouched)
    };
    // Years 0 to 99 are read as 1900 plus the year, 126 as 2026 in the struct tm manner, and a
    // negative year falls back to 1980; month 0 becomes 1.
    const Case cases[] = {
        {"epoch", make(1970, 1, 1, 0, 0, 0), 0, make(1970, 1, 1, 0, 0, 0)},
        {"leap day follows", make(2000, 3, 1, 0, 0, 0), 951868800, make(2000, 3, 1, 0, 0, 0)},
        {"past 32 bits", make(2040, 1, 1, 0, 0, 0), 2208988800, make(2040, 1, 1, 0, 0, 0)},
        {"year 5", make(5, 1, 1, 0, 0, 0), 1104537600, make(2005, 1, 1, 0, 0, 0)},
        {"year 126", make(126, 12, 7, 0, 0, 0), kDec7_2026, make(2026, 12, 7, 0, 0, 0)},
        {"year 99", make(99, 1, 1, 0, 0, 0), 915148800, make(1999, 1, 1, 0, 0, 0)},
        {"negative year", make(-1, 1, 1, 0, 0, 0), 315532800, make(1980, 1, 1, 0, 0, 0)},
        {"month 0", make(2026, 0, 7, 0, 0, 0), 1767744000, make(2026, 1, 7, 0, 0, 0)},
        {"fields not given", make(2026, 12, 7), kDec7_2026, make(2026, 12, 7, 0, 0, 0)},
        {"day 32, hour 24, min 60", make(2026, 12, 32, 24, 60, 61), 1796083200,
         make(2026, 12, 1, 0, 0, 0)},
        {"time of day", make(2026, 12, 7, 12, 34, 56), kDec7_2026 + 45296,
         make(2026, 12, 7, 12, 34, 56)},
    };
    // Each case checks both the seconds and that DATE_num_sec rewrote the caller's record, e.g.
    // day 32 of December becomes day 1 with seconds 1796083200, six days before kDec7_2026.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Date d = c.in;
        EXPECT_EQ(c.secs, DATE_num_sec(&d));
        EXPECT_EQ(c.after.year, d.year);
        EXPECT_EQ(c.after.month, d.month);
        EXPECT_EQ(c.after.day, d.day);
        EXPECT_EQ(c.after.hour, d.hour);
        EXPECT_EQ(c.after.min, d.min);
        EXPECT_EQ(c.after.sec, d.sec);
    }
    // DATE_num_sec_tm takes a struct tm, where year 126 with month 11 (zero-based) is December
    // 2026, and one hour adds 3600 seconds.
    struct tm tm {};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 7;
    tm.tm_hour = 1;
    EXPECT_EQ(kDec7_2026 + 3600, DATE_num_sec_tm(&tm));
}

TEST_F(DateTest, DayNumbersAndDayOfYearEdges) {
    // Day numbers count 1 January 1970 as day 1, so 1 March 1970 is 31 + 28 + 1 = 60.
    EXPECT_EQ(1, DATE_date_days(1970, 1, 1));
    EXPECT_EQ(60, DATE_date_days(1970, 3, 1));
    int y = 0, m = 0, d = 0;
    DATE_days_date(1, &y, &m, &d);
    EXPECT_EQ(1970, y);
    EXPECT_EQ(1, m);
    EXPECT_EQ(1, d);
    // Day 0 decodes to the previous day, so the count goes on below day 1.
    DATE_days_date(0, &y, &m, &d);  // the day before day 1
    EXPECT_EQ(1969, y);
    EXPECT_EQ(12, m);
    EXPECT_EQ(31, d);

    struct Case {
        int year, julian, month, day;
    };
    // Days past the year's end clamp to 31 December and days below 1 to 1 January; 2024 day 60 is
    // 29 February because 31 + 29 = 60.
    const Case jul[] = {{2024, 60, 2, 29}, {2023, 400, 12, 31}, {2024, 400, 12, 31},
                        {2023, 0, 1, 1},   {2023, -5, 1, 1},    {2023, 365, 12, 31}};
    for (const Case& c : jul) {
        SCOPED_TRACE(c.year * 1000 + c.julian);
        DATE_julian_monday(c.year, c.julian, &m, &d);
        EXPECT_EQ(c.month, m);
        EXPECT_EQ(c.day, d);
    }
    int j = 0;
    // The month is clamped before counting: month 13 of 2023 counts as December, so 1 December is
    // 334 + 1 = 335, and 336 in leap 2024.
    EXPECT_EQ(1, DATE_monday_julian(2023, 0, 1, &j));  // month 0 counts as 1
    EXPECT_EQ(1, j);
    EXPECT_EQ(335, DATE_monday_julian(2023, 13, 1, &j));  // month 13 counts as 12
    EXPECT_EQ(336, DATE_monday_julian(2024, 12, 1, &j));

    int h = 0, mi = 0, s = 0;
    // 45296 is 12*3600 + 34*60 + 56, giving 12:34:56.
    DATE_time_date(45296, &h, &mi, &s);
    EXPECT_EQ(12, h);
    EXPECT_EQ(34, mi);
    EXPECT_EQ(56, s);
    // Only the time within the day is used, so kDec7_2026 + 3661 gives 01:01:01.
    DATE_time_date(kDec7_2026 + 3661, &h, &mi, &s);
    EXPECT_EQ(1, h);
    EXPECT_EQ(1, mi);
    EXPECT_EQ(1, s);
}

TEST_F(DateTest, LeapRuleIsGregorian) {
    // Century years are leap only when divisible by 400, so 2000 is leap and 1900 and 2100 are
    // not.
    EXPECT_EQ(1, DATE_is_leap(2000));
    EXPECT_EQ(0, DATE_is_leap(1900));
    EXPECT_EQ(0, DATE_is_leap(2100));
    EXPECT_EQ(1, DATE_is_leap(2024));
    EXPECT_EQ(0, DATE_is_leap(2023));
}

// ------------------------------------------------------------------- names

TEST_F(DateTest, MonthNamesAndDecoding) {
    // Three-letter upper, lower and long month names; an index outside 1 to 12 gives an empty
    // string.
    EXPECT_STREQ("MAR", DATE_month(3));
    EXPECT_STREQ("dec", DATE_month_lower(12));
    EXPECT_STREQ("September", DATE_month_long(9));
    EXPECT_STREQ("", DATE_month(0));
    EXPECT_STREQ("", DATE_month_long(13));
    EXPECT_STREQ("", DATE_month_lower(-9999));

    struct Case {
        const char* text;
        int month;
    };
    // A name matches only in all-lower or all-upper case, so "Mar" gives 0; the cases show a
    // unique prefix such as "f" decoding, while "J" and "MA" match more than one month and give 0.
    const Case cases[] = {
        {"mar", 3},  {"MAR", 3},  {"Mar", 0},  {"Sept", 9}, {"jan", 1},  {"JAN", 1},
        {"Jan", 0},  {"FEB", 2},  {"apr", 4},  {"MAY", 5},  {"JUN", 6},  {"Jun", 0},
        {"jul", 7},  {"AUG", 8},  {"oct", 10}, {"NOV", 11}, {"dec", 12}, {"f", 2},
        {"XYZ", 0},  {"", 0},     {"J", 0},    {"MA", 0},   {"12", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.month, DATE_decode_month(c.text));
    }
    // A null name gives 0 like an unknown one.
    EXPECT_EQ(0, DATE_decode_month(nullptr));
}

// ------------------------------------------------------------------ labels

TEST_F(DateTest, StandardLabelPrintsWhatIsGiven) {
    struct Case {
        const char* name;
        Date date;
        const char* expected;
    };
    // The label prints hour (and minute) with Z, the day padded to two places, the month and a
    // two-digit year; out-of-range fields take their lowest value, as DATE_num_sec normalises
    // them, e.g. hour 30 prints 00Z.
    const Case cases[] = {
        {"hour", make(2026, 12, 7, 12), "12Z  7 DEC 26"},
        {"hour and minute", make(1999, 3, 15, 12, 30), "1230Z 15 MAR 99"},
        {"year and month", make(1999, 3, M), "MAR 99"},
        {"year only", make(2026, M, M), "26"},
        {"no time of day", make(2026, 12, 7), " 7 DEC 26"},
        {"negative year", make(-5, M, M), "80"},
        {"month out of range", make(2026, 13, M), "JAN 26"},
        {"day out of range", make(2026, 12, 40), " 1 DEC 26"},
        {"hour out of range", make(2026, 12, 7, 30), "00Z  7 DEC 26"},
        {"minute out of range", make(2026, 12, 7, 6, 75), "0600Z  7 DEC 26"},
        {"two-digit year", make(5, 1, 2, 3), "03Z  2 JAN 05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, label_of(c.date));
    }
    Date d = make(2026, 12, 7, 12);
    // A null buffer is refused with -1.
    EXPECT_EQ(-1, DATE_make_label(&d, nullptr));
}

TEST_F(DateTest, DisplayZoneShiftsLabelsOnly) {
    // "-EST:-5" gives an offset of -5 * 3600 = -18000 seconds and the suffix " EST"; the leading
    // minus selects the clock style -1, which also keeps the UTC time in brackets.
    EXPECT_EQ(0, DATE_set_TZ("-EST:-5"));
    EXPECT_EQ(-18000, DATE_get_tz_off());
    EXPECT_STREQ(" EST", DATE_get_tz_str());
    EXPECT_EQ(-1, zor::date_detail::clock_style());
    struct Case {
        const char* name;
        Date date;
        const char* expected;
    };
    // Only labels with an hour are shifted, and shifted days move with them: 03Z minus 5 hours is
    // 22:00 the day before, printed "10 PM" on 6 DEC; 17Z becomes 12 PM and 05Z 12 AM.
    const Case cases[] = {
        {"morning", make(2026, 12, 7, 12), "7 AM EST [12Z]  7 DEC 26"},
        {"with minutes", make(2026, 12, 7, 12, 30), "7:30 AM EST [1230Z]  7 DEC 26"},
        {"back over midnight", make(2026, 12, 7, 3), "10 PM EST [03Z]  6 DEC 26"},
        {"noon", make(2026, 12, 7, 17), "12 PM EST [17Z]  7 DEC 26"},
        {"midnight", make(2026, 12, 7, 5), "12 AM EST [05Z]  7 DEC 26"},
        {"afternoon with minutes", make(2026, 12, 7, 18, 5), "1:05 PM EST [1805Z]  7 DEC 26"},
        {"no hour: not shifted", make(2026, 12, 7), " 7 DEC 26"},
        {"month only: not shifted", make(1999, 3, M), "MAR 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, label_of(c.date));
    }
    // The caller's record is normalised when the label is shifted.
    Date two_digit = make(26, 12, 7, 12);
    // Shifting a label normalises the caller's record, so a two-digit year 26 becomes 2026 after
    // the direct call.
    EXPECT_EQ("7 AM EST [12Z]  7 DEC 26", label_of(two_digit));
    char buf[64];
    DATE_make_label(&two_digit, buf);
    EXPECT_EQ(2026, two_digit.year);

    // A leading plus gives clock style 1, which drops the bracketed UTC time.
    DATE_set_TZ("+EST:-5");
    EXPECT_EQ(1, zor::date_detail::clock_style());
    EXPECT_EQ("7 AM EST  7 DEC 26", label_of(make(2026, 12, 7, 12)));
    // Without a sign the clock style stays; a fractional offset is allowed.
    DATE_set_TZ("IST:5.5");
    EXPECT_EQ(1, zor::date_detail::clock_style());
    EXPECT_EQ(19800, DATE_get_tz_off());
    // 5.5 hours is 19800 seconds, so 12:00Z shows as 17:30, printed "5:30 PM".
    EXPECT_EQ("5:30 PM IST  7 DEC 26", label_of(make(2026, 12, 7, 12, 0)));
    // After a reset the unsigned zone prints a 24-hour time: 12Z plus one hour is "13 CET".
    zor::date_detail::reset_state();
    DATE_set_TZ("CET:1");
    EXPECT_EQ("13 CET  7 DEC 26", label_of(make(2026, 12, 7, 12)));
    // The suffix keeps at most four characters.
    DATE_set_TZ("LONGZONE:0");
    EXPECT_STREQ(" LONG", DATE_get_tz_str());
}

TEST_F(DateTest, ReadingLabelsBack) {
    struct Case {
        const char* text;
        Date expected;  // jday and wday stay -9999
    };
    // Text before the label is skipped; two-digit years below 50 map to 20xx and 50 upward to
    // 19xx; a mixed-case month decodes as 0 but the label still succeeds; an all-numeric form
    // reads year, month, day and hour.
    const Case cases[] = {
        {"12Z 15 MAR 99", make(1999, 3, 15, 12)},
        {"12Z  7 DEC 26", make(2026, 12, 7, 12)},
        {"1230Z 15 MAR 99", make(1999, 3, 15, 12, 30)},
        {"Title  630Z 15 MAR 99", make(1999, 3, 15, 6, 30)},
        {"12:30:45Z 15 MAR 99", make(1999, 3, 15, 12, 30, 45)},
        {"500 mb Height 12Z  7 DEC 26", make(2026, 12, 7, 12)},
        {"12Z 15 MAR 49", make(2049, 3, 15, 12)},
        {"12Z 15 MAR 50", make(1950, 3, 15, 12)},
        {"12Z 15 Mar 99", make(1999, 0, 15, 12)},
        {"26 12 07 18", make(2026, 12, 7, 18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Date d{};
        EXPECT_EQ(0, DATE_decode_label(c.text, &d));
        EXPECT_EQ(c.expected.year, d.year);
        EXPECT_EQ(c.expected.month, d.month);
        EXPECT_EQ(c.expected.day, d.day);
        EXPECT_EQ(c.expected.hour, d.hour);
        EXPECT_EQ(c.expected.min, d.min);
        EXPECT_EQ(c.expected.sec, d.sec);
        // Decoding fills none of jday or wday, so both stay M.
        EXPECT_EQ(M, d.jday);
        EXPECT_EQ(M, d.wday);
    }
    // Made labels read back to the same fields.
    for (Date in : {make(2026, 12, 7, 12), make(1999, 3, 15, 12, 30)}) {
        Date back{};
        // A label made by DATE_make_label must decode back to the same fields.
        ASSERT_EQ(0, DATE_decode_label(label_of(in).c_str(), &back));
        EXPECT_EQ(in.year, back.year);
        EXPECT_EQ(in.month, back.month);
        EXPECT_EQ(in.day, back.day);
        EXPECT_EQ(in.hour, back.hour);
        EXPECT_EQ(in.min, back.min);
    }
}

TEST_F(DateTest, ReadingGarbageLeavesTheDateUnset) {
    const std::string long_garbage(1000, 'x');
    const std::string long_then_label = std::string(1000, 'x') + " 12Z  7 DEC 26";
    // On failure the return is -1 and the date fields are set to M, wiping the record the caller
    // passed in.
    for (const char* text : {"hello", "", "Z", "99Z", long_garbage.c_str()}) {
        SCOPED_TRACE(text);
        Date d = make(2026, 12, 7, 12);
        EXPECT_EQ(-1, DATE_decode_label(text, &d));
        EXPECT_EQ(M, d.year);
        EXPECT_EQ(M, d.month);
        EXPECT_EQ(M, d.day);
        EXPECT_EQ(M, d.hour);
    }
    Date d{};
    EXPECT_EQ(-1, DATE_decode_label(nullptr, &d));
    // A valid label after 1000 bytes of noise is still found.
    EXPECT_EQ(0, DATE_decode_label(long_then_label.c_str(), &d));
    EXPECT_EQ(2026, d.year);
    EXPECT_EQ(12, d.hour);
}

TEST_F(DateTest, SequenceFormRoundTrip) {
    // One byte past DATE_STR_SIZE holds '#' so a write beyond the stated size would show.
    char buf[DATE_STR_SIZE + 1];
    std::memset(buf, '#', sizeof buf);
    Date d = make(2026, 12, 7, 6, 5);
    EXPECT_EQ(0, DATE_make_seq(&d, buf));
    // The sequence form is year, month, day, hour and minute with zero padding, twelve digits.
    EXPECT_STREQ("202612070605", buf);
    Date bad = make(-3, 13, 32, 24, 60);
    // Out-of-range fields are normalised in place before printing: year -3 becomes 1980, month 13
    // becomes 1, day 32 becomes 1, hour 24 and minute 60 become 0.
    EXPECT_EQ(0, DATE_make_seq(&bad, buf));
    EXPECT_STREQ("198001010000", buf);
    EXPECT_EQ(1980, bad.year);  // normalised in place
    EXPECT_EQ(1, bad.month);
    EXPECT_EQ(0, bad.hour);
    EXPECT_EQ(-1, DATE_make_seq(&d, nullptr));

    Date back = make(1, 1, 1, 1, 1, 42);
    back.jday = 7;
    // Only the fields present in the text are written; seconds and jday keep their earlier values.
    EXPECT_EQ(0, DATE_decode_seq("202612070605", &back));
    EXPECT_EQ(2026, back.year);
    EXPECT_EQ(12, back.month);
    EXPECT_EQ(7, back.day);
    EXPECT_EQ(6, back.hour);
    EXPECT_EQ(5, back.min);
    EXPECT_EQ(42, back.sec);  // other fields as they were
    EXPECT_EQ(7, back.jday);
    EXPECT_EQ(0, DATE_decode_seq("2026120718", &back));  // no minutes: minute kept
    EXPECT_EQ(18, back.hour);
    EXPECT_EQ(5, back.min);
    // Text that does not parse returns -1 and leaves the record as it was, unlike
    // DATE_decode_label.
    EXPECT_EQ(-1, DATE_decode_seq("garbage", &back));
    EXPECT_EQ(2026, back.year);
    EXPECT_EQ(-1, DATE_decode_seq(nullptr, &back));
}

TEST_F(DateTest, ForecastHourText) {
    struct Case {
        int hour, flag;
        const char* expected;
    };
    // With flag 1 multiples of 12 hours are shown in days (12 is 0.5 day); with flag 0 the cases
    // show 72 and 84 in days while 36, 60 and 61 stay in hours; the 800s print days and the 900s
    // months, and 0 or M print nothing.
    const Case cases[] = {
        {36, 1, "1.5 day"}, {36, 0, "36 hour"}, {84, 0, "3.5 day"}, {84, 1, "3.5 day"},
        {903, 0, "3 month"}, {805, 0, "5 day"},
        {0, 0, ""},          {-9999, 0, ""},    {72, 0, "3 day"},   {60, 0, "60 hour"},
        {60, 1, "2.5 day"},  {12, 1, "0.5 day"}, {24, 1, "1 day"}, {48, 1, "2 day"},
        {6, 1, "6 hour"},    {-6, 0, "-6 hour"}, {61, 0, "61 hour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour * 10 + c.flag);
        char buf[DATE_STR_SIZE];
        // The buffer pointer is returned on success; a null buffer returns null.
        EXPECT_EQ(buf, DATE_fhour_label(buf, c.hour, c.flag));
        EXPECT_STREQ(c.expected, buf);
    }
    EXPECT_EQ(nullptr, DATE_fhour_label(nullptr, 12, 0));
}

TEST_F(DateTest, FormatLabelCodes) {
    struct Case {
        const char* format;
        long fhour;
        const char* model;
        Date date;
        const char* expected;
    };
    const Date noon = make(2026, 12, 7, 12, 30);
    const Date no_hour = make(2026, 12, 7);
    // Codes print two-digit fields; %h and %n print nothing when the hour is absent; %x is the
    // model name or nothing; %F uses days when no hour is given; an unknown code prints its letter
    // and a trailing lone percent is dropped.
    const Case cases[] = {
        {"%y%m%d%h", 0, nullptr, no_hour, "261207"},
        {"%y%m%d%h%n", 0, nullptr, noon, "2612071230"},
        {"%M %x", 0, "ETA", noon, "DEC ETA"},
        {"[%x]", 0, nullptr, noon, "[]"},
        {"%F", 36, nullptr, no_hour, "1.5 day"},
        {"%F", 36, nullptr, noon, "36 hour"},
        {"%F", 6012036, nullptr, noon, "12 hour"},  // kind 6 shows the period start
        {"%f", 6012036, nullptr, noon, "6012036"},
        {"abc%", 0, nullptr, noon, "abc"},
        {"%q%Z", 0, nullptr, noon, "qZ"},
        {"%%y", 0, nullptr, noon, "26"},
        {"100%%", 0, nullptr, noon, "100"},
        {"%n", 0, nullptr, no_hour, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        char buf[DATE_LABEL_SIZE];
        EXPECT_EQ(0, DATE_format_label(buf, c.format, c.fhour, c.model, &c.date));
        EXPECT_STREQ(c.expected, buf);
    }
    char buf[8];
    // A null buffer or a null format returns -1.
    EXPECT_EQ(-1, DATE_format_label(nullptr, "%y", 0, nullptr, &noon));
    EXPECT_EQ(-1, DATE_format_label(buf, nullptr, 0, nullptr, &noon));
}

// A long format, or a long model name, is cut at the label width.
TEST_F(DateTest, LabelsStopAtTheirWidth) {
    const std::string format(1000, 'a');
    const std::string model(1000, 'm');
    // The extra last byte holds '#' and must survive, so at most DATE_LABEL_SIZE - 1 characters
    // plus a terminator are written.
    std::vector<char> buf(DATE_LABEL_SIZE + 1, '#');
    const Date d = make(2026, 12, 7, 12);
    ASSERT_EQ(0, DATE_format_label(buf.data(), format.c_str(), 0, nullptr, &d));
    EXPECT_EQ(std::string(DATE_LABEL_SIZE - 1, 'a'), buf.data());
    EXPECT_EQ('#', buf[DATE_LABEL_SIZE]);

    std::fill(buf.begin(), buf.end(), '#');
    // Repeated model names are cut at the same width as plain format text.
    ASSERT_EQ(0, DATE_format_label(buf.data(), "%x%x", 0, model.c_str(), &d));
    EXPECT_EQ(DATE_LABEL_SIZE - 1, static_cast<int>(std::strlen(buf.data())));
    EXPECT_EQ('#', buf[DATE_LABEL_SIZE]);

    std::fill(buf.begin(), buf.end(), '#');
    ASSERT_EQ(0, DATE_make_label_for_time_mod(12, model.c_str(), &d, buf.data()));
    EXPECT_EQ(DATE_LABEL_SIZE - 1, static_cast<int>(std::strlen(buf.data())));
    EXPECT_EQ('#', buf[DATE_LABEL_SIZE]);

    std::vector<char> small(DATE_STR_SIZE + 1, '#');
    // A -11 hour zone turns 23:59Z into 12:59 PM the same day; with the bracketed UTC time this
    // label must still fit DATE_STR_SIZE.
    DATE_set_TZ("-ABCD:-11");
    Date wide = make(2026, 12, 27, 23, 59);
    ASSERT_EQ(0, DATE_make_label(&wide, small.data()));
    EXPECT_STREQ("12:59 PM ABCD [2359Z] 27 DEC 26", small.data());
    EXPECT_EQ('#', small[DATE_STR_SIZE]);
}

TEST_F(DateTest, ForecastLabelsFromSeconds) {
    struct Case {
        const char* name;
        long fhour;
        int model;
        int64_t secs;
        int result;
        const char* expected;
    };
    // The model number selects the name shown, with an unknown number giving an empty name; a zero
    // time returns -1 but still writes the forecast and model part; for the qualified number only
    // the hour of the time is used, so the extra 1800 seconds do not show.
    const Case cases[] = {
        {"forecast", 12, 89, kDec7_2026, 0, "12 hour NGM valid 12Z MON  7 DEC 26"},
        {"analysis", 0, 89, kDec7_2026, 0, "NGM analysis for 00Z  7 DEC 26"},
        {"no time", 0, 89, 0, -1, "NGM analysis"},
        {"no time, forecast", 12, 89, 0, -1, "12 hour NGM"},
        {"period kind", 6012000, 89, kDec7_2026, 0, "12 hour NGM analysis valid 00Z  7 DEC 26"},
        {"no forecast time", M, 89, kDec7_2026, 0, "NGM valid 00Z MON  7 DEC 26"},
        {"days", 803, 89, kDec7_2026, 0, "3 day NGM valid 00Z THU 10 DEC 26"},
        {"source-qualified model; the hour alone", 12, 7089, kDec7_2026 + 1800, 0,
         "12 hour ETA valid 12Z MON  7 DEC 26"},
        {"unknown model", 12, 5, kDec7_2026, 0, "12 hour  valid 12Z MON  7 DEC 26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[DATE_LABEL_SIZE];
        // The result code and the text are both checked, since failure still leaves partial text.
        EXPECT_EQ(c.result, DATE_make_label_for(c.fhour, c.model, c.secs, buf));
        EXPECT_STREQ(c.expected, buf);
    }
}

TEST_F(DateTest, ForecastLabelsFromDates) {
    struct Case {
        const char* name;
        long fhour;
        const char* model;
        Date date;
        const char* expected;
    };
    const Date midnight = make(2026, 12, 7, 0);
    // Forecast hours print without a leading zero (6Z) while analysis times keep it (00Z); an hour
    // outside 0 to 23 counts as 0; the valid time drops minutes, so 30 hours after 18:45 on 7
    // December prints 0Z on 9 December.
    const Case cases[] = {
        {"forecast", 12, "ETA", midnight, "12 hour ETA valid 12Z MON  7 DEC 26"},
        {"early hour has no zero", 6, "ETA", midnight, "6 hour ETA valid 6Z MON  7 DEC 26"},
        {"analysis", 0, "ETA", midnight, "ETA analysis for 00Z  7 DEC 26"},
        {"analysis, no model", 0, nullptr, midnight, "Analysis for 00Z  7 DEC 26"},
        {"analysis, no forecast time", M, "", midnight, "Analysis for 00Z  7 DEC 26"},
        {"no hour", 12, "", make(2026, 12, 7), "0.5 day  valid MON  7 DEC 26"},
        {"period kind", 6012000, nullptr, midnight, "12 hour Analysis valid 0Z  7 DEC 26"},
        {"period kind, no hour", 6012000, "ETA", make(2026, 12, 7),
         "0.5 day ETA analysis valid  7 DEC 26"},
        {"bad hour counts as 0", 12, "ETA", make(2026, 12, 7, 25),
         "12 hour ETA valid 12Z MON  7 DEC 26"},
        {"next day", 30, "ETA", make(2026, 12, 7, 18, 45),
         "30 hour ETA valid 0Z WED  9 DEC 26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[DATE_LABEL_SIZE];
        EXPECT_EQ(0, DATE_make_label_for_time_mod(c.fhour, c.model, &c.date, buf));
        EXPECT_STREQ(c.expected, buf);
    }
    char buf[DATE_LABEL_SIZE];
    // The numeric-model form gives the same text as the string form; 24 hours after midnight
    // Monday is Tuesday 8 December.
    EXPECT_EQ(0, DATE_make_label_for_time(24, 7089, &midnight, buf));
    EXPECT_STREQ("24 hour ETA valid 0Z TUE  8 DEC 26", buf);
}

TEST_F(DateTest, ValidTimeLabels) {
    struct Case {
        const char* name;
        long fhour;
        Date date;
        const char* expected;
    };
    // The forecast hour is added to the date: 12 hours after 18Z on the 7th is 6Z on the 8th; two
    // months after 7 December is 7 February 2027, and one month after 31 January clamps to 28
    // February since 2027 is not leap.
    const Case cases[] = {
        {"over midnight", 12, make(2026, 12, 7, 18), "6Z TUE  8 DEC 26"},
        {"no hour", 24, make(2026, 12, 7), "TUE  8 DEC 26"},
        {"no forecast time", M, make(2026, 12, 7, 18), "18Z MON  7 DEC 26"},
        {"days", 803, make(2026, 12, 7, 0), "0Z THU 10 DEC 26"},
        {"months", 902, make(2026, 12, 7, 0), "0Z SUN  7 FEB 27"},
        {"month end clamps", 901, make(2027, 1, 31, 0), "0Z SUN 28 FEB 27"},
        {"kind 6 adds the hour", 6006012, make(2026, 12, 7, 0), "12Z MON  7 DEC 26"},
        {"negative hour goes back", -6, make(2026, 12, 7, 3), "21Z SUN  6 DEC 26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[DATE_LABEL_SIZE];
        EXPECT_EQ(0, DATE_make_label_valid_time(c.fhour, &c.date, buf));
        EXPECT_STREQ(c.expected, buf);
    }
    // The display zone also applies to valid-time labels: 12Z at -5 hours is 7 AM.
    DATE_set_TZ("-EST:-5");
    char buf[DATE_LABEL_SIZE];
    const Date noon = make(2026, 12, 7, 12);
    DATE_make_label_valid_time(0, &noon, buf);
    EXPECT_STREQ("7 AM EST [12Z] MON  7 DEC 26", buf);
}

// ----------------------------------------------------- clock and messages

TEST_F(DateTest, CurrentTimeStringsUsePinnedClock) {
    char buf[DATE_STR_SIZE];
    EXPECT_EQ(0, DATE_get_current_str(buf));
    // Both strings come from the pinned clock, not the system clock.
    EXPECT_STREQ("26 DEC 07  12:34:56Z", buf);
    EXPECT_EQ(0, DATE_get_simple_current_str(buf));
    EXPECT_STREQ("07-12:34Z", buf);
    int64_t t = 0;
    EXPECT_EQ(kDec7_2026 + 45296, DATE_get_time(&t));
    EXPECT_EQ(kDec7_2026 + 45296, t);
    Date d{};
    DATE_get_current_gmdate(&d);
    EXPECT_EQ(2026, d.year);
    // jday is 334 days of January to November in non-leap 2026 plus 7, i.e. 341; wday 1 is Monday.
    EXPECT_EQ(341, d.jday);
    EXPECT_EQ(1, d.wday);
    EXPECT_EQ(56, d.sec);
    EXPECT_EQ("26 DEC 07  12:34:56Z", captured([] { DATE_print_current(M_PRINT); }));
    const Date p = make(2026, 12, 7, 6, 5, 4);
    EXPECT_EQ("2026/12/7 06:05:04\n", captured([&] { DATE_print(M_PRINT, &p); }));

    // The returned pointer is to one shared record, so a second call overwrites what the first
    // returned; seconds are set to 0.
    Date* s = DATE_to_struct(2026, 12, 7, 6, 5);
    EXPECT_EQ(2026, s->year);
    EXPECT_EQ(6, s->hour);
    EXPECT_EQ(0, s->sec);
    EXPECT_EQ(s, DATE_to_struct(1999, 1, 1, 0, 0));  // one record, overwritten
    EXPECT_EQ(1999, s->year);
}

// --------------------------------------------------- nominal time window

TEST_F(DateTest, WindowAroundTheNominalTime) {
    Date nominal = make(2026, 12, 7, 0, 5);
    // Nothing is printed because decode_hour is empty and no requested time is set.
    std::string out = captured([&] { DATE_set_datim(&nominal); });
    EXPECT_EQ("", out);
    struct Case {
        int hhmm, inside;
    };
    // With the default window of 15 minutes before and 10 after 00:05, 23:50 and 00:15 are inside
    // while 23:49 and 00:16 are not; the window wraps over midnight, and M is never inside.
    const Case cases[] = {{2355, 1}, {2350, 1}, {2349, 0}, {5, 1},   {15, 1},
                          {16, 0},   {100, 0},  {1200, 0}, {M, 0},   {2300, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hhmm);
        EXPECT_EQ(c.inside, DATE_chk_range(c.hhmm));
    }
    // At M_DEBUG the check also writes a trace line, which is captured here.
    EXPECT_EQ("2355 -600 -900-600 = 1\n", captured([] { DATE_chk_range(2355); }));
    // A window of 60 minutes either side makes 23:10, 55 minutes before 00:05, inside.
    DATE_set_range(-60, 60);
    EXPECT_EQ(1, DATE_chk_range(2310));
    Date back{};
    DATE_get_datim(&back);
    EXPECT_EQ(5, back.min);
}

TEST_F(DateTest, DecodeHourResource) {
    struct Case {
        const char* value;
        Date nominal;
        int hour, min, before, after;
        const char* printed;
    };
    const Date at14 = make(2026, 12, 7, 14, 20);
    // Each value sets the hour, minute and optional window offsets; ":" alone keeps the nominal
    // time and prints only the range; "cu" takes the nominal hour with minute 0 unless a minute
    // follows; unparseable text keeps everything and prints nothing.
    const Case cases[] = {
        {"12:30-20+5", at14, 12, 30, -20, 5,
         "Decoding for: 12:30Z\nDecoding range: -20 +5 mins\n"},
        {"12:30", at14, 12, 30, -15, 10, "Decoding for: 12:30Z\n"},
        {"6", at14, 6, 0, -15, 10, "Decoding for: 06:00Z\n"},
        {"-6", at14, 12, 0, -15, 10, "Decoding for: 12:00Z\n"},
        {"-306", at14, 15, 0, -15, 10, "Decoding for: 15:00Z\n"},
        {"18-30+30", at14, 18, 0, -30, 30,
         "Decoding for: 18:00Z\nDecoding range: -30 +30 mins\n"},
        {":-30+40", at14, 14, 20, -30, 40, "Decoding range: -30 +40 mins\n"},
        {"CU:cu-5+5", at14, 14, 20, -5, 5, "Decoding for: 14:20Z\nDecoding range: -5 +5 mins\n"},
        {"cu", at14, 14, 0, -15, 10, "Decoding for: 14:00Z\n"},
        {"cu-3", make(2026, 12, 7, 2, 10), 23, 10, -15, 10, "Decoding for: 23:10Z\n"},
        {"cu-3-20+5", at14, 11, 20, -20, 5,
         "Decoding for: 11:20Z\nDecoding range: -20 +5 mins\n"},
        {"cu-20+5", at14, 14, 0, -20, 5, "Decoding for: 14:00Z\nDecoding range: -20 +5 mins\n"},
        {"cu:45", at14, 14, 45, -15, 10, "Decoding for: 14:45Z\n"},
        {"junk", at14, 14, 20, -15, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The state is reset per case so a window from one case cannot carry into the next.
        zor::date_detail::reset_state();
        RES_put("decode_hour", c.value);
        Date n = c.nominal;
        EXPECT_EQ(c.printed, captured([&] { DATE_set_datim(&n); }));
        Date got{};
        DATE_get_datim(&got);
        EXPECT_EQ(c.hour, got.hour);
        EXPECT_EQ(c.min, got.min);
        // The window edges are inside, one minute further is not.
        const auto hhmm = [&](int minutes) {
            // Converts minutes from the decode time into hhmm modulo a day; for 00:05 and -15 the
            // sum is -10, which wraps to 1430 and gives 2350.
            const int t = ((c.hour * 60 + c.min + minutes) % 1440 + 1440) % 1440;
            return t / 60 * 100 + t % 60;
        };
        // Both edges are inclusive, so the window is checked at the edge and one minute past it on
        // each side.
        EXPECT_EQ(1, DATE_chk_range(hhmm(c.before)));
        EXPECT_EQ(0, DATE_chk_range(hhmm(c.before - 1)));
        EXPECT_EQ(1, DATE_chk_range(hhmm(c.after)));
        EXPECT_EQ(0, DATE_chk_range(hhmm(c.after + 1)));
    }
}

// "cu-X" moves the nominal date itself, so its day follows over midnight.
TEST_F(DateTest, DecodeHourMovesTheNominalDateBack) {
    // "cu-3" moves the nominal date three hours back, so 02:10 on the 7th becomes 23:10 on the
    // 6th.
    RES_put("decode_hour", "cu-3");
    Date n = make(2026, 12, 7, 2, 10);
    captured([&] { DATE_set_datim(&n); });
    Date got{};
    DATE_get_datim(&got);
    EXPECT_EQ(2026, got.year);
    EXPECT_EQ(12, got.month);
    EXPECT_EQ(6, got.day);
    EXPECT_EQ(23, got.hour);
    EXPECT_EQ(10, got.min);
}

// The requested time of the file set applies when "decode_hour" is empty,
// with the same rounding of negative values.
TEST_F(DateTest, RequestedTimeOfFileSet) {
    struct Case {
        Date request;
        int hour, min;
    };
    // A requested hour of -6 gives 12:20, the same hour as the "-6" decode_hour case; a requested
    // hour keeps the nominal minute unless a minute is also given, and no requested hour keeps the
    // nominal time.
    const Case cases[] = {
        {make(M, M, M, 6, 30), 6, 30},
        {make(M, M, M, -6, M), 12, 20},
        {make(M, M, M, M, M), 14, 20},
        {make(M, M, M, 9, M), 9, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.hour);
        // The requested time takes effect on the next DATE_set_datim, which reads it, so it is set
        // first.
        FILE_set_time(&c.request);
        Date n = make(2026, 12, 7, 14, 20);
        DATE_set_datim(&n);
        Date got{};
        DATE_get_datim(&got);
        EXPECT_EQ(c.hour, got.hour);
        EXPECT_EQ(c.min, got.min);
    }
    // The requested time is cleared so later tests see the nominal time unchanged.
    FILE_reset_time();
}

}  // namespace

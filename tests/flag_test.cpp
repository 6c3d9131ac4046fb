// Run flags, plot elements and the conversion of resource texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mess_priv.h"
#include "resrc_priv.h"
#include "zor.h"
#include "zorresrc.h"

namespace {

class FlagTest : public ::testing::Test {
protected:
    // Resetting both before and after each case keeps flag words and plot elements set by one case
    // from reaching the next; after a reset, FLAG_get(0) reads FLAG_UNSET, as the first case
    // checks.
    void SetUp() override { zor::res::reset_flags(); }
    void TearDown() override { zor::res::reset_flags(); }
};

// Words -1, FLAG_NUM and 1000 lie outside 0..FLAG_NUM-1, so the int and long setters both return
// -1 and both getters read 0. The reset calls fill words with the given value, as checked on words
// 29 and 13.
TEST_F(FlagTest, WordsOutsideTheRangeAreRefused) {
    EXPECT_EQ(FLAG_UNSET, FLAG_get(0));
    for (int bad : {-1, FLAG_NUM, 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(-1, FLAG_set(bad, 5));
        EXPECT_EQ(-1, FLAG_setl(bad, 5));
        EXPECT_EQ(0, FLAG_get(bad));
        EXPECT_EQ(0, FLAG_getl(bad));
    }
    // 1L << 40 = 1099511627776 does not fit in an int, so FLAG_getl can return it whole only if
    // the word is stored as a long.
    EXPECT_EQ(0, FLAG_setl(29, 1L << 40));
    EXPECT_EQ(1L << 40, FLAG_getl(29));
    // A value set through the int setter reads back unchanged through the long getter, sign
    // included.
    EXPECT_EQ(0, FLAG_set(0, -3));
    EXPECT_EQ(-3, FLAG_getl(0));
    EXPECT_EQ(0, FLAG_reset(7));
    EXPECT_EQ(7, FLAG_get(29));
    EXPECT_EQ(0, FLAG_resetl(-9999));
    EXPECT_EQ(-9999, FLAG_get(13));
}

// FLAG_batch answers 1 for any batch word above zero, while FLAG_get still returns the stored 2; a
// word of 0 reads as off again.
TEST_F(FlagTest, BatchAndHelpAreOnAboveZero) {
    EXPECT_EQ(0, FLAG_batch());
    EXPECT_EQ(0, FLAG_help());
    FLAG_set_batch(2);
    EXPECT_EQ(1, FLAG_batch());
    EXPECT_EQ(2, FLAG_get(FLAG_BATCH));
    FLAG_set_batch(0);
    EXPECT_EQ(0, FLAG_batch());
    FLAG_set(FLAG_HELP, 1);
    EXPECT_EQ(1, FLAG_help());
}

// Collects the plot elements in index order, so a case compares the whole plot state in one
// vector; the expected vectors below have 13 entries.
std::vector<int> plot_entries() {
    std::vector<int> v;
    for (int i = 0; i < PLOT_NUM; ++i) v.push_back(FLAG_getplot(i));
    return v;
}

// In every expected vector, entry 0 is the sum of entries 1..6 and entry 12 is the sum of entries
// 0..11. For "one corner off", type 3 clears entry 3, so entry 0 = 1+1+0+1+1+1 = 5 and entry 12 =
// 5 + 5 + 5 = 15. Type 0 sets entries 0..6, type 12 sets all of them, and type 8 sets entry 8
// only.
TEST_F(FlagTest, PlotElementsKeepTheirSums) {
    struct Case {
        const char* name;
        int type, value;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"one corner off", 3, 0, {5, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 15}},
        {"all text off", 0, 0, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 5}},
        {"everything off", 12, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"everything on", 12, 1, {6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 17}},
        {"map off", 8, 0, {6, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from every entry at 1, sums included, so it shows both the entry it
        // changed and the sums that were recomputed.
        FLAG_resetplot(1);
        EXPECT_EQ(0, FLAG_setplot(c.type, c.value));
        EXPECT_EQ(c.expected, plot_entries());
    }
    FLAG_resetplot(1);
    // Types 13 and -1 lie outside 0..12 and are refused with -1. Index 13 reads as 0, and the
    // refusals leave all 13 entries at the reset's 1, sums unrecomputed.
    EXPECT_EQ(-1, FLAG_setplot(13, 0));
    EXPECT_EQ(-1, FLAG_setplot(-1, 0));
    EXPECT_EQ(0, FLAG_getplot(13));
    EXPECT_EQ(std::vector<int>(PLOT_NUM, 1), plot_entries());
}

// In these expectations, a list whose first word is unsigned (such as "map") first clears every
// entry, while "+" and "-" words switch only their own element. Names match without regard to case
// ("+MAP"), and an unknown word is skipped. So "text_ul,bord,bogus" turns on entries 1 and 11,
// giving entry 0 = 1 and entry 12 = 3.
TEST_F(FlagTest, DrawListsTurnElementsOnAndOff) {
    struct Case {
        const char* text;
        int start;  // every entry before the conversion
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"map,grid", 1, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 2}},
        {"-map", 1, {6, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 16}},
        {"+text", 0, {6, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 13}},
        {"data,-text", 1, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"none,+MAP", 1, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"-all", 0, {6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 17}},
        {"+none", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"-sum,-text_lr", 1, {5, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 14}},
        {"text_ul,bord,bogus", 1, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3}},
        {"+bogus", 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The start value fills every entry, sums included. In "+bogus", nothing is switched and
        // all 13 entries stay at 1, which shows the sums are left as they were when no element
        // changes.
        FLAG_resetplot(c.start);
        EXPECT_EQ(1, RES_conv_data(c.text, nullptr, CV_draw));
        EXPECT_EQ(c.expected, plot_entries());
    }
}

// Keywords match without regard to case ("REUSE", "NONE"), and several words can map to one value
// ("over" and "recalc" both give 1). Text that matches no keyword, such as "append" or "hod",
// leaves the word at FLAG_UNSET while the conversion still returns 1. For devices, an empty name
// before a comma gives the same 1 as "x11".
TEST_F(FlagTest, KeywordFlags) {
    struct Case {
        DEF_convert cvt;
        const char* text;
        int word;
        long expected;  // FLAG_UNSET: left unchanged
    };
    const Case cases[] = {
        {CV_file_param, "use", FLAG_FILE_PARAM, 3},     {CV_file_param, "REUSE", FLAG_FILE_PARAM, 3},
        {CV_file_param, "over", FLAG_FILE_PARAM, 1},    {CV_file_param, "recalc", FLAG_FILE_PARAM, 1},
        {CV_file_param, "App", FLAG_FILE_PARAM, 2},     {CV_file_param, "append", FLAG_FILE_PARAM, FLAG_UNSET},
        {CV_plot_type, "raw", FLAG_PLOT_TYPE, 0},       {CV_plot_type, "NONE", FLAG_PLOT_TYPE, 99},
        {CV_plot_type, "gvalue", FLAG_PLOT_TYPE, 17},   {CV_plot_type, "ndln", FLAG_PLOT_TYPE, 14},
        {CV_plot_type, "stream", FLAG_PLOT_TYPE, 23},   {CV_plot_type, "number", FLAG_PLOT_TYPE, 54},
        {CV_plot_type, "stuve", FLAG_PLOT_TYPE, 61},    {CV_plot_type, "hodo", FLAG_PLOT_TYPE, 69},
        {CV_plot_type, "hod", FLAG_PLOT_TYPE, FLAG_UNSET},
        {CV_device, "p,plotfile", FLAG_DEVICE, 4},      {CV_device, "x11", FLAG_DEVICE, 1},
        {CV_device, "Hp", FLAG_DEVICE, 5},              {CV_device, "q", FLAG_DEVICE, 5},
        {CV_device, "meta", FLAG_DEVICE, 3},            {CV_device, "W", FLAG_DEVICE, 6},
        {CV_device, ",", FLAG_DEVICE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Clearing before each case keeps an earlier case's value from satisfying a FLAG_UNSET
        // expectation.
        zor::res::reset_flags();
        // A destination is passed because device conversion returns 0 and changes nothing without
        // one (see the next test); for other keyword kinds it is only a place to write.
        char* rest = nullptr;
        EXPECT_EQ(1, RES_conv_data(c.text, &rest, c.cvt));
        EXPECT_EQ(c.expected, FLAG_getl(c.word));
    }
}

// The device name is read up to its first comma, and rest is set to point into the caller's own
// text just past that comma, so here it sees "plot.ps,x". A name with no comma leaves rest
// untouched at nullptr.
TEST_F(FlagTest, DeviceListKeepsTheRestForTheCaller) {
    const char* text = "p,plot.ps,x";
    char* rest = nullptr;
    EXPECT_EQ(1, RES_conv_data(text, &rest, CV_device));
    EXPECT_EQ(text + 2, rest);  // the caller's text, commas kept
    rest = nullptr;
    RES_conv_data("x11", &rest, CV_device);
    EXPECT_EQ(nullptr, rest);
    // Without a destination there is nothing to convert: the device word
    // stays as it was.
    zor::res::reset_flags();
    EXPECT_EQ(0, RES_conv_data("m,plot.ps", nullptr, CV_device));
    EXPECT_EQ(FLAG_UNSET, FLAG_get(FLAG_DEVICE));
    // A null or empty device name is accepted with 1 here.
    EXPECT_EQ(1, RES_set_device(nullptr));
    EXPECT_EQ(1, RES_set_device(""));
}

// CV_batch turns batch on even for the text "no", and CV_help accepts a null text. Both
// conversions ignore what they are given.
TEST_F(FlagTest, BatchAndHelpIgnoreTheText) {
    EXPECT_EQ(1, RES_conv_data("no", nullptr, CV_batch));
    EXPECT_EQ(1, FLAG_batch());
    EXPECT_EQ(1, RES_conv_data(nullptr, nullptr, CV_help));
    EXPECT_EQ(1, FLAG_help());
}

// A null text counts as true. Empty or unknown words, including the single letter "y", return 1
// but leave the destination at its 7. A missing destination returns 0 even for a valid word.
TEST_F(FlagTest, Booleans) {
    struct Case {
        const char* text;
        int expected;  // 7: unchanged
    };
    const Case cases[] = {{nullptr, 1}, {"", 7},    {"true", 1}, {"ON", 1},   {"Yes", 1},
                          {"false", 0}, {"OFF", 0}, {"no", 0},   {"maybe", 7}, {"y", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        int b = 7;
        EXPECT_EQ(1, RES_conv_data(c.text, &b, CV_bool));
        EXPECT_EQ(c.expected, b);
    }
    EXPECT_EQ(0, RES_conv_data("true", nullptr, CV_bool));
    EXPECT_EQ(0, RES_conv_data(nullptr, nullptr, CV_bool));
}

// In these rows, int and float read a "0x" prefix as hex (0x1F = 31, 0XfF = 255), while short,
// long and color stop at the x and give 0. Short and long refuse any sign and keep 77, where the
// others accept it. Every integer form stops at the first non-digit ("12abc" gives 12, "2.5" gives
// 2). On overflow each clamps to its own limit, and "1e39" is read as the integer 1 but as
// HUGE_VALF for float.
TEST_F(FlagTest, Numbers) {
    struct Case {
        const char* text;
        int i;     // CV_int, 77 unchanged
        short s;   // CV_short
        long l;    // CV_long
        float f;   // CV_float
        long c;    // CV_color
    };
    const Case cases[] = {
        {"42", 42, 42, 42, 42.0f, 42},
        {"0x1F", 31, 0, 0, 31.0f, 0},
        {"0XfF", 255, 0, 0, 255.0f, 0},
        {"-12", -12, 77, 77, -12.0f, -12},
        {"+7", 7, 77, 77, 7.0f, 7},
        {"12abc", 12, 12, 12, 12.0f, 12},
        {"2.5", 2, 2, 2, 2.5f, 2},
        {"abc", 77, 77, 77, 0.0f, 0},
        {"-", 77, 77, 77, 0.0f, 0},
        {"99999999999999999999", 2147483647, 32767, 9223372036854775807L, 1e20f, 9223372036854775807L},
        {"-99999999999", -2147483647 - 1, 77, 77, -99999999999.0f, -99999999999L},
        {"1e39", 1, 1, 1, HUGE_VALF, 1},
        {"-1e39", -1, 77, 77, -HUGE_VALF, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int i = 77;
        short s = 77;
        long l = 77;
        float f = 77;
        long col = 77;
        // The same text goes through all five conversions, so each row shows side by side how the
        // forms differ on one input.
        EXPECT_EQ(1, RES_conv_data(c.text, &i, CV_int));
        EXPECT_EQ(1, RES_conv_data(c.text, &s, CV_short));
        EXPECT_EQ(1, RES_conv_data(c.text, &l, CV_long));
        EXPECT_EQ(1, RES_conv_data(c.text, &f, CV_float));
        EXPECT_EQ(1, RES_conv_data(c.text, &col, CV_color));
        EXPECT_EQ(c.i, i);
        EXPECT_EQ(c.s, s);
        EXPECT_EQ(c.l, l);
        EXPECT_FLOAT_EQ(c.f, f);
        EXPECT_EQ(c.c, col);
    }
}

// A null text or a null destination returns 0 without writing, and for CV_path a null destination
// is enough to get 0.
TEST_F(FlagTest, NothingToConvert) {
    int i = 5;
    EXPECT_EQ(0, RES_conv_data(nullptr, &i, CV_int));
    EXPECT_EQ(0, RES_conv_data("3", nullptr, CV_int));
    EXPECT_EQ(0, RES_conv_data("/x", nullptr, CV_path));
    EXPECT_EQ(5, i);
    // These conversions return 1 for any input yet never write through the int destination, so i
    // keeps its 5.
    for (DEF_convert cvt : {CV_none, CV_strings, CV_current, CV_name, CV_ingestor}) {
        SCOPED_TRACE(cvt);
        EXPECT_EQ(1, RES_conv_data("3", &i, cvt));
        EXPECT_EQ(5, i);
    }
    // Conversions that need no destination still need a text.
    FLAG_resetplot(1);
    // Draw lists and plot types take no destination, but a null text still returns 0 and leaves
    // plot entry 8 and the plot-type word as they were.
    EXPECT_EQ(0, RES_conv_data(nullptr, nullptr, CV_draw));
    EXPECT_EQ(1, FLAG_getplot(8));
    EXPECT_EQ(0, RES_conv_data(nullptr, nullptr, CV_plot_type));
    EXPECT_EQ(FLAG_UNSET, FLAG_get(FLAG_PLOT_TYPE));
}

// The message level is process state outside the flags the fixture resets, so it is cleared both
// before and after here. "warn" yields level 0xFF and marks the level as set, and a later null
// text returns 0 and keeps that level.
TEST_F(FlagTest, MessageSettingGoesToTheMessageLevel) {
    zor::detail::mess_reset();
    EXPECT_EQ(1, RES_conv_data("warn", nullptr, CV_mess));
    EXPECT_EQ(0xFFu, MESS_get());
    EXPECT_EQ(1, MESS_check_set());
    EXPECT_EQ(0, RES_conv_data(nullptr, nullptr, CV_mess));
    EXPECT_EQ(0xFFu, MESS_get());
    zor::detail::mess_reset();
}

// Path results end in exactly one slash ("/data/grids" gains one, "/data/" keeps its own), and
// "NONE" in either case gives an empty string. Only non-empty results are freed here, so the empty
// result is treated as not owned by the caller.
TEST_F(FlagTest, TextsAndPaths) {
    const char* store_text = "value";
    char* ref = nullptr;
    EXPECT_EQ(1, RES_conv_data(store_text, &ref, CV_string));
    EXPECT_EQ(store_text, ref);  // no copy

    struct PathCase { const char* text; const char* expected; };
    const PathCase paths[] = {{"/data/grids", "/data/grids/"}, {"/data/", "/data/"},
                              {"NONE", ""}, {"none", ""}, {"rel", "rel/"}};
    for (const auto& c : paths) {
        SCOPED_TRACE(c.text);
        char* path = nullptr;
        EXPECT_EQ(1, RES_conv_data(c.text, &path, CV_path));
        ASSERT_NE(nullptr, path);
        EXPECT_STREQ(c.expected, path);
        if (path[0] != '\0') free(path);
    }

    // The copy stops at the buffer size; the byte past it is untouched.
    std::vector<char> buf(RES_STRCPY_LEN + 1, '#');
    const std::string long_text(1000, 'a');
    // For the 1000-character text, the buffer receives RES_STRCPY_LEN - 1 letters and then a
    // terminator, and the '#' placed one past the buffer shows that nothing was written beyond it.
    EXPECT_EQ(1, RES_conv_data(long_text.c_str(), buf.data(), CV_strcpy));
    EXPECT_EQ(std::string(RES_STRCPY_LEN - 1, 'a'), std::string(buf.data()));
    EXPECT_EQ('#', buf[RES_STRCPY_LEN]);
    // A short text fits whole and overwrites the earlier long copy, terminator included.
    EXPECT_EQ(1, RES_conv_data("short", buf.data(), CV_strcpy));
    EXPECT_STREQ("short", buf.data());
}

// CV_region and CV_domain both fill the caller's Domain from the name "us", giving centre latitude
// 39 and longitude -97, and both set flag word 5 to 2.
TEST_F(FlagTest, DomainsAreDecodedIntoTheCallersRecord) {
    for (DEF_convert cvt : {CV_region, CV_domain}) {
        SCOPED_TRACE(cvt);
        Domain dom;
        DOM_init(&dom);
        EXPECT_EQ(1, RES_conv_data("us", &dom, cvt));
        EXPECT_EQ(2, FLAG_get(5));  // found by name
        EXPECT_FLOAT_EQ(39.0f, dom.clat);
        EXPECT_FLOAT_EQ(-97.0f, dom.clon);
    }
}

// A leading "#" reads an absolute date as yyyymmddhh with optional mm and stops at the first
// non-digit, so "#2004x315" keeps only the year. Without "#", the last two digits are the hour and
// the digits before them are the day, then the month: "031512" gives month 3, day 15, hour 12, and
// "512" gives day 5, hour 12. "d" marks a day count ("2d3:30"), a ":" part gives minutes, and a
// leading minus applies to the hour or, when there is no hour or it is 0, to the minutes.
TEST_F(FlagTest, HourForms) {
    constexpr int U = FLAG_UNSET;
    struct Case {
        const char* text;
        int year, month, day, hour, min;
    };
    const Case cases[] = {
        {"#2004031512", 2004, 3, 15, 12, U},
        {"#200403151230", 2004, 3, 15, 12, 30},
        {"#2004", 2004, U, U, U, U},
        {"#2004x315", 2004, U, U, U, U},
        {"#", U, U, U, U, U},
        {"031512", U, 3, 15, 12, U},
        {"1512", U, U, 15, 12, U},
        {"512", U, U, 5, 12, U},
        {"2d3:30", U, U, 2, 3, 30},
        {"2d", U, U, 2, U, U},
        {":30", U, U, U, U, 30},
        {"-:30", U, U, U, U, -30},
        {"-3", U, U, U, -3, U},
        {"-0:30", U, U, U, U, -30},
        {"12:05", U, U, U, 12, 5},
        {"7", U, U, U, 7, U},
        {"abcdef", U, U, U, U, U},
        {"x", U, U, U, U, U},
        {"", U, U, U, U, U},
        {"99999999999:1", U, U, U, 2147483647, 1},
        {"-:-2147483648", U, U, U, U, 2147483647},
        {"-0:-99999999999", U, U, U, U, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Date d = zor::res::decode_hour(c.text);
        EXPECT_EQ(c.year, d.year);
        EXPECT_EQ(c.month, d.month);
        EXPECT_EQ(c.day, d.day);
        EXPECT_EQ(c.hour, d.hour);
        EXPECT_EQ(c.min, d.min);
    }
    // The conversion hands the date to the file set.
    EXPECT_EQ(1, RES_conv_data("031512", nullptr, CV_hour));
    Date got{};
    FILE_get_time(&got);
    EXPECT_EQ(3, got.month);
    EXPECT_EQ(15, got.day);
    EXPECT_EQ(12, got.hour);
    FILE_reset_time();
}

}  // namespace

// Sounding listings: station lines, level tables and the two-column layout,
// compared byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zorupa.h"
#include "mess_priv.h"
#include "support.h"

namespace zor::detail {
// Internal hooks beside the public interface: ua_tool_miss_dash reports the flag that
// UPA_set_miss_dash raises. ua_tool_reset runs in SetUp and TearDown, so MissDashFlag can expect 0
// at the start of the test.
int ua_tool_miss_dash();
void ua_tool_reset();
}  // namespace zor::detail

namespace {

using zor::test::captured;

// Missing-value marker. The listings print it as -9999.0 in float columns and -9999 in integer
// columns, as the mandatory-table case shows.
constexpr float M = -9999.0f;

// Every level of the man, sig and wnd tables and every location field starts missing, so a test
// sets only what it checks. Value-initialisation leaves the id empty and the level counts at 0.
UPA_report empty_report() {
    UPA_report r{};
    for (auto& l : r.man) l = {M, M, M, M, M, M};
    for (auto& l : r.sig) l = {M, M, M, M, M, M};
    for (auto& l : r.wnd) l = {M, M, M, M, M, M};
    r.wmo = -9999;
    r.lat = r.lon = r.elev = M;
    return r;
}

class UaTool : public ::testing::Test {
protected:
    void SetUp() override {
        zor::detail::mess_reset();
        zor::detail::ua_tool_reset();
        // Turns on the kinds the listings are printed under; the tests print with M_PRINT, so
        // without it the captured text would be empty.
        MESS_set(0, M_DEBUG | M_PRINT | M_OUT1);
    }
    void TearDown() override {
        zor::detail::mess_reset();
        zor::detail::ua_tool_reset();
    }
};

// The date and station lines are printed every time. The WMO, latitude, longitude and elevation
// lines appear only once those fields no longer hold the missing marker.
TEST_F(UaTool, LocateLeavesOutMissingValues) {
    UPA_report r = empty_report();
    std::snprintf(r.id, sizeof r.id, "PIT");
    UPA_set_datim("12Z 7 DEC 26");
    EXPECT_EQ("Date:12Z 7 DEC 26\nStation: PIT\n", captured([&] { UPA_print_locate(M_PRINT, &r); }));
    r.wmo = 72520;
    r.lat = 40.53f;
    r.lon = -80.22f;
    r.elev = 360.0f;
    EXPECT_EQ("Date:12Z 7 DEC 26\nStation: PIT\nWMO ident:  72520\nLatitude:   40.53\nLongitude: -80.22\n"
              "Elevation: 360.00\n",
              captured([&] { UPA_print_locate(M_PRINT, &r); }));
}

// A 100-character date text is stored cut to 39 characters, and UPA_get_datim returns the cut
// text.
TEST_F(UaTool, DateTextIsBounded) {
    const std::string longer(100, 'x');
    UPA_set_datim(longer.c_str());
    EXPECT_EQ(std::string(39, 'x'), UPA_get_datim());
}

// Row 0 is tagged SFC, row 22 TROP and row 23 MWND, and row 3 has no tag. Rows left wholly missing
// (1, 2 and 4 to 21) are not listed at all.
TEST_F(UaTool, MandatoryTableTagsSurfaceTropopauseAndMaximumWind) {
    UPA_report r = empty_report();
    std::snprintf(r.id, sizeof r.id, "PIT");
    r.wmo = 72520;
    r.lat = 40.53f;
    r.lon = -80.22f;
    r.man[0] = {978, 360, 12.4f, 8.1f, 230, 10};
    r.man[3] = {850, 1512, 6.2f, M, 250, 25};   // no dew point: printed as -9999
    r.man[22] = {215, 11500, -56.5f, M, M, M};
    r.man[23] = {250, 10400, M, M, 270, 95};
    const std::string want =
        "STA:   PIT WMO: 72520 LAT:   40.53 LON:  -80.22\n"
        "     Press    Height   Temp    Dewpt     Dir    Spd\n"
        "SFC   978.0      360     12.4     8.1     230     10\n"
        "      850.0     1512      6.2 -9999.0     250     25\n"
        "TROP  215.0    11500    -56.5 -9999.0   -9999  -9999\n"
        "MWND  250.0    10400  -9999.0 -9999.0     270     95\n";
    EXPECT_EQ(want, captured([&] { UPA_print_man(M_PRINT, &r); }));
}

// With n levels the left column takes the first (n+1)/2 and the right column the rest, read down
// and then across. For n = 5, 1000, 900 and 800 go left and 700 and 600 go right; n = 4 splits two
// and two; n = 0 leaves only the two header lines.
TEST_F(UaTool, SignificantLevelsSplitIntoTwoColumns) {
    struct Case {
        int n;
        const char* body;
    };
    const Case cases[] = {
        {0, ""},
        {1, "1000.0     10.0     5.0\n"},
        {5,
         "1000.0     10.0     5.0     700.0     -2.0    -7.0\n"
         " 900.0      6.0     1.0     600.0     -6.0   -13.0\n"
         " 800.0      2.0    -3.0\n"},
        {4,
         "1000.0     10.0     5.0     800.0      2.0    -3.0\n"
         " 900.0      6.0     1.0     700.0     -2.0    -7.0\n"},
    };
    const UPA_level levels[] = {
        {1000, M, 10, 5, M, M}, {900, M, 6, 1, M, M}, {800, M, 2, -3, M, M},
        {700, M, -2, -7, M, M}, {600, M, -6, -13, M, M},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        UPA_report r = empty_report();
        std::snprintf(r.id, sizeof r.id, "ABCDEFG");
        r.wmo = 1;
        r.lat = 0;
        r.lon = 0;
        // All five levels are stored in every case; numsig alone decides how many are listed.
        for (int i = 0; i < 5; ++i) r.sig[i] = levels[i];
        r.numsig = c.n;
        EXPECT_EQ(std::string("STA: ABCDEFG WMO: 00001 LAT:    0.00 LON:    0.00\n"
                              "Press    Temp    Dewpt     Press    Temp    Dewpt\n") + c.body,
                  captured([&] { UPA_print_sig(M_PRINT, &r); }));
    }
}

TEST_F(UaTool, WindTableAndEmptyLine) {
    UPA_report r = empty_report();
    std::snprintf(r.id, sizeof r.id, "OAX");
    r.wmo = 3;
    r.lat = 41.32f;
    r.lon = -96.37f;
    // With numwnd at 0 the wind table is its header followed by one empty line; the filled table
    // below ends with the same empty line.
    EXPECT_EQ("STA:   OAX WMO: 00003 LAT:   41.32 LON:  -96.37\n"
              "Height    Dir    Spd     Height    Dir    Spd\n\n",
              captured([&] { UPA_print_wnd(M_PRINT, &r); }));
    // Wind levels keep height, direction and speed in h, dir, spd.
    r.wnd[0] = {M, 0, M, M, 180, 10};
    r.wnd[1] = {M, 1000, M, M, 200, 15};
    r.wnd[2] = {M, 2000, M, M, 225, 30};
    r.numwnd = 3;
    EXPECT_EQ("STA:   OAX WMO: 00003 LAT:   41.32 LON:  -96.37\n"
              "Height    Dir    Spd     Height    Dir    Spd\n"
              "     0     180     10      2000     225     30\n"
              "  1000     200     15\n\n",
              captured([&] { UPA_print_wnd(M_PRINT, &r); }));
}

// numsig far past the array and a negative numwnd must not reach outside the tables. The negative
// count lists as an empty wind table: the header and then a blank line.
TEST_F(UaTool, CountsBeyondTheArraysAreClamped) {
    UPA_report r = empty_report();
    r.numsig = 100000;
    r.numwnd = -5;
    const std::string out = captured([&] { UPA_print_report(M_PRINT, &r); });
    EXPECT_NE(std::string::npos, out.find("Height    Dir    Spd     Height    Dir    Spd\n\n"));
}

TEST_F(UaTool, IdentifierWithoutEndStaysInItsField) {
    UPA_report r = empty_report();
    // The id has no terminating zero, so the listing has to stop at the end of the field. Filling
    // area with Z shows that no byte after the field is printed.
    std::memset(r.id, 'Q', sizeof r.id);
    std::memset(r.area, 'Z', sizeof r.area);  // the bytes after the field
    EXPECT_EQ("Date:\nStation: QQQQQQQQQQQ\n", captured([&] { UPA_print_locate(M_PRINT, &r); }));
    r.wmo = 1;
    r.lat = r.lon = 0;
    const std::string sta = "STA: QQQQQQQQQQQ WMO: 00001 LAT:    0.00 LON:    0.00\n";
    EXPECT_EQ(sta, captured([&] { UPA_print_sig(M_PRINT, &r); }).substr(0, sta.size()));
}

TEST_F(UaTool, KindFiltersTheListing) {
    UPA_report r = empty_report();
    MESS_set(0, M_PRINT);
    // Only M_PRINT is enabled, so a listing asked for under M_OUT2 prints nothing.
    EXPECT_EQ("", captured([&] { UPA_print_man(M_OUT2, &r); }));
}

TEST_F(UaTool, MissDashFlag) {
    // The flag starts cleared after ua_tool_reset; UPA_set_miss_dash returns 0 and raises it.
    EXPECT_EQ(0, zor::detail::ua_tool_miss_dash());
    EXPECT_EQ(0, UPA_set_miss_dash());
    EXPECT_EQ(1, zor::detail::ua_tool_miss_dash());
}

}  // namespace

// Coded-grid bulletins: every area's grid and the order in which its rows
// are stored (scripts/make_grd_fixtures.py, "bulletin_areas.txt"), and
// records cut short before their rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "grd_priv.h"
#include "support.h"
#include "zorgrd.h"

namespace {

// Area, centre latitude and longitude, and whether its rows are stored from
// the top row of the grid down.
struct AreaCase {
    int area;
    float clat, clon;
    bool top_down;
};
constexpr AreaCase kAreas[] = {
    {1, 55, -45, true},   {2, 55, -135, true},   {3, 55, 135, true},   {4, 55, 45, true},
    {5, 0, -45, false},   {6, 0, -135, false},   {7, 0, 135, false},   {8, 0, 45, false},
    {9, -55, -45, false}, {10, -55, -135, false}, {11, -55, 135, false}, {12, -55, 45, false},
};

TEST(GrdBulletin, EveryAreaWithItsCentreAndRowOrder) {
    int type = 0;
    const int fd = GRD_open(ZOR_TEST_DATA "/grd/bulletin_areas.txt", 0, &type);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GRD_TYPE_BULL, type);
    GRD_report r{};
    for (const auto& c : kAreas) {
        SCOPED_TRACE(c.area);
        int n = c.area;
        ASSERT_EQ(0, GRD_read(fd, &r, 0, &n));
        EXPECT_EQ(c.area + 70, r.type);
        EXPECT_EQ(PROJ_LATLON, r.domain.proj);
        EXPECT_FLOAT_EQ(c.clat, r.domain.clat);
        EXPECT_FLOAT_EQ(c.clon, r.domain.clon);
        ASSERT_EQ(19, r.domain.nx);
        ASSERT_EQ(15, r.domain.ny);
        // Row k of the bulletin lands on grid row 14 - k (top down) or k.
        for (int k = 0; k < 15; ++k) {
            const int row = c.top_down ? 14 - k : k;
            for (int i = 0; i < 19; ++i) {
                const float want = k == 0 ? 5000.f + i : static_cast<float>(c.area * 100 + k);
                ASSERT_FLOAT_EQ(want, r.grid[row * 19 + i]) << "bulletin row " << k << ", column " << i;
            }
        }
    }
    // Area 13 carries no grid.
    int n = 13;
    const std::string msg = zor::test::captured([&] { EXPECT_EQ(-1, GRD_read(fd, &r, 0, &n)); });
    EXPECT_NE(std::string::npos, msg.find("Bulletin area 13 carries no grid")) << msg;
    std::free(r.grid);
    GRD_close(fd);
}

// A file that ends inside a record's heading or packing groups is refused
// with the error the other grid readers print for a record cut short; a
// file with no further heading is the quiet end of the data.
TEST(GrdBulletin, RecordCutBeforeItsRowsIsRefused) {
    zor::test::TempDir tmp;
    struct Case {
        const char* name;
        const char* text;
        bool cut;
    } cases[] = {
        {"after the heading group", "GRID 0000\n07001", true},
        {"inside the groups after the heading", "GRID 0000\n07001 00000", true},
        {"inside the description", "GRID 0000\n07001 00000 11111 104 250", true},
        {"before the base", "GRID 0000\n07001 00000 11111 104 250 62612 71312 10001 24 31", true},
        {"before the first row", "GRID 0000\n07001 00000 11111 104 250 62612 71312 10001 24 31 273\n", true},
        {"no heading at all", "GRID 0000\n", false},
        {"garbage only", "GRID 0000\nNOT A BULLETIN\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zor::grd::reset_for_tests();
        const std::string file = tmp.write("cut.txt", c.text);
        int type = GRD_TYPE_BULL;
        const int fd = GRD_open(file.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        GRD_report r{};
        int n = 1;
        const std::string msg = zor::test::captured([&] { EXPECT_EQ(-1, GRD_read(fd, &r, 0, &n)); });
        GRD_close(fd);
        EXPECT_EQ(nullptr, r.grid);
        if (c.cut)
            EXPECT_NE(std::string::npos, msg.find("GRD_read: Grid record cut short")) << msg;
        else
            EXPECT_EQ(std::string::npos, msg.find("cut short")) << msg;
    }
}

}  // namespace

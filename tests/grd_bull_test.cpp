// Coded-grid bulletins: every area's grid and the order in which its rows
// are stored (scripts/make_grd_fixtures.py, "bulletin_areas.txt").
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace

// What a caller of GRD_read finds when a read fails: for every kind of grid
// file, a file cut short is refused with -1, an error is printed, and the
// report is exactly as the caller left it (its bytes and its values). The
// files are the fixtures of the readers, cut at a point inside a record.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "grd_priv.h"
#include "support.h"
#include "zorgrd.h"

namespace {

using zor::test::captured;
using zor::test::read_file;
using zor::test::TempDir;

const std::string kData = std::string(ZOR_TEST_DATA);

// A report holding a description and values that no reader would produce.
struct Report {
    GRD_report r{};
    Report() {
        r.type = 4242;
        r.source = 17;
        r.version = 9;
        std::strcpy(r.datim, "CALLER DATE");
        std::strcpy(r.info, "CALLER INFO");
        r.level = 123;
        r.var = 77;
        std::strcpy(r.units, "furlong");
        DOM_init(&r.domain);
        r.domain.nx = 2;
        r.domain.ny = 3;
        r.grid = static_cast<float*>(std::malloc(6 * sizeof(float)));
        for (int i = 0; i < 6; ++i) r.grid[i] = 0.25f * static_cast<float>(i) - 7.f;
    }
    ~Report() { std::free(r.grid); }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
};

class GrdRefusedRead : public ::testing::Test {
protected:
    void SetUp() override {
        zor::grd::reset_for_tests();
        // Errors only: whatever is captured was printed at error level.
        MESS_set(0, M_ERROR);
        MESS_set(-1, M_PRINT);
    }
    void TearDown() override {
        zor::grd::reset_for_tests();
        MESS_set(0, M_ERROR);
    }
};

// Reads grid `want` of file (as type) into a report the caller filled and
// checks the failure: -1, an error printed, the report untouched.
void expect_refused(const std::string& file, int type, int want, int rep_type) {
    int t = type;
    const int fd = GRD_open(file.c_str(), 0, &t);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(type, t);
    Report rep;
    GRD_report before;
    std::memcpy(&before, &rep.r, sizeof before);
    const std::vector<float> values(rep.r.grid, rep.r.grid + 6);
    int n = want;
    int res = 0;
    const std::string msg = captured([&] { res = GRD_read(fd, &rep.r, rep_type, &n); });
    GRD_close(fd);
    EXPECT_EQ(-1, res);
    EXPECT_FALSE(msg.empty());
    EXPECT_EQ(0, std::memcmp(&before, &rep.r, sizeof before));
    EXPECT_EQ(values, std::vector<float>(rep.r.grid, rep.r.grid + 6));
}

// The first `keep` bytes of a fixture, written in tmp.
std::string cut(const TempDir& tmp, const std::string& fixture, std::size_t keep) {
    const std::string bytes = read_file(kData + fixture);
    EXPECT_LT(keep, bytes.size()) << fixture;
    const std::string name = fixture.substr(fixture.rfind('/') + 1);
    return tmp.write(name, bytes.substr(0, keep));
}

// The position just after the n-th occurrence of text in a fixture.
std::size_t after(const std::string& fixture, const std::string& text, int n = 1) {
    const std::string bytes = read_file(kData + fixture);
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = bytes.find(text, i == 0 ? 0 : at + 1);
        EXPECT_NE(std::string::npos, at) << text;
    }
    return at + text.size();
}

TEST_F(GrdRefusedRead, FilesCutShortLeaveTheReportAlone) {
    TempDir tmp;
    struct Case {
        const char* name;
        std::string fixture;
        std::size_t keep;  // bytes of the fixture kept
        int type;
        int want;  // grid asked for (the ones before it are whole)
        int rep_type;
    } cases[] = {
        // Values end early; the records before are read on the way.
        {"text grid, values", "/grd/golden_text.zg", after("/grd/golden_text.zg", "1.23456775e+03\n", 2),
         GRD_TYPE_TEXT, 2, 0},
        {"text grid, values of a description-only read", "/grd/golden_text.zg",
         after("/grd/golden_text.zg", "1.23456775e+03\n", 2), GRD_TYPE_TEXT, 2, 1},
        // The record ends inside its domain line.
        {"text grid, domain", "/grd/golden_text.zg", after("/grd/golden_text.zg", "2-SFC TEMP\n7 2 96 3 1 0 0 11\n"),
         GRD_TYPE_TEXT, 2, 0},
        {"old text grid", "/grd/old_forms.zg", after("/grd/old_forms.zg", "1234.57\n"), GRD_TYPE_OLD, 1, 0},
        {"binary values", "/grd/golden_binary.zg", read_file(kData + "/grd/golden_binary.zg").size() - 6,
         GRD_TYPE_BINARY, 2, 0},
        {"grid index, reference", "/grd/index.zg4", after("/grd/index.zg4", "ps,60,-105,3,2,1.5,1.5\nA"),
         GRD_TYPE_INDEX, 1, 0},
        {"bulletin rows", "/grd/bulletin.txt", 400, GRD_TYPE_BULL, 1, 0},
        // A bulletin that ends inside its heading or packing groups.
        {"bulletin heading", "/grd/bulletin.txt", after("/grd/bulletin.txt", "07001 00000"), GRD_TYPE_BULL, 1, 0},
        {"bulletin packing", "/grd/bulletin.txt", after("/grd/bulletin.txt", "10001 24 31"), GRD_TYPE_BULL, 1, 0},
        {"GRIB edition 1", "/grib/bare_ed1.grb", 604 + 500, GRD_TYPE_GRIB, 2, 0},
        {"GRIB edition 2", "/grib/bare_ed2.grb", 675 + 600, GRD_TYPE_GRIB, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_refused(cut(tmp, c.fixture, c.keep), c.type, c.want, c.rep_type);
    }
}

// A netCDF file cut short is refused when it is opened; a record that
// claims more columns than the file has is refused by the read.
TEST_F(GrdRefusedRead, NetcdfRecordRefusedLeavesTheReportAlone) {
    TempDir tmp;
    const std::string whole = tmp / "whole.nc";
    {
        int t = GRD_TYPE_CDF;
        const int fd = GRD_open(whole.c_str(), 1, &t);
        ASSERT_GE(fd, 0);
        GRD_info info{};
        std::strcpy(info.datim, "12Z 13 DEC 26");
        DATE_init(&info.date);
        info.max_x = 40;
        info.max_y = 30;
        ASSERT_EQ(0, GRD_putinfo(fd, &info));
        GRD_report g{};
        std::strcpy(g.datim, "12Z 13 DEC 26");
        std::strcpy(g.info, "500 MB HEIGHT");
        DOM_init(&g.domain);
        g.domain.proj = 2;
        g.domain.nx = 40;
        g.domain.ny = 30;
        g.domain.dx = g.domain.dy = 1;
        std::vector<float> v(40 * 30, 5.f);
        g.grid = v.data();
        ASSERT_EQ(0, GRD_write(fd, &g, 0, 0));
        ASSERT_EQ(0, GRD_close(fd));
    }
    int id = -1;
    ASSERT_EQ(NC_NOERR, nc_open(whole.c_str(), NC_WRITE, &id));
    int nx = -1;
    ASSERT_EQ(NC_NOERR, nc_inq_varid(id, "nx", &nx));
    const size_t rec = 0;
    const short wide = 999;
    ASSERT_EQ(NC_NOERR, nc_put_var1_short(id, nx, &rec, &wide));
    ASSERT_EQ(NC_NOERR, nc_close(id));
    expect_refused(whole, GRD_TYPE_CDF, 0, 0);
}

// On success the report is replaced, and its old values array goes as a
// read in place would let it go.
TEST_F(GrdRefusedRead, SuccessReplacesTheReport) {
    struct Case {
        const char* name;
        std::string file;
        int rep_type;
        bool keeps_values;
    } cases[] = {
        {"text, values", kData + "/grd/golden_text.zg", 0, false},
        {"text, description", kData + "/grd/golden_text.zg", 1, false},
        {"bulletin, description", kData + "/grd/bulletin.txt", 1, false},
        {"GRIB, values", kData + "/grib/bare_ed2.grb", 0, false},
        {"GRIB, description", kData + "/grib/bare_ed2.grb", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int t = 0;
        const int fd = GRD_open(c.file.c_str(), 0, &t);
        ASSERT_GE(fd, 0);
        Report rep;
        float* const old = rep.r.grid;
        int n = 1;
        EXPECT_EQ(0, GRD_read(fd, &rep.r, c.rep_type, &n));
        GRD_close(fd);
        EXPECT_STRNE("CALLER INFO", rep.r.info);
        if (c.keeps_values) {
            EXPECT_EQ(old, rep.r.grid);
        } else if (c.rep_type == 0) {
            ASSERT_NE(nullptr, rep.r.grid);
            EXPECT_NE(-7.f, rep.r.grid[0]);
        } else {
            EXPECT_EQ(nullptr, rep.r.grid);
        }
    }
}

}  // namespace

// What a caller of UPA_read finds when a read fails: for every upper-air
// form, a station the file ends inside of is refused with -1 and an error,
// the end of the data with -1 and no message, and either way the report is
// exactly as the caller left it; the file reads right afterwards. The files
// are written at run time from two real soundings (the XML fixtures) and cut
// inside their second station.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support.h"
#include "zorupa.h"

namespace {

using zor::test::captured;
using zor::test::read_file;
using zor::test::TempDir;

const std::string kReal = std::string(ZOR_TEST_DATA) + "/upa_real/";

class UpaRefusedRead : public ::testing::Test {
protected:
    void SetUp() override {
        // Errors only: whatever is captured was printed at error level.
        MESS_set(0, M_ERROR);
        MESS_set(-1, M_PRINT);
    }
    void TearDown() override { MESS_set(0, M_ERROR); }
};

// Closes the upper-air file a test left open.
struct Open {
    int fd = -1;
    Open(const std::string& name, int type) {
        int t = type;
        fd = UPA_open(name.c_str(), 0, &t);
    }
    ~Open() {
        if (fd >= 0) UPA_close(fd);
    }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
};

// The one station of an XML fixture.
UPA_report sounding(const std::string& fixture) {
    UPA_report r{};
    const Open in(kReal + fixture, 51);
    EXPECT_GE(in.fd, 0) << fixture;
    EXPECT_EQ(0, UPA_read(in.fd, &r, 30, 0)) << fixture;
    return r;
}

// Writes the reports as a file of the type.
std::string write_file(const std::string& name, int type, const UPA_report* reps, int n) {
    int t = type;
    const int fd = UPA_open(name.c_str(), 1, &t);
    EXPECT_GE(fd, 0) << name;
    UPA_info info{};
    std::strcpy(info.datim, "00Z  5 MAY 99");
    DATE_init(&info.date);
    EXPECT_EQ(0, UPA_putinfo(fd, &info));
    for (int i = 0; i < n; ++i) EXPECT_EQ(0, UPA_write(fd, &reps[i], 30, i));
    EXPECT_EQ(0, UPA_close(fd));
    return name;
}

// A report no reader would produce, padding bytes included.
UPA_report callers_report() {
    UPA_report r;
    std::memset(&r, 0x5A, sizeof r);
    std::strcpy(r.id, "CALLER");
    r.numman = 3;
    r.numsig = 7;
    r.numwnd = 11;
    return r;
}

// Reads station `station` into the caller's report and checks the failure:
// -1, the report's bytes untouched; returns what was printed.
std::string refused(int fd, int station) {
    UPA_report rep = callers_report();
    const UPA_report before = rep;
    int res = 0;
    const std::string msg = captured([&] { res = UPA_read(fd, &rep, 30, station); });
    EXPECT_EQ(-1, res);
    EXPECT_EQ(0, std::memcmp(&before, &rep, sizeof rep));
    return msg;
}

// Station `station` read into the caller's report equals `want` byte for byte.
void reads_as(int fd, int station, const UPA_report& want) {
    UPA_report rep = callers_report();
    ASSERT_EQ(0, UPA_read(fd, &rep, 30, station));
    EXPECT_EQ(0, std::memcmp(&want, &rep, sizeof rep)) << rep.id;
}

struct Form {
    const char* name;
    int type;
    std::size_t trailer;  // bytes after the last station ("</zorupa>\n")
};
constexpr Form kForms[] = {
    {"short text", 1, 0}, {"long text", 2, 0},          {"full text", 3, 0},
    {"free text", 4, 0},  {"free text with station numbers", 5, 0},
    {"netCDF by station", 11, 0}, {"netCDF by report", 12, 0},
    {"binary", 41, 0},    {"XML", 51, 10},
};

bool text_form(int type) { return type >= 1 && type <= 5; }
bool cdf_form(int type) { return type == 11 || type == 12; }

TEST_F(UpaRefusedRead, StationCutShortIsAnErrorAndLeavesTheReportAlone) {
    const UPA_report two[2] = {sounding("oun_19990504_00.xml"), sounding("inl_20190130_12.xml")};
    for (const Form& f : kForms) {
        if (cdf_form(f.type)) continue;  // a netCDF file cut short does not open
        SCOPED_TRACE(f.name);
        TempDir tmp;
        // The second station starts where the file of the first one alone ends.
        const std::string one = read_file(write_file(tmp / "one", f.type, two, 1));
        const std::string both = read_file(write_file(tmp / "both", f.type, two, 2));
        ASSERT_GT(both.size(), one.size());
        const std::size_t start = one.size() - f.trailer;
        const std::string cut = tmp.write("cut", both.substr(0, start + (both.size() - one.size()) / 2));

        // Each station as the whole file gives it.
        UPA_report whole[2];
        {
            const Open in(tmp / "both", f.type);
            ASSERT_GE(in.fd, 0);
            for (int i = 0; i < 2; ++i) ASSERT_EQ(0, UPA_read(in.fd, &whole[i], 30, i));
            ASSERT_STRNE(whole[0].id, whole[1].id);
        }

        const std::string error = " station 1 is cut short\n";
        {
            const Open in(cut, f.type);
            ASSERT_GE(in.fd, 0);
            reads_as(in.fd, 0, whole[0]);
            EXPECT_NE(std::string::npos, refused(in.fd, 1).find(error));
            // Asked again, the station is refused again; the one before still reads.
            EXPECT_NE(std::string::npos, refused(in.fd, 1).find(error));
            reads_as(in.fd, 0, whole[0]);
        }
        // Asked first, with nothing read before it.
        const Open again(cut, f.type);
        ASSERT_GE(again.fd, 0);
        EXPECT_NE(std::string::npos, refused(again.fd, 1).find(error));
        reads_as(again.fd, 0, whole[0]);
    }
}

// Past the last station there is nothing to refuse: -1 without a message,
// the report untouched, and the stations before still read.
TEST_F(UpaRefusedRead, EndOfDataIsSilentAndLeavesTheReportAlone) {
    const UPA_report two[2] = {sounding("oun_19990504_00.xml"), sounding("inl_20190130_12.xml")};
    for (const Form& c : kForms) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string name = write_file(tmp / "both", c.type, two, 2);
        // Blank lines after the last station are not a station cut short.
        if (text_form(c.type)) tmp.write("both", read_file(name) + "\n  \n");
        const Open in(name, c.type);
        ASSERT_GE(in.fd, 0);
        UPA_report second;
        ASSERT_EQ(0, UPA_read(in.fd, &second, 30, 1));
        EXPECT_EQ("", refused(in.fd, 2));
        EXPECT_EQ("", refused(in.fd, 5));
        reads_as(in.fd, 1, second);
    }
}

}  // namespace

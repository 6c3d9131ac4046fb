// The zorgrid command on the shipped GRIB sample and on a text grid: the
// listing, values written as little-endian floats and as text, and its exit
// statuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "grd_priv.h"
#include "support.h"
#include "zorgrd.h"

namespace {

using zor::test::read_file;
using zor::test::TempDir;

const std::string kZorgrid = std::string(ZOR_BINARY_DIR) + "/zorgrid";
const std::string kSample = std::string(ZOR_EXAMPLES_DIR) + "/sample.grb";

struct RunResult {
    int status;
    std::string out;
};

RunResult run(const std::string& args, const std::string& env = {}) {
    RunResult r{-1, {}};
    FILE* p = popen((env + " " + kZorgrid + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t nl = s.find('\n', start);
        out.push_back(s.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

TEST(Zorgrid, ListsEveryGridOfTheSample) {
    const RunResult r = run(kSample);
    ASSERT_EQ(0, r.status) << r.out;
    const auto l = lines(r.out);
    ASSERT_EQ(5u, l.size()) << r.out;
    EXPECT_NE(std::string::npos, l[0].find("GRIB, 1200Z 13 DEC 26")) << l[0];
    for (std::size_t i = 1; i < l.size(); ++i) {
        EXPECT_EQ(std::to_string(i), l[i].substr(0, 4).substr(l[i].find_first_not_of(' ')));
        EXPECT_NE(std::string::npos, l[i].find("36 x 19")) << l[i];
    }
    EXPECT_NE(std::string::npos, l[3].find("level 105      2  hour   12")) << l[3];
}

// The tables that name variables are found through the resource
// "file_path", which the command takes from the environment like every
// command of the package: by its own variable or by "zor" and its name.
TEST(Zorgrid, TablesFoundThroughFilePathFromTheEnvironment) {
    const std::string tables = std::string(ZOR_EXAMPLES_DIR) + "/../data";
    for (const char* var : {"zorfile_path", "zorfile"}) {
        SCOPED_TRACE(var);
        const RunResult r = run(kSample, std::string("env -u zorfile -u zorfile_path ") + var + "=" + tables);
        ASSERT_EQ(0, r.status) << r.out;
        const auto l = lines(r.out);
        ASSERT_EQ(5u, l.size()) << r.out;
        EXPECT_NE(std::string::npos, l[1].find("Temperature")) << l[1];
        EXPECT_NE(std::string::npos, l[2].find("Geopotential height")) << l[2];
    }
}

TEST(Zorgrid, ValuesAsFloatsAndText) {
    TempDir tmp;
    const std::string out = tmp / "g.f32";
    ASSERT_EQ(0, run("-n 2 -o " + out + " " + kSample).status);
    const std::string bytes = read_file(out);
    ASSERT_EQ(36u * 19u * 4u, bytes.size());
    // The same values the library reads.
    zor::grd::reset_for_tests();
    int type = 0;
    const int fd = GRD_open(kSample.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_report g{};
    int n = 2;
    MESS_set(0, 0);
    ASSERT_EQ(0, GRD_read(fd, &g, 0, &n));
    for (int i = 0; i < 36 * 19; ++i) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
        const std::uint32_t w = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        float v;
        std::memcpy(&v, &w, 4);
        ASSERT_EQ(g.grid[i], v) << i;
    }
    const RunResult t = run("-n 2 -t " + kSample);
    ASSERT_EQ(0, t.status);
    const auto rows = lines(t.out);
    ASSERT_EQ(19u, rows.size());
    EXPECT_FLOAT_EQ(g.grid[0], std::stof(rows[0]));
    std::free(g.grid);
    GRD_close(fd);
}

TEST(Zorgrid, TextGridsAndExitStatuses) {
    TempDir tmp;
    const std::string grid = std::string(ZOR_TEST_DATA) + "/grd/golden_text.zg";
    const RunResult r = run(grid);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(8u, lines(r.out).size()) << r.out;
    EXPECT_EQ("1.5 -2.25 0\n1234.57 -0.001 3e+10\n", run("-n 1 -t " + grid).out);
    EXPECT_EQ(1, run("").status);
    EXPECT_EQ(1, run("-n x -t " + grid).status);
    EXPECT_EQ(2, run(tmp / "absent").status);
    EXPECT_EQ(3, run("-n 99 -t " + grid).status);
    EXPECT_EQ(2, run("-n 1 -o " + tmp / "no/such/dir/x.f32 " + grid).status);
    // Without an output the selected grids are listed.
    const RunResult one = run("-n 2 " + grid);
    EXPECT_EQ(0, one.status);
    EXPECT_EQ(2u, lines(one.out).size()) << one.out;
    EXPECT_EQ(3, run("-ft 99 " + grid).status);  // nothing selected
}

// Text grids and GRIB files number their grids from 1: grid 0 is not one of
// them, and an empty number is no number at all.
TEST(Zorgrid, GridZeroAndAnEmptyNumber) {
    const std::string grid = std::string(ZOR_TEST_DATA) + "/grd/golden_text.zg";
    for (const std::string& file : {grid, kSample}) {
        SCOPED_TRACE(file);
        const RunResult zero = run("-n 0 -t " + file);
        EXPECT_EQ(3, zero.status);
        EXPECT_EQ("", zero.out);
        EXPECT_EQ(3, run("-n 0 " + file).status);
        EXPECT_EQ(1, run("-n '' -t " + file).status);
        EXPECT_EQ(1, run("-n= -t " + file).status);
    }
}

}  // namespace

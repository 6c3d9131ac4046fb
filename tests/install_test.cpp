// The installed tree: installed under two prefixes chosen at install time
// (and one of them moved afterwards), a C program built from the installed
// pkg-config file alone, and that program and zordef run from another
// directory, finding the tables and the example defaults file installed with
// them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support.h"

namespace {

namespace fs = std::filesystem;

struct Shell {
    int status = -1;
    std::string out;
};

// Runs a shell command; its standard output and standard error together.
Shell sh(const std::string& command) {
    Shell r;
    std::FILE* p = popen(("( " + command + " ) 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

const char* const kProgram = R"(#include <stdio.h>
#include "zor.h"
#include "zorresrc.h"

/* Converts with the units table installed with the library. */
int main(int argc, char **argv) {
    const res_type keys[] = {RES_file_path, RES_null};
    const res_type pos[] = {RES_null};
    RES_init(argc, (const char *const *)argv, keys, pos);
    printf("%.1f %s\n", UNIT_cvt(100.0f, "C", "F"), ZOR_version());
    return 0;
}
)";

class Install : public ::testing::Test {
protected:
    zor::test::TempDir dir;

    // Installs the build under prefix and builds the C program into its bin
    // (with the sanitizers the library was built with, if any).
    void install(const std::string& prefix) {
        const Shell in = sh(std::string(ZOR_CMAKE_COMMAND) + " --install " + quoted(ZOR_BINARY_DIR) +
                          " --prefix " + quoted(prefix));
        ASSERT_EQ(0, in.status) << in.out;
        const Shell cc = sh("PKG_CONFIG_PATH=" + quoted(prefix + "/lib/pkgconfig") + " && export PKG_CONFIG_PATH && " +
                          std::string(ZOR_C_COMPILER) + " " + ZOR_C_LINK_FLAGS + " " + quoted(dir / "prog.c") + " -o " +
                          quoted(prefix + "/bin/zorcheck") + " $(pkg-config --cflags --libs zor)");
        ASSERT_EQ(0, cc.status) << cc.out;
    }

    // Runs the installed programs from a directory outside the tree.
    void check(const std::string& prefix) {
        SCOPED_TRACE(prefix);
        const std::string away = "cd " + quoted(dir / "elsewhere") + " && ";
        Shell r = sh(away + quoted(prefix + "/bin/zorcheck"));
        EXPECT_EQ(0, r.status);
        EXPECT_EQ("212.0 5.60.2-LINUX-X11\n", r.out);
        r = sh(away + quoted(prefix + "/bin/zordef") + " -df " + quoted(prefix + "/share/zor/examples") +
               " -ou full plotter.background");
        EXPECT_EQ("plotter.background: lightblue\n", r.out);
        // The man page's examples run from share/zor.
        r = sh("cd " + quoted(prefix + "/share/zor") + " && " + quoted(prefix + "/bin/zordef") +
               " -df +ops:examples data_path");
        EXPECT_EQ("/ops/data/obs\n", r.out);
        // pkg-config names the tree the file lies in.
        r = sh("PKG_CONFIG_PATH=" + quoted(prefix + "/lib/pkgconfig") + " pkg-config --variable=prefix zor");
        ASSERT_EQ(0, r.status) << r.out;
        EXPECT_EQ(fs::canonical(prefix), fs::canonical(r.out.substr(0, r.out.find('\n'))));
        r = sh("PKG_CONFIG_PATH=" + quoted(prefix + "/lib/pkgconfig") + " pkg-config --modversion zor");
        EXPECT_EQ("5.60.2\n", r.out);
    }
};

TEST_F(Install, RelocatableUnderAnyPrefix) {
    dir.write("prog.c", kProgram);
    fs::create_directories(dir / "elsewhere");
    const std::string first = dir / "one/usr";
    const std::string second = dir / "two/opt/zor";
    install(first);
    install(second);
    check(first);
    check(second);
    // The tree moved as a whole still works.
    const std::string moved = dir / "three/moved";
    fs::create_directories(dir / "three");
    fs::rename(second, moved);
    check(moved);
}

}  // namespace

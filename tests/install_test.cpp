// The installed tree: installed under two prefixes chosen at install time
// (and one of them moved afterwards), a C program built from the installed
// pkg-config file alone against the static library, and that program and
// zordef run from another directory, finding the tables and the example
// defaults file installed with them. Then the shared library: a program
// built against a moved tree, placed outside it and run from a third
// directory, finds the tables beside the library.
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

    void install_only(const std::string& prefix) {
        const Shell in = sh(std::string(ZOR_CMAKE_COMMAND) + " --install " + quoted(ZOR_BINARY_DIR) +
                          " --prefix " + quoted(prefix));
        ASSERT_EQ(0, in.status) << in.out;
    }

    // Builds a C program from the pkg-config file of prefix (with the
    // sanitizers the library was built with, if any); libs: the pkg-config
    // words that name the library.
    void build(const std::string& prefix, const std::string& source, const std::string& out,
               const std::string& libs) {
        const Shell cc = sh("PKG_CONFIG_PATH=" + quoted(prefix + "/lib/pkgconfig") + " && export PKG_CONFIG_PATH && " +
                          std::string(ZOR_C_COMPILER) + " " + ZOR_C_LINK_FLAGS + " " + quoted(source) + " -o " +
                          quoted(out) + " $(pkg-config --cflags zor) " + libs);
        ASSERT_EQ(0, cc.status) << cc.out;
    }

    // Installs the build under prefix and builds the C program into its bin
    // against the static library.
    void install(const std::string& prefix) {
        install_only(prefix);
        build(prefix, dir / "prog.c", prefix + "/bin/zorcheck", "$(pkg-config --variable=static_libs zor)");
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

const char* const kShared = R"(#include <stdio.h>
#include "zor.h"

/* No start-up, no "file_path": the tables come from beside the library. */
int main(void) {
    printf("%.2f %.1f\n", UNIT_cvt(10.0f, "m/s", "kt"), UNIT_cvt(1.0f, "zorcheck_a", "zorcheck_b"));
    return 0;
}
)";

TEST_F(Install, SharedLibraryRelocatedServesProgramsAnywhere) {
    dir.write("shared.c", kShared);
    const std::string prefix = dir / "first/usr";
    install_only(prefix);
    // Moved as a whole; a conversion only the moved tree's table knows shows
    // which table was read.
    const std::string moved = dir / "second/tree";
    fs::create_directories(dir / "second");
    fs::rename(prefix, moved);
    {
        std::FILE* f = std::fopen((moved + "/share/zor/units.lup").c_str(), "a");
        ASSERT_NE(nullptr, f);
        std::fputs("\nzorcheck_a zorcheck_b *7\n", f);
        std::fclose(f);
    }
    fs::create_directories(dir / "third/bin");
    fs::create_directories(dir / "fourth");
    const std::string prog = dir / "third/bin/shared";
    build(moved, dir / "shared.c", prog, "$(pkg-config --libs zor)");
    Shell r = sh("readelf -d " + quoted(prog));
    EXPECT_NE(std::string::npos, r.out.find("[libzor.so.5]")) << r.out;
    r = sh("cd " + quoted(dir / "fourth") + " && " + quoted(prog));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("19.44 7.0\n", r.out);
    // The shared library exports only names of the public headers.
    r = sh("nm -D --defined-only " + quoted(moved + "/lib/libzor.so.5") + " | awk '{print $3}' | grep -c '^_Z'");
    EXPECT_EQ("0\n", r.out);
}

}  // namespace

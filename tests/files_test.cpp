// File names, paths, opening, the overwrite policy and file kinds.
#include "zor.h"
#include "zorresrc.h"
#include "files_priv.h"
#include "mess_priv.h"
#include "resrc_priv.h"
#include "system_priv.h"

#include <gtest/gtest.h>

#include "support.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utime.h>

namespace {

using zor::test::TempDir;
using Answers = zor::test::PromptInput;

// Writes the text in binary mode so the bytes reach the file unchanged. The temporary stream
// closes at the end of the statement, so the file is complete before the caller goes on.
void write_file(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

// Home directory of the real user from the password database, or an empty string when there is no
// entry. HomeDirectoryExpansion asserts that this is not empty before it builds its expected
// paths.
std::string home_of_uid() {
    const struct passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_dir : "";
}

// Each test gets a fresh TempDir and cleared flag and message state. TearDown clears the flags
// again, so a batch setting or flag 15 set by one test cannot change the overwrite results of the
// next.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        zor::res::reset_flags();
        zor::detail::mess_reset();
    }
    void TearDown() override { zor::res::reset_flags(); }
    TempDir dir;
};

// One FILE_add_path case: a directory (possibly null), a file name and the exact joined result.
struct PathCase {
    const char* name;
    const char* path;
    const char* file;
    const char* expected;
};
// Only relative names are joined. Absolute, dot, home, dash, STD and empty names come back
// unchanged whatever the directory is. A "|ls" name is joined like any relative name, so the join
// does not treat pipe names as special. A null or empty directory yields the bare name.
constexpr PathCase kPaths[] = {
    {"directory without delimiter", "dir", "a.dat", "dir/a.dat"},
    {"directory with delimiter", "dir/", "a.dat", "dir/a.dat"},
    {"empty directory", "", "a.dat", "a.dat"},
    {"absent directory", nullptr, "a.dat", "a.dat"},
    {"absolute name", "data", "/abs/f", "/abs/f"},
    {"dot name is a full path", "data", "./f", "./f"},
    {"home name is a full path", "data", "~/f", "~/f"},
    {"dash is standard stream", "data", "-", "-"},
    {"std alias", "data", "STD", "STD"},
    {"empty name", "data", "", ""},
    {"pipe is relative", "data", "|ls", "data/|ls"},
};

// FILE_add_path returns the output buffer it was given, and the buffer holds the joined name.
TEST_F(Files, AddPathJoinsOnlyRelativeNames) {
    for (const auto& c : kPaths) {
        SCOPED_TRACE(c.name);
        char out[FILE_PATH_MAX];
        EXPECT_EQ(out, FILE_add_path(c.path, c.file, out));
        EXPECT_STREQ(c.expected, out);
    }
}

// The output buffer is the same array as the directory argument, and the join still comes out
// whole.
TEST_F(Files, AddPathMayWriteOverItsOwnInput) {
    char buf[FILE_PATH_MAX] = "dir";
    FILE_add_path(buf, "a.dat", buf);
    EXPECT_STREQ("dir/a.dat", buf);
}

// With size 8 the sized join writes at most 7 characters and a terminator: "directory/file.dat" is
// cut to "directo", and buf[8] keeps its '#'. The unsized form has the same limit at
// FILE_PATH_MAX. A 6000-character directory fills FILE_PATH_MAX - 1 bytes, so "f" never appears,
// and the byte at FILE_PATH_MAX stays untouched.
TEST_F(Files, SizedAddPathStopsAtTheBuffer) {
    char buf[12];
    std::memset(buf, '#', sizeof buf);
    FILE_add_path_s("directory", "file.dat", buf, 8);
    EXPECT_STREQ("directo", buf);
    EXPECT_EQ('#', buf[8]);

    const std::string long_dir(6000, 'd');
    std::string big(FILE_PATH_MAX + 1, '#');
    FILE_add_path(long_dir.c_str(), "f", big.data());
    EXPECT_EQ(std::string(FILE_PATH_MAX - 1, 'd'), std::string(big.c_str()));
    EXPECT_EQ('#', big[FILE_PATH_MAX]);
}

// A slash is appended only to a non-empty string that does not already end in one. "" stays "",
// "dir" becomes "dir/", and "/" is left alone. Each call returns 0. The 16-byte buffer holds the
// longest result.
TEST_F(Files, AddPathDelimiter) {
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""}, {"dir", "dir/"}, {"dir/", "dir/"}, {"/", "/"}};
    for (const auto& c : cases) {
        char buf[16];
        std::strcpy(buf, c.in);
        EXPECT_EQ(0, FILE_add_path_delim(buf));
        EXPECT_STREQ(c.out, buf);
    }
}

// Standard-stream names are "", "-", and "std" in any case, with an optional trailing n or N.
// "stdx" and "--" are ordinary names. A name counts as a full path when it starts with '/', '.' or
// '~'. "a/b" and "|cat" are neither.
TEST_F(Files, NameForms) {
    const struct { const char* name; int stdio; int full; } cases[] = {
        {"", 1, 0},      {"-", 1, 0},      {"std", 1, 0},   {"Std", 1, 0},     {"STDN", 1, 0},
        {"stdx", 0, 0},  {"--", 0, 0},     {"/a", 0, 1},    {".hidden", 0, 1}, {"~x", 0, 1},
        {"a/b", 0, 0},   {"|cat", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.stdio, FILE_is_stdio(c.name));
        EXPECT_EQ(c.full, FILE_fullpath(c.name));
    }
}

// A bare "~" or a "~/" prefix takes the current user's home directory, and "~name" takes that
// user's home. An unknown user's name and names without a tilde come back unchanged, and the call
// still returns 0. The root cases fall back to the literal text when the system has no root entry.
TEST_F(Files, HomeDirectoryExpansion) {
    const std::string home = home_of_uid();
    ASSERT_FALSE(home.empty());
    const struct passwd* root = getpwnam("root");
    const struct { const char* in; std::string out; } cases[] = {
        {"~", home},
        {"~/", home + "/"},
        {"~/x/y", home + "/x/y"},
        {"~nosuchuser_zq/x", "~nosuchuser_zq/x"},
        {"plain/name", "plain/name"},
        {"", ""},
        {"~root/etc", root ? std::string(root->pw_dir) + "/etc" : "~root/etc"},
        {"~root", root ? std::string(root->pw_dir) : "~root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        char out[FILE_PATH_MAX];
        EXPECT_EQ(0, FILE_add_user_path(c.in, out));
        EXPECT_EQ(c.out, out);
    }
}

// Size -2 marks the directory row, whose size is not checked. A dangling symlink counts as
// existing but is no file and has size -1. "-" and "" count as existing standard streams with size
// -1. A 5000-character name is treated as missing rather than failing differently.
TEST_F(Files, EntryKindsAndSizes) {
    const std::string file = dir / "f.dat";
    write_file(file, "12345");
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string link = dir / "dangling";
    ASSERT_EQ(0, symlink((dir / "nothing").c_str(), link.c_str()));
    const std::string missing = dir / "missing";
    const std::string too_long = dir.path + "/" + std::string(5000, 'n');

    const struct { std::string name; int exist, isdir, isfile, isfifo, isdev; long size; } cases[] = {
        {dir.path, 1, 1, 0, 0, 0, -2},
        {file, 1, 0, 1, 0, 0, 5},
        {fifo, 1, 0, 0, 1, 0, 0},
        {"/dev/null", 1, 0, 0, 0, 1, 0},
        {link, 1, 0, 0, 0, 0, -1},
        {missing, 0, 0, 0, 0, 0, -1},
        {too_long, 0, 0, 0, 0, 0, -1},
        {"-", 1, 0, 0, 0, 0, -1},
        {"", 1, 0, 0, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 80));
        EXPECT_EQ(c.exist, FILE_exist(c.name.c_str()));
        EXPECT_EQ(c.isdir, FILE_is_dir(c.name.c_str()));
        EXPECT_EQ(c.isfile, FILE_is_file(c.name.c_str()));
        EXPECT_EQ(c.isfifo, FILE_is_fifo(c.name.c_str()));
        EXPECT_EQ(c.isdev, FILE_is_device(c.name.c_str()));
        if (c.size != -2) {
            EXPECT_EQ(c.size, FILE_size(c.name.c_str()));
        }
    }
}

// utime sets the access time to 1000000000 and the modification time to 1234567890, so the
// expected value proves FILE_modtime reports the modification time. Once the file is deleted, both
// modtime and a second delete report -1.
TEST_F(Files, ModificationTimeAndDelete) {
    const std::string file = dir / "old.dat";
    write_file(file, "x");
    struct utimbuf times = {1000000000, 1234567890};
    ASSERT_EQ(0, utime(file.c_str(), &times));
    EXPECT_EQ(1234567890L, FILE_modtime(file.c_str()));
    EXPECT_EQ(0, FILE_delete(file.c_str()));
    EXPECT_EQ(0, FILE_exist(file.c_str()));
    EXPECT_EQ(-1L, FILE_modtime(file.c_str()));
    EXPECT_EQ(-1, FILE_delete(file.c_str()));
}

// With umask 022, directories created with mode 0777 end up as 0755, which the loop checks. With
// flag 1 the last component is a file name: it is not created, and a second call returns 1 because
// the directory part already exists.
TEST_F(Files, MakeDirCreatesEveryMissingDirectory) {
    const mode_t old = umask(022);
    std::string name = dir / "a/b/c/out.dat";
    EXPECT_EQ(0, FILE_make_dir(name.data(), 1));
    for (const char* d : {"a", "a/b", "a/b/c"}) {
        SCOPED_TRACE(d);
        struct stat st;
        ASSERT_EQ(0, stat((dir / d).c_str(), &st));
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(0755u, st.st_mode & 0777u);
    }
    EXPECT_EQ(0, FILE_exist((dir / "a/b/c/out.dat").c_str()));
    EXPECT_EQ(1, FILE_make_dir(name.data(), 1));  // the directory part now exists

    // flag 0 makes the last component a directory too; doubled slashes count once.
    std::string all = dir.path + "//x//y";
    EXPECT_EQ(0, FILE_make_dir(all.data(), 0));
    EXPECT_EQ(1, FILE_is_dir((dir / "x/y").c_str()));
    umask(old);
}

// The name is rewritten in its own buffer, each backslash becoming a slash, before the directories
// are made.
TEST_F(Files, MakeDirTurnsBackslashesIntoSlashesInPlace) {
    std::string name = dir.path + "\\p\\q\\out.dat";
    FILE_make_dir(name.data(), 1);
    EXPECT_EQ(dir.path + "/p/q/out.dat", name);
    EXPECT_EQ(1, FILE_is_dir((dir / "p/q").c_str()));
}

// Read modes of the standard names give stdin, and write or append modes give stdout. A leading
// '|' runs the rest as a command through a pipe, so the stream is closed with pclose. For the
// writing pipe, pclose waits for cat to finish, so the 8 bytes of "through\n" are in the file
// before its size is read.
TEST_F(Files, OpenStandardStreamsAndPipes) {
    EXPECT_EQ(stdout, FILE_open("STD", "w"));
    EXPECT_EQ(stdin, FILE_open("std", "rb"));
    EXPECT_EQ(stdin, FILE_open("", "r"));
    EXPECT_EQ(stdout, FILE_open("-", "a"));

    FILE* p = FILE_open("|echo piped", "rb");
    ASSERT_NE(nullptr, p);
    char line[32] = {0};
    ASSERT_NE(nullptr, std::fgets(line, sizeof line, p));
    EXPECT_STREQ("piped\n", line);
    pclose(p);

    const std::string out = dir / "piped.txt";
    FILE* w = FILE_open(("|cat > " + out).c_str(), "w");
    ASSERT_NE(nullptr, w);
    std::fputs("through\n", w);
    pclose(w);
    EXPECT_EQ(8L, FILE_size(out.c_str()));
}

// Opening for writing creates the missing directories first. A backslash name in append mode ends
// up as a regular file under the slash-separated path.
TEST_F(Files, OpenForWritingMakesDirectories) {
    const std::string name = dir / "a/b/c/out.dat";
    FILE* f = FILE_open(name.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs("data", f);
    std::fclose(f);
    EXPECT_EQ(4L, FILE_size(name.c_str()));

    const std::string back = dir.path + "\\m\\n.dat";
    f = FILE_open(back.c_str(), "a");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_EQ(1, FILE_is_file((dir / "m/n.dat").c_str()));
}

// Data and message files open as the C library opens them: a FIFO opened
// for reading waits for its writer and reads what it writes, one opened for
// writing waits for its reader, so named-pipe pipelines carry their data.
// Modes keep their meaning (append, truncate, read and write).
TEST_F(Files, OpenWaitsForTheOtherEndOfAFifo) {
    // The writer thread waits 100 ms before opening its end, so FILE_open for reading must block
    // until a writer appears instead of failing on an empty FIFO.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (FILE* w = std::fopen(fifo.c_str(), "w")) {
            std::fputs("written later\n", w);
            std::fclose(w);
        }
    });
    FILE* r = FILE_open(fifo.c_str(), "r");
    ASSERT_NE(nullptr, r);
    char line[64] = {0};
    EXPECT_NE(nullptr, std::fgets(line, sizeof line, r));
    EXPECT_STREQ("written later\n", line);
    std::fclose(r);
    writer.join();

    // This is the reverse case: FILE_open for writing blocks until the delayed reader opens the
    // FIFO. The join comes before the check so that got is fully written.
    std::string got;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        got = zor::test::read_file(fifo);
    });
    FILE* fw = FILE_open(fifo.c_str(), "w");
    ASSERT_NE(nullptr, fw);
    std::fputs("to a reader\n", fw);
    std::fclose(fw);
    reader.join();
    EXPECT_EQ("to a reader\n", got);

    // "a" appends to reach 6 bytes. "r+" overwrites the first byte without truncating, giving
    // "Xbcdef". "wb" truncates the file to 0 bytes.
    const std::string name = dir / "modes";
    write_file(name, "abc");
    FILE* a = FILE_open(name.c_str(), "a");
    ASSERT_NE(nullptr, a);
    std::fputs("def", a);
    std::fclose(a);
    EXPECT_EQ(6L, FILE_size(name.c_str()));
    FILE* rw = FILE_open(name.c_str(), "r+");
    ASSERT_NE(nullptr, rw);
    std::fputs("X", rw);
    std::fclose(rw);
    EXPECT_EQ("Xbcdef", zor::test::read_file(name));
    FILE* w = FILE_open(name.c_str(), "wb");
    ASSERT_NE(nullptr, w);
    std::fclose(w);
    EXPECT_EQ(0L, FILE_size(name.c_str()));
}

// The stream type closes a stream the way it was opened: a pipe's command
// is waited for, a standard stream stays open, a moved-from one is empty.
TEST_F(Files, StreamClosesAsItWasOpened) {
    // After the move the source tests false and its close returns 0. Closing the moved-to stream
    // waits for cat, so the file already holds the whole line when it is read.
    const std::string out = dir / "piped";
    {
        zor::files_priv::Stream p = zor::files_priv::Stream::open(("|cat > " + out).c_str(), "w");
        ASSERT_TRUE(p);
        EXPECT_TRUE(p.is_pipe());
        std::fputs("through the command\n", p.get());
        zor::files_priv::Stream moved = std::move(p);
        EXPECT_FALSE(p);
        EXPECT_EQ(0, p.close());
        EXPECT_EQ(0, moved.close());
        EXPECT_EQ("through the command\n", zor::test::read_file(out)) << "the command ended first";
    }
    // Every standard name read-opens stdin. close returns 0 but leaves descriptor 0 open, and
    // fcntl would return -1 for a closed descriptor.
    for (const char* name : {"-", "STD", "stdn", ""}) {
        SCOPED_TRACE(name);
        zor::files_priv::Stream in = zor::files_priv::Stream::open(name, "r");
        EXPECT_EQ(stdin, in.get());
        EXPECT_TRUE(in.is_stdio());
        EXPECT_EQ(0, in.close());
        EXPECT_NE(-1, fcntl(fileno(stdin), F_GETFD)) << "standard input stays open";
    }
    // A command that exits with status 3 makes close return -1. A missing file gives a stream that
    // tests false.
    EXPECT_EQ(-1, zor::files_priv::Stream::open("|exit 3", "r").close()) << "a failed command";
    EXPECT_FALSE(zor::files_priv::Stream::open((dir / "missing").c_str(), "r"));
}

// The one line reader of the text modules: what a line read keeps, where
// the next read starts, and how a too long line or the end is told.
TEST(LineReader, LinesAsTheTextModulesReadThem) {
    using zor::files_priv::LineEnd;
    // One expected call result: the end kind read_line returns and the line it leaves behind.
    struct Read {
        LineEnd end;
        const char* line;
    };
    // keep caps the characters stored from a line. limit caps the line length before kTooLong is
    // returned. drop_cr removes carriage returns.
    struct Case {
        const char* what;
        std::string text;
        std::size_t keep, limit;
        bool drop_cr;
        std::vector<Read> reads;  // in turn, the last at the end of the text
    };
    // Keep 3 on "abcdef\n" stores "abc" and skips the rest up to the newline, so the next read
    // gives "gh". Limit 4 accepts "abcd". On "abcdefg\n", five bytes "abcde" are consumed and
    // refused with an empty line, and the next read starts at "fg". The limit-4 case that fits has
    // no kEnd read listed.
    const Case cases[] = {
        {"lines, the last without its end", "ab\n\ncd", 10, SIZE_MAX, true,
         {{LineEnd::kLine, "ab"}, {LineEnd::kLine, ""}, {LineEnd::kLine, "cd"}, {LineEnd::kEnd, ""}}},
        {"an empty stream", "", 10, SIZE_MAX, true, {{LineEnd::kEnd, ""}}},
        {"a long line is cut, its rest skipped", "abcdef\ngh\n", 3, SIZE_MAX, true,
         {{LineEnd::kLine, "abc"}, {LineEnd::kLine, "gh"}, {LineEnd::kEnd, ""}}},
        {"carriage returns dropped", "ab\r\ncd\r", 10, SIZE_MAX, true,
         {{LineEnd::kLine, "ab"}, {LineEnd::kLine, "cd"}, {LineEnd::kEnd, ""}}},
        {"carriage returns kept", "ab\r\n", 10, SIZE_MAX, false, {{LineEnd::kLine, "ab\r"}, {LineEnd::kEnd, ""}}},
        {"a line at the limit", "abcd\nef\n", 10, 4, true, {{LineEnd::kLine, "abcd"}, {LineEnd::kLine, "ef"}}},
        // Refused after limit + 1 bytes: the reading goes on from there.
        {"a line beyond the limit", "abcdefg\n", 10, 4, true,
         {{LineEnd::kTooLong, ""}, {LineEnd::kLine, "fg"}, {LineEnd::kEnd, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* f = std::tmpfile();
        ASSERT_NE(nullptr, f);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        std::rewind(f);
        // The line starts as "left over", so every check shows read_line replaces the string,
        // leaving it empty on kEnd and kTooLong.
        std::string line = "left over";
        for (const Read& r : c.reads) {
            EXPECT_EQ(r.end, zor::files_priv::read_line(f, line, c.keep, c.limit, c.drop_cr));
            EXPECT_EQ(r.line, line);
        }
        std::fclose(f);
    }
}

// Refused: a missing file, a directory for reading or writing, an over-long name and a null mode.
// The locked file has mode 0, and the directory gets 0755 so the unprivileged user can still reach
// the readable file. The lambda returns true only if that file opens while the locked one fails
// both FILE_open and FILE_type, and the test expects status 0.
TEST_F(Files, OpenRefusesWhatIsNotAReadableFile) {
    EXPECT_EQ(nullptr, FILE_open((dir / "missing").c_str(), "r"));
    EXPECT_EQ(nullptr, FILE_open(dir.path.c_str(), "r"));  // a directory
    EXPECT_EQ(nullptr, FILE_open(dir.path.c_str(), "w"));
    EXPECT_EQ(nullptr, FILE_open((dir.path + "/" + std::string(5000, 'n')).c_str(), "r"));
    EXPECT_EQ(nullptr, FILE_open((dir / "x").c_str(), nullptr));
    // Root reads every file: the locked file is tried as an unprivileged user.
    const std::string locked = dir / "locked";
    const std::string open = dir / "open";
    write_file(locked, "ZORRAW");
    write_file(open, "ZORRAW");
    chmod(locked.c_str(), 0);
    chmod(dir.path.c_str(), 0755);
    const auto r = zor::test::run_unprivileged([&] {
        std::FILE* f = FILE_open(open.c_str(), "r");  // the directory lets the user in
        if (f == nullptr) return false;
        std::fclose(f);
        return FILE_open(locked.c_str(), "r") == nullptr && FILE_type(locked.c_str()) == -1;
    });
    EXPECT_EQ(0, r.status) << r.err;
}

// A "~name" for an unknown user is not expanded, and opening it for reading returns null.
TEST_F(Files, OpenOfAnUnknownUsersNameFails) {
    EXPECT_EQ(nullptr, FILE_open("~nosuchuser_zq/x", "r"));
}

// One FILE_type case: a label, the file's leading text and the code expected for it.
struct KindCase {
    const char* name;
    const char* text;
    int kind;
};
// Only an exact upper-case signature prefix is recognized. "ZORGRI" is one byte short of
// "ZORGRID", so it gives -1, as do lower case, an empty file and other text.
constexpr KindCase kKinds[] = {
    {"surface", "ZORSFC rest", 11}, {"upper air", "ZORUPA", 12},   {"raw", "ZORRAW\n", 5},
    {"grid", "ZORGRIDxyz", 6},      {"metafile", "ZORMETA 1", 8}, {"image", "ZORIMG....", 9},
    {"short grid", "ZORGRI", -1},   {"lower case", "zorgrid", -1}, {"empty", "", -1},
    {"other", "GRIB", -1},
};

// The same file name is rewritten for each case, so each result comes from that case's text alone.
TEST_F(Files, TypeFromLeadingBytes) {
    for (const auto& c : kKinds) {
        SCOPED_TRACE(c.name);
        const std::string name = dir / "kind";
        write_file(name, c.text);
        EXPECT_EQ(c.kind, FILE_type(name.c_str()));
    }
}

// When a name ends in "-extra", FILE_type still reports the grid's code, so the text after the
// dash in the last component is dropped. A missing base name, a directory and "-" all give -1, the
// last without reading standard input. A dash in a directory component is kept, as the "a-b" case
// shows.
TEST_F(Files, TypeDropsInformationAfterADash) {
    const std::string grid = std::string(ZOR_TEST_DATA) + "/files/model.grd";
    EXPECT_EQ(6, FILE_type(grid.c_str()));
    EXPECT_EQ(6, FILE_type((grid + "-extra").c_str()));
    EXPECT_EQ(-1, FILE_type((dir / "none.grd-extra").c_str()));
    EXPECT_EQ(-1, FILE_type((dir / "none.grd").c_str()));
    EXPECT_EQ(-1, FILE_type(dir.path.c_str()));
    EXPECT_EQ(-1, FILE_type("-"));  // never reads the user's input
    // A "-" in a directory name is no information to drop.
    std::filesystem::create_directory(dir / "a-b");
    const std::string inner = dir / "a-b/model.grd";
    write_file(inner, "ZORGRIDxyz");
    EXPECT_EQ(6, FILE_type(inner.c_str()));
    EXPECT_EQ(6, FILE_type((inner + "-extra").c_str()));
}

// In batch mode a missing file or "-" returns 1, and an existing file returns 3. Setting flag 15
// to 1, 2 or 3 makes that value the result. After the flags are cleared, flags 0 and 5 return 0
// without prompting.
TEST_F(Files, OverwriteWithoutAsking) {
    const std::string name = dir / "exists.dat";
    write_file(name, "x");
    const std::string missing = dir / "missing.dat";

    FLAG_set_batch(1);
    EXPECT_EQ(1, FILE_overwrite(missing.c_str(), 2));  // nothing to protect
    EXPECT_EQ(1, FILE_overwrite("-", 2));
    EXPECT_EQ(3, FILE_overwrite(name.c_str(), 2));     // batch keeps the file
    for (int mode : {1, 2, 3}) {
        FLAG_set(15, mode);
        EXPECT_EQ(mode, FILE_overwrite(name.c_str(), 2));
    }
    zor::res::reset_flags();
    EXPECT_EQ(0, FILE_overwrite(name.c_str(), 0));
    EXPECT_EQ(0, FILE_overwrite(name.c_str(), 5));
}

// Answers feeds each reply as one input line, and stdout is captured to check the prompt. A reply
// starting with y or o (either case) gives 1, and one starting with a gives 2, but only under flag
// 2, which lists App in the prompt. Under flag 1, "A" gives 3, as do u, n and any unknown reply.
TEST_F(Files, OverwriteAsksTheUser) {
    const std::string name = dir / "exists.dat";
    write_file(name, "x");
    const struct { int flag; const char* answer; int result; } cases[] = {
        {2, "Y", 1}, {2, "y", 1}, {2, "n", 3}, {2, "over", 1}, {2, "Use", 3}, {2, "app", 2}, {2, "zzz", 3},
        {1, "y", 1}, {1, "O", 1}, {1, "u", 3}, {1, "A", 3},    {1, "no", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " flag " + std::to_string(c.flag));
        Answers in(std::string(c.answer) + "\n");
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, FILE_overwrite(name.c_str(), c.flag));
        const std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_EQ(name + (c.flag == 2 ? ": exists overwrite (Y,N,Use,Over,App): " : ": exists overwrite (Y,N,Use,Over): "),
                  shown);
    }
}

// With no input at all the prompt gets no answer, and the file is kept with result 3. The captured
// output is collected only to end the capture.
TEST_F(Files, OverwriteAtEndOfInputKeepsTheFile) {
    const std::string name = dir / "exists.dat";
    write_file(name, "x");
    Answers in("");
    testing::internal::CaptureStdout();
    EXPECT_EQ(3, FILE_overwrite(name.c_str(), 2));
    testing::internal::GetCapturedStdout();
}

// ZOR_share(2) returns 0.
TEST_F(Files, ShareModeIsStored) { EXPECT_EQ(0, ZOR_share(2)); }

}  // namespace

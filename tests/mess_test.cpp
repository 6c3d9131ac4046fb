// Message output: level filtering, the setting string, message files,
// screen routing and paging.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "mess_priv.h"
#include "zor.h"
#include "zorresrc.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Reads a whole file; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// True when the path names anything, whether a file or a directory.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Standard input read from a given text for the life of the keeper.
class StdinFrom {
public:
    // Writes the text to a file in dir and puts that file on descriptor 0, keeping a duplicate of
    // the old descriptor 0 for the destructor.
    StdinFrom(const std::string& dir, const std::string& text) {
        const std::string path = dir + "/stdin.txt";
        std::ofstream(path) << text;
        size_ = static_cast<long>(text.size());
        // glibc discards the input stdio has buffered from the old descriptor, so reading starts
        // at the new text.
        std::fflush(stdin);
        saved_ = dup(0);
        const int fd = open(path.c_str(), O_RDONLY);
        dup2(fd, 0);
        close(fd);
        // Clears any end-of-file mark left by earlier reads, which would otherwise stop reads of
        // the new text.
        clearerr(stdin);
    }
    ~StdinFrom() {
        std::fflush(stdin);  // drop what the stream buffered from the text
        // Puts the original input back on descriptor 0 and drops the duplicate.
        dup2(saved_, 0);
        close(saved_);
        clearerr(stdin);
    }
    // Bytes of the text not yet read.
    long left() const { return size_ - std::ftell(stdin); }

private:
    int saved_ = -1;
    // Length of the text, which left() subtracts the stream position from.
    long size_ = 0;
};

// Start settings and a scratch directory for every test.
class Mess : public testing::Test {
protected:
    // Each test starts from reset message settings, batch mode off and a new directory made by
    // mkdtemp. ASSERT_NE ends the test if the directory cannot be made.
    void SetUp() override {
        zor::detail::mess_reset();
        FLAG_set_batch(0);
        char tmpl[] = "/tmp/mess_testXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir_ = tmpl;
    }
    void TearDown() override {
        zor::detail::mess_reset();
        FLAG_set_batch(0);
        // The path is single-quoted for the shell, and mkdtemp replaces the X's with letters and
        // digits only.
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// The starting level 0xFFFFF passes kinds up to 0xF0000 and filters out 0xF00000. MESS_print
// returns 1 only when it printed, MESS_check_set is 0 because nothing has been set yet, and a
// screen holds 22 lines.
TEST_F(Mess, StartLevelShowsOut2ButNotOut3) {
    EXPECT_EQ(0xFFFFFU, MESS_get());
    CaptureStdout();
    EXPECT_EQ(0, MESS_print(0xF00000, "hidden\n"));
    EXPECT_EQ(1, MESS_print(0xF0000, "shown %d\n", 2));
    EXPECT_EQ("shown 2\n", GetCapturedStdout());
    EXPECT_EQ(1, MESS_check(0x10000));
    EXPECT_EQ(0, MESS_check(0x100000));
    EXPECT_EQ(0, MESS_check_set());
    EXPECT_EQ(22, MESS_get_max_lines());
}

// Worked from the table: "-out2" takes 0xF0000 out of 0xFFFFF, leaving 0xFFFF. "out1a" keeps 0xFFF
// and adds 0x1000; "out4b" keeps 0xFFFFFF and adds 0x3000000; "+debugd" adds 0x80000000 to the
// starting level. Items apply left to right, so "warn,+debug" gives 0xFF | 0xF0000000.
TEST_F(Mess, SettingStringLevels) {
    const struct {
        const char* setting;
        M_type expected;
    } cases[] = {
        {"warn", 0xFF},
        {"warn,+debug", 0xF00000FF},
        {"-out2", 0xFFFF},
        {"out1a", 0x1FFF},
        {"errorc", 0},
        {"none", 0},
        {"print", 0xF},
        {"error", 0x3F},
        {"mess", 0xFFF},
        {"out3", 0xFFFFFF},
        {"out4b", 0x3FFFFFF},
        {"debugd", 0xFFFFFFFF},
        {"+debugd", 0x800FFFFF},
        {"WARN,+Mess", 0xFFF},
        {"warning", 0xFF},     // recognised by its beginning
        {"garbage", 0},        // an unknown word sets nothing
        {"+garbage", 0xFFFFF}, // and with a sign changes nothing
        {"-garbage", 0xFFFFF},
        {"warn,,out1", 0xFFFF},
        {"out1,,+debug", 0xF0000000},  // an empty item is an unknown word: nothing
        {"warn, +out1", 0},            // so is an item that begins with a blank
        {"warn,+out1 ", 0xF0FF},       // a trailing blank is no sub-level letter
        {"", 0xFFFFF},
    };
    // Each setting starts from a reset, so earlier cases do not add up. Every call returns 0 and
    // counts as one explicit setting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        zor::detail::mess_reset();
        EXPECT_EQ(0, MESS_set_str(c.setting));
        EXPECT_EQ(c.expected, MESS_get());
        EXPECT_EQ(1, MESS_check_set());
    }
}

// Operation 0 replaces the level, 1 adds bits and -1 removes them: 0xFFFFF without 0xF is 0xFFFF0.
// Each of these counts for MESS_check_set. The forms in the tens and twenties act on an unset
// level without being counted. Operations 4, 5 and 16 leave 0xFFFFF, and only 4 is counted.
TEST_F(Mess, SetOperations) {
    const struct {
        int oper;
        M_type level;
        M_type expected;
        int counted;
    } cases[] = {
        {0, 255, 0xFF, 1},      {10, 0x100, 0x1FF, 0},   {20, 0x30, 0x3F, 0},
        {1, 0xF0000000, 0xF00FFFFF, 1}, {11, 0x100000, 0x1FFFFF, 0},
        {21, 0x100000, 0x1FFFFF, 0},    {-1, 0xF, 0xFFFF0, 1},
        {9, 0xF, 0xFFFF0, 0},   {19, 0xF, 0xFFFF0, 0},  {0, 0, 0, 1},
        {4, 0xF, 0xFFFFF, 1},   {5, 0xF, 0xFFFFF, 0},   {16, 0xF, 0xFFFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "oper " << c.oper);
        zor::detail::mess_reset();
        EXPECT_EQ(0, MESS_set(c.oper, c.level));
        EXPECT_EQ(c.expected, MESS_get());
        EXPECT_EQ(c.counted, MESS_check_set());
    }
}

// Once "out1" has been set explicitly, operations 19, 20 and 21 change nothing, while operation 0
// still replaces the level. The string setting and operation 0 make MESS_check_set 2.
TEST_F(Mess, DefaultsYieldToAnExplicitSetting) {
    MESS_set_str("out1");
    MESS_set(20, 255);
    EXPECT_EQ(0xFFFFU, MESS_get());
    MESS_set(21, 0xF00000);
    MESS_set(19, 0xF);
    EXPECT_EQ(0xFFFFU, MESS_get());
    MESS_set(0, 255);
    EXPECT_EQ(0xFFU, MESS_get());
    EXPECT_EQ(2, MESS_check_set());
}

// In these cases the kinds with a bit in 0xF0 (0x10, 48, 192, 0x1030) go to standard error, and
// the rest (15, 8, 3840) go to standard output, never to both.
TEST_F(Mess, ErrorsAndWarningsGoToStandardError) {
    const struct {
        M_type kind;
        bool to_stderr;
    } cases[] = {{15, false}, {8, false}, {48, true}, {0x10, true}, {192, true}, {3840, false}, {0x1030, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(1, MESS_print(c.kind, "%s-%d\n", "msg", 7));
        const std::string out = GetCapturedStdout(), err = GetCapturedStderr();
        EXPECT_EQ(c.to_stderr ? "" : "msg-7\n", out);
        EXPECT_EQ(c.to_stderr ? "msg-7\n" : "", err);
    }
}

// A 5000-character argument must come out whole.
TEST_F(Mess, LongMessagesArePrintedWhole) {
    const std::string big(5000, 'x');
    CaptureStdout();
    MESS_print(15, "<%s>", big.c_str());
    EXPECT_EQ("<" + big + ">", GetCapturedStdout());
}

// "fi=" sends messages to the file alone. MESS_print returns 0 because nothing reached the screen,
// yet both passing messages are in the file and the filtered one is not.
TEST_F(Mess, FileOnlySendsNothingToTheScreen) {
    const std::string log = path("run.log");
    MESS_set_str(("fi=" + log).c_str());
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(0, MESS_print(15, "one %d\n", 1));
    EXPECT_EQ(0, MESS_print(192, "two\n"));
    EXPECT_EQ(0, MESS_print(0xF00000, "dropped\n"));
    EXPECT_EQ("", GetCapturedStdout());
    EXPECT_EQ("", GetCapturedStderr());
    EXPECT_EQ("one 1\ntwo\n", slurp(log));
}

TEST_F(Mess, StampedFileAndScreen) {
    const std::string log = path("run.log");
    // "@fi=" stamps each file line with the time, while the screen copy is unstamped. The
    // following "out1" item sets the level to 0xFFFF, so the 0x10000 message reaches neither.
    MESS_set_str(("@fi=" + log + ",out1").c_str());
    EXPECT_EQ(0xFFFFU, MESS_get());
    CaptureStdout();
    EXPECT_EQ(1, MESS_print(0x1000, "detail\n"));
    EXPECT_EQ(0, MESS_print(0x10000, "more detail\n"));
    EXPECT_EQ("detail\n", GetCapturedStdout());
    const std::regex stamped(R"(\d\d [A-Z]{3} \d\d  \d\d:\d\d:\d\dZ -- detail\n)");
    EXPECT_TRUE(std::regex_match(slurp(log), stamped)) << slurp(log);
}

// "-fi=" empties the file and "+fi=" appends to it, both keeping the screen copy. Giving "-fi="
// again empties the file at once.
TEST_F(Mess, AppendEmptyAndPerMessageFiles) {
    const std::string log = path("sub/dir/run.log");
    const std::string dlog = path("d.log");

    MESS_set_str(("-fi=" + log).c_str());  // missing directories are made
    CaptureStdout();
    MESS_print(15, "first\n");
    MESS_set_str(("+fi=" + log).c_str());
    MESS_print(15, "second\n");
    EXPECT_EQ("first\nsecond\n", GetCapturedStdout());
    EXPECT_EQ("first\nsecond\n", slurp(log));
    MESS_set_str(("-fi=" + log).c_str());
    EXPECT_EQ("", slurp(log));

    // "dfi=" keeps only the name and opens the file around each message, so removing the file
    // between messages leaves just "b" in the recreated file.
    MESS_set_str(("dfi=" + dlog).c_str());
    EXPECT_FALSE(exists(dlog));  // opened only around each message
    CaptureStdout();
    MESS_print(15, "a\n");
    std::remove(dlog.c_str());
    MESS_print(15, "b\n");
    EXPECT_EQ("a\nb\n", GetCapturedStdout());
    EXPECT_EQ("b\n", slurp(dlog));
}

// A file that cannot be opened is reported with the system's error text, and messages still reach
// the screen.
TEST_F(Mess, UnopenableFileLeavesScreenOutput) {
    std::ofstream(path("plain")) << "a file, not a directory\n";
    CaptureStderr();
    MESS_set_str(("+fi=" + path("plain") + "/run.log").c_str());
    EXPECT_EQ("MESS_set_str: cannot open message file " + path("plain") + "/run.log: Not a directory\n",
              GetCapturedStderr());
    CaptureStdout();
    EXPECT_EQ(1, MESS_print(15, "still here\n"));
    EXPECT_EQ("still here\n", GetCapturedStdout());
}

TEST_F(Mess, LongMessageFileNameIsBounded) {
    // A name past 159 characters is cut there and the cut is reported.
    std::string name = dir_ + "/";
    // The name is padded to 200 characters; only its first 159 are used, and the warning mentions
    // 159.
    name += std::string(200 - name.size(), 'n');
    const std::string cut = name.substr(0, 159);
    CaptureStdout();
    CaptureStderr();
    MESS_set_str(("dfi=" + name).c_str());
    MESS_print(15, "kept\n");
    GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("159")) << err;
    EXPECT_FALSE(exists(name));
    EXPECT_NE(std::string::npos, slurp(cut).find("kept\n"));
}

TEST_F(Mess, LongFileNameOpensWholeOutsidePerMessageMode) {
    // Only the name kept for mode 2 is bounded; the other file items open
    // the name as given.
    std::string name = dir_ + "/";
    name += std::string(200 - name.size(), 'w');
    CaptureStderr();
    MESS_set_str(("+fi=" + name).c_str());
    EXPECT_EQ("", GetCapturedStderr());
    CaptureStdout();
    MESS_print(15, "whole\n");
    GetCapturedStdout();
    EXPECT_EQ("whole\n", slurp(name));
    // No file under the cut name is made.
    EXPECT_FALSE(exists(name.substr(0, 159)));
}

// MESS_file adds a program output file that copies passing messages while they are still printed.
// After MESS_file_close only the screen gets output, and a failed open, such as mode "r" on a
// missing file, adds no file.
TEST_F(Mess, ProgramOutputFile) {
    const std::string out = path("prog.out");
    MESS_file(out.c_str(), "w");
    CaptureStdout();
    MESS_print(15, "x=%d\n", 3);
    MESS_print(0xF00000, "filtered\n");
    MESS_file_close();
    MESS_print(15, "after\n");
    EXPECT_EQ("x=3\nafter\n", GetCapturedStdout());
    EXPECT_EQ("x=3\n", slurp(out));
    MESS_file(path("missing.txt").c_str(), "r");  // failure leaves none
    CaptureStdout();
    EXPECT_EQ(1, MESS_print(15, "y\n"));
    EXPECT_EQ("y\n", GetCapturedStdout());
}

// With output mode 0 and no file, messages go nowhere and MESS_print returns 0.
TEST_F(Mess, OutputModeZeroWithoutFile) {
    MESS_set_out(0);
    CaptureStdout();
    EXPECT_EQ(0, MESS_print(15, "nowhere\n"));
    EXPECT_EQ("", GetCapturedStdout());
}

// "line=" takes a positive count, regardless of case. Zero, negative, missing or non-numeric
// values keep 22, and a count too big for an int becomes 2147483647.
TEST_F(Mess, LinesPerScreen) {
    const struct {
        const char* setting;
        int expected;
    } cases[] = {{"line=40", 40}, {"line=0", 22}, {"line=-3", 22}, {"line", 22},
                 {"line=abc", 22}, {"LINE=30", 30}, {"line=99999999999999", 2147483647}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        zor::detail::mess_reset();
        MESS_set_str(c.setting);
        EXPECT_EQ(c.expected, MESS_get_max_lines());
    }
}

TEST_F(Mess, PagingPausesAfterTheScreenful) {
    StdinFrom input(dir_, "\n\n\n");
    MESS_set_str("page");
    CaptureStdout();
    for (int i = 1; i <= 19; ++i) MESS_print(15, "line %d\n", i);
    MESS_print(15, "%s", "a\nb\nc\n");  // lines of a printed text count too: 22
    const std::string before = GetCapturedStdout();
    EXPECT_EQ(std::string::npos, before.find("Press return")) << before;
    EXPECT_EQ(3, input.left());
    CaptureStdout();
    MESS_print(15, "%s", "line 23\n");
    EXPECT_EQ("line 23\nPress return to continue\n", GetCapturedStdout());
    EXPECT_EQ(2, input.left());
    CaptureStdout();
    for (int i = 1; i <= 22; ++i) MESS_print(15, "again %d\n", i);
    EXPECT_EQ(std::string::npos, GetCapturedStdout().find("Press return"));
    // A text of many lines printed at once pauses after it.
    CaptureStdout();
    MESS_print(15, "%s", "x\ny\n");
    EXPECT_EQ("x\ny\nPress return to continue\n", GetCapturedStdout());
}

// Batch mode suppresses the pause even with one line per screen, and no input is read. With
// "nopage", MESS_hold prints nothing, returns 0 and reads nothing.
TEST_F(Mess, NoPauseInBatchModeOrWithNopage) {
    StdinFrom input(dir_, "\n\n\n");
    MESS_set_str("page,line=1");
    FLAG_set_batch(1);
    CaptureStdout();
    for (int i = 0; i < 5; ++i) MESS_print(15, "x\n");
    EXPECT_EQ("x\nx\nx\nx\nx\n", GetCapturedStdout());
    EXPECT_EQ(3, input.left());

    FLAG_set_batch(0);
    MESS_set_str("nopage");
    CaptureStdout();
    EXPECT_EQ(0, MESS_hold(15, "Hold\n"));
    EXPECT_EQ("", GetCapturedStdout());
    EXPECT_EQ(3, input.left());
}

// Each MESS_hold that passes prints its text and reads input. Here kind 0xF0 goes to standard
// error and 0x30 to standard output. The filtered hold prints nothing, and "xyz", having no line
// end, is read to the end.
TEST_F(Mess, HoldOnRequest) {
    StdinFrom input(dir_, "xyz");
    CaptureStdout();
    CaptureStderr();
    MESS_hold(15, "Press return\n");
    MESS_hold(0xF0, "both error and warn\n");
    MESS_hold(0x30, "error only\n");
    MESS_hold(0xF00000, "filtered\n");
    EXPECT_EQ("Press return\nerror only\n", GetCapturedStdout());
    EXPECT_EQ("both error and warn\n", GetCapturedStderr());
    EXPECT_EQ(0, input.left());
}

// The banner is the title indented by six blanks with the version in parentheses, followed by a
// blank line. With the level at 0xFF it prints nothing.
TEST_F(Mess, ProgramBanner) {
    CaptureStdout();
    EXPECT_EQ(0, MESS_print_prog("ZOR RESOURCE DETERMINATION"));
    EXPECT_EQ("      ZOR RESOURCE DETERMINATION (Ver 5.60.2-LINUX-X11)\n\n", GetCapturedStdout());
    MESS_set(0, 255);
    CaptureStdout();
    MESS_print_prog("quiet");
    EXPECT_EQ("", GetCapturedStdout());
}

TEST_F(Mess, GarbageSettings) {
    // Level left, lines per screen, and what the setting itself reports.
    const struct {
        const char* setting;
        M_type level;
        int lines;
        const char* err;
    } cases[] = {
        {",,,", 0, 22, "MESS_set_str: unknown message setting: \n"},
        {"@", 0, 22, "MESS_set_str: unknown message setting: @\n"},
        {"+", 0xFFFFF, 22, "MESS_set_str: unknown message setting: +\n"},
        {"@f", 0, 22, "MESS_set_str: unknown message setting: @f\n"},
        {"+-", 0xFFFFF, 22, "MESS_set_str: unknown message setting: +-\n"},
        {"line=", 0xFFFFF, 22, ""},
        {"page,nopage,page", 0xFFFFF, 22, ""},
        {"out9", 0, 22, "MESS_set_str: unknown message setting: out9\n"},
        {"++warn", 0xFFFFF, 22, "MESS_set_str: unknown message setting: ++warn\n"},
        {"bogus,warn", 0xFF, 22, "MESS_set_str: unknown message setting: bogus\n"},
        {"line=7,-x", 0xFFFFF, 7, "MESS_set_str: unknown message setting: -x\n"},
    };
    // From the cases: an unknown plain word, even one with "@", sets the level to 0, while an
    // unknown signed word leaves it alone. Items after an unknown one still apply, as "bogus,warn"
    // shows. "line=" without a number and repeated page items are accepted silently.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        zor::detail::mess_reset();
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(0, MESS_set_str(c.setting));
        MESS_print(15, "answer\n");
        const std::string out = GetCapturedStdout();
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(c.level, MESS_get());
        EXPECT_EQ(c.lines, MESS_get_max_lines());
        // The printed "answer" shows whether kind 15 still passes at the level that is left.
        EXPECT_EQ(c.level & 15 ? "answer\n" : "", out);
        EXPECT_EQ(c.err, err);  // once: the first unknown item silenced the rest
    }
    // A null setting is accepted and returns 0.
    EXPECT_EQ(0, MESS_set_str(nullptr));
}

TEST_F(Mess, FileItemsWithoutANameOpenNothing) {
    // An empty name would open standard output as the file: every message twice.
    for (const char* item : {"+fi", "-fi", "@fi", "fi", "dfi", "+fi=", "fi="}) {
        SCOPED_TRACE(item);
        zor::detail::mess_reset();
        CaptureStdout();
        CaptureStderr();
        // The trailing "print" item still applies after the refused file item, so kind 15 reaches
        // the screen exactly once.
        MESS_set_str((std::string(item) + ",print").c_str());
        MESS_print(15, "value\n");
        EXPECT_EQ("value\n", GetCapturedStdout());
        EXPECT_EQ("MESS_set_str: no message file named in " + std::string(item) + "\n", GetCapturedStderr());
    }
}

// A setting read from a defaults file never names a command to run: every
// file item with a "|" name is refused, and the rest of the setting applies.
TEST_F(Mess, SettingsFromFilesNeverRunCommands) {
    const char* const items[] = {"fi=", "+fi=", "-fi=", "@fi=", "dfi="};
    for (const char* item : items) {
        SCOPED_TRACE(item);
        zor::detail::mess_reset();
        const std::string marker = path(std::string("ran") + item);
        const std::string setting = std::string(item) + "|touch " + marker + ",warn";
        CaptureStdout();
        CaptureStderr();
        // The "|" name is refused and reported, while "warn" still applies and gives level 0xFF.
        zor::detail::mess_set_str_from_file(setting.c_str());
        EXPECT_EQ(1, MESS_print(15, "shown\n")) << "the screen still gets messages";
        // Output is ended here, so any command that had been started would have finished before
        // the marker is checked.
        zor::detail::finish_output(0);
        EXPECT_EQ("shown\n", GetCapturedStdout());
        EXPECT_EQ("MESS_set_str: a message file from a defaults file may not be a command: |touch " + marker + "\n",
                  GetCapturedStderr());
        EXPECT_FALSE(exists(marker));
        EXPECT_EQ(0xFFu, MESS_get());
    }
    // The same text from the user runs the command, and the end of the run
    // waits for it.
    zor::detail::mess_reset();
    const std::string out = path("piped");
    // The command sleeps before it writes, so finding the text right after finish_output returns 0
    // shows that finish_output waited for it.
    MESS_set_str(("fi=|sleep 1; cat > " + out).c_str());
    MESS_print(15, "through the pipe\n");
    EXPECT_EQ(0, zor::detail::finish_output(0));
    EXPECT_EQ("through the pipe\n", slurp(out));
}

// Output that reaches no destination is reported, and the run's status
// says so; a status that is already non-zero is kept.
TEST_F(Mess, LostOutputMakesTheStatusNonZero) {
    struct Case {
        const char* name;
        std::string setting;
        const char* warning;
    };
    // /dev/full can be opened, but every write fails with no space left. The third name cannot be
    // opened, so its error comes when it is set.
    const Case cases[] = {
        {"message file on a full disk", "fi=/dev/full",
         "MESS_print: cannot write message file /dev/full: No space left on device\n"},
        {"screen and a full message file", "+fi=/dev/full",
         "MESS_print: cannot write message file /dev/full: No space left on device\n"},
        {"file only, cannot be opened", "fi=" + path("missing/") + std::string(300, 'd') + "/x",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zor::detail::mess_reset();
        CaptureStdout();
        CaptureStderr();
        MESS_set_str(c.setting.c_str());
        MESS_print(15, "the answer\n");
        MESS_print(15, "more\n");
        // Two lost messages give a single warning. finish_output turns the loss into status 1 and
        // keeps a status that is already non-zero, here 7.
        EXPECT_EQ(1, zor::detail::finish_output(0));
        EXPECT_EQ(7, zor::detail::finish_output(7));
        GetCapturedStdout();
        const std::string err = GetCapturedStderr();
        if (c.warning != nullptr)
            EXPECT_EQ(c.warning, err);
        else
            EXPECT_EQ(0u, err.rfind("MESS_set_str: cannot open message file ", 0)) << err;
    }
    // When output reaches the screen, finish_output leaves the status at 0.
    zor::detail::mess_reset();
    CaptureStdout();
    MESS_print(15, "fine\n");
    EXPECT_EQ(0, zor::detail::finish_output(0));
    EXPECT_EQ("fine\n", GetCapturedStdout());
}

}  // namespace

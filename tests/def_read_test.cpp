// Defaults-file reader: line format, conditional blocks, pattern matching,
// file choice, environment look-up and the bounds of every copy.
#include "zorresrc.h"
#include "def_read_priv.h"

#include <gtest/gtest.h>

#include "support.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <random>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

std::string data(const std::string& name) { return std::string(ZOR_TEST_DATA) + "/def_read/" + name; }

// Every live line left in the open file, read with room for exactly the
// documented pattern and value sizes.
Lines read_rest() {
    Lines out;
    // Each buffer has one byte more than the documented size for the terminating NUL, so any write
    // past the documented bound would overrun. The loop stops at the first result other than 1,
    // which is -1 both at end of file and when nothing is open.
    char pattern[DEF_PATTERN_LEN + 1];
    char value[DEF_VALUE_LEN + 1];
    while (DEF_get(pattern, value) == 1) out.emplace_back(pattern, value);
    return out;
}

// Uses EXPECT rather than ASSERT, so a failed open still falls through: DEF_get then returns -1 at
// once and the result is an empty list. DEF_close always runs, so no file stays open into the next
// reading.
Lines read_file(const std::string& path) {
    EXPECT_EQ(0, DEF_open(path.c_str())) << path;
    Lines out = read_rest();
    DEF_close();
    return out;
}

// Values of the lines, joined by commas: compact for block tests.
std::string values_of(const Lines& lines) {
    std::string s;
    // A comma goes in only when the text so far is non-empty. For {"*a","1"},{"*b","2"} this gives
    // "1,2". An empty first value leaves s empty, so the value after it gets no leading comma.
    for (const auto& l : lines) s += (s.empty() ? "" : ",") + l.second;
    return s;
}

class DefRead : public ::testing::Test {
protected:
    // The reader keeps tags, the condition stack and kept readings between calls, as the later
    // tests show, so every test starts from a reset. mkdtemp replaces the XXXXXX in place, which
    // is why the template is a writable array.
    void SetUp() override {
        zor::detail::def_read_reset();
        char tmpl[] = "/tmp/def_read_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir_ = tmpl;
    }
    void TearDown() override {
        // The reset comes before the directory is removed, then the shell removes the tree. The
        // single quotes keep a directory name with blanks as one word.
        zor::detail::def_read_reset();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // Writes `text` (any bytes) to a file in the temporary directory.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        // The ofstream is a temporary, so it is flushed and closed at the end of this statement
        // and the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir_;
};

// The expected lines show that a trailing colon is stripped from the pattern and a quote left open
// runs to the end of the line. Directive words in lower case come through as ordinary patterns.
TEST_F(DefRead, LineFormat) {
    const Lines expected = {
        {"*background", "black"},
        {"*background", "white"},
        {"zordef.title", "My plot"},
        {"*indented", "value"},
        {"key", "unterminated quote text"},
        {"*empty", ""},
        {"x.y#z", "v#w"},
        {"zordef.color:", "red"},
        {"if", "a"},   // directives are upper case only
        {"def", "t"},
    };
    EXPECT_EQ(expected, read_file(data("format.def")));
}

TEST_F(DefRead, WordsAreSeparatedByBlanksTabsAndCarriageReturns) {
    const Lines expected = {
        {"*a", "b"},        // CR LF line ends read like plain ones
        {"*c", "d"},        // a tab separates words
        {"*a\fb", "c"},    // a form feed is part of a word
        {"*e\vf", "g"},    // and so is a vertical tab
    };
    // Each test line ends in a different way: CR LF, a tab between the words, and a form feed or
    // vertical tab inside the first word. Only blank, tab and CR split words.
    EXPECT_EQ(expected, read_file(write("words", "*a b\r\n*c\td\n*a\fb c\n*e\vf g\n")));
}

TEST_F(DefRead, EndOfFileAndNoFile) {
    char pattern[DEF_PATTERN_LEN + 1], value[DEF_VALUE_LEN + 1];
    // Before any DEF_open, DEF_get has no file to read and returns -1.
    EXPECT_EQ(-1, DEF_get(pattern, value));  // nothing open yet

    ASSERT_EQ(0, DEF_open(write("one", "*a 1\n").c_str()));
    // A null pattern buffer makes DEF_get return -1. The next call still returns the line, so that
    // failed call consumed nothing.
    EXPECT_EQ(-1, DEF_get(nullptr, value));
    EXPECT_EQ(1, DEF_get(pattern, nullptr));  // a missing value buffer is not written
    EXPECT_STREQ("*a", pattern);
    // After the only line has been read, each further call returns -1. Calling again after end of
    // file is harmless.
    EXPECT_EQ(-1, DEF_get(pattern, value));
    EXPECT_EQ(-1, DEF_get(pattern, value));

    // Opening another file closes the first, even when the second fails.
    ASSERT_EQ(0, DEF_open(write("two", "*b 2\n*c 3\n").c_str()));
    ASSERT_EQ(1, DEF_get(pattern, value));
    // The failed open also ends the reading of "two", whose second line is never returned.
    // DEF_close with nothing open still returns 0, even when called twice.
    EXPECT_EQ(-1, DEF_open((dir_ + "/missing").c_str()));
    EXPECT_EQ(-1, DEF_get(pattern, value));
    EXPECT_EQ(0, DEF_close());
    EXPECT_EQ(0, DEF_close());
}

// One case of conditional-block reading. An empty text means the shared data file chain.def is
// read instead of a written one, and warnings must equal everything printed on stderr.
struct BlockCase {
    const char* name;
    std::vector<const char*> tags;  // given with DEF_tag before reading
    const char* text;
    const char* values;  // live values, comma separated
    const char* warnings;
};

// The first four cases read chain.def and differ only in their tags. Trace of "nested blocks" with
// tag a: IF a is true, so 1 is read. IF b is false, so 2 is skipped, and ELSE gives 3. END is
// followed by 4, then END. IF b is false, and the IF a inside it stays false, so 5 and 6 are
// skipped. Only 7 follows, giving "1,3,4,7". A bare IF or ELIF is not a directive, just a one-word
// line.
const BlockCase kBlocks[] = {
    {"first branch wins", {"a", "b"}, "", "before,first,after", ""},
    {"elif branch", {"b"}, "", "before,second,after", ""},
    {"else branch", {}, "", "before,third,after", ""},
    {"tags ignore case", {"A"}, "", "before,first,after", ""},
    {"DEF in a false block still defines",
     {},
     "IF no\nDEF t\n*r 1\nEND\nIF t\n*r 2\nEND\n",
     "2",
     ""},
    {"UNDEF removes one copy, case ignored",
     {},
     "DEF t\nDEF T\nUNDEF t\nIF t\n*r 1\nEND\nUNDEF t\nIF t\n*r 2\nEND\n",
     "1",
     ""},
    {"UNDEF of an unknown tag changes nothing", {"a"}, "UNDEF zz\nIF a\n*r 1\nEND\n", "1", ""},
    {"UNDEF keeps the order of the others",
     {"a", "b", "c"},
     "UNDEF b\nIF a\n*r 1\nEND\nIF c\n*r 2\nEND\nIF b\n*r 3\nEND\n",
     "1,2",
     ""},
    {"eleventh DEF is ignored",
     {},
     "DEF t0\nDEF t1\nDEF t2\nDEF t3\nDEF t4\nDEF t5\nDEF t6\nDEF t7\nDEF t8\nDEF t9\n"
     "DEF t10\nIF t9\n*r nine\nEND\nIF t10\n*r ten\nEND\n",
     "nine",
     ""},
    {"DEF and UNDEF without a tag are ignored", {"a"}, "DEF\nUNDEF\nIF a\n*r 1\nEND\n", "1", ""},
    {"IF and ELIF need a tag word",
     {},
     "IF\n*r 1\nELIF\n*r 2\n",
     "1,2",
     ""},
    {"nested blocks",
     {"a"},
     "IF a\n*r 1\nIF b\n*r 2\nELSE\n*r 3\nEND\n*r 4\nEND\nIF b\nIF a\n*r 5\nEND\n*r 6\nEND\n*r 7\n",
     "1,3,4,7",
     ""},
    {"ELIF after a taken ELSE stays false",
     {"b"},
     "IF a\n*r 1\nELSE\n*r 2\nELIF b\n*r 3\nEND\n",
     "2",
     ""},
    {"ELSE after a taken ELIF stays false",
     {"b"},
     "IF a\n*r 1\nELIF b\n*r 2\nELIF b\n*r 3\nELSE\n*r 4\nEND\n",
     "2",
     ""},
    {"unbalanced directives warn and are ignored",
     {},
     "ELSE\n*r 1\nELIF a\n*r 2\nEND\n*r 3\n",
     "1,2,3",
     "DEF_get: else without an if\nDEF_get: elif without an if\nDEF_get: end without an if\n"},
    {"words after a directive are ignored", {"a"}, "IF a b c\n*r 1\nELSE x\n*r 2\nEND y\n", "1", ""},
};

TEST_F(DefRead, ConditionalBlocks) {
    const std::string chain = std::string(ZOR_TEST_DATA) + "/def_read/chain.def";
    for (const auto& c : kBlocks) {
        SCOPED_TRACE(c.name);
        // Tags and the condition stack carry over between readings, so each case starts from a
        // reset before its tags are given.
        zor::detail::def_read_reset();
        for (const char* t : c.tags) ASSERT_EQ(0, DEF_tag(t));
        const std::string path = *c.text ? write("blocks", c.text) : chain;
        // stderr is captured around the whole reading, because the warnings of unbalanced
        // directives are only known after the file has been read and closed.
        testing::internal::CaptureStderr();
        const Lines lines = read_file(path);
        EXPECT_EQ(c.warnings, testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.values, values_of(lines));
    }
}

TEST_F(DefRead, NestingDeeperThanTheStackReadsFalse) {
    std::string text;
    // DEF_MAX_NEST nested IF a lines fill the stack, all true, so "deepest" is live.
    for (int i = 0; i < DEF_MAX_NEST; ++i) text += "IF a\n";
    text += "*r deepest\n";
    // This IF is one level beyond the stack and is not pushed. Its block, including its ELSE
    // branch, reads false. Its END closes only this block, so "deepest_again" is live again and
    // the outer ENDs balance.
    text += "IF a\n*r too_deep\nELSE\n*r too_deep_else\nEND\n";  // level 11
    text += "*r deepest_again\n";
    for (int i = 0; i < DEF_MAX_NEST; ++i) text += "END\n";
    text += "*r outside\n";
    ASSERT_EQ(0, DEF_tag("a"));
    testing::internal::CaptureStderr();
    EXPECT_EQ("deepest,deepest_again,outside", values_of(read_file(write("deep", text))));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("DEF_get: "));
}

TEST_F(DefRead, StateCarriesOverBetweenFiles) {
    // A block left open continues into the next file; a tag defined in one
    // file is seen by the next.
    const std::string first = write("first", "DEF t\n*r 1\nIF other\n*r 2\n");
    const std::string second = write("second", "*r 3\nEND\n*r 4\nIF t\n*r 5\nEND\n");
    EXPECT_EQ("1", values_of(read_file(first)));
    EXPECT_EQ("4,5", values_of(read_file(second)));

    // DEF_clr_tag empties the tag list but not the condition stack.
    EXPECT_EQ("1", values_of(read_file(first)));
    EXPECT_EQ(0, DEF_clr_tag());
    EXPECT_EQ("4", values_of(read_file(second)));
}

TEST_F(DefRead, ProgramNameStartsAFreshPass) {
    // Start-up and a later scan of the same files must see the same lines: a
    // block left open by the first pass does not swallow the second.
    const std::string file = write("open", "*r 1\nIF other\n*r 2\n");
    ASSERT_EQ(0, DEF_tag("kept"));
    EXPECT_EQ("1", values_of(read_file(file)));
    EXPECT_EQ(0, DEF_prog());
    EXPECT_EQ("1", values_of(read_file(file)));
    // Tags are not touched by a new pass.
    EXPECT_EQ(0, DEF_prog());
    EXPECT_EQ("k", values_of(read_file(write("tag", "IF kept\n*r k\nEND\n"))));
}

TEST_F(DefRead, ProgramNameIsTheCommandsBaseName) {
    // l29 has DEF_PROG_LEN characters. The long path's last component is l29 followed by "lll", so
    // it is longer than the limit.
    const std::string l29(DEF_PROG_LEN, 'l');
    const std::string longpath = "/opt/" + l29 + "lll";
    const char* argv[] = {"/usr/local/bin/zordef", nullptr};
    const char* argv_long[] = {longpath.c_str(), nullptr};
    RES_setCL(1, argv);
    // DEF_prog takes its name from what RES_setCL was given. Here the base name "zordef" becomes
    // the first part of the target, while "Zor.background" no longer matches.
    EXPECT_EQ(0, DEF_prog());
    EXPECT_EQ(1, DEF_cmp("background", "zordef.background"));
    EXPECT_EQ(0, DEF_cmp("background", "Zor.background"));
    RES_setCL(1, argv_long);  // cut to 29 characters
    EXPECT_EQ(0, DEF_prog());
    EXPECT_EQ(1, DEF_cmp("r", (l29 + ".r").c_str()));
    EXPECT_EQ(0, DEF_cmp("r", (l29 + "l.r").c_str()));
    // The command line is cleared so later tests do not pick up the long name.
    RES_setCL(0, nullptr);
}

TEST_F(DefRead, TagListKeepsItsOwnCopiesAndHoldsTen) {
    char text[] = "mine";
    ASSERT_EQ(0, DEF_tag(text));
    // If DEF_tag had kept the caller's pointer, "gone" would now be the tag and the second block
    // would be read instead of the first.
    std::strcpy(text, "gone");  // the caller's text changes after the call
    EXPECT_EQ("1", values_of(read_file(write("t", "IF mine\n*r 1\nEND\nIF gone\n*r 2\nEND\n"))));

    // The loop starts at 1 because "mine" already takes one of the DEF_MAX_TAGS places, so the
    // list is full after it. A further tag and a null tag are both refused with -1.
    for (int i = 1; i < DEF_MAX_TAGS; ++i) EXPECT_EQ(0, DEF_tag(("t" + std::to_string(i)).c_str()));
    EXPECT_EQ(-1, DEF_tag("eleventh"));
    EXPECT_EQ(-1, DEF_tag(nullptr));
    EXPECT_EQ("", values_of(read_file(write("e", "IF eleventh\n*r 1\nEND\n"))));
    EXPECT_EQ(0, DEF_clr_tag());
    // DEF_clr_tag removes "mine" too, and a new tag can be added again.
    EXPECT_EQ(0, DEF_tag("again"));
    EXPECT_EQ("", values_of(read_file(write("m", "IF mine\n*r 1\nEND\n"))));
}

TEST_F(DefRead, LongLinesAreReadInPieces) {
    // 300 characters: a line of 249, then one of 51.
    std::string line = "*first v";
    // Padding with blanks to DEF_LINE_LEN puts "*second" exactly at the start of the second piece
    // of the 300-character line, so that piece reads as a line of its own.
    line.resize(DEF_LINE_LEN, ' ');
    line += "*second w";
    line.resize(300, ' ');
    EXPECT_EQ((Lines{{"*first", "v"}, {"*second", "w"}}), read_file(write("300", line + "\n")));

    // A line of exactly 249 characters gives no empty extra piece.
    std::string exact = "*exact " + std::string(DEF_LINE_LEN - 7, 'e');
    EXPECT_EQ(2u, read_file(write("249", exact + "\n*next n\n")).size());

    // 100 000 characters: the reader goes on to the following lines.
    const std::string huge = "*big " + std::string(100000 - 5, 'z');
    // The value in the first piece is cut to DEF_VALUE_LEN. The later pieces are single words of z
    // and a line of one word gives nothing, so exactly two lines come back.
    const Lines lines = read_file(write("huge", huge + "\n*after ok\n"));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(std::string(DEF_VALUE_LEN, 'z'), lines[0].second);
    EXPECT_EQ((std::pair<std::string, std::string>{"*after", "ok"}), lines[1]);
}

TEST_F(DefRead, LongFilesComeThroughWhole) {
    // Lines of many lengths, so that line ends, words and line starts fall
    // on every position of the blocks the file is read in.
    Lines expected;
    std::string text;
    // Values are 1 to 41 characters long (i % 41 plus the "v"), and every seventh line is followed
    // by a blank line. Every key is written with a colon that the expected list does not have, so
    // each colon must be stripped.
    for (int i = 0; i < 5000; ++i) {
        const std::string key = "*r" + std::to_string(i);
        const std::string value = "v" + std::string(static_cast<std::size_t>(i % 41), 'x');
        text += key + ": " + value + (i % 7 == 0 ? "\n\n" : "\n");
        expected.push_back({key, value});
    }
    EXPECT_EQ(expected, read_file(write("long", text)));
}

TEST_F(DefRead, OutputBuffersAreBounded) {
    struct BoundCase {
        const char* name;
        std::string text;
        const char* pattern;  // expected, or null when the line is skipped
        std::string value;
    };
    // p39 is "*" followed by DEF_PATTERN_LEN - 1 letters, so it is exactly DEF_PATTERN_LEN long.
    // One more "p" is one character over.
    const std::string p39 = "*" + std::string(DEF_PATTERN_LEN - 1, 'p');
    const BoundCase cases[] = {
        {"longest pattern", p39 + " v\n", p39.c_str(), "v"},
        {"pattern one too long is skipped", p39 + "p v\n", nullptr, ""},
        {"trailing colon is not counted", p39 + ": v\n", p39.c_str(), "v"},
        {"value cut", "*r " + std::string(230, 'x') + "\n", "*r", std::string(DEF_VALUE_LEN, 'x')},
        {"quoted value cut", "*r \"" + std::string(230, 'q') + "\"\n", "*r",
         std::string(DEF_VALUE_LEN, 'q')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each buffer is two bytes over the documented size and filled with '#'. The last byte
        // must still be '#' afterwards, which shows that nothing past the terminator position was
        // written.
        char pattern[DEF_PATTERN_LEN + 2];
        char value[DEF_VALUE_LEN + 2];
        std::memset(pattern, '#', sizeof pattern);
        std::memset(value, '#', sizeof value);
        ASSERT_EQ(0, DEF_open(write("bound", c.text).c_str()));
        testing::internal::CaptureStderr();
        const int got = DEF_get(pattern, value);
        const std::string err = testing::internal::GetCapturedStderr();
        DEF_close();
        EXPECT_EQ('#', pattern[DEF_PATTERN_LEN + 1]);
        EXPECT_EQ('#', value[DEF_VALUE_LEN + 1]);
        // The skipped line is the file's only line, so DEF_get reaches end of file and returns -1
        // after printing the warning.
        if (!c.pattern) {
            EXPECT_EQ(-1, got);
            EXPECT_NE(std::string::npos, err.find("DEF_get: pattern longer than 39"));
            continue;
        }
        ASSERT_EQ(1, got);
        EXPECT_STREQ(c.pattern, pattern);
        EXPECT_EQ(c.value, value);
    }
}

TEST_F(DefRead, AwkwardFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines expected;
    };
    // The NUL case gives the string its length explicitly so the NUL byte is kept. "*a" before the
    // NUL is then a one-word line and is skipped. The line "\x7f\x80\x81\x82" is one word and is
    // dropped too, while "\x01\x02" is returned as a pattern even though it starts with no "*".
    const Case cases[] = {
        {"empty file", "", {}},
        {"no final newline", "*a 1\n*b 2", {{"*a", "1"}, {"*b", "2"}}},
        {"blank lines only", "\n\n  \n\t\n", {}},
        {"CR LF line ends", "*a 1\r\n*b \"x y\"\r\n", {{"*a", "1"}, {"*b", "x y"}}},
        {"NUL ends the line's text", std::string("*a\0 1\n*b 2\n", 11), {{"*b", "2"}}},
        {"high bytes are kept", "*a \xff\xfe\n", {{"*a", "\xff\xfe"}}},
        {"control bytes", std::string("\x01\x02 \x03\n\x7f\x80\x81\x82\n*c 3\n"),
         {{"\x01\x02", "\x03"}, {"*c", "3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, read_file(write("awkward", c.bytes)));
    }
}

TEST_F(DefRead, OpenChoosesTheFile) {
    struct Case {
        const char* dir;
        const char* where;
    };
    // Each data directory is opened by name. The value of the one line read is compared with the
    // name of the file expected to be chosen in that directory.
    const Case cases[] = {{"both", "zor.cfg"}, {"dotres", ".zordef"}, {"resonly", "Zor.res"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        const Lines lines = read_file(data(c.dir));
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(c.where, lines[0].second);
        // A trailing delimiter names the same directory.
        EXPECT_EQ(lines, read_file(data(c.dir) + "/"));
    }
}

TEST_F(DefRead, OpenDefaultsToDotZordefInTheCurrentDirectory) {
    char old[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(old, sizeof old));
    // Every check between the two chdir calls is an EXPECT, so the old working directory is always
    // restored, even when a check fails.
    ASSERT_EQ(0, chdir(dir_.c_str()));
    write(".zordef", "*here 1\n");
    // An empty name, "." and a null name all open ".zordef" in the current directory.
    EXPECT_EQ((Lines{{"*here", "1"}}), read_file(""));
    EXPECT_EQ((Lines{{"*here", "1"}}), read_file("."));
    EXPECT_EQ(0, DEF_open(nullptr));
    DEF_close();
    EXPECT_EQ(0, chdir(old));
}

TEST_F(DefRead, OpenFailures) {
    char pattern[DEF_PATTERN_LEN + 1], value[DEF_VALUE_LEN + 1];
    mkdir((dir_ + "/empty").c_str(), 0755);
    mkdir((dir_ + "/dircfg").c_str(), 0755);
    mkdir((dir_ + "/dircfg/zor.cfg").c_str(), 0755);
    // Names of 79 characters open; 80 do not.
    std::string ok = dir_ + "/";
    // ok is padded so the whole path is exactly DEF_NAME_LEN characters, and too_long is one more.
    // write takes the part after "dir_/" as the file name.
    ok += std::string(DEF_NAME_LEN - ok.size(), 'n');
    write(ok.substr(dir_.size() + 1), "*long 1\n");
    const std::string too_long = ok + "n";
    write(too_long.substr(dir_.size() + 1), "*long 2\n");
    EXPECT_EQ((Lines{{"*long", "1"}}), read_file(ok));

    struct Case {
        const char* name;
        std::string path;
        const char* warning;  // part of the message printed, or "" for none
    };
    const Case cases[] = {
        {"missing file", dir_ + "/missing", ""},
        {"directory with no defaults file", dir_ + "/empty", ""},
        {"chosen name is itself a directory", dir_ + "/dircfg", ""},
        {"name too long", too_long, "DEF_open: file name longer than 79"},
    };
    // Of these failures only the over-long name prints a warning, and after each one nothing is
    // open, so DEF_get returns -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, DEF_open(c.path.c_str()));
        const std::string err = testing::internal::GetCapturedStderr();
        if (*c.warning) EXPECT_NE(std::string::npos, err.find(c.warning)) << err;
        else EXPECT_EQ("", err);
        EXPECT_EQ(-1, DEF_get(pattern, value));
    }
}

TEST_F(DefRead, StandardInputAndCommandsNamedByTheUser) {
    char pattern[DEF_PATTERN_LEN + 1], value[DEF_VALUE_LEN + 1];
    // A command runs once per run; a later open reads what it gave.
    const std::string count = dir_ + "/runs";
    // A name starting with "|" runs the rest as a shell command and reads what it prints. Each run
    // appends "x" to the count file, so one "x" after two readings means the second reading used
    // the kept output.
    const std::string cmd = "|echo x >> " + count + "; printf '*a 1\\n'";
    EXPECT_EQ((Lines{{"*a", "1"}}), read_file(cmd));
    EXPECT_EQ((Lines{{"*a", "1"}}), read_file(cmd));
    EXPECT_EQ("x\n", zor::test::read_file(count));

    // Standard input, under any of its names, is read once and kept.
    const std::string in = write("stdin", "*b 2\nIF t\n*c 3\nEND\n");
    // Descriptor 0 is saved, then pointed at the written file. clearerr resets the stdin stream's
    // flags so that earlier state does not stop the reading. The saved descriptor is restored
    // below.
    const int saved = dup(0);
    const int fd = open(in.c_str(), O_RDONLY);
    dup2(fd, 0);
    close(fd);
    clearerr(stdin);
    EXPECT_EQ((Lines{{"*b", "2"}}), read_file("-"));
    DEF_tag("t");
    // "std" reads the same kept input as "-". Tag t is given between the readings and the IF t
    // block now appears, so the blocks are evaluated again on each reading rather than their
    // result being kept.
    EXPECT_EQ((Lines{{"*b", "2"}, {"*c", "3"}}), read_file("std"));  // blocks read anew
    dup2(saved, 0);
    close(saved);
    clearerr(stdin);

    // A list that came from a defaults file never runs a command or reads
    // standard input.
    for (const std::string& name : {std::string("|touch ") + dir_ + "/ran", std::string("-")}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, zor::detail::def_open_listed(name.c_str(), false));
        EXPECT_EQ("DEF_open: not a defaults file: " + name + "\n", testing::internal::GetCapturedStderr());
        EXPECT_EQ(-1, DEF_get(pattern, value));
    }
    EXPECT_NE(0, access((dir_ + "/ran").c_str(), F_OK));
    EXPECT_EQ(0, zor::detail::def_open_listed(in.c_str(), false));  // plain files still open
    DEF_close();
}

// A stream the user names in the list (-df /dev/stdin, /dev/fd/N, bash
// <(...), a named pipe) is read as standard input is: once, and bounded.
// The same names from a list that a defaults file set, and a stream found
// by probing a directory, stay refused.
TEST_F(DefRead, StreamsTheUserNamesAreRead) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const std::string text = "*a: 1\n*b \"two words\"\n";
    // The write end is closed after writing, so a reader of the pipe reaches end of stream after
    // the text.
    ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(fds[1], text.data(), text.size()));
    close(fds[1]);
    const std::string fd_name = "/dev/fd/" + std::to_string(fds[0]);
    const Lines want = {{"*a", "1"}, {"*b", "two words"}};
    ASSERT_EQ(0, zor::detail::def_open_listed(fd_name.c_str(), true));
    EXPECT_EQ(want, read_rest());
    // The pipe is already drained. The second reading under the same /dev/fd name can only come
    // from the text kept by the first.
    ASSERT_EQ(0, zor::detail::def_open_listed(fd_name.c_str(), true));
    EXPECT_EQ(want, read_rest()) << "read once, kept for the next reading";
    close(fds[0]);

    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    // The writer's fopen blocks until the FIFO is opened for reading. def_open_listed has to open
    // it, or the join below would wait forever.
    std::thread writer([&] {
        if (FILE* w = std::fopen(fifo.c_str(), "w")) {
            std::fputs("*c 3\n", w);
            std::fclose(w);
        }
    });
    ASSERT_EQ(0, zor::detail::def_open_listed(fifo.c_str(), true));
    writer.join();
    EXPECT_EQ((Lines{{"*c", "3"}}), read_rest());
    DEF_close();

    ASSERT_EQ(0, mkdir((dir_ + "/dir").c_str(), 0755));
    ASSERT_EQ(0, mkfifo((dir_ + "/dir/zor.cfg").c_str(), 0644));
    for (const std::string& name : {dir_ + "/dir", std::string("/dev/null")}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, zor::detail::def_open_listed(name.c_str(), false));
        // With true, /dev/null named directly opens. The directory is still refused, because its
        // FIFO was found by probing. For each name, only one warning appears across both calls.
        EXPECT_EQ(name == "/dev/null" ? 0 : -1, zor::detail::def_open_listed(name.c_str(), true));
        DEF_close();
        const std::string shown = name == "/dev/null" ? name : name + "/zor.cfg";
        EXPECT_EQ("DEF_open: not a regular file: " + shown + "\n", testing::internal::GetCapturedStderr());
    }
}

// Only regular files are read: a FIFO would wait for a writer, a device
// never ends. Each is refused at once, with one warning per name.
TEST_F(DefRead, OpenRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(0, mkfifo((dir_ + "/fifo").c_str(), 0644));
    ASSERT_EQ(0, mkdir((dir_ + "/dir").c_str(), 0755));
    ASSERT_EQ(0, mkfifo((dir_ + "/dir/zor.cfg").c_str(), 0644));
    // The link points at a character device and is refused as well. The warning shows the link's
    // own name.
    ASSERT_EQ(0, symlink("/dev/zero", (dir_ + "/zero").c_str()));
    struct Case {
        const char* name;
        std::string path;
        std::string shown;  // the name in the warning
    };
    const Case cases[] = {
        {"FIFO", dir_ + "/fifo", dir_ + "/fifo"},
        {"FIFO chosen in a directory", dir_ + "/dir", dir_ + "/dir/zor.cfg"},
        {"character device", "/dev/null", "/dev/null"},
        {"link to a device", dir_ + "/zero", dir_ + "/zero"},
    };
    char pattern[DEF_PATTERN_LEN + 1], value[DEF_VALUE_LEN + 1];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        // Each path is refused twice. stderr must hold exactly one warning, so the second refusal
        // of the same name is silent. For the directory, the warning names the file chosen inside
        // it.
        EXPECT_EQ(-1, DEF_open(c.path.c_str()));
        EXPECT_EQ(-1, DEF_get(pattern, value));
        EXPECT_EQ(-1, DEF_open(c.path.c_str())) << "refused again";
        EXPECT_EQ("DEF_open: not a regular file: " + c.shown + "\n", testing::internal::GetCapturedStderr());
    }
}

// Warnings about a file's lines show no raw bytes and stop after five; the
// rest are counted when the file is closed, and a second reading of the same
// file warns no more.
TEST_F(DefRead, LineWarningsAreEscapedAndCounted) {
    std::string text;
    // Each pattern is "*", ESC "[1m", 40 letters and \x01, so it is longer than DEF_PATTERN_LEN.
    // The warning must show the ESC and \x01 bytes as \x1b and \x01 text.
    for (int i = 0; i < 8; ++i) text += "*\x1b[1m" + std::string(40, 'p') + "\x01: v\n";
    text += "*ok: 1\n";
    const std::string path = write("long", text);
    std::string one;
    // The first five of the eight lines are warned about one by one. The other three are reported
    // together by the close inside read_file.
    for (int i = 0; i < 5; ++i)
        one += "DEF_get: pattern longer than 39 characters skipped: *\\x1b[1m" + std::string(40, 'p') + "\\x01\n";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        testing::internal::CaptureStderr();
        EXPECT_EQ((Lines{{"*ok", "1"}}), read_file(path));
        // The second reading of the same path prints nothing at all, not even the count.
        EXPECT_EQ(pass == 0 ? one + "DEF_get: 3 more patterns longer than 39 characters skipped in " + path + "\n"
                            : std::string(),
                  testing::internal::GetCapturedStderr());
    }
}

// Directives out of place are warned about five times per file, then counted.
TEST_F(DefRead, DirectiveWarningsAreCounted) {
    std::string text;
    // Trace: 10 IFs fill the stack and the 5 beyond it warn, which uses up the five printed
    // warnings. 15 ENDs then close the 5 extra levels and the 10 stacked ones. The 4 END/ELSE
    // pairs are 8 directives without an IF, and they are only counted.
    for (int i = 0; i < 15; ++i) text += "IF t\n";  // five deeper than the stack
    for (int i = 0; i < 15; ++i) text += "END\n";
    for (int i = 0; i < 4; ++i) text += "END\nELSE\n";
    text += "*ok: 1\n";
    const std::string path = write("ends", text);
    testing::internal::CaptureStderr();
    EXPECT_EQ((Lines{{"*ok", "1"}}), read_file(path));
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += "DEF_get: if nested deeper than 10 levels\n";
    expected += "DEF_get: 8 more directives out of place in " + path + "\n";
    EXPECT_EQ(expected, testing::internal::GetCapturedStderr());
}

TEST_F(DefRead, UnreadableFiles) {
    char pattern[DEF_PATTERN_LEN + 1], value[DEF_VALUE_LEN + 1];
    // A socket cannot be opened as a file, not even by root.
    const std::string sock = dir_ + "/sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    EXPECT_EQ(-1, DEF_open(sock.c_str()));
    EXPECT_EQ(-1, DEF_get(pattern, value));
    close(fd);

    // Opens, but every read fails: read as an empty file.
    if (DEF_open("/proc/self/mem") == 0) {
        EXPECT_EQ(-1, DEF_get(pattern, value));
    }
    DEF_close();
}

TEST_F(DefRead, FileWithoutPermissions) {
    char pattern[DEF_PATTERN_LEN + 1], value[DEF_VALUE_LEN + 1];
    const std::string path = write("secret", "*a 1\n");
    const std::string open = write("open", "*a 1\n");  // a readable one does open
    // mkdtemp makes the directory readable only by its owner. Opening it to 0755 lets the other
    // user reach the files, so only the file's own mode 0 refuses it.
    chmod(path.c_str(), 0);
    chmod(dir_.c_str(), 0755);  // the file itself is what is refused
    // Root reads every file: the check runs as an unprivileged user.
    const auto r = zor::test::run_unprivileged([&] {
        // All three checks must hold as that user: the unreadable file fails to open, nothing is
        // left open, and a readable file still opens.
        return DEF_open(path.c_str()) == -1 && DEF_get(pattern, value) == -1 &&
               DEF_open(open.c_str()) == 0;
    });
    EXPECT_EQ(0, r.status) << r.err;
}

// The title sets the start of the target. "zordef" gives "zordef.<resrc>", "+plot" gives
// "Zor.plot.<resrc>", and an empty title gives "Zor.<resrc>".
struct MatchCase {
    const char* title;  // "" keeps the program name "Zor"
    const char* resrc;
    const char* pattern;
    int expected;
};

// Trace of "*e" with the target "zordef.title": "*" jumps to the first "e", at index 5 inside
// "zordef". The pattern then ends while "f.title" is left, so the result is 0. For "**title", the
// first "*" finds the empty text in place, and then the literal "*" is compared with "z" and
// fails.
const MatchCase kMatches[] = {
    {"zordef", "background", "*background", 1},
    {"other", "background", "*background", 1},
    {"zordef", "background", "zordef.background", 1},
    {"other", "background", "zordef.background", 0},
    {"zordefx", "background", "zordef.background", 0},
    {"zordef", "background", "*ground", 1},
    {"zordef", "background", "*.background", 1},
    {"zordef", "title", "*e", 0},           // "e" first found inside "zordef"
    {"zordef", "title", "*def.title", 1},
    {"zordef", "title", "*d*title", 1},
    {"zordef", "title", "zordef.*", 0},     // a trailing "*" never matches
    {"zordef", "title", "*", 0},
    {"zordef", "title", "**title", 0},      // "**" needs a "*" in the target
    {"zordef", "ti*le", "zordef.ti**le", 1},
    {"zordef", "title", "zordef.titl", 0},
    {"zordef", "titl", "zordef.title", 0},
    {"zordef", "title", "", 0},
    {"zordef", "title", "*x*title", 0},
    {"zordef", "title", "*xtitle", 0},      // more than the name, without its "."
    {"zordef", "title", "zordef-title", 0},
    {"zordef", "", "zordef.", 1},           // an empty name: the target ends with "."
    {"zordef", "", "*.", 1},
    {"zordef", "", "*f", 0},
    {"", "background", "zor.background", 0},  // the program name keeps its capitals
    {"", "background", "Zor.background", 1},
    {"", "background", "*background", 1},
    {"+plot", "background", "Zor.plot.background", 1},
    {"+plot", "background", "*plot.background", 1},
    {"+plot", "background", "plot.background", 0},
    {"+", "background", "Zor..background", 1},
};

TEST_F(DefRead, PatternMatching) {
    for (const auto& c : kMatches) {
        SCOPED_TRACE(std::string(c.title) + " " + c.resrc + " " + c.pattern);
        // DEF_title changes the target for each case, so no reset is needed between cases.
        DEF_title(c.title);
        EXPECT_EQ(c.expected, DEF_cmp(c.resrc, c.pattern));
    }
    // A null resource or a null pattern gives 0 rather than a match.
    EXPECT_EQ(0, DEF_cmp(nullptr, "*a"));
    EXPECT_EQ(0, DEF_cmp("a", nullptr));
}

TEST_F(DefRead, CapitalPatternsAreLowered) {
    DEF_name("zordef");
    const Lines lines = read_file(data("format.def"));
    ASSERT_FALSE(lines.empty());
    // lines[1] is the second line of format.def, returned as "*background". It must match the
    // resource once DEF_name has set the title.
    EXPECT_EQ(1, DEF_cmp("background", lines[1].first.c_str()));  // from *BACKGROUND:
}

TEST_F(DefRead, TargetBounds) {
    // Title of 29 characters: longer titles are cut.
    const std::string t29(DEF_PROG_LEN, 't');
    // A title longer than DEF_PROG_LEN is cut, so only its first DEF_PROG_LEN characters form the
    // target.
    DEF_name((t29 + "extra").c_str());
    EXPECT_EQ(1, DEF_cmp("r", (t29 + ".r").c_str()));
    // A target longer than 39 characters matches nothing rather than a cut
    // copy of itself.
    const std::string res(DEF_TARGET_LEN - DEF_PROG_LEN - 1, 'r');  // target of exactly 39
    EXPECT_EQ(1, DEF_cmp(res.c_str(), ("*." + res).c_str()));
    // One more character makes the target too long. It then matches nothing, not even a pattern
    // that equals its cut form.
    EXPECT_EQ(0, DEF_cmp((res + "r").c_str(), ("*." + res + "r").c_str()));
    EXPECT_EQ(0, DEF_cmp((res + "r").c_str(), (t29 + "." + res).c_str()));
}

TEST_F(DefRead, ValidAndParseName) {
    struct Case {
        const char* pattern;
        int valid;
        const char* name;
    };
    // DEF_parse_name keeps what follows the last "." or "*", so "zordef.*map" gives "map".
    // DEF_valid accepts only patterns that apply under the title "zordef".
    const Case cases[] = {
        {"*background", 1, "background"},
        {"zordef.color_map", 1, "color_map"},
        {"zordef.*map", 1, "map"},
        {"other.background", 0, "background"},
        {"background", 0, "background"},
        {"zordef.", 1, ""},  // applies to the program; its resource part is empty
        {"*", 0, ""},
    };
    DEF_title("zordef");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(c.valid, DEF_valid(c.pattern));
        char name[DEF_PATTERN_LEN + 1];
        EXPECT_EQ(1, DEF_parse_name(c.pattern, name));
        EXPECT_STREQ(c.name, name);
    }
    EXPECT_EQ(0, DEF_valid(nullptr));

    // DEF_valid allows targets of 59 characters.
    const std::string res(DEF_VALID_LEN - 7, 'v');
    EXPECT_EQ(1, DEF_valid(("zordef." + res).c_str()));
    EXPECT_EQ(0, DEF_valid(("zordef." + res + "v").c_str()));

    char out[DEF_PATTERN_LEN + 2];
    std::memset(out, '#', sizeof out);
    // With no "." or "*", the whole 60-character name is copied but cut to DEF_PATTERN_LEN. The
    // byte after the terminator must stay '#'.
    DEF_parse_name(std::string(60, 'x').c_str(), out);
    EXPECT_EQ(std::string(DEF_PATTERN_LEN, 'x'), out);
    EXPECT_EQ('#', out[DEF_PATTERN_LEN + 1]);
}

// Sets environment variables for one test and removes them afterwards.
class EnvKeeper {
public:
    ~EnvKeeper() {
        // Every name that was set is removed. A name set twice is simply unset twice.
        for (const auto& n : names_) unsetenv(n.c_str());
    }
    void set(const std::string& name, const std::string& value) {
        setenv(name.c_str(), value.c_str(), 1);
        names_.push_back(name);
    }

private:
    std::vector<std::string> names_;
};

TEST_F(DefRead, EnvironmentOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> vars;
        const char* env;
        int found;
        const char* value;
    };
    // With the title "zordef", the look-up order is "zor" + "zordef." + resource, then the given
    // variable name, then "zor" + resource. An empty value counts as found. When nothing is found,
    // the buffer keeps "untouched", so it is not written. The given name "zorbackground_twenty"
    // has 20 characters and is not looked up.
    const Case cases[] = {
        {"qualified first",
         {{"zorzordef.background", "q"}, {"zorback", "e"}, {"zorbackground", "p"}},
         "zorback", 1, "q"},
        {"then the resource's own variable",
         {{"zorback", "e"}, {"zorbackground", "p"}}, "zorback", 1, "e"},
        {"then zor and the resource", {{"zorbackground", "p"}}, "zorback", 1, "p"},
        {"no own variable", {{"zorback", "e"}, {"zorbackground", "p"}}, nullptr, 1, "p"},
        {"empty own variable name", {{"zorback", "e"}, {"zorbackground", "p"}}, "", 1, "p"},
        {"empty value counts", {{"zorbackground", ""}}, "zorback", 1, ""},
        {"nothing set", {}, "zorback", 0, "untouched"},
        {"own variable over 19 characters is not looked up",
         {{"zorbackground_twenty", "e"}}, "zorbackground_twenty", 0, "untouched"},
    };
    DEF_title("zordef");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvKeeper env;
        for (const auto& v : c.vars) env.set(v.first, v.second);
        char value[DEF_VALUE_LEN + 1] = "untouched";
        EXPECT_EQ(c.found, DEF_env("background", c.env, value));
        EXPECT_STREQ(c.value, value);
    }
}

TEST_F(DefRead, EnvironmentNamesFollowTheTitle) {
    EnvKeeper env;
    env.set("zorZor.plot.color", "plus");
    env.set("zormyprog.color", "plain");
    char value[DEF_VALUE_LEN + 1] = "";
    // With "+plot", the first variable looked up is "zor" + "Zor.plot." + resource. With a plain
    // title, it is "zor" + title + "." + resource.
    DEF_title("+plot");
    EXPECT_EQ(1, DEF_env("color", nullptr, value));
    EXPECT_STREQ("plus", value);
    DEF_title("myprog");
    EXPECT_EQ(1, DEF_env("color", nullptr, value));
    EXPECT_STREQ("plain", value);
}

TEST_F(DefRead, EnvironmentBounds) {
    EnvKeeper env;
    env.set("zorcolor", std::string(300, 'v'));
    char value[DEF_VALUE_LEN + 2];
    std::memset(value, '#', sizeof value);
    // The 300-character value is cut to DEF_VALUE_LEN, and the sentinel byte after the terminator
    // must be untouched.
    EXPECT_EQ(1, DEF_env("color", nullptr, value));
    EXPECT_EQ(std::string(DEF_VALUE_LEN, 'v'), value);
    EXPECT_EQ('#', value[DEF_VALUE_LEN + 1]);

    // "zor" and the resource: 19 characters at most, never a cut name.
    env.set("zor" + std::string(16, 'r'), "fits");
    env.set("zor" + std::string(16, 's'), "cut");
    DEF_title("x");
    EXPECT_EQ(1, DEF_env(std::string(16, 'r').c_str(), nullptr, value));
    EXPECT_STREQ("fits", value);
    EXPECT_EQ(0, DEF_env(std::string(17, 's').c_str(), nullptr, value));
    // With a null resource, only the variable named in the second argument is looked up.
    EXPECT_EQ(1, DEF_env(nullptr, "zorcolor", value));  // own variable alone
}

}  // namespace

// ---- the fast readings against the plain one ----

namespace differential {

// A generated defaults file: directives, comments, tags, NUL bytes, carriage
// returns, tabs, long lines, long patterns, quotes, capitals, "*" patterns.
std::string generated(unsigned seed) {
    // A fixed seed gives the same file each time, so a failing seed can be replayed. Even seeds
    // produce no DEF or UNDEF lines.
    std::mt19937 rng(seed);
    // Picks one entry of the list uniformly by index from the same generator, so the order of
    // calls decides the whole file.
    auto pick = [&](std::initializer_list<std::string> v) { return std::string(v.begin()[rng() % v.size()]); };
    std::string text;
    const int lines = 50 + static_cast<int>(rng() % 300);
    for (int i = 0; i < lines; ++i) {
        std::string line;
        switch (rng() % 16) {
            case 0:
                // Files that define no tags read the same on a second pass,
                // and are read again from what was kept.
                line = (seed % 2 ? pick({"DEF", "UNDEF", "IF", "ELIF", "IF", "DEF"}) : pick({"IF", "ELIF"})) + " " +
                       pick({"a", "b", "c", "A"});
                break;
            case 1: line = pick({"ELSE", "END", "END", "ELSE x", "DEF", "IF"}); break;
            case 2: line = "# " + pick({"comment", "*background: no"}); break;
            case 3: line = std::string(rng() % 3, ' ') + pick({"", "\t", "\r"}); break;
            case 4: line = "*" + std::string(40 + rng() % 10, 'p') + ": long"; break;
            case 5: line = pick({"*title", "zordef.title", "zx.title"}) + ": " + std::string(200 + rng() % 120, 'v'); break;
            case 6: line = pick({"*back", "zordef.back"}) + std::string(1, '\0') + "ground: nul"; break;
            case 7:  // control bytes inside long words
                line = pick({"zordef.back\x01ground", "*backgrou\fnd", "*\x7f\x80\xff" "background"}) +
                       pick({"\v", ":", "\x1f"}) + pick({" ", "\t"}) + pick({"va\x02lue\x1flong", "\x90\xa0\x21\x20x"});
                break;
            default: {
                line = pick({"*", "zordef.", "Zordef.", "zx.", "zx.t.", "ZORDEF.", "p.", "*.", "z*", "*d*", "", "Zor."}) +
                       pick({"background", "title", "res" + std::to_string(rng() % 5), "BACKground", "ground", "e",
                             "data_path", "*"}) +
                       pick({":", "", "::"}) + pick({" ", "\t", "  "}) +
                       pick({"black", "\"two words\"", "\"open quote", "v" + std::to_string(i), "\"\"", "x y z"}) +
                       pick({"", "\r", " trailing", "\t#c"});
            }
        }
        // About one line in twenty gets no newline and runs into the next one. This makes longer
        // lines, and sometimes a final line with no newline.
        text += line + (rng() % 20 == 0 ? "" : "\n");
    }
    return text;
}

// The plain reading: every live line of the file with DEF_get, and those a
// caller keeps with DEF_cmp or DEF_valid.
struct Seen {
    // The lines a reading keeps plus the tag list left afterwards. The defaulted comparison
    // compares both, so a difference in DEF or UNDEF handling shows up even when the lines agree.
    Lines lines;
    std::string tags;
    bool operator==(const Seen&) const = default;
};

const char* const kResources[] = {"background", "title", "res1", "data_path", "e"};

// A line counts if DEF_valid accepts it, or if it matches one of kResources under the current
// title.
bool usable(const char* pattern) {
    if (DEF_valid(pattern) == 1) return true;
    for (const char* res : kResources)
        if (DEF_cmp(res, pattern) == 1) return true;
    return false;
}

Seen plain(const std::vector<std::string>& files) {
    Seen s;
    char pattern[DEF_PATTERN_LEN + 1], value[DEF_VALUE_LEN + 1];
    for (const std::string& f : files) {
        // DEF_close runs after every file, even one that failed to open, so each file starts with
        // nothing open.
        if (DEF_open(f.c_str()) == 0)
            while (DEF_get(pattern, value) == 1)
                if (usable(pattern)) s.lines.emplace_back(pattern, value);
        DEF_close();
    }
    s.tags = zor::detail::def_tags();
    return s;
}

Seen fast(const std::vector<std::string>& files) {
    Seen s;
    for (const std::string& f : files) {
        std::string_view pattern, value;
        if (DEF_open(f.c_str()) == 0)
            while (zor::detail::def_next(pattern, value) == 1) {
                bool use = zor::detail::def_valid(pattern);
                for (const char* res : kResources) use = use || zor::detail::def_cmp(res, pattern);
                if (use) s.lines.emplace_back(std::string(pattern), std::string(value));
            }
        DEF_close();
    }
    s.tags = zor::detail::def_tags();
    return s;
}

}  // namespace differential

TEST_F(DefRead, FastReadingsGiveWhatThePlainOneGives) {
    using namespace differential;
    long replayed = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        // The list reads "one" twice with "two" between them. For seeds whose files define no
        // tags, the second reading of "one" can be served from what was kept.
        const std::vector<std::string> files = {write("one", generated(seed)), write("two", generated(seed + 1000)),
                                                write("one", generated(seed))};
        const std::vector<std::string> list = {files[0], files[1], files[0]};
        for (const char* title : {"", "zx", "+t", "Zor", "p"}) {
            SCOPED_TRACE(title);
            // Plain: two passes (as the start-up, then the query), nothing kept.
            zor::detail::def_read_reset();
            DEF_name(title);
            testing::internal::CaptureStderr();
            const Seen first = plain(list);
            DEF_prog();
            DEF_name(title);
            const Seen second = plain(list);
            const std::string plain_err = testing::internal::GetCapturedStderr();

            // Fast: lines passed over early, and the second pass read from
            // the first where the files and states allow.
            zor::detail::def_read_reset();
            // Only the fast readings keep what they read. Their lines, tags and warnings must all
            // equal those of the plain readings, pass for pass.
            zor::detail::def_keep_reads(true);
            DEF_name(title);
            testing::internal::CaptureStderr();
            const Seen fast_first = fast(list);
            DEF_prog();
            DEF_name(title);
            const Seen fast_second = fast(list);
            const std::string fast_err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(first, fast_first);
            EXPECT_EQ(second, fast_second);
            EXPECT_EQ(plain_err, fast_err);
            replayed += zor::detail::def_replays();
        }
    }
    // The fast path must really have served readings from kept text, or the comparisons above
    // would only check the plain reading against itself.
    EXPECT_GT(replayed, 50) << "the kept readings were read again";
}

TEST_F(DefRead, KeptReadingsAreNotUsedForAChangedFileOrState) {
    const std::string f = write("f", "*background: one\nIF t\n*title: in\nEND\n");
    auto lines = [&] {
        Lines out;
        std::string_view p, v;
        EXPECT_EQ(0, DEF_open(f.c_str()));
        while (zor::detail::def_next(p, v) == 1) out.emplace_back(std::string(p), std::string(v));
        DEF_close();
        return out;
    };
    // Trace: the first reading stores the result and the second is served from it, so replays is
    // 1. A new tag, a rewrite of the same size, and an append each make the file read anew, as the
    // growing results show.
    zor::detail::def_keep_reads(true);
    EXPECT_EQ((Lines{{"*background", "one"}}), lines());
    EXPECT_EQ((Lines{{"*background", "one"}}), lines());
    EXPECT_EQ(1, zor::detail::def_replays());
    DEF_tag("t");  // another state: read again
    EXPECT_EQ((Lines{{"*background", "one"}, {"*title", "in"}}), lines());
    write("f", "*background: two\nIF t\n*title: in\nEND\n");  // rewritten, same size
    EXPECT_EQ((Lines{{"*background", "two"}, {"*title", "in"}}), lines());
    std::ofstream(f, std::ios::app) << "*color_text: x\n";
    EXPECT_EQ((Lines{{"*background", "two"}, {"*title", "in"}, {"*color_text", "x"}}), lines());
}

// The start-up finds ".zordef" through the directory "."; the query opens
// ".zordef" itself: one file, read once. A copy (another file) is read.
TEST_F(DefRead, KeptReadingsFollowTheFileNotItsName) {
    const std::string text = "*background: one\nIF t\n*title: in\nEND\nzordef.color_text: x\n";
    const std::string f = write(".zordef", text);
    const std::string copy = write("copy", text);
    ASSERT_EQ(0, symlink(f.c_str(), (dir_ + "/link").c_str()));
    const Lines expected = {{"*background", "one"}, {"zordef.color_text", "x"}};
    auto lines = [](const std::string& name) {
        Lines out;
        std::string_view p, v;
        EXPECT_EQ(0, DEF_open(name.c_str())) << name;
        while (zor::detail::def_next(p, v) == 1) out.emplace_back(std::string(p), std::string(v));
        DEF_close();
        return out;
    };
    zor::detail::def_keep_reads(true);
    DEF_name("zordef");
    struct Case {
        std::string name;
        long replays;  // after reading it
    };
    // Trace: the directory is probed to ".zordef" and read (0 replays). Then the file, the link
    // and the "./" path name the same file and are served from what was kept (1, 2, 3). The copy
    // has the same text but is another file, so it is read, and the count stays 3.
    for (const Case& c : {Case{dir_, 0}, Case{f, 1}, Case{dir_ + "/link", 2}, Case{dir_ + "/./.zordef", 3},
                          Case{copy, 3}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expected, lines(c.name));
        EXPECT_EQ(c.replays, zor::detail::def_replays());
    }
}

// The matching rules walked as written: a "*" jumps to the first occurrence
// of the text up to the next "*"; the whole target must be used up.
namespace walk {

bool match(const std::string& target, const std::string& pattern) {
    // s walks the target and p the pattern. The loop stops when either is used up, and only both
    // used up at once is a match.
    std::size_t s = 0, p = 0;
    while (s < target.size() && p < pattern.size()) {
        if (pattern[p] == '*') {
            ++p;
            // The text after a "*" runs to the next "*" or the end. For "*d*title" on
            // "zordef.title", "d" is found at 3, then "title" at 7, so the result is a match.
            std::size_t end = pattern.find('*', p);
            if (end == std::string::npos) end = pattern.size();
            const std::size_t at = target.find(pattern.substr(p, end - p), s);
            if (at == std::string::npos) return false;
            s = at;
            // A "*" at the very end of the pattern never matches, even when the target still has
            // characters left.
            if (p == pattern.size()) return false;
        }
        // After a jump this compares the first character of the found text. If that text is empty,
        // as in "**", the literal "*" is compared and the match fails unless the target has a "*"
        // there.
        if (target[s] != pattern[p]) return false;
        ++s;
        ++p;
    }
    return s == target.size() && p == pattern.size();
}

std::string target(const std::string& prog, const std::string& title, const std::string& res) {
    // A leading "+" keeps the program name and inserts the title after it: "+plot" gives
    // "Zor.plot.res", and "+" alone gives "Zor..res".
    if (!title.empty() && title[0] == '+') return prog + "." + title.substr(1) + "." + res;
    return (title.empty() ? prog : title) + "." + res;
}

}  // namespace walk

TEST_F(DefRead, PatternTestsFollowTheRulesAsWritten) {
    std::mt19937 rng(7);
    // The alphabet includes ".", "*" and capitals, so random words reach every branch of the
    // matching rules. sizeof minus one leaves out the terminating NUL.
    const char alphabet[] = "ab.*zZe";
    auto word = [&](std::size_t max) {
        std::string w;
        for (std::size_t n = rng() % (max + 1); n > 0; --n) w.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        return w;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string title = (rng() % 3 == 0 ? "+" : "") + word(6);
        std::string res = word(6);
        // A resource never contains "*", so any "*" is taken out of it.
        res.erase(std::remove(res.begin(), res.end(), '*'), res.end());
        const std::string pattern = word(10);
        DEF_name(title.c_str());
        SCOPED_TRACE(title + " | " + res + " | " + pattern);
        const std::string t = walk::target("Zor", title, res);
        // DEF_cmp must return 1 exactly when the built target fits in DEF_TARGET_LEN and the walk
        // matches it.
        EXPECT_EQ(t.size() <= DEF_TARGET_LEN && walk::match(t, pattern) ? 1 : 0, DEF_cmp(res.c_str(), pattern.c_str()));
        // The resource part is what follows the last "." or "*" in the pattern. For "ab.e" it is
        // "e". DEF_valid must match the pattern against the target built from that part, within
        // DEF_VALID_LEN.
        std::size_t cut = pattern.size();
        while (cut > 0 && pattern[cut - 1] != '.' && pattern[cut - 1] != '*') --cut;
        const std::string v = walk::target("Zor", title, pattern.substr(cut));
        EXPECT_EQ(v.size() <= DEF_VALID_LEN && walk::match(v, pattern) ? 1 : 0, DEF_valid(pattern.c_str()));
        // The loop stops at the first failure so that one wrong rule does not flood the output
        // with thousands of traces.
        if (HasFailure()) break;
    }
}

// The file format read as written, on the package's own line reader: the
// oracle for the reader's buffered, word-skipping reading.
namespace as_written {

Lines read(const std::string& path, std::vector<std::string> tags) {
    Lines out;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return out;
    // Each entry is one open block: 0 not yet true, 1 true now, 99 a branch already taken. Every
    // later ELIF or ELSE in a 99 block stays false.
    std::vector<int> stack;  // 0 false, 1 true, 99 taken
    // Counts IFs past DEF_MAX_NEST, which are not pushed. While it is non-zero, ELIF and ELSE
    // change nothing and END only decrements it.
    int too_deep = 0;
    auto has = [&](const std::string& t) {
        for (const std::string& x : tags)
            if (strcasecmp(x.c_str(), t.c_str()) == 0) return true;
        return false;
    };
    auto live = [&] {
        if (too_deep > 0) return false;
        for (int m : stack)
            if (m != 1) return false;
        return true;
    };
    char buf[DEF_LINE_LEN + 1];
    for (;;) {
        // The buffer is emptied first, so a reading that stores nothing is treated as an empty
        // line.
        buf[0] = '\0';
        // At most DEF_LINE_LEN characters are read at a time. A negative result ends the file.
        if (fgetstring(f, buf, DEF_LINE_LEN) < 0) break;
        const std::string line(buf);  // a NUL byte ends the text
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> words;
        std::vector<std::size_t> at;
        std::size_t i = 0;
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        // Only the first two words are split. For a quoted value, the position of the second word
        // is kept so the value can be taken from the raw line.
        while (words.size() < 2) {
            while (i < line.size() && blank(line[i])) ++i;
            if (i >= line.size()) break;
            const std::size_t start = i;
            while (i < line.size() && !blank(line[i])) ++i;
            words.push_back(line.substr(start, i - start));
            at.push_back(start);
        }
        if (words.empty()) continue;
        const std::string& key = words[0];
        const std::string tag = words.size() > 1 ? words[1] : "";
        if (key == "DEF") {
            // DEF adds a tag even if it is already there, as long as the list has room. Extra
            // copies are removed one per UNDEF.
            if (!tag.empty() && tags.size() < DEF_MAX_TAGS) tags.push_back(tag);
            continue;
        }
        if (key == "UNDEF") {
            for (std::size_t k = 0; k < tags.size(); ++k)
                if (!tag.empty() && strcasecmp(tags[k].c_str(), tag.c_str()) == 0) {
                    tags.erase(tags.begin() + static_cast<long>(k));
                    break;
                }
            continue;
        }
        if (key == "IF" && !tag.empty()) {
            // An IF past the stack's depth is counted rather than pushed, which makes every line
            // in it false.
            if (stack.size() >= DEF_MAX_NEST) ++too_deep;
            else stack.push_back(has(tag) ? 1 : 0);
            continue;
        }
        if ((key == "ELIF" && !tag.empty()) || key == "ELSE") {
            if (too_deep == 0 && !stack.empty())
                stack.back() = (stack.back() != 0) ? 99 : (key == "ELSE" || has(tag) ? 1 : 0);
            continue;
        }
        if (key == "END") {
            if (too_deep > 0) --too_deep;
            else if (!stack.empty()) stack.pop_back();
            continue;
        }
        // Lines of one word are dropped, and so is any line inside a block that is not live.
        if (words.size() < 2 || !live()) continue;
        std::string pattern = key;
        // One trailing colon is stripped before the length check, so a pattern of exactly
        // DEF_PATTERN_LEN characters plus a colon is kept.
        if (pattern.back() == ':') pattern.pop_back();
        if (pattern.size() > DEF_PATTERN_LEN) continue;
        for (char& c : pattern) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        std::string value = words[1];
        // A quoted value runs from after the opening quote to the next quote, blanks included, or
        // to the end of the line when the quote is never closed. For example "*b \"x y\"" gives "x
        // y".
        if (value[0] == '"') {
            value = line.substr(at[1] + 1);
            const std::size_t close = value.find('"');
            if (close != std::string::npos) value.resize(close);
        }
        out.emplace_back(pattern, value.substr(0, DEF_VALUE_LEN));
    }
    std::fclose(f);
    return out;
}

}  // namespace as_written

TEST_F(DefRead, ReadingFollowsTheFormatAsWritten) {
    // Warnings from 80 generated files are captured only to keep them out of the output. The
    // line-by-line reading prints none, and the text is thrown away at the end.
    testing::internal::CaptureStderr();
    for (unsigned seed = 1; seed <= 80; ++seed) {
        SCOPED_TRACE(seed);
        const std::string f = write("gen", differential::generated(seed));
        zor::detail::def_read_reset();
        // The tag "a" is given again after every reset, matching the tags passed to the
        // line-by-line reading.
        DEF_tag("a");
        EXPECT_EQ(as_written::read(f, {"a"}), read_file(f));
    }
    testing::internal::GetCapturedStderr();
}

// String helpers and command parsing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zor.h"

namespace {

// A parsed array, released on every path out of a test.
struct Parsed {
    // -1 and nullptr mark an array not yet parsed; the destructor hands them to free_parsed_array,
    // which leaves a null array alone, so a test that stops before parsing frees nothing.
    int argc = -1;
    char** argv = nullptr;
    // Runs on every way out of a test, including an ASSERT that returns early, so no test frees
    // its array by hand.
    ~Parsed() { free_parsed_array(argc, argv); }
    // Copies entries 0 to argc-1 into strings so a whole result compares with one EXPECT_EQ and a
    // mismatch prints every field.
    std::vector<std::string> fields() const {
        std::vector<std::string> out;
        for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
        return out;
    }
};

using Fields = std::vector<std::string>;

// One parse_string input: the text, the single delimiter character and the fields it must yield in
// order.
struct SplitCase {
    const char* text;
    char delim;
    Fields expected;
};

// Empty fields between delimiters or before the first one are kept, while trailing delimiters add
// none: "a,,b," gives a, empty, b, and ",,," still yields one empty field rather than zero.
TEST(ParseString, SplitsKeepingEmptyFieldsButNotTrailingOnes) {
    const SplitCase cases[] = {
        {"a,,b,", ',', {"a", "", "b"}},
        {",,,", ',', {""}},
        {"abc", ',', {"abc"}},
        {"abc", ':', {"abc"}},
        {",a", ',', {"", "a"}},
        {"a,,,", ',', {"a"}},
        {".:/home/zor/etc:/usr/local/zor/etc", ':', {".", "/home/zor/etc", "/usr/local/zor/etc"}},
        {"one\ntwo", '\n', {"one", "two"}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the input text, since all cases share one test.
        SCOPED_TRACE(c.text);
        // A fresh holder per case frees the previous array before the next parse.
        Parsed p;
        ASSERT_EQ(0, parse_string(c.text, c.delim, &p.argc, &p.argv));
        EXPECT_EQ(c.expected, p.fields());
    }
}

// Null and empty text are both refused with -1, and the outputs are reset to 0 and nullptr.
TEST(ParseString, NullOrEmptyFails) {
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        // Start from a count and a pointer that are neither 0 nor null, so the checks below show
        // that parse_string itself wrote them on failure.
        int argc = 5;
        char** argv = reinterpret_cast<char**>(&argc);
        EXPECT_EQ(-1, parse_string(text, ',', &argc, &argv));
        EXPECT_EQ(0, argc);
        EXPECT_EQ(nullptr, argv);
    }
}

// In "x,y,z", "x" sits at offset 0, "y" at 2 and "z" at 4, so the fields are pointers into a
// single copy laid out like the input rather than separate strings.
TEST(ParseString, FieldsLiveInOneCopyOwnedByElementZero) {
    const char text[] = "x,y,z";
    Parsed p;
    ASSERT_EQ(0, parse_string(text, ',', &p.argc, &p.argv));
    ASSERT_EQ(3, p.argc);
    EXPECT_NE(text, p.argv[0]);  // a private copy: the input is untouched
    EXPECT_STREQ("x,y,z", text);
    EXPECT_EQ(p.argv[0] + 2, p.argv[1]);
    EXPECT_EQ(p.argv[0] + 4, p.argv[2]);
}

struct CommandCase {
    const char* name;
    const char* text;
    Fields expected;
};

// Blanks separate fields; a quote at the start of a field opens one that runs to the next quote or
// to the end, inner spaces kept. A closing quote ends the field, so "a b"c gives a b then c, while
// a quote inside a word stays as text. Only spaces yield one empty field.
TEST(ParseCommand, SplitsOnBlanksWithQuotedFields) {
    const CommandCase cases[] = {
        {"quoted field with spaces", "  ls -l  \"my file\" x", {"ls", "-l", "my file", "x"}},
        {"trailing spaces", "cmd a   ", {"cmd", "a"}},
        {"unclosed quote runs to the end", "cmd \"a b  c", {"cmd", "a b  c"}},
        {"empty quoted field", "cmd \"\" x", {"cmd", "", "x"}},
        {"text right after a closing quote", "cmd \"a b\"c d", {"cmd", "a b", "c", "d"}},
        {"quote inside a word is kept", "cmd ab\"c d\"", {"cmd", "ab\"c", "d\""}},
        {"single word", "ls", {"ls"}},
        {"only spaces", "   ", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p;
        ASSERT_EQ(0, parse_command(c.text, &p.argc, &p.argv));
        EXPECT_EQ(c.expected, p.fields());
        // Reading argv[argc] relies on the array holding argc+1 entries.
        EXPECT_EQ(nullptr, p.argv[p.argc]);  // ready as an exec argument vector
    }
}

// Null and empty commands both return -1; the count is reset to 0 after the null one.
TEST(ParseCommand, NullOrEmptyFails) {
    int argc = 3;
    char** argv = nullptr;
    EXPECT_EQ(-1, parse_command(nullptr, &argc, &argv));
    EXPECT_EQ(0, argc);
    EXPECT_EQ(-1, parse_command("", &argc, &argv));
}

// The command becomes argv[0] and args are split as parse_command splits; empty args leave only
// the command, an empty command adds no field, and a lone quote opens a field that ends empty.
TEST(ParseCommandLine, PrefixesTheCommandName) {
    const struct {
        const char* command;
        const char* args;
        Fields expected;
    } cases[] = {
        {"grep", "   -i \"two words\" file", {"grep", "-i", "two words", "file"}},
        {"ls", "", {"ls"}},
        {"", "a b", {"a", "b"}},
        {"ls", "x\"", {"ls", "x\""}},
        {"ls", "\"", {"ls", ""}},
    };
    for (const auto& c : cases) {
        // The '|' shows where the command ends and args begin, so an empty side is visible in the
        // trace.
        SCOPED_TRACE(std::string(c.command) + "|" + c.args);
        Parsed p;
        ASSERT_EQ(0, parse_command_line(c.command, c.args, &p.argc, &p.argv));
        EXPECT_EQ(c.expected, p.fields());
        EXPECT_EQ(nullptr, p.argv[p.argc]);
    }
}

// Null args fail even with a command, as do two empty strings and a null command; the outputs,
// already 0 and null, stay so.
TEST(ParseCommandLine, Failures) {
    int argc = 0;
    char** argv = nullptr;
    EXPECT_EQ(-1, parse_command_line("ls", nullptr, &argc, &argv));
    EXPECT_EQ(-1, parse_command_line("", "", &argc, &argv));
    EXPECT_EQ(-1, parse_command_line(nullptr, "", &argc, &argv));
    EXPECT_EQ(0, argc);
    EXPECT_EQ(nullptr, argv);
}

// With a count of 0 or a null array, free_parsed_array returns 0 without reading any entry.
TEST(FreeParsedArray, EmptyArraysAreLeftAlone) {
    char* fake[1] = {reinterpret_cast<char*>(0x1)};  // would crash if freed
    EXPECT_EQ(0, free_parsed_array(0, fake));
    EXPECT_EQ(0, free_parsed_array(3, nullptr));
}

// A number from 1 to the count is returned as written, while a name, matched regardless of case,
// gives its position from 0; leading digits suffice, so "1x" gives 1. Zero, negatives, numbers
// past 3, other words and the empty string give -9999.
TEST(ChkArg, NameOrNumber) {
    const char* items[] = {"first", "Second", "third"};
    const struct {
        const char* arg;
        int expected;
    } cases[] = {
        {"2", 2}, {"second", 1}, {"FIRST", 0}, {"3", 3}, {"1x", 1},
        {"0", -9999}, {"-1", -9999}, {"4", -9999}, {"x", -9999}, {"", -9999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(c.expected, chk_arg(c.arg, items, 3));
    }
}

TEST(SetNum, SignificantDigits) {
    const struct {
        const char* format;
        double x;
        const char* expected;
    } cases[] = {
        {"5.3.1", 12.345, " 12.3"},
        {"5.3.0", 1234.5, " 1234"},   // 1234.5 rounds to even
        {"0.3.0", 0.012345, "0.0123"},
        {"5.3.1", 0.000001, "  0.0"},  // below 1e-5 counts as zero
        {"5.3.1", -0.000001, "  0.0"},
        {"12.2.4", 1.5, "   1.5000"},  // width above 9 becomes 9
        {"2.4.0", 1.25, "1.250"},       // width raised to the decimals
        {"5", 3.0, "    3"},            // missing numbers count as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        char buf[64];
        EXPECT_EQ(buf, set_num(buf, c.format, c.x));
        EXPECT_STREQ(c.expected, buf);
    }
}

// stricmp compares as if both sides were lower case: "abD" against "abc" gives 'd'-'c' = 1, not
// the negative 'D'-'c'. A prefix sorts first, and a null on either side gives 1.
TEST(Compare, StricmpAndStrnicmp) {
    EXPECT_EQ(0, stricmp("ABC", "abc"));
    EXPECT_EQ(1, stricmp(nullptr, "a"));
    EXPECT_EQ(1, stricmp("a", nullptr));
    EXPECT_LT(stricmp("ab", "abc"), 0);
    EXPECT_GT(stricmp("abd", "ABC"), 0);
    EXPECT_EQ('d' - 'c', stricmp("abD", "abc"));

    // strnicmp looks at most n characters: "PRINTER" and "print" agree in 5, but "pri" ends before
    // 5 and so differs.
    EXPECT_EQ(0, strnicmp("PRINTER", "print", 5));
    EXPECT_NE(0, strnicmp("pri", "print", 5));
    EXPECT_EQ(0, strnicmp("xa", "xb", 1));  // only the first characters
    // A count of 0 still compares the first character: x against x gives 0 here, y against x below
    // does not.
    EXPECT_EQ(0, strnicmp("xa", "xb", 0));
    EXPECT_NE(0, strnicmp("ya", "xb", 0));
    // A count past both ends stops at the terminators.
    EXPECT_EQ(0, strnicmp("ab", "AB", 10));
    EXPECT_EQ(1, strnicmp(nullptr, "a", 3));
}

// searchstr matches regardless of case among the first n entries: Beta at index 1 gives 1, and
// gamma, lying past the first 2, gives 0 like a missing word.
TEST(Compare, SearchAndLastOccurrence) {
    const char* list[] = {"alpha", "Beta", "gamma"};
    EXPECT_EQ(1, searchstr(list, 3, "BETA"));
    EXPECT_EQ(0, searchstr(list, 2, "gamma"));
    EXPECT_EQ(0, searchstr(list, 3, "delta"));

    // strlstr returns the last occurrence: "b/" appears at offsets 2 and 6, so the result is s+6;
    // no match, or a needle longer than the text, gives null.
    const char* s = "a/b/c/b/d";
    EXPECT_EQ(s + 6, strlstr(s, "b/"));
    EXPECT_EQ(s, strlstr(s, "a/b"));
    EXPECT_EQ(s + 8, strlstr(s, "d"));
    EXPECT_EQ(nullptr, strlstr(s, "x"));
    EXPECT_EQ(nullptr, strlstr("ab", "abc"));
}

// Results are heap strings the caller releases with free. create_strcat joins three parts, fails
// when the last is null, and treats a null first or second part as empty, so (null, null, "x")
// gives "x".
TEST(Build, CreateStringAndStrcat) {
    char* a = create_string("text");
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("text", a);
    EXPECT_EQ(nullptr, create_string(nullptr));
    char* b = create_strcat(a, "/", "more");
    ASSERT_NE(nullptr, b);
    EXPECT_STREQ("text/more", b);
    EXPECT_EQ(nullptr, create_strcat(a, "/", nullptr));
    char* c = create_strcat(nullptr, nullptr, "x");
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ("x", c);
    free(a);
    free(b);
    free(c);
}

TEST(Bounded, StrntcpyCopiesExactlyNAndTerminates) {
    char dst[8];
    std::memset(dst, '#', sizeof dst);
    // Copies exactly 3 characters of the longer source, puts the terminator at index 3 and returns
    // 1.
    EXPECT_EQ(1, strntcpy(dst, "abcdef", 3));
    EXPECT_STREQ("abc", dst);
    EXPECT_EQ('#', dst[4]);  // nothing written past n+1 bytes
}

// strmcat appends while the text stays at most m long and returns 1; a text already m long or
// longer is left as it is and gives 0. "abc" plus "defgh" with m 5 becomes "abcde".
TEST(Bounded, StrmcatKeepsAtMostM) {
    const struct {
        const char* start;
        const char* add;
        int m;
        int result;
        const char* expected;
    } cases[] = {
        {"abc", "def", 10, 1, "abcdef"},
        {"abc", "defgh", 5, 1, "abcde"},
        {"abcde", "x", 5, 0, "abcde"},
        {"abcdef", "x", 5, 0, "abcdef"},
        {"", "xyz", 2, 1, "xy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + "+" + c.add);
        char buf[16];
        // strcpy leaves the '#' filler past the terminator as a sentinel.
        std::memset(buf, '#', sizeof buf);
        std::strcpy(buf, c.start);
        EXPECT_EQ(c.result, strmcat(buf, c.add, c.m));
        EXPECT_STREQ(c.expected, buf);
        // The first byte no call may touch lies past the longer of the start text and m, plus the
        // terminator: for "abcdef" with m 5 that is index 7.
        const size_t bound = std::max<size_t>(std::strlen(c.start), static_cast<size_t>(c.m)) + 1;
        EXPECT_EQ('#', buf[bound]);  // sentinel past the allowed text and NUL
    }
    char buf[4] = "ab";
    // A null source or a null destination is refused with 0.
    EXPECT_EQ(0, strmcat(buf, nullptr, 3));
    EXPECT_EQ(0, strmcat(nullptr, "x", 3));
}

// An in-place edit applied to a copy of the input.
struct EditCase {
    const char* name;
    const char* input;
    const char* expected;
    // The value the edit must return.
    int result;
};

// Each case edits a writable std::string copy; comparing through c_str() stops at the first NUL,
// so an edit that ends the text early is judged by what precedes it.
template <typename Edit>
void run_edits(const std::vector<EditCase>& cases, Edit edit) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buf(c.input);
        EXPECT_EQ(c.result, edit(buf.data()));
        EXPECT_STREQ(c.expected, buf.c_str());
    }
}

TEST(Edit, FillAndStrip) {
    run_edits({{"fill", "a_b_c", "a b c", 0}}, [](char* s) { return fill_string(s, '_', ' '); });
    run_edits({{"strip", "a,b,,c,", "abc", 0}}, [](char* s) { return strip_string(s, ','); });
    // Carriage returns and line feeds are removed wherever they stand, and the result here is 1.
    run_edits({{"line ends anywhere", "a\r\nb\n", "ab", 1}}, wsstrip_string);
    // Trailing spaces and line ends are cut together, inner spaces kept, with result 1.
    run_edits({{"line ends and trailing spaces", "name  \r\n", "name", 1},
               {"inner spaces stay", "a b \r", "a b", 1}},
              wstrim_string);
    // Only trailing spaces go: the tab stops the trim, and the result is 0 even when text changed.
    run_edits({{"spaces only", "ab \t  ", "ab \t", 0}, {"empty", "", "", 0}}, trim_string);
    run_edits({{"carriage returns", "ab\r\r", "ab", 0}, {"inner stays", "a\rb", "a\rb", 0}}, trim_cr_string);
    // Each run of spaces shrinks to one and a trailing run vanishes, so the leading run leaves one
    // space.
    run_edits({{"runs of spaces", "  a   b  c  ", " a b c", 0}}, strip_spaces);
    // A backslash is dropped and the next character kept as it is, so a doubled backslash leaves
    // one; a backslash with nothing after it is just dropped.
    run_edits({{"doubled backslash", "a\\\\b", "a\\b", 0},
               {"escaped character", "\\\"x\\,y", "\"x,y", 0},
               {"lone backslash at the end", "ab\\", "ab", 0}},
              strip_escape);
}

// A negative n drops that many characters from the front, a positive one from the end; a shift of
// the whole length or more leaves the empty string, and the result is 0 in every case here.
TEST(Edit, ShiftString) {
    const struct {
        const char* input;
        int n;
        const char* expected;
    } cases[] = {
        {"abcdef", -2, "cdef"}, {"abcdef", 2, "abcd"}, {"abcdef", 0, "abcdef"},
        {"abcdef", -6, ""},     {"abc", -10, ""},      {"abc", 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + std::to_string(c.n));
        std::string buf(c.input);
        EXPECT_EQ(0, shift_string(buf.data(), c.n));
        EXPECT_STREQ(c.expected, buf.c_str());
    }
}

TEST(Edit, CaseAndCleanLine) {
    // Only letters below the high bytes change case; the byte \xe9 passes through. The result is 1
    // for text and 0 for empty or null input.
    run_edits({{"mixed", "aB1-z\xe9", "AB1-Z\xe9", 1}, {"empty", "", "", 0}}, up_string);
    run_edits({{"mixed", "AbZ9", "abz9", 1}}, low_string);
    EXPECT_EQ(0, up_string(nullptr));
    // Trailing control characters are cut, inner ones and high bytes become spaces; a high byte
    // before the trailing controls becomes a kept space, and text of only controls ends empty with
    // result 1. The split literal keeps 'c' out of the \xe9 escape.
    run_edits({{"trailing controls cut", "ab\t\r\n", "ab", 1},
               {"inner controls and high bytes", "a\tb\xe9" "c", "a b c", 1},
               {"last printable high byte", "ab\xe9\n", "ab ", 1},
               {"only controls", "\r\n", "", 1},
               {"empty", "", "", 0}},
              clean_line);
    EXPECT_EQ(0, clean_line(nullptr));
}

// Floats take "1.5" and "1E5" but not lower-case "1e5"; numbers are digits after an optional
// leading minus, even a lone "-", but not with an inner one; blanks include the empty string and
// the byte \xa0.
TEST(Classify, CharacterClasses) {
    const struct {
        const char* s;
        int is_float, is_alpha, is_num, is_blank;
    } cases[] = {
        {"1.5", 1, 0, 0, 0},   {"1E5", 1, 0, 0, 0},  {"1e5", 0, 0, 0, 0},
        {"-", 0, 0, 1, 0},     {"-12", 0, 0, 1, 0},  {"1-2", 0, 0, 0, 0},
        {"abC", 0, 1, 0, 0},   {"ab1", 0, 0, 0, 0},  {"", 0, 0, 0, 1},
        {" \t\r", 0, 0, 0, 1}, {"\xa0 ", 0, 0, 0, 1}, {" x ", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(c.is_float, string_is_float(c.s));
        EXPECT_EQ(c.is_alpha, string_is_alpha(c.s));
        EXPECT_EQ(c.is_num, string_is_num(c.s));
        EXPECT_EQ(c.is_blank, string_is_blank(c.s));
    }
    // A null string counts as blank but not as a number.
    EXPECT_EQ(1, string_is_blank(nullptr));
    EXPECT_EQ(0, string_is_num(nullptr));
    // Only the first n characters are checked; the text ending before n, a leading minus, or n of
    // 0 all give 0.
    EXPECT_EQ(1, string_is_num_len("123ab", 3));
    EXPECT_EQ(0, string_is_num_len("12", 3));  // stops at the NUL
    EXPECT_EQ(0, string_is_num_len("-12", 2));
    EXPECT_EQ(0, string_is_num_len("", 0));
}

}  // namespace

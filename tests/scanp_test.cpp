// Formatted scanning: a table of pattern x text x expected fields covering
// every directive, the width rules, missing values, the counts a scan leaves
// in the cursor, bad patterns, the debug trace and the cursor helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mess_priv.h"
#include "support.h"
#include "zor.h"

namespace {

using zor::test::captured;

// scan hands all six slots to scanp whatever the pattern, so no case in the table may use more
// than six destinations.
constexpr int kSlots = 6;
// Each slot must hold the longest text a case stores plus its NUL; read looks for that NUL only
// within this size.
constexpr std::size_t kSlotSize = 1100;
// Sentinel byte: "c3=abc|X" means the byte after the three characters still holds it, so %c wrote
// no NUL there.
constexpr char kUntouched = 'X';

// Destinations for any directive: each slot is filled with a sentinel byte,
// so that what a scan wrote, and where it stopped writing, can be seen.
struct Slots {
    // With alignas(16) and a slot size that is a multiple of 4, every slot starts on an address
    // that can hold the int or float a scan stores.
    alignas(16) char b[kSlots][kSlotSize];
    // Every byte starts as the sentinel, so "-" and the "|X" checks can tell written bytes from
    // untouched ones.
    Slots() { std::memset(b, kUntouched, sizeof b); }
    // Destinations are taken in pattern order. A %* directive takes none: in "skipped word" the
    // int lands in slot 0. A directive passed over because its missing text did not match still
    // takes one.
    int scan(parse_param& p, const char* pattern) {
        return scanp(&p, pattern, b[0], b[1], b[2], b[3], b[4], b[5]);
    }
    // What slot k holds, read as the expectation says: "i" int, "f" float,
    // "s" text, "cN" N characters and the byte after them, "-" untouched.
    std::string read(int k, const std::string& kind) const {
        const char* s = b[k];
        // Only the first four bytes are checked, which covers an int or a float. Even an empty
        // string overwrites the first byte with its NUL.
        if (kind == "-") {
            for (int i = 0; i < 4; ++i)
                if (s[i] != kUntouched) return "touched";
            return "-";
        }
        if (kind == "i") {
            int v;
            // memcpy reads the first sizeof(int) bytes without treating the char buffer as an int
            // object.
            std::memcpy(&v, s, sizeof v);
            return "i" + std::to_string(v);
        }
        if (kind == "f") {
            float v;
            std::memcpy(&v, s, sizeof v);
            char out[64];
            // %g prints the shortest form, so 1500 reads back as "f1500", -9999 as "f-9999" and
            // 2.5 as "f2.5".
            std::snprintf(out, sizeof out, "f%g", v);
            return out;
        }
        if (kind[0] == 'c') {
            // For "c3" the count is 3, and the result is "c", the three bytes, "|" and byte 3. So
            // "abc" followed by an untouched byte gives "cabc|X".
            const std::size_t n = std::stoul(kind.substr(1));
            return "c" + std::string(s, n) + "|" + s[n];
        }
        // The search stays inside the slot, so a string without a NUL is reported instead of being
        // read past its end.
        const void* nul = std::memchr(s, '\0', kSlotSize);
        if (!nul) return "unterminated";
        return "s" + std::string(s);
    }
};

struct Case {
    const char* name;
    const char* pattern;
    const char* text;
    int off;
    // result is scanp's return and, when not negative, also p.matched. len is the count of text
    // characters consumed from off. done is 1 only when the whole pattern matched: "blank fails at
    // the end of the text" has 0. assigned counts destinations written, so "skipped number" has
    // result 2 but assigned 1.
    int result, len, done, assigned;
    // Entry k is checked against slot k; slots past the last entry are not checked.
    std::vector<std::string> fields;  // expectation, read back as "<kind>" -> value
};

// Each field expectation is "<kind>=<value>"; kinds as Slots::read.
std::string kind_of(const std::string& f) { return f.substr(0, f.find('=')); }
// Builds the string read returns. "i=12" gives "i12", "c3=abc|X" gives "cabc|X" and "-" gives "-"
// whatever follows. A kind with no '=' gives the kind alone.
std::string want_of(const std::string& f) {
    const std::size_t eq = f.find('=');
    const std::string k = kind_of(f);
    if (k == "-") return "-";
    const std::string v = eq == std::string::npos ? "" : f.substr(eq + 1);
    // c kinds drop their count because read's output never contains it.
    return (k[0] == 'c' ? "c" : k) + v;
}

// 100 characters show that %s stops at 80. It lives at namespace scope because the table keeps
// only its c_str pointer, which must stay valid for every test.
const std::string k100(100, 'x');

// A result of -1 marks that there was nothing to scan: an empty pattern, or an offset at or past
// the end of the text. Bad patterns give 0, or the count matched before them.
const Case kCases[] = {
    // The cursor's end and the empty pattern.
    {"empty pattern", "", "abc", 0, -1, 0, 0, 0, {}},
    {"offset at the end", "%s", "abc", 3, -1, 0, 0, 0, {}},
    {"offset past the end", "%s", "abc", 7, -1, 0, 0, 0, {}},
    // Literals and blanks.
    {"literal", "ab%d", "ab12", 0, 1, 4, 1, 1, {"i=12"}},
    {"literal differs", "ab%d", "ax12", 0, 0, 1, 0, 0, {"-"}},
    {"blank skips every whitespace", "%d %d", "1 \t\r\n 2", 0, 2, 7, 1, 2, {"i=1", "i=2"}},
    {"blank needs whitespace", "%d %d", "1x2", 0, 1, 1, 0, 1, {"i=1", "-"}},
    {"blank fails at the end of the text", "%d ", "12", 0, 1, 2, 0, 1, {"i=12"}},
    {"fails at the second directive", "%d %d", "1 x", 0, 1, 2, 0, 1, {"i=1", "-"}},
    // n counts from the offset.
    {"n after a missing float", "%!-!f %n%!-!f ", "- 3.25 ", 0, 3, 7, 1, 3,
     {"f=-9999", "i=2", "f=3.25"}},
    {"n counts from the offset", "de%n", "abcdef", 3, 1, 2, 1, 1, {"i=2"}},
    {"skipped n", "%*n%d", "5", 0, 2, 1, 1, 1, {"i=5"}},
    // Widths.
    {"exact width too short", "%3d", "12 ", 0, 0, 0, 0, 0, {"-"}},
    {"maximum width", "%<3d", "12 ", 0, 1, 2, 1, 1, {"i=12"}},
    {"maximum width cuts", "%<3d%d", "12345", 0, 2, 5, 1, 2, {"i=123", "i=45"}},
    {"exact widths side by side", "%2N%3A", "12abc", 0, 2, 5, 1, 2, {"s=12", "s=abc"}},
    {"width of a billion, exact", "%1000000000d", "12", 0, 0, 0, 0, 0, {"-"}},
    {"width of a billion, maximum", "%<1000000000d", "12", 0, 1, 2, 1, 1, {"i=12"}},
    {"width past int", "%<99999999999999999999S", "ab", 0, 1, 2, 1, 1, {"s=ab"}},
    // Skipping.
    {"skipped word", "%*s %d", "word 5", 0, 2, 6, 1, 1, {"i=5", "-"}},
    {"skipped number", "%*d,%d", "7,8", 0, 2, 3, 1, 1, {"i=8"}},
    // Text conversions.
    {"letters", "%A", "abc1", 0, 1, 3, 1, 1, {"s=abc"}},
    {"digits", "%N", "0123a", 0, 1, 4, 1, 1, {"s=0123"}},
    {"no digits", "%N", "a", 0, 0, 0, 0, 0, {"-"}},
    {"word stops at whitespace", "%s", "abc def", 0, 1, 3, 1, 1, {"s=abc"}},
    {"word of at most 80", "%s", k100.c_str(), 0, 1, 80, 1, 1, {"s=" + std::string(80, 'x')}},
    {"rest of the text", "%S", "rest of line", 0, 1, 12, 1, 1, {"s=rest of line"}},
    {"rest within a width", "%<4S", "rest of line", 0, 1, 4, 1, 1, {"s=rest"}},
    {"three characters, no NUL", "%3c", "abcdef", 0, 1, 3, 1, 1, {"c3=abc|X"}},
    {"one character", "%c%c", "ab", 0, 2, 2, 1, 2, {"c1=a|X", "c1=b|X"}},
    {"characters past the end", "%4c", "abc", 0, 0, 0, 0, 0, {"-"}},
    {"whitespace with line feeds", "%w%d", " \n 5", 0, 2, 4, 1, 2, {"s= \n ", "i=5"}},
    {"whitespace without line feeds", "%W", " \t\n", 0, 1, 2, 1, 1, {"s= \t"}},
    // Sets.
    {"set with letters and digits", "%[/A/N_]", "ab_12-x", 0, 1, 5, 1, 1, {"s=ab_12"}},
    {"negated set", "%[^:]:%s", "abc:def", 0, 2, 7, 1, 2, {"s=abc", "s=def"}},
    {"slash in a set", "%[//]", "//a", 0, 1, 2, 1, 1, {"s=//"}},
    {"nothing in the set", "%[abc]", "xyz", 0, 0, 0, 0, 0, {"-"}},
    {"exact width in a set", "%3[a]", "aab", 0, 0, 0, 0, 0, {"-"}},
    // Alternatives.
    {"alternative", "%(N|S|E|W)%d", "S12", 0, 2, 3, 1, 2, {"s=S", "i=12"}},
    {"first alternative that matches", "%(ab|abc)", "abcd", 0, 1, 2, 1, 1, {"s=ab"}},
    {"no alternative", "%(N|S)", "x", 0, 0, 0, 0, 0, {"-"}},
    {"optional alternative", "%<(N|S)%d", "5", 0, 2, 1, 1, 1, {"-", "i=5"}},
    {"alternative with missing text", "%!--!(N|S)%s", "-x", 0, 2, 2, 1, 2, {"s=", "s=x"}},
    // Numbers.
    {"int", "%d", "-42x", 0, 1, 3, 1, 1, {"i=-42"}},
    {"lone minus is no int", "%d", "-x", 0, 0, 0, 0, 0, {"-"}},
    {"int beyond range", "%d", "99999999999999", 0, 1, 14, 1, 1, {"i=2147483647"}},
    {"padded int", "%5D%d", " -12 7", 0, 2, 6, 1, 2, {"i=-12", "i=7"}},
    {"padded int, exact with trailing blanks", "%5D", " 12  ", 0, 1, 5, 1, 1, {"i=12"}},
    {"padded int, garbage inside the width", "%5D", " 12ab", 0, 0, 0, 0, 0, {"-"}},
    {"real", "%f", "1.5e3x", 0, 1, 5, 1, 1, {"f=1500"}},
    {"exponent sign", "%f", "25E-1", 0, 1, 5, 1, 1, {"f=2.5"}},
    {"e without digits is not taken", "%f%s", "2ex", 0, 2, 3, 1, 2, {"f=2", "s=ex"}},
    {"leading point", "%f", "-.5", 0, 1, 3, 1, 1, {"f=-0.5"}},
    {"one point only", "%f%s", "1.2.3", 0, 2, 5, 1, 2, {"f=1.2", "s=.3"}},
    {"lone minus is no real", "%f", "-", 0, 0, 0, 0, 0, {"-"}},
    {"lone point is no real", "%f", ".", 0, 0, 0, 0, 0, {"-"}},
    {"padded real", "%6F|", "  2.5 |", 0, 1, 7, 1, 1, {"f=2.5"}},
    // Missing values.
    {"missing int", "%!-!d %d", "- 4", 0, 2, 3, 1, 2, {"i=-9999", "i=4"}},
    {"missing int at the very end", "%d %!-!d", "4 -", 0, 2, 3, 1, 2, {"i=4", "i=-9999"}},
    {"missing real at the very end", "%f %!-!F", "4 -", 0, 2, 3, 1, 2, {"f=4", "f=-9999"}},
    {"missing text compared over the width", "%<2!MSG!D%s", "MSx", 0, 2, 3, 1, 2,
     {"i=-9999", "s=x"}},
    {"passed-over directive uses its destination", "%!M!d%s", "abc", 0, 1, 3, 1, 1,
     {"-", "s=abc"}},
    {"passed-over real keeps later types", "%!-!f?%d%!-!f", "?7", 0, 1, 2, 1, 1,
     {"-", "i=7", "-"}},
    {"digits win over the missing text", "%!1!d", "12", 0, 1, 2, 1, 1, {"i=12"}},
    // Bad patterns stop the scan.
    {"lone percent", "%", "abc", 0, 0, 0, 0, 0, {"-"}},
    {"missing text not closed", "%!ab", "abc", 0, 0, 0, 0, 0, {"-"}},
    {"alternatives not closed", "%(a|b", "abc", 0, 0, 0, 0, 0, {"-"}},
    {"set not closed", "%[ab", "abc", 0, 0, 0, 0, 0, {"-"}},
    {"unknown conversion", "%d%q", "1abc", 0, 1, 1, 0, 1, {"i=1"}},
};

class Scanp : public ::testing::Test {
protected:
    // The message level is reset around each test, so the M_DEBUG set by the trace tests cannot
    // reach the others.
    void SetUp() override { zor::detail::mess_reset(); }
    void TearDown() override { zor::detail::mess_reset(); }
};

TEST_F(Scanp, PatternTextTable) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The text is copied into a std::string so that scanp_set gets a writable char* from
        // data().
        std::string text = c.text;
        parse_param p;
        ASSERT_EQ(1, scanp_set(&p, text.data()));
        // The offset may exceed the text length, as in "offset past the end" with 7 against 3
        // characters.
        scanp_off(&p, c.off);
        Slots s;
        EXPECT_EQ(c.result, s.scan(p, c.pattern));
        EXPECT_EQ(c.len, p.len);
        EXPECT_EQ(c.done, p.done);
        EXPECT_EQ(c.assigned, p.assigned);
        // matched is compared only for cases whose result is not negative.
        if (c.result >= 0) {
            EXPECT_EQ(c.result, p.matched);
        }
        // A scan only records counts; the cursor moves only through scanp_inc, scanp_off and the
        // other helpers.
        EXPECT_EQ(c.off, p.off) << "a scan never moves the cursor";
        for (std::size_t k = 0; k < c.fields.size(); ++k)
            EXPECT_EQ(want_of(c.fields[k]), s.read(static_cast<int>(k), kind_of(c.fields[k])))
                << "destination " << k;
    }
}

TEST_F(Scanp, DebugTraceTexts) {
    // At M_DEBUG the scan prints the remaining pattern and text before each step. A summary
    // follows: text, pattern, off, len, done, assigned and matched, here 0, 5, 1, 2 and 2.
    MESS_set(0, M_DEBUG);
    std::string text = "12 ab";
    parse_param p;
    scanp_set(&p, text.data());
    Slots s;
    // captured returns the text printed while the lambda ran.
    const std::string out = captured([&] { s.scan(p, "%d %s"); });
    EXPECT_EQ("     :%d %s:12 ab:\n"
              "     : %s: ab:\n"
              "     :%s:ab:\n"
              "SCANP:12 ab:%d %s:0:5:1:2:2\n",
              out);
    // At M_OUT4 the same scan on the same cursor prints nothing.
    MESS_set(0, M_OUT4);
    EXPECT_EQ("", captured([&] { s.scan(p, "%d %s"); }));
}

TEST_F(Scanp, TraceCutsLongTextsAtFifty) {
    MESS_set(0, M_DEBUG);
    std::string text(70, 'a');
    parse_param p;
    scanp_set(&p, text.data());
    Slots s;
    // The summary still reports len 70. In it, assigned 0 and matched 1 show that the skipped %*S
    // counts as matched but stores nothing.
    const std::string out = captured([&] { s.scan(p, "%*S"); });
    const std::string fifty(50, 'a');
    // Both the trace line and the summary show only the first 50 of the 70 characters.
    EXPECT_EQ("     :%*S:" + fifty + ":\nSCANP:" + fifty + ":%*S:0:70:1:0:1\n", out);
}

TEST_F(Scanp, CursorStepsThroughALine) {
    std::string text = "id=K12 7.5 -";
    parse_param p;
    scanp_set(&p, text.data());
    // length is the whole text, 12 characters, independent of the offset.
    EXPECT_EQ(12, p.length);
    // A successful search returns 1 and moves the offset to the start of the match, index 3. A
    // failed one returns 0 and leaves the offset at 3.
    EXPECT_EQ(1, scanp_search(&p, "K1"));
    EXPECT_EQ(3, scanp_get_off(&p));
    EXPECT_EQ(0, scanp_search(&p, "zz"));
    EXPECT_EQ(3, scanp_get_off(&p));
    EXPECT_STREQ("K12 7.5 -", scanp_str(&p));
    EXPECT_EQ('K', scanp_char(&p, 0));
    // Indexes count from the offset. Positions past the end or before the start of the text give
    // 0.
    EXPECT_EQ(0, scanp_char(&p, 100));
    EXPECT_EQ(0, scanp_char(&p, -100));
    char id[1000];
    float v = 0;
    // "%s " consumes "K12" and the blank, so len is 4 and scanp_inc moves the offset from 3 to 7.
    ASSERT_EQ(1, scanp(&p, "%s ", id));
    EXPECT_STREQ("K12", id);
    EXPECT_EQ(7, scanp_inc(&p));
    ASSERT_EQ(1, scanp(&p, "%f", &v));
    EXPECT_FLOAT_EQ(7.5f, v);
    // %f consumed "7.5", so the offset becomes 10, the blank before "-".
    scanp_inc(&p);
    // Index 0 is relative to the offset 10, so the blank at text[10] becomes '_' in the caller's
    // buffer. Index 50 is past the end and returns 0.
    EXPECT_EQ(1, scanp_replace(&p, 0, '_'));
    EXPECT_EQ(0, scanp_replace(&p, 50, '_'));
    EXPECT_EQ("id=K12 7.5_-", text);
    // 10 + 2 reaches the end of the 12 characters, so the next scan returns -1.
    EXPECT_EQ(12, scanp_inc_off(&p, 2));
    EXPECT_EQ(-1, scanp(&p, "%s", id));
    EXPECT_STREQ("", scanp_str(&p));
    scanp_off(&p, 0);
    // After the -1 scan and scanp_off(&p, 0), all four printed numbers are 0.
    EXPECT_EQ("scanp:id=K12 7.5_-:0:0:0:0\n", captured([&] { scanp_print(&p); }));
}

}  // namespace

// Line readers, byte order, compact codes and station numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zor.h"
#include "zor_internal.h"

namespace {

using zor::detail::FilePtr;

// A failed open is reported here, but the null handle is still returned, so every caller checks it
// before use.
FilePtr open_data(const char* name) {
    const std::string path = std::string(ZOR_TEST_DATA) + "/tools/" + name;
    FilePtr fp(std::fopen(path.c_str(), "rb"));
    EXPECT_NE(nullptr, fp.get()) << path;
    return fp;
}

// What one call of a line reader gave.
struct Read {
    // What the reader returned: a length, a 0 or 1 flag, or EOF.
    int result;
    std::string text;
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Read& r) {
    return os << "{" << r.result << ", \"" << r.text << "\"}";
}

// Calls a reader until it reports the end of the file (at most 20 times),
// checking that nothing is written past limit+1 bytes.
template <typename Reader>
std::vector<Read> read_all(const char* file, int limit, Reader reader) {
    // A missing data file gives an empty result, which then fails the caller's comparison.
    FilePtr fp = open_data(file);
    std::vector<Read> out;
    if (!fp) return out;
    for (int i = 0; i < 20; ++i) {
        // limit bytes of text plus one for the terminator, then a guard byte; a changed guard
        // means the reader wrote past limit+1.
        std::vector<char> buf(static_cast<size_t>(limit) + 2, '#');
        const int r = reader(fp.get(), buf.data(), limit);
        EXPECT_EQ('#', buf[static_cast<size_t>(limit) + 1]) << "overrun at call " << i;
        // The text is taken up to its first NUL; after EOF the buffer is not compared and an empty
        // text is recorded.
        out.push_back({r, r == EOF ? std::string() : std::string(buf.data())});
        if (r == EOF) break;
    }
    return out;
}

// Both readers return the line length without its line end: the carriage return of "fgh\r" is kept
// and counted, and the empty line gives 0.
TEST(LineReaders, FgetlineLengths) {
    // lines.txt: "abc\nde\n\nfgh\r\n"
    const std::vector<Read> expected = {{3, "abc"}, {2, "de"}, {0, ""}, {4, "fgh\r"}, {EOF, ""}};
    // fgetline takes no limit, so the lambda drops the one read_all passes; FGETLINE_MAX only
    // sizes the buffer for the overrun check.
    EXPECT_EQ(expected, read_all("lines.txt", FGETLINE_MAX,
                                 [](FILE* fp, char* d, int) { return fgetline(fp, d); }));
    EXPECT_EQ(expected, read_all("lines.txt", 80, fgetnline));
}

TEST(LineReaders, LongLinesComeInPieces) {
    // long_line.txt: 400 "x" then "short"
    const std::string x160(160, 'x');
    // At 160 bytes per call, the 400 x come as 160 + 160 + 80 before the next line is read.
    const std::vector<Read> by160 = {{160, x160}, {160, x160}, {80, std::string(80, 'x')},
                                     {5, "short"}, {EOF, ""}};
    EXPECT_EQ(by160, read_all("long_line.txt", FGETLINE_MAX,
                              [](FILE* fp, char* d, int) { return fgetline(fp, d); }));

    // With limit 150 the pieces are 150, 150 and then the remaining 100, followed by "short" and
    // EOF.
    const auto pieces = read_all("long_line.txt", 150, fgetnline);
    ASSERT_EQ(5u, pieces.size());
    EXPECT_EQ((Read{100, std::string(100, 'x')}), pieces[2]);
    EXPECT_EQ((Read{5, "short"}), pieces[3]);

    // fgetstring returns 1 for any text, not its length; 400 x split as 250 + 150.
    const auto counts = read_all("long_line.txt", 250, fgetstring);
    const std::vector<Read> by250 = {{1, std::string(250, 'x')}, {1, std::string(150, 'x')},
                                     {1, "short"}, {EOF, ""}};
    EXPECT_EQ(by250, counts);
}

TEST(LineReaders, FgetstringCountsConversions) {
    // The empty line gives 0 because nothing was converted; other lines give 1 whatever their
    // length.
    const std::vector<Read> expected = {{1, "abc"}, {1, "de"}, {0, ""}, {1, "fgh\r"}, {EOF, ""}};
    EXPECT_EQ(expected, read_all("lines.txt", 249, fgetstring));
}

// The tab, the non-ASCII byte and the control byte become spaces, and the first line's text stops
// at its carriage return, so " junk" is dropped.
TEST(LineReaders, RawStringCleansControls) {
    // raw.txt: "a\tb\xe9c\r junk\n  \x01 \n"
    const std::vector<Read> expected = {{1, "a b c"}, {1, "    "}, {EOF, ""}};
    EXPECT_EQ(expected, read_all("raw.txt", 80, fget_rawstring));
}

// A zero limit returns EOF but still terminates the buffer at its first byte and writes nothing
// after it.
TEST(LineReaders, ZeroLimitReadsNothing) {
    FilePtr fp = open_data("lines.txt");
    char buf[2] = {'#', '#'};
    EXPECT_EQ(EOF, fgetnline(fp.get(), buf, 0));
    EXPECT_EQ('\0', buf[0]);
    EXPECT_EQ('#', buf[1]);
    // A null stream also gives EOF.
    EXPECT_EQ(EOF, fgetstring(nullptr, buf, 1));
}

TEST(LineReaders, SkipLine) {
    FilePtr fp = open_data("lines.txt");
    char buf[FGETLINE_MAX + 1];
    // fskipline returns 0 for each line it skips and EOF once nothing is left.
    EXPECT_EQ(0, fskipline(fp.get()));  // "abc" and its line end
    // fgetline leaves the line end of "de" pending, and the next fskipline consumes it as a line
    // of its own.
    EXPECT_EQ(2, fgetline(fp.get(), buf));
    EXPECT_STREQ("de", buf);
    EXPECT_EQ(0, fskipline(fp.get()));  // the line end left after "de"
    EXPECT_EQ(0, fskipline(fp.get()));  // the empty line
    EXPECT_EQ(0, fskipline(fp.get()));  // "fgh\r"
    EXPECT_EQ(EOF, fskipline(fp.get()));
}

TEST(ByteOrder, SetupDecidesWhetherToSwap) {
    // On a little-endian host, the first byte of the int 1 is 1.
    const bool little = [] {
        const int one = 1;
        unsigned char b;
        std::memcpy(&b, &one, 1);
        return b == 1;
    }();
    const struct {
        int flag;
        bool swaps;
    } cases[] = {{-1, false}, {0, true}, {1, little}, {2, !little}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        swap_setup(c.flag);
        unsigned char b[4] = {1, 2, 3, 4};
        EXPECT_EQ(c.swaps ? 0 : -1, swap_long(b));
        const unsigned char swapped[4] = {4, 3, 2, 1}, same[4] = {1, 2, 3, 4};
        EXPECT_EQ(0, std::memcmp(c.swaps ? swapped : same, b, 4));
    }
    // Leaves swapping switched on for the tests that follow.
    swap_setup(0);
}

TEST(ByteOrder, SizesAndArrays) {
    swap_setup(0);
    unsigned char s[2] = {1, 2};
    EXPECT_EQ(0, swap_short(s));
    EXPECT_EQ(2, s[0]);
    // The trailing '#' catches a write past the eight bytes.
    unsigned char d[9] = {1, 2, 3, 4, 5, 6, 7, 8, '#'};
    EXPECT_EQ(0, swap_double(d));
    const unsigned char dr[9] = {8, 7, 6, 5, 4, 3, 2, 1, '#'};
    EXPECT_EQ(0, std::memcmp(dr, d, 9));

    unsigned char shorts[7] = {1, 2, 3, 4, 5, 6, '#'};
    // The count is in items, not bytes: 3 shorts are reversed in pairs and 2 longs in groups of
    // four.
    EXPECT_EQ(0, swap_shorts(shorts, 3));
    const unsigned char sr[7] = {2, 1, 4, 3, 6, 5, '#'};
    EXPECT_EQ(0, std::memcmp(sr, shorts, 7));
    unsigned char longs[9] = {1, 2, 3, 4, 5, 6, 7, 8, '#'};
    EXPECT_EQ(0, swap_longs(longs, 2));
    const unsigned char lr[9] = {4, 3, 2, 1, 8, 7, 6, 5, '#'};
    EXPECT_EQ(0, std::memcmp(lr, longs, 9));

    float a = 1.5f, b = -2.0f;
    fswap(&a, &b);
    EXPECT_EQ(-2.0f, a);
    EXPECT_EQ(1.5f, b);
}

TEST(ByteOrder, ReadAndWriteSwapped) {
    swap_setup(0);
    FilePtr fp(std::tmpfile());
    ASSERT_TRUE(fp);
    // With swapping on, the write functions reverse the value in place before writing it, so the
    // file holds 01 02 03 04 01 02 on either host.
    int32_t value = 0x01020304;
    int16_t half = 0x0102;
    EXPECT_EQ(1, fwrite_long_swap(&value, fp.get()));
    EXPECT_EQ(0x04030201, value);  // the caller's copy stays reversed
    EXPECT_EQ(1, fwrite_short_swap(&half, fp.get()));
    double real = 2.5;
    double stored = real;
    // The double is reversed by hand so that the file holds bytes which fread_double_swap must
    // undo to read 2.5.
    swap_double(&stored);
    std::fwrite(&stored, 8, 1, fp.get());
    std::fputc(0x7f, fp.get());  // one stray byte: too short for an item

    std::rewind(fp.get());
    unsigned char bytes[6];
    ASSERT_EQ(6u, std::fread(bytes, 1, 6, fp.get()));
    const unsigned char file[6] = {1, 2, 3, 4, 1, 2};
    EXPECT_EQ(0, std::memcmp(file, bytes, 6));

    std::rewind(fp.get());
    int32_t v = 0;
    int16_t h = 0;
    double r = 0;
    EXPECT_EQ(1, fread_long_swap(&v, fp.get()));
    EXPECT_EQ(0x01020304, v);
    EXPECT_EQ(1, fread_short_swap(&h, fp.get()));
    EXPECT_EQ(0x0102, h);
    EXPECT_EQ(1, fread_double_swap(&r, fp.get()));
    EXPECT_EQ(2.5, r);
    int32_t untouched = 0x0A0B0C0D;
    // Only the stray byte is left, so no whole item is read and 0 is returned; only one byte of
    // the variable changes, and it is not reversed.
    EXPECT_EQ(0, fread_long_swap(&untouched, fp.get()));
    EXPECT_EQ(0x7f, untouched & 0xff);  // the partial read is not reversed
    EXPECT_EQ(0x0A0B0C00, untouched & ~0xff);
}

TEST(Numbers, LinearInterpolation) {
    // The line runs through (0,100) and (10,200); 15 lies past the end and extrapolates to 250; on
    // the falling axis, 850 is halfway from 1000 to 700, giving 10 + 0.5 * -30 = -5.
    EXPECT_FLOAT_EQ(150.0f, linear_interp(5, 0, 10, 100, 200));
    EXPECT_FLOAT_EQ(250.0f, linear_interp(15, 0, 10, 100, 200));
    EXPECT_FLOAT_EQ(-5.0f, linear_interp(850, 1000, 700, 10, -20));
}

// Expected float2int codes; a negative value gives the negated code of its magnitude, as the
// 1234.5 and 0.25 pairs show.
TEST(Numbers, CompactCode) {
    const struct {
        double x;
        int code;
    } cases[] = {
        {0, 0},         {1234.5, 312}, {5.5, 55},     {0.25, 950},   {0.05, 800},
        {-1234.5, -312}, {12.0, 112},  {1.0, 10},     {99999, 499},  {-0.25, -950},
        {0.9, 900},     {7.25, 72},    {250, 225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.code, float2int(c.x));
    }
}

struct StationCase {
    int wmo;
    const char* id;
};

// Some number ranges take a letter prefix over their last digits, and others stay as five digits;
// the neighbours 1499/1500 and 8579/8580 check the ends of two ranges.
TEST(Stations, WmoToId) {
    const StationCase cases[] = {
        {1384, "EN384"},  {72469, "K2469"}, {94610, "Y4610"}, {99123, "99123"},
        {35000, "X5000"}, {1000, "EN000"},  {1499, "EN499"},  {1500, "01500"},
        {8579, "LP579"},  {8580, "08580"},  {40400, "OE400"}, {41100, "OE100"},
        {91700, "N1700"}, {98999, "RP999"}, {99000, "99000"}, {0, "00000"},
        {20001, "U0001"}, {59999, "Z9999"}, {94099, "94099"}, {78384, "MW384"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wmo);
        // Seven bytes filled with '#': five characters, the terminator, and one spare byte.
        char id[7];
        std::memset(id, '#', sizeof id);
        EXPECT_EQ(0, wmo_to_id(id, c.wmo));
        EXPECT_STREQ(c.id, id);
    }
}

// Out-of-range numbers, negatives included, still give exactly five characters, and the seventh
// byte is left untouched.
TEST(Stations, OutOfRangeNumbersStayInFiveCharacters) {
    for (int wmo : {123456, -5, -99999}) {
        SCOPED_TRACE(wmo);
        char id[7];
        std::memset(id, '#', sizeof id);
        wmo_to_id(id, wmo);
        EXPECT_EQ(5u, std::strlen(id));
        EXPECT_EQ('#', id[6]);
    }
}

// Lettered ids give 0; an all-digit id gives -1 while still setting its number; malformed, empty
// or null ids give -1 and set 99999.
TEST(Stations, IdToWmo) {
    const struct {
        const char* id;
        int wmo;
        int result;
    } cases[] = {
        {"K2469", 72469, 0}, {"72469", 72469, -1}, {"X5000", 35000, 0}, {"EN384", 1384, 0},
        {"OE400", 40400, 0}, {"OE100", 41100, 0},  {"OE301", 40301, 0}, {"OE299", 41299, 0},
        {"Y4610", 94610, 0}, {"N1700", 91700, 0},  {"U1234", 21234, 0}, {"QQ123", 123, 0},
        {"UA123", 123, 0},   {"K246", 99999, -1},  {"1K246", 99999, -1}, {"K24x9", 99999, -1},
        {"", 99999, -1},     {"K24690", 99999, -1}, {nullptr, 99999, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id ? c.id : "null");
        int wmo = 0;
        EXPECT_EQ(c.result, id_to_wmo(c.id, &wmo));
        EXPECT_EQ(c.wmo, wmo);
    }
}

// Round trip over all 100000 numbers: each number whose id id_to_wmo accepts must come back
// unchanged, and more than 60000 of them must fall in lettered ranges.
TEST(Stations, IdToWmoInvertsWmoToIdInEveryBlock) {
    int in_blocks = 0;
    for (int wmo = 0; wmo <= 99999; ++wmo) {
        char id[6];
        wmo_to_id(id, wmo);
        int back = -1;
        const int result = id_to_wmo(id, &back);
        if (result == -1) continue;  // five digits: no block
        ++in_blocks;
        ASSERT_EQ(wmo, back) << id;
        ASSERT_EQ(0, result) << id;
    }
    EXPECT_GT(in_blocks, 60000);
}

// A file in a fresh temporary directory, removed with it.
struct TempFile {
    // Stays empty if mkdtemp fails; path then names a file that cannot be opened, and the tests'
    // open checks fail.
    std::string dir;
    std::string path;
    explicit TempFile(const std::string& content) {
        // mkdtemp replaces the XXXXXX in this array in place, so it must be writable.
        char tmpl[] = "/tmp/zor_tools_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        dir = tmpl;
        path = dir + "/f";
        FilePtr fp(std::fopen(path.c_str(), "wb"));
        if (fp) std::fwrite(content.data(), 1, content.size(), fp.get());
    }
    // The file is removed first, because the directory can only be removed once it is empty.
    ~TempFile() {
        std::remove(path.c_str());
        if (!dir.empty()) std::remove(dir.c_str());
    }
};

// The readers keep the stream as the conversion "%<limit>[^\n]" leaves it:
// a line end stays pending until the next call skips it (so a file's leading
// empty line is skipped too), NUL bytes are text, a long line comes in
// pieces of limit bytes, and the last line needs no line end.
TEST(LineReaders, StreamSemanticsOfTheConversion) {
    const std::string x700(700, 'x');
    std::string nul_at_boundary(300, 'y');
    // NUL bytes inside the line count as text, so the expected count is 300 rather than the offset
    // of the first NUL.
    nul_at_boundary[255] = '\0';
    nul_at_boundary[256] = '\0';
    // Lines across the 4096-byte blocks a stream is typically read in.
    const std::string a4095(4095, 'a');
    // The NUL bytes sit on either side of a 4096-byte block edge.
    std::string nul_at_4096(5000, 'n');
    nul_at_4096[4095] = '\0';
    nul_at_4096[4096] = '\0';
    struct Case {
        std::string content;
        int limit;
        std::vector<Read> expected;  // fgetnline: result, then the bytes it counted
    };
    // Trace of "\n\n": the first call skips the leading line end and finds an empty line (0),
    // leaving the second line end pending; the next call skips that and meets EOF.
    const Case cases[] = {
        {"", 10, {{EOF, ""}}},
        {"ab\ncd", 10, {{2, "ab"}, {2, "cd"}, {EOF, ""}}},
        {"\nab\n", 10, {{2, "ab"}, {EOF, ""}}},
        {"\n\n", 10, {{0, ""}, {EOF, ""}}},
        {"ab\n\n\ncd\n", 10, {{2, "ab"}, {0, ""}, {0, ""}, {2, "cd"}, {EOF, ""}}},
        {std::string("a\0b\ncd\n", 7), 10, {{3, std::string("a\0b", 3)}, {2, "cd"}, {EOF, ""}}},
        {std::string("ab\0cd\n", 6), 3, {{3, std::string("ab\0", 3)}, {2, "cd"}, {EOF, ""}}},
        {std::string("\0\n\0", 3), 10, {{1, std::string(1, '\0')}, {1, std::string(1, '\0')}, {EOF, ""}}},
        {"abcd\nef\n", 4, {{4, "abcd"}, {2, "ef"}, {EOF, ""}}},
        {"abcde\nf", 4, {{4, "abcd"}, {1, "e"}, {1, "f"}, {EOF, ""}}},
        {"abcdefgh", 4, {{4, "abcd"}, {4, "efgh"}, {EOF, ""}}},
        {"ab\n\nc\n", 1, {{1, "a"}, {1, "b"}, {0, ""}, {1, "c"}, {EOF, ""}}},
        {x700 + "\nz", 1000, {{700, x700}, {1, "z"}, {EOF, ""}}},
        {x700 + "\n", 256, {{256, x700.substr(0, 256)}, {256, x700.substr(0, 256)}, {188, x700.substr(0, 188)}, {EOF, ""}}},
        {nul_at_boundary + "\n", 1000, {{300, nul_at_boundary}, {EOF, ""}}},
        {a4095 + "\nbc\n", 5000, {{4095, a4095}, {2, "bc"}, {EOF, ""}}},
        {"b\n" + a4095 + "cd", 5000, {{1, "b"}, {4097, a4095 + "cd"}, {EOF, ""}}},
        {a4095 + "\n\ncd", 4095, {{4095, a4095}, {0, ""}, {2, "cd"}, {EOF, ""}}},
        {nul_at_4096 + "\n", 6000, {{5000, nul_at_4096}, {EOF, ""}}},
        {nul_at_4096, 4096, {{4096, nul_at_4096.substr(0, 4096)}, {904, nul_at_4096.substr(4096)}, {EOF, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.content.substr(0, 20)) + " limit " + std::to_string(c.limit));
        TempFile file(c.content);
        FilePtr fp(std::fopen(file.path.c_str(), "rb"));
        ASSERT_NE(nullptr, fp.get());
        std::vector<Read> got;
        for (int i = 0; i < 20; ++i) {
            std::vector<char> buf(static_cast<size_t>(c.limit) + 2, '#');
            const int r = fgetnline(fp.get(), buf.data(), c.limit);
            EXPECT_EQ('#', buf[static_cast<size_t>(c.limit) + 1]) << "overrun at call " << i;
            // Every non-negative count must be followed by a terminator at exactly that offset,
            // even when NULs appear inside the counted bytes.
            if (r >= 0) {
                EXPECT_EQ('\0', buf[static_cast<size_t>(r)]);
            }
            // The text is taken by its count, not up to the first NUL, so embedded NULs are
            // compared too.
            got.push_back({r, r > 0 ? std::string(buf.data(), static_cast<size_t>(r)) : std::string()});
            if (r == EOF) break;
        }
        EXPECT_EQ(c.expected, got);

        // fgetstring reads the same pieces and reports only whether it read text.
        FilePtr again(std::fopen(file.path.c_str(), "rb"));
        ASSERT_NE(nullptr, again.get());
        for (const Read& piece : c.expected) {
            // No guard byte here; the memcmp below also compares the terminator after the piece.
            std::vector<char> buf(static_cast<size_t>(c.limit) + 1, '#');
            const int r = fgetstring(again.get(), buf.data(), c.limit);
            // Maps each expected length to fgetstring's result: EOF stays EOF, a positive length
            // becomes 1, and an empty line becomes 0.
            EXPECT_EQ(piece.result == EOF ? EOF : piece.result > 0 ? 1 : 0, r);
            if (r == 1) {
                EXPECT_EQ(0, std::memcmp(buf.data(), piece.text.data(), piece.text.size() + 1));
            }
        }
    }
}

// What the next byte of the stream is after a call: the pending line end, the
// rest of a long line, or the end of the file.
TEST(LineReaders, StreamPositionAfterARead) {
    struct Case {
        const char* content;
        int limit;
        int next;  // what getc returns after one fgetnline
    };
    const Case cases[] = {
        {"abc\nde", 10, '\n'},
        {"abcd\n", 2, 'c'},
        {"abcd\n", 4, '\n'},
        {"\nde\nf", 10, '\n'},
        {"\n\nde", 10, '\n'},
        {"ab", 10, EOF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.content)));
        TempFile file(c.content);
        FilePtr fp(std::fopen(file.path.c_str(), "rb"));
        ASSERT_NE(nullptr, fp.get());
        std::vector<char> buf(static_cast<size_t>(c.limit) + 1);
        fgetnline(fp.get(), buf.data(), c.limit);
        EXPECT_EQ(c.next, std::getc(fp.get()));
    }
    // A line end left pending is what fskipline then skips, and another
    // reader with a different limit carries on from the same place.
    TempFile file("abcdef\ngh\n");
    FilePtr fp(std::fopen(file.path.c_str(), "rb"));
    ASSERT_NE(nullptr, fp.get());
    char buf[FGETLINE_MAX + 1];
    // With limit 3 only "abc" is read; fgetline then continues from 'd' under its own limit.
    EXPECT_EQ(3, fgetnline(fp.get(), buf, 3));
    EXPECT_EQ(3, fgetline(fp.get(), buf));
    EXPECT_STREQ("def", buf);
    EXPECT_EQ(0, fskipline(fp.get()));
    EXPECT_EQ(2, fgetline(fp.get(), buf));
    EXPECT_STREQ("gh", buf);

    // Bytes pushed back with ungetc are read first, then the file goes on.
    TempFile pushed("abc\nde\n");
    FilePtr pp(std::fopen(pushed.path.c_str(), "rb"));
    ASSERT_NE(nullptr, pp.get());
    EXPECT_EQ(3, fgetline(pp.get(), buf));
    EXPECT_EQ('\n', std::getc(pp.get()));
    // The pushed-back 'Z' takes the place of the line end consumed by getc, so fgetline reads it
    // and "de" as one line.
    EXPECT_EQ('Z', std::ungetc('Z', pp.get()));
    EXPECT_EQ(3, fgetline(pp.get(), buf));
    EXPECT_STREQ("Zde", buf);
    // The line end after "de" is skipped as pending, and then the file ends.
    EXPECT_EQ(EOF, fgetline(pp.get(), buf));
}

}  // namespace

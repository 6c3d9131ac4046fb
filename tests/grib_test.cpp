// GRIB framing: headings, wrapping kinds, editions, lengths and next
// positions over the corpus made by scripts/make_grib_corpus.py (checked
// there against ecCodes), and hostile lengths built here.
#include <sys/types.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorgrd.h"
#include "grib_priv.h"
#include "grd_priv.h"
#include "support.h"

namespace {

using zor::test::TempDir;
using zor::test::captured;

// The corpus directory, with manifest.txt and the GRIB files it lists.
const std::string kDir = std::string(ZOR_TEST_DATA) + "/grib/";

// One message of the corpus, as the manifest gives it.
struct Expected {
    std::string file;
    // kind is compared with the grid-file layer's itype, and next is the position GRIB_next should
    // return.
    long start = 0, length = 0, next = 0;
    int kind = 0, edition = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    std::string heading;
};

// Each manifest line holds the file name up to a tab, whitespace-separated numbers, one separator
// character, and then the heading to the end of the line. The heading can therefore hold spaces or
// be empty.
std::vector<Expected> manifest() {
    std::vector<Expected> out;
    std::ifstream in(kDir + "manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        Expected e;
        std::string field;
        std::getline(ss, e.file, '\t');
        ss >> e.start >> e.kind >> e.edition >> e.length >> e.next >> e.year >> e.month >> e.day >>
            e.hour >> e.minute;
        // Drops the one separator before the heading, so leading spaces of the heading itself are
        // kept.
        ss.get();
        std::getline(ss, e.heading);
        out.push_back(e);
    }
    return out;
}

// Rows keep their manifest order within each file, which is the order the messages are read in.
std::map<std::string, std::vector<Expected>> by_file() {
    std::map<std::string, std::vector<Expected>> m;
    for (const Expected& e : manifest()) m[e.file].push_back(e);
    return m;
}

// A GRIB file open through the grid-file layer; closed on every path out.
struct GribFile {
    int fd = -1;
    explicit GribFile(const std::string& path) {
        int type = GRD_TYPE_GRIB;
        fd = GRD_open(path.c_str(), 0, &type);
    }
    ~GribFile() {
        // A failed GRD_open leaves fd negative, and nothing is closed then.
        if (fd >= 0) GRD_close(fd);
    }
    GribFile(const GribFile&) = delete;
    GribFile& operator=(const GribFile&) = delete;
    GRD_file* g() const { return GRD_get_gfile(fd); }
    std::FILE* f() const { return g()->file; }
    // ftello and fseeko keep positions as off_t, so the sparse-file test can reach offsets past 4
    // GiB.
    off_t pos() const { return ftello(f()); }
    void seek(off_t p) const { fseeko(f(), p, SEEK_SET); }
};

std::string heading() {
    char h[64];
    // Pre-filling with '#' makes unwritten bytes show as '#' rather than leftover stack contents.
    std::memset(h, '#', sizeof h);
    GRIB_get_WMO_header(0, h);
    return h;
}

// Big-endian, most significant byte first: be(20, 3) gives the bytes 00 00 14.
std::string be(std::uint64_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
}

// An edition 2 message of `len` bytes as its indicator section says; the
// body is filled with zeros (no "7" anywhere) and ends in "7777" when it
// has room for it.
std::string ed2(std::uint64_t len, std::size_t body = 0) {
    // 16-byte indicator: the magic, two zero octets, discipline 0, edition 2, then the 64-bit
    // total length.
    std::string m = "GRIB" + std::string("\0\0\0\2", 4) + be(len, 8);
    m += std::string(body, '\0');
    return m;
}

// 8-byte edition 1 indicator: the magic, a 24-bit total length and edition 1.
std::string ed1(std::uint32_t len, std::size_t body = 0) {
    return "GRIB" + be(len, 3) + std::string(1, '\1') + std::string(body, '\0');
}

class Grib : public ::testing::Test {
protected:
    void SetUp() override { MESS_set(0, 64); }
};

TEST_F(Grib, CorpusHeadingsKindsEditionsLengthsAndNextPositions) {
    const auto files = by_file();
    // Twelve files, so an unreadable manifest fails here instead of passing with no rows.
    ASSERT_EQ(12u, files.size()) << "manifest.txt not read";
    for (const auto& [file, rows] : files) {
        SCOPED_TRACE(file);
        GribFile gf(kDir + file);
        ASSERT_GE(gf.fd, 0);
        std::string out = captured([&] {
            for (const Expected& e : rows) {
                SCOPED_TRACE(e.start);
                ASSERT_EQ(1, GRIB_header(gf.fd));
                EXPECT_EQ(e.heading, heading());
                EXPECT_EQ(e.kind, gf.g()->itype);
                EXPECT_EQ(e.edition, GRIB_get_version());
                EXPECT_EQ('B', GRIB_get_type());
                EXPECT_EQ(e.start, zor::grib::message_start());
                // After a header is read, the file sits just past the indicator section: 16 bytes
                // for edition 2 and 8 for editions 0 and 1.
                EXPECT_EQ(e.start + (e.edition == 2 ? 16 : 8), gf.pos());
                // Edition 0 carries no total length, so there is nothing to compare.
                if (e.edition != 0) {
                    EXPECT_EQ(static_cast<std::uint64_t>(e.length), zor::grib::message_length());
                }
                // With 1 as the second argument, GRIB_next also moves the file to the position it
                // returns, which the next line checks.
                EXPECT_EQ(e.next, GRIB_next(gf.fd, 1));
                EXPECT_EQ(e.next, gf.pos());
            }
            // Once the last message has been read, no further header is found.
            EXPECT_EQ(-1, GRIB_header(gf.fd));
        });
        // The old package framing reports each read of a known kind on
        // standard output, whatever the message level.
        if (rows[0].kind == 3)
            EXPECT_EQ("old ZOR: 1\nold ZOR: 1\nold ZOR: -1\n", out);
        else
            EXPECT_EQ("", out);
    }
}

TEST_F(Grib, ReferenceDateAndEditionAgreeWithEcCodes) {
    for (const auto& [file, rows] : by_file()) {
        GribFile gf(kDir + file);
        ASSERT_GE(gf.fd, 0);
        off_t from = 0;
        for (const Expected& e : rows) {
            SCOPED_TRACE(file + " " + std::to_string(e.start));
            // Each message is reached by seeking to the previous row's next position, so its date
            // is read from a fresh header without relying on GRIB_next.
            gf.seek(from);
            int r = 0;
            captured([&] { r = GRIB_header(gf.fd); });
            ASSERT_EQ(1, r);
            GRD_info info{};
            ASSERT_EQ(0, GRIB_get_info(gf.fd, &info));
            EXPECT_EQ(e.year, info.date.year);
            EXPECT_EQ(e.month, info.date.month);
            EXPECT_EQ(e.day, info.date.day);
            EXPECT_EQ(e.hour, info.date.hour);
            EXPECT_EQ(e.minute, info.date.min);
            // Edition 0 from centre 98 is told apart as 10.
            EXPECT_EQ(e.edition == 0 ? 10 : e.edition, gf.g()->grid);
            char label[DATE_STR_SIZE];
            Date d = info.date;
            // datim must be the label that DATE_make_label builds from the same date.
            DATE_make_label(&d, label);
            EXPECT_STREQ(label, info.datim);
            from = e.next;
        }
    }
}

TEST_F(Grib, EditionTwoSectionsOfAThreeFieldMessage) {
    GribFile gf(kDir + "multi3.grb");
    ASSERT_GE(gf.fd, 0);
    ASSERT_EQ(1, GRIB_header(gf.fd));
    std::vector<int> seen;
    // The walk starts just past the indicator section, where section 1 begins.
    off_t at = gf.pos();
    while (GRIB_read_section(gf.fd) == 1) {
        seen.push_back(GRIB_get_sect());
        EXPECT_EQ(at, zor::grib::section_pos());
        EXPECT_EQ(1, GRIB_skip_section(gf.fd));
        EXPECT_EQ(at + GRIB_get_slen(), gf.pos());
        at = gf.pos();
    }
    // Sections 1 and 3 appear once, then 4 to 7 repeat for each of the three fields, because
    // section 2 is absent.
    EXPECT_EQ((std::vector<int>{1, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7}), seen);
    EXPECT_EQ(-1, GRIB_get_sect());  // "7777"
    // The walk stops at the end section, the last 4 bytes of the 1799-byte message.
    EXPECT_EQ(1799 - 4, at);
}

// Section headers that cannot be stepped over end the walk.
TEST_F(Grib, SectionLengthsThatCannotBeRightStopTheWalk) {
    struct Case {
        const char* name;
        std::string section;  // after the indicator section
        // result is what GRIB_read_section returns (1 only for a usable section), and sect is the
        // number it records even when it refuses the section.
        int result, sect;
        bool padded = true;   // more bytes follow the message
    };
    const Case cases[] = {
        {"length under 5", be(4, 4) + "\1", 0, 1},
        {"length 0", be(0, 4) + "\1", 0, 1},
        {"past the message", be(1000, 4) + "\1", 0, 1},
        {"length 2^32-1", be(0xffffffffu, 4) + "\3", 0, 3},
        {"header cut short", std::string("\0\0", 2), 0, -1, false},
        {"end section", "7777", 0, -1},
        {"number 9 and above", be(5, 4) + "\x09", 0, 9},
        {"good", be(5, 4) + "\x02", 1, 2},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The declared length of 25 makes room for one 5-byte section and the 4-byte end.
        const std::string m = ed2(16 + 5 + 4) + c.section;
        // The 16 padding bytes make sure a refusal comes from the length checks, not from reaching
        // end of file. The unpadded case stops two bytes into the section header.
        GribFile gf(dir.write("s.grb", c.padded ? m + std::string(16, '\0') : m));
        ASSERT_EQ(1, GRIB_header(gf.fd));
        int r = 0;
        captured([&] { r = GRIB_read_section(gf.fd); });
        EXPECT_EQ(c.result, r);
        EXPECT_EQ(c.sect, GRIB_get_sect());
    }
}

// Lengths that cannot be right are refused, and the next position never
// lies at or before the message's start.
TEST_F(Grib, ImpossibleLengthsAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        long result;
        const char* printed;
    };
    const Case cases[] = {
        {"edition 1 over 2000000", ed1(3000000, 20), 0, "Invalid product size: 3000000\n"},
        {"edition 1 of 0", ed1(0, 20), 0, "Invalid product size: 0\n"},
        {"edition 1 under 8", ed1(7, 20), 0, "Invalid product size: 7\n"},
        {"edition 1 of 8", ed1(8, 20), 8, ""},
        {"edition 2 of 0", ed2(0, 20), -1, ""},
        {"edition 2 under 16", ed2(15, 20), -1, ""},
        {"edition 2 of 16", ed2(16, 20), 16, ""},
        {"edition 2 of 4 GiB", ed2(std::uint64_t{1} << 32, 20), -1, ""},
        {"edition 2 of 2^64-1", ed2(~std::uint64_t{0}, 20), -1, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two leading bytes put the message at offset 2. An accepted length L then gives a
        // next position of L + 2, so edition 1 of 8 gives 10.
        GribFile gf(dir.write("l.grb", "xx" + c.bytes));
        ASSERT_EQ(1, GRIB_header(gf.fd));
        const off_t p = gf.pos();
        long r = 0;
        EXPECT_EQ(c.printed, captured([&] { r = GRIB_next(gf.fd, 1); }));
        EXPECT_EQ(c.result > 0 ? c.result + 2 : c.result, r);
        // A refused length leaves the file just past the indicator section.
        if (c.result <= 0) {
            EXPECT_EQ(p, gf.pos());  // not moved
        }
    }
}

TEST_F(Grib, OldFramingSizesThatCannotBeRightAreRefused) {
    struct Case {
        const char* name;
        long size;  // as the size line gives it
        long result;
    };
    // The wrapper heading is SOH, CR CR LF, sequence number 001, CR CR LF, HEAD, CR CR LF: 17
    // bytes, so whole is 17 + 40 = 57.
    const std::string head = "\001\r\r\n001\r\r\nHEAD\r\r\n";
    const std::string m = ed2(40, 24);
    const long whole = static_cast<long>(head.size() + m.size());
    const Case cases[] = {
        {"exact", whole, 0},
        {"zero", 0, -1},
        {"negative", -5, -1},
        {"ends inside the indicator section", static_cast<long>(head.size()) + 4, -1},
        {"over 2000000", 3000000, -1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = "GRIB: " + std::to_string(c.size) + "\n";
        GribFile gf(dir.write("o.grb", line + head + m + "\n"));
        ASSERT_EQ(1, GRIB_header(gf.fd));
        EXPECT_EQ(3, gf.g()->itype);
        EXPECT_EQ("HEAD", heading());
        // For the exact case the size line "GRIB: 57\n" is 9 bytes, so next is 9 + 57 + 1 = 67,
        // counting the newline after the message.
        const long expect = c.result == 0 ? static_cast<long>(line.size()) + whole + 1 : -1;
        EXPECT_EQ(expect, GRIB_next(gf.fd, 1));
    }
}

TEST_F(Grib, EditionZeroEndIsScannedAndWhereZeroKeepsThePosition) {
    GribFile gf(kDir + "ed0.grb");
    ASSERT_GE(gf.fd, 0);
    ASSERT_EQ(1, GRIB_header(gf.fd));
    const off_t p = gf.pos();
    // An edition 0 message has no length, so its end at 48 is found by scanning. An argument of 0
    // leaves the position where it was.
    EXPECT_EQ(48, GRIB_next(gf.fd, 0));
    EXPECT_EQ(0, GRIB_get_version());
    EXPECT_EQ(p, gf.pos());
}

TEST_F(Grib, OtherMagicsAndEditionsAfterAnEditionOneMessage) {
    // BUFR edition 1 is framed like GRIB edition 1; "GRID" and an edition 0
    // message after an edition 1 one have no length and are scanned.
    TempDir dir;
    const std::string bufr = "BUFR" + be(20, 3) + "\1" + std::string(8, '\0') + "7777";
    const std::string grid = "GRID" + std::string(10, '\0') + "7777";
    const std::string e0 = "GRIB" + be(24, 3) + std::string(1, '\0') + std::string(10, '\0') + "7777";
    // Layout: edition 1 at 0 (12 bytes), BUFR at 12 (20), GRID at 32 (18) and edition 0 at 50
    // (22). The edition 0 header claims 24, yet next is 72 = 50 + 22, the end of its "7777".
    GribFile gf(dir.write("m.grb", ed1(12, 0) + "7777" + bufr + grid + e0));
    ASSERT_EQ(1, GRIB_header(gf.fd));
    EXPECT_EQ(12, GRIB_next(gf.fd, 1));
    ASSERT_EQ(1, GRIB_header(gf.fd));
    EXPECT_EQ('R', GRIB_get_type());
    EXPECT_EQ(1, GRIB_get_version());
    EXPECT_EQ(32, GRIB_next(gf.fd, 1));
    ASSERT_EQ(1, GRIB_header(gf.fd));
    EXPECT_EQ('D', GRIB_get_type());
    EXPECT_EQ(50, GRIB_next(gf.fd, 1));
    // The GRID message carries no edition, and 0 is reported for it.
    EXPECT_EQ(0, GRIB_get_version());
    ASSERT_EQ(1, GRIB_header(gf.fd));
    EXPECT_EQ('B', GRIB_get_type());
    EXPECT_EQ(0, GRIB_get_version());  // not the previous message's edition
    EXPECT_EQ(72, GRIB_next(gf.fd, 1));
    EXPECT_EQ(-1, GRIB_header(gf.fd));
}

TEST_F(Grib, TenThousandSixteenByteMessages) {
    TempDir dir;
    std::string all;
    // Every message is exactly its indicator section, so each next position must be 16 bytes past
    // the last one.
    for (int i = 0; i < 10000; ++i) all += ed2(16);
    GribFile gf(dir.write("many.grb", all));
    int n = 0;
    long last = 0;
    while (GRIB_header(gf.fd) == 1) {
        const long next = GRIB_next(gf.fd, 1);
        ASSERT_EQ(last + 16, next);
        last = next;
        ++n;
    }
    EXPECT_EQ(10000, n);
}

TEST_F(Grib, MessagePastFourGiBInASparseFile) {
    TempDir dir;
    const std::string path = dir / "sparse.grb";
    // The offset 2^32 + 100 cannot be reached with a 32-bit position.
    const off_t at = (off_t{1} << 32) + 100;
    // ed2(40, 20) is 36 bytes and "7777" brings it to the declared 40, so the second copy at at +
    // 40 starts right where the first ends.
    const std::string m = ed2(40, 20) + "7777";
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(static_cast<ssize_t>(m.size()), ::pwrite(fd, m.data(), m.size(), at));
        ASSERT_EQ(static_cast<ssize_t>(m.size()), ::pwrite(fd, m.data(), m.size(), at + 40));
        ::close(fd);
    }
    GribFile gf(path);
    ASSERT_GE(gf.fd, 0);
    // Everything before the first copy is a file hole that reads as zeros.
    ASSERT_EQ(1, GRIB_header(gf.fd));  // found from the start, past 4 GiB of nothing
    EXPECT_EQ(at, zor::grib::message_start());
    EXPECT_EQ(at + 16, gf.pos());
    EXPECT_EQ(static_cast<long>(at + 40), GRIB_next(gf.fd, 1));
    ASSERT_EQ(1, GRIB_header(gf.fd));
    EXPECT_EQ(static_cast<long>(at + 80), GRIB_next(gf.fd, 1));
}

TEST_F(Grib, HeadingsAreBoundedToTheirBuffers) {
    TempDir dir;
    const std::string longline(200, 'H');
    struct Case {
        const char* name;
        std::string wrapped;
        std::string heading;
    };
    const Case cases[] = {
        {"package heading", "** " + longline + " **\n", std::string(18, 'H')},
        {"data feed", "\001\r\r\n1\r\r\n" + longline + "\r\r\n", std::string(18, 'H')},
        {"package heading shorter than its closing", "** H\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is 20 bytes long, as its indicator declares.
        GribFile gf(dir.write("h.grb", c.wrapped + ed2(20) + "7777"));
        ASSERT_EQ(1, GRIB_header(gf.fd));
        char h[40];
        std::memset(h, '#', sizeof h);
        GRIB_get_WMO_header(gf.fd, h);
        EXPECT_EQ(c.heading, std::string(h));
        // A heading is cut to 18 characters with its terminator at index 18, so index 19 keeps its
        // '#'.
        EXPECT_EQ('#', h[19]);  // nothing written past the 18 characters and terminator
    }
}

// A kind that fails on one message (here a heading is missing) is tried
// first again on the next one.
TEST_F(Grib, FailedKindIsTriedFirstAgain) {
    TempDir dir;
    const std::string m = ed2(20) + "7777";
    // Layout: a package-headed product of 9 + 20 + 4 = 33 bytes, "junk", a bare message at 37,
    // then "\r\n" and a package-headed product again.
    GribFile gf(dir.write("k.grb", "** A1 **\n" + m + "\r\r\n\003" + "junk" + m + "\r\n** C3 **\n" + m +
                                       "\r\r\n\003"));
    ASSERT_EQ(1, GRIB_header(gf.fd));
    EXPECT_EQ("A1", heading());
    EXPECT_EQ(33, GRIB_next(gf.fd, 1));
    ASSERT_EQ(1, GRIB_header(gf.fd));
    // The message after "junk" is read as bare, and the bare kind reports this fixed heading.
    EXPECT_EQ("GRIB01 KXXX 010000", heading());
    EXPECT_EQ(37, zor::grib::message_start());
    EXPECT_EQ(57, GRIB_next(gf.fd, 1));  // bare: no trailer
    ASSERT_EQ(1, GRIB_header(gf.fd));
    EXPECT_EQ("C3", heading());
    // Kind 1, which failed on the bare message, is the kind that reads the third product.
    EXPECT_EQ(1, gf.g()->itype);
}

TEST_F(Grib, RawCopyHoldsHeadingMessageAndTrailer) {
    const std::string path = kDir + "ldm_ed2.grb";
    const std::string bytes = zor::test::read_file(path);
    GribFile gf(path);
    ASSERT_GE(gf.fd, 0);
    // Setting the slot's current product start directly skips GRIB_header. The copy then runs from
    // this SOH to the end of the product at 1668, heading and trailer included.
    zor::grd::slot(gf.fd)->cur = 710;  // the second product's SOH
    char* p = nullptr;
    long size = 0;
    ASSERT_EQ(1668 - 710, GRIB_get_raw(gf.fd, &p, &size));
    EXPECT_EQ(1668 - 710, size);
    EXPECT_EQ(bytes.substr(710, 1668 - 710), std::string(p, static_cast<std::size_t>(size)));
    // With a null pointer in, GRIB_get_raw allocates the copy, and the caller frees it.
    std::free(p);
    // A caller's buffer says how much it holds; a longer message is refused.
    char small[100];
    char* q = small;
    // size passes in the capacity of the caller's buffer. 958 bytes do not fit in 100.
    size = sizeof small;
    EXPECT_EQ(-1, GRIB_get_raw(gf.fd, &q, &size));
    std::vector<char> big(2000);
    q = big.data();
    size = static_cast<long>(big.size());
    EXPECT_EQ(1668 - 710, GRIB_get_raw(gf.fd, &q, &size));
    // When the message fits, it goes into the caller's buffer and the pointer is left unchanged.
    EXPECT_EQ(q, big.data());
}

TEST_F(Grib, InfoOfAMessageTooShortFails) {
    TempDir dir;
    // The indicator declares 100 bytes but the file holds only 26, so the sections needed for the
    // info cannot be read.
    GribFile gf(dir.write("t.grb", ed2(100, 10)));
    ASSERT_EQ(1, GRIB_header(gf.fd));
    GRD_info info{};
    EXPECT_EQ(-1, GRIB_get_info(gf.fd, &info));
}

TEST_F(Grib, NothingToFind) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"no magic", std::string(5000, 'G') + "RIX BUF GRI"},
        {"magic at the very end", "xxGRIB"},
        {"magic and two octets", std::string("GRIB\0\0", 6)},
        {"only a size line", "GRIB: 12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GribFile gf(dir.write("n.grb", c.bytes));
        EXPECT_EQ(-1, GRIB_header(gf.fd));
    }
    EXPECT_EQ(-1, GRIB_header(-1));
    EXPECT_EQ(-1, GRIB_next(GRD_MAX_FILES + 3, 1));
}

// Every entry that reads from a file gives its failure value for a
// descriptor that names no open file (a refusal, never a fault).
TEST_F(Grib, EntriesRefuseDescriptorsOfNoOpenFile) {
    // A negative descriptor, one past the table of open files, and the largest int.
    for (int fd : {-1, GRD_MAX_FILES + 3, 0x7fffffff}) {
        SCOPED_TRACE(fd);
        GRD_report r{};
        GRD_info info{};
        char* raw = nullptr;
        long size = 0;
        const std::string out = captured([&] {
            // Failure values differ from entry to entry: 0 for some, -1 for others.
            EXPECT_EQ(0, GRIB_search(fd));
            EXPECT_EQ(-1, GRIB_header_zor(fd));
            EXPECT_EQ(-1, GRIB_header_ldm(fd, 0));
            EXPECT_EQ(-1, GRIB_header_old_zor(fd));
            EXPECT_EQ(-1, GRIB_header_raw(fd, 0));
            EXPECT_EQ(-1, GRIB_get_raw(fd, &raw, &size));
            EXPECT_EQ(-1, GRIB_get_info(fd, &info));
            EXPECT_EQ(0, GRIB_read_section(fd));
            EXPECT_EQ(-1, GRIB_PDB(fd, &r));
            EXPECT_EQ(-1, GRIB_BDB(fd, &r));
            EXPECT_EQ(0, GRIB_IDS(fd, &r));
            EXPECT_EQ(0, GRIB_PDS(fd, &r));
            EXPECT_EQ(0, GRIB_BMS(fd));
            EXPECT_EQ(-1, GRIB_DS(fd, &r));
        });
        // On refusal nothing is allocated, neither the raw copy nor a report grid.
        EXPECT_EQ(nullptr, raw);
        EXPECT_EQ(nullptr, r.grid);
        EXPECT_EQ(std::string::npos, out.find("Internal failure")) << out;
    }
}

}  // namespace

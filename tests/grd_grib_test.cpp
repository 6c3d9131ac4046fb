// GRIB files in the grid layer: stepping through messages and the fields of
// an edition 2 message that carries several, every wrapping, the header
// index file, positions past 4 GiB, and decoder failures that must never
// come back as success.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "grd_priv.h"
#include "support.h"
#include "zorgrd.h"

namespace {

using zor::test::captured;
using zor::test::read_file;
using zor::test::TempDir;

const std::string kData = std::string(ZOR_TEST_DATA) + "/grd/";

struct Report {
    GRD_report r{};
    ~Report() { std::free(r.grid); }
    GRD_report* operator->() { return &r; }
    GRD_report* get() { return &r; }
};

class GrdGrib : public ::testing::Test {
protected:
    void SetUp() override {
        zor::grd::reset_for_tests();
        MESS_set(0, 0);
    }
    void TearDown() override { zor::grd::reset_for_tests(); }
    int open(const std::string& f) {
        int type = 0;
        return GRD_open(f.c_str(), 0, &type);
    }
};

struct Grid {
    int res, num, level;
    float first;
};

std::vector<Grid> read_all(int fd, int rep_type = 0) {
    std::vector<Grid> out;
    for (int n = 1; n < 50; ++n) {
        Report r;
        int k = n;
        const int res = GRD_read(fd, r.get(), rep_type, &k);
        out.push_back({res, k, r->level, r->grid ? r->grid[0] : -1.f});
        if (res != 0) break;
    }
    return out;
}

bool operator==(const Grid& a, const Grid& b) {
    return a.res == b.res && a.num == b.num && a.level == b.level && a.first == b.first;
}

std::ostream& operator<<(std::ostream& o, const Grid& g) {
    return o << "{" << g.res << "," << g.num << "," << g.level << "," << g.first << "}";
}

TEST_F(GrdGrib, EveryWrappingAndEdition) {
    const Grid end2{-1, 2, 850, 100};
    struct Case {
        const char* file;
        std::vector<Grid> grids;
    } cases[] = {
        {"ed2_two.grb", {{0, 1, 500, 0}, {0, 2, 850, 100}, end2}},
        {"ed2_feed.grb", {{0, 1, 500, 0}, {0, 2, 850, 100}, end2}},
        {"ed2_garbage.grb", {{0, 1, 500, 0}, {0, 2, 850, 100}, end2}},
        {"ed1_two.grb", {{0, 1, 500, 0}, {0, 2, 700, -5}, {-1, 2, 700, -5}}},
        {"ed2_multi.grb", {{0, 1, 500, 0}, {0, 2, 700, 100}, {0, 3, 850, -5}, {0, 4, 850, 100}, {-1, 4, 850, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const int fd = open(kData + c.file);
        ASSERT_GE(fd, 0);
        GRD_info info;
        ASSERT_EQ(0, GRD_getinfo(fd, &info));
        EXPECT_EQ(2026, info.date.year);
        EXPECT_EQ(12, info.date.hour);
        // read_all reuses no report: the last row repeats the previous grid
        // only in its number; compare results and numbers in order.
        const auto got = read_all(fd);
        ASSERT_EQ(c.grids.size(), got.size());
        for (std::size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(c.grids[i], got[i]) << i;
        EXPECT_EQ(-1, got.back().res);
        EXPECT_EQ(c.grids.back().num, got.back().num);
        // Description only: the same grids, no values.
        GRD_rewind(fd);
        const auto desc = read_all(fd, 1);
        ASSERT_EQ(got.size(), desc.size());
        for (std::size_t i = 0; i + 1 < desc.size(); ++i) {
            EXPECT_EQ(got[i].level, desc[i].level);
            EXPECT_EQ(-1.f, desc[i].first);
        }
        GRD_close(fd);
    }
}

TEST_F(GrdGrib, SameLowerAndSkippedNumbersInOneMessage) {
    const int fd = open(kData + "ed2_multi.grb");
    ASSERT_GE(fd, 0);
    auto read = [&](int want, int rep = 0) {
        Report r;
        int n = want;
        const int res = GRD_read(fd, r.get(), rep, &n);
        return Grid{res, n, r->level, r->grid ? r->grid[0] : -1.f};
    };
    EXPECT_EQ((Grid{0, 3, 850, -5}), read(3));   // skips two fields of the message
    const long third = GRD_get_pos();
    EXPECT_GT(third, 0);
    EXPECT_EQ((Grid{0, 3, 850, -5}), read(3));   // the same field again
    EXPECT_EQ(third, GRD_get_pos());
    EXPECT_EQ((Grid{0, 2, 700, 100}), read(2));  // restarts from the beginning
    EXPECT_EQ((Grid{0, 4, 850, 100}), read(4));  // the next message
    ASSERT_EQ(0, GRD_rewind(fd));
    EXPECT_EQ(0, GRD_get_pos());
    EXPECT_EQ((Grid{0, 1, 500, 0}), read(1));  // never the last one read
    char header[161] = {0};
    GRD_get_header(fd, header);
    EXPECT_EQ(0, std::memcmp(header, "GRIB", 4));
    GRD_close(fd);
}

TEST_F(GrdGrib, HeaderIndexFile) {
    const int fd = open(kData + "ed2_two.grb");
    ASSERT_GE(fd, 0);
    const std::string idx = kData + "ed2_two.idx";
    EXPECT_EQ(-1, GRD_hdr_open(fd, idx.c_str()));  // index files are off by default
    GRD_use_hdr_file(1);
    EXPECT_EQ(-1, GRD_hdr_open(fd, ""));
    EXPECT_EQ(-1, GRD_hdr_open(fd, (kData + "absent.idx").c_str()));
    ASSERT_EQ(0, GRD_hdr_open(fd, idx.c_str()));
    GRD_info info;
    ASSERT_EQ(0, GRD_getinfo(fd, &info));
    Report r;
    int n = 1;
    ASSERT_EQ(0, GRD_read(fd, r.get(), 1, &n));
    EXPECT_EQ(2, r->version);
    EXPECT_EQ(7, r->source);
    EXPECT_EQ(96, r->model);
    EXPECT_EQ(3, r->type);
    EXPECT_EQ(100, r->ltype);
    EXPECT_EQ(500, r->level);
    EXPECT_EQ(11, r->var);
    EXPECT_EQ(2026, r->date.year);
    EXPECT_EQ(nullptr, r->grid);
    n = 2;
    ASSERT_EQ(0, GRD_read(fd, r.get(), 1, &n));
    EXPECT_EQ(1, r->version);
    EXPECT_EQ(7, r->source);
    EXPECT_EQ(81, r->model);
    EXPECT_EQ(2, r->type);
    EXPECT_EQ(6, r->time);
    EXPECT_EQ(850, r->level);
    EXPECT_EQ(52, r->var);
    // A full read decodes the message the line points at.
    n = 2;
    ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
    EXPECT_EQ(850, r->level);
    ASSERT_NE(nullptr, r->grid);
    EXPECT_FLOAT_EQ(100.f, r->grid[0]);
    n = 1;
    ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
    EXPECT_EQ(500, r->level);
    n = 3;
    EXPECT_EQ(-1, GRD_read(fd, r.get(), 1, &n));
    GRD_close(fd);
    // Only GRIB files take an index.
    const int t = open(kData + "golden_text.zg");
    EXPECT_EQ(-1, GRD_hdr_open(t, idx.c_str()));
    GRD_close(t);
}

// A message past 4 GiB in a sparse file, reached through the index and
// through a set position.
TEST_F(GrdGrib, PositionsPastFourGiB) {
    TempDir tmp;
    const std::string msg = read_file(kData + "ed2_two.grb").substr(0, 203);
    const long long far = 5LL << 30;
    const std::string big = tmp / "big.grb";
    {
        FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(msg.data(), 1, msg.size(), f);
        ASSERT_EQ(0, fseeko(f, static_cast<off_t>(far), SEEK_SET));
        std::fwrite(msg.data(), 1, msg.size(), f);
        std::fclose(f);
    }
    const std::string idx = tmp.write("big.idx", "0 / GRIB2 H500\n" + std::to_string(far) + " / GRIB2 H700\n");
    const int fd = open(big);
    ASSERT_GE(fd, 0);
    GRD_use_hdr_file(1);
    ASSERT_EQ(0, GRD_hdr_open(fd, idx.c_str()));
    Report r;
    int n = 2;
    ASSERT_EQ(0, GRD_read(fd, r.get(), 1, &n));
    EXPECT_EQ(700, r->level);
    EXPECT_EQ(far, static_cast<long long>(GRD_get_pos()));
    n = 2;
    ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
    EXPECT_EQ(500, r->level);  // decoded from the message itself
    EXPECT_EQ(far, static_cast<long long>(GRD_get_pos()));
    EXPECT_EQ(far, static_cast<long long>(ftello(GRD_get_gfile(fd)->file)));
    GRD_close(fd);

    const int fd2 = open(big);
    ASSERT_EQ(1, GRD_setpos(fd2, static_cast<long>(far), 7));
    n = 8;
    ASSERT_EQ(0, GRD_read(fd2, r.get(), 0, &n));
    EXPECT_EQ(8, n);
    EXPECT_EQ(far, static_cast<long long>(GRD_get_pos()));
    EXPECT_FLOAT_EQ(0.f, r->grid[0]);
    GRD_close(fd2);
}

// ---- messages taken apart: sections of an edition 2 message ----

unsigned be32(const std::string& s, std::size_t at) {
    return (static_cast<unsigned char>(s[at]) << 24) | (static_cast<unsigned char>(s[at + 1]) << 16) |
           (static_cast<unsigned char>(s[at + 2]) << 8) | static_cast<unsigned char>(s[at + 3]);
}

void put_be32(std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v >> 24);
    s[at + 1] = static_cast<char>(v >> 16);
    s[at + 2] = static_cast<char>(v >> 8);
    s[at + 3] = static_cast<char>(v);
}

// Offset of section `num` in an edition 2 message (first of them).
std::size_t section(const std::string& m, int num) {
    std::size_t at = 16;
    while (at + 5 <= m.size() && m.compare(at, 4, "7777") != 0) {
        if (static_cast<unsigned char>(m[at + 4]) == num) return at;
        at += be32(m, at);
    }
    return std::string::npos;
}

TEST_F(GrdGrib, DecoderFailuresAreNeverSuccess) {
    TempDir tmp;
    const std::string good = read_file(kData + "ed2_two.grb").substr(0, 203);
    ASSERT_EQ(203u, be32(good, 12));
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        const char* message;  // expected in the output, or null
    };
    std::vector<Case> cases;
    {
        // Nj of 100000 rows: the grid is too large for the decoder.
        std::string m = good;
        put_be32(m, section(m, 3) + 34, 100000);
        cases.push_back({"grid too large", m, -1, nullptr});
    }
    {
        // No data section: sections 6 and 7 cut out.
        std::string m = good;
        const std::size_t s6 = section(m, 6);
        m = m.substr(0, s6) + "7777";
        put_be32(m, 12, static_cast<unsigned>(m.size()));
        cases.push_back({"no data section", m, 1, "No product found\n"});
    }
    {
        // A section length under 5.
        std::string m = good;
        put_be32(m, section(m, 4), 3);
        cases.push_back({"section length 3", m, -1, nullptr});
    }
    {
        // A section that runs past the message's end.
        std::string m = good;
        put_be32(m, section(m, 5), 100000);
        cases.push_back({"section past the end", m, -1, nullptr});
    }
    {
        // Edition 1: a grid 3000 columns wide.
        std::string m = read_file(kData + "ed1_two.grb").substr(0, 108);
        const std::size_t pds = 8;
        const std::size_t gds = pds + ((static_cast<unsigned char>(m[pds]) << 16) |
                                       (static_cast<unsigned char>(m[pds + 1]) << 8) |
                                       static_cast<unsigned char>(m[pds + 2]));
        m[gds + 6] = static_cast<char>(3000 >> 8);
        m[gds + 7] = static_cast<char>(3000 & 0xff);
        cases.push_back({"edition 1 grid too large", m, -1, nullptr});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MESS_set(0, M_ERROR);
        const int fd = open(tmp.write("bad.grb", c.bytes));
        ASSERT_GE(fd, 0);
        Report r;
        int n = 1;
        int res = 0;
        const std::string out = captured([&] { res = GRD_read(fd, r.get(), 0, &n); });
        EXPECT_EQ(c.result, res);
        if (c.message) {
            EXPECT_NE(std::string::npos, out.find(c.message)) << out;
        }
        // The stream moves on: the next read ends the file, never loops.
        n = 2;
        captured([&] { EXPECT_EQ(-1, GRD_read(fd, r.get(), 0, &n)); });
        GRD_close(fd);
    }
}

TEST_F(GrdGrib, LengthsThatCannotBeRightAreSkipped) {
    TempDir tmp;
    const std::string good = read_file(kData + "ed2_two.grb").substr(0, 203);
    std::string tiny;  // 10 000 messages of 16 bytes: the indicator alone
    for (int i = 0; i < 10000; ++i) {
        std::string m = good.substr(0, 16);
        put_be32(m, 12, 16);
        tiny += m;
    }
    std::string zero = good;
    put_be32(zero, 12, 0);
    std::string huge = good;
    put_be32(huge, 12, 0xFFFFFFFFu);
    struct Case {
        const char* name;
        std::string bytes;
        int grids;
    } cases[] = {
        {"10 000 messages of 16 bytes, then a good one", tiny + good, 1},
        {"length 0, then a good one", zero + good, 1},
        {"length 2^32-1 at the end", good + huge, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = open(tmp.write("l.grb", c.bytes));
        ASSERT_GE(fd, 0);
        int ok = 0;
        captured([&] {
            for (const auto& g : read_all(fd))
                if (g.res == 0) ++ok;
        });
        EXPECT_LE(ok, c.grids);
        EXPECT_GE(ok, 1);
        GRD_close(fd);
    }
}

TEST_F(GrdGrib, PassThroughWriting) {
    TempDir tmp;
    std::string msg = read_file(kData + "ed2_two.grb");
    const std::string out = tmp / "copy.grb";
    int type = GRD_TYPE_GRIB;
    const int fd = GRD_open(out.c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    EXPECT_EQ(0, GRD_putinfo(fd, &info));
    GRD_report r{};
    r.grid = reinterpret_cast<float*>(msg.data());
    r.source = static_cast<int>(msg.size());
    EXPECT_EQ(0, GRD_write(fd, &r, 0, 1));
    r.source = 0;
    EXPECT_EQ(-1, GRD_write(fd, &r, 0, 2));
    GRD_close(fd);
    EXPECT_EQ(msg, read_file(out));
}

// ---- several files read in turn ----

const std::string kGrib = std::string(ZOR_TEST_DATA) + "/grib/";

// One grid as GRD_read gives it.
// The variable depends on the message's discipline, which the framing
// keeps: a field framed by another message gets another variable.
struct Field {
    int res = 0, num = 0, nx = 0, ny = 0, level = 0, var = 0;
    std::vector<float> values;
};

bool operator==(const Field& a, const Field& b) {
    return a.res == b.res && a.num == b.num && a.nx == b.nx && a.ny == b.ny && a.level == b.level &&
           a.var == b.var && a.values == b.values;
}

std::ostream& operator<<(std::ostream& o, const Field& f) {
    return o << "{" << f.res << "," << f.num << "," << f.nx << "x" << f.ny << "," << f.level << "," << f.var
             << "," << f.values.size() << " values}";
}

Field read_field(int fd, int want, int rep_type = 0) {
    Report r;
    int n = want;
    Field f;
    f.res = GRD_read(fd, r.get(), rep_type, &n);
    f.num = n;
    f.nx = r->domain.nx;
    f.ny = r->domain.ny;
    f.level = r->level;
    f.var = r->var;
    if (f.res == 0 && r->grid) f.values.assign(r->grid, r->grid + static_cast<std::size_t>(f.nx) * f.ny);
    return f;
}

// Every grid of a file read alone, in order, and the end after them.
std::vector<Field> alone(const std::string& path) {
    int type = 0;
    const int fd = GRD_open(path.c_str(), 0, &type);
    std::vector<Field> out;
    if (fd < 0) return out;
    for (int n = 1;; ++n) {
        out.push_back(read_field(fd, n));
        if (out.back().res != 0) break;
    }
    GRD_close(fd);
    return out;
}

// multi_a.grb: one message of three fields on a 12 x 6 grid (a bit map, the
// same map reused, none); multi_b.grb: two fields on 7 x 5 in complex
// packing, then a message on 4 x 3 (scripts/make_grib_multi_fields.py).
TEST_F(GrdGrib, TwoMultiFieldFilesReadInTurnGiveWhatEachGivesAlone) {
    const auto a = alone(kGrib + "multi_a.grb");
    const auto b = alone(kGrib + "multi_b.grb");
    ASSERT_EQ(4u, a.size());
    ASSERT_EQ(4u, b.size());
    // What each gives alone is what was written: i * step + offset, and
    // -9999 where the bit map leaves a point out.
    struct Want {
        const Field& f;
        int nx, ny, level;
        float step, offset;
        std::vector<int> holes;
    } wants[] = {
        {a[0], 12, 6, 500, 1.0f, 200.0f, {0, 5, 13, 40, 71}},
        {a[1], 12, 6, 700, 0.5f, -20.0f, {0, 5, 13, 40, 71}},
        {a[2], 12, 6, 850, 2.0f, 1000.0f, {}},
        {b[0], 7, 5, 300, -3.0f, 50.0f, {}},
        {b[1], 7, 5, 250, 7.0f, 5.0f, {1, 2, 34}},
        {b[2], 4, 3, 1000, 1.0f, 0.0f, {}},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(::testing::PrintToString(w.f));
        ASSERT_EQ(0, w.f.res);
        ASSERT_EQ(w.nx, w.f.nx);
        ASSERT_EQ(w.ny, w.f.ny);
        EXPECT_EQ(w.level, w.f.level);
        // Memory row 0 is the northernmost, as the file stores them here.
        for (int i = 0; i < w.nx * w.ny; ++i) {
            const bool hole = std::find(w.holes.begin(), w.holes.end(), i) != w.holes.end();
            EXPECT_NEAR(hole ? -9999.0f : i * w.step + w.offset, w.f.values[static_cast<std::size_t>(i)], 1e-3)
                << i;
        }
    }
    EXPECT_EQ(-1, a[3].res);
    EXPECT_EQ(-1, b[3].res);

    // In turn, field by field, with the summary of a file (which frames its
    // first message) between two fields of the same message.
    int type = 0;
    const int fa = GRD_open((kGrib + "multi_a.grb").c_str(), 0, &type);
    type = 0;
    const int fb = GRD_open((kGrib + "multi_b.grb").c_str(), 0, &type);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    GRD_info info;
    EXPECT_EQ(a[0], read_field(fa, 1));
    EXPECT_EQ(b[0], read_field(fb, 1));
    EXPECT_EQ(b[1], read_field(fb, 2));
    EXPECT_EQ(a[1], read_field(fa, 2));  // reuses its own bit map, not b's
    ASSERT_EQ(0, GRD_getinfo(fa, &info));
    EXPECT_EQ(b[2], read_field(fb, 3));
    ASSERT_EQ(0, GRD_getinfo(fb, &info));
    EXPECT_EQ(a[2], read_field(fa, 3));
    EXPECT_EQ(-1, read_field(fb, 4).res);
    EXPECT_EQ(-1, read_field(fa, 4).res);
    // Asked straight away, a field reusing a bit map finds the map of the
    // field passed over on the way.
    ASSERT_EQ(0, GRD_rewind(fa));
    EXPECT_EQ(a[1], read_field(fa, 2));
    GRD_close(fa);
    GRD_close(fb);

    // The summary between two fields of a file's second message: the
    // further field is still bounded by its own message.
    TempDir tmp;
    const std::string two = tmp.write(
        "two.grb", read_file(kGrib + "bare_ed2.grb").substr(0, 675) + read_file(kGrib + "multi_a.grb"));
    type = 0;
    const int ft = GRD_open(two.c_str(), 0, &type);
    ASSERT_GE(ft, 0);
    EXPECT_EQ(0, read_field(ft, 1).res);
    Field second = read_field(ft, 2);
    ASSERT_EQ(0, GRD_getinfo(ft, &info));
    Field third = read_field(ft, 3);
    second.num -= 1;
    third.num -= 1;
    EXPECT_EQ(a[0], second);
    EXPECT_EQ(a[1], third);
    GRD_close(ft);
}

// The message, the header bytes and the raw copy of the current grid are
// each file's own.
TEST_F(GrdGrib, HeaderAndRawCopyOfTwoFilesReadInTurn) {
    const std::string pa = kGrib + "bare_ed2.grb", pb = kGrib + "ldm_ed2.grb";
    const std::string ba = read_file(pa), bb = read_file(pb);
    int type = 0;
    const int fa = GRD_open(pa.c_str(), 0, &type);
    type = 0;
    const int fb = GRD_open(pb.c_str(), 0, &type);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    ASSERT_EQ(0, read_field(fa, 2).res);  // the second message, at 675
    ASSERT_EQ(0, read_field(fb, 1).res);  // the first product, at 0
    char header[160];
    ASSERT_EQ(0, GRD_get_header(fa, header));
    EXPECT_EQ(ba.substr(675, 160), std::string(header, 160));
    ASSERT_EQ(0, GRD_get_header(fb, header));
    EXPECT_EQ(bb.substr(0, 160), std::string(header, 160));
    char* p = nullptr;
    long size = 0;
    ASSERT_EQ(923, GRIB_get_raw(fa, &p, &size));
    EXPECT_EQ(ba.substr(675, 923), std::string(p, static_cast<std::size_t>(size)));
    std::free(p);
    GRD_close(fa);
    GRD_close(fb);
}

// The raw copy of a further field of a message is the whole message it is
// in, and reading goes on with the message's own sections afterwards.
TEST_F(GrdGrib, RawCopyOfAFurtherFieldIsItsMessage) {
    const auto a = alone(kGrib + "multi_a.grb");
    ASSERT_EQ(4u, a.size());
    TempDir tmp;
    const std::string multi = read_file(kGrib + "multi_a.grb");
    const std::string bytes = multi + read_file(kGrib + "bare_ed1.grb");
    const std::string path = tmp.write("m.grb", bytes);
    int type = 0;
    const int fd = GRD_open(path.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(a[1], read_field(fd, 2));
    char* p = nullptr;
    long size = 0;
    ASSERT_EQ(static_cast<long>(multi.size()), GRIB_get_raw(fd, &p, &size));
    EXPECT_EQ(multi, std::string(p, static_cast<std::size_t>(size)));
    std::free(p);
    EXPECT_EQ(a[2], read_field(fd, 3));
    GRD_close(fd);

    // Past the last field of a file the current grid is still that field.
    type = 0;
    const int one = GRD_open((kGrib + "multi_a.grb").c_str(), 0, &type);
    ASSERT_GE(one, 0);
    EXPECT_EQ(a[2], read_field(one, 3));
    EXPECT_EQ(-1, read_field(one, 4).res);
    p = nullptr;
    ASSERT_EQ(static_cast<long>(multi.size()), GRIB_get_raw(one, &p, &size));
    std::free(p);
    GRD_close(one);
}

// A grid that is refused still counts one: the next number is the next grid
// of the file, as a fresh open numbers it.
TEST_F(GrdGrib, RefusedGridsStillCountOne) {
    TempDir tmp;
    const std::string bare = read_file(kGrib + "bare_ed2.grb");
    std::string m2 = bare.substr(675, 923);
    put_be32(m2, section(m2, 3) + 34, 100000);  // 100 000 rows: too large
    std::string multi = read_file(kGrib + "multi_a.grb");
    // The second field's data template 5.99 is not decoded.
    std::size_t at = section(multi, 5);
    at += be32(multi, at);
    while (static_cast<unsigned char>(multi[at + 4]) != 5) at += be32(multi, at);
    std::string drs = multi;
    multi[at + 9] = 0;
    multi[at + 10] = 99;
    // ... or its section 5 too short for complex packing (5.2): refused
    // before its data section, which is still the end of the field.
    drs[at + 9] = 0;
    drs[at + 10] = 2;
    struct Case {
        const char* name;
        std::string bytes;
        int refused;                // the grid number refused
        std::vector<int> levels;    // of the grids read, in order (0: refused)
    } cases[] = {
        {"a message", bare.substr(0, 675) + m2 + bare.substr(1598), 2, {500, 0, 250}},
        {"a further field of a message", multi, 2, {500, 0, 850}},
        {"a further field refused before its data", drs, 2, {500, 0, 850}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.write("r.grb", c.bytes);
        int type = 0;
        const int fd = GRD_open(path.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        std::string out;
        MESS_set(0, M_ERROR);
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            Field f;
            out += captured([&] { f = read_field(fd, n); });
            EXPECT_EQ(n, f.num);
            if (n == c.refused) {
                EXPECT_EQ(-1, f.res);
            } else {
                EXPECT_EQ(0, f.res);
                EXPECT_EQ(c.levels[static_cast<std::size_t>(n - 1)], f.level);
            }
        }
        EXPECT_NE(std::string::npos, out.find("GRIB_")) << out;  // the refusal says so
        EXPECT_EQ(-1, read_field(fd, 4).res);
        // Asked straight away, past the refused grid.
        ASSERT_EQ(0, GRD_rewind(fd));
        Field last;
        captured([&] { last = read_field(fd, 3); });
        EXPECT_EQ(3, last.num);
        EXPECT_EQ(c.levels[2], last.level);
        GRD_close(fd);
    }
}

}  // namespace

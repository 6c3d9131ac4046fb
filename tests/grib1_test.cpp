// GRIB edition 1 decoding: the corpus against ecCodes, the number formats,
// time and level codes of the product definition, and hostile sections.
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grib_decode_support.h"
#include "support.h"
#include "zorgrd.h"

// The next allocation of at least this many bytes fails (once): a grid
// section's reader running out of memory, with nothing else disturbed.
// Every other allocation goes to the operator new this one stands in front
// of (the C++ runtime's or a sanitizer's), so that its delete matches.
static std::size_t g_fail_from = SIZE_MAX;

void* operator new(std::size_t n) {
    if (n >= g_fail_from) {
        g_fail_from = SIZE_MAX;
        throw std::bad_alloc();
    }
    using New = void* (*)(std::size_t);
    static const New next = reinterpret_cast<New>(dlsym(RTLD_NEXT, "_Znwm"));
    return next(n);
}

namespace {

using namespace zor::test;
namespace g = zor::grib;

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Decodes the message at offset `at` of f the way the grid layer does:
// framing positioned after the magic, then PDS, GDS, BMS and BDS; with
// max_bad >= 0 the bad-value watch is on with that limit (g::reset ends it).
int decode1(std::FILE* f, long at, GRD_report* grd, int max_bad = -1) {
    g::reset();
    if (max_bad >= 0) GRIB_set_max_bad(max_bad);
    g::set_version(1);
    g::set_octets_read(false);
    if (std::fseek(f, at + 4, SEEK_SET) != 0) return -1;
    int rc = g::pdb1(f, grd);
    if (rc < 1) return rc;
    if ((rc = g::gdb1(f, grd)) < 1) return rc;
    if ((rc = g::bmb1(f)) < 1) return rc;
    return g::bdb1(f, grd);
}

TEST(Grib1Corpus, EveryFieldAgreesWithEcCodes) {
    const auto fields = corpus("g1");
    ASSERT_GT(fields.size(), 35u);
    for (const CorpusField& c : fields) {
        SCOPED_TRACE(c.file + " field " + std::to_string(c.field));
        const auto starts = messages(read_bytes(corpus_path(c.file)));
        ASSERT_LE(static_cast<std::size_t>(c.field), starts.size());
        File f(std::fopen(corpus_path(c.file).c_str(), "rb"));
        ASSERT_TRUE(f);
        Report rep;
        ASSERT_EQ(1, decode1(f.get(), static_cast<long>(starts[static_cast<std::size_t>(c.field - 1)]), &rep.r));
        // ecCodes puts edition 1 on a smaller sphere (6367.47 km): centres
        // of projected grids agree to a few thousandths of a degree.
        expect_domain(c, rep.r.domain, 0.02f);
        expect_same_bits(rep.r.grid, c.expected);
    }
}

TEST(Grib1Numbers, IbmFloatsAndScaleExponents) {
    struct Row {
        uint8_t o[4];
        float want;
    };
    const Row rows[] = {{{0x41, 0x10, 0, 0}, 1.0f},   {{0x42, 0x64, 0, 0}, 100.0f},
                        {{0xC2, 0x64, 0, 0}, -100.0f}, {{0x00, 0xFF, 0xFF, 0xFF}, 0.0f},
                        {{0x40, 0x80, 0, 0}, 0.5f},    {{0xFF, 0xFF, 0xFF, 0xFF}, -INFINITY},
                        {{0x01, 0x10, 0, 0}, 0.0f}};
    for (const Row& r : rows) EXPECT_EQ(r.want, GRIB_flt_conv(r.o)) << int(r.o[0]);
    for (int e = 0; e < 128; ++e) {
        const uint8_t o[4] = {static_cast<uint8_t>(e), 0xFF, 0xFF, 0xFF};
        const float v = GRIB_flt_conv(o);
        EXPECT_FALSE(std::isnan(v));
    }
    const uint8_t zero[2] = {0, 0}, three[2] = {0, 3}, minus[2] = {0x80, 2}, big[2] = {0x7F, 0xFF};
    EXPECT_EQ(1, GRIB_scl_conv(zero));
    EXPECT_EQ(8, GRIB_scl_conv(three));
    EXPECT_EQ(0.25, GRIB_scl_conv(minus));
    EXPECT_EQ(std::ldexp(1.0, 32767), GRIB_scl_conv(big));  // beyond a double: infinity, never undefined
}

// A product definition section with the octets that the rows set.
struct PdbCase {
    const char* name;
    std::vector<std::pair<int, int>> octets;  // (octet, value)
    int time, ltype, level;
};

TEST(Grib1Product, TimeAndLevelCodes) {
    const PdbCase rows[] = {
        {"3 days, analysis range", {{18, 2}, {19, 3}, {21, 0}, {10, 1}}, 803, 1, 0},
        {"6-hour accumulation", {{18, 1}, {19, 0}, {20, 6}, {21, 4}, {10, 1}}, 4000006, 1, 0},
        {"isobaric 500", {{18, 1}, {19, 12}, {10, 100}, {11, 1}, {12, 0xF4}}, 12, 100, 500},
        {"isobaric layer", {{18, 1}, {19, 0}, {10, 101}, {11, 50}, {12, 100}}, 0, 101, 50100},
        {"12-hour unit", {{18, 12}, {19, 2}, {21, 0}, {10, 1}}, 24, 1, 0},
        {"P1 over two octets", {{18, 1}, {19, 1}, {20, 2}, {21, 10}, {10, 1}}, 258, 1, 0},
        {"average of N", {{18, 1}, {19, 6}, {20, 12}, {21, 113}, {22, 0}, {23, 4}, {10, 1}}, 13006048, 1, 0},
    };
    for (const PdbCase& c : rows) {
        SCOPED_TRACE(c.name);
        unsigned char pdb[64] = {};
        pdb[2] = 28;
        for (auto [o, v] : c.octets) pdb[o - 1] = static_cast<unsigned char>(v);
        Report rep;
        rep.r.time = -1;
        EXPECT_EQ(1, GRIB_decode_PDB(pdb, &rep.r));
        EXPECT_EQ(c.time, rep.r.time);
        EXPECT_EQ(c.ltype, rep.r.ltype);
        EXPECT_EQ(c.level, rep.r.level);
    }
}

TEST(Grib1Product, ProbabilityCodesNeverOverflow) {
    unsigned char pdb[64] = {};
    pdb[2] = 64;
    pdb[4] = 7;     // centre
    pdb[8] = 191;   // probability
    pdb[25] = 2;    // ensemble sub-centre
    pdb[45] = 250;  // about parameter 250
    pdb[46] = 2;    // above the upper limit
    const uint8_t up[4] = {0x42, 0x64, 0, 0};
    std::memcpy(pdb + 51, up, 4);
    Report rep;
    GRIB_decode_PDB(pdb, &rep.r);
    GRIB_set_var(&rep.r);
    EXPECT_EQ(191 * 10000000 + 250 * 10000 + 2 * 1000 + 100, rep.r.var);
    EXPECT_STREQ("%", rep.r.units);
    // A parameter too large to combine keeps the plain probability code.
    g::Ensemble e = g::ensemble();
    e.ens_prob_var = 300000;
    g::set_ensemble(e);
    rep.r.var = 191;
    GRIB_set_var(&rep.r);
    EXPECT_EQ(191, rep.r.var);
}

TEST(Grib1Product, EnsembleAndProbabilityLabels) {
    struct Row {
        const char* name;
        int param, type, id, prod, prob_var, prob_type;
        uint8_t low[4], up[4];
        const char* info;
        const char* units;
        int var;
    };
    const Row rows[] = {
        {"member", 11, 3, 2, 1, 0, 0, {}, {}, "500 mb Ens[+2] Temperature (K)", "K",
         11 + 3 * 20000 + 2 * 1000 + 19280000},
        {"mean", 11, 5, 0, 2, 0, 0, {}, {}, "500 mb Ens mean Temperature (K)", "K", 11 + 19000000},
        {"spread", 11, 5, 0, 11, 0, 0, {}, {}, "500 mb Ens std dev Temperature (K)", "K", 11 + 19001000},
        {"ensemble probability above", 191, 5, 0, 0, 61, 2, {}, {0x42, 0x64, 0, 0},
         "500 mb Ens prob (%) Total precipitation above 100.00 kg/m^2", "%",
         191 * 10000000 + 61 * 10000 + 2000 + 100},
        {"normalised probability between", 192, 5, 0, 0, 11, 3, {0x41, 0x10, 0, 0}, {0x42, 0x64, 0, 0},
         "500 mb Ens norm prob (%) Temperature in 1.00-100.00 K", "%",
         192 * 10000000 + 11 * 10000 + 3000 + 1},
        {"probability below a negative limit", 191, 5, 0, 0, 11, 4, {0xC2, 0x64, 0, 0}, {},
         "500 mb Prob (%) Temperature below -100.00 K", "%",
         191 * 10000000 + 11 * 10000 + 4000 + 5100},
    };
    g::set_version(1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        unsigned char pdb[64] = {};
        pdb[2] = 64;
        pdb[3] = 2;   // table 2
        pdb[4] = 7;   // centre
        pdb[8] = static_cast<unsigned char>(r.param);
        pdb[9] = 100;  // isobaric 500
        pdb[10] = 1;
        pdb[11] = 0xF4;
        pdb[17] = 1;
        pdb[18] = 12;
        pdb[25] = 2;  // ensemble sub-centre
        pdb[41] = static_cast<unsigned char>(r.type);
        pdb[42] = static_cast<unsigned char>(r.id);
        pdb[43] = static_cast<unsigned char>(r.prod);
        pdb[45] = static_cast<unsigned char>(r.prob_var);
        pdb[46] = static_cast<unsigned char>(r.prob_type);
        std::memcpy(pdb + 47, r.low, 4);
        std::memcpy(pdb + 51, r.up, 4);
        Report rep;
        rep.r.version = 1;
        GRIB_decode_PDB(pdb, &rep.r);
        GRIB_set_var(&rep.r);
        EXPECT_STREQ(r.info, rep.r.info);
        EXPECT_STREQ(r.units, rep.r.units);
        EXPECT_EQ(r.var, rep.r.var);
    }
}

TEST(Grib1Product, PredefinedGridDomains) {
    struct Row {
        int grid, proj, nx, ny;
        float dx, dy, clat, clon;
    };
    const Row rows[] = {
        {21, PROJ_LATLON, 37, 37, 5.0f, 2.5f, 45, 90},      {24, PROJ_LATLON, 37, 37, 5.0f, 2.5f, -45, -90},
        {25, PROJ_LATLON, 73, 19, 5.0f, 5.0f, 45, 180},     {26, PROJ_LATLON, 73, 19, 5.0f, 5.0f, -45, 180},
        {37, PROJ_LATLON, 73, 73, 1.5f, 1.5f, 45, 15},      {39, PROJ_LATLON, 73, 73, 1.5f, 1.5f, 45, -165},
        {44, PROJ_LATLON, 73, 73, 1.5f, 1.5f, -45, -75},    {50, PROJ_LATLON, 36, 33, 2.5f, 1.25f, 40, -96.25f},
        {62, PROJ_LATLON, 91, 46, 2.0f, 2.0f, 45, -90},     {63, PROJ_LATLON, 91, 46, 2.0f, 2.0f, -45, 90},
        {211, PROJ_LAMB, 93, 65, 0.8127f, 0.8127f, 40.607f, -100.553f},
        {212, PROJ_LAMB, 185, 129, 0.4063f, 0.4063f, 40.606f, -100.554f},
        {215, PROJ_LAMB, 369, 257, 0.2032f, 0.2032f, 40.607f, -100.553f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.grid);
        Domain d;
        DOM_init(&d);
        EXPECT_EQ(1, GRIB_set_domain(r.grid, &d));
        EXPECT_EQ(r.proj, d.proj);
        EXPECT_EQ(r.nx, d.nx);
        EXPECT_EQ(r.ny, d.ny);
        EXPECT_FLOAT_EQ(r.dx, d.dx);
        EXPECT_FLOAT_EQ(r.dy, d.dy);
        EXPECT_FLOAT_EQ(r.clat, d.clat);
        EXPECT_FLOAT_EQ(r.clon, d.clon);
        if (r.proj == PROJ_LAMB) {
            EXPECT_FLOAT_EQ(-95.0f, d.plon);
            EXPECT_FLOAT_EQ(25.0f, d.param[0]);
            EXPECT_FLOAT_EQ(25.0f, d.param[1]);
            EXPECT_FLOAT_EQ(1.0f, d.param[2]);
        }
    }
    // Other grid numbers leave the domain as it was.
    Domain d;
    DOM_init(&d);
    d.nx = 7;
    EXPECT_EQ(1, GRIB_set_domain(213, &d));
    EXPECT_EQ(7, d.nx);
}

// A whole edition 1 message: PDS (grid 255, flags), optional GDS and bit
// map, then the data section.
std::vector<uint8_t> message1(int flag, const std::vector<uint8_t>& gds, const std::vector<uint8_t>& bms,
                              int nbits, const std::vector<uint8_t>& data, int bds_len = -1) {
    std::vector<uint8_t> m{'G', 'R', 'I', 'B', 0, 0, 0, 1};
    std::vector<uint8_t> pds(28, 0);
    pds[2] = 28;
    pds[6] = 255;
    pds[7] = static_cast<uint8_t>(flag);
    m.insert(m.end(), pds.begin(), pds.end());
    m.insert(m.end(), gds.begin(), gds.end());
    m.insert(m.end(), bms.begin(), bms.end());
    const std::size_t len = bds_len >= 0 ? static_cast<std::size_t>(bds_len) : 11 + data.size();
    std::vector<uint8_t> bds{static_cast<uint8_t>(len >> 16), static_cast<uint8_t>(len >> 8),
                             static_cast<uint8_t>(len), 0, 0, 0, 0x41, 0x10, 0, 0, static_cast<uint8_t>(nbits)};
    m.insert(m.end(), bds.begin(), bds.end());
    m.insert(m.end(), data.begin(), data.end());
    m.insert(m.end(), {'7', '7', '7', '7'});
    return m;
}

std::vector<uint8_t> gds_ll(int nx, int ny, int scan = 0) {
    std::vector<uint8_t> g(32, 0);
    g[2] = 32;
    g[4] = 255;
    g[6] = static_cast<uint8_t>(nx >> 8);
    g[7] = static_cast<uint8_t>(nx);
    g[8] = static_cast<uint8_t>(ny >> 8);
    g[9] = static_cast<uint8_t>(ny);
    g[27] = static_cast<uint8_t>(scan);
    return g;
}

int decode_bytes(const std::vector<uint8_t>& m, GRD_report* grd, int max_bad = -1) {
    TempDir dir;
    const std::string p = dir.write("m.grb", std::string(m.begin(), m.end()));
    File f(std::fopen(p.c_str(), "rb"));
    return decode1(f.get(), 0, grd, max_bad);
}

TEST(Grib1Data, BitMapsAndZeroBits) {
    Report rep;
    // all bits 0: every point missing, no data read
    ASSERT_EQ(1, decode_bytes(message1(0xC0, gds_ll(3, 2), {0, 0, 8, 0, 0, 0, 0, 0}, 8, {}), &rep.r));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(-9999.0f, rep.r.grid[i]);
    // zero bits: every present point is the reference (1.0)
    ASSERT_EQ(1, decode_bytes(message1(0x80, gds_ll(3, 2), {}, 0, {}), &rep.r));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(1.0f, rep.r.grid[i]);
}

TEST(Grib1Data, HostileSectionsFailWithoutTouchingTheGrid) {
    struct Row {
        const char* name;
        std::vector<uint8_t> msg;
        int rc;
    };
    const Row rows[] = {
        {"33 bits per value", message1(0x80, gds_ll(2, 2), {}, 33, std::vector<uint8_t>(20, 0)), -1},
        {"data shorter than the grid", message1(0x80, gds_ll(4, 4), {}, 8, std::vector<uint8_t>(10, 0)), -1},
        {"section length past the file", message1(0x80, gds_ll(2, 2), {}, 8, {1, 2, 3, 4}, 0xFFFFFF), -1},
        {"2001 columns", message1(0x80, gds_ll(2001, 2), {}, 8, {}), 0},
        {"no rows", message1(0x80, gds_ll(2, 0), {}, 8, {}), 0},
        {"bit map marks more values than the data holds",
         message1(0xC0, gds_ll(4, 4), {0, 0, 8, 0, 0, 0, 0xFF, 0xFF}, 8, std::vector<uint8_t>(10, 0)), -1},
        {"spherical harmonics", [] {
             auto m = message1(0x80, gds_ll(2, 2), {}, 8, {1, 2, 3, 4});
             m[8 + 28 + 32 + 3] = 0x80;
             return m;
         }(), -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Report rep;
        float keep[1] = {42.0f};
        rep.r.grid = static_cast<float*>(std::malloc(sizeof keep));
        rep.r.grid[0] = 42.0f;
        EXPECT_EQ(r.rc, decode_bytes(r.msg, &rep.r));
        EXPECT_EQ(42.0f, rep.r.grid[0]);
    }
}

}  // namespace

namespace {

TEST(Grib1Data, EditionZeroHasAShorterProductSectionAndNoDecimalScale) {
    // "GRIB", then a 24-octet PDS straight away, a GDS and 8-bit data.
    std::vector<uint8_t> m{'G', 'R', 'I', 'B'};
    std::vector<uint8_t> pds(24, 0);
    pds[2] = 24;
    pds[4] = 7;
    pds[6] = 255;
    pds[7] = 0x80;
    pds[8] = 11;
    m.insert(m.end(), pds.begin(), pds.end());
    const auto gds = gds_ll(3, 1);
    m.insert(m.end(), gds.begin(), gds.end());
    m.insert(m.end(), {0, 0, 14, 0, 0, 0, 0x41, 0x10, 0, 0, 8, 1, 2, 3, '7', '7', '7', '7'});
    TempDir dir;
    const std::string p = dir.write("e0.grb", std::string(m.begin(), m.end()));
    File f(std::fopen(p.c_str(), "rb"));
    g::reset();
    g::set_version(0);
    g::set_octets_read(false);
    ASSERT_EQ(0, std::fseek(f.get(), 4, SEEK_SET));
    Report rep;
    ASSERT_EQ(1, g::pdb1(f.get(), &rep.r));
    EXPECT_EQ(7, rep.r.source);
    ASSERT_EQ(1, g::gdb1(f.get(), &rep.r));
    ASSERT_EQ(1, g::bmb1(f.get()));
    ASSERT_EQ(1, g::bdb1(f.get(), &rep.r));
    EXPECT_EQ((std::vector<float>{2, 3, 4}), std::vector<float>(rep.r.grid, rep.r.grid + 3));
}

TEST(Grib1Data, RowsWithTooManyJumpsAreFlaggedBad) {
    // 8 bits: jumps above 128 between neighbours; one allowed per 20 values.
    GRIB_set_max_bad(1);
    std::vector<uint8_t> data;
    for (int i = 0; i < 10; ++i) data.push_back(i % 2 ? 250 : 0);
    auto m = message1(0x80, gds_ll(10, 1), {}, 8, data);
    Report rep;
    ASSERT_EQ(1, decode_bytes(m, &rep.r, 1));
    EXPECT_EQ(1.0f, rep.r.grid[0]);
    EXPECT_EQ(251.0f, rep.r.grid[1]);
    EXPECT_EQ(-9999.0f, rep.r.grid[2]);  // the second jump passes the limit
    EXPECT_EQ(-9999.0f, rep.r.grid[9]);
    g::reset();
}

// Thinned rows under a bit map go straight into the grid unless the
// bad-value watch is on; with a limit it never reaches (20 jumps in 20
// values) the watch walks point by point. Both give the same bits, rows
// north first and south first, maps cut short or not.
TEST(Grib1Data, ThinnedRowsUnderABitMapAgreeWithThePointByPointWalk) {
    std::mt19937 rng(1213);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int ny = pick(2, 40);
        std::vector<int> rows;
        int npts = 0;
        for (int j = 0; j < ny; ++j) npts += rows.emplace_back(pick(j == 0 ? 1 : 0, 150));
        // Thinned latitude/longitude grid: row lengths after the 32 octets.
        std::vector<uint8_t> gds(32 + 2 * static_cast<std::size_t>(ny), 0);
        gds[2] = static_cast<uint8_t>(gds.size());
        gds[1] = static_cast<uint8_t>(gds.size() >> 8);
        gds[4] = 33;
        gds[6] = gds[7] = 0xFF;
        gds[9] = static_cast<uint8_t>(ny);
        gds[27] = round % 2 ? 0x40 : 0;
        for (int j = 0; j < ny; ++j) {
            gds[32 + 2 * static_cast<std::size_t>(j)] = static_cast<uint8_t>(rows[static_cast<std::size_t>(j)] >> 8);
            gds[33 + 2 * static_cast<std::size_t>(j)] = static_cast<uint8_t>(rows[static_cast<std::size_t>(j)]);
        }
        const std::size_t map_len = (static_cast<std::size_t>(npts) + 7) / 8 - (round % 4 == 3 ? 1 : 0);
        std::vector<uint8_t> bms{0, 0, 0, 0, 0, 0};
        int present = 0;
        for (std::size_t i = 0; i < map_len; ++i) {
            const uint8_t b = round % 3 == 0 ? 0xFF : static_cast<uint8_t>(pick(0, 255));
            bms.push_back(b);
            present += __builtin_popcount(b);
        }
        bms[1] = static_cast<uint8_t>(bms.size() >> 8);
        bms[2] = static_cast<uint8_t>(bms.size());
        const int nbits = pick(1, 17);
        std::vector<uint8_t> data((static_cast<std::size_t>(present) * static_cast<std::size_t>(nbits) + 7) / 8);
        for (uint8_t& b : data) b = static_cast<uint8_t>(pick(0, 255));
        const auto m = message1(0xC0, gds, bms, nbits, data);
        Report fast, walked;
        ASSERT_EQ(1, decode_bytes(m, &fast.r));
        ASSERT_EQ(1, decode_bytes(m, &walked.r, 20));
        g::reset();
        const std::size_t n = static_cast<std::size_t>(fast.r.domain.nx) * static_cast<std::size_t>(ny);
        ASSERT_EQ(fast.r.domain.nx, walked.r.domain.nx);
        expect_same_bits(fast.r.grid, std::vector<float>(walked.r.grid, walked.r.grid + n));
    }
}

// Grids 25 and 26 carry 18 rows of 72 values (the 73rd repeats the first)
// and one value for the pole row: 1297 values in all.
TEST(Grib1Data, GridsTwentyFiveAndTwentySixHaveOnePoleValue) {
    struct Row {
        int grid;
        std::size_t pole_row;   // memory row of the pole (row 0 northernmost)
        std::size_t pole_value;  // index of its value in the file
    } rows[] = {{25, 0, 1296}, {26, 18, 0}};
    std::vector<uint8_t> data(1297);
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k % 251);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.grid);
        auto m = message1(0x00, {}, {}, 8, data);
        m[8 + 6] = static_cast<uint8_t>(r.grid);
        Report rep;
        ASSERT_EQ(1, decode_bytes(m, &rep.r));
        ASSERT_EQ(73, rep.r.domain.nx);
        ASSERT_EQ(19, rep.r.domain.ny);
        // The file's rows run south to north: file row j is memory row 18 - j.
        std::size_t k = 0;
        for (std::size_t j = 0; j < 19; ++j) {
            const float* row = rep.r.grid + (18 - j) * 73;
            if (18 - j == r.pole_row) {
                const float pole = 1.0f + static_cast<float>(data[r.pole_value]);
                for (int i = 0; i < 73; ++i) EXPECT_EQ(pole, row[i]) << j << " " << i;
                ++k;
                continue;
            }
            for (int i = 0; i < 72; ++i, ++k) EXPECT_EQ(1.0f + static_cast<float>(data[k]), row[i]) << j << " " << i;
            EXPECT_EQ(row[0], row[72]) << j;
        }
        EXPECT_EQ(data.size(), k);
    }
}

// The reference time: year of century, month, day, hour and minute in
// octets 13-17 of the product definition.
TEST(Grib1Product, ReferenceTimeAndItsLabel) {
    auto m = message1(0x80, gds_ll(2, 1), {}, 8, {1, 2});
    const uint8_t when[] = {26, 12, 7, 12, 30};
    std::memcpy(&m[8 + 12], when, sizeof when);
    m[8 + 4] = 7;  // centre
    Report rep;
    ASSERT_EQ(1, decode_bytes(m, &rep.r));
    EXPECT_EQ(2026, rep.r.date.year);
    EXPECT_EQ(12, rep.r.date.month);
    EXPECT_EQ(7, rep.r.date.day);
    EXPECT_EQ(12, rep.r.date.hour);
    EXPECT_EQ(30, rep.r.date.min);
    EXPECT_STREQ("Analysis for 1230Z  7 DEC 26", rep.r.datim);
}

// A grid description that is refused says which grid and why, at the
// error level: a rotated latitude/longitude grid (type 10) whose vertical
// coordinates leave no room for the row list that octet 5 points past.
TEST(Grib1Data, RefusedGridDescriptionsSayWhy) {
    struct Row {
        const char* name;
        std::vector<uint8_t> gds;
        int rc;
        const char* says;
    };
    auto rotated = [] {
        auto g = gds_ll(4, 3);
        g[2] = 42;  // 42 octets, none of them a row list
        g.resize(42, 0);
        g[3] = 2;   // two vertical coordinates
        g[4] = 43;  // ... from octet 43
        g[5] = 10;  // rotated latitude/longitude
        return g;
    };
    const Row rows[] = {
        {"rotated with vertical coordinates", rotated(), -1, "GRIB_GDB: grid 255 (type 10): row lengths at octet 51"},
        {"2001 columns", gds_ll(2001, 2), 0, "GRIB_GDB: grid 255 (type 0): 2001 columns"},
        {"no rows", gds_ll(2, 0), 0, "GRIB_GDB: grid 255 (type 0): 0 rows"},
    };
    MESS_set(0, M_ERROR);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Report rep;
        int rc = 0;
        const std::string out = captured([&] { rc = decode_bytes(message1(0x80, r.gds, {}, 8, {1, 2, 3}), &rep.r); });
        EXPECT_EQ(r.rc, rc);
        EXPECT_NE(std::string::npos, out.find(r.says)) << out;
    }
    MESS_set(0, 0);
}

}  // namespace

namespace {

// A data section that is refused names the grid and why, at the error level:
// grid 25 one value short of its 1297 (18 rows of 72 and the pole).
TEST(Grib1Data, RefusedDataSaysWhichGrid) {
    struct Row {
        const char* name;
        std::vector<uint8_t> msg;
        const char* says;
    };
    auto grid25 = [](std::size_t values) {
        auto m = message1(0x00, {}, {}, 8, std::vector<uint8_t>(values, 7));
        m[8 + 6] = 25;
        return m;
    };
    const Row rows[] = {
        {"grid 25 one value short", grid25(1296), "GRIB_BDB: grid 25: data section shorter than its grid"},
        {"33 bits per value", message1(0x80, gds_ll(2, 2), {}, 33, std::vector<uint8_t>(20, 0)),
         "GRIB_BDB: grid 255: 33 bits per value"},
    };
    MESS_set(0, M_ERROR);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Report rep;
        int rc = 0;
        const std::string out = captured([&] { rc = decode_bytes(r.msg, &rep.r); });
        EXPECT_EQ(-1, rc);
        EXPECT_NE(std::string::npos, out.find(r.says)) << out;
    }
    MESS_set(0, 0);
    Report whole;
    EXPECT_EQ(1, decode_bytes(grid25(1297), &whole.r));
}

}  // namespace

namespace {

// Out of memory inside a section reader of the C entries: 0 ("no memory",
// as documented), the error names the entry, and the record's grid stays.
TEST(Grib1Data, EntriesOutOfMemoryGiveZeroAndKeepTheGrid) {
    struct Row {
        const char* name;
        std::vector<uint8_t> msg;
        int (*section)(int, GRD_report*);  // the reader that runs out
        std::size_t fail_from;              // bytes of its first large allocation
        const char* says;
    };
    std::vector<uint8_t> big_gds = gds_ll(2, 2);  // a grid description of 6000 octets
    big_gds.resize(6000, 0);
    big_gds[0] = 6000 >> 16;
    big_gds[1] = (6000 >> 8) & 0xff;
    big_gds[2] = 6000 & 0xff;
    auto grid25 = message1(0x00, {}, {}, 8, std::vector<uint8_t>(1297, 7));
    grid25[8 + 6] = 25;
    auto bdb = [](int fd, GRD_report* r) {
        if (GRIB_GDB(fd, r) != 1 || GRIB_BMB(fd) != 1) return 99;
        return GRIB_BDB(fd, r);
    };
    const Row rows[] = {
        {"grid description", message1(0x80, big_gds, {}, 8, {1, 2, 3, 4}), GRIB_GDB, 5000, "GRIB_GDB: No memory"},
        // grid 25's values (73 x 19 floats) are placed in a grid of their own
        {"data of grid 25", grid25, bdb, 73 * 19 * sizeof(float), "GRIB_BDB: No memory"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        const std::string p = dir.write("m.grb", std::string(r.msg.begin(), r.msg.end()));
        int type = GRD_TYPE_GRIB;
        const int fd = GRD_open(p.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        Report rep;
        rep.r.grid = static_cast<float*>(std::malloc(sizeof(float)));
        rep.r.grid[0] = 42.0f;
        ASSERT_EQ(1, GRIB_header(fd));
        ASSERT_EQ(1, GRIB_PDB(fd, &rep.r));
        MESS_set(0, M_ERROR);
        int rc = 0;
        const std::string out = captured([&] {
            g_fail_from = r.fail_from;
            rc = r.section(fd, &rep.r);
            g_fail_from = SIZE_MAX;
        });
        MESS_set(0, 0);
        EXPECT_EQ(0, rc);
        EXPECT_NE(std::string::npos, out.find(r.says)) << out;
        EXPECT_EQ(42.0f, rep.r.grid[0]);
        GRD_close(fd);
    }
}

}  // namespace

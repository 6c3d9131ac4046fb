// GRIB edition 2 decoding: the corpus against ecCodes (and g2c's encoder),
// the packing kernels against the plain reference loop, and hostile sections.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grib_decode_support.h"
#include "support.h"
#include "zorgrd.h"

namespace {

using namespace zor::test;
namespace g = zor::grib;

// ---------------------------------------------------------------- corpus
TEST(Grib2Corpus, EveryFieldAgreesWithEcCodes) {
    // The file is reread only when a field's file differs from the previous entry's, so
    // consecutive fields of one file share the bytes and message offsets loaded below.
    const auto fields = corpus("g2");
    ASSERT_GT(fields.size(), 50u);
    std::string file;
    std::vector<uint8_t> bytes;
    std::vector<std::size_t> starts;
    for (const CorpusField& c : fields) {
        SCOPED_TRACE(c.file + " field " + std::to_string(c.field));
        if (c.file != file) {
            file = c.file;
            bytes = read_bytes(corpus_path(file));
            starts = messages(bytes);
        }
        Report rep;
        int seen = 0;
        bool checked = false;
        for (std::size_t s : starts) {
            // The 16-octet GRIB indicator section ends with an 8-octet total length; reading 4
            // octets at offset 12 takes its low half, which is the whole length for messages under
            // 4 GiB.
            const std::size_t len = g::be32(&bytes[s + 12]);
            // seen counts fields across all messages of the file, so c.field is a 1-based index
            // over the whole file, not within one message; returning early only leaves the
            // callback, so walk2 goes on to the message's later fields.
            walk2(&bytes[s], len, &rep.r, [&](int rc) {
                if (++seen != c.field) return;
                // checked is set before the assertion because a failed ASSERT only returns from
                // this lambda; the outer loop must still stop and the test must not also report
                // the field as never found.
                checked = true;
                ASSERT_EQ(1, rc);
                expect_domain(c, rep.r.domain, 0.01f);
                expect_same_bits(rep.r.grid, c.expected);
            });
            // Stops scanning messages once the wanted field has been seen, since later messages
            // can only raise seen further.
            if (checked) break;
        }
        // Fails when the corpus names a field number larger than the count of fields in the file.
        EXPECT_TRUE(checked);
    }
}

// ---------------------------------------------------------------- kernels
TEST(Grib2Kernels, FastUnpackMatchesPlainLoopForEveryWidth) {
    // The kernels are told the buffer is 4096 octets; the vector holds 8 more than that length.
    std::vector<uint8_t> buf(4096 + 8);
    uint32_t x = 12345;
    // A linear congruential generator with a fixed seed, keeping bits 16 to 23 of each state, so
    // every run tests the same pseudo-random octets.
    for (auto& b : buf) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
    const g::Scale s{-12.5, 0.125, 0.01};
    // Widths 0 through 32 inclusive; starts of 0, 3 and 13 bits cover byte-aligned and unaligned
    // first values.
    for (int w = 0; w <= 32; ++w) {
        for (uint64_t start : {0, 3, 13}) {
            SCOPED_TRACE("width " + std::to_string(w) + " start " + std::to_string(start));
            // n is the number of whole values after start that fit in the 32768 counted bits; for
            // w = 13 and start = 3, 32765 / 13 = 2520. Width 0 reads no bits, so any count works
            // and 1000 is used.
            const std::size_t n = w ? (4096 * 8 - start) / static_cast<std::size_t>(w) : 1000;
            std::vector<uint32_t> a(n), b(n);
            g::unpack_bits(buf.data(), 4096, start, w, n, a.data());
            g::unpack_bits_plain(buf.data(), 4096, start, w, n, b.data());
            ASSERT_EQ(a, b);
            std::vector<float> fa(n), fb(n);
            g::unpack_scaled(buf.data(), 4096, start, w, n, s, fa.data());
            g::unpack_scaled_plain(buf.data(), 4096, start, w, n, s, fb.data());
            // memcmp compares bit patterns, so even a -0.0 against 0.0 or a differing NaN counts
            // as a mismatch, which float == would hide.
            ASSERT_EQ(0, std::memcmp(fa.data(), fb.data(), n * sizeof(float)));
        }
    }
}

TEST(Grib2Kernels, BitReaderPositionsAreSixtyFourBit) {
    std::vector<uint8_t> buf{0xAB, 0xCD};
    // Starts 4 bits into 0xAB 0xCD; the next 8 bits are the low nibble of 0xAB and the high nibble
    // of 0xCD, giving 0xBC, and 4 of the 16 bits then remain.
    g::BitReader br(buf.data(), buf.size(), 4);
    uint32_t v = 0;
    ASSERT_TRUE(br.get(8, v));
    EXPECT_EQ(0xBCu, v);
    EXPECT_FALSE(br.get(5, v));  // 4 bits left
    // A start of 2^40 bits lies far beyond the 16-bit buffer; a position held in 32 bits would
    // drop to 0 and this read would succeed.
    g::BitReader far(buf.data(), buf.size(), uint64_t{1} << 40);
    EXPECT_FALSE(far.get(1, v));
    // A start past the end yields zero bits left rather than a wrapped count.
    EXPECT_EQ(0u, far.bits_left());
}

// Complex packing with one group of 8-bit values after the given extra
// descriptors (octets).
std::vector<float> complex_one_group(const std::vector<uint8_t>& extra, int order, std::vector<uint8_t> values,
                                     int* rc, int miss = 0, int width = 8) {
    // Layout: the extra descriptor octets, then one octet each for the group reference, width and
    // length (matching the 8-bit sizes set below), then the packed values.
    std::vector<uint8_t> buf = extra;
    buf.push_back(0);                                  // group reference
    buf.push_back(static_cast<uint8_t>(width));        // group width
    buf.push_back(0);                                  // group length (the last one is true)
    buf.insert(buf.end(), values.begin(), values.end());
    g::ComplexPacking cp;
    cp.ref_bits = 8;
    cp.ngroups = 1;
    cp.width_bits = 8;
    cp.len_bits = 8;
    // Value count is the payload bits divided by the width; four octets at width 8 give 4. A width
    // of 0 divides by 8 to avoid division by zero.
    cp.len_last = static_cast<uint32_t>(values.size() * 8 / static_cast<std::size_t>(width ? width : 8));
    cp.order = order;
    // Differencing orders 1 and 2 each use one octet per extra descriptor here.
    cp.extra_octets = order ? 1 : 0;
    cp.miss_mgmt = miss;
    // Filled with 1234 so any point the unpacker never writes shows up in the result.
    std::vector<float> out(cp.len_last, 1234.0f);
    *rc = g::unpack_complex(buf.data(), buf.size(), cp, out.size(), g::Scale{}, out.data());
    return out;
}

TEST(Grib2Complex, SecondOrderDifferencesAreUndone) {
    int rc = 0;
    // first values 10 and 12, minimum -3 (sign and magnitude), packed 3 and 4
    const auto v = complex_one_group({10, 12, 0x83}, 2, {0, 0, 3, 4}, &rc);
    // Trace: the minimum -3 turns packed 3 and 4 into differences 0 and 1; then 2*12 - 10 + 0 = 14
    // and 2*14 - 12 + 1 = 17. The first two packed values are replaced by the given first values.
    ASSERT_EQ(0, rc);
    EXPECT_EQ((std::vector<float>{10, 12, 14, 17}), v);
    // First order: first value 0x85 is -5 and minimum 0x81 is -1, so packed 2, 0, 1 become
    // differences 1, -1, 0 and the running sum gives -4, -5, -5.
    const auto w = complex_one_group({0x85, 0x81}, 1, {0, 2, 0, 1}, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ((std::vector<float>{-5, -4, -5, -5}), w);
}

TEST(Grib2Complex, MissingCodesAreSkippedByTheDifferencing) {
    int rc = 0;
    // management 1: all ones in the group's width is missing
    const auto v = complex_one_group({10, 0x80}, 1, {0, 0xFF, 2, 1}, &rc, 1);
    ASSERT_EQ(0, rc);
    EXPECT_EQ((std::vector<float>{10, -9999, 12, 13}), v);
    // management 2: one below all ones is the secondary missing value
    const auto w = complex_one_group({}, 0, {7, 0xFE, 0xFF, 1}, &rc, 2);
    ASSERT_EQ(0, rc);
    // Without differencing, both 0xFE and 0xFF become the missing value -9999, while 7 and 1 pass
    // through unchanged with a zero reference.
    EXPECT_EQ((std::vector<float>{7, -9999, -9999, 1}), w);
}

TEST(Grib2Complex, InconsistentDescriptionsFailWithoutWritingPastTheField) {
    struct Bad {
        const char* name;
        g::ComplexPacking cp;
        std::size_t n;
    };
    g::ComplexPacking base;
    base.ref_bits = 8;
    base.ngroups = 2;
    base.width_bits = 8;
    base.len_bits = 8;
    // A length reference of 1 and a last length of 1 make two groups of one point each, matching
    // the default field size n = 2.
    base.len_ref = 1;
    base.len_last = 1;
    std::vector<Bad> rows;
    auto row = [&](const char* name, auto edit, std::size_t n = 2) {
        g::ComplexPacking cp = base;
        edit(cp);
        rows.push_back({name, cp, n});
    };
    row("group width beyond 32", [](g::ComplexPacking& cp) { cp.width_ref = 40; });
    row("reference bits beyond 32", [](g::ComplexPacking& cp) { cp.ref_bits = 33; });
    row("lengths past the points", [](g::ComplexPacking& cp) { cp.len_last = 5; });
    // Seven groups cannot each hold a point when the field has only two.
    row("more groups than points", [](g::ComplexPacking& cp) { cp.ngroups = 7; });
    row("values past the section", [](g::ComplexPacking& cp) { cp.width_ref = 30; });
    row("order 3", [](g::ComplexPacking& cp) { cp.order = 3; });
    // Octets in the helper's order: two group references, two widths of 8, two lengths, then the
    // two values 1 and 2.
    const std::vector<uint8_t> buf{0, 0, 8, 8, 0, 0, 1, 2};
    for (const Bad& b : rows) {
        SCOPED_TRACE(b.name);
        // One slot beyond the field holds 42; it must survive each failing call, showing the
        // unpacker checks before it writes.
        std::vector<float> out(b.n + 1, 42.0f);
        EXPECT_EQ(-1, g::unpack_complex(buf.data(), buf.size(), b.cp, b.n, g::Scale{}, out.data()));
        EXPECT_EQ(42.0f, out[b.n]);
    }
}

// ---------------------------------------------------------------- sections
using Bytes = std::vector<uint8_t>;

void put(Bytes& s, std::size_t octet, uint64_t v, int n) {
    // Writes v big-endian into n octets starting at the 1-based octet number used by the GRIB
    // template tables; put(s, 1, 72, 4) sets s[0..3] to 0, 0, 0, 72. Bits above n octets are
    // dropped.
    for (int i = n - 1; i >= 0; --i, v >>= 8) s[octet - 1 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v);
}

Bytes section(int num, std::size_t len) {
    // Every edition 2 section begins with a 4-octet length and a 1-octet section number.
    Bytes s(len, 0);
    put(s, 1, len, 4);
    s[4] = static_cast<uint8_t>(num);
    return s;
}

// Latitude/longitude grid from 60N 0E by one degree; thinned when rows given.
Bytes gds_ll(uint32_t ni, uint32_t nj, int scan = 0, const std::vector<int>& rows = {}, int width = 1) {
    // Template 3.0 is 72 octets, followed by one entry of width octets per thinned row.
    Bytes s = section(3, 72 + rows.size() * static_cast<std::size_t>(width));
    // Octet 11 gives the octets per row-length entry; 0 marks a regular grid with no list.
    s[10] = static_cast<uint8_t>(rows.empty() ? 0 : width);
    // Octet 31 holds Ni; a thinned grid stores all ones there and gives its row lengths in the
    // list.
    put(s, 31, rows.empty() ? ni : 0xFFFFFFFFu, 4);
    put(s, 35, nj, 4);
    // Latitudes and longitudes are in millionths of a degree; for nj = 5 the last latitude is
    // 56000000, 56N, and for ni = 11 the last longitude is 10000000.
    put(s, 47, 60000000, 4);
    put(s, 56, 60000000 - (nj - 1) * 1000000ULL, 4);
    put(s, 60, (ni - 1) * 1000000ULL, 4);
    // Octet 72 is the scanning mode; octets 64 to 71 (Di, Dj) are left zero.
    s[71] = static_cast<uint8_t>(scan);
    for (std::size_t j = 0; j < rows.size(); ++j) put(s, 73 + j * static_cast<std::size_t>(width), rows[j], width);
    return s;
}

Bytes drs_simple(uint32_t npacked, float ref, int nbits, int tmpl = 0) {
    // Template 5.0 is 21 octets; other templates get two more. Octets 16 to 19 (binary and decimal
    // scale factors) stay zero.
    Bytes s = section(5, tmpl == 0 ? 21 : 23);
    put(s, 6, npacked, 4);
    put(s, 10, static_cast<uint64_t>(tmpl), 2);
    uint32_t r;
    // The reference value is stored as IEEE bits, so its float pattern is copied into an integer
    // and written big-endian.
    std::memcpy(&r, &ref, 4);
    put(s, 12, r, 4);
    s[19] = static_cast<uint8_t>(nbits);
    return s;
}

Bytes ds(const Bytes& payload) {
    // The data section is its 5-octet header followed by the packed payload.
    Bytes s = section(7, 5 + payload.size());
    std::copy(payload.begin(), payload.end(), s.begin() + 5);
    return s;
}

Bytes bms(int ind, const Bytes& map = {}) {
    // Octet 6 is the bit-map indicator: 0 means a map follows, 254 reuses the earlier map and 255
    // means no map.
    Bytes s = section(6, 6 + map.size());
    s[5] = static_cast<uint8_t>(ind);
    std::copy(map.begin(), map.end(), s.begin() + 6);
    return s;
}

int run(int num, const Bytes& s, GRD_report* grd) { return g::decode2_section(num, s.data(), s.size(), grd); }

TEST(Grib2Sections, IeeeFloats) {
    // 0x3F800000 is 1.0 and 0xC2C80000 is -100 in IEEE single precision; tiny has a zero exponent
    // field, a subnormal that decodes to 0.
    const uint8_t one[] = {0x3F, 0x80, 0, 0}, minus[] = {0xC2, 0xC8, 0, 0}, tiny[] = {0, 0x12, 0x34, 0x56};
    EXPECT_EQ(1.0f, GRIB_ieee_float_conv(one));
    EXPECT_EQ(-100.0f, GRIB_ieee_float_conv(minus));
    EXPECT_EQ(0.0f, GRIB_ieee_float_conv(tiny));
}

TEST(Grib2Sections, HostileDataSectionsFailAndLeaveNoStaleSuccess) {
    struct Row {
        const char* name;
        Bytes drs;
        Bytes data;
    };
    const std::vector<Row> rows = {
        {"33 bits per value", drs_simple(4, 0, 33), Bytes(40, 0)},
        {"255 bits per value", drs_simple(4, 0, 255), Bytes(200, 0)},
        {"section shorter than its values", drs_simple(4, 0, 16), Bytes(7, 0)},
        {"unsupported template 5.50", drs_simple(4, 0, 8, 50), Bytes(4, 0)},
        {"JPEG 2000 that is not a code stream", drs_simple(4, 0, 8, 40), Bytes{0xFF, 0x4F, 1, 2, 3}},
    };
    // The third row needs 4 values of 16 bits, 8 octets, where its data section carries 7.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh report for each row, so a success left by an earlier row cannot make a failing
        // data section look decoded.
        Report rep;
        ASSERT_EQ(1, run(3, gds_ll(2, 2), &rep.r));
        ASSERT_EQ(1, run(5, r.drs, &rep.r));
        EXPECT_EQ(0, run(6, bms(255), &rep.r));
        EXPECT_EQ(-1, run(7, ds(r.data), &rep.r));
    }
}

TEST(Grib2Sections, SimplePackingStopsAtTheGridOrTheValuesEnd) {
    struct Row {
        const char* name;
        uint32_t npacked;
        std::vector<float> want;
    };
    const Row rows[] = {
        {"more values than points", 5, {1, 2, 3, 4}},
        {"fewer values than points", 3, {1, 2, 3, -9999}},
    };
    // The grid has 4 points and the payload 5 octets; with a zero reference and scale, each output
    // equals its octet. Five packed values fill all 4 points; three leave the fourth missing.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Report rep;
        ASSERT_EQ(1, run(3, gds_ll(2, 2), &rep.r));
        ASSERT_EQ(1, run(5, drs_simple(r.npacked, 0, 8), &rep.r));
        run(6, bms(255), &rep.r);
        ASSERT_EQ(1, run(7, ds({1, 2, 3, 4, 5}), &rep.r));
        EXPECT_EQ(r.want, std::vector<float>(rep.r.grid, rep.r.grid + 4));
    }
}

TEST(Grib2Sections, JpegWithoutBitsIsAConstantField) {
    Report rep;
    ASSERT_EQ(1, run(3, gds_ll(3, 2), &rep.r));
    // Template 5.40 with 0 bits per value: every point is the reference 287.5, scaled by 10^-D,
    // giving 2875.
    Bytes drs = drs_simple(6, 287.5f, 0, 40);
    put(drs, 18, 0x8001, 2);  // D = -1: values times 10
    ASSERT_EQ(1, run(5, drs, &rep.r));
    run(6, bms(255), &rep.r);
    // An empty data section is accepted because no bits need reading.
    ASSERT_EQ(1, run(7, ds({}), &rep.r));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(2875.0f, rep.r.grid[i]);
}

TEST(Grib2Sections, BitMapReuseWithoutAnEarlierMapWarnsAndUsesNone) {
    Report rep;
    Bytes ids = section(1, 21);
    ASSERT_EQ(1, run(1, ids, &rep.r));
    ASSERT_EQ(1, run(3, gds_ll(2, 2), &rep.r));
    ASSERT_EQ(1, run(5, drs_simple(4, 0, 8), &rep.r));
    // captured collects the decoder's printed output while indicator 254 finds no map to reuse.
    std::string out = captured([&] { EXPECT_EQ(0, run(6, bms(254), &rep.r)); });
    EXPECT_NE(std::string::npos, out.find("no earlier bit map"));
    ASSERT_EQ(1, run(7, ds({1, 2, 3, 4}), &rep.r));
    // With no map in use, all four packed values land on the four points.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(rep.r.grid, rep.r.grid + 4));
}

TEST(Grib2Sections, ShortBitMapsLeavePointsMissing) {
    Report rep;
    ASSERT_EQ(1, run(3, gds_ll(4, 3), &rep.r));
    ASSERT_EQ(1, run(5, drs_simple(12, 0, 8), &rep.r));
    ASSERT_EQ(1, run(6, bms(0, {0xF0}), &rep.r));  // 8 bits for 12 points
    // Values 1 to 12; the map marks only the first four points present, so only 1 to 4 are placed
    // and points 5 to 12 (the last four lie beyond the map's 8 bits) stay missing.
    Bytes data(12);
    for (int i = 0; i < 12; ++i) data[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(1, run(7, ds(data), &rep.r));
    const std::vector<float> want{1, 2, 3, 4, -9999, -9999, -9999, -9999, -9999, -9999, -9999, -9999};
    EXPECT_EQ(want, std::vector<float>(rep.r.grid, rep.r.grid + 12));
}

TEST(Grib2Sections, GridSizesOutsideTheBoundsAreRefused) {
    // Zero, just over 10000 and 2^31 rows are each refused with 0.
    for (uint32_t nj : {0u, 10001u, 0x80000000u}) {
        Report rep;
        EXPECT_EQ(0, run(3, gds_ll(4, nj), &rep.r)) << nj;
    }
    Report rep;
    EXPECT_EQ(0, run(3, gds_ll(0x80000000u, 3), &rep.r));
    EXPECT_EQ(0, run(3, gds_ll(0, 3), &rep.r));
    EXPECT_EQ(0, run(3, section(3, 40), &rep.r));  // too short for its template
    Bytes merc = section(3, 64);                    // Mercator cut before its Di
    // Octets 13 and 14 give the grid template number, here 10 (Mercator).
    put(merc, 13, 10, 2);
    put(merc, 31, 4, 4);
    put(merc, 35, 3, 4);
    EXPECT_EQ(0, run(3, merc, &rep.r));
}

TEST(Grib2Sections, SyntheticGridNumbers) {
    // Lambert grid from 20.5S 100.25W, 93 x 65 of 81.27 km.
    Bytes lam = section(3, 81);
    put(lam, 13, 30, 2);
    put(lam, 31, 93, 4);
    put(lam, 35, 65, 4);
    // The high bit marks a negative coordinate, giving 20.5S for the first latitude and 100.25W
    // for the first longitude.
    put(lam, 39, 0x80000000u | 20500000u, 4);
    put(lam, 43, 0x80000000u | 100250000u, 4);
    // LoV 265 degrees; Dx and Dy in millimetres (81270000 is 81.27 km); both standard parallels at
    // 25 degrees.
    put(lam, 52, 265000000, 4);
    put(lam, 56, 81270000, 4);
    put(lam, 60, 81270000, 4);
    put(lam, 66, 25000000, 4);
    put(lam, 70, 25000000, 4);
    const struct {
        const char* name;
        Bytes gds;
        int number;
    } rows[] = {
        {"latitude/longitude from 60N 0E, 11 x 5 by one degree", gds_ll(11, 5), 6 * 1000000 + 1 * 100 + 10},
        {"Lambert from the southwest", lam, 300000000 + 2 * 1000000 + (36 - 10 + 36) * 10000 + 9 * 100 + 81},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Report rep;
        ASSERT_EQ(1, run(3, r.gds, &rep.r));
        // The decoder derives a grid number into rep.r.type from the section's contents.
        EXPECT_EQ(r.number, rep.r.type);
    }
}

TEST(Grib2Sections, ThinnedRowsOfEveryLengthAndWidth) {
    // Rows of 0, 1, 2 and 3 points in 2-octet lengths; nx is the longest.
    Report rep;
    // Rows of 0, 1, 3 and 2 points hold 6 values. The 4 x 3 output shows the empty row missing,
    // the single point 5 repeated, and 40, 50 filled with 45 midway along the row.
    ASSERT_EQ(1, run(3, gds_ll(0, 4, 0, {0, 1, 3, 2}, 2), &rep.r));
    EXPECT_EQ(3, rep.r.domain.nx);
    ASSERT_EQ(1, run(5, drs_simple(6, 0, 8), &rep.r));
    run(6, bms(255), &rep.r);
    ASSERT_EQ(1, run(7, ds({5, 10, 20, 30, 40, 50}), &rep.r));
    const std::vector<float> want{-9999, -9999, -9999, 5, 5, 5, 10, 20, 30, 40, 45, 50};
    EXPECT_EQ(want, std::vector<float>(rep.r.grid, rep.r.grid + 12));
    // A single column.
    ASSERT_EQ(1, run(3, gds_ll(0, 2, 0, {1, 1}, 1), &rep.r));
    ASSERT_EQ(1, run(5, drs_simple(2, 0, 8), &rep.r));
    ASSERT_EQ(1, run(7, ds({7, 9}), &rep.r));
    EXPECT_EQ(7.0f, rep.r.grid[0]);
    EXPECT_EQ(9.0f, rep.r.grid[1]);
}

TEST(Grib2Sections, AnExistingGridGrowsToTheNewSize) {
    Report rep;
    // A one-float grid is preset; rows of 3 and 5 points make a 5 x 2 grid of 10, so grid[9] must
    // come from a grown buffer.
    rep.r.grid = static_cast<float*>(std::malloc(sizeof(float)));
    ASSERT_EQ(1, run(3, gds_ll(0, 2, 0, {3, 5}, 1), &rep.r));
    ASSERT_EQ(1, run(5, drs_simple(8, 0, 8), &rep.r));
    run(6, bms(255), &rep.r);
    ASSERT_EQ(1, run(7, ds({1, 2, 3, 4, 5, 6, 7, 8}), &rep.r));
    // The second row holds values 4 to 8, its last point stays 8.
    EXPECT_EQ(8.0f, rep.r.grid[9]);
}

// A product section of template 4.1 or 4.0 with the given octets set.
Bytes pds(int tmpl) {
    // In templates 4.0 and 4.1, octet 23 is the first surface type, 25 to 28 its scaled value and
    // 29 the second surface type, 255 for none.
    Bytes s = section(4, 37);
    put(s, 8, static_cast<uint64_t>(tmpl), 2);
    s[22] = 100;   // isobaric
    put(s, 25, 50000, 4);
    s[28] = 255;
    s[34] = 3;     // positively perturbed
    s[35] = 4;     // member 4
    return s;
}

TEST(Grib2Sections, EnsembleDescriptionIsResetAtEachProductSection) {
    Report rep;
    ASSERT_EQ(1, run(4, pds(1), &rep.r));
    // The ensemble description is decoder state read through g::ensemble(), not part of the
    // report.
    EXPECT_EQ(1, g::ensemble().ens);
    EXPECT_EQ(3, g::ensemble().ens_type);
    EXPECT_EQ(4, g::ensemble().ens_id);
    EXPECT_EQ(100, rep.r.ltype);
    // 50000 Pa on an isobaric surface reports as level 500.
    EXPECT_EQ(500, rep.r.level);
    // Template 4.0 carries no ensemble octets, so the fields set by 4.1 must be cleared, not
    // carried over.
    ASSERT_EQ(1, run(4, pds(0), &rep.r));
    EXPECT_EQ(0, g::ensemble().ens);
    EXPECT_EQ(0, g::ensemble().ens_prod);
}

}  // namespace

namespace {

// Every corpus field read through the grid layer (GRD_open, GRD_read), as
// the package's commands read them.
TEST(GribThroughGridFiles, EveryCorpusFieldReadsAsDecoded) {
    // Each file is opened once for its run of consecutive corpus entries; the previous descriptor
    // is closed first.
    const auto fields = corpus("g");
    std::string file;
    int fd = -1;
    for (const CorpusField& c : fields) {
        SCOPED_TRACE(c.file + " field " + std::to_string(c.field));
        if (c.file != file) {
            if (fd >= 0) GRD_close(fd);
            file = c.file;
            int type = 0;
            fd = GRD_open(corpus_path(file).c_str(), 0, &type);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(GRD_TYPE_GRIB, type);
        }
        Report rep;
        int want = c.field;
        // want carries the 1-based field number to read; 0 means success.
        ASSERT_EQ(0, GRD_read(fd, &rep.r, 0, &want));
        // A looser domain tolerance than the direct decode's 0.01.
        expect_domain(c, rep.r.domain, 0.02f);
        expect_same_bits(rep.r.grid, c.expected);
    }
    if (fd >= 0) GRD_close(fd);
}

// Every corpus file open at once and read in turn, one field of each file
// after the other, last field first, with another file's summary between
// two reads: each field still decodes as it does alone.
TEST(GribThroughGridFiles, CorpusFilesReadInTurnDecodeAsAlone) {
    const auto fields = corpus("g");
    std::vector<std::string> files;
    std::vector<std::vector<const CorpusField*>> of;
    for (const CorpusField& c : fields) {
        if (files.empty() || files.back() != c.file) {
            files.push_back(c.file);
            of.emplace_back();
        }
        // Inserting at the front reverses each file's list, so index 0 is its last field.
        of.back().insert(of.back().begin(), &c);
    }
    // Every file stays open at once, so their count is capped at 15.
    ASSERT_LE(files.size(), 15u);
    std::vector<int> fds;
    for (const std::string& f : files) {
        int type = 0;
        fds.push_back(GRD_open(corpus_path(f).c_str(), 0, &type));
        ASSERT_GE(fds.back(), 0) << f;
    }
    GRD_info info;
    // Round k reads the k-th field from the end of every file that still has one; the loop ends in
    // the first round where none does.
    for (std::size_t k = 0;; ++k) {
        bool any = false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (k >= of[i].size()) continue;
            any = true;
            const CorpusField& c = *of[i][k];
            SCOPED_TRACE(c.file + " field " + std::to_string(c.field));
            Report rep;
            int want = c.field;
            ASSERT_EQ(0, GRD_read(fds[i], &rep.r, 0, &want));
            expect_domain(c, rep.r.domain, 0.02f);
            expect_same_bits(rep.r.grid, c.expected);
            // Queries the next file between reads; with a single file, (i + 1) % size is the same
            // file.
            EXPECT_EQ(0, GRD_getinfo(fds[(i + 1) % fds.size()], &info));
        }
        if (!any) break;
    }
    for (int fd : fds) GRD_close(fd);
}

}  // namespace

namespace {

struct ProductCase {
    const char* name;
    int tmpl;
    std::vector<std::pair<std::size_t, uint64_t>> octets;  // (octet, 1-octet value) or 4-octet at the marked spots
    int time, ltype, level, ens_prod, prob_type;
};

// Octets that hold 4-octet numbers in the product templates used below.
bool four_octets(int tmpl, std::size_t k) {
    // Octets 19, 25 and 31 start the forecast time and the two surfaces' scaled values in every
    // template here; the other 4-octet spots differ by template.
    if (k == 19 || k == 25 || k == 31) return true;
    if (tmpl == 8) return k == 50;
    if (tmpl == 11) return k == 53;
    if (tmpl == 12) return k == 52;
    if (tmpl == 9) return k == 39 || k == 44 || k == 63;
    if (tmpl == 5) return k == 39 || k == 44;
    return false;
}

TEST(Grib2Product, TemplatesGiveTimeLevelAndEnsembleCodes) {
    const ProductCase rows[] = {
        {"4.0 isobaric 500", 0, {{18, 1}, {19, 12}, {23, 100}, {25, 50000}, {29, 255}}, 12, 100, 500, 0, 0},
        {"4.0 isobaric layer", 0, {{23, 100}, {25, 70000}, {29, 100}, {31, 50000}}, 0, 101, 70050, 0, 0},
        {"4.0 2 m above ground", 0, {{23, 103}, {25, 2}, {29, 255}}, 0, 105, 2, 0, 0},
        {"4.0 scaled height", 0, {{23, 103}, {24, 1}, {25, 20}, {29, 255}}, 0, 105, 2, 0, 0},
        {"4.8 accumulation from 6 over 6 hours", 8,
         {{18, 1}, {19, 6}, {23, 1}, {29, 255}, {47, 1}, {50, 6}}, 4006012, 1, 0, 0, 0},
        {"4.8 maximum, 3-hour units", 8, {{18, 10}, {19, 2}, {23, 1}, {29, 255}, {47, 2}, {50, 1}},
         6000000 + 6 * 1001 + 3, 1, 0, 0, 0},
        {"4.8 minimum from 6 over 6 hours", 8, {{18, 1}, {19, 6}, {23, 1}, {29, 255}, {47, 3}, {50, 6}},
         7006012, 1, 0, 0, 0},
        {"4.8 difference from 6 over 6 hours", 8, {{18, 1}, {19, 6}, {23, 1}, {29, 255}, {47, 4}, {50, 6}},
         5006012, 1, 0, 0, 0},
        {"4.1 member", 1, {{23, 1}, {29, 255}, {35, 2}, {36, 7}}, 0, 1, 0, 1, 0},
        {"4.2 mean", 2, {{23, 1}, {29, 255}, {35, 1}}, 0, 1, 0, 2, 0},
        {"4.11 average member", 11, {{19, 0}, {23, 1}, {29, 255}, {35, 1}, {50, 0}, {53, 12}}, 3000012, 1, 0, 1, 0},
        {"4.12 average spread", 12, {{19, 6}, {23, 1}, {29, 255}, {35, 2}, {49, 0}, {52, 24}}, 3006030, 1, 0, 11, 0},
        {"4.5 above a limit", 5, {{12, 4}, {19, 6}, {23, 1}, {29, 255}, {37, 1}, {43, 1}, {44, 2731}}, 6, 1, 0, 0, 2},
        {"4.9 between limits, process 2", 9,
         {{12, 2}, {19, 0}, {23, 1}, {29, 255}, {37, 3}, {60, 0}, {63, 24}}, 3000024, 1, 0, 0, 7},
    };
    for (const ProductCase& c : rows) {
        SCOPED_TRACE(c.name);
        Bytes s = section(4, 80);
        put(s, 8, static_cast<uint64_t>(c.tmpl), 2);
        // Each listed octet is written 4 octets wide where four_octets says so, otherwise as a
        // single octet.
        for (auto [k, v] : c.octets) put(s, k, v, four_octets(c.tmpl, k) ? 4 : 1);
        Report rep;
        ASSERT_EQ(1, run(4, s, &rep.r));
        EXPECT_EQ(c.time, rep.r.time);
        EXPECT_EQ(c.ltype, rep.r.ltype);
        EXPECT_EQ(c.level, rep.r.level);
        EXPECT_EQ(c.ens_prod, g::ensemble().ens_prod);
        EXPECT_EQ(c.prob_type, g::ensemble().ens_prob_type);
        if (c.tmpl == 5) {
            // Octet 43 scales the upper limit by 10^-1, so 2731 becomes 273.1.
            EXPECT_FLOAT_EQ(273.1f, g::ensemble().ens_prob_up);
            EXPECT_STREQ("%", rep.r.units);
        }
        // The text fields must be NUL-terminated within their arrays.
        EXPECT_LT(strnlen(rep.r.info, sizeof rep.r.info), sizeof rep.r.info);
        EXPECT_LT(strnlen(rep.r.datim, sizeof rep.r.datim), sizeof rep.r.datim);
    }
}

}  // namespace

namespace {

// The sections of the n-th message (from 0) of a corpus file, by number.
std::map<int, Bytes> sections_of(const std::string& file, int n) {
    // Reads the whole file on each call.
    const auto bytes = read_bytes(corpus_path(file));
    const std::size_t s = messages(bytes)[static_cast<std::size_t>(n)];
    const std::size_t len = g::be32(&bytes[s + 12]);
    std::map<int, Bytes> out;
    // Sections follow the 16-octet indicator section; the loop stops when 5 or fewer octets
    // remain, leaving out the 4-octet end marker.
    for (std::size_t at = s + 16; at + 5 < s + len;) {
        const uint32_t slen = g::be32(&bytes[at]);
        // A repeated section number keeps only its last copy, since map assignment overwrites.
        out[bytes[at + 4]] = Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + slen));
        at += slen;
    }
    return out;
}

TEST(Grib2Sections, JpegImagesOfAnotherSizeThanTheFieldFail) {
    auto sec = sections_of("g2_packings.grib", 2);  // 17 x 13 JPEG 2000, no bit map
    // Both counts differ from the 17 x 13 = 221 points of the image.
    for (uint32_t npacked : {200u, 220u}) {
        SCOPED_TRACE(npacked);
        Report rep;
        Bytes drs = sec[5];
        put(drs, 6, npacked, 4);
        ASSERT_EQ(1, run(3, sec[3], &rep.r));
        ASSERT_EQ(1, run(5, drs, &rep.r));
        run(6, sec[6], &rep.r);
        const std::string out = captured([&] { EXPECT_EQ(-1, run(7, sec[7], &rep.r)); });
        EXPECT_NE(std::string::npos, out.find("JPEG 2000 image of 17x13")) << out;
    }
    // A grid too small for the image.
    Report rep;
    // A 10 x 10 grid of 100 points cannot take the 221-point image.
    ASSERT_EQ(1, run(3, gds_ll(10, 10), &rep.r));
    ASSERT_EQ(1, run(5, sec[5], &rep.r));
    EXPECT_EQ(-1, run(7, sec[7], &rep.r));
}

// The reference time of section 1 is the record's date, and stays in force
// for the product sections of the message.
TEST(Grib2Sections, IdentificationGivesTheReferenceTime) {
    Bytes ids = section(1, 21);
    put(ids, 6, 7, 2);      // centre
    put(ids, 13, 2026, 2);  // year
    const uint8_t when[] = {12, 7, 12, 30};  // month, day, hour, minute
    // Octets 15 to 18 hold month, day, hour and minute.
    std::memcpy(&ids[14], when, sizeof when);
    Report rep;
    ASSERT_EQ(1, run(1, ids, &rep.r));
    EXPECT_EQ(7, rep.r.source);
    EXPECT_EQ(2026, rep.r.date.year);
    EXPECT_EQ(12, rep.r.date.month);
    EXPECT_EQ(7, rep.r.date.day);
    EXPECT_EQ(12, rep.r.date.hour);
    EXPECT_EQ(30, rep.r.date.min);
    // A separate report: the reference time reaches it only through the decoder's own state from
    // the identification section.
    Report product;
    Bytes pds = section(4, 80);
    put(pds, 23, 1, 1);
    put(pds, 29, 255, 1);
    ASSERT_EQ(1, run(4, pds, &product.r));
    EXPECT_EQ(12, product.r.date.hour);
    EXPECT_EQ(30, product.r.date.min);
    EXPECT_STREQ("Analysis for 1230Z  7 DEC 26", product.r.datim);
}

}  // namespace

namespace {

// Variables of every field of a file, decoded from memory message by message.
std::vector<int> vars_from_memory(const std::vector<uint8_t>& bytes) {
    std::vector<int> out;
    Report rep;
    // The callback's result code is ignored; each field's variable is recorded in message order.
    for (std::size_t s : messages(bytes))
        walk2(&bytes[s], g::be32(&bytes[s + 12]), &rep.r, [&](int) { out.push_back(rep.r.var); });
    return out;
}

// Variables of every field of a file read through the grid layer.
std::vector<int> vars_from_file(int fd) {
    std::vector<int> out;
    // Field numbers from 1 until GRD_read returns nonzero.
    for (int n = 1;; ++n) {
        Report rep;
        int want = n;
        if (GRD_read(fd, &rep.r, 0, &want) != 0) return out;
        out.push_back(rep.r.var);
    }
}

// The variable of an edition 2 field depends on its message's discipline.
// Sections decoded from memory take it from their own indicator section, a
// file's from its own framing, never from the file framed last.
TEST(Grib2Discipline, EachMessageKeepsItsOwnWhateverWasReadBetween) {
    const std::string path_a = std::string(ZOR_TEST_DATA) + "/grib/multi_a.grb";
    const std::vector<uint8_t> a = read_bytes(path_a);
    ASSERT_FALSE(a.empty());
    // Octet 7 of the indicator section is the discipline; 0 is meteorological products.
    ASSERT_EQ(0, a[6]);
    std::vector<uint8_t> c = a;  // the same message as oceanographic products
    c[6] = 10;
    TempDir tmp;
    const std::string path_c = tmp.write("ocean.grb", std::string(c.begin(), c.end()));

    const std::vector<int> mem_a = vars_from_memory(a);
    const std::vector<int> mem_c = vars_from_memory(c);
    ASSERT_EQ(3u, mem_a.size());
    ASSERT_EQ(3u, mem_c.size());
    // Only the discipline differs, yet every field's variable must change, showing it feeds the
    // variable.
    for (std::size_t i = 0; i < mem_a.size(); ++i) EXPECT_NE(mem_a[i], mem_c[i]) << i;

    int type = 0;
    const int fa = GRD_open(path_a.c_str(), 0, &type);
    const int fc = GRD_open(path_c.c_str(), 0, &type);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fc, 0);
    // Each file framed last, then the other message decoded from memory.
    EXPECT_EQ(mem_c, vars_from_file(fc));
    EXPECT_EQ(mem_a, vars_from_memory(a));
    EXPECT_EQ(mem_a, vars_from_file(fa));
    EXPECT_EQ(mem_c, vars_from_memory(c));
    // Two files read in turn, field by field.
    ASSERT_EQ(0, GRD_rewind(fa));
    ASSERT_EQ(0, GRD_rewind(fc));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        Report ra, rc;
        int wa = n, wc = n;
        ASSERT_EQ(0, GRD_read(fa, &ra.r, 0, &wa));
        ASSERT_EQ(0, GRD_read(fc, &rc.r, 0, &wc));
        EXPECT_EQ(mem_a[static_cast<std::size_t>(n - 1)], ra.r.var);
        EXPECT_EQ(mem_c[static_cast<std::size_t>(n - 1)], rc.r.var);
    }
    GRD_close(fa);
    GRD_close(fc);
}

}  // namespace

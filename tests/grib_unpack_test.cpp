// The packing kernels' placement and bounds: complex packing in one pass
// against the reference form, fields written straight into grid rows
// through layouts and bit maps, constant fields, level values, JPEG 2000
// streams of many components or tiles, and the memory a tiny message that
// declares a huge grid may cost.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grib_decode_support.h"
#include "support.h"
#include "zorgrd.h"

namespace {

using namespace zor::test;
namespace g = zor::grib;
using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------ bit writing
struct BitWriter {
    Bytes b;
    uint64_t pos = 0;
    void put(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i, ++pos) {
            if ((pos >> 3) >= b.size()) b.push_back(0);
            if ((v >> i) & 1) b[pos >> 3] |= static_cast<uint8_t>(0x80 >> (pos & 7));
        }
    }
    void align() { pos = (pos + 7) & ~uint64_t{7}; }
};

// A random complex-packed field: the description and its payload.
struct RandomComplex {
    g::ComplexPacking cp;
    Bytes payload;
    std::size_t n = 0;
};

RandomComplex random_complex(std::mt19937& rng, int order, int mgmt) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    RandomComplex r;
    g::ComplexPacking& cp = r.cp;
    cp.order = order;
    cp.extra_octets = order ? pick(1, 4) : 0;
    cp.miss_mgmt = mgmt;
    cp.ref_bits = pick(mgmt ? 1 : 0, 24);
    const int ng = pick(1, 400);
    cp.ngroups = static_cast<uint32_t>(ng);
    cp.width_ref = pick(0, 3);
    cp.width_bits = 5;
    cp.len_ref = static_cast<uint32_t>(pick(1, 4));
    cp.len_incr = pick(1, 3);
    cp.len_bits = 7;
    std::vector<uint32_t> refs(static_cast<std::size_t>(ng)), widths(refs.size()), lens(refs.size());
    for (int k = 0; k < ng; ++k) {
        const auto i = static_cast<std::size_t>(k);
        refs[i] = cp.ref_bits ? static_cast<uint32_t>(rng() & ((uint64_t{1} << cp.ref_bits) - 1)) : 0;
        // Some groups of width 0 (constants, or missing when all ones), the
        // widest of 32 bits, and long groups that span several runs.
        const int kind = pick(0, 9);
        widths[i] = kind == 0 ? 0 : static_cast<uint32_t>(kind == 1 ? 32 - cp.width_ref : pick(0, 20));
        if (kind == 0 && mgmt && pick(0, 1)) refs[i] = static_cast<uint32_t>((uint64_t{1} << cp.ref_bits) - 1);
        lens[i] = static_cast<uint32_t>(pick(0, kind == 2 ? 127 : 20));
    }
    cp.len_last = static_cast<uint32_t>(pick(0, 1500));
    BitWriter w;
    if (order) {
        for (int k = 0; k <= order; ++k) {
            const int nb = cp.extra_octets * 8;
            const uint64_t mag = rng() & ((uint64_t{1} << (nb - 1)) - 1) & 0xfff;
            w.put((pick(0, 1) ? uint64_t{1} << (nb - 1) : 0) | mag, nb);
        }
    }
    w.align();
    for (uint32_t v : refs) w.put(v, cp.ref_bits);
    w.align();
    for (uint32_t v : widths) w.put(v, cp.width_bits);
    w.align();
    for (uint32_t v : lens) w.put(v, cp.len_bits);
    w.align();
    for (int k = 0; k < ng; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const uint64_t l = k + 1 == ng ? cp.len_last : uint64_t{lens[i]} * static_cast<uint64_t>(cp.len_incr) + cp.len_ref;
        const int wd = static_cast<int>(widths[i]) + cp.width_ref;
        for (uint64_t j = 0; j < l; ++j) {
            uint64_t v = wd ? rng() & ((uint64_t{1} << wd) - 1) : 0;
            if (wd && mgmt && pick(0, 7) == 0) v = (uint64_t{1} << wd) - 1 - static_cast<uint64_t>(pick(0, mgmt - 1));
            w.put(v, wd);
        }
        r.n += static_cast<std::size_t>(l);
    }
    r.n += static_cast<std::size_t>(pick(0, 3));  // points past the groups stay missing
    r.payload = std::move(w.b);
    return r;
}

void expect_bits_equal(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        uint32_t x, y;
        std::memcpy(&x, &a[i], 4);
        std::memcpy(&y, &b[i], 4);
        ASSERT_EQ(x, y) << "value " << i << ": " << a[i] << " against " << b[i];
    }
}

TEST(GribUnpackComplex, OnePassAgreesWithTheReferenceOnRandomGroups) {
    std::mt19937 rng(20261213);
    const g::Scale s{-1234.5, 0.5, 0.01};
    for (int order = 0; order <= 2; ++order) {
        // Management 3 is none the tables define: the primary code alone.
        for (int mgmt = 0; mgmt <= 3; ++mgmt) {
            for (int round = 0; round < 12; ++round) {
                SCOPED_TRACE("order " + std::to_string(order) + " management " + std::to_string(mgmt) + " round " +
                             std::to_string(round));
                const RandomComplex r = random_complex(rng, order, mgmt);
                std::vector<float> want(r.n, 1.0f), got(r.n, 2.0f);
                ASSERT_EQ(0, g::unpack_complex_plain(r.payload.data(), r.payload.size(), r.cp, r.n, s, want.data()));
                ASSERT_EQ(0, g::unpack_complex(r.payload.data(), r.payload.size(), r.cp, r.n, s, got.data()));
                expect_bits_equal(want, got);
                // Straight into the rows of a grid stored south first with
                // alternate rows: the same as placing the reference values.
                g::Layout lay;
                lay.nx = 7;
                lay.ny = static_cast<int>((r.n + 6) / 7);
                lay.dir = 1;
                lay.alternate = true;
                const std::size_t npts = lay.file_points();
                std::vector<float> ref_grid(npts, 3.0f), grid(npts, 4.0f);
                g::place_rows(want.data(), want.size(), lay, ref_grid.data());
                g::FieldWriter w(grid.data(), lay);
                ASSERT_EQ(0, g::unpack_complex(r.payload.data(), r.payload.size(), r.cp, r.n, s, w));
                w.finish();
                expect_bits_equal(ref_grid, grid);
            }
        }
    }
}

TEST(GribUnpackComplex, GroupCountsTheSectionCannotDescribeAreRefused) {
    g::ComplexPacking cp;  // every descriptor of 0 bits: nothing in the section
    cp.ngroups = 1u << 24;
    cp.len_last = 1;
    std::vector<float> out(1u << 24, 5.0f);
    const uint8_t none[8] = {};
    EXPECT_EQ(-1, g::unpack_complex(none, 0, cp, out.size(), g::Scale{}, out.data()));
    EXPECT_EQ(5.0f, out[0]);
}

// ------------------------------------------------------------ placement
TEST(GribUnpackPlacement, BitMapsThinnedAndAlternateRows) {
    struct Row {
        const char* name;
        g::Layout lay;
        Bytes map;  // empty: no map
        std::vector<float> vals;
        std::vector<float> want;
    };
    auto layout = [](int nx, int ny, int dir, bool alt, std::vector<int> rows = {}) {
        g::Layout l;
        l.nx = nx;
        l.ny = ny;
        l.dir = dir;
        l.alternate = alt;
        l.rows = std::move(rows);
        return l;
    };
    const float M = -9999;
    const std::vector<Row> rows = {
        {"south first, alternate rows, map", layout(3, 2, 1, true), {0xB4}, {1, 2, 3, 4},
         // file row 0 (south, the last memory row): 1 M 2; file row 1 runs
         // east to west: its points 3 M 4 land as 4 M 3
         {4, M, 3, 1, M, 2}},
        {"map shorter than the grid", layout(3, 2, -1, false), {0xE0}, {1, 2, 3, 4}, {1, 2, 3, M, M, M}},
        {"map marks more points than values", layout(2, 2, -1, false), {0xF0}, {1, 2}, {1, 2, M, M}},
        {"empty map: every point absent", layout(2, 1, -1, false), {}, {1}, {M, M}},
        {"thinned rows under a map", layout(3, 2, -1, false, {2, 3}), {0xD8}, {10, 20, 30, 40},
         // row 0: 10 20 spread over 3; row 1: M 30 40
         {10, 15, 20, M, 30, 40}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<float> grid(static_cast<std::size_t>(r.lay.nx * r.lay.ny), 7.0f);
        const bool mapped = std::string(r.name).find("map") != std::string::npos;
        g::FieldWriter w(grid.data(), r.lay, mapped ? &r.map : nullptr);
        // In two pieces, so that a value run ends inside a row.
        w.write(r.vals.data(), 1);
        w.write(r.vals.data() + 1, r.vals.size() - 1);
        w.finish();
        EXPECT_EQ(r.want, grid);
    }
}

// The walk of a bit map, eight points at a time where the row and the
// values allow, against the map expanded point by point and placed without
// one: maps sparse, dense and random, rows regular, thinned and
// alternate, values written in pieces of every size and runs of one value.
TEST(GribUnpackPlacement, BitMapWalkAgreesWithTheMapExpandedPointByPoint) {
    std::mt19937 rng(20261213);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const float M = -9999.0f;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        g::Layout lay;
        lay.nx = pick(1, 90);
        lay.ny = pick(1, 12);
        lay.dir = pick(0, 1) ? 1 : -1;
        if (round % 3 == 1) {
            for (int j = 0; j < lay.ny; ++j) lay.rows.push_back(pick(0, lay.nx));
        } else {
            lay.alternate = round % 3 == 2;
        }
        const std::size_t npts = lay.file_points();
        // Octets of one kind each: absent, present, or either at random;
        // sometimes the map ends before the grid.
        Bytes map((npts + 7) / 8 - (round % 5 == 4 ? std::min<std::size_t>(2, npts / 8) : 0));
        const int density = round % 4;
        for (uint8_t& b : map) {
            const int kind = density == 3 ? pick(0, 2) : density;
            b = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<uint8_t>(pick(0, 255));
        }
        const std::size_t present = g::present_points(map, npts);
        std::vector<float> vals(present);
        for (float& v : vals) v = static_cast<float>(pick(-50000, 50000)) / 8.0f;
        const bool same = round % 7 == 6;  // every present point one value
        if (same) std::fill(vals.begin(), vals.end(), 12.5f);
        // The reference: every file point its value or -9999, no map.
        std::vector<float> file(npts, M);
        for (std::size_t i = 0, k = 0; i < npts; ++i)
            if (i / 8 < map.size() && (map[i / 8] >> (7 - i % 8)) & 1) file[i] = vals[k++];
        const std::size_t gpts = static_cast<std::size_t>(lay.nx) * static_cast<std::size_t>(lay.ny);
        std::vector<float> want(gpts, 1.0f), got(gpts, 2.0f);
        g::place_rows(file.data(), file.size(), lay, want.data());
        g::FieldWriter w(got.data(), lay, &map);
        for (std::size_t at = 0; at < present;) {
            const std::size_t m = std::min<std::size_t>(present - at, static_cast<std::size_t>(pick(1, 40)));
            if (same) w.fill(12.5f, m);
            else w.write(vals.data() + at, m);
            at += m;
        }
        w.finish();
        expect_bits_equal(want, got);
    }
}

// Thinned rows as the decoders spread them: the position advances by
// (L - 1) / (nx - 1); p * right + (1 - p) * left, the left value where p is
// 0, -9999 beside a missing value.
TEST(GribUnpackPlacement, ThinnedRowsWithMissingValuesAreSpreadPointByPoint) {
    std::mt19937 rng(7);
    g::Layout lay;
    lay.nx = 1441;
    lay.dir = -1;
    for (int L : {2, 3, 7, 100, 719, 1440, 1441}) lay.rows.push_back(L);
    lay.ny = static_cast<int>(lay.rows.size());
    std::vector<float> vals(lay.file_points());
    for (float& v : vals) v = rng() % 5 == 0 ? -9999.0f : static_cast<float>(rng() % 100000) / 7.0f;
    std::vector<float> grid(static_cast<std::size_t>(lay.nx * lay.ny));
    g::place_rows(vals.data(), vals.size(), lay, grid.data());
    const float* row = vals.data();
    for (int j = 0; j < lay.ny; ++j) {
        const int L = lay.rows[static_cast<std::size_t>(j)];
        const double step = static_cast<double>(L - 1) / (lay.nx - 1);
        for (int i = 0; i < lay.nx; ++i) {
            const double pos = step * i;
            const int left = std::min(static_cast<int>(pos), L - 1);
            const int right = std::min(left + 1, L - 1);
            const double p = pos - left;
            const float a = row[left], b = row[right];
            const float want = p == 0.0 ? a
                               : (a == -9999.0f || b == -9999.0f) ? -9999.0f
                                                                  : static_cast<float>(p * b + (1.0 - p) * a);
            ASSERT_EQ(want, grid[static_cast<std::size_t>(j * lay.nx + i)]) << "row " << j << " point " << i;
        }
        row += L;
    }
}

// ------------------------------------------------------------ sections
void put(Bytes& s, std::size_t octet, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i, v >>= 8) s[octet - 1 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v);
}

Bytes section(int num, std::size_t len) {
    Bytes s(len, 0);
    put(s, 1, len, 4);
    s[4] = static_cast<uint8_t>(num);
    return s;
}

// Latitude/longitude grid of ni x nj from 60N 0E by one degree, north first.
Bytes gds_ll(uint32_t ni, uint32_t nj) {
    Bytes s = section(3, 72);
    put(s, 31, ni, 4);
    put(s, 35, nj, 4);
    put(s, 47, 60000000, 4);
    put(s, 56, 60000000 - (nj - 1) * 1000000ULL, 4);
    put(s, 60, (ni - 1) * 1000000ULL, 4);
    return s;
}

Bytes drs(int tmpl, uint32_t npacked, float ref, int nbits, int dscale = 0) {
    Bytes s = section(5, tmpl == 3 ? 49 : tmpl == 2 ? 47 : 21);
    put(s, 6, npacked, 4);
    put(s, 10, static_cast<uint64_t>(tmpl), 2);
    uint32_t r;
    std::memcpy(&r, &ref, 4);
    put(s, 12, r, 4);
    put(s, 18, dscale < 0 ? 0x8000u | static_cast<uint32_t>(-dscale) : static_cast<uint32_t>(dscale), 2);
    s[19] = static_cast<uint8_t>(nbits);
    return s;
}

Bytes with_payload(int num, const Bytes& payload, std::size_t head = 5) {
    Bytes s = section(num, head + payload.size());
    std::copy(payload.begin(), payload.end(), s.begin() + static_cast<long>(head));
    return s;
}

// A bit-map section: indicator 0 with the map, or 255 for none.
Bytes bms(int ind, const Bytes& map = {}) {
    Bytes s = with_payload(6, map, 6);
    s[5] = static_cast<uint8_t>(ind);
    return s;
}

int run(int num, const Bytes& s, GRD_report* grd) { return g::decode2_section(num, s.data(), s.size(), grd); }

TEST(GribUnpackSections, ComplexPackingWithoutGroupsIsAConstantField) {
    for (int tmpl : {2, 3}) {
        for (bool mapped : {false, true}) {
            SCOPED_TRACE("template 5." + std::to_string(tmpl) + (mapped ? " under a bit map" : ""));
            Report rep;
            ASSERT_EQ(1, run(3, gds_ll(3, 2), &rep.r));
            Bytes d = drs(tmpl, mapped ? 4 : 6, 287.5f, 0, -1);  // D = -1: values times 10
            if (tmpl == 3) {
                d[47] = 2;  // second order, 2-octet descriptors that are not there
                d[48] = 2;
            }
            ASSERT_EQ(1, run(5, d, &rep.r));
            run(6, mapped ? bms(0, {0xF0}) : bms(255), &rep.r);
            ASSERT_EQ(1, run(7, section(7, 5), &rep.r));
            const float c = 2875.0f, M = -9999.0f;
            const std::vector<float> want = mapped ? std::vector<float>{c, c, c, c, M, M} : std::vector<float>(6, c);
            EXPECT_EQ(want, std::vector<float>(rep.r.grid, rep.r.grid + 6));
        }
    }
}

TEST(GribUnpackSections, LevelValuesTakeTheirDecimalScale) {
    // 5.200: 8 bits, MV 2, two level values 15 and 25 with scale octet 1;
    // the points run 1 2 2 1 (a run of the second level, written as the
    // level and one run-length value MV + 2: one point more).
    Bytes d = section(5, 21);
    put(d, 6, 4, 4);
    put(d, 10, 200, 2);
    d[11] = 8;
    put(d, 13, 2, 2);
    put(d, 15, 2, 2);
    d[16] = 1;
    put(d, 18, 15, 2);
    put(d, 20, 25, 2);
    Report rep;
    ASSERT_EQ(1, run(3, gds_ll(2, 2), &rep.r));
    ASSERT_EQ(1, run(5, d, &rep.r));
    run(6, bms(255), &rep.r);
    ASSERT_EQ(1, run(7, with_payload(7, {1, 2, 4, 1}), &rep.r));
    EXPECT_EQ((std::vector<float>{1.5f, 2.5f, 2.5f, 1.5f}), std::vector<float>(rep.r.grid, rep.r.grid + 4));
}

// ------------------------------------------------------------ JPEG 2000
// A raw code stream of ncomp components of w x h (tiles of tw x th), each
// component c holding c * 100 + (x + y) % 7, encoded by OpenJPEG.
Bytes j2k(int w, int h, int ncomp, int tw = 0, int th = 0) {
    std::vector<opj_image_cmptparm_t> parms(static_cast<std::size_t>(ncomp));
    for (auto& p : parms) {
        p = opj_image_cmptparm_t{};
        p.dx = p.dy = 1;
        p.w = static_cast<OPJ_UINT32>(w);
        p.h = static_cast<OPJ_UINT32>(h);
        p.prec = 12;
        p.sgnd = 0;
    }
    opj_image_t* img = opj_image_create(static_cast<OPJ_UINT32>(ncomp), parms.data(), OPJ_CLRSPC_GRAY);
    img->x1 = static_cast<OPJ_UINT32>(w);
    img->y1 = static_cast<OPJ_UINT32>(h);
    for (int c = 0; c < ncomp; ++c)
        for (int i = 0; i < w * h; ++i) img->comps[c].data[i] = c * 100 + (i % w + i / w) % 7;
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.tcp_rates[0] = 0;
    cp.cp_disto_alloc = 1;
    cp.numresolution = 1;
    if (tw) {
        cp.tile_size_on = OPJ_TRUE;
        cp.cp_tdx = tw;
        cp.cp_tdy = th;
    }
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &cp, img);
    Bytes out;
    opj_stream_t* st = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(st, &out, nullptr);
    opj_stream_set_write_function(st, [](void* b, OPJ_SIZE_T n, void* u) -> OPJ_SIZE_T {
        auto* o = static_cast<Bytes*>(u);
        o->insert(o->end(), static_cast<uint8_t*>(b), static_cast<uint8_t*>(b) + n);
        return n;
    });
    opj_stream_set_skip_function(st, [](OPJ_OFF_T n, void* u) -> OPJ_OFF_T {
        auto* o = static_cast<Bytes*>(u);
        o->resize(o->size() + static_cast<std::size_t>(n));
        return n;
    });
    opj_stream_set_seek_function(st, [](OPJ_OFF_T, void*) -> OPJ_BOOL { return OPJ_FALSE; });
    const bool ok = opj_start_compress(codec, img, st) && opj_encode(codec, st) && opj_end_compress(codec, st);
    opj_stream_destroy(st);
    opj_destroy_codec(codec);
    opj_image_destroy(img);
    return ok ? out : Bytes{};
}

TEST(GribUnpackJpeg, ComponentZeroOfManyIsDecodedAlone) {
    const Bytes cs = j2k(9, 4, 16);
    ASSERT_FALSE(cs.empty());
    std::vector<float> out(36, 0.0f);
    int w = 0, h = 0;
    ASSERT_EQ(0, g::jpeg_decode(cs.data(), cs.size(), 36, 36, g::Scale{1, 1, 0.5}, out.data(), w, h));
    EXPECT_EQ(9, w);
    EXPECT_EQ(4, h);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(((i % 9 + i / 9) % 7 + 1) * 0.5f, out[static_cast<std::size_t>(i)]) << i;
}

// ------------------------------------------------------------ memory
// Runs f in a child whose address space may grow by at most `room` bytes
// beyond what it has (no limit when room is 0); true when f returned true
// there. peak_kib receives the child's largest resident size.
template <typename F>
bool in_child(std::size_t room, F f, long* peak_kib = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::size_t pages = 0;
        if (FILE* st = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(st, "%zu", &pages) != 1) pages = 0;
            std::fclose(st);
        }
        if (room) {
            const rlim_t lim = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
            rlimit rl{lim, lim};
            setrlimit(RLIMIT_AS, &rl);
        }
        _exit(f() ? 0 : 1);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    if (peak_kib) *peak_kib = ru.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long resident_kib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

TEST(GribUnpackJpeg, SizesTheStreamCannotHoldAreRefusedBeforeDecoding) {
    const Bytes cs = j2k(64, 64, 16, 32, 32);
    ASSERT_GT(cs.size(), 42u);
    struct Row {
        const char* name;
        uint32_t xs, ys, xt, yt;
        std::size_t max_values;
    };
    const Row rows[] = {
        {"8192 x 4096 of 32 x 32 tiles", 8192, 4096, 32, 32, std::size_t{1} << 25},
        {"more samples than the field", 64, 64, 32, 32, 4095},
        {"tiles of no size", 64, 64, 0, 32, 4096},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bytes c = cs;
        put(c, 9, r.xs, 4);
        put(c, 13, r.ys, 4);
        put(c, 25, r.xt, 4);
        put(c, 29, r.yt, 4);
        std::vector<float> out(4096);
        int w = 0, h = 0;
        // Refused from the size header: the codec allocates nothing for
        // the 16 components of 32768 tiles.
        long peak = 0;
        EXPECT_TRUE(in_child(0, [&] {
            return g::jpeg_decode(c.data(), c.size(), r.max_values, 4096, g::Scale{}, out.data(), w, h) == -1;
        }, &peak));
        EXPECT_LT(peak, resident_kib() + 32 * 1024);
    }
    // The untouched stream decodes: four tiles fit in it.
    std::vector<float> out(4096);
    int w = 0, h = 0;
    EXPECT_EQ(0, g::jpeg_decode(cs.data(), cs.size(), 4096, 4096, g::Scale{}, out.data(), w, h));
}

TEST(GribUnpackMemory, ATinyMessageDeclaringAHugeGridCostsLittleMoreThanTheGrid) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves address space of its own";
#endif
    // 8192 x 4096 points (128 MiB of grid) declared in a few hundred
    // octets; a bit map lets 8 of them carry a value.
    const uint32_t ni = 8192, nj = 4096, npoints = ni * nj;
    Bytes map(1, 0xFF);
    struct Row {
        const char* name;
        Bytes drs;
        Bytes data;
    };
    Bytes complex = drs(3, npoints, 0, 8);
    put(complex, 32, 1, 4);  // one group of 8 values, 8 bits each
    put(complex, 43, 8, 4);
    complex[46] = 8;
    complex[47] = 1;
    complex[48] = 1;
    const std::vector<Row> rows = {
        {"simple packing", drs(0, npoints, 0, 8), Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
        {"complex packing", complex, Bytes{1, 0, 0, 8, 0, 0, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(in_child(std::size_t{200} << 20, [&] {
            Report rep;
            if (run(3, gds_ll(ni, nj), &rep.r) != 1 || run(5, r.drs, &rep.r) != 1) return false;
            run(6, bms(0, map), &rep.r);
            return run(7, with_payload(7, r.data), &rep.r) == 1 && rep.r.grid[npoints - 1] == -9999.0f;
        }));
    }
}

}  // namespace

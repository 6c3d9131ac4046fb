// Grid derivatives: finite differences of gridded fields on their map, and
// point-wise operators that need each point's place (Coriolis parameter,
// coordinates, earth-relative winds). -9999 is missing everywhere; a stencil
// short of data falls back to a one-sided difference. Spacings are worked out
// once per grid (per row on latitude-longitude grids). The module keeps no
// state but the tests' switch to the per-point code; the current map domain
// is borrowed and always given back.
#include "constants_priv.h"
#include "maptran_priv.h"
#include "grd_tool_priv.h"
#include "zorgrd.h"
#include "zor_internal.h"
#include "entry_priv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

namespace {

bool g_per_point_only = false;  // see set_per_point_only

using zor::detail::copy_bounded;
using zor::detail::iequal;
using zor::detail::view;

constexpr float kMiss = -9999.f;
using zor::kind::kWarn;  // operator failures (the operator returns -1)
using zor::kDegToRad;
using zor::kRadToDeg;
constexpr double kHkmPerDegree = 1.11195;        // 100 km per degree of a great circle
constexpr double kTwoOmega = 14.584;             // 2 * earth rotation, 1e-5 / s

// Present unless it is -9999 or NaN (zor::missing): a NaN never enters a
// difference. Plain float compares, so it vectorises.
inline bool present(float z) { return !zor::missing(z); }

// Spacings of one grid in units of 100 km: in x for each row, once in y.
// Rows lying on a pole of a latitude-longitude grid are marked and give no
// values.
struct Geometry {
    int nx = 0, ny = 0;
    std::vector<float> grdx;            // per row
    std::vector<unsigned char> pole;    // per row: 1 on a pole
    std::vector<float> missing;         // a row of missing values
    float grdy = 0;
};

// Latitude of row j of a latitude-longitude grid; row 0 is the northernmost.
// The half extent is taken in floating point, so even row counts put the
// centre between two rows.
double row_latitude(const Domain& d, int j) {
    return static_cast<double>(d.clat) - static_cast<double>(d.dy) * (d.ny - 1) / 2.0 +
           static_cast<double>(d.dy) * (d.ny - 1 - j);
}

Geometry geometry(const Domain& d) {
    Geometry g;
    g.nx = d.nx;
    g.ny = d.ny;
    const std::size_t rows = static_cast<std::size_t>(d.ny);
    g.grdx.assign(rows, 0.f);
    g.pole.assign(rows, 0);
    g.missing.assign(static_cast<std::size_t>(d.nx), kMiss);
    if (d.proj == PROJ_LATLON) {
        g.grdy = static_cast<float>(kHkmPerDegree * d.dy);
        const double gx0 = static_cast<double>(d.dx) * kHkmPerDegree;
        for (int j = 0; j < d.ny; ++j) {
            const double lat = row_latitude(d, j);
            if (lat == 90.0 || lat == -90.0) {
                g.pole[j] = 1;
                continue;
            }
            g.grdx[j] = static_cast<float>(std::cos(lat * kDegToRad) * gx0);
        }
    } else {
        float gx = d.dx, gy = d.dy;
        if (d.param[2] != kMiss) {
            gx *= d.param[2];
            gy *= d.param[2];
        }
        g.grdy = gy;
        for (int j = 0; j < d.ny; ++j) g.grdx[j] = gx;
    }
    return g;
}

// First differences. The neighbour before (west; south in y) and the one
// after (east; north) are used when they lie in the grid and are present,
// else the point itself stands in; the divisor is two spacings when both are
// used, one otherwise. With neither neighbour the difference is 0, never 0/0.
// z0 must be present. spacing2 is 2 * spacing.
inline float diff(float z0, float before, float after, float spacing, float spacing2) {
    const bool pb = present(before), pa = present(after);
    if (!pb && !pa) return 0.f;
    const float divisor = pb && pa ? spacing2 : spacing;
    return ((pa ? after : z0) - (pb ? before : z0)) / divisor;
}

// Rows of one field around row j: two rows north, the row, two rows south.
// Rows outside the grid are a row of missing values, so the stencils need no
// checks in y.
struct Rows {
    const float *n2, *n, *c, *s, *s2;
};

Rows rows_of(const GRD_report* r, const Geometry& g, int j) {
    const std::size_t nx = static_cast<std::size_t>(g.nx);
    const float* row = r->grid + nx * static_cast<std::size_t>(j);
    const float* m = g.missing.data();
    return {j >= 2 ? row - 2 * nx : m, j >= 1 ? row - nx : m, row,
            j + 1 < g.ny ? row + nx : m, j + 2 < g.ny ? row + 2 * nx : m};
}

// Column access: checked near the ends of a row (outside reads as missing),
// direct in between, so that the inner loop is a plain stencil.
struct Checked {
    int nx;
    float operator()(const float* r, int i) const { return i >= 0 && i < nx ? r[i] : kMiss; }
};
struct Direct {
    float operator()(const float* r, int i) const { return r[i]; }
};

// Columns are taken in blocks: the fast loops note which blocks read a
// missing value, and only those are looked at again.
constexpr int kBlock = 16;

// The fields an operator reads, as rows around the output row (null when the
// operator has fewer).
using Fields = std::array<const Rows*, 3>;

// Fills output row j. k(i, column access) gives column i exactly, missing
// values and all. Where the rows north and south lie in the grid,
// span(lo, hi, dirty) gives the columns whose neighbours out to Reach (at
// least 1) columns east and west lie in the row, as if every value were
// present, and marks in dirty each block of columns where a value it read is
// missing; k then gives again the columns of those blocks next to a missing
// value (in row j or a row next to it, of any field, in the column or one
// next to it): the stencils read no farther unless one of those is missing.
template <int Reach, class K, class S>
void walk_row(const Geometry& g, int j, const Fields& f, K k, S span) {
    static_assert(Reach >= 1);
    const int nx = g.nx;
    const int lo = std::min(Reach, nx);
    const int hi = std::max(lo, nx - Reach);
    const Checked checked{nx};
    if (g_per_point_only) {
        for (int i = 0; i < nx; ++i) k(i, checked);
        return;
    }
    for (int i = 0; i < lo; ++i) k(i, checked);
    for (int i = hi; i < nx; ++i) k(i, checked);
    if (lo >= hi) return;
    if (j == 0 || j + 1 >= g.ny) {
        for (int i = lo; i < hi; ++i) k(i, Direct{});
        return;
    }
    const float* rows[9];
    int nrows = 0;
    for (const Rows* r : f)
        if (r)
            for (const float* row : {r->n, r->c, r->s}) rows[nrows++] = row;
    unsigned char dirty[1024];  // blocks of one chunk of the row
    constexpr int kChunk = kBlock * 1024;
    for (int c0 = lo; c0 < hi; c0 += kChunk) {
        const int c1 = std::min(hi, c0 + kChunk);
        span(c0, c1, dirty);
        for (int b = c0, n = 0; b < c1; b += kBlock, ++n) {
            if (!dirty[n]) continue;
            const int e = std::min(c1, b + kBlock);
            // gone[t]: column b - 1 + t is missing in one of the rows.
            unsigned char gone[kBlock + 2] = {};
            for (int r = 0; r < nrows; ++r) {
                const float* row = rows[r] + (b - 1);
                if (e - b == kBlock)  // a whole block: a loop of known length
                    for (int t = 0; t < kBlock + 2; ++t) gone[t] |= !present(row[t]);
                else
                    for (int t = 0; t < e - b + 2; ++t) gone[t] |= !present(row[t]);
            }
            for (int i = b; i < e; ++i)
                if (gone[i - b] | gone[i - b + 1] | gone[i - b + 2]) k(i, Direct{});
        }
    }
}

// The spacings of one row, with twice them and their squares, copied out of
// the geometry so that the inner loops keep them in registers.
struct RowSpacing {
    float grdx, grdy, grdx2, grdy2, sqx, sqy;
};

RowSpacing spacing_of(const Geometry& g, int j) {
    const float gx = g.grdx[j], gy = g.grdy;
    return {gx, gy, 2.f * gx, 2.f * gy, gx * gx, gy * gy};
}

template <class Col>
inline float dx_at(const Rows& r, int i, Col col, const RowSpacing& sp) {
    return diff(r.c[i], col(r.c, i - 1), col(r.c, i + 1), sp.grdx, sp.grdx2);
}
// Positive northward, although rows run southward: (north - south) / divisor.
inline float dy_at(const Rows& r, int i, const RowSpacing& sp) {
    return diff(r.c[i], r.s[i], r.n[i], sp.grdy, sp.grdy2);
}

// Where an operator writes: the caller's grid (allocated on demand), or a
// scratch copy when that grid is also one of the inputs, copied over at the
// end so that no input value is read after it was replaced.
class Output {
public:
    // Checks the inputs and prepares the output; false (with a message) when
    // the operator cannot run. The first input gives the size.
    bool open(const char* name, GRD_report* out, std::initializer_list<const GRD_report*> in) {
        const GRD_report* first = *in.begin();
        for (const GRD_report* r : in) {
            if (!r) continue;
            if (!r->grid || r->domain.nx < 1 || r->domain.ny < 1) {
                MESS_print(kWarn, "%s: No grid field to work on\n", name);
                return false;
            }
            if (r->domain.nx != first->domain.nx || r->domain.ny != first->domain.ny) {
                MESS_print(kWarn, "%s: Grids differ in size\n", name);
                return false;
            }
        }
        if (!out) {
            MESS_print(kWarn, "%s: No output grid\n", name);
            return false;
        }
        n_ = static_cast<std::size_t>(first->domain.nx) * static_cast<std::size_t>(first->domain.ny);
        if (!out->grid) {
            out->grid = static_cast<float*>(std::malloc(n_ * sizeof(float)));
            if (!out->grid) {
                MESS_print(kWarn, "%s: No memory for grid field\n", name);
                return false;
            }
        } else {
            for (const GRD_report* r : in)
                if (r && r->grid == out->grid) {
                    scratch_.resize(n_);
                    break;
                }
        }
        final_ = out->grid;
        if (out != first) out->domain = first->domain;
        return true;
    }
    float* data() { return scratch_.empty() ? final_ : scratch_.data(); }
    void finish() {
        if (!scratch_.empty()) std::memcpy(final_, scratch_.data(), n_ * sizeof(float));
    }

private:
    std::size_t n_ = 0;
    float* final_ = nullptr;
    std::vector<float> scratch_;
};

// Runs a difference operator: f(geometry, row j, row spacing, output row)
// fills each row that is not on a pole; pole rows are missing. Scratch rows
// or spacings that do not fit end it at the entry's barrier (-1): the
// inputs are untouched.
template <class F>
int run(const char* name, GRD_report* out, std::initializer_list<const GRD_report*> in, F f) {
    return zor::guarded(name, [&] {
        try {
            Output o;
            if (!o.open(name, out, in)) return -1;
            const Geometry g = geometry((*in.begin())->domain);
            const std::size_t nx = static_cast<std::size_t>(g.nx);
            for (int j = 0; j < g.ny; ++j) {
                float* row = o.data() + nx * static_cast<std::size_t>(j);
                if (g.pole[j]) std::fill(row, row + nx, kMiss);
                else f(g, j, spacing_of(g, j), row);
            }
            o.finish();
            return 0;
        } catch (const std::bad_alloc&) {
            // An operator's own failure, with the operator's message.
            MESS_print(kWarn, "%s: No memory for grid field\n", name);
            return -1;
        }
    });
}

// Laplacian along one line: centred when both neighbours are usable, else
// on the pair of points on the usable side (both must be present). sq is
// the spacing squared.
inline float second(float z0, float before, float before2, float after, float after2, float sq) {
    if (present(after)) {
        if (present(before)) return (before + after - 2.f * z0) / sq;
        if (present(after2)) return (z0 + after2 - 2.f * after) / sq;
        return kMiss;
    }
    if (present(before) && present(before2)) return (z0 + before2 - 2.f * before) / sq;
    return kMiss;
}

// Row spans: columns lo to hi - 1 of one output row, computed as if every
// value the stencil reads were present, from rows that the output does not
// overlap (restrict), in loops with no branches that the compiler
// vectorises. Each gives what the per-point code gives when nothing is
// missing, with the same operations in the same order, and sets dirty[n] for
// block n (kBlock columns from lo) when a value it read is missing. They are
// kept out of line, where each loop has the registers to itself, and built
// twice: for AVX2, taken once at load where the processor has it (twice the
// lanes for the divisions, which bound these loops), and for the baseline.
// Both do the same IEEE operations per lane, so the bits do not change.

// Only x86-64 under GCC has the second build (clang takes neither templates
// nor noinline with target_clones); elsewhere the baseline alone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZOR_ROW_LOOP [[gnu::noinline, gnu::target_clones("avx2", "default")]]
#endif
#ifndef ZOR_ROW_LOOP
#define ZOR_ROW_LOOP [[gnu::noinline]]
#endif

// dz/dx.
ZOR_ROW_LOOP
void dx_span(const float* __restrict c, float* __restrict o, unsigned char* __restrict dirty, int lo,
             int hi, float gx2) {
    for (int b = lo, n = 0; b < hi; b += kBlock, ++n) {
        const int e = std::min(hi, b + kBlock);
        int bad = 0;
        for (int i = b; i < e; ++i) {
            o[i] = (c[i + 1] - c[i - 1]) / gx2;
            bad |= !present(c[i]);
        }
        bad |= !present(c[b - 1]) | !present(c[e]);
        dirty[n] = static_cast<unsigned char>(bad);
    }
}

// dz/dy from the rows north (n) and south (s) of c.
ZOR_ROW_LOOP
void dy_span(const float* __restrict n, const float* __restrict c, const float* __restrict s,
             float* __restrict o, unsigned char* __restrict dirty, int lo, int hi, float gy2) {
    for (int b = lo, k = 0; b < hi; b += kBlock, ++k) {
        const int e = std::min(hi, b + kBlock);
        int bad = 0;
        for (int i = b; i < e; ++i) {
            o[i] = (n[i] - s[i]) / gy2;
            bad |= !present(n[i]) | !present(c[i]) | !present(s[i]);
        }
        dirty[k] = static_cast<unsigned char>(bad);
    }
}

// Each part can still come out as exactly -9999, which the per-point code
// takes as missing: so does this.
ZOR_ROW_LOOP
void laplacian_span(const float* __restrict n, const float* __restrict c, const float* __restrict s,
                    float* __restrict o, unsigned char* __restrict dirty, int lo, int hi, float sqx,
                    float sqy) {
    for (int b = lo, k = 0; b < hi; b += kBlock, ++k) {
        const int e = std::min(hi, b + kBlock);
        int bad = 0;
        for (int i = b; i < e; ++i) {
            const float yy = (n[i] + s[i] - 2.f * c[i]) / sqy;
            const float xx = (c[i - 1] + c[i + 1] - 2.f * c[i]) / sqx;
            o[i] = present(yy) & present(xx) ? yy + xx : kMiss;
            bad |= !present(n[i]) | !present(s[i]) | !present(c[i]);
        }
        bad |= !present(c[b - 1]) | !present(c[e]);
        dirty[k] = static_cast<unsigned char>(bad);
    }
}

// The wind operators: (Neg ? -da/dx : da/dx) - db/dy, where a is the field
// differenced in x and bn, bs the rows north and south of the one
// differenced in y; u and v are the centre rows of both winds.
template <bool Neg>
ZOR_ROW_LOOP
void wind_span(const float* __restrict a, const float* __restrict bn, const float* __restrict bs,
               const float* __restrict u, const float* __restrict v, float* __restrict o,
               unsigned char* __restrict dirty, int lo, int hi, RowSpacing sp) {
    for (int b = lo, k = 0; b < hi; b += kBlock, ++k) {
        const int e = std::min(hi, b + kBlock);
        int bad = 0;
        for (int i = b; i < e; ++i) {
            const float dx = (a[i + 1] - a[i - 1]) / sp.grdx2;
            const float dy = (bn[i] - bs[i]) / sp.grdy2;
            o[i] = (Neg ? -dx : dx) - dy;
            bad |= !present(bn[i]) | !present(bs[i]) | !present(u[i]) | !present(v[i]);
        }
        bad |= !present(a[b - 1]) | !present(a[e]);  // a is u or v: its row is checked above
        dirty[k] = static_cast<unsigned char>(bad);
    }
}

// -(du/dx + dv/dy), times z when there is one (WithZ).
template <bool WithZ>
ZOR_ROW_LOOP
void converge_span(const float* __restrict u, const float* __restrict vn, const float* __restrict vc,
                   const float* __restrict vs, const float* __restrict z, float* __restrict o,
                   unsigned char* __restrict dirty, int lo, int hi, RowSpacing sp) {
    for (int b = lo, k = 0; b < hi; b += kBlock, ++k) {
        const int e = std::min(hi, b + kBlock);
        int bad = 0;
        for (int i = b; i < e; ++i) {
            const float dx = (u[i + 1] - u[i - 1]) / sp.grdx2;
            const float dy = (vn[i] - vs[i]) / sp.grdy2;
            const float c = -dx - dy;
            bad |= !present(u[i]) | !present(vn[i]) | !present(vc[i]) | !present(vs[i]);
            if constexpr (WithZ) {
                o[i] = c * z[i];
                bad |= !present(z[i]);
            } else {
                o[i] = c;
            }
        }
        bad |= !present(u[b - 1]) | !present(u[e]);
        dirty[k] = static_cast<unsigned char>(bad);
    }
}

// -u dz/dx - v dz/dy.
ZOR_ROW_LOOP
void advection_span(const float* __restrict u, const float* __restrict v, const float* __restrict zn,
                    const float* __restrict zc, const float* __restrict zs, float* __restrict o,
                    unsigned char* __restrict dirty, int lo, int hi, RowSpacing sp) {
    for (int b = lo, k = 0; b < hi; b += kBlock, ++k) {
        const int e = std::min(hi, b + kBlock);
        int bad = 0;
        for (int i = b; i < e; ++i) {
            const float dx = (zc[i + 1] - zc[i - 1]) / sp.grdx2;
            const float dy = (zn[i] - zs[i]) / sp.grdy2;
            o[i] = (-u[i]) * dx - v[i] * dy;
            bad |= !present(u[i]) | !present(v[i]) | !present(zc[i]) | !present(zn[i]) | !present(zs[i]);
        }
        bad |= !present(zc[b - 1]) | !present(zc[e]);
        dirty[k] = static_cast<unsigned char>(bad);
    }
}

using zor::map::CurrentDomain;

// Walks the map plane over a grid's points from the top-left one (the grid's
// domain must be current): the centre projected, then half the extent to the
// first column and row, dx per column and dy per row. Calls f(index, x, y).
// The half extent is taken in floating point, as the decoders centre a grid
// and as the map limits and MAP_grid_tran place its points: with an even
// point count the centre lies between two points (whole halves would put
// every point half a cell off the grid that was decoded).
template <class F>
void walk_plane(const Domain& d, F f) {
    float xc = 0, yc = 0;
    MAP_tran(&xc, &yc, d.clat, d.clon);
    const double x0 = xc - static_cast<double>(d.dx) * (d.nx - 1) / 2.0;
    const double y0 = yc + static_cast<double>(d.dy) * (d.ny - 1) / 2.0;
    std::size_t k = 0;
    for (int j = 0; j < d.ny; ++j) {
        const double y = y0 - static_cast<double>(d.dy) * j;
        for (int i = 0; i < d.nx; ++i, ++k) f(k, x0 + static_cast<double>(d.dx) * i, y);
    }
}

bool usable(const GRD_report* r) { return r && r->grid && r->domain.nx >= 1 && r->domain.ny >= 1; }

enum class Combine { None, Add, Sub, SubRev, Mul, Div, DivRev };

struct CombineWord {
    const char* word;
    Combine op;
};
constexpr CombineWord kCombine[] = {
    {"add", Combine::Add}, {"sub", Combine::Sub}, {"sub-", Combine::SubRev},
    {"mul", Combine::Mul}, {"div", Combine::Div}, {"div-", Combine::DivRev},
};

Combine combine_of(const char* word) {
    for (const auto& c : kCombine)
        if (iequal(view(word), c.word)) return c.op;
    return Combine::None;
}

float combine(Combine op, float z, double f) {
    switch (op) {
    case Combine::Add: return static_cast<float>(z + f);
    case Combine::Sub: return static_cast<float>(z - f);
    case Combine::SubRev: return static_cast<float>(f - z);
    case Combine::Mul: return static_cast<float>(z * f);
    case Combine::Div: return static_cast<float>(z / f);
    case Combine::DivRev: return static_cast<float>(f / z);
    case Combine::None: break;
    }
    return z;
}

double coriolis(double lat) { return kTwoOmega * std::sin(lat * kDegToRad); }

// What GRD_point_locate writes, and its labels.
enum class Locate { Lat, Lon, ProjX, ProjY };
struct LocateWord {
    const char* word;
    Locate what;
    const char* info;
    const char* units;
};
constexpr LocateWord kLocate[] = {
    {"lat", Locate::Lat, "Latitude (deg)", "deg"},
    {"lon", Locate::Lon, "Longitude (deg)", "deg"},
    {"projx", Locate::ProjX, "Projection X", ""},
    {"projy", Locate::ProjY, "Projection Y", ""},
};

}  // namespace

void zor::grd_tool::set_per_point_only(bool on) { g_per_point_only = on; }

extern "C" {

/* dz/dx of grd into out; 0, or -1 when out cannot be allocated. */
int GRD_dx(GRD_report* grd, GRD_report* out) {
    if (!grd) return -1;
    return run("GRD_dx", out, {grd}, [&](const Geometry& g, int j, const RowSpacing sp, float* __restrict o) {
        const Rows z = rows_of(grd, g, j);
        walk_row<1>(
            g, j, {&z}, [&](int i, auto col) { o[i] = present(z.c[i]) ? dx_at(z, i, col, sp) : kMiss; },
            [&](int lo, int hi, unsigned char* dirty) { dx_span(z.c, o, dirty, lo, hi, sp.grdx2); });
    });
}

/* dz/dy (positive northward) of grd into out. */
int GRD_dy(GRD_report* grd, GRD_report* out) {
    if (!grd) return -1;
    return run("GRD_dy", out, {grd}, [&](const Geometry& g, int j, const RowSpacing sp, float* __restrict o) {
        const Rows z = rows_of(grd, g, j);
        walk_row<1>(
            g, j, {&z}, [&](int i, auto) { o[i] = present(z.c[i]) ? dy_at(z, i, sp) : kMiss; },
            [&](int lo, int hi, unsigned char* dirty) { dy_span(z.n, z.c, z.s, o, dirty, lo, hi, sp.grdy2); });
    });
}

/* d2z/dx2 + d2z/dy2 of grd into out. */
int GRD_laplacian(GRD_report* grd, GRD_report* out) {
    if (!grd) return -1;
    return run("GRD_laplacian", out, {grd}, [&](const Geometry& g, int j, const RowSpacing sp, float* __restrict o) {
        const Rows z = rows_of(grd, g, j);
        walk_row<2>(g, j, {&z}, [&](int i, auto col) {
            const float z0 = z.c[i];
            const float yy = second(z0, z.n[i], z.n2[i], z.s[i], z.s2[i], sp.sqy);
            const float xx = second(z0, col(z.c, i - 1), col(z.c, i - 2), col(z.c, i + 1),
                                    col(z.c, i + 2), sp.sqx);
            o[i] = present(z0) && present(yy) && present(xx) ? yy + xx : kMiss;
        }, [&](int lo, int hi, unsigned char* dirty) { laplacian_span(z.n, z.c, z.s, o, dirty, lo, hi, sp.sqx, sp.sqy); });
    });
}

/* -(du/dx + dv/dy), times z at the point when z is given. */
int GRD_converge(GRD_report* u, GRD_report* v, GRD_report* z, GRD_report* out) {
    if (!u || !v) return -1;
    return run("GRD_converge", out, {u, v, z}, [&](const Geometry& g, int j, const RowSpacing sp, float* __restrict o) {
        const Rows ru = rows_of(u, g, j), rv = rows_of(v, g, j);
        const Rows rz = z ? rows_of(z, g, j) : Rows{};
        const float* zr = z ? rz.c : nullptr;
        walk_row<1>(g, j, {&ru, &rv, z ? &rz : nullptr}, [&](int i, auto col) {
            const float zz = zr ? zr[i] : 1.f;
            const float c = -dx_at(ru, i, col, sp) - dy_at(rv, i, sp);
            o[i] = present(ru.c[i]) && present(rv.c[i]) && present(zz) ? (zr ? c * zz : c) : kMiss;
        }, [&](int lo, int hi, unsigned char* dirty) {
            if (zr) converge_span<true>(ru.c, rv.n, rv.c, rv.s, zr, o, dirty, lo, hi, sp);
            else converge_span<false>(ru.c, rv.n, rv.c, rv.s, nullptr, o, dirty, lo, hi, sp);
        });
    });
}

/* dv/dx - du/dy. */
int GRD_vorticity(GRD_report* u, GRD_report* v, GRD_report* out) {
    if (!u || !v) return -1;
    return run("GRD_vorticity", out, {u, v}, [&](const Geometry& g, int j, const RowSpacing sp, float* __restrict o) {
        const Rows ru = rows_of(u, g, j), rv = rows_of(v, g, j);
        walk_row<1>(g, j, {&ru, &rv}, [&](int i, auto col) {
            const float r = dx_at(rv, i, col, sp) - dy_at(ru, i, sp);
            o[i] = present(ru.c[i]) && present(rv.c[i]) ? r : kMiss;
        }, [&](int lo, int hi, unsigned char* dirty) {
            wind_span<false>(rv.c, ru.n, ru.s, ru.c, rv.c, o, dirty, lo, hi, sp);
        });
    });
}

/* du/dx - dv/dy (stretching deformation). */
int GRD_deformation1(GRD_report* u, GRD_report* v, GRD_report* out) {
    if (!u || !v) return -1;
    return run("GRD_deformation1", out, {u, v}, [&](const Geometry& g, int j, const RowSpacing sp, float* __restrict o) {
        const Rows ru = rows_of(u, g, j), rv = rows_of(v, g, j);
        walk_row<1>(g, j, {&ru, &rv}, [&](int i, auto col) {
            const float r = dx_at(ru, i, col, sp) - dy_at(rv, i, sp);
            o[i] = present(ru.c[i]) && present(rv.c[i]) ? r : kMiss;
        }, [&](int lo, int hi, unsigned char* dirty) {
            wind_span<false>(ru.c, rv.n, rv.s, ru.c, rv.c, o, dirty, lo, hi, sp);
        });
    });
}

/* -(dv/dx + du/dy): the shearing deformation with its sign turned. */
int GRD_deformation2(GRD_report* u, GRD_report* v, GRD_report* out) {
    if (!u || !v) return -1;
    return run("GRD_deformation2", out, {u, v}, [&](const Geometry& g, int j, const RowSpacing sp, float* __restrict o) {
        const Rows ru = rows_of(u, g, j), rv = rows_of(v, g, j);
        walk_row<1>(g, j, {&ru, &rv}, [&](int i, auto col) {
            const float r = -dx_at(rv, i, col, sp) - dy_at(ru, i, sp);
            o[i] = present(ru.c[i]) && present(rv.c[i]) ? r : kMiss;
        }, [&](int lo, int hi, unsigned char* dirty) {
            wind_span<true>(rv.c, ru.n, ru.s, ru.c, rv.c, o, dirty, lo, hi, sp);
        });
    });
}

/* -u dz/dx - v dz/dy. */
int GRD_advection(GRD_report* u, GRD_report* v, GRD_report* z, GRD_report* out) {
    if (!u || !v || !z) return -1;
    return run("GRD_advection", out, {u, v, z}, [&](const Geometry& g, int j, const RowSpacing sp, float* __restrict o) {
        const Rows rz = rows_of(z, g, j);
        const Rows ru = rows_of(u, g, j), rv = rows_of(v, g, j);
        const float* ur = ru.c;
        const float* vr = rv.c;
        walk_row<1>(g, j, {&rz, &ru, &rv}, [&](int i, auto col) {
            const float r = (-ur[i]) * dx_at(rz, i, col, sp) - vr[i] * dy_at(rz, i, sp);
            o[i] = present(ur[i]) && present(vr[i]) && present(rz.c[i]) ? r : kMiss;
        }, [&](int lo, int hi, unsigned char* dirty) {
            advection_span(ur, vr, rz.n, rz.c, rz.s, o, dirty, lo, hi, sp);
        });
    });
}

/* Combines every present value with the Coriolis parameter (1e-5 / s) at its
 * point, as the operator word says; any other word changes nothing. 0. */
int GRD_coriolis(GRD_report* grd, const char* oper) {
    const Combine op = combine_of(oper);
    if (op == Combine::None || !usable(grd)) return 0;
    const Domain& d = grd->domain;
    float* z = grd->grid;
    const std::size_t nx = static_cast<std::size_t>(d.nx);
    if (d.proj == PROJ_LATLON) {
        for (int j = 0; j < d.ny; ++j) {
            const double f = coriolis(row_latitude(d, j));
            float* row = z + nx * static_cast<std::size_t>(j);
            for (std::size_t i = 0; i < nx; ++i)
                if (present(row[i])) row[i] = combine(op, row[i], f);
        }
        return 0;
    }
    CurrentDomain keep(d);
    walk_plane(d, [&](std::size_t k, double x, double y) {
        if (!present(z[k])) return;
        float lat = 0, lon = 0;
        MAP_untran(&lat, &lon, static_cast<float>(x), static_cast<float>(y));
        if (lat == kMiss) return;  // off the earth: no latitude to use
        z[k] = combine(op, z[k], coriolis(lat));
    });
    return 0;
}

/* Replaces every present value by its point's latitude, longitude or plane
 * coordinate and relabels the field; any other word changes nothing. 0. */
int GRD_point_locate(GRD_report* grd, const char* oper) {
    const LocateWord* w = nullptr;
    for (const auto& c : kLocate)
        if (iequal(view(oper), c.word)) w = &c;
    if (!w || !usable(grd)) return 0;
    const Domain& d = grd->domain;
    float* z = grd->grid;
    {
        CurrentDomain keep(d);
        walk_plane(d, [&](std::size_t k, double x, double y) {
            if (!present(z[k])) return;
            if (w->what == Locate::ProjX) {
                z[k] = static_cast<float>(x);
                return;
            }
            if (w->what == Locate::ProjY) {
                z[k] = static_cast<float>(y);
                return;
            }
            float lat = kMiss, lon = kMiss;
            MAP_untran(&lat, &lon, static_cast<float>(x), static_cast<float>(y));
            if (w->what == Locate::Lat) {
                z[k] = lat;
                return;
            }
            // A point off the earth keeps the missing longitude.
            if (lon != kMiss) {
                if (lon < -180.f) lon += 360.f;
                else if (lon > 180.f) lon -= 360.f;
            }
            z[k] = lon;
        });
    }
    copy_bounded(grd->info, sizeof grd->info, w->info);
    copy_bounded(grd->units, sizeof grd->units, w->units);
    grd->var = 0;
    return 0;
}

/* Turns grid-relative wind components into earth-relative ones in place.
 * A point keeps its values when u or v is missing or its direction cannot be
 * adjusted. 0; -1 when the grids cannot be paired. */
int GRD_correct_UV(GRD_report* u, GRD_report* v) {
    if (!usable(u) || !usable(v)) return 0;
    const Domain& d = u->domain;
    if (v->domain.nx != d.nx || v->domain.ny != d.ny) {
        MESS_print(kWarn, "GRD_correct_UV: Grids differ in size\n");
        return -1;
    }
    CurrentDomain keep(d);
    std::size_t k = 0;
    for (int j = 0; j < d.ny; ++j) {
        for (int i = 0; i < d.nx; ++i, ++k) {
            const float uu = u->grid[k], vv = v->grid[k];
            if (!present(uu) || !present(vv)) continue;
            float x = 0, y = 0;
            MAP_grid_tran(&x, &y, static_cast<float>(i), static_cast<float>(j));
            const double s = std::sqrt(static_cast<double>(uu) * uu + static_cast<double>(vv) * vv);
            const float dir =
                s < 0.01 ? 0.f : static_cast<float>(std::atan2(-static_cast<double>(uu), -static_cast<double>(vv)) * kRadToDeg);
            const float adj = MAP_dir_adj(dir, x, y);
            if (adj == kMiss) continue;
            const double r = adj * kDegToRad;
            u->grid[k] = static_cast<float>(-s * std::sin(r));
            v->grid[k] = static_cast<float>(-s * std::cos(r));
        }
    }
    return 0;
}

}  // extern "C"

// Packing kernels shared by the GRIB decoders of both editions: the bit
// reader, simple packing (width-specialised), complex packing with and
// without spatial differencing, run-length packing, bit-map expansion and the
// placing of file rows into the north-first grid. The only state kept is the
// complex packing's group descriptors, reused from field to field.
#include "grib_dec_priv.h"
#include "grib_priv.h"

#include <sys/stat.h>

// The AVX2 kernels are x86 only, chosen at run time; elsewhere the plain
// loops do all the work and the kernels below are stubs never called.
#if defined(__x86_64__) || defined(__i386__)
#define ZOR_X86 1
#include <immintrin.h>
#else
#define ZOR_X86 0
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zor::grib {

double pow2(int e) { return std::ldexp(1.0, e); }

double pow10neg(int d) {
    // Repeated division or multiplication by 10, as the WMO coders do.
    double r = 1.0;
    for (int i = 0; i < d; ++i) r /= 10;
    for (int i = 0; i > d; --i) r *= 10;
    return r;
}

bool BitReader::get(int n, uint32_t& v) {
    if (n == 0) { v = 0; return true; }
    if (n < 0 || n > 32 || bits_left() < static_cast<uint64_t>(n)) return false;
    uint64_t acc = 0;
    uint64_t byte = pos_ >> 3;
    const int skip = static_cast<int>(pos_ & 7);
    const int need = (skip + n + 7) >> 3;  // at most 5 octets
    for (int i = 0; i < need; ++i) acc = (acc << 8) | buf_[byte + i];
    acc >>= need * 8 - skip - n;
    v = static_cast<uint32_t>(acc & ((uint64_t{1} << n) - 1));
    pos_ += static_cast<uint64_t>(n);
    return true;
}

namespace {

inline uint64_t load64be(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// One value of width W at bit offset b: eight octets loaded big-endian hold
// it whole because b%8 + W <= 39.
template <int W>
inline uint32_t take(const uint8_t* buf, uint64_t b) {
    if constexpr (W == 0) {
        return 0;
    } else {
        const uint64_t w = load64be(buf + (b >> 3));
        return static_cast<uint32_t>((w << (b & 7)) >> (64 - W));
    }
}

// Bytes that must follow the start octet of a value so that load64be stays
// inside the buffer.
constexpr uint64_t kTail = 8;

// Eight values of width W take exactly W octets, so the shift within the
// octet repeats every eight values and the octet offsets are constants.
template <int W, typename Sink>
std::size_t kernel(const uint8_t* buf, std::size_t len, uint64_t pos, std::size_t n, Sink sink) {
    if (W == 0) {
        for (std::size_t i = 0; i < n; ++i) sink(i, 0);
        return n;
    }
    // Groups of eight whose last load stays inside the buffer.
    const uint64_t end_bits = len >= kTail ? (len - kTail) * 8 : 0;
    std::size_t i = 0;
    const uint8_t* base = buf + (pos >> 3);
    const unsigned s = static_cast<unsigned>(pos & 7);
    while (i + 8 <= n && pos + static_cast<uint64_t>(i + 8) * W <= end_bits) {
        const uint8_t* p = base + (i / 8) * W;
#pragma GCC unroll 8
        for (unsigned k = 0; k < 8; ++k) sink(i + k, take<W>(p, s + k * W));
        i += 8;
    }
    return i;
}

template <typename Sink>
void plain(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t from, std::size_t n,
           Sink sink) {
    BitReader br(buf, len, pos + static_cast<uint64_t>(from) * static_cast<uint64_t>(nbits));
    for (std::size_t i = from; i < n; ++i) {
        uint32_t v = 0;
        br.get(nbits, v);
        sink(i, v);
    }
}

template <typename Sink, std::size_t... W>
std::size_t dispatch(int nbits, const uint8_t* buf, std::size_t len, uint64_t pos, std::size_t n, Sink sink,
                     std::index_sequence<W...>) {
    std::size_t done = 0;
    ((nbits == static_cast<int>(W) ? (done = kernel<static_cast<int>(W)>(buf, len, pos, n, sink), 0) : 0), ...);
    return done;
}

template <typename Sink>
void unpack_any(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n, Sink sink) {
    if (nbits < 0 || nbits > 32) return;
    const std::size_t done = dispatch(nbits, buf, len, pos, n, sink, std::make_index_sequence<33>{});
    plain(buf, len, pos, nbits, done, n, sink);
}

}  // namespace

void unpack_bits(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n, uint32_t* out) {
    unpack_any(buf, len, pos, nbits, n, [out](std::size_t i, uint32_t v) { out[i] = v; });
}

void unpack_bits_plain(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n,
                       uint32_t* out) {
    plain(buf, len, pos, nbits, 0, n, [out](std::size_t i, uint32_t v) { out[i] = v; });
}

namespace {

// Scaling of unpacked integers: (X * 2^E + R) * 10^-D in double, rounded
// once to float. The AVX2 form does the same operations four at a time, so
// both give the same bits.
void scale_plain(const uint32_t* u, std::size_t n, double bs, double ref, double ds, float* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>((static_cast<double>(u[i]) * bs + ref) * ds);
}

#if ZOR_X86
__attribute__((target("avx2"))) inline __m256d u32_to_pd(__m128i x) {
    // Unsigned to double: flip the sign bit, convert as signed, add 2^31 back.
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    return _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(x, flip)), _mm256_set1_pd(2147483648.0));
}

__attribute__((target("avx2"))) inline void scale8(__m256i x, __m256d vb, __m256d vr, __m256d vd, float* out) {
    __m256d lo = u32_to_pd(_mm256_castsi256_si128(x));
    __m256d hi = u32_to_pd(_mm256_extracti128_si256(x, 1));
    lo = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(lo, vb), vr), vd);
    hi = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(hi, vb), vr), vd);
    _mm_storeu_ps(out, _mm256_cvtpd_ps(lo));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(hi));
}

__attribute__((target("avx2"))) void scale_avx2(const uint32_t* u, std::size_t n, double bs, double ref, double ds,
                                                float* out) {
    const __m256d vb = _mm256_set1_pd(bs), vr = _mm256_set1_pd(ref), vd = _mm256_set1_pd(ds);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        scale8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i)), vb, vr, vd, out + i);
    scale_plain(u + i, n - i, bs, ref, ds, out + i);
}

// Whole octets: 8 values of 16 or 8 bits straight from the section.
__attribute__((target("avx2"))) std::size_t octets_avx2(const uint8_t* p, std::size_t n, int nbits, double bs,
                                                       double ref, double ds, float* out) {
    const __m256d vb = _mm256_set1_pd(bs), vr = _mm256_set1_pd(ref), vd = _mm256_set1_pd(ds);
    std::size_t i = 0;
    if (nbits == 16) {
        const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        for (; i + 8 <= n; i += 8) {
            const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i)), swap);
            scale8(_mm256_cvtepu16_epi32(b), vb, vr, vd, out + i);
        }
    } else {
        for (; i + 8 <= n; i += 8)
            scale8(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i))), vb, vr, vd,
                   out + i);
    }
    return i;
}

bool have_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// m copies of v at dst, eight at a time with AVX2 (the compiler leaves a
// plain fill of floats scalar at the optimisation level of the library).
__attribute__((target("avx2"))) void fill_avx2(float* dst, std::size_t m, float v) {
    const __m256 x = _mm256_set1_ps(v);
    std::size_t i = 0;
    for (; i + 8 <= m; i += 8) _mm256_storeu_ps(dst + i, x);
    for (; i < m; ++i) dst[i] = v;
}
#else
std::size_t octets_avx2(const uint8_t*, std::size_t, int, double, double, double, float*) { return 0; }
void scale_avx2(const uint32_t*, std::size_t, double, double, double, float*) {}
bool have_avx2() { return false; }
void fill_avx2(float*, std::size_t, float) {}
#endif

void fill_value(float* dst, std::size_t m, float v) {
    if (have_avx2()) fill_avx2(dst, m, v);
    else std::fill(dst, dst + m, v);
}

}  // namespace

void unpack_scaled(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n, const Scale& s,
                   float* out) {
    if (nbits < 0 || nbits > 32) return;
    const double bs = s.bscale, ref = s.ref, ds = s.dscale;
    std::size_t done = 0;
    if (have_avx2() && (nbits == 16 || nbits == 8) && (pos & 7) == 0) {
        // The vector loads read 16 octets at a time: stop where they would
        // pass the end of the section.
        const std::size_t first = static_cast<std::size_t>(pos >> 3);
        const std::size_t per = static_cast<std::size_t>(nbits) / 8;
        const std::size_t room = len > first + 16 ? (len - first - 16) / per : 0;
        done = octets_avx2(buf + first, n < room ? n : room, nbits, bs, ref, ds, out);
    }
    constexpr std::size_t kBlock = 512;
    uint32_t tmp[kBlock];
    for (std::size_t i = done; i < n; i += kBlock) {
        const std::size_t m = n - i < kBlock ? n - i : kBlock;
        unpack_bits(buf, len, pos + static_cast<uint64_t>(i) * static_cast<uint64_t>(nbits), nbits, m, tmp);
        if (have_avx2()) scale_avx2(tmp, m, bs, ref, ds, out + i);
        else scale_plain(tmp, m, bs, ref, ds, out + i);
    }
}

void unpack_scaled_plain(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n,
                         const Scale& s, float* out) {
    plain(buf, len, pos, nbits, 0, n, [&](std::size_t i, uint32_t v) { out[i] = s.apply(static_cast<double>(v)); });
}

void unpack_scaled(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n, const Scale& s,
                   FieldWriter& out) {
    if (nbits < 0 || nbits > 32) return;
    constexpr std::size_t kRun = 1024;
    float vals[kRun];
    for (std::size_t i = 0; i < n; i += kRun) {
        const std::size_t m = std::min(kRun, n - i);
        unpack_scaled(buf, len, pos + static_cast<uint64_t>(i) * static_cast<uint64_t>(nbits), nbits, m, s, vals);
        out.write(vals, m);
    }
}

namespace {

// Group descriptors of one complex-packed field; the vectors are kept
// between fields so that a file of many fields allocates them once.
struct Groups {
    std::vector<uint32_t> refs, widths, lens;
    int64_t first[2] = {0, 0};  // first values of spatial differencing
    int64_t minimum = 0;        // overall minimum of the differences
    uint64_t values_pos = 0;    // bit position of the first group's values
    std::size_t filled = 0;     // values the groups hold (at most n)
};

Groups& work_groups() {
    static Groups g;
    return g;
}

// Reads the extra descriptors and the three blocks of group references,
// widths and lengths, and checks that the groups fit n values and the
// section. Returns 0, 1 for a field without groups (a constant), or -1.
int read_groups(const uint8_t* buf, std::size_t len, const ComplexPacking& cp, std::size_t n, Groups& g) {
    if (cp.ref_bits < 0 || cp.ref_bits > 32 || cp.width_bits < 0 || cp.width_bits > 32 || cp.len_bits < 0 ||
        cp.len_bits > 32 || cp.order < 0 || cp.order > 2 || cp.extra_octets < 0 || cp.extra_octets > 4)
        return -1;
    const uint64_t ng = cp.ngroups;
    if (ng == 0) return 1;
    if (ng > n) return -1;  // every group holds at least one point
    // Group descriptors take bits of the section; a count the section cannot
    // describe is refused before anything is allocated for it.
    if (ng > 1 && ng > static_cast<uint64_t>(len) * 8) return -1;
    BitReader br(buf, len);
    // Extra descriptors of spatial differencing: first values and the
    // overall minimum, each sign and magnitude.
    g.first[0] = g.first[1] = 0;
    g.minimum = 0;
    if (cp.order > 0) {
        const int nb = cp.extra_octets * 8;
        auto signed_value = [&](int64_t& dst) {
            uint32_t v = 0;
            if (nb == 0) { dst = 0; return true; }
            if (!br.get(nb, v)) return false;
            const uint32_t sign = uint32_t{1} << (nb - 1);
            dst = (v & sign) ? -static_cast<int64_t>(v & (sign - 1)) : static_cast<int64_t>(v);
            return true;
        };
        for (int k = 0; k < cp.order; ++k)
            if (!signed_value(g.first[k])) return -1;
        if (!signed_value(g.minimum)) return -1;
    }
    // Three blocks, each octet aligned.
    auto block = [&](int bits, std::vector<uint32_t>& dst) {
        br.align();
        if (br.bits_left() < ng * static_cast<uint64_t>(bits)) return false;
        dst.resize(ng);
        unpack_bits(buf, len, br.pos(), bits, ng, dst.data());
        br.seek(br.pos() + ng * static_cast<uint64_t>(bits));
        return true;
    };
    if (!block(cp.ref_bits, g.refs) || !block(cp.width_bits, g.widths) || !block(cp.len_bits, g.lens)) return -1;
    br.align();
    uint64_t total = 0, bits = 0;
    for (uint64_t k = 0; k < ng; ++k) {
        const uint64_t w = uint64_t{g.widths[k]} + static_cast<uint64_t>(cp.width_ref);
        if (w > 32) return -1;
        g.widths[k] = static_cast<uint32_t>(w);
        const uint64_t l = k + 1 == ng ? cp.len_last
                                       : uint64_t{g.lens[k]} * static_cast<uint64_t>(cp.len_incr) + cp.len_ref;
        total += l;
        if (total > n) return -1;
        g.lens[k] = static_cast<uint32_t>(l);
        bits += l * w;
    }
    if (br.bits_left() < bits) return -1;
    g.values_pos = br.pos();
    g.filled = static_cast<std::size_t>(total);
    return 0;
}

// Whether a group of width 0 with reference ref stands for missing values.
inline bool missing_group(const ComplexPacking& cp, uint64_t ref) {
    if (cp.miss_mgmt == 0 || cp.ref_bits == 0) return false;
    const uint64_t all = (uint64_t{1} << cp.ref_bits) - 1;
    return ref == all || (cp.miss_mgmt == 2 && ref + 1 == all);
}

// n values of a run-time width w (0..32) from bit pos: one unaligned
// eight-octet load each while it stays inside the section, the bit reader
// after that.
template <typename Sink>
inline void unpack_var(const uint8_t* buf, std::size_t len, uint64_t pos, int w, std::size_t n, Sink sink) {
    if (w == 0) {
        for (std::size_t i = 0; i < n; ++i) sink(i, 0);
        return;
    }
    const uint64_t lim = len >= kTail ? (len - kTail + 1) * 8 : 0;
    const unsigned sh = static_cast<unsigned>(64 - w);
    std::size_t i = 0;
    for (; i < n && pos < lim; ++i, pos += static_cast<uint64_t>(w))
        sink(i, static_cast<uint32_t>((load64be(buf + (pos >> 3)) << (pos & 7)) >> sh));
    if (i < n) plain(buf, len, pos - static_cast<uint64_t>(i) * static_cast<uint64_t>(w), w, i, n, sink);
}

}  // namespace

int unpack_complex_plain(const uint8_t* buf, std::size_t len, const ComplexPacking& cp, std::size_t n,
                         const Scale& s, float* out) {
    Groups g;
    const int rc = read_groups(buf, len, cp, n, g);
    if (rc < 0) return -1;
    if (rc == 1) {
        for (std::size_t i = 0; i < n; ++i) out[i] = s.apply(0.0);
        return 0;
    }
    // Every value of the field first, then the differencing over those that
    // are not missing, with the scaling. Unsigned arithmetic keeps hostile
    // data from overflowing.
    std::vector<int64_t> iv(n);
    std::vector<uint8_t> miss(n);
    BitReader br(buf, len, g.values_pos);
    std::size_t k = 0;
    for (std::size_t grp = 0; grp < g.refs.size(); ++grp) {
        const int w = static_cast<int>(g.widths[grp]);
        const int64_t ref = g.refs[grp];
        const uint32_t all = w == 32 ? 0xffffffffU : (1U << w) - 1;
        for (uint32_t j = 0; j < g.lens[grp]; ++j, ++k) {
            uint32_t v = 0;
            br.get(w, v);
            iv[k] = ref + v;
            miss[k] = w == 0 ? missing_group(cp, g.refs[grp])
                             : cp.miss_mgmt && (v == all || (cp.miss_mgmt == 2 && v + 1 == all));
        }
    }
    const uint64_t mn = static_cast<uint64_t>(g.minimum);
    int seen = 0;
    uint64_t p1 = 0, p2 = 0;  // the value before, and two before
    for (std::size_t i = 0; i < g.filled; ++i) {
        if (miss[i]) {
            out[i] = kMissing;
            continue;
        }
        uint64_t v = static_cast<uint64_t>(iv[i]);
        if (seen < cp.order) v = static_cast<uint64_t>(g.first[seen++]);
        else if (cp.order == 1) v = p1 + v + mn;
        else if (cp.order == 2) v = v + mn + 2 * p1 - p2;
        p2 = p1;
        p1 = v;
        out[i] = s.apply(static_cast<double>(static_cast<int64_t>(v)));
    }
    for (std::size_t i = g.filled; i < n; ++i) out[i] = kMissing;
    return 0;
}

namespace {

// One pass over the groups: each value is unpacked, tested for the missing
// codes of management Mgmt (0 none, 1 primary, 2 primary and secondary),
// undifferenced and scaled at once into a run of kRun floats, which is
// placed before the next. The differencing state lives in locals; the
// first values of the differencing are looked for only in the runs before
// they are all placed. A group of width 0 is a run of its reference (all
// its values are 0, which no missing code is) unless the reference itself
// is a missing code.
template <int Order, int Mgmt>
void one_pass(const uint8_t* buf, std::size_t len, const ComplexPacking& cp, const Groups& g, const Scale& s,
              FieldWriter& out) {
    constexpr std::size_t kRun = 512;
    float vals[kRun];
    std::size_t c = 0;
    const double b = s.bscale, r = s.ref, d = s.dscale;
    const uint64_t mn = static_cast<uint64_t>(g.minimum);
    const uint64_t first[2] = {static_cast<uint64_t>(g.first[0]), static_cast<uint64_t>(g.first[1])};
    int seen = 0;             // first values placed so far
    uint64_t p1 = 0, p2 = 0;  // the value before, and two before
    // Values of the next `take` points of a group into vals; `warm` says
    // whether first values may still be due.
    auto run = [&](uint64_t pos, int w, uint64_t ref, std::size_t take, auto warm) {
        // Missing codes are all bits set (and one less); a width-0 group's
        // values are all 0, which the codes of 32 bits never are.
        const uint32_t all = w == 0 || w == 32 ? 0xffffffffU : (1U << w) - 1;
        float* dst = vals + c;
        unpack_var(buf, len, pos, w, take, [&](std::size_t i, uint32_t x) {
            if (Mgmt > 0 && (x == all || (Mgmt == 2 && x + 1 == all))) {
                dst[i] = kMissing;
                return;
            }
            uint64_t v;
            if (decltype(warm)::value && seen < Order) v = first[seen++];
            else if constexpr (Order == 0) v = ref + x;
            else if constexpr (Order == 1) v = p1 + ref + x + mn;
            else v = ref + x + mn + 2 * p1 - p2;
            p2 = p1;
            p1 = v;
            dst[i] = static_cast<float>((static_cast<double>(static_cast<int64_t>(v)) * b + r) * d);
        });
    };
    uint64_t pos = g.values_pos;
    const std::size_t ng = g.refs.size();
    for (std::size_t grp = 0; grp < ng; ++grp) {
        const int w = static_cast<int>(g.widths[grp]);
        const uint64_t ref = g.refs[grp];
        std::size_t l = g.lens[grp];
        if (Mgmt > 0 && w == 0 && missing_group(cp, ref)) {
            // A run of missing points leaves the differencing as it is.
            out.write(vals, c);
            c = 0;
            out.fill(kMissing, l);
            continue;
        }
        while (l) {
            const std::size_t take = std::min(l, kRun - c);
            if (Order > 0 && seen < Order) run(pos, w, ref, take, std::true_type{});
            else run(pos, w, ref, take, std::false_type{});
            pos += static_cast<uint64_t>(take) * static_cast<uint64_t>(w);
            c += take;
            l -= take;
            if (c == kRun) {
                out.write(vals, c);
                c = 0;
            }
        }
    }
    out.write(vals, c);
}

}  // namespace

int unpack_complex(const uint8_t* buf, std::size_t len, const ComplexPacking& cp, std::size_t n, const Scale& s,
                   FieldWriter& out) {
    Groups& g = work_groups();
    const int rc = read_groups(buf, len, cp, n, g);
    if (rc < 0) return -1;
    if (rc == 1) {
        out.fill(s.apply(0.0), n);
        return 0;
    }
    // Any management other than 0 and 2 looks for the primary code only.
    const int mgmt = cp.miss_mgmt == 0 ? 0 : cp.miss_mgmt == 2 ? 2 : 1;
    switch (cp.order * 3 + mgmt) {
    case 0: one_pass<0, 0>(buf, len, cp, g, s, out); break;
    case 1: one_pass<0, 1>(buf, len, cp, g, s, out); break;
    case 2: one_pass<0, 2>(buf, len, cp, g, s, out); break;
    case 3: one_pass<1, 0>(buf, len, cp, g, s, out); break;
    case 4: one_pass<1, 1>(buf, len, cp, g, s, out); break;
    case 5: one_pass<1, 2>(buf, len, cp, g, s, out); break;
    case 6: one_pass<2, 0>(buf, len, cp, g, s, out); break;
    case 7: one_pass<2, 1>(buf, len, cp, g, s, out); break;
    default: one_pass<2, 2>(buf, len, cp, g, s, out); break;
    }
    out.fill(kMissing, n - g.filled);
    return 0;
}

int unpack_complex(const uint8_t* buf, std::size_t len, const ComplexPacking& cp, std::size_t n, const Scale& s,
                   float* out) {
    FieldWriter w(out, n);
    return unpack_complex(buf, len, cp, n, s, w);
}

int unpack_run_length(const uint8_t* buf, std::size_t len, int nbits, int max_level,
                      const std::vector<float>& levels, std::size_t n, float* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = kMissing;
    if (nbits <= 0 || nbits > 16 || max_level < 0) return 0;
    const int64_t base = (int64_t{1} << nbits) - 1 - max_level;
    if (base < 1) return 0;
    BitReader br(buf, len);
    std::size_t at = 0;
    int64_t level = -1;
    uint64_t count = 0, mult = 1;
    auto flush = [&]() {
        if (level < 0) return;
        float v = kMissing;
        if (level >= 1 && static_cast<std::size_t>(level) <= levels.size()) v = levels[level - 1];
        for (uint64_t c = 0; c < count && at < n; ++c) out[at++] = v;
    };
    uint32_t v = 0;
    while (at < n && br.get(nbits, v)) {
        if (v <= static_cast<uint32_t>(max_level)) {
            flush();
            level = v;
            count = 1;
            mult = 1;
        } else if (level >= 0) {
            count += (v - static_cast<uint64_t>(max_level) - 1) * mult;
            if (count > n) count = n;
            if (mult <= n) mult *= static_cast<uint64_t>(base);
        }
    }
    flush();  // the last run ends the field
    return 0;
}

std::size_t Layout::file_points() const {
    if (rows.empty()) return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    std::size_t t = 0;
    for (int r : rows) t += static_cast<std::size_t>(r);
    return t;
}

namespace {

// Point i of a thinned row of L values interpolated onto points spaced
// step apart (in the row's own points): p * right + (1 - p) * left in
// double, the left value itself where p is 0, -9999 beside a missing value.
// Bit masks rather than branches: where points are missing at random a
// branch would be mispredicted at every other point.
inline float spread_one(const float* v, int L, double step, int i) {
    const uint32_t missing = std::bit_cast<uint32_t>(kMissing);
    const double pos = step * i;
    int left = static_cast<int>(pos);
    left = left > L - 1 ? L - 1 : left;
    const double p = pos - left;
    const int right = left + 1 < L ? left + 1 : left;
    const float a = v[left], b = v[right];
    const uint32_t mixed = std::bit_cast<uint32_t>(static_cast<float>(p * b + (1.0 - p) * a));
    const uint32_t gap = 0u - static_cast<uint32_t>((a == kMissing) | (b == kMissing));
    const uint32_t exact = 0u - static_cast<uint32_t>(p == 0.0);
    const uint32_t between = (mixed & ~gap) | (missing & gap);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & exact) | (between & ~exact));
}

// The same four points at a time: the same operations in the same order,
// so the same bits. p is never so small that it rounds to a float 0 when it
// is not 0 (it is a multiple of the spacing of doubles near the position).
#if ZOR_X86
__attribute__((target("avx2"))) int spread_avx2(const float* v, int L, double step, int nx, float* dst) {
    const __m256d vstep = _mm256_set1_pd(step), one = _mm256_set1_pd(1.0);
    const __m128i last = _mm_set1_epi32(L - 1), inc = _mm_set1_epi32(1);
    const __m128 miss = _mm_set1_ps(kMissing), zero = _mm_setzero_ps();
    __m256d idx = _mm256_setr_pd(0, 1, 2, 3);
    const __m256d four = _mm256_set1_pd(4);
    int i = 0;
    for (; i + 4 <= nx; i += 4, idx = _mm256_add_pd(idx, four)) {
        const __m256d pos = _mm256_mul_pd(vstep, idx);
        const __m128i left = _mm_min_epi32(_mm256_cvttpd_epi32(pos), last);
        const __m256d p = _mm256_sub_pd(pos, _mm256_cvtepi32_pd(left));
        const __m128i right = _mm_min_epi32(_mm_add_epi32(left, inc), last);
        const __m128 a = _mm_i32gather_ps(v, left, 4), b = _mm_i32gather_ps(v, right, 4);
        const __m256d mixed_d = _mm256_add_pd(_mm256_mul_pd(p, _mm256_cvtps_pd(b)),
                                              _mm256_mul_pd(_mm256_sub_pd(one, p), _mm256_cvtps_pd(a)));
        const __m128 gap = _mm_or_ps(_mm_cmpeq_ps(a, miss), _mm_cmpeq_ps(b, miss));
        const __m128 exact = _mm_cmpeq_ps(_mm256_cvtpd_ps(p), zero);
        const __m128 between = _mm_blendv_ps(_mm256_cvtpd_ps(mixed_d), miss, gap);
        _mm_storeu_ps(dst + i, _mm_blendv_ps(between, a, exact));
    }
    return i;
}
#else
int spread_avx2(const float*, int, double, int, float*) { return 0; }
#endif

// Linear interpolation of one thinned row of L values onto nx points.
void spread_row(const float* v, int L, int nx, float* dst) {
    if (L <= 0) {
        fill_value(dst, static_cast<std::size_t>(nx), kMissing);
        return;
    }
    if (nx == 1 || L == 1) {
        for (int i = 0; i < nx; ++i) dst[i] = v[0];
        return;
    }
    const double step = static_cast<double>(L - 1) / static_cast<double>(nx - 1);
    int i = have_avx2() ? spread_avx2(v, L, step, nx, dst) : 0;
    for (; i < nx; ++i) dst[i] = spread_one(v, L, step, i);
}

// For each map octet (most significant bit first), the present points
// before each of its eight points: where each takes its value from.
struct ExpandTable {
    uint8_t rank[256][8];
    constexpr ExpandTable() : rank{} {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int i = 0; i < 8; ++i) {
                rank[b][i] = static_cast<uint8_t>(r);
                r += (b >> (7 - i)) & 1;
            }
        }
    }
};
constexpr ExpandTable kExpand;

// Eight bits of the map from bit p, the first the most significant; the
// map holds bit p + 7.
inline unsigned map_octet(const uint8_t* map, std::size_t p) {
    const std::size_t i = p >> 3;
    const unsigned sh = static_cast<unsigned>(p & 7);
    unsigned b = map[i];
    if (sh) b = (((b << 8) | map[i + 1]) >> (8 - sh)) & 0xffu;
    return b;
}

// Up to `blocks` runs of eight points under the map from bit `point` into
// dst: present points take the next values of src (the first when not
// advance), absent ones -9999. A run starts only while eight of the
// `avail` values remain; returns the runs done and adds the values used to
// `used`. Values are moved, never computed: the same bits as point by point.
#if ZOR_X86
__attribute__((target("avx2,popcnt"))) std::size_t map_runs_avx2(const uint8_t* map, std::size_t point,
                                                                  std::size_t blocks, const float* src,
                                                                  bool advance, std::size_t avail, float* dst,
                                                                  std::size_t& used) {
    const __m256i lane = _mm256_setr_epi32(128, 64, 32, 16, 8, 4, 2, 1);
    const __m256 miss = _mm256_set1_ps(kMissing);
    std::size_t u = 0, blk = 0;
    for (; blk < blocks && avail - u >= 8; ++blk, point += 8) {
        const unsigned b = map_octet(map, point);
        const __m256i idx =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kExpand.rank[b])));
        const __m256 v = _mm256_permutevar8x32_ps(_mm256_loadu_ps(src + (advance ? u : 0)), idx);
        const __m256i on = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(b)), lane), lane);
        _mm256_storeu_ps(dst + blk * 8, _mm256_blendv_ps(miss, v, _mm256_castsi256_ps(on)));
        u += static_cast<std::size_t>(__builtin_popcount(b));
    }
    used += u;
    return blk;
}
#else
std::size_t map_runs_avx2(const uint8_t*, std::size_t, std::size_t, const float*, bool, std::size_t, float*,
                          std::size_t&) {
    return 0;
}
#endif

}  // namespace

FieldWriter::FieldWriter(float* out, std::size_t n) : out_(out), n_(n) {}

FieldWriter::FieldWriter(float* grid, const Layout& lay, const std::vector<uint8_t>* map)
    : out_(grid), lay_(&lay), mapped_(map != nullptr), map_(map ? map->data() : nullptr),
      map_bits_(map ? map->size() * 8 : 0) {
    start_row();
}

// Points of the current file row go straight into their memory row, or
// through row_ when the row is reversed or spread at its end.
void FieldWriter::start_row() {
    for (; row_no_ < lay_->ny; ++row_no_) {
        const int j = row_no_;
        const std::size_t nx = static_cast<std::size_t>(lay_->nx);
        const std::size_t mem = lay_->dir > 0 ? static_cast<std::size_t>(lay_->ny - 1 - j) : static_cast<std::size_t>(j);
        float* dst = out_ + mem * nx;
        row_len_ = lay_->rows.empty() ? nx : static_cast<std::size_t>(lay_->rows[static_cast<std::size_t>(j)]);
        col_ = 0;
        if (lay_->rows.empty() && !(lay_->alternate && (j & 1))) {
            target_ = dst;
        } else {
            row_.resize(row_len_);
            target_ = row_.data();
        }
        if (row_len_) return;
        end_row();  // a thinned row without points
    }
}

void FieldWriter::end_row() {
    const int j = row_no_;
    const std::size_t nx = static_cast<std::size_t>(lay_->nx);
    const std::size_t mem = lay_->dir > 0 ? static_cast<std::size_t>(lay_->ny - 1 - j) : static_cast<std::size_t>(j);
    float* dst = out_ + mem * nx;
    if (target_ != dst) {
        if (lay_->alternate && (j & 1)) std::reverse(row_.begin(), row_.end());
        if (lay_->rows.empty()) std::memcpy(dst, row_.data(), nx * sizeof(float));
        else spread_row(row_.data(), static_cast<int>(row_len_), lay_->nx, dst);
    }
}

template <typename Next>
void FieldWriter::place(std::size_t k, Next next, const float* src, bool advance) {
    if (!lay_) {
        const std::size_t m = std::min(k, n_ - at_);
        next(out_ + at_, m);
        at_ += m;
        return;
    }
    std::size_t taken = 0;
    while (taken < k && row_no_ < lay_->ny) {
        if (mapped_) {
            std::size_t col = col_, point = point_;
            const std::size_t in_map = point < map_bits_ ? map_bits_ - point : 0;
            const std::size_t stop = std::min(row_len_, col + in_map);
            // Eight points at a time while the row and the values last.
            if (stop - col >= 8 && k - taken >= 8 && have_avx2()) {
                std::size_t used = 0;
                const std::size_t runs = map_runs_avx2(map_, point, (stop - col) / 8, src + (advance ? taken : 0),
                                                       advance, k - taken, target_ + col, used);
                col += runs * 8;
                point += runs * 8;
                taken += used;
            }
            // Point by point, by bit masks rather than branches: absent
            // points take no value.
            const uint32_t missing = std::bit_cast<uint32_t>(kMissing);
            for (; taken < k && col < stop; ++col, ++point) {
                const uint32_t bit = (map_[point >> 3] >> (7 - (point & 7))) & 1u;
                const uint32_t keep = 0u - bit;
                const uint32_t x = std::bit_cast<uint32_t>(src[advance ? taken : 0]);
                target_[col] = std::bit_cast<float>((x & keep) | (missing & ~keep));
                taken += bit;
            }
            if (taken < k && col == stop) {
                // Past the end of the map every point is absent.
                fill_value(target_ + col, row_len_ - col, kMissing);
                point += row_len_ - col;
                col = row_len_;
            }
            col_ = col;
            point_ = point;
        } else {
            const std::size_t m = std::min(k - taken, row_len_ - col_);
            next(target_ + col_, m);
            col_ += m;
            point_ += m;
            taken += m;
        }
        if (col_ == row_len_) {
            end_row();
            ++row_no_;
            start_row();
        }
    }
}

void FieldWriter::write(const float* v, std::size_t k) {
    place(
        k,
        [&v](float* dst, std::size_t m) {
            std::memcpy(dst, v, m * sizeof(float));
            v += m;
        },
        v, true);
}

void FieldWriter::fill(float v, std::size_t k) {
    const float same[8] = {v, v, v, v, v, v, v, v};
    place(k, [v](float* dst, std::size_t m) { fill_value(dst, m, v); }, same, false);
}

void FieldWriter::finish() {
    if (!lay_) {
        fill_value(out_ + at_, n_ - at_, kMissing);
        at_ = n_;
        return;
    }
    while (row_no_ < lay_->ny) {
        fill_value(target_ + col_, row_len_ - col_, kMissing);
        point_ += row_len_ - col_;
        col_ = row_len_;
        end_row();
        ++row_no_;
        start_row();
    }
}

void place_rows(const float* vals, std::size_t nvals, const Layout& lay, float* grid) {
    FieldWriter w(grid, lay);
    w.write(vals, nvals);
    w.finish();
}

namespace {

// Set bits of n octets, eight at a time.
[[gnu::always_inline]] inline std::size_t count_bits(const uint8_t* p, std::size_t n) {
    std::size_t k = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        k += static_cast<std::size_t>(__builtin_popcountll(w));
    }
    for (; i < n; ++i) k += static_cast<std::size_t>(__builtin_popcount(p[i]));
    return k;
}

#if ZOR_X86
__attribute__((target("popcnt"))) std::size_t count_bits_popcnt(const uint8_t* p, std::size_t n) {
    return count_bits(p, n);
}
bool have_popcnt() { return __builtin_cpu_supports("popcnt"); }
#else
std::size_t count_bits_popcnt(const uint8_t* p, std::size_t n) { return count_bits(p, n); }
bool have_popcnt() { return false; }
#endif

}  // namespace

std::size_t present_points(const std::vector<uint8_t>& map, std::size_t npoints) {
    static const bool hw = have_popcnt();
    const std::size_t whole = std::min(npoints / 8, map.size());
    std::size_t k = hw ? count_bits_popcnt(map.data(), whole) : count_bits(map.data(), whole);
    if (whole < map.size() && npoints % 8) k += static_cast<std::size_t>(__builtin_popcount(map[whole] >> (8 - npoints % 8)));
    return k;
}

bool grow_grid(GRD_report* grd, std::size_t npoints) {
    if (npoints == 0 || npoints > kMaxPoints) return false;
    void* p = std::realloc(grd->grid, npoints * sizeof(float));
    if (!p) return false;
    grd->grid = static_cast<float*>(p);
    return true;
}

bool read_section(std::FILE* f, std::size_t n, std::vector<uint8_t>& buf) {
    if (!f) return false;
    // A length the rest of the file cannot hold is a short read: refuse it
    // before allocating.
    struct stat st {};
    const long here = std::ftell(f);
    // Never past the end of the current message when the framing knows it.
    const off_t end = message_end();
    if (here >= 0 && end >= 0 && static_cast<uint64_t>(here) + n > static_cast<uint64_t>(end)) return false;
    // A large section is weighed against the file before it is allocated;
    // a small one costs little, and the short read refuses it.
    constexpr std::size_t kSmall = std::size_t{1} << 20;
    if (n > kSmall) {
        if (here >= 0 && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
            if (static_cast<uint64_t>(here) + n > static_cast<uint64_t>(st.st_size)) return false;
        } else if (n > (std::size_t{1} << 30)) {
            return false;
        }
    }
    buf.resize(n + 8);  // room for the kernels' eight-octet loads
    if (n && std::fread(buf.data(), 1, n, f) != n) return false;
    std::memset(buf.data() + n, 0, 8);
    buf.resize(n);
    return true;
}

}  // namespace zor::grib

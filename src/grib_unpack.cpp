// Packing kernels shared by the GRIB decoders of both editions: the bit
// reader, simple packing (width-specialised), complex packing with and
// without spatial differencing, run-length packing, bit-map expansion and the
// placing of file rows into the north-first grid. Nothing here keeps state.
#include "grib_dec_priv.h"
#include "grib_priv.h"

#include <sys/stat.h>

#include <immintrin.h>

#include <array>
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

int unpack_complex(const uint8_t* buf, std::size_t len, const ComplexPacking& cp, std::size_t n, const Scale& s,
                   float* out) {
    if (cp.ref_bits < 0 || cp.ref_bits > 32 || cp.width_bits < 0 || cp.width_bits > 32 || cp.len_bits < 0 ||
        cp.len_bits > 32 || cp.order < 0 || cp.order > 2 || cp.extra_octets < 0 || cp.extra_octets > 4)
        return -1;
    const uint64_t ng = cp.ngroups;
    if (ng == 0) {
        for (std::size_t i = 0; i < n; ++i) out[i] = kMissing;
        return n == 0 ? 0 : -1;
    }
    if (ng > n) return -1;  // every group holds at least one point
    BitReader br(buf, len);
    // Extra descriptors of spatial differencing: first values and the
    // overall minimum, each sign and magnitude.
    int64_t first[2] = {0, 0};
    int64_t minimum = 0;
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
            if (!signed_value(first[k])) return -1;
        if (!signed_value(minimum)) return -1;
    }
    // Group references, widths and lengths: three blocks, each octet aligned.
    auto need = [&](int bits) { return ng * static_cast<uint64_t>(bits); };
    br.align();
    if (br.bits_left() < need(cp.ref_bits)) return -1;
    std::vector<uint32_t> refs(ng), widths(ng), lens(ng);
    unpack_bits(buf, len, br.pos(), cp.ref_bits, ng, refs.data());
    br.seek(br.pos() + need(cp.ref_bits));
    br.align();
    if (br.bits_left() < need(cp.width_bits)) return -1;
    unpack_bits(buf, len, br.pos(), cp.width_bits, ng, widths.data());
    br.seek(br.pos() + need(cp.width_bits));
    br.align();
    if (br.bits_left() < need(cp.len_bits)) return -1;
    unpack_bits(buf, len, br.pos(), cp.len_bits, ng, lens.data());
    br.seek(br.pos() + need(cp.len_bits));
    br.align();
    uint64_t total = 0, bits = 0;
    for (uint64_t g = 0; g < ng; ++g) {
        const uint64_t w = uint64_t{widths[g]} + static_cast<uint64_t>(cp.width_ref);
        if (w > 32) return -1;
        widths[g] = static_cast<uint32_t>(w);
        const uint64_t l = g + 1 == ng ? cp.len_last
                                       : uint64_t{lens[g]} * static_cast<uint64_t>(cp.len_incr) + cp.len_ref;
        total += l;
        if (total > n) return -1;
        lens[g] = static_cast<uint32_t>(l);
        bits += l * w;
    }
    if (br.bits_left() < bits) return -1;
    // Values: group reference plus each member; missing codes by management.
    // The buffers are overwritten whole, so they start uninitialised.
    auto ival = std::make_unique_for_overwrite<int64_t[]>(n);
    std::unique_ptr<uint8_t[]> miss;
    if (cp.miss_mgmt) miss = std::make_unique_for_overwrite<uint8_t[]>(n);
    const uint64_t ref_all = cp.ref_bits ? (uint64_t{1} << cp.ref_bits) - 1 : 0;
    uint64_t pos = br.pos();
    std::size_t k = 0;
    int64_t* iv = ival.get();
    for (uint64_t g = 0; g < ng; ++g) {
        const int w = static_cast<int>(widths[g]);
        const uint32_t l = lens[g];
        const int64_t ref = refs[g];
        if (w == 0) {
            uint8_t m = 0;
            if (cp.miss_mgmt == 1 && cp.ref_bits > 0 && uint64_t(ref) == ref_all) m = 1;
            if (cp.miss_mgmt == 2 && cp.ref_bits > 0 && (uint64_t(ref) == ref_all || uint64_t(ref) + 1 == ref_all))
                m = 1;
            for (uint32_t j = 0; j < l; ++j) iv[k + j] = ref;
            if (cp.miss_mgmt) std::memset(miss.get() + k, m, l);
            k += l;
            continue;
        }
        int64_t* dst = iv + k;
        if (cp.miss_mgmt) {
            const uint32_t all = w == 32 ? 0xffffffffU : (1U << w) - 1;
            uint8_t* mk = miss.get() + k;
            const bool two = cp.miss_mgmt == 2;
            unpack_any(buf, len, pos, w, l, [=](std::size_t i, uint32_t v) {
                dst[i] = ref + v;
                mk[i] = v == all || (two && v + 1 == all);
            });
        } else {
            unpack_any(buf, len, pos, w, l, [=](std::size_t i, uint32_t v) { dst[i] = ref + v; });
        }
        pos += uint64_t{l} * static_cast<uint64_t>(w);
        k += l;
    }
    const std::size_t filled = k;
    // Spatial differencing is undone over the values that are not missing,
    // fused with the scaling. Unsigned arithmetic keeps hostile data from
    // overflowing.
    const double bs = s.bscale, ref = s.ref, ds = s.dscale;
    auto scaled = [=](uint64_t v) {
        return static_cast<float>((static_cast<double>(static_cast<int64_t>(v)) * bs + ref) * ds);
    };
    const uint8_t* mk = miss.get();
    const uint64_t mn = static_cast<uint64_t>(minimum);
    if (cp.order == 0) {
        for (std::size_t i = 0; i < filled; ++i)
            out[i] = (mk && mk[i]) ? kMissing : scaled(static_cast<uint64_t>(iv[i]));
    } else {
        std::size_t i = 0, seen = 0;
        uint64_t p1 = 0, p2 = 0;  // the value before, and two before
        for (; i < filled && seen < static_cast<std::size_t>(cp.order); ++i) {
            if (mk && mk[i]) {
                out[i] = kMissing;
                continue;
            }
            p2 = p1;
            p1 = static_cast<uint64_t>(first[seen++]);
            out[i] = scaled(p1);
        }
        if (cp.order == 1) {
            for (; i < filled; ++i) {
                if (mk && mk[i]) {
                    out[i] = kMissing;
                    continue;
                }
                p1 += static_cast<uint64_t>(iv[i]) + mn;
                out[i] = scaled(p1);
            }
        } else if (!mk) {
            for (; i < filled; ++i) {
                const uint64_t v = static_cast<uint64_t>(iv[i]) + mn + 2 * p1 - p2;
                p2 = p1;
                p1 = v;
                out[i] = scaled(v);
            }
        } else {
            for (; i < filled; ++i) {
                if (mk[i]) {
                    out[i] = kMissing;
                    continue;
                }
                const uint64_t v = static_cast<uint64_t>(iv[i]) + mn + 2 * p1 - p2;
                p2 = p1;
                p1 = v;
                out[i] = scaled(v);
            }
        }
    }
    for (std::size_t i = filled; i < n; ++i) out[i] = kMissing;
    return 0;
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

// Linear interpolation of one thinned row of L values onto nx points.
void spread_row(const float* v, int L, int nx, float* dst) {
    if (L <= 0) {
        for (int i = 0; i < nx; ++i) dst[i] = kMissing;
        return;
    }
    if (nx == 1 || L == 1) {
        for (int i = 0; i < nx; ++i) dst[i] = v[0];
        return;
    }
    const double step = static_cast<double>(L - 1) / static_cast<double>(nx - 1);
    for (int i = 0; i < nx; ++i) {
        const double pos = step * i;
        int left = static_cast<int>(pos);
        if (left > L - 1) left = L - 1;
        const double p = pos - left;
        const int right = left + 1 < L ? left + 1 : left;
        const float a = v[left], b = v[right];
        if (p == 0.0) {
            dst[i] = a;
        } else if (a == kMissing || b == kMissing) {
            dst[i] = kMissing;
        } else {
            dst[i] = static_cast<float>(p * b + (1.0 - p) * a);
        }
    }
}

}  // namespace

void place_rows(const float* vals, std::size_t nvals, const Layout& lay, float* grid) {
    const std::size_t nx = static_cast<std::size_t>(lay.nx);
    std::size_t at = 0;
    std::vector<float> row;
    for (int j = 0; j < lay.ny; ++j) {
        const std::size_t mem = lay.dir > 0 ? static_cast<std::size_t>(lay.ny - 1 - j) : static_cast<std::size_t>(j);
        float* dst = grid + mem * nx;
        const std::size_t L = lay.rows.empty() ? nx : static_cast<std::size_t>(lay.rows[j]);
        const std::size_t have = at < nvals ? (nvals - at < L ? nvals - at : L) : 0;
        if (lay.rows.empty()) {
            if (have) std::memcpy(dst, vals + at, have * sizeof(float));
            for (std::size_t i = have; i < nx; ++i) dst[i] = kMissing;
            if (lay.alternate && (j & 1)) {
                for (std::size_t a = 0, b = nx - 1; a < b; ++a, --b) std::swap(dst[a], dst[b]);
            }
        } else {
            row.assign(L, kMissing);
            if (have) std::memcpy(row.data(), vals + at, have * sizeof(float));
            if (lay.alternate && (j & 1)) {
                for (std::size_t a = 0, b = L ? L - 1 : 0; a < b; ++a, --b) std::swap(row[a], row[b]);
            }
            spread_row(row.data(), static_cast<int>(L), lay.nx, dst);
        }
        at += L;
    }
}

std::size_t expand_bitmap(const float* packed, std::size_t npacked, const uint8_t* map, std::size_t map_bits,
                          std::size_t npoints, float* out) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < npoints; ++i) {
        const bool present = i < map_bits && (map[i >> 3] & (0x80 >> (i & 7)));
        out[i] = present && k < npacked ? packed[k++] : kMissing;
    }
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
    if (here >= 0 && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
        if (static_cast<uint64_t>(here) + n > static_cast<uint64_t>(st.st_size)) return false;
    } else if (n > (std::size_t{1} << 30)) {
        return false;
    }
    buf.resize(n + 8);  // room for the kernels' eight-octet loads
    if (n && std::fread(buf.data(), 1, n, f) != n) return false;
    std::memset(buf.data() + n, 0, 8);
    buf.resize(n);
    return true;
}

}  // namespace zor::grib

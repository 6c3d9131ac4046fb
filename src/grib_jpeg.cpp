// JPEG 2000 code streams of GRIB edition 2 data sections, decoded from
// memory with OpenJPEG: component 0 only, its samples scaled straight out of
// the codec's image; every codec, stream and image is released on every
// path out.
#include "grib_dec_priv.h"

#include <openjpeg.h>

#include <cstring>
#include <memory>

namespace zor::grib {

namespace {

struct Source {
    const uint8_t* data;
    std::size_t len;
    std::size_t at;
};

OPJ_SIZE_T src_read(void* buf, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<Source*>(user);
    if (s->at >= s->len) return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t k = n < s->len - s->at ? n : s->len - s->at;
    std::memcpy(buf, s->data + s->at, k);
    s->at += k;
    return k;
}

OPJ_OFF_T src_skip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<Source*>(user);
    if (n < 0) {
        const std::size_t back = static_cast<std::size_t>(-n);
        s->at = back > s->at ? 0 : s->at - back;
    } else {
        s->at = static_cast<std::size_t>(n) > s->len - s->at ? s->len : s->at + static_cast<std::size_t>(n);
    }
    return n;
}

OPJ_BOOL src_seek(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<Source*>(user);
    if (n < 0 || static_cast<uint64_t>(n) > s->len) return OPJ_FALSE;
    s->at = static_cast<std::size_t>(n);
    return OPJ_TRUE;
}

void quiet(const char*, void*) {}

struct CodecFree { void operator()(opj_codec_t* c) const { opj_destroy_codec(c); } };
struct StreamFree { void operator()(opj_stream_t* s) const { opj_stream_destroy(s); } };
struct ImageFree { void operator()(opj_image_t* i) const { opj_image_destroy(i); } };

// Images this large and of several rows are worth the codec's second
// thread; a single row is decoded faster by one.
constexpr uint64_t kThreadedValues = 1u << 18;

// The code stream's size header (SIZ), which follows its start marker.
struct SizeHeader {
    uint64_t width = 0, height = 0;  // image, without its offsets
    uint64_t tiles = 0;
};

bool read_siz(const uint8_t* b, std::size_t len, SizeHeader& h) {
    // SOC, SIZ, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz,
    // YTOsiz, Csiz: 42 octets.
    if (len < 42 || be16(b) != 0xFF4F || be16(b + 2) != 0xFF51) return false;
    const uint64_t xs = be32(b + 8), ys = be32(b + 12), xo = be32(b + 16), yo = be32(b + 20);
    const uint64_t xt = be32(b + 24), yt = be32(b + 28), xto = be32(b + 32), yto = be32(b + 36);
    if (xo >= xs || yo >= ys || xt == 0 || yt == 0 || xto > xo || yto > yo) return false;
    h.width = xs - xo;
    h.height = ys - yo;
    h.tiles = ((xs - xto + xt - 1) / xt) * ((ys - yto + yt - 1) / yt);
    return true;
}

}  // namespace

int jpeg_decode(const uint8_t* buf, std::size_t len, std::size_t max_values, std::size_t n, const Scale& s,
                float* out, int& w, int& h) {
    w = h = 0;
    if (!buf || len == 0) return -1;
    // What the header declares bounds the work: no more samples than the
    // field may hold, and no more tiles than tile-part headers (SOT and SOD,
    // 14 octets) fit in the stream.
    SizeHeader siz;
    if (!read_siz(buf, len, siz) || siz.width * siz.height > max_values || siz.tiles > len / 14) return -1;
    Source src{buf, len, 0};
    std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_decompress(OPJ_CODEC_J2K));
    std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
    if (!codec || !stream) return -1;
    opj_stream_set_user_data(stream.get(), &src, nullptr);
    opj_stream_set_user_data_length(stream.get(), len);
    opj_stream_set_read_function(stream.get(), src_read);
    opj_stream_set_skip_function(stream.get(), src_skip);
    opj_stream_set_seek_function(stream.get(), src_seek);
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_error_handler(codec.get(), quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) return -1;
    // The codec takes its threads before it reads the header; set always,
    // so that OPJ_NUM_THREADS in the environment has no say (0: no worker).
    const bool two = siz.height > 1 && siz.width * siz.height >= kThreadedValues;
    opj_codec_set_threads(codec.get(), two ? 2 : 0);
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        if (raw) opj_image_destroy(raw);
        return -1;
    }
    std::unique_ptr<opj_image_t, ImageFree> image(raw);
    if (image->numcomps < 1) return -1;
    const uint64_t iw = image->x1 - image->x0, ih = image->y1 - image->y0;
    if (iw == 0 || ih == 0 || iw * ih > max_values) return -1;
    const OPJ_UINT32 first = 0;
    if (!opj_set_decoded_components(codec.get(), 1, &first, OPJ_FALSE)) return -1;
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return -1;
    const opj_image_comp_t& c = image->comps[0];
    const uint64_t got = uint64_t{c.w} * c.h;
    if (!c.data || got == 0 || got > max_values) return -1;
    w = static_cast<int>(c.w);
    h = static_cast<int>(c.h);
    if (got != n) return -2;
    const OPJ_INT32* d = c.data;
    for (std::size_t i = 0; i < n; ++i) out[i] = s.apply(static_cast<double>(d[i]));
    return 0;
}

}  // namespace zor::grib

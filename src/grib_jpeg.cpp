// JPEG 2000 code streams of GRIB edition 2 data sections, decoded from
// memory with OpenJPEG: component 0 only; every codec, stream and image is
// released on every path out.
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

// Fields this large are worth the codec's second thread.
constexpr std::size_t kThreadedValues = 1u << 18;

}  // namespace

int jpeg_decode(const uint8_t* buf, std::size_t len, std::size_t max_values, std::vector<int32_t>& out, int& w,
                int& h) {
    w = h = 0;
    if (!buf || len == 0) return -1;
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
    // The codec takes its threads before it reads the header.
    if (max_values >= kThreadedValues) opj_codec_set_threads(codec.get(), 2);
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        if (raw) opj_image_destroy(raw);
        return -1;
    }
    std::unique_ptr<opj_image_t, ImageFree> image(raw);
    if (image->numcomps < 1) return -1;
    const uint64_t iw = image->x1 - image->x0, ih = image->y1 - image->y0;
    if (iw == 0 || ih == 0 || iw * ih > max_values) return -1;
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return -1;
    const opj_image_comp_t& c = image->comps[0];
    const uint64_t n = uint64_t{c.w} * c.h;
    if (!c.data || n == 0 || n > max_values) return -1;
    out.assign(c.data, c.data + n);
    w = static_cast<int>(c.w);
    h = static_cast<int>(c.h);
    return 0;
}

}  // namespace zor::grib

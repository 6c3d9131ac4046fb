// GRIB framing: finds each message in a stream of bare or wrapped GRIB, reads
// the heading that precedes it, works out its edition and length, steps to the
// next message and walks the numbered sections of edition 2.
// Each open file has its own framing state, kept in its grid-file slot: the
// buffer, the edition and the section just read belong to the message that the
// last GRIB_header on that file found. Positions
// are 64-bit file offsets, and a next position always lies past the message's
// magic, so a stream is never stepped backwards or onto the same message.
#include "zorgrd.h"
#include "zor_internal.h"
#include "grib_priv.h"
#include "grib_dec_priv.h"
#include "grd_priv.h"
#include "entry_priv.h"

#include <sys/types.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <memory>

namespace {

using zor::detail::copy_bounded;
using zor::grib::kInd1Size;
using zor::grib::kInd2Size;
using zor::grib::kMaxProduct;
using zor::grib::be24;
using zor::grib::be32;

using zor::kind::kDebug;
using zor::kind::kTrace;
using zor::kind::kWarnSubC;
using zor::kind::kWarn;

// Wrapping kinds of a GRIB file (GRD_file.itype).
constexpr int kKindUnknown = 0;
constexpr int kKindZor = 1;     // package heading line "** heading **"
constexpr int kKindLdm = 2;     // data-feed framing, SOH ... ETX
constexpr int kKindOldZor = 3;  // size line "GRIB: n" before the product
constexpr int kKindRaw = 4;     // bare GRIB

constexpr std::size_t kHeadingSize = 31;           // 30 characters and the terminator
constexpr char kRawHeading[] = "GRIB01 KXXX 010000";  // heading of bare GRIB
constexpr std::size_t kWmoCopy = 18;               // characters GRIB_get_WMO_header copies
constexpr std::size_t kInfoOctets = 40;            // octets GRIB_get_info reads after octet 8

}  // namespace

namespace zor::grib {

// The framing of one open file: the message it is reading and the section
// just read. Each open GRIB file has its own (in its grid-file slot), so
// files read in turn never see each other's messages.
struct FrameState {
    unsigned char buf[kMsgBufSize]{};  // start of the current message
    int version = -1;                  // edition; 0 when the end is scanned for
    int discipline = -1;               // edition 2 discipline octet
    int magic = 0;                     // fourth letter of the magic
    bool octets_read = false;          // octets 5-8 are in buf
    long grid_size = 0;                // edition 1 total length
    int sect = 0;                      // section just read; -1 at "7777"
    int slen = 0;                      // its length, header included
    off_t sect_pos = -1;               // offset of its first octet
    off_t msg_start = -1;              // offset of the magic's "G" or "B"
    off_t heading_at = -1;             // where GRIB_header began: the heading, if any
    std::uint64_t msg_len = 0;         // total length from octets 5-7 / 9-16
    std::string wmo_header;            // heading of the current message
    int msg_kind = kKindUnknown;       // wrapping the current message was read with
    off_t old_end = -1;                // kind 3: end of the product
    // A kind that failed on one message is tried first again on the next one.
    int remembered = kKindUnknown;
};

}  // namespace zor::grib

namespace {

using zor::grib::FrameState;

// State used where no open file is named: decoding from a stream or from
// memory without the grid layer.
FrameState& detached() {
    static FrameState s;
    return s;
}

// The file framed last; the calls that name no file (GRIB_get_version,
// GRIB_get_sect, ...) report on it.
std::weak_ptr<FrameState>& current() {
    static std::weak_ptr<FrameState> w;
    return w;
}

FrameState& state() {
    if (const auto p = current().lock()) return *p;
    return detached();
}

// The framing state of an open file, made the current one.
FrameState& use(int grd_fd) {
    zor::grd::Slot* s = zor::grd::slot(grd_fd);
    if (s == nullptr) return state();
    if (!s->grib_frame) s->grib_frame = std::make_shared<FrameState>();
    current() = s->grib_frame;
    return *s->grib_frame;
}

// Limit on unreadable values: a setting of the run, not of a file.
int& bad_limit() {
    static int v = -1;
    return v;
}

// The open GRIB stream of grd_fd, whose framing state becomes the current
// one; null when the descriptor names no open stream.
GRD_file* gfile(int grd_fd) {
    GRD_file* g = GRD_get_gfile(grd_fd);
    if (g == nullptr || g->file == nullptr) return nullptr;
    use(grd_fd);
    return g;
}

std::FILE* stream(int grd_fd) {
    GRD_file* g = gfile(grd_fd);
    return g ? g->file : nullptr;
}

off_t tell(std::FILE* f) { return ftello(f); }
bool seek(std::FILE* f, off_t pos) { return pos >= 0 && fseeko(f, pos, SEEK_SET) == 0; }

// The heading line of kind 1 ends in " **", which is not part of the heading.
std::string strip_closing(const char* line) {
    std::string h(line);
    h.resize(h.size() > 3 ? h.size() - 3 : 0);
    return h;
}

// Reads kind 1's heading line at the stream position: 1 with the heading,
// 0 when the line is not there, -1 at end of file.
int read_zor_heading(std::FILE* f, std::string* heading) {
    const off_t start = tell(f);
    char line[kHeadingSize] = {};
    int r = std::fscanf(f, "%*[\r\n\003]** %30[^\n]\n", line);
    if (r != 1) {
        if (!seek(f, start)) return -1;
        r = std::fscanf(f, "** %30[^\n]\n", line);
    }
    if (r == EOF) return -1;
    if (r != 1) return 0;
    *heading = strip_closing(line);
    return 1;
}

// Reads kind 2's framing (SOH, sequence number, heading) at the stream
// position, with or without the LF ETX that ends the previous product.
int read_ldm_heading(std::FILE* f, std::string* heading) {
    const off_t start = tell(f);
    char line[kHeadingSize] = {};
    int r = std::fscanf(f, "\001\r\r\n%*d\r\r\n%30[^\r\n]\r\r\n", line);
    if (r != 1) {
        if (!seek(f, start)) return -1;
        r = std::fscanf(f, "\n\003\001\r\r\n%*d\r\r\n%30[^\r\n]\r\r\n", line);
    }
    if (r == EOF) return -1;
    if (r != 1) return 0;
    *heading = line;
    return 1;
}

// One wrapping kind's reader; the heading readers share this shape.
int run_kind(int kind, int grd_fd, off_t old_pos) {
    switch (kind) {
        case kKindZor: return GRIB_header_zor(grd_fd);
        case kKindLdm: return GRIB_header_ldm(grd_fd, static_cast<long>(old_pos));
        case kKindOldZor: return GRIB_header_old_zor(grd_fd);
        case kKindRaw: return GRIB_header_raw(grd_fd, static_cast<long>(old_pos));
        default: return 0;
    }
}

// Marks the message just framed as read with this kind, and the file with it.
void framed(GRD_file* g, int kind) {
    state().msg_kind = kind;
    g->itype = kind;
}

// Finds the next "GRIB", "GRID" or "BUFR" from the stream position on,
// reading in blocks that grow from a few bytes (messages usually follow one
// another closely) to 64 KiB (long stretches of anything else). A magic is
// looked for at every byte, so one preceded by "G" or "B" is not missed.
// Sets the offset of its first letter and its fourth letter.
bool find_magic(std::FILE* f, off_t* start, char* letter) {
    constexpr std::size_t kMaxBlock = 65536;
    unsigned char block[kMaxBlock + 3];
    std::size_t want = 64;
    std::size_t carry = 0;    // bytes kept from the previous block
    off_t at = tell(f);       // offset of block[0]
    if (at < 0) return false;
    for (;;) {
        const std::size_t n = std::fread(block + carry, 1, want, f);
        const std::size_t avail = carry + n;
        // Candidates are the next "G" and the next "B", each found with memchr
        // and looked for again only once it has been passed.
        const std::size_t limit = avail >= 3 ? avail - 3 : 0;  // a magic starts below it
        auto next_of = [&](unsigned char c, std::size_t from) {
            if (from >= limit) return limit;
            const void* p = std::memchr(block + from, c, limit - from);
            return p ? static_cast<std::size_t>(static_cast<const unsigned char*>(p) - block) : limit;
        };
        std::size_t g = next_of('G', 0), b = next_of('B', 0);
        while (g < limit || b < limit) {
            const std::size_t i = g < b ? g : b;
            const unsigned char* m = block + i;
            const bool found = (m[0] == 'G' && m[1] == 'R' && m[2] == 'I' && (m[3] == 'B' || m[3] == 'D')) ||
                               (m[0] == 'B' && m[1] == 'U' && m[2] == 'F' && m[3] == 'R');
            if (found) {
                *start = at + static_cast<off_t>(i);
                *letter = static_cast<char>(m[3]);
                return true;
            }
            if (i == g) g = next_of('G', i + 1);
            else b = next_of('B', i + 1);
        }
        if (n == 0) return false;
        const std::size_t keep = avail < 3 ? avail : 3;
        std::memmove(block, block + avail - keep, keep);
        at += static_cast<off_t>(avail - keep);
        carry = keep;
        if (want < kMaxBlock) want *= 2;
    }
}

// GRIB_search found a whole set of octets 5-8 after a magic.
constexpr int kFound = 4;

// Scans forward to the end of a message that gives no length: past a run of
// at least three "7", then to the next "*", ETX, "G" or "B" (which is left
// unread so that the next heading or magic is not consumed). The position
// found, or -1 when no run comes before the end of the file.
off_t scan_for_end(std::FILE* f) {
    int sevens = 0;
    int c;
    while (sevens < 3 && (c = std::getc(f)) != EOF) sevens = c == '7' ? sevens + 1 : 0;
    if (sevens < 3) return -1;
    while ((c = std::getc(f)) != EOF) {
        if (c == '*' || c == 'G' || c == 'B') return tell(f) - 1;
        if (c == '\003') return tell(f);
    }
    return tell(f);
}

}  // namespace

namespace zor::grib {
unsigned char* msg_buffer() { return state().buf; }
int version() { return state().version; }
void set_version(int v) { state().version = v; }
int discipline() { return state().discipline; }
bool octets_read() { return state().octets_read; }
void set_octets_read(bool read) { state().octets_read = read; }
int magic_type() { return state().magic; }
long grid_size() { return state().grid_size; }
int bad_max() { return bad_limit(); }
int sect() { return state().sect; }
int slen() { return state().slen; }
off_t section_pos() { return state().sect_pos; }
off_t message_start() { return state().msg_start; }
std::uint64_t message_length() { return state().msg_len; }
off_t message_end() {
    const FrameState& s = state();
    if (s.msg_start < 0 || s.msg_len == 0) return -1;
    return s.msg_start + static_cast<off_t>(s.msg_len);
}
void use_file(int grd_fd) {
    if (zor::grd::slot(grd_fd) != nullptr) use(grd_fd);
}

void reset() {
    current().reset();
    detached() = FrameState{};
    bad_limit() = -1;
}

FrameKeeper::FrameKeeper(int grd_fd) {
    zor::grd::Slot* s = zor::grd::slot(grd_fd);
    if (s == nullptr) return;
    if (!s->grib_frame) s->grib_frame = std::make_shared<FrameState>();
    file_ = s->grib_frame;
    saved_ = std::make_unique<FrameState>(*file_);
}

FrameKeeper::~FrameKeeper() {
    if (file_) *file_ = *saved_;
}
}  // namespace zor::grib

extern "C" {

// Scans to the next "GRIB", "GRID" or "BUFR" and reads the indicator section
// after it. Returns the number of octets read after the magic (4, or 12 for
// edition 2); fewer than 4 when the file ends first (0 when no magic is left).
int GRIB_search(int grd_fd) {
    return zor::guarded("GRIB_search", 0, [&]() -> int {
        std::FILE* f = stream(grd_fd);
        if (f == nullptr) return 0;
        FrameState& s = state();
        unsigned char* b = s.buf;
        off_t start = -1;
        char letter = 0;
        while (find_magic(f, &start, &letter)) {
            std::memcpy(b, letter == 'B' ? "GRIB" : letter == 'D' ? "GRID" : "BUFR", 4);
            if (!seek(f, start + 4)) return 0;
            const std::size_t got = std::fread(b + 4, 1, 4, f);
            // The size line of the old package framing ("GRIB: n") is not a message.
            if (got >= 2 && letter == 'B' && b[4] == ':' && b[5] == ' ') {
                if (!seek(f, start + 4)) return 0;
                continue;
            }
            s.msg_start = start;
            s.magic = b[3];
            s.msg_len = 0;
            s.grid_size = 0;
            s.discipline = -1;
            s.sect = 0;
            s.slen = 0;
            s.octets_read = got == 4;
            if (got < 4) {
                s.version = 0;
                return static_cast<int>(got);
            }
            if (b[7] == 2 && s.magic == 'B') {
                const std::size_t more = std::fread(b + 8, 1, 8, f);
                if (more < 8) {
                    s.version = 0;
                    return static_cast<int>(4 + more);
                }
                s.discipline = b[6];
                s.version = 2;
                s.msg_len = (std::uint64_t{be32(b + 8)} << 32) | be32(b + 12);
                MESS_print(kTrace, "GRIB_search: edition 2, discipline %d, length %llu\n", s.discipline,
                           static_cast<unsigned long long>(s.msg_len));
                return 12;
            }
            if (b[7] == 1 && (s.magic == 'B' || s.magic == 'R')) {
                s.version = 1;
                s.grid_size = static_cast<long>(be24(b + 4));
                s.msg_len = static_cast<std::uint64_t>(s.grid_size);
            } else {
                s.version = 0;  // no length to trust: the end is scanned for
            }
            return 4;
        }
        return 0;
    });
}

// Kind 1: "** heading **" on a line of its own, then the message.
int GRIB_header_zor(int grd_fd) {
    return zor::guarded("GRIB_header_zor", -1, [&]() -> int {
        GRD_file* g = gfile(grd_fd);
        if (g == nullptr) return -1;
        std::string heading;
        const int r = read_zor_heading(g->file, &heading);
        if (r != 1) return r;
        state().wmo_header = heading;
        if (GRIB_search(grd_fd) < kFound) return -1;
        framed(g, kKindZor);
        return 1;
    });
}

// Kind 2: SOH CR CR LF sequence CR CR LF heading CR CR LF, then the message.
int GRIB_header_ldm(int grd_fd, long old_pos) {
    return zor::guarded("GRIB_header_ldm", -1, [&]() -> int {
        GRD_file* g = gfile(grd_fd);
        if (g == nullptr) return -1;
        if (tell(g->file) != static_cast<off_t>(old_pos)) return 0;
        std::string heading;
        const int r = read_ldm_heading(g->file, &heading);
        if (r != 1) return r;
        state().wmo_header = heading;
        if (GRIB_search(grd_fd) < kFound) return -1;
        framed(g, kKindLdm);
        return 1;
    });
}

// Kind 3: a size line "GRIB: n", then SOH, a line and the heading; the
// product ends n bytes after the size line.
int GRIB_header_old_zor(int grd_fd) {
    return zor::guarded("GRIB_header_old_zor", -1, [&]() -> int {
        GRD_file* g = gfile(grd_fd);
        if (g == nullptr) return -1;
        std::FILE* f = g->file;
        long size = 0;
        const int r = std::fscanf(f, "GRIB: %ld\n", &size);
        if (r == EOF) return -1;
        if (r != 1) return 0;
        FrameState& s = state();
        const off_t after = tell(f);
        s.old_end = size >= 0 && size <= LONG_MAX - after ? after + static_cast<off_t>(size) : -1;
        if (size <= 0) s.old_end = -1;  // an empty product cannot hold a message
        char line[kHeadingSize] = {};
        if (std::fscanf(f, "\001\r\r\n%*[^\n]\n%30[^\r\n]\r\r\n", line) == 1)
            s.wmo_header = line;
        else
            s.wmo_header.clear();
        if (GRIB_search(grd_fd) < kFound) return -1;
        framed(g, kKindOldZor);
        return 1;
    });
}

// Kind 4: bare GRIB under a fixed heading. When the caller has just read the
// magic itself (4 bytes since old_pos), the message starts at old_pos.
int GRIB_header_raw(int grd_fd, long old_pos) {
    return zor::guarded("GRIB_header_raw", -1, [&]() -> int {
        GRD_file* g = gfile(grd_fd);
        if (g == nullptr) return -1;
        state().wmo_header = kRawHeading;
        if (tell(g->file) == static_cast<off_t>(old_pos) + 4 && !seek(g->file, old_pos)) return -1;
        if (GRIB_search(grd_fd) < kFound) return -1;
        framed(g, kKindRaw);
        return 1;
    });
}

// GRIB_header from old_pos, the stream position it starts at.
static int read_header(int grd_fd, off_t old_pos) {
    GRD_file* g = gfile(grd_fd);
    std::FILE* f = g->file;
    FrameState& s = state();
    // A file read again from its start remembers nothing of the last pass.
    if (old_pos == 0) s.remembered = kKindUnknown;
    s.octets_read = false;
    int kind = g->itype >= kKindZor && g->itype <= kKindRaw ? g->itype : s.remembered;
    if (kind != kKindUnknown) {
        const int r = run_kind(kind, grd_fd, old_pos);
        // A trace of the size-line framing tried first for this file.
        if (kind == kKindOldZor) std::printf("old ZOR: %d\n", r);  // the old framing's own report, on standard output
        if (r != 0) {
            if (r == 1) s.remembered = kKindUnknown;
            return r;
        }
        g->itype = kKindUnknown;
        s.remembered = kind == kKindRaw ? kKindUnknown : kind;
    }
    // Detection, every reader from the same start. The size line of kind 3
    // is tried before bare GRIB, whose search would pass over it.
    static constexpr int kOrder[] = {kKindZor, kKindLdm, kKindOldZor, kKindRaw};
    for (int k : kOrder) {
        if (!seek(f, old_pos)) return -1;
        const int r = run_kind(k, grd_fd, old_pos);
        if (r == 0) continue;
        // A kind that failed on this message keeps its turn for the next one.
        if (r == 1 && s.remembered != kKindUnknown) g->itype = kKindUnknown;
        return r;
    }
    return 0;
}

int GRIB_header(int grd_fd) {
    return zor::guarded("GRIB_header", -1, [&]() -> int {
        GRD_file* g = gfile(grd_fd);
        if (g == nullptr) return -1;
        const off_t old_pos = tell(g->file);
        if (old_pos < 0) return -1;
        const int r = read_header(grd_fd, old_pos);
        // Where the message just found begins, its heading included; a search
        // that found none leaves the current message's.
        if (r == 1) state().heading_at = old_pos;
        return r;
    });
}

long GRIB_next(int grd_fd, int where) {
    return zor::guarded("GRIB_next", -1L, [&]() -> long {
        GRD_file* g = gfile(grd_fd);
        if (g == nullptr) return -1;
        std::FILE* f = g->file;
        FrameState& s = state();
        const off_t p = tell(f);
        if (p < 0 || s.msg_start < 0) return -1;
        off_t next = -1;
        if (s.msg_kind == kKindOldZor) {
            // The product must end beyond the indicator section just read.
            if (s.old_end < 0 || s.old_end - p > kMaxProduct || s.old_end < p) return -1;
            next = s.old_end + 1;
        } else if (s.version == 2 && s.magic == 'B') {
            if (s.msg_len < kInd2Size || s.msg_len > UINT32_MAX) return -1;
            next = s.msg_start + static_cast<off_t>(s.msg_len);
            if (s.msg_kind == kKindZor || s.msg_kind == kKindLdm) next += 4;
        } else if (s.version == 1) {
            const long len = s.grid_size;
            if (len > kMaxProduct || len < static_cast<long>(kInd1Size)) {
                MESS_print(kWarnSubC, "Invalid product size: %ld\n", len);
                return 0;
            }
            next = s.msg_start + len;
            if (s.msg_kind == kKindZor) next += 1;
            if (s.msg_kind == kKindLdm) next += 4;
        } else {
            next = scan_for_end(f);
            s.version = 0;
            if (where == 0 || next < 0) seek(f, p);
            if (next >= 0 && where != 0) seek(f, next);
            return static_cast<long>(next);
        }
        if (where != 0) seek(f, next);
        return static_cast<long>(next);
    });
}

long GRIB_get_raw(int grd_fd, char** pointer, long* size) {
    return zor::guarded("GRIB_get_raw", -1L, [&]() -> long {
        GRD_file* g = gfile(grd_fd);
        if (g == nullptr || pointer == nullptr || size == nullptr) return -1;
        std::FILE* f = g->file;
        // The file's own current message, whatever was read elsewhere since; a
        // further field of a message is copied as the whole message it is in.
        // Framing it again leaves the message being read framed as it was.
        const zor::grd::Slot* sl = zor::grd::slot(grd_fd);
        off_t start = sl->cur;
        if (sl->cur_field && state().heading_at >= 0) start = state().heading_at;
        const zor::grib::FrameKeeper keep(grd_fd);
        if (!seek(f, start < 0 ? 0 : start)) return -1;
        const off_t from = tell(f);
        if (GRIB_header(grd_fd) != 1) return -1;
        const long next = GRIB_next(grd_fd, 1);
        if (next <= from || next - from > kMaxProduct || !seek(f, from)) return -1;
        const std::size_t want = static_cast<std::size_t>(next - from);
        char* out = *pointer;
        bool owned = false;
        if (out == nullptr) {
            out = static_cast<char*>(std::malloc(want));
            if (out == nullptr) return -1;
            owned = true;
        } else if (*size < static_cast<long>(want)) {
            // A caller's own buffer holds *size bytes; a longer message is refused.
            return -1;
        }
        const std::size_t got = std::fread(out, 1, want, f);
        if (owned) *pointer = out;
        *size = static_cast<long>(got);
        return static_cast<long>(got);
    });
}

int GRIB_get_info(int grd_fd, GRD_info* info) {
    return zor::guarded("GRIB_get_info", -1, [&]() -> int {
        std::FILE* f = stream(grd_fd);
        GRD_file* g = gfile(grd_fd);
        if (f == nullptr || info == nullptr) return -1;
        FrameState& s = state();
        if (!s.octets_read) {
            if (std::fread(s.buf + 4, 1, 4, f) < 4) return -1;
            s.octets_read = true;
        }
        unsigned char b[kInfoOctets];
        if (std::fread(b, 1, sizeof b, f) < sizeof b) return -1;
        const int edition = s.buf[7];
        Date d;
        DATE_init(&d);
        if (edition == 2) {
            g->grid = 2;
            d.year = (b[12] << 8) | b[13];
            d.month = b[14];
            d.day = b[15];
            d.hour = b[16];
            d.min = b[17];
        } else {
            // The product definition follows octet 8 (edition 1) or the magic
            // (edition 0); pds(k) is its octet k.
            const int first = edition == 1 ? 1 : 5;
            auto pds = [&](int k) { return static_cast<int>(b[k - first]); };
            g->grid = edition == 0 && pds(5) == zor::grib::kCentreEcmwf ? zor::grib::kGridEcmwfEdition0 : edition;
            d.year = zor::grib::widen_year(pds(13));
            d.month = pds(14) > 12 ? 1 : pds(14);
            d.day = pds(15);
            d.hour = pds(16);
            d.min = 0;
        }
        info->date = d;
        DATE_make_label(&info->date, info->datim);
        return 0;
    });
}

void GRIB_get_WMO_header(int, char* header) {
    if (header == nullptr) return;
    copy_bounded(header, kWmoCopy + 1, std::string_view(state().wmo_header).substr(0, kWmoCopy));
}

int GRIB_get_version(void) { return state().version; }
int GRIB_get_type(void) { return state().magic; }
void GRIB_set_max_bad(int val) { bad_limit() = val; }

int GRIB_read_section(int grd_fd) {
    return zor::guarded("GRIB_read_section", 0, [&]() -> int {
        std::FILE* f = stream(grd_fd);
        if (f == nullptr) return 0;
        FrameState& s = state();
        unsigned char h[5];
        const off_t pos = tell(f);
        const std::size_t got = std::fread(h, 1, 4, f);
        if (got < 1) return 0;
        if (got >= 2 && h[0] == '7' && h[1] == '7') {
            s.sect = -1;
            return 0;
        }
        if (got < 4 || std::fread(h + 4, 1, 1, f) < 1) {
            s.sect = -1;  // the message is cut short inside a section header
            return 0;
        }
        const std::uint32_t len = be32(h);
        s.sect = h[4];
        s.sect_pos = pos;
        const off_t end = zor::grib::message_end();
        // A section shorter than its own header, or running past the message's
        // end, cannot be stepped over: the walk stops there.
        if (len < 5 || len > INT_MAX || (end >= 0 && pos + static_cast<off_t>(len) > end)) {
            MESS_print(kWarnSubC, "GRIB_read_section: Invalid section length: %u\n", len);
            s.slen = 0;
            return 0;
        }
        s.slen = static_cast<int>(len);
        MESS_print(kTrace, "section: %d %d - %ld\n", s.sect, s.slen, static_cast<long>(pos));
        return s.sect < 9 ? 1 : 0;
    });
}

int GRIB_get_sect(void) { return state().sect; }
int GRIB_get_slen(void) { return state().slen; }

int GRIB_skip_section(int grd_fd) {
    return zor::guarded("GRIB_skip_section", 1, [&]() -> int {
        std::FILE* f = stream(grd_fd);
        const FrameState& s = state();
        if (f == nullptr) return 1;
        const off_t to = s.slen >= 5 && s.sect_pos >= 0 ? s.sect_pos + s.slen : tell(f);
        seek(f, to);
        MESS_print(kTrace, "skip section: %d - %ld\n", s.sect, static_cast<long>(to));
        return 1;
    });
}

}  // extern "C"

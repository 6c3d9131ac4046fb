// Grid files: one interface to gridded fields whatever the file holds -
// package text grids and grid indexes, coded-grid bulletins, netCDF and GRIB.
// The module owns the table of 15 open-file slots (a descriptor is a slot
// index), the position of the record read last and the value format of text
// records written.  Each file's record positions are kept in its slot.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "entry_priv.h"
#include "files_priv.h"
#include "grd_priv.h"
#include "value_format_priv.h"
#include "zor_internal.h"
#include "zorgrd.h"

namespace zor::grd {
namespace {

using zor::detail::copy_bounded;

struct Module {
    std::unique_ptr<Slot> slots[GRD_MAX_FILES];  // empty slots are null
    off_t last_pos = 0;      // GRD_get_pos: where the record read last began
    bool use_hdrfile = false;  // GRIB header index files may be used
    std::string format;      // printf format of text values; empty: "%14.8e"
    bool writing[GRD_MAX_FILES] = {};  // the slot's file was opened for writing
};

Module& mod() {
    static Module m;
    return m;
}

// Notes, when an operation on a file ends however it ends, where that
// file's current record began: GRD_get_pos answers with it.
class PosScope {
public:
    explicit PosScope(Slot& s) : s_(s) {}
    ~PosScope() { mod().last_pos = s_.cur; }
    PosScope(const PosScope&) = delete;
    PosScope& operator=(const PosScope&) = delete;

private:
    Slot& s_;
};

bool starts(const char* buf, std::size_t n, const char* magic) {
    const std::size_t k = std::strlen(magic);
    return n >= k && std::memcmp(buf, magic, k) == 0;
}

// The decision of the type detection over the first bytes of a file.
int detect(const char* buf, std::size_t n) {
    if (n == 0) return -1;
    const unsigned char c = static_cast<unsigned char>(buf[0]);
    if (c == ' ' || (c >= '0' && c <= '9')) return GRD_TYPE_OLD;
    if (starts(buf, n, "ZORGRID4")) return GRD_TYPE_INDEX;
    if (starts(buf, n, "ZORGRID")) return GRD_TYPE_TEXT;
    if (starts(buf, n, "CDF")) return GRD_TYPE_CDF;
    if (starts(buf, n, "GRIB") || c == '*' || c == 0x01) return GRD_TYPE_GRIB;
    if (starts(buf, n, "GRID")) return GRD_TYPE_BULL;
    for (std::size_t i = 0; i + 4 <= n; ++i)
        if (std::memcmp(buf + i, "GRIB", 4) == 0) return GRD_TYPE_GRIB;
    return -1;
}

bool is_stream_type(int type) {
    return type == GRD_TYPE_OLD || type == GRD_TYPE_TEXT || type == GRD_TYPE_BINARY ||
           type == GRD_TYPE_INDEX || type == GRD_TYPE_GRIB || type == GRD_TYPE_BULL;
}

bool is_text_type(int type) {
    return type == GRD_TYPE_OLD || type == GRD_TYPE_TEXT || type == GRD_TYPE_BINARY ||
           type == GRD_TYPE_INDEX;
}

// A written file that did not take what was written (a full disk, a closed
// standard output): an error naming the entry and the file.
void write_failed(const char* who, const Slot& s, int err) {
    const std::string shown = s.stdio ? std::string("standard output") : zor::detail::printable(s.name);
    MESS_print(zor::kind::kError, "%s: Cannot write grid file %s: %s\n", who, shown.c_str(),
               std::strerror(err != 0 ? err : EIO));
}

// Closes a slot's stream (never a standard stream) or netCDF id. False when
// the close failed or the stream had met an error before (the netCDF layer
// says why; a stream's failure is only looked at by the caller that wrote it).
bool close_slot(Slot& s) {
    GRD_file& g = s.gf;
    bool ok = true;
    if (g.type == GRD_TYPE_CDF) {
        ok = cdf_close(s) == 0;
    } else if (g.file != nullptr) {
        s.rd.detach();
        const bool failed_before = std::ferror(g.file) != 0;
        errno = 0;
        ok = s.stream.close() == 0 && !failed_before;
    }
    if (g.hfile != nullptr) std::fclose(g.hfile);
    g.file = g.hfile = nullptr;
    g.fd = -1;
    return ok;
}

// Back to the first record (the reader skips the "ZORGRID" line again).
void rewind_slot(Slot& s) {
    GRD_file& g = s.gf;
    if (g.type == GRD_TYPE_CDF) {
        g.cur_var = -1;
    } else if (g.type == GRD_TYPE_GRIB) {
        grib_rewind(s);
    } else if (!s.stdio) {
        if (is_text_type(g.type) || g.type == GRD_TYPE_BULL) s.rd.seek(0);
        else if (g.file) ::fseeko(g.file, 0, SEEK_SET);
    }
    g.num = 0;
    s.cur = 0;
    s.next = -1;
    s.cont = false;
    s.cur_field = s.next_field = false;
}

// Sequential reading of a text file: find the asked record, read it.
int text_sequence(Slot& s, GRD_report* grd, int rep_type, int* grdnum) {
    GRD_file& g = s.gf;
    const int want = *grdnum;
    auto read_one = [&](int type) {
        return g.type == GRD_TYPE_BULL ? bull_read(s, grd, type) : text_read(s, grd, type);
    };
    if (want < g.num) {
        // A standard stream cannot go back.
        if (s.stdio) return -1;
        rewind_slot(s);
    }
    if (want == g.num && g.num > 0) {
        if (s.stdio) return -1;
        s.rd.seek(s.cur);
        if (read_one(rep_type) != 0) return -1;
        s.next = s.rd.tell();
        *grdnum = g.num;
        return 0;
    }
    if (g.num > 0 && s.next > 0 && !s.stdio) s.rd.seek(s.next);
    // Reads the next record. One that is refused still counts one when the
    // file goes on after it, so the records after it keep their numbers (as
    // a refused GRIB message does); one refused at the end of the file (cut
    // short, or nothing there) leaves the positions of the last good one.
    // The reader moves s.cur on to the record's date line (past any
    // "ZORGRID" line).
    auto next_record = [&](int type) {
        const off_t saved = s.cur;
        s.cur = s.rd.tell();
        const int res = read_one(type);
        if (res != 0 && s.rd.peek() == EOF) {
            s.cur = saved;
            return -1;
        }
        s.next = s.rd.tell();
        ++g.num;
        return res;
    };
    // Records before the asked one are read for their description only.
    while (g.num + 1 < want) {
        if (next_record(1) != 0) {
            *grdnum = g.num;
            return -1;
        }
    }
    const int res = next_record(rep_type);
    *grdnum = g.num;
    return res == 0 ? 0 : -1;
}

}  // namespace

Slot* slot(int grd_fd) {
    if (grd_fd < 0 || grd_fd >= GRD_MAX_FILES) return nullptr;
    return mod().slots[grd_fd].get();
}

const std::string& value_format() { return mod().format; }

float* alloc_values(GRD_report* grd, std::size_t n) {
    free_values(grd);
    if (n == 0 || n > SIZE_MAX / sizeof(float)) return nullptr;
    grd->grid = static_cast<float*>(std::malloc(n * sizeof(float)));
    return grd->grid;
}

void free_values(GRD_report* grd) {
    std::free(grd->grid);
    grd->grid = nullptr;
}

void reset_for_tests() {
    Module& m = mod();
    for (auto& p : m.slots) {
        if (p) close_slot(*p);
        p.reset();
    }
    m.last_pos = 0;
    m.use_hdrfile = false;
    m.format.clear();
    for (bool& w : m.writing) w = false;
}

bool use_hdrfile() { return mod().use_hdrfile; }

}  // namespace zor::grd

using namespace zor::grd;
using zor::detail::copy_bounded;
using zor::guarded;

extern "C" {

static int impl_GRD_chktype(const char* file) {
    if (file == nullptr) return -1;
    // Looking at standard input would eat the grid it carries.
    if (FILE_is_stdio(file) == 1) return -1;
    zor::files_priv::Stream f = zor::files_priv::Stream::open(file, "r");
    if (!f) return -1;
    char buf[200];
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    return detect(buf, n);
}

static int impl_GRD_open(const char* file, int access, int* type) {
    Module& m = mod();
    int idx = -1;
    for (int i = 0; i < GRD_MAX_FILES; ++i)
        if (!m.slots[i]) {
            idx = i;
            break;
        }
    if (idx < 0 || type == nullptr) return -1;
    if (access != 0 && access != 1) return -1;
    auto s = std::make_unique<Slot>();
    GRD_file& g = s->gf;
    g.fd = -1;
    g.cur_var = -1;
    g.x_dim = g.y_dim = g.z_dim = g.t_dim = -1;
    const std::string_view name = zor::detail::view(file);
    s->name = std::string(name);
    s->stdio = FILE_is_stdio(s->name.c_str()) == 1;
    s->pipe = !name.empty() && name[0] == '|';
    // A device never ends (/dev/zero, /dev/urandom) and opening some acts on
    // them: refused for reading before anything is opened or read, whatever
    // the type, and again once open in case the name changed in between.
    const bool named_file = access == 0 && !s->stdio && !s->pipe;
    auto refuse_device = [&] {
        MESS_print(zor::kind::kError, "GRD_open: Not a grid file (a device): %s\n",
                   zor::detail::printable(name).c_str());
        return -1;
    };
    if (named_file && FILE_is_device(s->name.c_str())) return refuse_device();
    int want = *type;
    if (s->stdio && want != GRD_TYPE_TEXT && want != GRD_TYPE_BINARY && want != GRD_TYPE_GRIB)
        want = GRD_TYPE_TEXT;
    if (want == GRD_TYPE_UNKNOWN) {
        if (access != 0) return -1;
        want = impl_GRD_chktype(s->name.c_str());
        if (want < 0) return -1;
    }
    if (is_stream_type(want)) {
        // Index files and bulletins are read only.
        if (access == 1 && (want == GRD_TYPE_INDEX || want == GRD_TYPE_BULL)) return -1;
        s->stream = zor::files_priv::Stream::open(s->name.c_str(), access == 0 ? "r" : "w");
        FILE* f = s->stream.get();
        if (f == nullptr) return -1;
        struct stat st;
        if (named_file && ::fstat(fileno(f), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
            return refuse_device();
        g.file = f;
        g.hfile = nullptr;
        g.type = want;
        g.fd = 1;
        if (is_text_type(want) || want == GRD_TYPE_BULL) {
            if (access == 0) s->rd.attach(f);
        }
    } else if (want == GRD_TYPE_CDF) {
        if (s->stdio || s->pipe) return -1;
        g.type = want;
        if (cdf_open(*s, s->name.c_str(), access) != 0) return -1;
    } else {
        return -1;
    }
    *type = want;
    m.slots[idx] = std::move(s);
    m.writing[idx] = access == 1;
    return idx;
}

int GRD_use_hdr_file(int flag) {
    mod().use_hdrfile = flag != 0;
    return 0;
}

static int impl_GRD_set_format(const char* format) {
    const std::string_view f = zor::detail::view(format);
    if (!f.empty() && !zor::detail::one_real_format(f)) {
        MESS_print(zor::kind::kWarn, "GRD_set_format: Bad value format: %s\n", zor::detail::printable(f).c_str());
        return 0;
    }
    mod().format = std::string(f);
    return 0;
}

static int impl_GRD_getinfo(int grd_fd, GRD_info* info) {
    Slot* s = slot(grd_fd);
    if (s == nullptr || info == nullptr) return -1;
    PosScope scope(*s);
    info->grid_type = 0;
    switch (s->gf.type) {
    case GRD_TYPE_OLD:
    case GRD_TYPE_TEXT:
    case GRD_TYPE_BINARY:
    case GRD_TYPE_INDEX:
        return text_getinfo(*s, info);
    case GRD_TYPE_BULL:
        return bull_getinfo(*s, info);
    case GRD_TYPE_CDF:
        return cdf_getinfo(*s, info);
    case GRD_TYPE_GRIB:
        return grib_getinfo(grd_fd, *s, info);
    default:
        return -1;
    }
}

static int impl_GRD_putinfo(int grd_fd, GRD_info* info) {
    Slot* s = slot(grd_fd);
    if (s == nullptr) return -1;
    GRD_file& g = s->gf;
    switch (g.type) {
    case GRD_TYPE_OLD:
    case GRD_TYPE_GRIB:
    case GRD_TYPE_BULL:
        return 0;
    case GRD_TYPE_TEXT:
    case GRD_TYPE_BINARY:
        if (g.file == nullptr || std::fputs("ZORGRID\n", g.file) == EOF) return -1;
        return 0;
    case GRD_TYPE_CDF:
        if (info == nullptr) return -1;
        return cdf_putinfo(*s, info);
    default:
        return -1;
    }
}

// The reader of the slot's type, on the report it is given.
static int read_by_type(int grd_fd, Slot& s, GRD_report* grd, int rep_type, int* grdnum) {
    switch (s.gf.type) {
    case GRD_TYPE_OLD:
    case GRD_TYPE_TEXT:
    case GRD_TYPE_BINARY:
    case GRD_TYPE_INDEX:
    case GRD_TYPE_BULL:
        if (s.gf.file == nullptr) return -1;
        return text_sequence(s, grd, rep_type, grdnum);
    case GRD_TYPE_CDF:
        return cdf_read(s, grd, rep_type, grdnum);
    case GRD_TYPE_GRIB:
        return grib_read(grd_fd, s, grd, rep_type, grdnum);
    default:
        return -1;
    }
}

// The readers fill a copy of the caller's report (its description as the
// caller left it, no values array) and the copy replaces the caller's only
// when the read succeeds: after -1 the caller finds the report exactly as it
// was, whatever the reader had filled in before it gave up. On success the
// caller's old values array goes as a read in place would have let it go:
// replaced when values were read, released by a description-only read of a
// text grid or a bulletin (their records start from nothing), kept by one
// of GRIB or netCDF.
static int impl_GRD_read(int grd_fd, GRD_report* grd, int rep_type, int* grdnum) {
    Slot* s = slot(grd_fd);
    if (s == nullptr || grd == nullptr || grdnum == nullptr) return -1;
    PosScope scope(*s);
    // Owns the copy's values until they are handed over.
    struct Fresh {
        GRD_report r;
        ~Fresh() { free_values(&r); }
    } fresh{*grd};
    fresh.r.grid = nullptr;
    const int res = read_by_type(grd_fd, *s, &fresh.r, rep_type, grdnum);
    if (res < 0) return res;
    const int type = s->gf.type;
    if (fresh.r.grid != nullptr || is_text_type(type) || type == GRD_TYPE_BULL) free_values(grd);
    float* const kept = grd->grid;
    *grd = fresh.r;
    if (fresh.r.grid == nullptr) grd->grid = kept;
    fresh.r.grid = nullptr;
    return res;
}

// A record written to a stream is flushed before the write counts, so that a
// file that cannot take it fails this write, with an error, and not later.
static int impl_GRD_write(int grd_fd, GRD_report* grd, int rep_type, int grdnum) {
    (void)rep_type;
    Slot* s = slot(grd_fd);
    if (s == nullptr || grd == nullptr || grd->grid == nullptr) return -1;
    FILE* f = s->gf.file;
    errno = 0;
    int res;
    switch (s->gf.type) {
    case GRD_TYPE_OLD:
    case GRD_TYPE_TEXT:
    case GRD_TYPE_BINARY:
        res = text_write(*s, grd);
        break;
    case GRD_TYPE_CDF:
        return cdf_write(*s, grd, grdnum);
    case GRD_TYPE_GRIB:
        res = grib_write(*s, grd);
        break;
    default:
        return -1;
    }
    if (f == nullptr) return -1;
    if (res == 0 && std::fflush(f) != 0) res = -1;
    if (res != 0 && std::ferror(f)) write_failed("GRD_write", *s, errno);
    return res;
}

static int impl_GRD_rewind(int grd_fd) {
    if (grd_fd < 0 || grd_fd >= GRD_MAX_FILES) return -1;
    Slot* s = slot(grd_fd);
    if (s == nullptr) return -1;
    rewind_slot(*s);
    mod().last_pos = 0;
    return 0;
}

static int impl_GRD_close(int grd_fd) {
    if (grd_fd < 0 || grd_fd >= GRD_MAX_FILES) return -1;
    Module& m = mod();
    auto& p = m.slots[grd_fd];
    if (!p) return 0;
    const int type = p->gf.type;
    const bool written = m.writing[grd_fd];
    // What the last writes left in the buffer reaches the file now.
    bool ok = close_slot(*p);
    if (!ok && written && type != GRD_TYPE_CDF) write_failed("GRD_close", *p, errno);
    p.reset();
    m.writing[grd_fd] = false;
    if (!is_stream_type(type) && type != GRD_TYPE_CDF) return -1;
    return ok || !written ? 0 : -1;
}

static int impl_GRD_setpos(int grd_fd, long offset, int grdnum) {
    Slot* s = slot(grd_fd);
    if (s == nullptr || s->gf.type != GRD_TYPE_GRIB || s->gf.file == nullptr) return 1;
    if (offset >= 0) ::fseeko(s->gf.file, static_cast<off_t>(offset), SEEK_SET);
    s->next = offset;
    s->next_field = false;
    s->cont = false;
    s->gf.num = grdnum;
    return 1;
}

long GRD_get_pos(void) { return static_cast<long>(mod().last_pos); }

static int impl_GRD_get_header(int grd_fd, char* buffer) {
    Slot* s = slot(grd_fd);
    if (s == nullptr || buffer == nullptr) return -1;
    std::memset(buffer, 0, 160);
    FILE* f = s->gf.file;
    if (f == nullptr || s->stdio) return 0;
    const off_t pos = s->cur;  // this file's record, whatever was read since
    if (is_text_type(s->gf.type) || s->gf.type == GRD_TYPE_BULL) {
        s->rd.seek(pos);
        s->rd.read(buffer, 160);
        s->rd.seek(pos);
    } else {
        ::fseeko(f, pos, SEEK_SET);
        const std::size_t n = std::fread(buffer, 1, 160, f);
        (void)n;
        ::fseeko(f, pos, SEEK_SET);
    }
    return 0;
}

// The entry points: nothing thrown inside (a failed allocation of a C++
// container) crosses into a C caller.
int GRD_open(const char* file, int access, int* type) {
    return guarded("GRD_open", [&] { return impl_GRD_open(file, access, type); });
}

int GRD_set_format(const char* format) {
    return guarded("GRD_set_format", [&] { return impl_GRD_set_format(format); });
}

int GRD_getinfo(int grd_fd, GRD_info* info) {
    return guarded("GRD_getinfo", [&] { return impl_GRD_getinfo(grd_fd, info); });
}

int GRD_putinfo(int grd_fd, GRD_info* info) {
    return guarded("GRD_putinfo", [&] { return impl_GRD_putinfo(grd_fd, info); });
}

int GRD_read(int grd_fd, GRD_report* grd, int rep_type, int* grdnum) {
    return guarded("GRD_read", [&] { return impl_GRD_read(grd_fd, grd, rep_type, grdnum); });
}

int GRD_write(int grd_fd, GRD_report* grd, int rep_type, int grdnum) {
    return guarded("GRD_write", [&] { return impl_GRD_write(grd_fd, grd, rep_type, grdnum); });
}

int GRD_chktype(const char* file) {
    return guarded("GRD_chktype", [&] { return impl_GRD_chktype(file); });
}

int GRD_rewind(int grd_fd) {
    return guarded("GRD_rewind", [&] { return impl_GRD_rewind(grd_fd); });
}

int GRD_close(int grd_fd) {
    return guarded("GRD_close", [&] { return impl_GRD_close(grd_fd); });
}

// Answers 1 whatever happens, as it always has.
int GRD_setpos(int grd_fd, long offset, int grdnum) {
    return guarded("GRD_setpos", 1, [&] { return impl_GRD_setpos(grd_fd, offset, grdnum); });
}

int GRD_get_header(int grd_fd, char* buffer) {
    return guarded("GRD_get_header", [&] { return impl_GRD_get_header(grd_fd, buffer); });
}

GRD_file* GRD_get_gfile(int grd_fd) {
    Slot* s = slot(grd_fd);
    return s ? &s->gf : nullptr;
}

}  // extern "C"

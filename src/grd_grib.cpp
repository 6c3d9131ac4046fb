// GRIB files in the grid layer: steps through the messages (and the fields
// of edition 2 messages that carry several), drives the framing and the
// section decoders, and describes grids from a header index file when one
// is open.  The stream is left at the start of the current message after
// every read; the position of the next grid is remembered.
#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "entry_priv.h"
#include "grd_priv.h"
#include "grib_priv.h"
#include "zor_internal.h"

namespace zor::grd {
bool use_hdrfile();
}

namespace zor::grd {
namespace {

using zor::detail::copy_bounded;
using zor::kind::kDebug;
using zor::kind::kError;
using zor::kind::kWarn;

// A decoder's result below 1 is a failure of the read: "grid too large" and
// "no memory" (0) as much as a short read (-1).
int failed(int r) { return r < 1; }

// read_one found no further message: the end of the file. A message found
// and refused gives -1 instead, and still counts as a grid.
constexpr int kNoMessage = -2;

// The fields of an edition 2 message from the stream's position on, up to
// and including the first data section (the framing refuses a section that
// runs past the message's end, and the walk stops there).  A
// field that a decoder refuses is walked to its end all the same, so that a
// further field of the message is still found (-1 then, with s.cont set).
int read_ed2(int fd, Slot& s, FILE* f, GRD_report* grd, int rep_type) {
    const bool desc_only = rep_type == 1 || rep_type == 2;
    bool found = false;
    bool refused = false;
    s.cont = false;
    while (GRIB_read_section(fd) == 1) {
        const int sect = GRIB_get_sect();
        const long slen = GRIB_get_slen();
        MESS_print(kDebug, "SECT: %d %ld\n", sect, slen);
        const off_t start = ::ftello(f) - 5;
        int r = 1;
        switch (refused ? 0 : sect) {
        case 1:
            r = GRIB_IDS(fd, grd);
            break;
        case 3:
            r = GRIB_GDS(fd, grd);
            break;
        case 4:
            r = GRIB_PDS(fd, grd);
            break;
        case 5:
            r = GRIB_DRS(fd, grd);
            break;
        case 6:
            // Read for a description too: a later field may reuse the map.
            GRIB_BMS(fd);
            break;
        case 7:
            if (!desc_only) r = GRIB_DS(fd, grd);
            break;
        default:
            break;
        }
        if (failed(r)) refused = true;
        // Whatever a decoder read, the next section starts where this one ends.
        if (::fseeko(f, start + slen, SEEK_SET) != 0) return -1;
        // The field ends with its data section, whether or not it was refused
        // before it: what follows may be the message's next field.
        if (sect == 7) {
            found = true;
            break;
        }
    }
    if (!found) {
        if (refused) return -1;
        MESS_print(kError, "No product found\n");
        // A message whose sections broke off before its end section is
        // unreadable, not merely empty.
        return GRIB_get_sect() == -1 ? 1 : -1;
    }
    // A further field follows when the next section is not the end section.
    const off_t here = ::ftello(f);
    s.cont = false;
    if (GRIB_read_section(fd) == 1 && GRIB_get_sect() < 8 && GRIB_get_sect() > 0) {
        s.cont = true;
        s.pcont = ::ftello(f) - 5;
        if (s.pcont <= here - 1) s.cont = false;
    }
    return refused ? -1 : 0;
}

int read_ed1(int fd, GRD_report* grd, int rep_type) {
    if (failed(GRIB_PDB(fd, grd))) return -1;
    if (failed(GRIB_GDB(fd, grd))) return -1;
    if (rep_type == 1 || rep_type == 2) return 0;
    if (failed(GRIB_BMB(fd))) return -1;
    if (failed(GRIB_BDB(fd, grd))) return -1;
    return 0;
}

// One grid at pos: a message (its heading first) or a further field of the
// message read before.  Sets s.cur/s.next; the stream ends at s.cur.
// Returns the decoders' result, -1 for a grid refused (s.next is then the
// grid after it) or kNoMessage when no message is left.
int read_one(int fd, Slot& s, GRD_report* grd, int rep_type, off_t pos, bool field) {
    FILE* f = s.gf.file;
    if (::fseeko(f, pos, SEEK_SET) != 0) return -1;
    int result;
    if (field) {
        s.cur = pos;
        s.cur_field = true;
        result = read_ed2(fd, s, f, grd, rep_type);
        // A refused field still leads on to the one after it.
        if (s.cont) {
            s.next = s.pcont;
            s.next_field = true;
        } else {
            s.next = s.next_msg;
            s.next_field = false;
        }
    } else {
        off_t start = pos;
        off_t next;
        for (;;) {
            start = ::ftello(f);
            if (GRIB_header(fd) != 1) {
                ::fseeko(f, start, SEEK_SET);
                return kNoMessage;
            }
            const off_t after = ::ftello(f);
            next = GRIB_next(fd, 0);
            ::fseeko(f, after, SEEK_SET);
            // A length that cannot be right: search on from after the magic,
            // never back or onto the same message.
            if (next <= start || next <= after) {
                MESS_print(kWarn, "GRD_read: Bad GRIB message at %lld\n", static_cast<long long>(start));
                continue;
            }
            if (GRIB_get_type() == 'R') {  // BUFR carries no grid
                ::fseeko(f, next, SEEK_SET);
                continue;
            }
            break;
        }
        s.cur = start;
        s.cur_field = false;
        s.next_msg = next;
        s.cont = false;
        if (GRIB_get_version() == 2) result = read_ed2(fd, s, f, grd, rep_type);
        else result = read_ed1(fd, grd, rep_type);
        if (s.cont) {
            s.next = s.pcont;
            s.next_field = true;
        } else {
            s.next = next;
            s.next_field = false;
        }
    }
    ::fseeko(f, s.cur, SEEK_SET);
    return result;
}

// The description of a header index line ("/ GRIB2 S7 M96 ...", or the older
// "/ model type time ltype level var" and "/ source:model type ...").
void describe_from_index(Slot& s, GRD_report* grd) {
    const std::string& t = s.hdr_text;
    grd->version = 1;
    grd->source = s.gf.grid == zor::grib::kGridEcmwfEdition0 ? zor::grib::kCentreEcmwf : zor::grib::kCentreNcep;
    grd->model = grd->type = grd->time = grd->ltype = grd->level = grd->var = 0;
    grd->units[0] = '\0';
    const std::size_t g = t.find("/ GRIB");
    if (g != std::string::npos) {
        const char* p = t.c_str() + g + 6;
        char* stop = nullptr;
        const long ed = std::strtol(p, &stop, 10);
        if (stop != p) grd->version = static_cast<int>(ed);
        p = stop;
        while (*p) {
            while (*p == ' ' || *p == '\t') ++p;
            if (!*p) break;
            const char letter = *p++;
            const long v = std::strtol(p, &stop, 10);
            if (stop == p) {
                while (*p && *p != ' ' && *p != '\t') ++p;
                continue;
            }
            p = stop;
            const int iv = static_cast<int>(v);
            switch (letter) {
            case 'S': grd->source = iv; break;
            case 'M': grd->model = iv; break;
            case 'G': grd->type = iv; break;
            case 'T': grd->time = iv; break;
            case 'L': grd->ltype = iv; break;
            case 'H': grd->level = iv; break;
            case 'V': grd->var = iv; break;
            default: break;
            }
        }
    } else {
        const std::size_t slash = t.find('/');
        if (slash != std::string::npos) {
            const char* p = t.c_str() + slash + 1;
            int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, h = 0;
            if (std::sscanf(p, "%d:%d %d %d %d %d %d", &a, &b, &c, &d, &e, &f, &h) == 7) {
                grd->source = a;
                grd->model = b;
                grd->type = c;
                grd->time = d;
                grd->ltype = e;
                grd->level = f;
                grd->var = h;
            } else if (std::sscanf(p, "%d %d %d %d %d %d", &a, &b, &c, &d, &e, &f) == 6) {
                grd->model = a;
                grd->type = b;
                grd->time = c;
                grd->ltype = d;
                grd->level = e;
                grd->var = f;
            }
        }
    }
    DOM_init(&grd->domain);
    GRIB_set_domain(grd->type, &grd->domain);
    grd->date = s.gf.date;
    char label[VAR_LABEL_SIZE];
    DATE_make_label(&grd->date, label);
    copy_bounded(grd->datim, sizeof grd->datim, label);
    GRIB_units(grd);
    VAR_make_datatype(grd->time, grd->ltype, grd->level, grd->var, grd->units, label);
    copy_bounded(grd->info, sizeof grd->info, label);
}

// Moves the index to line want (1 the first); false past its end.
bool index_line(Slot& s, int want) {
    FILE* h = s.gf.hfile;
    if (want < 1) return false;
    if (want < s.hdr_num || s.hdr_num == 0) {
        std::rewind(h);
        s.hdr_num = 0;
    }
    char text[129];
    while (s.hdr_num < want) {
        long long off = 0;
        text[0] = '\0';
        const int n = std::fscanf(h, "%lld %128[^\n]", &off, text);
        if (n < 1 || off < 0) return false;
        // The rest of a longer line belongs to no other entry.
        int c;
        while ((c = std::fgetc(h)) != EOF && c != '\n') {
        }
        ++s.hdr_num;
        s.hdr_off = static_cast<off_t>(off);
        s.hdr_text = text;
    }
    return true;
}

}  // namespace

void grib_rewind(Slot& s) {
    if (s.gf.file) ::fseeko(s.gf.file, 0, SEEK_SET);
    if (s.gf.hfile) std::rewind(s.gf.hfile);
    s.hdr_num = 0;
    s.hdr_off = -1;
    s.cur = 0;
    s.next = -1;
    s.cont = false;
    s.cur_field = s.next_field = false;
}

int grib_read(int fd, Slot& s, GRD_report* grd, int rep_type, int* grdnum) {
    GRD_file& g = s.gf;
    FILE* f = g.file;
    if (f == nullptr) return -1;
    const int want = *grdnum;
    if (g.hfile != nullptr) {
        // Through the index: each line names one message.
        if (!index_line(s, want < 1 ? 1 : want)) {
            *grdnum = g.num;
            return -1;
        }
        g.num = static_cast<int>(s.hdr_num);
        *grdnum = g.num;
        if (rep_type == 1 || rep_type == 2) {
            s.cur = s.hdr_off;
            s.next = -1;
            describe_from_index(s, grd);
            return 0;
        }
        const int r = read_one(fd, s, grd, rep_type, s.hdr_off, false);
        return r < 0 ? -1 : r;
    }
    if (want < g.num) {
        grib_rewind(s);
        g.num = 0;
    }
    if (want == g.num && g.num > 0) {
        const int r = read_one(fd, s, grd, rep_type, s.cur, s.cur_field);
        *grdnum = g.num;
        return r < 0 ? -1 : r;
    }
    off_t pos = s.next >= 0 ? s.next : (g.num == 0 ? 0 : -1);
    bool field = s.next >= 0 && s.next_field;
    if (pos < 0) {
        *grdnum = g.num;
        return -1;
    }
    // Grids before the asked one are read for their description only; a
    // refused one counts as read, so that numbers stay those of the file.
    while (g.num + 1 < want) {
        if (read_one(fd, s, grd, 1, pos, field) == kNoMessage) {
            *grdnum = g.num;
            return -1;
        }
        ++g.num;
        pos = s.next;
        field = s.next_field;
    }
    const int r = read_one(fd, s, grd, rep_type, pos, field);
    if (r != kNoMessage) ++g.num;
    *grdnum = g.num;
    return r < 0 ? -1 : r;
}

int grib_getinfo(int grd_fd, Slot& s, GRD_info* info) {
    FILE* f = s.gf.file;
    if (f == nullptr) return -1;
    // The summary looks at the first message only: the message being read
    // stays framed, and reading goes on where it was.
    const zor::grib::FrameKeeper keep(grd_fd);
    ::fseeko(f, 0, SEEK_SET);
    if (GRIB_header(grd_fd) != 1) {
        ::fseeko(f, 0, SEEK_SET);
        return -1;
    }
    const int r = GRIB_get_info(grd_fd, info);
    info->grid_type = 0;
    ::fseeko(f, 0, SEEK_SET);
    if (r != 0) return -1;
    copy_bounded(s.gf.datim, sizeof s.gf.datim, info->datim);
    s.gf.date = info->date;
    return 0;
}

int grib_write(Slot& s, const GRD_report* grd) {
    if (s.gf.file == nullptr || grd->source <= 0) return -1;
    const std::size_t n = static_cast<std::size_t>(grd->source);
    if (std::fwrite(grd->grid, 1, n, s.gf.file) != n) return -1;
    return 0;
}

}  // namespace zor::grd

using namespace zor::grd;

extern "C" int GRD_hdr_open(int grd_fd, const char* file) {
    // Nothing here allocates beyond the stream itself.
    Slot* s = slot(grd_fd);
    if (!use_hdrfile() || s == nullptr || s->gf.type != GRD_TYPE_GRIB || file == nullptr || file[0] == '\0')
        return -1;
    FILE* h = FILE_open(file, "r");
    if (h == nullptr || h == stdin) return -1;
    if (s->gf.hfile) std::fclose(s->gf.hfile);
    s->gf.hfile = h;
    s->hdr_num = 0;
    s->hdr_off = -1;
    return 0;
}

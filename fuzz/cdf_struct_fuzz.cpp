// Fuzz target: the netCDF readers of grid files and upper-air files on
// files built from the fuzz input through the netCDF library. Starting from
// one of the package's layouts (the own grid layout, the foreign grid
// layouts, the upper-air station and report forms), the input chooses the
// format version, each dimension's length, each variable's type and shape
// (dimensions dropped, repeated, swapped or replaced), the attributes' types
// and the values written. With the top bit of the first byte set, a few
// bytes of the finished file are then overwritten at offsets the input
// chooses, mostly inside the header. The file is read through GRD_open,
// GRD_getinfo and GRD_read, and UPA_open, UPA_getinfo and UPA_read; every
// text of a record read must stay terminated inside its field.
#include <netcdf.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "cdf_priv.h"
#include "zorgrd.h"
#include "zorupa.h"

namespace {

// The fuzz input read as a stream of choices; zeros once it runs out.
class Bytes {
public:
    Bytes(const uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    // Each call takes one input byte; past the end it yields 0 without advancing, so every choice
    // made after the input runs out takes its zero branch.
    unsigned byte() { return i_ < n_ ? d_[i_++] : 0; }
    // Picks from 0..n-1 by one byte modulo n, e.g. byte 200 with n 12 gives 8; n of 0 gives 0
    // without taking a byte, so a pick from an empty vector never divides by zero.
    unsigned below(unsigned n) { return n ? byte() % n : 0; }
    // Roughly in256 chances in 256; once the input is spent byte() is 0, so any nonzero in256 then
    // always yields true.
    bool chance(unsigned in256) { return byte() < in256; }
    std::size_t left() const { return n_ - i_; }

private:
    const uint8_t* d_;
    std::size_t n_;
    std::size_t i_ = 0;
};

struct Dim {
    const char* name;
    // Dimension 0 is the unlimited record dimension in the grid and upper-air layouts; mutate may
    // add one to the foreign layout.
    int size;  // 0: unlimited
};
struct Var {
    const char* name;
    nc_type type;
    // Every index must lie below dims.size(); mutate keeps this by drawing replacements from
    // 0..nd-1.
    std::vector<int> dims;  // indices into the layout's dimensions
};
struct Att {
    int var;  // index into the layout's variables, -1 global
    const char* name;
    const char* text;  // its text value; numeric attributes use num
    double num;
};
struct Layout {
    std::vector<Dim> dims;
    std::vector<Var> vars;
    std::vector<Att> atts;
};

// The own grid layout: records along the unlimited "grid" dimension, with texts sized by
// "string_len".
Layout own_grid() {
    Layout l;
    l.dims = {{"grid", 0}, {"x", 3}, {"y", 2}, {"string_len", 50}};
    l.vars = {{"values", NC_FLOAT, {0, 1, 2}}, {"x_coord", NC_FLOAT, {0, 1, 2}}, {"proj", NC_SHORT, {0}},
              {"lat1", NC_FLOAT, {0}},         {"lon1", NC_FLOAT, {0}},         {"dx", NC_FLOAT, {0}},
              {"datim", NC_CHAR, {0, 3}},      {"info", NC_CHAR, {0, 3}},       {"model", NC_SHORT, {0}},
              {"type", NC_SHORT, {0}},         {"nx", NC_SHORT, {0}},           {"ny", NC_SHORT, {0}}};
    // Attributes with a null text are numeric; build writes num through a type it draws from the
    // input.
    l.atts = {{-1, "source", "ZOR", 0}, {-1, "version", "1.0", 0}, {-1, "grid_type", nullptr, 0},
              {-1, "year", nullptr, 2026}, {-1, "month", nullptr, 12}, {-1, "day", nullptr, 13},
              {-1, "hour", nullptr, 12}};
    return l;
}

Layout foreign_grid() {
    Layout l;
    l.dims = {{"lon", 4}, {"lat", 3}, {"level", 2}, {"frtime", 2}, {"rtime", 1}, {"reftime_len", 16}};
    l.vars = {{"lat", NC_FLOAT, {1}},         {"lon", NC_FLOAT, {0}},         {"level", NC_FLOAT, {2}},
              {"frtime", NC_FLOAT, {3}},      {"grib_model", NC_INT, {}},     {"grib_center", NC_INT, {}},
              {"reftime", NC_CHAR, {5}},      {"T", NC_FLOAT, {3, 2, 1, 0}},  {"gpt_hgt", NC_FLOAT, {3, 1, 0}},
              {"Ptrop", NC_DOUBLE, {1, 0}},   {"year", NC_INT, {}},           {"hour", NC_INT, {}}};
    l.atts = {{-1, "title", "NMC Early Trop", 0}, {7, "units", "degK", 0}, {8, "units", "gp m", 0},
              {9, "units", "Pa", 0}};
    return l;
}

// station picks the record dimension's name and the lower-case or upper-case level variable names.
Layout upper_air(bool station) {
    Layout l;
    l.dims = {{station ? "station" : "report", 0}, {"mant_level", 25}, {"sigt_level", 6}, {"sigw_level", 5},
              {"string_len", 11}};
    l.vars = {{"id", NC_CHAR, {0, 4}},      {"region", NC_CHAR, {0, 4}}, {"idn", NC_INT, {0}},
              {"num_mant", NC_INT, {0}},    {"num_sigt", NC_INT, {0}},   {"num_sigw", NC_INT, {0}},
              {"lat", NC_FLOAT, {0}},       {"lon", NC_FLOAT, {0}},
              {station ? "p_man" : "P_man", NC_FLOAT, {0, 1}},   {station ? "t_man" : "T_man", NC_FLOAT, {0, 1}},
              {station ? "p_sigt" : "P_sigt", NC_FLOAT, {0, 2}}, {station ? "z_sigw" : "Z_sigw", NC_FLOAT, {0, 3}},
              {station ? "spd_sigw" : "SPD_sigw", NC_FLOAT, {0, 3}}};
    l.atts = {{-1, "version", "2.0", 0}, {-1, "filetime", "12Z 13 DEC 26", 0}, {-1, "yymmddhh", "26121312", 0}};
    return l;
}

// The first six are the classic types; pick_type reaches the last five only for 64-bit data files.
const nc_type kTypes[] = {NC_BYTE, NC_CHAR,   NC_SHORT, NC_INT,   NC_FLOAT,
                          NC_DOUBLE, NC_UBYTE, NC_USHORT, NC_UINT, NC_INT64, NC_UINT64};

nc_type pick_type(Bytes& in, bool cdf5) { return kTypes[in.below(cdf5 ? 11 : 6)]; }

// The layout changed as the input says.
void mutate(Layout& l, Bytes& in, bool cdf5) {
    // Records whether a size-0 dimension already exists, so step 337 adds a second one only when
    // there was none.
    bool unlimited = false;
    for (Dim& d : l.dims) {
        if (d.size == 0) unlimited = true;
        // One chance in four to give a dimension a fixed size of 1 to 12.
        if (in.chance(64)) d.size = static_cast<int>(in.below(12)) + 1;
    }
    if (!unlimited && in.chance(32)) l.dims[in.below(l.dims.size())].size = 0;
    const int nd = static_cast<int>(l.dims.size());
    for (Var& v : l.vars) {
        if (in.chance(48)) v.type = pick_type(in, cdf5);
        // Four of the eight cases leave the shape unchanged.
        switch (in.below(8)) {
        case 0:
            if (!v.dims.empty()) v.dims.erase(v.dims.begin() + in.below(v.dims.size()));
            break;
        case 1:
            if (!v.dims.empty()) v.dims.push_back(v.dims[in.below(v.dims.size())]);  // repeated
            break;
        case 2:
            if (v.dims.size() > 1) std::swap(v.dims[0], v.dims[v.dims.size() - 1]);
            break;
        case 3:
            // A dimension is replaced by any of the layout's dimensions; a scalar gains one
            // instead.
            if (!v.dims.empty()) v.dims[in.below(v.dims.size())] = static_cast<int>(in.below(nd));
            else v.dims.push_back(static_cast<int>(in.below(nd)));
            break;
        default:
            break;
        }
    }
    for (Att& a : l.atts) {
        if (in.chance(64)) {
            // Half become numeric, half the text "2"; num is a signed byte, e.g. 0xF6 gives -10,
            // scaled by 1e20 one time in eight.
            a.text = in.chance(128) ? nullptr : "2";
            a.num = static_cast<double>(static_cast<int8_t>(in.byte())) * (in.chance(32) ? 1e20 : 1);
        }
    }
}

// Writes the layout; false when the library refuses it.
bool build(const Layout& l, Bytes& in, const char* path, int mode) {
    int id;
    // NC_CLOBBER replaces what the previous input left at the same path.
    if (nc_create(path, NC_CLOBBER | mode, &id) != NC_NOERR) return false;
    const bool cdf5 = (mode & NC_64BIT_DATA) != 0;
    std::vector<int> dim_ids;
    for (const Dim& d : l.dims) {
        int did = -1;
        // A refused dimension keeps id -1, so nc_def_var fails for every variable using it and
        // that variable is skipped below.
        nc_def_dim(id, d.name, d.size == 0 ? NC_UNLIMITED : static_cast<size_t>(d.size), &did);
        dim_ids.push_back(did);
    }
    std::vector<int> var_ids;
    for (const Var& v : l.vars) {
        std::vector<int> dims;
        for (int k : v.dims) dims.push_back(dim_ids[static_cast<std::size_t>(k)]);
        int vid = -1;
        // vid -1 marks a variable the library refused; its attributes and values are skipped.
        if (nc_def_var(id, v.name, v.type, static_cast<int>(dims.size()), dims.data(), &vid) != NC_NOERR) vid = -1;
        var_ids.push_back(vid);
    }
    for (const Att& a : l.atts) {
        const int var = a.var < 0 ? NC_GLOBAL : var_ids[static_cast<std::size_t>(a.var)];
        // Global attributes are always tried; those of refused variables are dropped.
        if (a.var >= 0 && var < 0) continue;
        if (a.text) nc_put_att_text(id, var, a.name, std::strlen(a.text), a.text);
        else nc_put_att_double(id, var, a.name, pick_type(in, cdf5) == NC_CHAR ? NC_SHORT : pick_type(in, cdf5), 1, &a.num);
    }
    // On refusal the file is closed and no reader sees it.
    if (nc_enddef(id) != NC_NOERR) {
        nc_close(id);
        return false;
    }
    // Zero to three records, shared by every variable of this file.
    const size_t nrec = in.below(4);
    for (std::size_t i = 0; i < l.vars.size(); ++i) {
        const int vid = var_ids[i];
        if (vid < 0) continue;
        int nvd = 0;
        int vd[NC_MAX_VAR_DIMS];
        nc_inq_var(id, vid, nullptr, nullptr, &nvd, vd, nullptr);
        size_t start[NC_MAX_VAR_DIMS] = {0}, count[NC_MAX_VAR_DIMS];
        size_t total = 1;
        int unlim = -1;
        nc_inq_unlimdim(id, &unlim);
        for (int k = 0; k < nvd; ++k) {
            size_t len = 0;
            nc_inq_dimlen(id, vd[k], &len);
            // Only a leading unlimited dimension gets nrec; one elsewhere gets 0 and the variable
            // is skipped. Example: "values" over grid, x, y with nrec 2 writes 2 x 3 x 2 = 12
            // values.
            count[k] = vd[k] == unlim ? (k == 0 ? nrec : 0) : len;
            total *= count[k];
        }
        // Bounds the work and input taken per variable.
        if (total == 0 || total > 4096) continue;
        // Goes by the layout's type, the one the variable was defined with.
        if (l.vars[i].type == NC_CHAR) {
            std::string text(total, '\0');
            for (char& c : text) c = static_cast<char>(in.byte());
            nc_put_vara_text(id, vid, start, count, text.data());
        } else {
            std::vector<double> vals(total);
            // One time in sixteen values are scaled far beyond float and integer ranges; otherwise
            // byte 5 gives (5 + 25) x 10 = 300.
            const double scale = in.chance(16) ? 1e31 : 1;
            for (double& v : vals) v = (static_cast<double>(static_cast<int8_t>(in.byte())) + 25) * 10 * scale;
            nc_put_vara_double(id, vid, start, count, vals.data());  // out of range: partly written
        }
    }
    // Errors of the single writes are ignored; only the close decides.
    return nc_close(id) == NC_NOERR;
}

void terminated(const char* s, std::size_t n) {
    // Aborts, and so reports the input, when no terminating zero lies within the n bytes of the
    // field.
    if (strnlen(s, n) >= n) std::abort();
}

void read_grids(const char* path) {
    int type = 0;
    const int fd = GRD_open(path, 0, &type);
    if (fd < 0) return;
    GRD_info info;
    if (GRD_getinfo(fd, &info) == 0) terminated(info.datim, sizeof info.datim);
    GRD_report r{};
    for (int k = 0; k < 8; ++k) {
        // k/2 reads numbers 0 to 3 twice each, first with values, then descriptions only; numbers
        // shift to 1-based unless the file's itype is 0.
        int n = k / 2 + (GRD_get_gfile(fd)->itype == 0 ? 0 : 1);
        if (GRD_read(fd, &r, k % 2 ? 1 : 0, &n) == 0) {
            terminated(r.datim, sizeof r.datim);
            terminated(r.info, sizeof r.info);
            terminated(r.units, sizeof r.units);
            // Values are looked at only on the even passes, where report type 0 asks for them.
            if (k % 2 == 0 && r.grid != nullptr && r.domain.nx > 0 && r.domain.ny > 0) {
                // Every value of the grid is there to be read.
                volatile float sum = 0;
                // Reading through a volatile sum makes each value load, so a short array shows up
                // under the sanitizer.
                for (long i = 0; i < static_cast<long>(r.domain.nx) * r.domain.ny; ++i) sum = sum + r.grid[i];
            }
        }
    }
    // One report serves all eight reads; its grid is freed once, after them.
    std::free(r.grid);
    GRD_close(fd);
}

void read_soundings(const char* path) {
    int type = 0;
    const int fd = UPA_open(path, 0, &type);
    if (fd < 0) return;
    UPA_info info;
    UPA_getinfo(fd, &info);
    terminated(info.datim, sizeof info.datim);
    static UPA_report r;
    for (int k = 0; k < 4; ++k) {
        // Failed reads are skipped; only reports actually read are checked.
        if (UPA_read(fd, &r, k == 3 ? 2 : 30, k % 3) != 0) continue;
        terminated(r.id, sizeof r.id);
        terminated(r.area, sizeof r.area);
        // The level counts must lie within the UPA_MAX bounds, or the report claims more levels
        // than its arrays hold.
        if (r.numman < 0 || r.numman > UPA_MAX_MAN || r.numsig < 0 || r.numsig > UPA_MAX_SIG || r.numwnd < 0 ||
            r.numwnd > UPA_MAX_WND)
            std::abort();
    }
    UPA_close(fd);
}

// A few bytes of the file overwritten, mostly within its first 256.
void mutate_bytes(const char* path, Bytes& in) {
    std::FILE* f = std::fopen(path, "r+b");
    if (f == nullptr) return;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    // Overwrites one to six bytes.
    const unsigned n = 1 + in.below(6);
    // A file of four bytes or less is left as it is, which also keeps span - 4 above zero.
    for (unsigned k = 0; k < n && size > 4; ++k) {
        // Seven times in eight, for a file over 256 bytes, offsets stay in its first 256 bytes,
        // mostly the header.
        const long span = in.chance(224) && size > 256 ? 256 : size;
        // Offsets start at 4, so the first four bytes are never touched; e.g. a 16-bit value of
        // 1000 with span 256 gives 4 + 1000 % 252 = 248.
        const long at = 4 + static_cast<long>((in.byte() << 8 | in.byte()) % static_cast<unsigned>(span - 4));
        std::fseek(f, at, SEEK_SET);
        std::fputc(static_cast<int>(in.byte()), f);
    }
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    MESS_set(0, 0);
    Bytes in(data, size);
    // Bits 0-1 pick the layout, (head >> 2) % 3 the format and bit 7 the byte overwrite; e.g. 0x85
    // gives the foreign grid layout, the classic format, and overwritten bytes.
    const unsigned head = in.byte();
    static const int kModes[] = {0, NC_64BIT_OFFSET, NC_64BIT_DATA};
    const int mode = kModes[(head >> 2) % 3];
    Layout l;
    switch (head & 3) {
    case 0: l = own_grid(); break;
    case 1: l = foreign_grid(); break;
    case 2: l = upper_air(true); break;
    default: l = upper_air(false); break;
    }
    mutate(l, in, mode == NC_64BIT_DATA);
    // The name only; build creates the file and the destructor removes it after the input.
    const zor::fuzz::ScratchFile file;  // made by build
    if (!build(l, in, file.path(), mode)) return 0;
    if (head & 0x80) mutate_bytes(file.path(), in);
    // Both readers see each file, whichever layout it was built from.
    read_grids(file.path());
    read_soundings(file.path());
    return 0;
}

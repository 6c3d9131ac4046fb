// netCDF access layer: a file defined and filled through the layer reads
// back the same; data calls with no file or no variable give the missing
// values; library failures return -1 and never end the process.
#include <netcdf.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "cdf_priv.h"
#include "support.h"
#include "zorcdf.h"
#include "zorgrd.h"
#include "zorupa.h"

namespace {

using zor::test::captured;
using zor::test::read_file;
using zor::test::TempDir;

// Closes whatever the layer has open when a test ends.
struct CdfKeeper {
    ~CdfKeeper() {
        CDF_close();
        CDF_set_fd(-1);
        CDF_print_errors(1);
    }
};

struct Ids {
    int rec, str, lev;
    int f, l, s, b, c, arr;
};

// A small file: 2 records of a float, long, short, byte, text and a
// 3-level float array.
Ids make_file(const std::string& name) {
    Ids d{};
    EXPECT_GE(CDF_open(name.c_str(), 1), 0);
    d.rec = CDF_def_dim("rec", 0);
    d.str = CDF_def_dim("string_len", 11);
    d.lev = CDF_def_dim("lev", 3);
    CDF_set_shape(1, d.rec);
    d.f = CDF_def_float_var("f");
    d.l = CDF_def_long_var("l");
    d.s = CDF_def_short_var("s");
    d.b = CDF_def_byte_var("b");
    CDF_set_shape(2, d.rec, d.str);
    d.c = CDF_def_char_var("c");
    d.arr = CDF_def_var("arr", NC_FLOAT, 2, d.rec, d.lev);
    EXPECT_EQ(0, CDF_put_base_att(d.f, "A float", "K"));
    CDF_put_float_range_att(d.f, -1.5f, 2.5f);
    CDF_put_long_range_att(d.l, 0, 25);
    CDF_put_fill_att(d.arr);
    CDF_put_long_fill_att(d.l, 0);
    CDF_put_glob_att("title", "Test file");
    EXPECT_EQ(0, CDF_end_def());
    for (int r = 0; r < 2; ++r) {
        CDF_set_pos(1, r);
        EXPECT_EQ(0, CDF_put_float(d.f, 1.25f + r));
        EXPECT_EQ(0, CDF_put_long(d.l, 100000L + r));
        EXPECT_EQ(0, CDF_put_short(d.s, static_cast<short>(-7 - r)));
        EXPECT_EQ(0, CDF_put_byte(d.b, static_cast<signed char>(3 + r)));
        EXPECT_EQ(0, CDF_put_str(d.c, "XXXXXXXXXX"));
        EXPECT_EQ(0, CDF_put_str(d.c, r == 0 ? "LAND" : "SHIP"));
        const float a[3] = {1.0f + r, 2.0f + r, 3.0f + r};
        CDF_set_range(2, r, 1, 0, 3);
        EXPECT_EQ(0, CDF_put_float_array(d.arr, a));
    }
    return d;
}

TEST(Cdf, WrittenFileReadsBack) {
    TempDir dir;
    CdfKeeper keep;
    const std::string name = dir / "t.nc";
    make_file(name);
    EXPECT_EQ(0, CDF_close());

    ASSERT_GE(CDF_open(name.c_str(), 0), 0);
    EXPECT_EQ(2, CDF_get_dim_size(-1));  // the records written
    EXPECT_EQ(3, CDF_get_dim_size(CDF_get_dim("lev")));
    EXPECT_EQ(-1, CDF_get_dim("nosuch"));
    EXPECT_EQ(-1, CDF_get_var("nosuch"));
    const int f = CDF_get_var("f"), l = CDF_get_var("l"), s = CDF_get_var("s");
    const int b = CDF_get_var("b"), c = CDF_get_var("c"), arr = CDF_get_var("arr");
    char title[CDF_ATT_MAX];
    EXPECT_EQ(1, CDF_get_glob_att("title", title));  // as the library gives
    EXPECT_STREQ("Test file", title);
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        CDF_set_pos(1, r);
        EXPECT_FLOAT_EQ(1.25f + r, CDF_get_float(f));
        EXPECT_DOUBLE_EQ(1.25 + r, CDF_get_double(f));
        EXPECT_EQ(100000L + r, CDF_get_long(l));
        EXPECT_EQ(3 + r, CDF_get_byte(b));
        EXPECT_EQ(-7 - r, static_cast<int>(CDF_get_double(s)));
        char buf[12];
        EXPECT_EQ(1, CDF_get_str(c, 11, buf));
        EXPECT_STREQ(r == 0 ? "LAND" : "SHIP", buf);
        // The string wrote its terminating zero and nothing after it.
        CDF_set_pos(2, r, 4);
        EXPECT_EQ('\0', CDF_get_char(c));
        CDF_set_pos(2, r, 5);
        EXPECT_EQ('X', CDF_get_char(c));
        float a[3] = {};
        double da[3] = {};
        CDF_set_range(2, r, 1, 0, 3);
        EXPECT_EQ(0, CDF_get_float_array(arr, a));
        EXPECT_EQ(0, CDF_get_double_array(arr, da));
        EXPECT_FLOAT_EQ(3.0f + r, a[2]);
        EXPECT_DOUBLE_EQ(2.0 + r, da[1]);
    }
}

TEST(Cdf, HeaderHoldsNamesTypesAndAttributes) {
    TempDir dir;
    CdfKeeper keep;
    const std::string name = dir / "t.nc";
    make_file(name);
    CDF_close();
    const std::string out = dir / "h.txt";
    ASSERT_EQ(0, std::system(("ncdump -h " + name + " > " + out).c_str()));
    const std::string h = zor::test::read_file(out);
    for (const char* want : {"rec = UNLIMITED ; // (2 currently)", "float f(rec) ;", "int l(rec) ;",
                             "short s(rec) ;", "byte b(rec) ;", "char c(rec, string_len) ;",
                             "float arr(rec, lev) ;", "f:long_name = \"A float\" ;", "f:units = \"K\" ;",
                             "f:valid_range = -1.5f, 2.5f ;", "l:valid_range = 0, 25 ;",
                             "l:_FillValue = 0 ;", "arr:_FillValue = -9999.f ;",
                             ":title = \"Test file\" ;"}) {
        EXPECT_NE(std::string::npos, h.find(want)) << want << "\n" << h;
    }
}

TEST(Cdf, MissingFileOrVariableGivesMissingValues) {
    CdfKeeper keep;
    CDF_set_fd(-1);
    float a[4] = {7, 7, 7, 7};
    char buf[8] = "abc";
    EXPECT_FLOAT_EQ(-9999.0f, CDF_get_float(3));
    EXPECT_DOUBLE_EQ(-9999.0, CDF_get_double(3));
    EXPECT_EQ(-9999, CDF_get_long(3));
    EXPECT_EQ(-1, CDF_get_byte(3));
    EXPECT_EQ(' ', CDF_get_char(3));
    EXPECT_EQ(0, CDF_get_str(3, 5, buf));
    EXPECT_STREQ("abc", buf);  // not touched
    EXPECT_EQ(-1, CDF_get_float_array(3, a));
    EXPECT_FLOAT_EQ(7.0f, a[0]);
    EXPECT_EQ(0, CDF_put_float(3, 1.0f));  // nothing to write to
    EXPECT_EQ(-1, CDF_get_dim("x"));

    TempDir dir;
    make_file(dir / "t.nc");
    CDF_set_pos(1, 0);
    EXPECT_FLOAT_EQ(-9999.0f, CDF_get_float(-1));
    EXPECT_EQ(' ', CDF_get_char(-1));
    EXPECT_EQ(0, CDF_put_str(-1, "LAND"));
    EXPECT_EQ(-1, CDF_get_float_array(-1, a));
    EXPECT_EQ(0, CDF_get_str(-1, 5, buf));
    EXPECT_STREQ("abc", buf);
}

TEST(Cdf, LibraryFailuresReturnAndNeverEnd) {
    TempDir dir;
    CdfKeeper keep;
    // With printing on, every failure is told once with the operation's name.
    CDF_print_errors(1);
    const std::string out = zor::test::captured([&] {
        EXPECT_EQ(-1, CDF_open((dir / "none.nc").c_str(), 0));
    });
    EXPECT_NE(std::string::npos, out.find("CDF_open: ")) << out;
    CDF_print_errors(0);
    EXPECT_EQ("", zor::test::captured([&] { EXPECT_EQ(-1, CDF_open((dir / "none.nc").c_str(), 0)); }));

    const Ids d = make_file(dir / "t.nc");
    // Other access values leave the current file alone.
    const int cur = CDF_open("ignored.nc", 2);
    EXPECT_GE(cur, 0);
    EXPECT_EQ(cur, CDF_open("ignored.nc", 7));
    EXPECT_EQ(d.f, CDF_get_var("f"));
    EXPECT_EQ(-1, CDF_def_dim("late", 3));  // data mode: a library error, not an exit
    // A position of the wrong rank is refused before it can reach past the array.
    float a[3] = {5, 5, 5};
    CDF_set_range(1, 0, 3);
    EXPECT_EQ(-1, CDF_get_float_array(d.arr, a));
    CDF_set_range(3, 0, 1, 0, 3, 0, 100);
    EXPECT_EQ(-1, CDF_get_float_array(d.arr, a));
    EXPECT_FLOAT_EQ(5.0f, a[2]);
    // A record beyond the written ones reads as missing (the fill value).
    CDF_set_pos(1, 50);
    EXPECT_FLOAT_EQ(-9999.0f, CDF_get_float(d.f));
    // A failed open leaves no file current: nothing reaches the one before.
    CDF_print_errors(0);
    EXPECT_EQ(-1, CDF_open((dir / "none.nc").c_str(), 0));
    EXPECT_EQ(-1, CDF_get_var("f"));
    CDF_set_pos(1, 0);
    EXPECT_FLOAT_EQ(-9999.0f, CDF_get_float(d.f));
    EXPECT_EQ(0, CDF_put_float(d.f, 3.0f));  // no file: nothing written
    EXPECT_EQ(-1, CDF_open(nullptr, 1));
    CDF_set_fd(cur);
    CDF_set_pos(1, 0);
    EXPECT_FLOAT_EQ(1.25f, CDF_get_float(d.f));
}

TEST(Cdf, VariableOfMoreDimensionsThanAPositionIsRefused) {
    // A file may give a variable more dimensions than a position holds: a
    // single-value access would read the position past its end.
    TempDir dir;
    CdfKeeper keep;
    const std::string name = dir / "wide.nc";
    int id = -1, var = -1;
    int dims[40];
    ASSERT_EQ(NC_NOERR, nc_create(name.c_str(), NC_CLOBBER, &id));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(NC_NOERR, nc_def_dim(id, ("d" + std::to_string(i)).c_str(), 1, &dims[i]));
    ASSERT_EQ(NC_NOERR, nc_def_var(id, "v", NC_FLOAT, 40, dims, &var));
    ASSERT_EQ(NC_NOERR, nc_enddef(id));
    ASSERT_EQ(NC_NOERR, nc_close(id));
    CDF_print_errors(0);
    ASSERT_GE(CDF_open(name.c_str(), 0), 0);
    const int v = CDF_get_var("v");
    ASSERT_GE(v, 0);
    CDF_set_pos(1, 0);
    EXPECT_FLOAT_EQ(-9999.0f, CDF_get_float(v));
    EXPECT_DOUBLE_EQ(-9999.0, CDF_get_double(v));
    EXPECT_EQ(-9999, CDF_get_long(v));
    EXPECT_EQ(-1, CDF_get_byte(v));
    EXPECT_EQ(' ', CDF_get_char(v));
    EXPECT_EQ(-1, CDF_put_float(v, 1.0f));
}

TEST(Cdf, GlobalAttributeIsCutToItsBuffer) {
    TempDir dir;
    CdfKeeper keep;
    CDF_open((dir / "a.nc").c_str(), 1);
    const std::string longtext(400, 'q');
    CDF_put_glob_att("history", longtext.c_str());
    CDF_end_def();
    char buf[CDF_ATT_MAX + 1];
    buf[CDF_ATT_MAX] = '#';  // the byte past the bound
    EXPECT_EQ(1, CDF_get_glob_att("history", buf));
    EXPECT_EQ(static_cast<std::size_t>(CDF_ATT_MAX - 1), std::strlen(buf));
    EXPECT_EQ('#', buf[CDF_ATT_MAX]);
    char small[6];
    EXPECT_EQ(1, CDF_get_glob_att_n("history", small, sizeof small));
    EXPECT_STREQ("qqqqq", small);
    EXPECT_EQ(-1, CDF_get_glob_att("nosuch", buf));
    EXPECT_STREQ("", buf);
}

TEST(Cdf, NumericGlobalAttributesComeAsText) {
    TempDir dir;
    CdfKeeper keep;
    const std::string f = dir / "n.nc";
    int id;
    ASSERT_EQ(NC_NOERR, nc_create(f.c_str(), NC_CLOBBER, &id));
    const float version = 2.0f;
    const short shorts[3] = {-1, 0, 32767};
    const double pi = 3.25;
    nc_put_att_float(id, NC_GLOBAL, "version", NC_FLOAT, 1, &version);
    nc_put_att_short(id, NC_GLOBAL, "shorts", NC_SHORT, 3, shorts);
    nc_put_att_double(id, NC_GLOBAL, "real", NC_DOUBLE, 1, &pi);
    std::vector<int> many(200, 12345);
    nc_put_att_int(id, NC_GLOBAL, "many", NC_INT, many.size(), many.data());
    nc_close(id);
    ASSERT_GE(CDF_open(f.c_str(), 0), 0);
    char buf[CDF_ATT_MAX + 1];
    const struct {
        const char* name;
        const char* text;
    } rows[] = {{"version", "2"}, {"shorts", "-1 0 32767"}, {"real", "3.25"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(1, CDF_get_glob_att(r.name, buf));
        EXPECT_STREQ(r.text, buf);
    }
    // The length bound holds for numbers too.
    buf[CDF_ATT_MAX] = '#';
    EXPECT_EQ(1, CDF_get_glob_att("many", buf));
    EXPECT_EQ(static_cast<std::size_t>(CDF_ATT_MAX - 1), std::strlen(buf));
    EXPECT_EQ('#', buf[CDF_ATT_MAX]);
    char small[8];
    EXPECT_EQ(1, CDF_get_glob_att_n("many", small, sizeof small));
    EXPECT_STREQ("12345 1", small);
}

// The wide types of the 64-bit data format, the largest unsigned number too.
TEST(Cdf, WideNumericGlobalAttributesComeAsText) {
    TempDir dir;
    CdfKeeper keep;
    const std::string f = dir / "w.nc";
    int id;
    ASSERT_EQ(NC_NOERR, nc_create(f.c_str(), NC_CLOBBER | NC_64BIT_DATA, &id));
    const unsigned long long big[2] = {18446744073709551615ull, 7};
    const long long neg = -9223372036854775807ll;
    const unsigned char ub = 255;
    nc_put_att_ulonglong(id, NC_GLOBAL, "u64", NC_UINT64, 2, big);
    nc_put_att_longlong(id, NC_GLOBAL, "i64", NC_INT64, 1, &neg);
    nc_put_att_uchar(id, NC_GLOBAL, "ubyte", NC_UBYTE, 1, &ub);
    nc_close(id);
    ASSERT_GE(CDF_open(f.c_str(), 0), 0);
    char buf[CDF_ATT_MAX + 1];
    const struct {
        const char* name;
        const char* text;
    } rows[] = {{"u64", "18446744073709551615 7"}, {"i64", "-9223372036854775807"}, {"ubyte", "255"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(1, CDF_get_glob_att(r.name, buf));
        EXPECT_STREQ(r.text, buf);
    }
}

TEST(Cdf, PutStrWarnsWhenItCuts) {
    TempDir dir;
    CdfKeeper keep;
    MESS_set(0, M_WARN);
    CDF_open((dir / "s.nc").c_str(), 1);
    const int rec = CDF_def_dim("rec", 0);
    const int len = CDF_def_dim("string_len", 4);
    CDF_set_shape(2, rec, len);
    const int v = CDF_def_char_var("c");
    CDF_end_def();
    CDF_set_pos(1, 0);
    std::string out = captured([&] { EXPECT_EQ(0, CDF_put_str(v, "abc")); });
    EXPECT_EQ("", out);
    out = captured([&] { EXPECT_EQ(0, CDF_put_str(v, "LAND")); });  // its zero does not fit
    EXPECT_NE(std::string::npos, out.find("CDF_put_str")) << out;
    out = captured([&] { EXPECT_EQ(0, CDF_put_str(v, "LONGER")); });
    EXPECT_NE(std::string::npos, out.find("\"LONGER\" cut to 4")) << out;
    char buf[5];
    CDF_set_pos(1, 0);
    EXPECT_EQ(1, CDF_get_str(v, 4, buf));
    EXPECT_STREQ("LONG", buf);
    MESS_set(0, M_ERROR);
}

// A station-form upper-air file whose "version" is a number is of the
// version it names: its longitudes are read as stored.
TEST(Cdf, UpperAirNumericVersion) {
    TempDir dir;
    const std::string f = dir / "ua.nc";
    {
        int type = 11;
        const int fd = UPA_open(f.c_str(), 1, &type);
        ASSERT_GE(fd, 0);
        UPA_info info{};
        DATE_init(&info.date);
        ASSERT_EQ(0, UPA_putinfo(fd, &info));
        UPA_report r{};
        std::strcpy(r.id, "KPIT");
        r.wmo = 72520;
        r.lat = 40.5f;
        r.lon = -80.2f;
        ASSERT_EQ(0, UPA_write(fd, &r, 30, 0));
        UPA_close(fd);
    }
    // The version attribute rewritten as a number.
    int id;
    ASSERT_EQ(NC_NOERR, nc_open(f.c_str(), NC_WRITE, &id));
    nc_redef(id);
    nc_del_att(id, NC_GLOBAL, "version");
    const double v = 2.0;
    nc_put_att_double(id, NC_GLOBAL, "version", NC_DOUBLE, 1, &v);
    nc_close(id);
    int type = 0;
    const int fd = UPA_open(f.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(11, type);
    UPA_info info;
    UPA_getinfo(fd, &info);
    UPA_report r{};
    ASSERT_EQ(0, UPA_read(fd, &r, 32, 0));
    EXPECT_FLOAT_EQ(-80.2f, r.lon);
    UPA_close(fd);
}

// ---- the layer borrowed by the upper-air files ----

// Writes a station-form upper-air file of one station.
void write_upper_air(const std::string& f) {
    int type = 11;
    const int fd = UPA_open(f.c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    UPA_report r{};
    std::strcpy(r.id, "KPIT");
    r.wmo = 72520;
    ASSERT_EQ(0, UPA_write(fd, &r, 30, 0));
    UPA_close(fd);
}

// Whatever an upper-air call does with netCDF files, succeeding or failing,
// the caller's current file, position and printing are as they were: the
// caller's next call reaches its own file, at its own position, silently.
TEST(Cdf, UpperAirFilesLeaveTheCallersSettingsAsTheyWere) {
    TempDir dir;
    const std::string ua = dir / "ua.nc";
    const std::string text = dir / "x.txt";
    dir.write("x.txt", "not netCDF\n");
    write_upper_air(ua);
    ASSERT_FALSE(HasFailure());
    struct Step {
        const char* what;
        void (*run)(const std::string& ua, const std::string& text, const std::string& out);
    };
    const Step steps[] = {
        {"type of a netCDF file", [](const std::string& ua, const std::string&, const std::string&) {
             EXPECT_EQ(11, UPA_chktype(ua.c_str()));
         }},
        {"type of another file", [](const std::string&, const std::string& text, const std::string&) {
             EXPECT_EQ(-1, UPA_chktype(text.c_str()));
         }},
        {"open refused", [](const std::string&, const std::string& text, const std::string&) {
             int type = 11;
             EXPECT_EQ(-1, UPA_open(text.c_str(), 0, &type));
         }},
        {"open, read, read past the end, close", [](const std::string& ua, const std::string&, const std::string&) {
             int type = 0;
             const int fd = UPA_open(ua.c_str(), 0, &type);
             ASSERT_GE(fd, 0);
             UPA_info info;
             EXPECT_EQ(1, UPA_getinfo(fd, &info));
             UPA_report r;
             EXPECT_EQ(0, UPA_read(fd, &r, 30, 0));
             EXPECT_STREQ("KPIT", r.id);
             EXPECT_EQ(-1, UPA_read(fd, &r, 30, 1));
             EXPECT_EQ(0, UPA_close(fd));
         }},
        // The next step's open closes this file.
        {"open only: the file stays open", [](const std::string& ua, const std::string&, const std::string&) {
             int type = 0;
             EXPECT_GE(UPA_open(ua.c_str(), 0, &type), 0);
         }},
        {"written", [](const std::string&, const std::string&, const std::string& out) { write_upper_air(out); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        CdfKeeper keep;
        const std::string mine = dir / "mine.nc";
        ASSERT_GE(CDF_open(mine.c_str(), 1), 0);
        const int dim = CDF_def_dim("caller", 4);
        ASSERT_EQ(0, CDF_end_def());
        CDF_print_errors(0);
        CDF_set_pos(2, 3, 1);
        const zor::cdf::Layer before = zor::cdf::layer();

        std::string out = captured([&] { step.run(ua, text, dir / "out.nc"); });

        const zor::cdf::Layer& after = zor::cdf::layer();
        EXPECT_EQ(before.fd, after.fd);
        EXPECT_FALSE(after.print);
        EXPECT_EQ(before.ndim, after.ndim);
        EXPECT_EQ(before.start, after.start);
        EXPECT_EQ(dim, CDF_get_dim("caller"));  // the caller's own file
        // A refused definition (the file is in data mode) stays silent.
        out = captured([] { EXPECT_EQ(-1, CDF_def_dim("late", 2)); });
        EXPECT_EQ("", out);
    }
}

// The library's older error option is the caller's: the grid files, which
// check every status of the nc_* calls themselves, leave it alone.
TEST(Cdf, GridFilesLeaveTheLibraryErrorOptionAlone) {
    TempDir dir;
    const int saved = ncopts;
    ncopts = NC_VERBOSE;
    int type = 11;
    captured([&] { EXPECT_EQ(-1, GRD_open((dir / "none.nc").c_str(), 0, &type)); });
    EXPECT_EQ(NC_VERBOSE, ncopts);
    ncopts = saved;
}

// ---- classic headers checked before the library reads them ----

// A CDF-1 file of known layout: dimensions d (3) and rec (unlimited), the
// global text attribute title = "abcd", the float variable v (rec, d) with
// two records. Byte offsets of its header:
//   0 magic, 4 numrecs, 8 dim tag, 12 dim count, 16 "d" name length,
//   24 d's length, 28 "rec" name length, 36 rec's length, 40 att tag,
//   44 att count, 48 name length, 60 att type, 64 att count of values,
//   72 var tag, 76 var count, 80 name length, 88 var rank, 92 and 96 its
//   dimension ids, 100 att list, 108 type, 112 vsize, 116 begin; data at 120.
std::string make_known(const std::string& path) {
    int id, d, rec, v;
    if (nc_create(path.c_str(), NC_CLOBBER, &id) != NC_NOERR) return {};
    nc_def_dim(id, "d", 3, &d);
    nc_def_dim(id, "rec", NC_UNLIMITED, &rec);
    nc_put_att_text(id, NC_GLOBAL, "title", 4, "abcd");
    const int dims[2] = {rec, d};
    nc_def_var(id, "v", NC_FLOAT, 2, dims, &v);
    nc_enddef(id);
    const float vals[6] = {1, 2, 3, 4, 5, 6};
    const size_t start[2] = {0, 0}, count[2] = {2, 3};
    nc_put_vara_float(id, v, start, count, vals);
    nc_close(id);
    return read_file(path);
}

std::uint32_t be32(const std::string& s, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void set_be32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

TEST(CdfHeader, KnownLayoutIsWhatTheMutationsAssume) {
    TempDir dir;
    const std::string h = make_known(dir / "k.nc");
    ASSERT_EQ(std::string("CDF\001", 4), h.substr(0, 4));
    const struct {
        std::size_t at;
        std::uint32_t v;
    } fields[] = {{4, 2},  {8, 0x0A},  {12, 2}, {16, 1}, {24, 3},   {28, 3},  {36, 0},
                  {40, 0x0C}, {44, 1}, {48, 5}, {60, 2}, {64, 4},   {72, 0x0B}, {76, 1},
                  {80, 1}, {88, 2}, {92, 1}, {96, 0}, {100, 0}, {108, 5}, {116, 120}};
    for (const auto& f : fields) EXPECT_EQ(f.v, be32(h, f.at)) << "offset " << f.at;
    EXPECT_EQ(nullptr, zor::cdf::classic_header_fault((dir / "k.nc").c_str()));
}

// Every format version and every external type the version has, record and
// fixed variables, attributes of each type: all pass.
TEST(CdfHeader, SoundFilesPass) {
    TempDir dir;
    const struct {
        int mode;
        const char* name;
        bool wide_types;
    } formats[] = {{NC_CLASSIC_MODEL, "cdf1.nc", false},
                   {NC_64BIT_OFFSET, "cdf2.nc", false},
                   {NC_64BIT_DATA, "cdf5.nc", true}};
    for (const auto& fm : formats) {
        SCOPED_TRACE(fm.name);
        const std::string f = dir / fm.name;
        int id, rec, x, str;
        ASSERT_EQ(NC_NOERR, nc_create(f.c_str(), NC_CLOBBER | fm.mode, &id));
        nc_def_dim(id, "rec", NC_UNLIMITED, &rec);
        nc_def_dim(id, "x", 5, &x);
        nc_def_dim(id, "string_len", 11, &str);
        std::vector<nc_type> types = {NC_BYTE, NC_CHAR, NC_SHORT, NC_INT, NC_FLOAT, NC_DOUBLE};
        if (fm.wide_types) types.insert(types.end(), {NC_UBYTE, NC_USHORT, NC_UINT, NC_INT64, NC_UINT64});
        int k = 0;
        const double seven[3] = {7, 7, 7};
        for (nc_type t : types) {
            const std::string n = "v" + std::to_string(k++);
            int vr, vf;
            const int rd[2] = {rec, t == NC_CHAR ? str : x};
            ASSERT_EQ(NC_NOERR, nc_def_var(id, (n + "r").c_str(), t, 2, rd, &vr));
            ASSERT_EQ(NC_NOERR, nc_def_var(id, (n + "f").c_str(), t, 1, &x, &vf));
            if (t == NC_CHAR)
                nc_put_att_text(id, vf, "a", 3, "xyz");
            else
                nc_put_att_double(id, vf, "a", t, 3, seven);
            nc_put_att_text(id, NC_GLOBAL, n.c_str(), 1, "g");
        }
        ASSERT_EQ(NC_NOERR, nc_enddef(id));
        // Three records of the first record variable only.
        int v0;
        nc_inq_varid(id, "v0r", &v0);
        const signed char b[15] = {};
        const size_t st[2] = {0, 0}, ct[2] = {3, 5};
        ASSERT_EQ(NC_NOERR, nc_put_vara_schar(id, v0, st, ct, b));
        nc_close(id);
        EXPECT_EQ(nullptr, zor::cdf::classic_header_fault(f.c_str()));
        CdfKeeper keep;
        EXPECT_GE(CDF_open(f.c_str(), 0), 0);
    }
    // Other formats are left to the library.
    EXPECT_EQ(nullptr, zor::cdf::classic_header_fault(dir.write("t.txt", "CDF\007 no version").c_str()));
    EXPECT_EQ(nullptr, zor::cdf::classic_header_fault((dir / "absent.nc").c_str()));
    EXPECT_STREQ("not a regular file", zor::cdf::classic_header_fault("/dev/zero"));
}

// Header fields changed one at a time: each is refused for its reason by
// every open path, before the library reads the header.
TEST(CdfHeader, CorruptedHeadersAreRefusedByEveryOpen) {
    TempDir dir;
    const std::string good = make_known(dir / "k.nc");
    ASSERT_EQ(std::size_t{144}, good.size());  // header 120 bytes, 2 records of 12
    const struct {
        std::size_t at;
        std::uint32_t v;
        const char* fault;
    } rows[] = {
        {12, 0x7fff0002, "list longer than the file"},   // the dimension count
        {8, 0x0B, "list of an unknown kind"},
        {16, 0x10000, "name of a bad length"},
        {16, 0, "name of a bad length"},
        {24, 0, "more than one unlimited dimension"},
        {24, 0x40000000, "variable larger than the file"},
        {44, 0x00ffffff, "list longer than the file"},   // the attribute count
        {60, 99, "attribute of an unknown type"},
        {60, 10, "attribute of an unknown type"},        // int64 is CDF-5 only
        {64, 0x7ffffff0, "attribute longer than the file"},
        {76, 0x01000000, "list longer than the file"},   // the variable count
        {88, 0x7fffffff, "variable of too many dimensions"},
        {92, 7, "variable names a dimension that does not exist"},
        {96, 1, "unlimited dimension not first"},
        {108, 12, "variable of an unknown type"},
        {116, 0x7fffff00, "variable larger than the file"},
        {4, 0x7fffffff, "more records than the file holds"},
    };
    MESS_set(0, M_WARN);
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.at) + ": " + r.fault);
        std::string bad = good;
        set_be32(bad, r.at, r.v);
        const std::string f = dir.write("bad.nc", bad);
        const char* fault = zor::cdf::classic_header_fault(f.c_str());
        ASSERT_NE(nullptr, fault);
        EXPECT_STREQ(r.fault, fault);
        CdfKeeper keep;
        CDF_print_errors(1);
        std::string out = captured([&] { EXPECT_EQ(-1, CDF_open(f.c_str(), 0)); });
        EXPECT_NE(std::string::npos, out.find(r.fault)) << out;
        int type = 0;
        out = captured([&] { EXPECT_EQ(-1, GRD_open(f.c_str(), 0, &type)); });
        EXPECT_NE(std::string::npos, out.find(r.fault)) << out;
        type = 0;
        EXPECT_EQ(-1, UPA_open(f.c_str(), 0, &type));
        type = 11;
        EXPECT_EQ(-1, UPA_open(f.c_str(), 0, &type));
    }
    // A header cut short anywhere is refused too.
    for (std::size_t len : {4u, 10u, 30u, 66u, 100u, 119u}) {
        SCOPED_TRACE(len);
        const std::string f = dir.write("cut.nc", good.substr(0, len));
        EXPECT_NE(nullptr, zor::cdf::classic_header_fault(f.c_str()));
    }
    // Held in memory, the same header checks alike.
    const auto* p = reinterpret_cast<const unsigned char*>(good.data());
    EXPECT_EQ(nullptr, zor::cdf::classic_header_fault(p, good.size(), good.size()));
    EXPECT_NE(nullptr, zor::cdf::classic_header_fault(p, 60, 60));
    MESS_set(0, M_ERROR);
}

}  // namespace

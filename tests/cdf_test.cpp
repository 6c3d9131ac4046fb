// netCDF access layer: a file defined and filled through the layer reads
// back the same; data calls with no file or no variable give the missing
// values; library failures return -1 and never end the process.
#include <netcdf.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support.h"
#include "zorcdf.h"

namespace {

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

}  // namespace

// netCDF grids: the package layout as `ncdump -h` shows it, records written
// and read back, the two foreign layouts made by ncgen from CDL, and files
// that lack what the layouts need.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "grd_priv.h"
#include "support.h"
#include "zorgrd.h"

namespace {

using zor::test::captured;
using zor::test::read_file;
using zor::test::TempDir;

// The trailing slash lets fixture names be appended directly.
const std::string kData = std::string(ZOR_TEST_DATA) + "/grd/";

// Owns the grid that GRD_read allocates and frees it on destruction. Records built by hand for
// writing use a plain GRD_report instead, because their grid points into a vector.
struct Report {
    GRD_report r{};
    ~Report() { std::free(r.grid); }
    GRD_report* operator->() { return &r; }
    GRD_report* get() { return &r; }
};

// Sets an environment variable for one test.
struct Env {
    std::string name;
    Env(const char* n, const std::string& v) : name(n) { setenv(n, v.c_str(), 1); }
    // The variable is unset, not restored, on exit, which is why the fixture also clears GRIDVAR
    // and GRIBQP before each test.
    ~Env() { unsetenv(name.c_str()); }
};

// Runs `ncdump -h` and collects its standard output, which is the header only. If the process
// cannot be started the result is empty and the golden comparison fails.
std::string ncdump_h(const std::string& file) {
    std::string out;
    FILE* p = popen(("ncdump -h " + file).c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Every test starts and ends with fresh grid-reader state, so open slots and variable choices
// never carry over between tests.
class GrdCdf : public ::testing::Test {
protected:
    void SetUp() override {
        zor::grd::reset_for_tests();
        MESS_set(0, M_ERROR);
        // GRIDVAR and GRIBQP change how foreign files are read (see ForcedVariable and
        // ForeignLayoutWithoutCoordinates), so a value left in the environment would change other
        // tests' results.
        unsetenv("GRIDVAR");
        unsetenv("GRIBQP");
    }
    void TearDown() override { zor::grd::reset_for_tests(); }
};

// A 5 x 4 file summary for 12Z 13 December 2026; DATE_init supplies the remaining date fields, so
// minutes are read back as -9999 in SummaryReadBack.
GRD_info summary(int grid_type) {
    GRD_info info{};
    info.max_x = 5;
    info.max_y = 4;
    info.grid_type = grid_type;
    DATE_init(&info.date);
    info.date.year = 2026;
    info.date.month = 12;
    info.date.day = 13;
    info.date.hour = 12;
    return info;
}

TEST_F(GrdCdf, PackageLayoutDefinition) {
    // Grid type 0 and grid type 1 each produce their own header, checked against their own golden
    // CDL.
    for (const auto& [grid_type, golden] : {std::pair{0, "own_layout.cdl"}, {1, "own_layout_points.cdl"}}) {
        SCOPED_TRACE(golden);
        TempDir tmp;
        const std::string f = tmp / "own.nc";
        int type = GRD_TYPE_CDF;
        const int fd = GRD_open(f.c_str(), 1, &type);
        ASSERT_GE(fd, 0);
        GRD_info info = summary(grid_type);
        ASSERT_EQ(0, GRD_putinfo(fd, &info));
        ASSERT_EQ(0, GRD_close(fd));
        // The file must be closed first so that its definition is complete on disk before ncdump
        // reads it.
        EXPECT_EQ(read_file(kData + golden), ncdump_h(f));
    }
}

TEST_F(GrdCdf, RecordsWrittenAndReadBack) {
    TempDir tmp;
    const std::string f = tmp / "own.nc";
    int type = GRD_TYPE_CDF;
    int fd = GRD_open(f.c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    GRD_info info = summary(0);
    ASSERT_EQ(0, GRD_putinfo(fd, &info));
    std::vector<float> vals(12);
    // The 12 values run from -3 to 2.5 in steps of 0.5 and fill the 4 x 3 grid set below, which
    // fits inside the file's 5 x 4.
    for (int i = 0; i < 12; ++i) vals[i] = 0.5f * i - 3;
    GRD_report r{};
    std::snprintf(r.datim, sizeof r.datim, "12Z 13 DEC 26");
    // Edition 2 descriptions run to 69 characters: cut to the string length.
    std::snprintf(r.info, sizeof r.info, "%s", std::string(69, 'I').c_str());
    r.source = 7;
    r.version = 2;
    r.model = 96;
    r.type = 3;
    r.ltype = 100;
    r.level = 40000;  // above the short range: wraps, never a range error
    r.time = 24;
    r.var = 7;
    // As read back below, this record has projection 4, clat 35, plat 25, plon -95, nx 4 and ny 3.
    r.domain = {4, 25, -95, {25, 25, 1.5, -9999, -9999}, 35, -95, 0.4f, 0.4f, 4, 3, 0};
    r.grid = vals.data();
    // The last argument is the record index; the second record goes to index 1 and shares
    // everything but level and info.
    ASSERT_EQ(0, GRD_write(fd, &r, 0, 0));
    r.level = 500;
    std::snprintf(r.info, sizeof r.info, "SECOND");
    ASSERT_EQ(0, GRD_write(fd, &r, 0, 1));
    // A grid larger than the file's dimensions is refused.
    r.domain.nx = 6;
    captured([&] { EXPECT_EQ(-1, GRD_write(fd, &r, 0, 2)); });
    // A record with no grid is refused as well, without any message being printed.
    r.grid = nullptr;
    EXPECT_EQ(-1, GRD_write(fd, &r, 0, 2));
    ASSERT_EQ(0, GRD_close(fd));

    type = 0;
    fd = GRD_open(f.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GRD_TYPE_CDF, type);
    GRD_info in{};
    ASSERT_EQ(0, GRD_getinfo(fd, &in));
    EXPECT_EQ(2026, in.date.year);
    EXPECT_EQ(12, in.date.hour);
    EXPECT_EQ(0, in.grid_type);
    // Two records were accepted, so max_num is 2 and index 2 reads back -1 below.
    EXPECT_EQ(2, GRD_get_gfile(fd)->max_num);
    Report back;
    int n = 0;
    ASSERT_EQ(0, GRD_read(fd, back.get(), 0, &n));
    EXPECT_STREQ("12Z 13 DEC 26", back->datim);
    EXPECT_EQ(std::string(49, 'I'), back->info);
    // The level is stored as a short: 40000 - 65536 = -25536.
    EXPECT_EQ(static_cast<short>(40000), back->level);
    EXPECT_EQ(96, back->model);
    EXPECT_EQ(4, back->domain.proj);
    EXPECT_FLOAT_EQ(35, back->domain.clat);
    EXPECT_FLOAT_EQ(25, back->domain.plat);
    EXPECT_FLOAT_EQ(-95, back->domain.plon);
    EXPECT_EQ(4, back->domain.nx);
    EXPECT_EQ(3, back->domain.ny);
    EXPECT_EQ(vals, std::vector<float>(back->grid, back->grid + 12));
    n = 1;
    // A third argument of 1 reads the description only (level, info), leaving the values alone.
    ASSERT_EQ(0, GRD_read(fd, back.get(), 1, &n));
    EXPECT_STREQ("SECOND", back->info);
    EXPECT_EQ(500, back->level);
    n = 2;
    EXPECT_EQ(-1, GRD_read(fd, back.get(), 0, &n));
    EXPECT_EQ(0, GRD_close(fd));
}

// The fixture's records span three variables, two levels and two times, which gives 7 records
// numbered from 1. Values of 1e30 and above read as -9999, and a record whose first value is
// missing reads as no data, with var, ltype, level, time and source all 0.
TEST_F(GrdCdf, ForeignLayoutWithLevelsAndTimes) {
    int type = 0;
    const int fd = GRD_open((kData + "foreign_nmc.nc").c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GRD_TYPE_CDF, type);
    const GRD_file* g = GRD_get_gfile(fd);
    EXPECT_EQ(10, g->itype);  // "NMC Early", with an rtime dimension
    EXPECT_EQ(3, g->var_num);  // gpt_hgt, T, SST; "notes" is no data variable
    EXPECT_EQ(7, g->max_num);
    GRD_info info;
    ASSERT_EQ(0, GRD_getinfo(fd, &info));
    EXPECT_EQ(2005, info.date.year);  // a year of 2000 or later stays one
    EXPECT_EQ(7, info.date.month);
    EXPECT_EQ(4, info.date.day);
    EXPECT_EQ(12, info.date.hour);
    struct Expect {
        int n, var, ltype, level, time, source, type;
        float first;
    } cases[] = {
        {1, 102, 10, 500, 0, 7, 50, 5000},  {2, 102, 10, 850, 0, 7, 50, 5100},
        {3, 102, 10, 500, 12, 7, 50, 6000}, {4, 0, 0, 0, 0, 0, 50, -9999},  // first value 1e30: no data
        {5, 104, 9, 0, 0, 7, 50, 270},      {6, 104, 9, 0, 12, 7, 50, 282},
        {7, 62, 1, 0, 0, 7, 50, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Report r;
        int n = c.n;
        ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
        EXPECT_EQ(c.var, r->var);
        EXPECT_EQ(c.ltype, r->ltype);
        EXPECT_EQ(c.level, r->level);
        EXPECT_EQ(c.time, r->time);
        EXPECT_EQ(c.source, r->source);
        EXPECT_EQ(39, r->model);
        EXPECT_EQ(c.type, r->type);
        EXPECT_EQ(2, r->domain.proj);
        EXPECT_FLOAT_EQ(35, r->domain.clat);
        EXPECT_FLOAT_EQ(-102.5f, r->domain.clon);
        EXPECT_FLOAT_EQ(5, r->domain.dx);
        EXPECT_EQ(4, r->domain.nx);
        EXPECT_EQ(3, r->domain.ny);
        EXPECT_FLOAT_EQ(c.first, r->grid[0]);
        EXPECT_NE('\0', r->info[0]);
    }
    // A single Report is reused for records 4 and 5, checking missing-value cells other than the
    // first one.
    Report r;
    int n = 4;
    ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
    EXPECT_FLOAT_EQ(-9999, r->grid[5]);  // 2e30
    n = 5;
    ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
    EXPECT_FLOAT_EQ(-9999, r->grid[4]);  // 1e31
    n = 8;
    // Record 8 lies past max_num 7, so it is refused.
    EXPECT_EQ(-1, GRD_read(fd, r.get(), 0, &n));
    EXPECT_EQ(0, GRD_close(fd));
}

// GRIBQP is set for this test only; the Env destructor unsets it again.
TEST_F(GrdCdf, ForeignLayoutWithoutCoordinates) {
    Env qp("GRIBQP", "3");
    int type = GRD_TYPE_CDF;
    const int fd = GRD_open((kData + "foreign_ecmwf.nc").c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(130, GRD_get_gfile(fd)->itype);  // "ECMWF:", no rtime dimension
    GRD_info info;
    ASSERT_EQ(0, GRD_getinfo(fd, &info));
    EXPECT_EQ(1996, info.date.year);
    EXPECT_EQ(3, info.date.month);
    EXPECT_EQ(15, info.date.day);
    EXPECT_EQ(6, info.date.hour);
    Report r;
    int n = 1;
    ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
    EXPECT_EQ(50, r->var);
    EXPECT_EQ(1, r->ltype);
    EXPECT_EQ(9, r->time);  // 6 and GRIBQP 3
    EXPECT_EQ(1, r->domain.proj);
    EXPECT_EQ(83, r->domain.nx);
    EXPECT_EQ(83, r->domain.ny);
    EXPECT_FLOAT_EQ(50.8936f, r->domain.clat);
    EXPECT_FLOAT_EQ(-105.f, r->domain.plon);
    EXPECT_FLOAT_EQ(0.9075464f, r->domain.dx);
    EXPECT_FLOAT_EQ(2.f, r->grid[2]);
    n = 2;
    ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
    EXPECT_EQ(101, r->var);
    // The file's itype follows the variable just read, so it changes from 130 to 141 once this
    // record is read.
    EXPECT_EQ(141, GRD_get_gfile(fd)->itype);  // a tropopause variable
    EXPECT_EQ(7, r->ltype);
    EXPECT_EQ(6, r->time);
    // The fixture's values rise by one per cell from 20000, so the last of the 83 * 83 cells holds
    // 26888.
    EXPECT_FLOAT_EQ(20000.f + 83 * 83 - 1, r->grid[83 * 83 - 1]);
    EXPECT_EQ(0, GRD_close(fd));
}

// A foreign-layout file of one time-only variable "T" (kelvin) over y, x,
// with "grib_model", the forecast hour and, when lon is given, coordinates.
std::string make_foreign(const std::string& path, const char* title, int model, int hour, int nx, int ny,
                         const std::vector<float>& lon, const std::vector<float>& vals) {
    // Returns an empty path only if nc_create fails; the later netCDF calls are not checked. The
    // values are laid out as (frtime, y, x), so row j is vals[j*nx .. j*nx+nx-1]. Latitudes run
    // from 10 in steps of 2.5: for ny 3 they are 10, 12.5 and 15, a centre of 12.5.
    int id, xd, yd, td, v, mv, tv, lat_v = -1, lon_v = -1;
    if (nc_create(path.c_str(), NC_CLOBBER, &id) != NC_NOERR) return {};
    nc_def_dim(id, "x", static_cast<size_t>(nx), &xd);
    nc_def_dim(id, "y", static_cast<size_t>(ny), &yd);
    nc_def_dim(id, "frtime", 1, &td);
    nc_put_att_text(id, NC_GLOBAL, "title", std::strlen(title), title);
    nc_def_var(id, "grib_model", NC_INT, 0, nullptr, &mv);
    nc_def_var(id, "frtime", NC_FLOAT, 1, &td, &tv);
    if (!lon.empty()) {
        nc_def_var(id, "lat", NC_FLOAT, 1, &yd, &lat_v);
        nc_def_var(id, "lon", NC_FLOAT, 1, &xd, &lon_v);
    }
    const int dims[3] = {td, yd, xd};
    nc_def_var(id, "T", NC_FLOAT, 3, dims, &v);
    nc_put_att_text(id, v, "units", 4, "degK");
    nc_enddef(id);
    nc_put_var_int(id, mv, &model);
    const float fh = static_cast<float>(hour);
    nc_put_var_float(id, tv, &fh);
    if (!lon.empty()) {
        std::vector<float> lat(static_cast<std::size_t>(ny));
        for (int j = 0; j < ny; ++j) lat[static_cast<std::size_t>(j)] = 10.f + 2.5f * static_cast<float>(j);
        nc_put_var_float(id, lat_v, lat.data());
        nc_put_var_float(id, lon_v, lon.data());
    }
    nc_put_var_float(id, v, vals.data());
    nc_close(id);
    return path;
}

TEST_F(GrdCdf, ForeignKnownGridsAndWidenedRows) {
    TempDir tmp;
    // Model 83 without coordinates is grid 211; "NMC Earl" is enough of
    // "NMC Early" (the first 8 characters count).
    {
        std::vector<float> vals(93 * 65);
        for (std::size_t i = 0; i < vals.size(); ++i) vals[i] = static_cast<float>(i);
        const std::string f = make_foreign(tmp / "g211.nc", "NMC Earl", 83, 12, 93, 65, {}, vals);
        ASSERT_FALSE(f.empty());
        int type = 0;
        const int fd = GRD_open(f.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        // The title "NMC Earl" gives 110, while "NMC Ear" below gives 100.
        EXPECT_EQ(110, GRD_get_gfile(fd)->itype);  // no rtime dimension
        Report r;
        int n = 1;
        ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
        // With no coordinates, model 83 at 93 x 65 is read as grid 211, with the fixed projection
        // values checked below.
        EXPECT_EQ(211, r->type);
        EXPECT_EQ(83, r->model);
        EXPECT_EQ(104, r->var);
        EXPECT_EQ(12, r->time);
        const Domain& d = r->domain;
        EXPECT_EQ(4, d.proj);
        EXPECT_EQ(93, d.nx);
        EXPECT_EQ(65, d.ny);
        EXPECT_FLOAT_EQ(40.62f, d.clat);
        EXPECT_FLOAT_EQ(-100.51f, d.clon);
        EXPECT_FLOAT_EQ(0.6263f, d.dx);
        EXPECT_FLOAT_EQ(0.6263f, d.dy);
        EXPECT_FLOAT_EQ(-95.f, d.plon);
        EXPECT_FLOAT_EQ(25.f, d.param[0]);
        EXPECT_FLOAT_EQ(25.f, d.param[1]);
        EXPECT_FLOAT_EQ(1.277f, d.param[2]);
        EXPECT_FLOAT_EQ(93.f * 65.f - 1.f, r->grid[93 * 65 - 1]);
        GRD_close(fd);
    }
    // "NMC Ear" is not.
    {
        std::vector<float> vals(93 * 65, 1.f);
        const std::string f = make_foreign(tmp / "short.nc", "NMC Ear", 83, 0, 93, 65, {}, vals);
        int type = 0;
        const int fd = GRD_open(f.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(100, GRD_get_gfile(fd)->itype);
        GRD_close(fd);
    }
    // Models 69 and 78 at hour 73 and later: a 72-wide grid gets a 73rd
    // column, the row's first value, and its centre moves east.
    for (const int hour : {72, 73}) {
        // Longitudes run 0, 5, ..., 355. Their centre is (0 + 355) / 2 = 177.5 at hour 72. At hour
        // 73, the added 73rd column sits at 360, which moves the centre to (0 + 360) / 2 = 180.
        SCOPED_TRACE(hour);
        std::vector<float> lon(72);
        for (int i = 0; i < 72; ++i) lon[static_cast<std::size_t>(i)] = 5.f * static_cast<float>(i);
        std::vector<float> vals(72 * 3);
        for (std::size_t i = 0; i < vals.size(); ++i) vals[i] = static_cast<float>(i);
        const std::string f = make_foreign(tmp / "g69.nc", "ECMWF: x", 69, hour, 72, 3, lon, vals);
        int type = 0;
        const int fd = GRD_open(f.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        Report r;
        int n = 1;
        ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
        EXPECT_EQ(11, r->type);
        EXPECT_EQ(2, r->domain.proj);
        EXPECT_FLOAT_EQ(12.5f, r->domain.clat);
        // Indexing uses the widened row length, so row j starts at j*73 when the 73rd column is
        // present and at j*72 otherwise.
        const int nx = hour >= 73 ? 73 : 72;
        EXPECT_EQ(nx, r->domain.nx);
        EXPECT_FLOAT_EQ(hour >= 73 ? 180.f : 177.5f, r->domain.clon);
        for (int j = 0; j < 3; ++j) {
            EXPECT_FLOAT_EQ(static_cast<float>(j * 72), r->grid[j * nx]);
            EXPECT_FLOAT_EQ(static_cast<float>(j * 72 + 71), r->grid[j * nx + 71]);
            if (nx == 73) {
                // The added column repeats the row's first value: for row 1 that is 72, at index
                // 145.
                EXPECT_FLOAT_EQ(static_cast<float>(j * 72), r->grid[j * nx + 72]);
            }
        }
        GRD_close(fd);
    }
}

// With GRIDVAR=T, only T is listed: var_num 1, and max_num 2 for its times 0 and 12. Record 2 is
// therefore T at hour 12.
TEST_F(GrdCdf, ForcedVariable) {
    {
        Env v("GRIDVAR", "T");
        int type = 0;
        const int fd = GRD_open((kData + "foreign_nmc.nc").c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(1, GRD_get_gfile(fd)->var_num);
        EXPECT_EQ(2, GRD_get_gfile(fd)->max_num);
        EXPECT_STREQ("T", GRD_get_gfile(fd)->var_nm);
        Report r;
        int n = 2;
        ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
        EXPECT_EQ(104, r->var);
        EXPECT_EQ(12, r->time);
        GRD_close(fd);
    }
    // A name far longer than any variable name and a name absent from the file are both refused on
    // opening with a "not found" message.
    for (const std::string& bad : {std::string(1000, 'T'), std::string("absent")}) {
        Env v("GRIDVAR", bad);
        int type = 0;
        std::string msg = captured([&] { EXPECT_EQ(-1, GRD_open((kData + "foreign_nmc.nc").c_str(), 0, &type)); });
        EXPECT_NE(std::string::npos, msg.find("not found")) << msg;
    }
}

TEST_F(GrdCdf, FilesTheLayoutsCannotRead) {
    TempDir tmp;
    int type = 0;
    // Variables of other shapes than the layouts use, numbers that fit no
    // int: read as far as sound, never past an index.
    {
        const std::string f = tmp / "shapes.nc";
        int id, xd, yd, td, lat, lon, model, t;
        ASSERT_EQ(NC_NOERR, nc_create(f.c_str(), NC_CLOBBER, &id));
        nc_def_dim(id, "x", 3, &xd);
        nc_def_dim(id, "y", 2, &yd);
        nc_def_dim(id, "frtime", 1, &td);
        const int yx[2] = {yd, xd};
        nc_def_var(id, "lat", NC_FLOAT, 2, yx, &lat);
        nc_def_var(id, "lon", NC_FLOAT, 2, yx, &lon);
        nc_def_var(id, "grib_model", NC_DOUBLE, 0, nullptr, &model);
        const int tyx[3] = {td, yd, xd};
        nc_def_var(id, "T", NC_FLOAT, 3, tyx, &t);
        nc_enddef(id);
        const float la[6] = {10, 10, 10, 12, 12, 12}, lo[6] = {0, 1, 2, 0, 1, 2}, v[6] = {1, 2, 3, 4, 5, 6};
        // 1e20 fits no int, so grib_model is read as -9999 rather than as a wrapped number.
        const double big = 1e20;
        nc_put_var_float(id, lat, la);
        nc_put_var_float(id, lon, lo);
        nc_put_var_double(id, model, &big);
        nc_put_var_float(id, t, v);
        nc_close(id);
        type = 0;
        const int fd = GRD_open(f.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        Report r;
        int n = 1;
        ASSERT_EQ(0, GRD_read(fd, r.get(), 0, &n));
        EXPECT_EQ(-9999, r->model);
        // With 2-D coordinates, dy is taken along the first dimension: latitude goes from 10 to 12
        // between the two rows.
        EXPECT_FLOAT_EQ(2.f, r->domain.dy);  // along the first dimension
        EXPECT_FLOAT_EQ(6.f, r->grid[5]);
        GRD_close(fd);
    }
    {
        // A values variable with a fourth dimension (z) fits neither layout, so opening fails.
        const std::string f = tmp / "own4.nc";
        int id, gd, xd, yd, zd, vid;
        ASSERT_EQ(NC_NOERR, nc_create(f.c_str(), NC_CLOBBER, &id));
        nc_def_dim(id, "grid", NC_UNLIMITED, &gd);
        nc_def_dim(id, "x", 2, &xd);
        nc_def_dim(id, "y", 2, &yd);
        nc_def_dim(id, "z", 2, &zd);
        const int d4[4] = {gd, xd, yd, zd};
        nc_def_var(id, "values", NC_FLOAT, 4, d4, &vid);
        nc_close(id);
        type = 0;
        captured([&] { EXPECT_EQ(-1, GRD_open(f.c_str(), 0, &type)); });
    }
    type = 0;
    // No map dimensions.
    captured([&] { EXPECT_EQ(-1, GRD_open((kData + "foreign_missing.nc").c_str(), 0, &type)); });
    // Not there, not netCDF: the library reports and the process goes on.
    type = GRD_TYPE_CDF;
    // A missing file is refused; no captured output is checked here.
    EXPECT_EQ(-1, GRD_open((tmp / "absent.nc").c_str(), 0, &type));
    type = GRD_TYPE_CDF;
    // The "CDF\001" start looks like a netCDF file, but the rest cannot be read, so the library
    // reports an error and the open returns -1.
    captured([&] { EXPECT_EQ(-1, GRD_open(tmp.write("bad.nc", "CDF\001garbage").c_str(), 0, &type)); });
    // A file opened for writing but never defined cannot take grids.
    type = GRD_TYPE_CDF;
    // Opened for writing with no GRD_putinfo call, the file has no dimensions, so GRD_write is
    // refused; the close still succeeds.
    const int fd = GRD_open((tmp / "w.nc").c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    std::vector<float> vals(4, 1.f);
    GRD_report r{};
    r.domain.nx = r.domain.ny = 2;
    r.grid = vals.data();
    captured([&] { EXPECT_EQ(-1, GRD_write(fd, &r, 0, 0)); });
    EXPECT_EQ(0, GRD_close(fd));
    // Every slot freed: all 15 open again.
    std::vector<int> fds;
    // Every earlier open has been closed, so each new open takes the lowest free slot: 0, 1, ...
    // up to GRD_MAX_FILES - 1.
    for (int i = 0; i < GRD_MAX_FILES; ++i) {
        type = 0;
        fds.push_back(GRD_open((kData + "foreign_nmc.nc").c_str(), 0, &type));
        EXPECT_EQ(i, fds.back());
    }
    for (int f : fds) EXPECT_EQ(0, GRD_close(f));
}

// A netCDF file made by ncgen from CDL text (format "classic" or "cdf5");
// empty when ncgen fails.
std::string from_cdl(const TempDir& tmp, const std::string& name, const std::string& cdl,
                     const char* format = "classic") {
    const std::string src = tmp.write(name + ".cdl", cdl);
    const std::string out = tmp / (name + ".nc");
    // ncgen's errors are merged into its standard output, and any non-zero exit gives an empty
    // path, which the callers reject with ASSERT_FALSE.
    const std::string cmd = std::string("ncgen -k ") + format + " -o " + out + " " + src + " 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return out;
}

// The package layout with its variables' types given: the values of a 3 x 2
// grid are 1..6.
std::string own_cdl(const char* values_type, const char* values_dims, const char* datim_type,
                    const char* info_type, const char* nx_type) {
    // The nx data line is left out when nx is declared char. datim data is added by the caller
    // only for char datim, and the values line is removed for char values.
    return std::string("netcdf own {\ndimensions:\n grid = UNLIMITED ;\n x = 3 ;\n y = 2 ;\n string_len = 50 ;\n") +
           "variables:\n " + values_type + " values(" + values_dims + ") ;\n " + datim_type +
           " datim(grid, string_len) ;\n " + info_type + " info(grid, string_len) ;\n " + nx_type +
           " nx(grid) ;\n short ny(grid) ;\n short model(grid) ;\n" +
           " :grid_type = 0s ;\n :year = 2026s ;\n :month = 12s ;\n :day = 13s ;\n :hour = 12s ;\n" +
           "data:\n values = 1, 2, 3, 4, 5, 6 ;\n" + (std::strcmp(nx_type, "char") ? " nx = 3 ;\n" : "") + " ny = 2 ;\n model = 96 ;\n}\n";
}

// Variables of other types than the layout gives them: texts and numbers
// that do not fit are refused on opening; values of any numeric type are
// read as their numbers (never their bytes).
TEST_F(GrdCdf, OwnLayoutVariablesOfOtherTypes) {
    TempDir tmp;
    const struct {
        const char* values;
        const char* dims;
        const char* datim;
        const char* info;
        const char* nx;
        const char* format;
        const char* refused;  // the variable named in the refusal, or null
    } rows[] = {
        {"float", "grid, x, y", "char", "char", "short", "classic", nullptr},
        {"double", "grid, x, y", "char", "char", "short", "classic", nullptr},
        {"int", "grid, x, y", "char", "char", "short", "classic", nullptr},
        {"byte", "grid, x, y", "char", "char", "short", "classic", nullptr},
        {"int64", "grid, x, y", "char", "char", "short", "cdf5", nullptr},
        {"float", "grid, x, y", "char", "char", "double", "classic", nullptr},
        {"float", "grid, x, y", "double", "char", "short", "classic", "datim"},
        {"float", "grid, x, y", "char", "int", "short", "classic", "info"},
        {"float", "grid, x, y", "uint64", "char", "short", "cdf5", "datim"},
        {"float", "grid, x, y", "char", "char", "char", "classic", "nx"},
        {"char", "grid, x, y", "char", "char", "short", "classic", "values"},
        {"float", "grid, y, x", "char", "char", "short", "classic", "values"},
        {"float", "grid, x, x", "char", "char", "short", "classic", "values"},
    };
    // Each row writes a file under its own name, so no row overwrites another's file.
    int k = 0;
    for (const auto& r : rows) {
        const std::string trace = std::string(r.values) + "(" + r.dims + ") " + r.datim + " " + r.info + " " + r.nx;
        SCOPED_TRACE(trace);
        std::string cdl = own_cdl(r.values, r.dims, r.datim, r.info, r.nx);
        // Inserting before the last '}' puts the datim line inside the data section.
        if (std::strcmp(r.datim, "char") == 0) cdl.insert(cdl.rfind('}'), " datim = \"12Z 13 DEC 26\" ;\n");
        if (std::strcmp(r.values, "char") == 0) {
            const auto at = cdl.find(" values = ");
            // Removes the whole values line, newline included, because a char variable cannot take
            // the numbers 1..6.
            cdl.erase(at, cdl.find('\n', at) - at + 1);
        }
        const std::string f = from_cdl(tmp, "own" + std::to_string(k++), cdl, r.format);
        ASSERT_FALSE(f.empty());
        int type = 0;
        if (r.refused) {
            const std::string msg = captured([&] { EXPECT_EQ(-1, GRD_open(f.c_str(), 0, &type)); });
            // The refusal names the offending variable; note that values declared over (grid, y,
            // x) or (grid, x, x) are refused too, so the layout needs x before y.
            EXPECT_NE(std::string::npos, msg.find(std::string("variable ") + r.refused + " does not fit")) << msg;
            continue;
        }
        const int fd = GRD_open(f.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        Report rep;
        int n = 0;
        ASSERT_EQ(0, GRD_read(fd, rep.get(), 0, &n));
        EXPECT_EQ(3, rep->domain.nx);
        EXPECT_EQ(2, rep->domain.ny);
        EXPECT_EQ(96, rep->model);
        EXPECT_STREQ("12Z 13 DEC 26", rep->datim);
        EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), std::vector<float>(rep->grid, rep->grid + 6));
        EXPECT_EQ(0, GRD_close(fd));
    }
}

// Foreign layouts: a data variable over a map dimension twice, or of text,
// is refused on opening (also when named by GRIDVAR, and before any listing
// could read it); integers are read as numbers.
TEST_F(GrdCdf, ForeignDataVariablesOfOtherShapes) {
    TempDir tmp;
    // Builds a foreign file with lat 2, lon 3 and frtime 1; the declaration and data of T vary per
    // row, and frtime is always 6.
    const auto cdl = [](const char* decl, const char* data) {
        return std::string("netcdf f {\ndimensions:\n lat = 2 ;\n lon = 3 ;\n frtime = 1 ;\nvariables:\n ") + decl +
               " ;\n  T:units = \"degK\" ;\n float frtime(frtime) ;\ndata:\n frtime = 6 ;\n T = " + data + " ;\n}\n";
    };
    const struct {
        const char* decl;
        const char* data;
        const char* refusal;
    } rows[] = {
        {"float T(lat, lon, lon)", "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18",
         "variable T uses a dimension twice"},
        {"float T(frtime, lat, lat, lon)", "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12", "variable T uses a dimension twice"},
        {"char T(frtime, lat, lon)", "\"abcdef\"", "variable T is not numeric"},
        {"int T(frtime, lat, lon)", "100000, 2, 3, 4, 5, -6", nullptr},
        {"byte T(frtime, lat, lon)", "1, 2, 3, 4, 5, -6", nullptr},
    };
    int k = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.decl);
        const std::string f = from_cdl(tmp, "f" + std::to_string(k++), cdl(r.decl, r.data));
        ASSERT_FALSE(f.empty());
        // Each file is opened twice, without and then with GRIDVAR=T, so a refusal must happen
        // whether T is found by listing or by name. GRIDVAR is unset at the end of each pass so
        // the next row starts without it.
        for (const bool forced : {false, true}) {
            if (forced) setenv("GRIDVAR", "T", 1);
            int type = 0;
            if (r.refusal) {
                const std::string msg = captured([&] { EXPECT_EQ(-1, GRD_open(f.c_str(), 0, &type)); });
                EXPECT_NE(std::string::npos, msg.find(r.refusal)) << msg;
            } else {
                const int fd = GRD_open(f.c_str(), 0, &type);
                ASSERT_GE(fd, 0);
                Report rep;
                int n = 1;
                ASSERT_EQ(0, GRD_read(fd, rep.get(), 1, &n));  // a description reads no values
                EXPECT_EQ(nullptr, rep->grid);
                ASSERT_EQ(0, GRD_read(fd, rep.get(), 0, &n));
                EXPECT_EQ(104, rep->var);
                EXPECT_EQ(6, rep->time);
                // The int value 100000 and the byte value -6 both come back as those numbers,
                // which shows values are converted rather than copied as bytes.
                EXPECT_FLOAT_EQ(2, rep->grid[1]);
                EXPECT_FLOAT_EQ(-6, rep->grid[5]);
                EXPECT_EQ(0, GRD_close(fd));
            }
            unsetenv("GRIDVAR");
        }
    }
}

// Values stored narrower than floats take less room than 4 bytes each: a
// 64 x 64 grid of bytes or shorts in a file smaller than 16 KB is read, in
// either layout, not refused as larger than its file.
TEST_F(GrdCdf, NarrowValuesOfAGridLargerThanFourBytesEach) {
    TempDir tmp;
    constexpr int kN = 64;
    std::string data;
    // Values cycle through 0..99 as i % 100, so cell 99 holds 99 and the last cell, 4095, holds
    // 95.
    for (int i = 0; i < kN * kN; ++i) data += (i ? ", " : "") + std::to_string(i % 100);
    const std::string dims = " x = 64 ;\n y = 64 ;\n";
    int k = 0;
    for (const char* t : {"byte", "short"}) {
        for (const bool own : {true, false}) {
            SCOPED_TRACE(std::string(t) + (own ? " own" : " foreign"));
            const std::string cdl =
                own ? std::string("netcdf own {\ndimensions:\n grid = UNLIMITED ;\n") + dims +
                          "variables:\n " + t + " values(grid, x, y) ;\n short nx(grid) ;\n short ny(grid) ;\n" +
                          "data:\n values = " + data + " ;\n nx = 64 ;\n ny = 64 ;\n}\n"
                    : std::string("netcdf f {\ndimensions:\n") + dims + "variables:\n " + t + " T(y, x) ;\n" +
                          "data:\n T = " + data + " ;\n}\n";
            const std::string f = from_cdl(tmp, "narrow" + std::to_string(k++), cdl);
            ASSERT_FALSE(f.empty());
            // 4 * 64 * 64 = 16384 bytes: a file smaller than that can hold the grid only in narrow
            // values.
            ASSERT_LT(std::filesystem::file_size(f), 4u * kN * kN);
            int type = 0;
            const int fd = GRD_open(f.c_str(), 0, &type);
            ASSERT_GE(fd, 0);
            Report rep;
            // Records in the package layout are numbered from 0, while foreign files number them
            // from 1.
            int n = own ? 0 : 1;
            ASSERT_EQ(0, GRD_read(fd, rep.get(), 0, &n));
            ASSERT_EQ(kN, rep->domain.nx);
            ASSERT_EQ(kN, rep->domain.ny);
            EXPECT_FLOAT_EQ(99, rep->grid[99]);
            EXPECT_FLOAT_EQ(95, rep->grid[kN * kN - 1]);
            EXPECT_EQ(0, GRD_close(fd));
        }
    }
}

// The summary of either layout: grid_type read back as written, and a date
// label without minutes (none are stored).
TEST_F(GrdCdf, SummaryReadBack) {
    for (const int grid_type : {0, 1}) {
        SCOPED_TRACE(grid_type);
        TempDir tmp;
        const std::string f = tmp / "own.nc";
        int type = GRD_TYPE_CDF;
        int fd = GRD_open(f.c_str(), 1, &type);
        ASSERT_GE(fd, 0);
        GRD_info info = summary(grid_type);
        ASSERT_EQ(0, GRD_putinfo(fd, &info));
        ASSERT_EQ(0, GRD_close(fd));
        type = 0;
        fd = GRD_open(f.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        GRD_info in{};
        ASSERT_EQ(0, GRD_getinfo(fd, &in));
        EXPECT_EQ(grid_type, in.grid_type);
        EXPECT_EQ(grid_type, GRD_get_gfile(fd)->grid);
        // The label is built from the stored hour, day, month and two-digit year; since no minutes
        // are stored, min reads -9999.
        EXPECT_STREQ("12Z 13 DEC 26", in.datim);
        EXPECT_EQ(-9999, in.date.min);
        EXPECT_EQ(0, GRD_close(fd));
    }
    int type = 0;
    const int fd = GRD_open((kData + "foreign_nmc.nc").c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_info in{};
    ASSERT_EQ(0, GRD_getinfo(fd, &in));
    EXPECT_EQ(0, in.grid_type);
    // Foreign summaries give grid type 0, and a one-digit day is padded with a space in the label.
    // A description read of a record carries the same label.
    EXPECT_STREQ("12Z  4 JUL 05", in.datim);
    Report rep;
    int n = 1;
    ASSERT_EQ(0, GRD_read(fd, rep.get(), 1, &n));
    EXPECT_STREQ("12Z  4 JUL 05", rep->datim);
    EXPECT_EQ(0, GRD_close(fd));
}

}  // namespace

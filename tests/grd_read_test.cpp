// Grid files: type detection, the slot table, package text grids in every
// record form (written and read back bit for bit), grid indexes, coded-grid
// bulletins, sequential reading and hostile inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "grd_priv.h"
#include "support.h"
#include "zorgrd.h"

namespace {

using zor::test::captured;
using zor::test::read_file;
using zor::test::TempDir;

const std::string kData = std::string(ZOR_TEST_DATA) + "/grd/";

// A report that frees its values array.
struct Report {
    // Value-initialised, so every number, string and domain field of the wrapped report starts at
    // zero before GRD_read fills it.
    GRD_report r{};
    // The grid starts null so the destructor's std::free is a no-op when no read ever stores
    // values. Tests also check it stays null after a refused read.
    Report() { r.grid = nullptr; }
    // Frees whatever array the last successful GRD_read left in grid. Any array stored there must
    // therefore come from malloc-compatible allocation.
    ~Report() { std::free(r.grid); }
    // Copying is deleted so two wrappers never free the same grid array.
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    // Lets a test write r->info instead of r.get()->info.
    GRD_report* operator->() { return &r; }
    // Hands the report's address to GRD_read and GRD_write, which fill or read it in place.
    GRD_report* get() { return &r; }
};

// Closes a descriptor at the end of a test.
struct Open {
    // Slot number returned by GRD_open; tests treat any negative value as a failed open.
    int fd;
    Open(const std::string& file, int access, int type) {
        // GRD_open takes the type by pointer and may rewrite it; the open of standard output maps
        // types 0, 1, 11 and 22 to 2. A copy is passed so the member gets the value GRD_open left.
        int t = type;
        fd = GRD_open(file.c_str(), access, &t);
        // Stored after the open so tests can check the detected or mapped type, for example
        // GRD_TYPE_TEXT for a file opened with type 0.
        this->type = t;
    }
    ~Open() {
        // A failed open holds no slot, so only a valid descriptor is closed.
        if (fd >= 0) GRD_close(fd);
    }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    // The default of 0 is set before the constructor body runs; the body then overwrites it.
    int type = 0;
};

class GrdFiles : public ::testing::Test {
protected:
    // Library state is shared by all tests, slot table included. SlotTableAndDescriptors expects
    // the first open to return 0, so the state is cleared before each test and message settings
    // are set anew.
    void SetUp() override {
        zor::grd::reset_for_tests();
        MESS_set(0, M_ERROR);
    }
    // Cleared again afterwards so open slots or a format set by GRD_set_format never reach the
    // next test.
    void TearDown() override { zor::grd::reset_for_tests(); }
};

// Returns the raw pattern of a float through memcpy. Comparing bits tells 0 from -0 and keeps NaN
// patterns distinct, which operator== cannot do.
std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Each case writes its bytes to one scratch file and checks the detected type. An unknown or empty
// file gives -1. The two GRIB-offset cases bound the scan: with 196 filler bytes the marker fills
// offsets 196 to 199 and is found. With 197 it would reach offset 200 and is not found, so only
// the first 200 bytes are searched.
TEST_F(GrdFiles, TypeDetection) {
    TempDir tmp;
    struct Case {
        const char* name;
        std::string bytes;
        int type;
    } cases[] = {
        {"digit first", "12Z 13 DEC 26\nGRIB", GRD_TYPE_OLD},
        {"blank first", " 12Z\nGRIB", GRD_TYPE_OLD},
        {"index", "ZORGRID4B\n", GRD_TYPE_INDEX},
        {"text", "ZORGRID\n", GRD_TYPE_TEXT},
        {"netCDF", std::string("CDF\001\0\0\0\0", 8), GRD_TYPE_CDF},
        {"GRIB first", "GRIB", GRD_TYPE_GRIB},
        {"package heading", "** HHTA85 KWBC **\nGRIB", GRD_TYPE_GRIB},
        {"feed heading", "\001\r\r\n123\r\r\n", GRD_TYPE_GRIB},
        {"bulletin", "GRID 0000\n07001", GRD_TYPE_BULL},
        {"GRIB after a zero byte", std::string("xx\0xxGRIB", 9), GRD_TYPE_GRIB},
        {"GRIB at byte 196", std::string(196, 'x') + "GRIB", GRD_TYPE_GRIB},
        {"GRIB past byte 200", std::string(197, 'x') + "GRIB", -1},
        {"short unknown", "xyz", -1},
        {"empty", "", -1},
    };
    // SCOPED_TRACE names the failing case, since every case reuses the same file name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type, GRD_chktype(tmp.write("f", c.bytes).c_str()));
    }
    // A path that does not exist is reported as -1, not as an error of some type.
    EXPECT_EQ(-1, GRD_chktype((tmp / "absent").c_str()));
    EXPECT_EQ(-1, GRD_chktype("-"));  // never reads standard input
}

// Descriptors are indexes into a table of GRD_MAX_FILES slots. The lowest free slot is handed out
// first, so the same file can be opened into every slot at once.
TEST_F(GrdFiles, SlotTableAndDescriptors) {
    TempDir tmp;
    const std::string f = tmp.write("g.zg", "ZORGRID\n");
    std::vector<int> fds;
    // Slots are taken in order, so the i-th open must return i.
    for (int i = 0; i < GRD_MAX_FILES; ++i) {
        int type = 0;
        const int fd = GRD_open(f.c_str(), 0, &type);
        ASSERT_EQ(i, fd);
        EXPECT_EQ(GRD_TYPE_TEXT, type);
        EXPECT_EQ(1, GRD_get_gfile(fd)->fd);
        fds.push_back(fd);
    }
    int type = 0;
    // With every slot busy, the next open fails instead of reusing one.
    EXPECT_EQ(-1, GRD_open(f.c_str(), 0, &type));
    // Closing slot 3 frees it. Closing the now-empty slot again still returns 0, so a double close
    // is not an error.
    EXPECT_EQ(0, GRD_close(3));
    EXPECT_EQ(0, GRD_close(3));  // an empty slot
    // Slot 3 is now the only free slot, so the next open must land there.
    EXPECT_EQ(3, GRD_open(f.c_str(), 0, &type));
    // -1, 15 and 1000 are rejected with -1 or null by every call taking a descriptor. Each call
    // checks the range before touching the table.
    for (int bad : {-1, 15, 1000}) {
        GRD_info info;
        Report r;
        int n = 1;
        EXPECT_EQ(-1, GRD_close(bad));
        EXPECT_EQ(-1, GRD_rewind(bad));
        EXPECT_EQ(-1, GRD_getinfo(bad, &info));
        EXPECT_EQ(-1, GRD_read(bad, r.get(), 0, &n));
        EXPECT_EQ(-1, GRD_putinfo(bad, &info));
        EXPECT_EQ(-1, GRD_write(bad, r.get(), 0, 1));
        char header[160];
        EXPECT_EQ(-1, GRD_get_header(bad, header));
        EXPECT_EQ(nullptr, GRD_get_gfile(bad));
    }
    // Type 0 needs read access; bulletins and indexes are not written.
    type = 0;
    EXPECT_EQ(-1, GRD_open((tmp / "new").c_str(), 1, &type));
    type = GRD_TYPE_BULL;
    EXPECT_EQ(-1, GRD_open((tmp / "new").c_str(), 1, &type));
    type = GRD_TYPE_TEXT;
    EXPECT_EQ(-1, GRD_open((tmp / "new").c_str(), 2, &type));
    // Releases the remaining slots; TearDown also resets the table.
    for (int fd : fds) GRD_close(fd);
}

TEST_F(GrdFiles, StandardStreamsAreTextUnlessAsked) {
    // Pairs of requested type and type after opening "-" for writing. 0, 1, 11 and 22 become 2; 2,
    // 3 and 21 are kept as asked.
    for (const auto& [in, out] : {std::pair{0, 2}, {1, 2}, {2, 2}, {3, 3}, {11, 2}, {21, 21}, {22, 2}}) {
        int type = in;
        const int fd = GRD_open("-", 1, &type);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(out, type);
        // Opening "-" for writing binds the slot to the process's stdout stream.
        EXPECT_EQ(stdout, GRD_get_gfile(fd)->file);
        EXPECT_EQ(0, GRD_close(fd));
    }
}

// Runs in a child process so redirecting stdin with freopen cannot disturb the test runner. Each
// exit code from 2 to 8 names the check that failed, and the status is compared with 0 at the end.
TEST_F(GrdFiles, StandardInputIsReadOnceInOrder) {
    // A child reads the golden file from its standard input: the summary
    // takes the first date line, which the first record then uses.
    const std::string file = kData + "golden_text.zg";
    const auto r = zor::test::run_child(
        [&] {
            if (!std::freopen(file.c_str(), "r", stdin)) _exit(2);
            int type = 0;
            const int fd = GRD_open("-", 0, &type);
            if (fd < 0 || type != GRD_TYPE_TEXT) _exit(3);
            GRD_info info;
            // GRD_getinfo consumes the first date line. Standard input cannot seek back, so the
            // first record read next must reuse that date rather than read it again.
            if (GRD_getinfo(fd, &info) != 0 || std::strcmp(info.datim, "12Z 13 DEC 26") != 0) _exit(4);
            Report g;
            int n = 1;
            if (GRD_read(fd, g.get(), 0, &n) != 0 || std::strcmp(g->info, "500 MB HEIGHT") != 0) _exit(5);
            if (std::strcmp(g->datim, "12Z 13 DEC 26") != 0) _exit(6);
            n = 2;
            if (GRD_read(fd, g.get(), 0, &n) != 0 || std::strcmp(g->info, "SFC TEMP") != 0) _exit(7);
            n = 1;  // a standard stream cannot go back
            // After record 2, record 1 could only be reached by rewinding the stream, so the read
            // must fail with -1.
            if (GRD_read(fd, g.get(), 0, &n) != -1) _exit(8);
            GRD_close(fd);
        },
        10);
    // On failure, the child's standard error text is shown with the status.
    EXPECT_EQ(0, r.status) << r.err;
}

// The writer's output for every projection form equals the golden file.
std::vector<GRD_report> golden_reports(std::vector<float>& values) {
    // Six values are shared by all seven reports, and every shape holds six points: 3 by 2, 2 by 3
    // and 6 by 1. Each grid points into this vector, so it must outlive the reports and must not
    // be resized.
    values = {1.5f, -2.25f, 0.0f, 1234.5678f, -0.001f, 3.0e10f};
    // Builds one report. The list p is read in the order source, version, model, type, ltype,
    // level, time, var, so it must hold exactly eight numbers.
    auto make = [&](const char* datim, const char* info, std::initializer_list<int> p, const char* units, int proj,
                    float plat, float plon, float p0, float p1, float p2, float clat, float clon, float dx, float dy,
                    int nx, int ny) {
        GRD_report r{};
        // snprintf cuts over-long text to the fixed field size and always terminates it.
        std::snprintf(r.datim, sizeof r.datim, "%s", datim);
        std::snprintf(r.info, sizeof r.info, "%s", info);
        auto it = p.begin();
        r.source = *it++;
        r.version = *it++;
        r.model = *it++;
        r.type = *it++;
        r.ltype = *it++;
        r.level = *it++;
        r.time = *it++;
        r.var = *it++;
        std::snprintf(r.units, sizeof r.units, "%s", units);
        // DOM_init sets defaults, including fields not assigned below, before the listed ones are
        // overwritten.
        DOM_init(&r.domain);
        r.domain.proj = proj;
        r.domain.plat = plat;
        r.domain.plon = plon;
        r.domain.param[0] = p0;
        r.domain.param[1] = p1;
        r.domain.param[2] = p2;
        r.domain.clat = clat;
        r.domain.clon = clon;
        r.domain.dx = dx;
        r.domain.dy = dy;
        r.domain.nx = nx;
        r.domain.ny = ny;
        // The grid points into the shared vector instead of owning a copy, so these reports are
        // never freed through Report.
        r.grid = values.data();
        return r;
    };
    // -9999 marks an absent parameter. The round-trip test expects a missing plon to come back as
    // clon for projections 1 and 2, and to stay -9999 for the others.
    const float M = -9999.f;
    // The seven reports cover projections 1 to 4. The Lambert cases carry full parameters, the
    // longitude only, or nothing, so every record form the writer chooses appears once.
    return {
        make("12Z 13 DEC 26", "500 MB HEIGHT", {7, 2, 96, 3, 100, 500, 24, 7}, "gp m", 2, M, -100, M, M, M, 40, -100,
             2.5, 2.5, 3, 2),
        make("00Z 14 DEC 26", "SFC TEMP", {7, 2, 96, 3, 1, 0, 0, 11}, "", 1, M, -105, M, M, M, 60, -105, 1.5, 1.5,
             3, 2),
        make("00Z 14 DEC 26", "PS OTHER LONGITUDE", {7, 2, 96, 3, 1, 0, 0, 11}, "", 1, M, -80, M, M, M, 60, -105,
             1.5, 1.5, 3, 2),
        make("00Z 14 DEC 26", "LAMBERT FULL", {7, 2, 96, 212, 1, 0, 6, 11}, "K", 4, 25, -95, 25, 25, 1.5, 35, -95,
             0.4f, 0.4f, 2, 3),
        make("00Z 14 DEC 26", "LAMBERT LONGITUDE", {7, 2, 96, 212, 1, 0, 6, 11}, "", 4, -9999, -95, M, M, M, 35,
             -95, 0.4f, 0.4f, 2, 3),
        make("00Z 14 DEC 26", "LAMBERT BARE", {7, 2, 96, 212, 1, 0, 6, 11}, "", 4, M, M, M, M, M, 35, -95, 0.4f,
             0.4f, 2, 3),
        make("00Z 14 DEC 26", "MERCATOR", {7, 2, 96, 1, 1, 0, 0, 61}, "degC", 3, M, M, M, M, M, 20, -60, 0.5, 0.5,
             6, 1),
    };
}

TEST_F(GrdFiles, TextWriterMatchesGoldenAndReadsBack) {
    TempDir tmp;
    std::vector<float> values;
    auto reports = golden_reports(values);
    const std::string out = tmp / "out.zg";
    {
        Open o(out, 1, GRD_TYPE_TEXT);
        ASSERT_GE(o.fd, 0);
        GRD_info info{};
        // The file summary is written first, then records numbered 1 to 7 in order.
        ASSERT_EQ(0, GRD_putinfo(o.fd, &info));
        for (std::size_t i = 0; i < reports.size(); ++i)
            ASSERT_EQ(0, GRD_write(o.fd, &reports[i], 0, static_cast<int>(i + 1)));
    }
    // The writer's output must match the golden file byte for byte. Reading back the golden file
    // therefore also checks what was written.
    EXPECT_EQ(read_file(kData + "golden_text.zg"), read_file(out));

    Open in(kData + "golden_text.zg", 0, 0);
    ASSERT_GE(in.fd, 0);
    EXPECT_EQ(GRD_TYPE_TEXT, in.type);
    GRD_info info;
    ASSERT_EQ(0, GRD_getinfo(in.fd, &info));
    EXPECT_STREQ("12Z 13 DEC 26", info.datim);
    // The date line "12Z 13 DEC 26" is parsed into fields: year 26 becomes 2026 and hour 12 comes
    // from "12Z".
    EXPECT_EQ(2026, info.date.year);
    EXPECT_EQ(12, info.date.hour);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(reports[i].info);
        Report r;
        int n = static_cast<int>(i + 1);
        ASSERT_EQ(0, GRD_read(in.fd, r.get(), 0, &n));
        // A successful read leaves n at the record number found.
        EXPECT_EQ(static_cast<int>(i + 1), n);
        const GRD_report& e = reports[i];
        EXPECT_STREQ(e.datim, r->datim);
        EXPECT_STREQ(e.info, r->info);
        EXPECT_STREQ(e.units, r->units);
        EXPECT_EQ(e.source, r->source);
        EXPECT_EQ(e.version, r->version);
        EXPECT_EQ(e.model, r->model);
        EXPECT_EQ(e.type, r->type);
        EXPECT_EQ(e.ltype, r->ltype);
        EXPECT_EQ(e.level, r->level);
        EXPECT_EQ(e.time, r->time);
        EXPECT_EQ(e.var, r->var);
        const Domain& d = r->domain;
        EXPECT_EQ(e.domain.proj, d.proj);
        EXPECT_FLOAT_EQ(e.domain.plat, d.plat);
        // The expected plon is clon when the report was written with plon -9999 under projection 1
        // or 2, and otherwise the plon as written.
        EXPECT_FLOAT_EQ(e.domain.plon == -9999.f && (e.domain.proj == 1 || e.domain.proj == 2) ? e.domain.clon
                                                                                                  : e.domain.plon,
                        d.plon);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(e.domain.param[k], d.param[k]);
        EXPECT_FLOAT_EQ(e.domain.clat, d.clat);
        EXPECT_FLOAT_EQ(e.domain.clon, d.clon);
        EXPECT_FLOAT_EQ(e.domain.dx, d.dx);
        EXPECT_FLOAT_EQ(e.domain.dy, d.dy);
        ASSERT_EQ(e.domain.nx, d.nx);
        ASSERT_EQ(e.domain.ny, d.ny);
        ASSERT_NE(nullptr, r->grid);
        // Every value is compared by bits over nx*ny points, six for each report, so text output
        // must round-trip each float exactly.
        for (int k = 0; k < d.nx * d.ny; ++k) EXPECT_EQ(bits(values[k]), bits(r->grid[k])) << k;
    }
    Report r;
    // Record 8 does not exist in a seven-record file, so the read fails with -1.
    int n = static_cast<int>(reports.size() + 1);
    EXPECT_EQ(-1, GRD_read(in.fd, r.get(), 0, &n));  // the end
}

// A file that cannot take a record: the write (or the close, for what the
// buffer still held) fails with an error; nothing counts as written.
TEST_F(GrdFiles, WriteFailuresAreReported) {
    MESS_set(-1, M_PRINT);  // errors only
    std::vector<float> values;
    auto reports = golden_reports(values);
    GRD_report& g = reports[0];
    // /dev/full accepts the open and fails every write with no space left. The expected text names
    // the function, the file and the system error.
    const std::string full = "GRD_write: Cannot write grid file /dev/full: No space left on device\n";
    // Each writable type is checked against the full device.
    for (int type : {GRD_TYPE_OLD, GRD_TYPE_TEXT, GRD_TYPE_BINARY, GRD_TYPE_GRIB}) {
        SCOPED_TRACE(type);
        int t = type;
        const int fd = GRD_open("/dev/full", 1, &t);
        ASSERT_GE(fd, 0);
        g.source = 16;  // GRIB pass-through: bytes of the values to write
        int r = 0;
        EXPECT_EQ(full, captured([&] { r = GRD_write(fd, &g, 0, 1); }));
        EXPECT_EQ(-1, r);
        // The close fails too after a failed write, so a partly written file is never reported
        // whole.
        captured([&] { r = GRD_close(fd); });
        EXPECT_EQ(-1, r);  // the file is not whole
    }
    // The header line alone waits in the buffer: the close (or a flush of
    // every stream before it, as the capture of messages does) finds the
    // disk full.
    int type = GRD_TYPE_TEXT;
    const int fd = GRD_open("/dev/full", 1, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    // The header is only buffered, so putinfo still succeeds and the error first appears when the
    // buffer is flushed.
    EXPECT_EQ(0, GRD_putinfo(fd, &info));
    int r = 0;
    const std::string msg = captured([&] { r = GRD_close(fd); });
    // rfind at position 0 checks only that the message starts with this prefix.
    EXPECT_EQ(0u, msg.rfind("GRD_close: Cannot write grid file /dev/full: ", 0)) << msg;
    EXPECT_EQ(-1, r);

    // Standard output closed.
    const auto child = zor::test::run_child(
        [&] {
            // Output still pending on stdout is flushed before descriptor 1 is closed, so only the
            // grid write meets the closed descriptor.
            std::fflush(stdout);
            // With descriptor 1 closed, writes through stdout fail with a bad descriptor error.
            close(1);
            int t = GRD_TYPE_TEXT;
            const int out = GRD_open("-", 1, &t);
            if (out < 0) _exit(3);
            // The child exits 0 only when GRD_write reports the failure.
            _exit(GRD_write(out, &g, 0, 1) == -1 ? 0 : 1);
        },
        30);
    EXPECT_EQ(0, child.status);
    // For "-" the message names "standard output" instead of the path.
    EXPECT_EQ("GRD_write: Cannot write grid file standard output: Bad file descriptor\n", child.err);
}

TEST_F(GrdFiles, ValueFormatIsUsedAndChecked) {
    TempDir tmp;
    std::vector<float> values;
    auto reports = golden_reports(values);
    // The format is global library state, cleared by reset_for_tests between tests. It applies to
    // text values written afterwards.
    GRD_set_format("%8.2f");
    const std::string out = tmp / "fmt.zg";
    {
        Open o(out, 1, GRD_TYPE_TEXT);
        GRD_info info{};
        GRD_putinfo(o.fd, &info);
        ASSERT_EQ(0, GRD_write(o.fd, &reports[0], 0, 1));
    }
    EXPECT_EQ(read_file(kData + "golden_format.zg"), read_file(out));
    // Formats that would read more than the one value are refused.
    for (const char* bad : {"%s", "%f %f", "%d", "%n", "%8.2f%", "%*f"}) {
        SCOPED_TRACE(bad);
        captured([&] { GRD_set_format(bad); });
        EXPECT_EQ("%8.2f", zor::grd::value_format());
    }
    // "%lf" is a real conversion ("l" changes nothing before "f").
    GRD_set_format("%lf");
    EXPECT_EQ("%lf", zor::grd::value_format());
    // Length modifiers other than a single l are refused, and so are a width or precision of 100.
    for (const char* bad : {"%Lf", "%100f", "%.100e", "%hf", "%llf"}) {
        SCOPED_TRACE(bad);
        captured([&] { GRD_set_format(bad); });
        EXPECT_EQ("%lf", zor::grd::value_format());
    }
    // An empty format is accepted and stored as given rather than refused.
    GRD_set_format("");
    EXPECT_EQ("", zor::grd::value_format());
}

TEST_F(GrdFiles, BinaryValuesComeBackBitForBit) {
    TempDir tmp;
    // Eight fixed bit patterns, compared only as raw bits. The binary form must pass every pattern
    // through unchanged, with no rounding through text.
    const std::uint32_t kBits[] = {0x3FC00000, 0xC0100000, 0x80000000, 0x00000001,
                                   0x7F7FFFFF, 0x7FC00001, 0xFF800000, 0x12345678};
    std::vector<float> vals(8);
    // memcpy places each pattern in a float without any numeric conversion.
    for (int i = 0; i < 8; ++i) std::memcpy(&vals[i], &kBits[i], 4);
    const std::string out = tmp / "bin.zg";
    {
        Open o(out, 1, GRD_TYPE_BINARY);
        ASSERT_GE(o.fd, 0);
        GRD_info info{};
        GRD_putinfo(o.fd, &info);
        for (int k = 0; k < 2; ++k) {
            GRD_report r{};
            std::snprintf(r.datim, sizeof r.datim, "12Z 13 DEC 26");
            std::snprintf(r.info, sizeof r.info, "BINARY %d", k);
            r.source = 7;
            r.version = 3;
            r.model = 96;
            r.type = 3;
            r.ltype = 100;
            r.level = 500;
            r.time = 24;
            r.var = 7;
            DOM_init(&r.domain);
            // Aggregate order: proj, plat, plon, five params, clat, clon, dx, dy, nx, ny and a
            // last field. It replaces the whole domain set by DOM_init; 4 by 2 gives the eight
            // values.
            r.domain = {2, -9999, -100, {-9999, -9999, -9999, -9999, -9999}, 40, -100, 2.5, 2.5, 4, 2, 0};
            r.grid = vals.data();
            ASSERT_EQ(0, GRD_write(o.fd, &r, 0, k + 1));
        }
    }
    // Both records, written with version 3, must equal the golden binary file.
    EXPECT_EQ(read_file(kData + "golden_binary.zg"), read_file(out));
    Open in(out, 0, 0);
    EXPECT_EQ(GRD_TYPE_TEXT, in.type);  // detected as a text grid; values by the record version
    for (int k = 1; k <= 2; ++k) {
        Report r;
        int n = k;
        ASSERT_EQ(0, GRD_read(in.fd, r.get(), 0, &n));
        EXPECT_EQ(3, r->version);
        // Each value read back must carry the exact pattern written, whatever it is.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(kBits[i], bits(r->grid[i])) << i;
    }
}

TEST_F(GrdFiles, OlderRecordForms) {
    // A file in the older layout is detected as GRD_TYPE_OLD when opened with type 0.
    Open in(kData + "old_forms.zg", 0, 0);
    ASSERT_GE(in.fd, 0);
    EXPECT_EQ(GRD_TYPE_OLD, in.type);
    struct Expect {
        const char* info;
        int version, proj;
        float clat, clon, plon, dx, dy;
        int nx, ny;
        const char* units;
        // Only the leading values listed are checked. The precision differs by record form: the
        // first record keeps 1234.57, while version 1 keeps 1234.567871.
        std::vector<float> first;
    } cases[] = {
        {"500 MB HEIGHT", 0, 1, 60, -105, -105, 1.5, 1.5, 3, 2, "m", {1.5f, -2.25f, 0, 1234.57f}},
        {"VERSION ONE", 1, 2, 40, -100, 100, 2.5, 2.5, 3, 2, "", {1.5f, -2.25f, 0, 1234.567871f}},
        {"NO VERSION", 0, 1, 60, -105, -105, 1.5, 1.5, 2, 3, "", {1, 2, 3, 4, 5, 6}},
        {"VERSION FOUR", 4, 3, 20, -60, -9999, 0.5, 0.5, 3, 2, "deg C", {1.5f, -2, 300, 4.25f, 5, 6}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        Report r;
        // Records are asked in order 1 to 4, so each read continues from the last one.
        ++n;
        int want = n;
        ASSERT_EQ(0, GRD_read(in.fd, r.get(), 0, &want));
        EXPECT_STREQ(c.info, r->info);
        EXPECT_EQ(c.version, r->version);
        EXPECT_EQ(c.proj, r->domain.proj);
        EXPECT_FLOAT_EQ(c.clat, r->domain.clat);
        EXPECT_FLOAT_EQ(c.clon, r->domain.clon);
        EXPECT_FLOAT_EQ(c.plon, r->domain.plon);
        EXPECT_FLOAT_EQ(c.dx, r->domain.dx);
        EXPECT_FLOAT_EQ(c.dy, r->domain.dy);
        EXPECT_EQ(c.nx, r->domain.nx);
        EXPECT_EQ(c.ny, r->domain.ny);
        EXPECT_STREQ(c.units, r->units);
        for (std::size_t k = 0; k < c.first.size(); ++k) EXPECT_FLOAT_EQ(c.first[k], r->grid[k]);
    }
    // Version 4 carries its parameter line.
    Report r;
    int want = 4;
    // A rep argument of 1 reads only the description; the values stay unread and grid remains
    // null.
    ASSERT_EQ(0, GRD_read(in.fd, r.get(), 1, &want));
    EXPECT_EQ(850, r->level);
    EXPECT_EQ(nullptr, r->grid);  // description only
}

TEST_F(GrdFiles, SequenceSameLowerAndSkippedNumbers) {
    Open in(kData + "golden_text.zg", 0, 0);
    ASSERT_GE(in.fd, 0);
    // Returns the result, the record number reached and the info text. A fresh Report makes the
    // info empty when nothing was read.
    auto read = [&](int want, int rep = 0) {
        Report r;
        int n = want;
        const int res = GRD_read(in.fd, r.get(), rep, &n);
        return std::make_tuple(res, n, std::string(r->info));
    };
    EXPECT_EQ(std::make_tuple(0, 1, std::string("500 MB HEIGHT")), read(1));
    // GRD_get_pos takes no descriptor, so it reports library-wide state after the last read.
    const long first = GRD_get_pos();
    // Asking for the record just read returns it again without moving the position.
    EXPECT_EQ(std::make_tuple(0, 1, std::string("500 MB HEIGHT")), read(1));  // the same again
    EXPECT_EQ(first, GRD_get_pos());
    EXPECT_EQ(std::make_tuple(0, 2, std::string("SFC TEMP")), read(2));
    // Records 3 and 4 are passed over, and n reports 5.
    EXPECT_EQ(std::make_tuple(0, 5, std::string("LAMBERT LONGITUDE")), read(5));  // skips 3 and 4
    // Asking for a lower number than the current one starts the search again from the beginning.
    EXPECT_EQ(std::make_tuple(0, 3, std::string("PS OTHER LONGITUDE")), read(3, 1));  // restarts
    // Past the end: the records on the way are counted, the report is left alone.
    EXPECT_EQ(std::make_tuple(-1, 7, std::string()), read(9));
    // After a rewind the first grid is the first record, never the last one read.
    ASSERT_EQ(0, GRD_rewind(in.fd));
    // After a rewind the position is 0 again.
    EXPECT_EQ(0, GRD_get_pos());
    EXPECT_EQ(std::make_tuple(0, 1, std::string("500 MB HEIGHT")), read(1));
    char header[161] = {0};
    ASSERT_EQ(0, GRD_get_header(in.fd, header));
    // The first 30 bytes are the date line of 14 bytes and the info line of 16, with its "2-"
    // prefix.
    EXPECT_EQ(0, std::strncmp(header, "12Z 13 DEC 26\n2-500 MB HEIGHT\n", 30));
    EXPECT_EQ(std::make_tuple(0, 2, std::string("SFC TEMP")), read(2));
}

// Two descriptors on one file keep separate positions. b goes back to record 1 each turn while a
// moves forward.
TEST_F(GrdFiles, TwoFilesReadInTurnKeepTheirPlaces) {
    Open a(kData + "golden_text.zg", 0, 0);
    Open b(kData + "golden_text.zg", 0, 0);
    Report r;
    for (int k = 1; k <= 3; ++k) {
        int n = k;
        ASSERT_EQ(0, GRD_read(a.fd, r.get(), 1, &n));
        n = 1;
        ASSERT_EQ(0, GRD_read(b.fd, r.get(), 1, &n));
        EXPECT_STREQ("500 MB HEIGHT", r->info);
    }
    int n = 4;
    // a continues from 3 to record 4, unaffected by b's restarts.
    ASSERT_EQ(0, GRD_read(a.fd, r.get(), 1, &n));
    EXPECT_STREQ("LAMBERT FULL", r->info);
}

TEST_F(GrdFiles, GridIndexReadsItsDataFiles) {
    TempDir tmp;
    // The index names its data files relative to where the command runs.
    const std::string cwd = std::filesystem::current_path();
    // The process working directory is changed so the index's relative data names resolve, and it
    // is restored at the end.
    std::filesystem::current_path(kData);
    Open in("index.zg4", 0, 0);
    ASSERT_GE(in.fd, 0);
    EXPECT_EQ(GRD_TYPE_INDEX, in.type);
    GRD_info info;
    ASSERT_EQ(0, GRD_getinfo(in.fd, &info));
    EXPECT_EQ(3, GRD_get_gfile(in.fd)->itype);
    Report r;
    int n = 1;
    ASSERT_EQ(0, GRD_read(in.fd, r.get(), 0, &n));
    EXPECT_EQ(3, r->version);
    EXPECT_EQ(500, r->level);
    EXPECT_STREQ("m", r->units);
    EXPECT_EQ(3, r->domain.nx);
    EXPECT_EQ(2, r->domain.ny);
    // The first record's six values come back in stored order.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), std::vector<float>(r->grid, r->grid + 6));
    n = 2;
    ASSERT_EQ(0, GRD_read(in.fd, r.get(), 0, &n));
    // Rows from the last one down, each filled from its end.
    EXPECT_EQ((std::vector<float>{60, 50, 40, 30, 20, 10}), std::vector<float>(r->grid, r->grid + 6));
    n = 3;
    // Record 3 names a data file that does not exist; its read fails with this message.
    std::string msg = captured([&] { EXPECT_EQ(-1, GRD_read(in.fd, r.get(), 0, &n)); });
    EXPECT_EQ("GRD_read: Unable to open grid file: no_such_file.bin\n", msg);
    n = 3;
    // Its description still reads, since rep 1 never opens the data file.
    ASSERT_EQ(0, GRD_read(in.fd, r.get(), 1, &n));  // its description is sound
    n = 4;
    msg = captured([&] { EXPECT_EQ(-1, GRD_read(in.fd, r.get(), 0, &n)); });
    // Record 4 points past the end of its data file and is refused.
    EXPECT_NE(std::string::npos, msg.find("outside grid file")) << msg;
    std::filesystem::current_path(cwd);
}

// A refused record still counts one, also when it is the first: the records
// after it keep their numbers, whether read in turn or reached directly.
TEST_F(GrdFiles, RefusedRecordsCountOne) {
    TempDir tmp;
    // Prefix for each index record: the date line and the "3-" info prefix, before the record
    // name.
    const std::string head = "12Z 13 DEC 26\n3-";
    const std::string params = "\n7 3 96 3 100 500 24 7\n";
    const std::string good = "ps,60,-105,3,2,1.5,1.5\nA " + kData + "index_data.txt 13 1 1\n";
    // Four records: MISSING names a file that does not exist, SECOND is sound, BAD DOMAIN has an
    // unreadable domain line, FOURTH is sound.
    const std::string index = "ZORGRID4B\n" + head + "MISSING" + params + "ps,60,-105,3,2,1.5,1.5\nN " +
                              tmp / "none.bin" + " 0 1 1\n" + head + "SECOND" + params + good + head +
                              "BAD DOMAIN" + params + "xx,1\nN none.bin 0 1 1\n" + head + "FOURTH" + params +
                              good;
    const std::string text_head = "ZORGRID\n12Z 13 DEC 26\n2-";
    // Text file whose first record has a 0 by 5 domain, which is refused, followed by a sound 1 by
    // 1 record holding 5.
    const std::string text = text_head + "ZERO SIZE\n7 2 96 3 100 500 24 7\nLL 40 -100 1 1 0 5\n" +
                             "12Z 13 DEC 26\n2-SECOND\n7 2 96 3 100 500 24 7\nLL 40 -100 1 1 1 1\n5\n";
    struct Step {
        int ask;
        int res;
        int got;
        const char* info;  // of a record read
    };
    struct Case {
        const char* name;
        std::string file;
        std::vector<Step> steps;
    } cases[] = {
        {"index in turn", tmp.write("a.zg4", index),
         {{1, -1, 1, ""}, {2, 0, 2, "SECOND"}, {3, -1, 3, ""}, {4, 0, 4, "FOURTH"}, {5, -1, 4, ""}}},
        {"index, refused first asked again", tmp.write("b.zg4", index),
         {{1, -1, 1, ""}, {1, -1, 1, ""}, {2, 0, 2, "SECOND"}}},
        {"index, reached past a refused description", tmp.write("c.zg4", index),
         {{4, -1, 3, ""}, {4, 0, 4, "FOURTH"}, {2, 0, 2, "SECOND"}}},
        {"text, refused first", tmp.write("d.zg", text), {{1, -1, 1, ""}, {2, 0, 2, "SECOND"}, {3, -1, 2, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open in(c.file, 0, 0);
        ASSERT_GE(in.fd, 0);
        for (const Step& st : c.steps) {
            SCOPED_TRACE(st.ask);
            Report r;
            int n = st.ask;
            int res = 0;
            // Messages from expected refusals are captured so they do not clutter the output, and
            // they are shown if a step fails.
            const std::string msg = captured([&] { res = GRD_read(in.fd, r.get(), 0, &n); });
            SCOPED_TRACE(msg);
            EXPECT_EQ(st.res, res);
            EXPECT_EQ(st.got, n);
            if (res == 0) EXPECT_STREQ(st.info, r->info);
        }
    }
}

// The data file that an index names is never a command, a standard stream
// or anything but a regular file; it is refused before anything is opened,
// so no command runs and nothing waits.
TEST_F(GrdFiles, IndexDataFilesAreRegularFilesOnly) {
    TempDir tmp;
    const std::string ran = tmp / "ran";
    const std::string fifo = tmp / "fifo";
    // A FIFO with no writer would block a reader at open, so the test would hang if the name were
    // opened.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // The names cover a command through "|", a redirection that would create the file ran,
    // standard streams, a device, a FIFO and a directory.
    const std::string names[] = {"|>" + ran, "-", "STD", "/dev/zero", fifo, tmp.path};
    std::string index = "ZORGRID4B\n";
    for (const std::string& name : names)
        index += "12Z 13 DEC 26\n3-X\n7 3 96 3 100 500 24 7\nps,60,-105,3,2,1.5,1.5\nN " + name + " 0 1 1\n";
    Open in(tmp.write("hostile.zg4", index), 0, 0);
    ASSERT_GE(in.fd, 0);
    ASSERT_EQ(GRD_TYPE_INDEX, in.type);
    int n = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Report r;
        int got = ++n;
        // A description-only read succeeds for every name, since no data file is opened.
        EXPECT_EQ(0, GRD_read(in.fd, r.get(), 1, &got)) << "the description alone opens nothing";
        got = n;
        EXPECT_EQ("GRD_read: Unable to open grid file: " + name + "\n",
                  captured([&] { EXPECT_EQ(-1, GRD_read(in.fd, r.get(), 0, &got)); }));
        // The refused data read leaves no grid in the report.
        EXPECT_EQ(nullptr, r->grid);
    }
    // The command would have created ran through its redirection, so the file's absence shows no
    // shell ran.
    EXPECT_NE(0, access(ran.c_str(), F_OK)) << "the command ran";
}

// A device never ends: refused by GRD_open whatever type is asked, before
// it is read. Writing to one is no danger.
TEST_F(GrdFiles, DevicesAreRefusedForReading) {
    for (const char* dev : {"/dev/zero", "/dev/urandom"}) {
        for (int type : {0, 1, 2, 3, 4, 21, 22}) {
            SCOPED_TRACE(std::string(dev) + " type " + std::to_string(type));
            int t = type;
            int fd = 0;
            EXPECT_EQ("GRD_open: Not a grid file (a device): " + std::string(dev) + "\n",
                      captured([&] { fd = GRD_open(dev, 0, &t); }));
            EXPECT_EQ(-1, fd);
            // A refused open leaves the caller's type unchanged.
            EXPECT_EQ(type, t);
        }
    }
    // Opening a device for writing is allowed.
    Open out("/dev/null", 1, GRD_TYPE_TEXT);
    EXPECT_GE(out.fd, 0);
}

// A stream without line ends, or one of blanks only, is given up after a
// bound instead of being read for ever.
TEST_F(GrdFiles, EndlessStreamsAreGivenUp) {
    // The bound is 1048576 bytes, 2^20. Past it the reader gives up and reads nothing more from
    // the file.
    const std::string bound = "GRD_read: More than 1048576 bytes without a line end; the rest of the file is not read\n";
    {
        // A leading "|" reads a command's output. cat /dev/zero yields zero bytes without any
        // newline, so reading the first line hits the bound.
        Open in("|cat /dev/zero", 0, GRD_TYPE_TEXT);
        ASSERT_GE(in.fd, 0);
        GRD_info info;
        EXPECT_EQ(bound, captured([&] { EXPECT_EQ(-1, GRD_getinfo(in.fd, &info)); }));
    }
    {
        // The bulletin reader applies the same bound.
        Open in("|cat /dev/zero", 0, GRD_TYPE_BULL);
        ASSERT_GE(in.fd, 0);
        Report r;
        int n = 1;
        EXPECT_EQ(bound, captured([&] { EXPECT_EQ(-1, GRD_read(in.fd, r.get(), 0, &n)); }));
    }
    {
        // After a sound header with a 3 by 2 domain and one value, yes '' sends empty lines for
        // ever. Skipping the blank lines runs into the bound, and the values are reported cut
        // short.
        Open in("|printf 'ZORGRID\\n12Z\\n2-X\\n1 2 3 4 5 6 7 8\\nLL 40 -100 1 1 3 2\\n1\\n'; yes ''", 0,
                GRD_TYPE_TEXT);
        ASSERT_GE(in.fd, 0);
        Report r;
        int n = 1;
        EXPECT_EQ(bound + "GRD_read: Grid values cut short\n",
                  captured([&] { EXPECT_EQ(-1, GRD_read(in.fd, r.get(), 0, &n)); }));
    }
}

TEST_F(GrdFiles, HostileTextGrids) {
    TempDir tmp;
    const std::string head = "ZORGRID\n12Z 13 DEC 26\n2-X\n7 2 96 3 100 500 24 7\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"10^12 points", head + "LL 40 -100 1 1 1000000 1000000\n1\n2\n"},
        {"negative size", head + "LL 40 -100 1 1 -3 2\n1\n"},
        {"size overflowing int", head + "LL 40 -100 1 1 2147483647 2147483647\n1\n"},
        {"zero size", head + "LL 40 -100 1 1 0 5\n"},
        {"values cut short", head + "LL 40 -100 1 1 3 2\n1\n2\n3\n"},
        {"garbage value", head + "LL 40 -100 1 1 3 2\n1\n2\nxyz\n4\n5\n6\n"},
        {"binary cut short", "ZORGRID\n12Z\n3-X\n7 3 96 3 100 500 24 7\nLL 40 -100 1 1 3 2\nABCDEFGH"},
        {"binary claims 10^12", "ZORGRID\n12Z\n3-X\n7 3 96 3 100 500 24 7\nLL 40 -100 1 1 1000000 1000000\nABCD"},
        {"short parameter line", "ZORGRID\n12Z\n2-X\n7 2 96\nLL 40 -100 1 1 1 1\n1\n"},
        {"bad domain numbers", head + "LL 40 west 1 1 1 1\n1\n"},
        {"no domain", head},
        {"no info line", "ZORGRID\n12Z 13 DEC 26\n"},
        {"huge lines", "ZORGRID\n" + std::string(100000, 'D') + "\n2-" + std::string(100000, 'I') + "\n" +
                           "1 2 3 4 5 6 7 8:" + std::string(100000, 'u') + "\nLL 40 -100 1 1 1 1\n1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open in(tmp.write("h.zg", c.text), 0, 0);
        ASSERT_GE(in.fd, 0);
        Report r;
        int n = 1;
        int res = 0;
        captured([&] { res = GRD_read(in.fd, r.get(), 0, &n); });
        if (std::string(c.name) == "huge lines") {
            ASSERT_EQ(0, res);
            // Each field keeps only its leading characters: 49 for the date, 69 for the info and
            // 14 for the units after the colon.
            EXPECT_EQ(49u, std::strlen(r->datim));
            EXPECT_EQ(69u, std::strlen(r->info));
            EXPECT_EQ(14u, std::strlen(r->units));
        } else {
            EXPECT_EQ(-1, res);
            // Every other case is refused and leaves grid null, so nothing leaks and nothing
            // half-filled is returned.
            EXPECT_EQ(nullptr, r->grid);
        }
    }
}

TEST_F(GrdFiles, BulletinRecordsAndWinds) {
    Open in(kData + "bulletin.txt", 0, 0);
    ASSERT_GE(in.fd, 0);
    EXPECT_EQ(GRD_TYPE_BULL, in.type);
    GRD_info info;
    // The summary date comes from the bulletin heading: 13 December 2026, 12 hours.
    ASSERT_EQ(0, GRD_getinfo(in.fd, &info));
    EXPECT_EQ(2026, info.date.year);
    EXPECT_EQ(12, info.date.month);
    EXPECT_EQ(13, info.date.day);
    EXPECT_EQ(12, info.date.hour);
    Report r;
    int n = 1;
    ASSERT_EQ(0, GRD_read(in.fd, r.get(), 0, &n));
    EXPECT_EQ(7, r->source);
    EXPECT_EQ(71, r->type);
    EXPECT_EQ(4, r->var);
    EXPECT_EQ(10, r->ltype);
    EXPECT_EQ(500, r->level);
    EXPECT_EQ(24, r->time);
    const Domain& d = r->domain;
    EXPECT_EQ(2, d.proj);
    EXPECT_FLOAT_EQ(55, d.clat);
    EXPECT_FLOAT_EQ(-45, d.clon);
    EXPECT_EQ(19, d.nx);
    EXPECT_EQ(15, d.ny);
    // Area 1 is stored from the top row down: the first row read is the last.
    // Base -27.3 (temperature: negated, times 0.1); "1050" is -50.
    EXPECT_NEAR(-27.3f - 5.0f, r->grid[14 * 19 + 0], 1e-4);
    EXPECT_NEAR(-27.3f + 3.4f, r->grid[0 * 19 + 18], 1e-4);  // row 14 read: (14*19+18)%200-50 = 34
    // Row 7 lies in the middle and is therefore the same in either row order.
    for (int i = 0; i < 19; ++i) EXPECT_NEAR(-27.3f + 10.0f, r->grid[7 * 19 + i], 1e-4);  // "9" row
    // Two wind records: u, then v.
    n = 2;
    ASSERT_EQ(0, GRD_read(in.fd, r.get(), 0, &n));
    EXPECT_EQ(23, r->var);
    EXPECT_EQ(75, r->type);
    EXPECT_EQ(10, r->ltype);
    EXPECT_EQ(850, r->level);
    EXPECT_NEAR(15.0f, r->grid[0], 1e-4);  // 270 deg at 15: u = 15
    EXPECT_NEAR(0.0f, r->grid[19], 1e-4);  // 180 deg at 10: u = 0
    // The v component is read from the same groups, giving 0 for the 270-degree point and 10 for
    // the 180-degree one.
    n = 3;
    ASSERT_EQ(0, GRD_read(in.fd, r.get(), 0, &n));
    EXPECT_EQ(24, r->var);
    EXPECT_NEAR(0.0f, r->grid[0], 1e-4);
    EXPECT_NEAR(10.0f, r->grid[19], 1e-4);
    // Read again, or after a restart, each record keeps its component.
    for (int again : {3, 2, 3}) {
        n = again;
        ASSERT_EQ(0, GRD_read(in.fd, r.get(), 1, &n));
        EXPECT_EQ(again == 2 ? 23 : 24, r->var) << again;
    }
    n = 4;
    // The bulletin holds three records, so a fourth read fails.
    EXPECT_EQ(-1, GRD_read(in.fd, r.get(), 0, &n));
}

TEST_F(GrdFiles, BulletinGarbageAndShortRecords) {
    Open in(kData + "bulletin_bad.txt", 0, 0);
    ASSERT_GE(in.fd, 0);
    Report r;
    int n = 1;
    ASSERT_EQ(0, GRD_read(in.fd, r.get(), 0, &n));
    // Groups that are no numbers are missing values.
    EXPECT_FLOAT_EQ(-9999.f, r->grid[0]);
    EXPECT_FLOAT_EQ(-9999.f, r->grid[1]);
    n = 2;
    // Record 2 is too short and its read fails.
    std::string msg = captured([&] { EXPECT_EQ(-1, GRD_read(in.fd, r.get(), 0, &n)); });
    // The refused record leaves the first one's values in the report.
    ASSERT_NE(nullptr, r->grid);
    EXPECT_FLOAT_EQ(-9999.f, r->grid[0]);
}

}  // namespace

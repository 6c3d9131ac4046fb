// Raw text data files: header and field list, fields by name, number, in
// sequence and as name=value tokens, station positioning, the pressure
// layout of sounding files, files written and read back field by field, and
// bad files (long lines, many fields, garbage, missing header lines).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "mess_priv.h"
#include "raw_read_priv.h"
#include "resrc_priv.h"
#include "support.h"
#include "zorraw.h"
#include "zorresrc.h"

namespace {

using zor::test::captured;
using zor::test::read_file;
using zor::test::TempDir;

// The float value the reader returns for a field, latitude, longitude or second value that is
// absent. A writer given it prints "-" or leaves the item out, as WrittenFilesReadBackFieldByField
// shows.
constexpr float M = -9999.f;
// Directory of the fixture files. ZOR_TEST_DATA is supplied at build time.
const std::string kData = std::string(ZOR_TEST_DATA) + "/raw_read/";

// The reader keeps a fixed set of file slots, the resource store holds plot_format, and the
// message module holds the levels that MESS_set changes. All three are reset so that open slots,
// settings and levels do not carry over between tests.
class RawRead : public ::testing::Test {
protected:
    void SetUp() override {
        zor::raw_detail::reset_state();
        zor::res::reset_store();
        zor::detail::mess_reset();
    }
    void TearDown() override {
        zor::raw_detail::reset_state();
        zor::res::reset_store();
    }
    // The type is passed by pointer because RAW_open reads it as a request and writes back the
    // type it used. This helper discards that result.
    int open(const std::string& name, int access = 0, int type = 0) {
        return RAW_open(name.c_str(), access, &type);
    }
    TempDir tmp;
};

// Zeroing the report leaves every string empty and every number 0. Fields that a read does not
// touch then compare the same on every run.
RAW_report blank_report() {
    RAW_report r;
    std::memset(&r, 0, sizeof r);
    return r;
}

TEST_F(RawRead, TypeOfAFile) {
    // 1 means a file with the ZORRAW header, 99 a headerless or empty file, and -1 a file that
    // cannot be opened.
    EXPECT_EQ(1, RAW_chktype((kData + "stations.raw").c_str()));
    EXPECT_EQ(99, RAW_chktype((kData + "bare.raw").c_str()));
    EXPECT_EQ(-1, RAW_chktype((kData + "absent.raw").c_str()));
    EXPECT_EQ(99, RAW_chktype(tmp.write("empty", "").c_str()));
}

TEST_F(RawRead, HeaderAndFieldList) {
    const int fd = open(kData + "stations.raw");
    ASSERT_GE(fd, 0);
    RAW_info info;
    ASSERT_EQ(0, RAW_getinfo(fd, &info));
    EXPECT_STREQ("12Z  7 DEC 26", info.datim);
    EXPECT_STREQ("Surface observations", info.info);
    EXPECT_EQ(2026, info.date.year);
    EXPECT_EQ(12, info.date.hour);
    // This header gives no station count, so num_stat holds -9999.
    EXPECT_EQ(-9999, info.num_stat);
    EXPECT_EQ(6, RAW_get_num_field(fd));
    EXPECT_STREQ("id", RAW_get_field_name(fd, 0));
    EXPECT_STREQ("wind", RAW_get_field_name(fd, 4));
    EXPECT_STREQ("Wind direction and speed", RAW_get_field_info(fd, 4));
    EXPECT_STREQ("%4.1f", RAW_get_field_fmt(fd, 3));
    EXPECT_EQ(nullptr, RAW_get_field_name(fd, 6));
    // A numeric selector counts fields from 10 after id, lat and lon, which take indexes 0 to 2.
    // So "10" maps to index 3 ("temp"), and "5" maps to no field.
    EXPECT_EQ(3, RAW_get_field_ind(fd, "temp"));
    EXPECT_EQ(3, RAW_get_field_ind(fd, "10"));
    EXPECT_EQ(-1, RAW_get_field_ind(fd, "5"));
    EXPECT_EQ(-1, RAW_get_field_ind(fd, "dew"));
    // Once the name "-dew" is set, the lookup "dew" finds index 5, so the leading minus is not
    // part of what is matched.
    RAW_set_field_name(fd, 5, "-dew");
    EXPECT_EQ(5, RAW_get_field_ind(fd, "dew"));
}

// Describes one RAW_read call and the report it should give back. The result is 1 when the field
// is found, 0 when the station exists but the field does not, and -1 when there is no such
// station.
struct FieldCase {
    const char* name;
    int station;
    const char* selector;
    int result;
    const char* id;
    float lat, v0, v1;
    const char* data;
    const char* format;
    // The type codes read back here: 10 for one number, 11 for two numbers, 12 for a word, 7 for
    // the identifier, 37 for a name=value token and -9999 when nothing was found.
    int type;
};

// The stations are 0 to 2. Station 3 is past the end of the file.
const FieldCase kStations[] = {
    {"number field", 0, "temp", 1, "KPIT", 40.5f, 12.5f, M, "12.5", "%4.1f", 10},
    {"two numbers", 0, "wind", 1, "KPIT", 40.5f, 270, 15, "270,15", "", 11},
    {"a word", 0, "wx", 1, "KPIT", 40.5f, M, M, "RA", "", 12},
    {"the identifier", 0, "id", 1, "KPIT", 40.5f, M, M, "KPIT", "", 7},
    {"missing field keeps the declared format", 1, "temp", 1, "KBOS", 42.36f, M, M, "", "%4.1f", 10},
    {"inline format after no declared one", 1, "wind", 1, "KBOS", 42.36f, 180, 5, "180,5", ":%3.0f", 11},
    {"name=value token", 1, "vis", 1, "KBOS", 42.36f, 10, M, "10", "", 37},
    {"name not on the line", 0, "vis", 0, "KPIT", 40.5f, M, M, "", "", -9999},
    {"declared and inline formats", 2, "temp", 1, "72520", 40.53f, -3.5f, M, "-3.5", "%4.1f:%5.2f", 10},
    {"selector 10 is the first field", 2, "10", 1, "72520", 40.53f, -3.5f, M, "-3.5", "%4.1f:%5.2f", 10},
    {"selector past the line", 0, "40", 0, "KPIT", 40.5f, M, M, "", "", -9999},
    {"selector before every field", 0, "5", 0, "KPIT", 40.5f, M, M, "", "", -9999},
    {"end of the file", 3, "temp", -1, "", 0, 0, 0, "", "", 0},
};

TEST_F(RawRead, FieldsOfStations) {
    const int fd = open(kData + "stations.raw");
    ASSERT_GE(fd, 0);
    for (const auto& c : kStations) {
        SCOPED_TRACE(c.name);
        RAW_report r = blank_report();
        // ASSERT stops at a wrong result, because the remaining checks would compare fields of a
        // different outcome.
        ASSERT_EQ(c.result, RAW_read(fd, &r, c.selector, c.station));
        if (c.result < 0) continue;
        EXPECT_STREQ(c.id, r.id);
        EXPECT_FLOAT_EQ(c.lat, r.lat);
        EXPECT_FLOAT_EQ(c.v0, r.value[0]);
        EXPECT_FLOAT_EQ(c.v1, r.value[1]);
        EXPECT_STREQ(c.data, r.data);
        EXPECT_STREQ(c.format, r.format);
        EXPECT_EQ(c.type, r.type);
    }
    // The same report is reused without blanking. The wmo check after station 0 therefore shows
    // that each read sets wmo again, here to -9999 for KPIT.
    RAW_report r = blank_report();
    ASSERT_EQ(1, RAW_read(fd, &r, "temp", 2));
    EXPECT_EQ(72520, r.wmo);
    ASSERT_EQ(1, RAW_read(fd, &r, "temp", 0));
    EXPECT_EQ(-9999, r.wmo);
    EXPECT_FLOAT_EQ(-80.22f, r.lon);
}

// The identifier is a WMO number only when it is a number of more than 4
// characters (at most 9, so that it fits).
TEST_F(RawRead, WmoNumbersOfIdentifiers) {
    const struct {
        const char* id;
        int wmo;
    } cases[] = {{"1234", -9999}, {"12345", 12345}, {"072520", 72520}, {"123456789", 123456789},
                 {"1234567890", -9999}, {"7252A", -9999}, {"KPIT", -9999}};
    // This header has no field list, so "10" still means the first value after latitude and
    // longitude.
    std::string text = "ZORRAW\nlabel\ndesc\n";
    for (const auto& c : cases) text += std::string(c.id) + " 40.50 -80.22 12.5\n";
    const int fd = open(tmp.write("wmo.raw", text));
    ASSERT_GE(fd, 0);
    int station = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        RAW_report r = blank_report();
        ASSERT_EQ(1, RAW_read(fd, &r, "10", station++));
        EXPECT_STREQ(c.id, r.id);
        EXPECT_EQ(c.wmo, r.wmo);
        EXPECT_FLOAT_EQ(12.5f, r.value[0]);
    }
}

// Selector "1" steps through a station's fields in order. It returns 0 after the last field, and
// the next call starts over at the first field.
TEST_F(RawRead, FieldsInSequence) {
    const int fd = open(kData + "stations.raw");
    ASSERT_GE(fd, 0);
    RAW_report r = blank_report();
    std::string seen;
    for (int station = 0; station <= 1; ++station) {
        int got;
        while ((got = RAW_read(fd, &r, "1", station)) == 1) seen += std::string(r.data) + "|";
        EXPECT_EQ(0, got);
        seen += "/";
    }
    // Station 1's first field, temp, is missing, so its data is empty and the run starts with "|".
    // The vis token reads as "10".
    EXPECT_EQ("12.5|270,15|RA|/|180,5|SN|10|/", seen);
    ASSERT_EQ(1, RAW_read(fd, &r, "1", 1)) << "after the 0 the line starts again";
    EXPECT_STREQ("", r.data);
    EXPECT_EQ(10, r.type);
    // Station 8 does not exist, so the result is -1, not the 0 that ends a field run.
    EXPECT_EQ(-1, RAW_read(fd, &r, "1", 8));
}

TEST_F(RawRead, StationsAreFoundForwardAndBackward) {
    const int fd = open(kData + "stations.raw");
    ASSERT_GE(fd, 0);
    RAW_report r = blank_report();
    // Stations are read out of order and repeated, so positioning must work backward as well as
    // forward.
    const int order[] = {2, 0, 1, 1, 2, 0};
    const char* ids[] = {"KPIT", "KBOS", "72520"};
    for (int n : order) {
        ASSERT_EQ(1, RAW_read(fd, &r, "wx", n)) << n;
        EXPECT_STREQ(ids[n], r.id);
    }
    // RAW_rewind returns 0, and a read afterward still finds station 1.
    EXPECT_EQ(0, RAW_rewind(fd));
    ASSERT_EQ(1, RAW_read(fd, &r, "wx", 1));
    EXPECT_STREQ("SN", r.data);
}

// In a sounding file, the identifier column holds the level name and lat holds the pressure (978).
// lon stays at M because there is no longitude column.
TEST_F(RawRead, PressureLayoutOfSoundingFiles) {
    const int fd = open(kData + "sounding.raw");
    ASSERT_GE(fd, 0);
    RAW_report r = blank_report();
    ASSERT_EQ(1, RAW_read(fd, &r, "T", 0));
    EXPECT_STREQ("SFC", r.id);
    EXPECT_FLOAT_EQ(978, r.lat);
    EXPECT_FLOAT_EQ(M, r.lon);
    EXPECT_FLOAT_EQ(12.0f, r.value[0]);
    ASSERT_EQ(1, RAW_read(fd, &r, "Td", 2));
    EXPECT_FLOAT_EQ(M, r.value[0]);
    ASSERT_EQ(1, RAW_read(fd, &r, "1", 2));
    EXPECT_STREQ("1520", r.data) << "the first field after the pressure is the height";
    EXPECT_EQ(-1, RAW_read(fd, &r, "T", 3)) << "the closing empty line is no station";
}

// The field list is "id lat lon a b", so the third station line lacks b, and "11" also means b (11
// - 7 = 4).
TEST_F(RawRead, ShortLinesRefuseFieldsTheyLack) {
    const int fd = open(tmp.write("short.raw", "ZORRAW\nlabel\n!d\nid lat lon a b\n$\n"
                                               "K1 1 2 3 4\nK2 5 6 7\nK3 8 9 10 11\n"));
    ASSERT_GE(fd, 0);
    RAW_report r = blank_report();
    const struct {
        int station;
        const char* selector;
        int result;
    } cases[] = {{0, "b", 1}, {1, "b", 0}, {1, "11", 0}, {1, "a", 1}, {2, "b", 1}, {1, "c", 0}, {3, "b", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.station) + c.selector);
        EXPECT_EQ(c.result, RAW_read(fd, &r, c.selector, c.station));
    }
    // A caller that reads station after station until -1 sees every one,
    // also those after a line too short for the field.
    std::string ids;
    int got;
    for (int station = 0; (got = RAW_read(fd, &r, "b", station)) != -1; ++station)
        ids += std::string(r.id) + (got == 1 ? "+" : "-");
    EXPECT_EQ("K1+K2-K3+", ids);
}

// nolist.raw has a header but no field list, and numeric selectors still work. bare.raw has no
// header, so RAW_getinfo fails, but its stations can still be read.
TEST_F(RawRead, FilesWithoutAFieldListOrHeader) {
    RAW_report r = blank_report();
    int fd = open(kData + "nolist.raw");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(1, RAW_read(fd, &r, "10", 0));
    EXPECT_FLOAT_EQ(40.5f, r.lat);
    EXPECT_FLOAT_EQ(7, r.value[0]);
    RAW_close(fd);

    fd = open(kData + "bare.raw");
    ASSERT_GE(fd, 0);
    RAW_info info;
    EXPECT_EQ(-1, RAW_getinfo(fd, &info));
    ASSERT_EQ(1, RAW_read(fd, &r, "11", 1));
    EXPECT_STREQ("KBOS", r.id);
    EXPECT_FLOAT_EQ(4, r.value[0]);
    ASSERT_EQ(1, RAW_read(fd, &r, "10", 0));
    EXPECT_FLOAT_EQ(1, r.value[0]);
}

// The type is in and out: what was detected or used comes back.
TEST_F(RawRead, OpenTellsTheTypeUsed) {
    const struct {
        std::string name;
        int access, in, out;
    } cases[] = {
        {kData + "stations.raw", 0, 0, 1},
        {kData + "bare.raw", 0, 0, 99},
        {kData + "bare.raw", 0, 99, 99},
        {tmp / "new.raw", 1, 0, 1},
        {tmp / "new2.raw", 1, 2, 2},
        // Standard streams: one rule for every file operation ("std" and
        // "stdn" in any case); "stdn" carries no header.
        {"-", 0, 0, 1},
        {"", 0, 99, 1},
        {"std", 0, 0, 1},
        {"STD", 0, 0, 1},
        {"stdn", 0, 0, 99},
        {"StdN", 1, 1, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " access " + std::to_string(c.access));
        int type = c.in;
        int fd = -1;
        // The standard-output cases print a newline when closed, so the output is captured to keep
        // it out of the test log.
        captured([&] {  // a file written to standard output ends with a newline
            fd = RAW_open(c.name.c_str(), c.access, &type);
            RAW_close(fd);
        });
        EXPECT_GE(fd, 0);
        EXPECT_EQ(c.out, type);
    }
    EXPECT_EQ(1, RAW_chktype("STD"));
    EXPECT_EQ(99, RAW_chktype("STDN"));
    int type = 0;
    EXPECT_EQ(-1, RAW_open((kData + "absent.raw").c_str(), 0, &type));
    // RAW_open accepts a null type pointer and then detects the type itself.
    EXPECT_GE(RAW_open((kData + "stations.raw").c_str(), 0, nullptr), 0) << "no type: detected";
}

// A stream whose bytes come once (a pipe named as /dev/fd/N, as bash's
// <(...) gives it, or a named pipe) is detected from what is then read.
TEST_F(RawRead, TypeOfAPipeIsDetectedOnTheStreamRead) {
    const struct {
        const char* text;
        int type;
        const char* first_id;
    } cases[] = {
        {"ZORRAW\nlabel\n!d\nid lat lon a\n$\nKPIT 40.5 -80.2 7\n", 1, "KPIT"},
        {"KBOS 42.4 -71.0 3\n", 99, "KBOS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        // All the bytes are written and the write end is closed before the open, so the reader
        // meets end of file after the text instead of blocking.
        ASSERT_EQ(static_cast<ssize_t>(std::strlen(c.text)), write(ends[1], c.text, std::strlen(c.text)));
        close(ends[1]);
        int type = 0;
        const int fd = RAW_open(("/dev/fd/" + std::to_string(ends[0])).c_str(), 0, &type);
        // The read end is closed right after RAW_open, so the type check and the reads below must
        // not rely on that descriptor.
        close(ends[0]);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(c.type, type);
        RAW_report r = blank_report();
        EXPECT_EQ(1, RAW_read(fd, &r, "id", 0));
        EXPECT_STREQ(c.first_id, r.id);
        RAW_close(fd);
    }
}

TEST_F(RawRead, OpeningRules) {
    EXPECT_EQ(-1, open(kData + "absent.raw"));
    // Access mode 3 is refused.
    EXPECT_EQ(-1, open(kData + "stations.raw", 3));
    const std::string bare = tmp.write("bare", "KPIT 1 2 3\n");
    int fd = 0;
    // The refused append prints nothing.
    EXPECT_EQ("", captured([&] { fd = open(bare, 2); }));
    EXPECT_EQ(-1, fd) << "appending needs a header";
    const std::string with = tmp.write("with", "ZORRAW\nlabel\ndesc\nKPIT 1 2 3\n");
    fd = open(with, 2);
    ASSERT_GE(fd, 0);
    RAW_report r = blank_report();
    std::strcpy(r.id, "KBOS");
    r.lat = 1;
    r.lon = 2;
    r.type = 5;
    r.value[0] = 4;
    EXPECT_EQ(1, RAW_write(fd, &r, 1, 1));
    RAW_close(fd);
    // The appended station comes after the existing lines, and closing adds one empty line.
    EXPECT_EQ("ZORRAW\nlabel\ndesc\nKPIT 1 2 3\nKBOS   1.00    2.00 4\n\n", read_file(with));
    // Five slots at most.
    int fds[RAW_MAX_FILES];
    // Fills every slot. The next open fails without printing anything.
    for (int& f : fds) ASSERT_GE(f = open(kData + "stations.raw"), 0);
    EXPECT_EQ("", captured([&] { fd = open(kData + "stations.raw"); }));
    EXPECT_EQ(-1, fd);
    // A descriptor with no open slot makes RAW_read return 0, and RAW_get_num_field for such a
    // descriptor returns 0.
    EXPECT_EQ(0, RAW_read(99, &r, "1", 0));
    EXPECT_EQ(0, RAW_get_num_field(-1));
}

TEST_F(RawRead, WrittenFilesReadBackFieldByField) {
    const std::string name = tmp / "out.raw";
    int fd = open(name, 1, 1);
    ASSERT_GE(fd, 0);
    // Field names, info and formats are set before RAW_putinfo, which writes them into the list as
    // "name:info:format" lines; the blank in the info becomes "_".
    RAW_set_field_name(fd, 3, "temp");
    RAW_set_field_info(fd, 3, "Air temperature");
    RAW_set_field_fmt(fd, 3, "%5.1f");
    RAW_set_field_name(fd, 4, "wind");
    RAW_set_field_name(fd, 5, "wx");
    RAW_set_field_info(fd, 5, "Weather");
    RAW_info info{};
    std::strcpy(info.datim, "12Z  7 DEC 26");
    std::strcpy(info.info, "Test stations");
    ASSERT_EQ(0, RAW_putinfo(fd, &info));
    RAW_report r = blank_report();
    std::strcpy(r.id, "KPIT");
    r.lat = 40.5f;
    r.lon = -80.22f;
    EXPECT_EQ(1, RAW_write(fd, &r, 3, 1));
    r.type = 2;
    r.value[0] = 12.5f;
    std::strcpy(r.format, "%4.1f");
    RAW_write(fd, &r, 0, 1);
    r.type = 21;
    r.value[0] = 270;
    r.value[1] = M;
    r.format[0] = '\0';
    RAW_write(fd, &r, 0, 1);
    r.type = 1;
    std::strcpy(r.data, "RA");
    RAW_write(fd, &r, 0, 1);
    RAW_write(fd, &r, 5, 1);
    std::strcpy(r.id, "KBOS");
    r.lat = M;
    r.type = 5;
    r.value[0] = 7.6f;
    RAW_write(fd, &r, 1, 2);
    RAW_close(fd);
    // The expected output shows how each type is written. Type 2 is written with %f and then the
    // report's format after ":". Type 21 writes two values, with M shown as "-". Type 1 writes the
    // data text. Type 5 writes a rounded whole number, so 7.6 becomes 8. With lat set to M, KBOS
    // gets no position columns.
    EXPECT_EQ("ZORRAW\n12Z  7 DEC 26\n!Test stations\nid lat lon\ntemp:Air_temperature:%5.1f\n"
              "wind::\nwx:Weather:\n$\n"
              "KPIT  40.50  -80.22 12.500000:%4.1f 270.000000,- RA\n"
              "KBOS 8\n\n",
              read_file(name));

    fd = open(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(1, RAW_read(fd, &r, "temp", 0));
    EXPECT_FLOAT_EQ(12.5f, r.value[0]);
    // Reading joins the declared format and the inline format with ":". The type read back is 10,
    // whatever type was used to write the value.
    EXPECT_STREQ("%5.1f:%4.1f", r.format);
    EXPECT_EQ(10, r.type);
    RAW_report again = blank_report();
    // The KPIT line has nothing written for the list's first field, temp, so "10" reaching 12.5
    // means it reads the first value on the line.
    ASSERT_EQ(1, RAW_read(fd, &again, "10", 0)) << "selector 10 reads the first field written";
    EXPECT_FLOAT_EQ(12.5f, again.value[0]);
    ASSERT_EQ(1, RAW_read(fd, &r, "wind", 0));
    EXPECT_FLOAT_EQ(270, r.value[0]);
    EXPECT_FLOAT_EQ(M, r.value[1]);
    ASSERT_EQ(1, RAW_read(fd, &r, "wx", 0));
    EXPECT_STREQ("RA", r.data);
    EXPECT_STREQ("Weather", RAW_get_field_info(fd, 5));
}

// A file that cannot take what is written: the write or the close that
// meets the failure says so once, at error level, and returns -1, and the
// file never counts as written.
TEST_F(RawRead, WriteFailuresAreReported) {
    MESS_set(0, M_ERROR);
    MESS_set(-1, M_PRINT);  // errors only
    RAW_info info{};
    std::strcpy(info.datim, "12Z  7 DEC 26");
    std::strcpy(info.info, "Test stations");
    RAW_report r = blank_report();
    std::strcpy(r.id, "KPIT");
    r.lat = 40.5f;
    r.lon = -80.22f;
    r.type = 2;
    r.value[0] = 12.5f;

    // A header small enough to wait in the buffer: the close finds the disk full.
    int fd = open("/dev/full", 1, 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, RAW_putinfo(fd, &info));
    std::string msg = captured([&] { EXPECT_EQ(-1, RAW_close(fd)); });
    EXPECT_EQ("RAW_close: Cannot write raw file /dev/full: No space left on device\n", msg);

    // Lines enough to fill the buffer: a write fails, then every later one
    // and the close, with one message.
    fd = open("/dev/full", 1, 1);
    ASSERT_GE(fd, 0);
    int failed_at = -1;
    msg = captured([&] {
        // Up to 100000 lines are written until one write fails. A failure index above 0 shows that
        // the earlier lines were held in the buffer.
        for (int i = 0; i < 100000 && failed_at < 0; ++i)
            if (RAW_write(fd, &r, 1, i) != 1) failed_at = i;
        EXPECT_EQ(-1, RAW_write(fd, &r, 5, 0));
        EXPECT_EQ(-1, RAW_putheader(fd, "more"));
        EXPECT_EQ(-1, RAW_close(fd));
    });
    EXPECT_GT(failed_at, 0);
    EXPECT_EQ("RAW_write: Cannot write raw file /dev/full: No space left on device\n", msg);

    // Standard output closed, or open for reading only.
    struct Case {
        const char* name;
        bool read_only;
    } cases[] = {{"closed", false}, {"read only", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = tmp.write("src.txt", "x\n");
        const auto res = zor::test::run_child(
            [&] {
                // Standard output is flushed before descriptor 1 is changed, so nothing buffered
                // earlier goes to the new descriptor.
                std::fflush(stdout);
                if (c.read_only) {
                    const int ro = ::open(src.c_str(), O_RDONLY);
                    if (ro < 0 || dup2(ro, 1) != 1) _exit(3);
                } else {
                    close(1);
                }
                const int out = RAW_open("-", 1, nullptr);
                if (out < 0) _exit(4);
                RAW_putinfo(out, &info);
                RAW_write(out, &r, 1, 0);
                // The child exits 0 only when RAW_close reports the failure.
                _exit(RAW_close(out) == -1 ? 0 : 1);
            },
            30);
        EXPECT_EQ(0, res.status);
        EXPECT_EQ("RAW_close: Cannot write raw file standard output: Bad file descriptor\n", res.err);
    }
}

TEST_F(RawRead, NumberFormatFromTheResource) {
    const std::string name = tmp / "fmt.raw";
    RAW_report r = blank_report();
    std::strcpy(r.id, "X");
    r.lat = M;
    r.type = 2;
    r.value[0] = 1.25f;
    const struct {
        const char* setting;
        const char* written;
    } cases[] = {
        {"%6.2f", "X   1.25\n"},
        {"%s%s%n", "X 1.250000\n"},          // not one real conversion: ignored
        {"%123456f", "X 1.250000\n"},        // width past two digits: ignored
        {"%.1e,%5.3f", "X 1.2e+00\n"},        // items at commas: the first format wins
        {"%5.1lf", "X   1.2\n"},             // "l" before a real conversion changes nothing
        {"%Lf", "X 1.250000\n"},             // a long double would be read: ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        RES_put("plot_format", c.setting);
        // With type 99 the file gets no header, so it holds just the station line and the closing
        // empty line.
        const int fd = open(name, 1, 99);
        ASSERT_GE(fd, 0);
        RAW_write(fd, &r, 1, 1);
        RAW_close(fd);
        EXPECT_EQ(std::string(c.written) + "\n", read_file(name));
    }
}

// The declared format is 39 characters long and fills r.format, so the inline 30-character part is
// dropped. The 8 guard bytes after the report must keep their 'Z' fill.
TEST_F(RawRead, FormatIsCutToItsField) {
    const std::string decl(39, 'd');
    const std::string text = "ZORRAW\nlabel\n!d\nid lat lon\nv:info:" + decl + "\n$\nK 1 2 5:" +
                             std::string(30, 'i') + "\n";
    const int fd = open(tmp.write("fmt.raw", text));
    ASSERT_GE(fd, 0);
    struct {
        RAW_report r;
        char guard[8];
    } g;
    std::memset(&g, 'Z', sizeof g);
    ASSERT_EQ(1, RAW_read(fd, &g.r, "v", 0));
    EXPECT_EQ(decl, std::string(g.r.format));
    EXPECT_EQ(std::string(8, 'Z'), std::string(g.guard, 8));
}

TEST_F(RawRead, LongLinesAreCutAndTheirRestSkipped) {
    // The tokens after the run of 9s are on the same line, so " K2 3 4 5" must not become a
    // station.
    const std::string huge = "KLNG 1 2 " + std::string(100000, '9') + " K2 3 4 5";
    std::string text = "ZORRAW\nlabel\ndesc\n" + huge + "\nKNXT 5 6 7\n";
    const int fd = open(tmp.write("long.raw", text));
    ASSERT_GE(fd, 0);
    RAW_report r = blank_report();
    ASSERT_EQ(1, RAW_read(fd, &r, "10", 0));
    EXPECT_STREQ("KLNG", r.id);
    // The field data is cut to 29 characters, and the rest of the line is skipped.
    EXPECT_EQ(std::string(29, '9'), r.data);
    ASSERT_EQ(1, RAW_read(fd, &r, "10", 1));
    EXPECT_STREQ("KNXT", r.id);
    EXPECT_EQ(-1, RAW_read(fd, &r, "10", 2));
}

// Lines ending in CR LF read as lines ending in LF; a NUL byte is a blank;
// the last line counts without its line end.
TEST_F(RawRead, LineEndsAndNulBytes) {
    // The field list ends with "$" on its own line. The NUL after K1 acts as a blank, so "K1" and
    // "1" are separate tokens.
    const std::string text = std::string("ZORRAW\r\n12Z  7 DEC 26\r\n!Obs\r\nid lat lon a b $\r\nK1") + '\0' +
                             "1 2 3 4\r\nK2 5 6 7 8";
    const int fd = open(tmp.write("crlf.raw", text));
    ASSERT_GE(fd, 0);
    RAW_info info;
    ASSERT_EQ(0, RAW_getinfo(fd, &info));
    EXPECT_STREQ("12Z  7 DEC 26", info.datim);
    EXPECT_STREQ("Obs", info.info);
    EXPECT_EQ(5, RAW_get_num_field(fd));
    RAW_report r = blank_report();
    ASSERT_EQ(1, RAW_read(fd, &r, "a", 0));
    EXPECT_STREQ("K1", r.id);
    EXPECT_FLOAT_EQ(1, r.lat);
    EXPECT_FLOAT_EQ(3, r.value[0]);
    ASSERT_EQ(1, RAW_read(fd, &r, "b", 1));
    EXPECT_STREQ("K2", r.id);
    EXPECT_FLOAT_EQ(8, r.value[0]);
    EXPECT_EQ(-1, RAW_read(fd, &r, "b", 2));
}

TEST_F(RawRead, ManyFields) {
    std::string text = "ZORRAW\nlabel\n!many\nid lat lon";
    for (int i = 0; i < 100; ++i) text += " f" + std::to_string(i);
    text += " $\nK 1 2";
    for (int i = 0; i < 100; ++i) text += " " + std::to_string(i);
    text += "\n";
    const int fd = open(tmp.write("many.raw", text));
    ASSERT_GE(fd, 0);
    RAW_info info;
    ASSERT_EQ(0, RAW_getinfo(fd, &info));
    // The field list is cut at RAW_MAX_FIELDS. f71 is inside the cut and f80 is past it.
    EXPECT_EQ(RAW_MAX_FIELDS, RAW_get_num_field(fd));
    RAW_report r = blank_report();
    ASSERT_EQ(1, RAW_read(fd, &r, "f71", 0));
    EXPECT_FLOAT_EQ(71, r.value[0]);
    EXPECT_EQ(0, RAW_read(fd, &r, "f80", 0)) << "an undeclared name that no token carries";
    ASSERT_EQ(1, RAW_read(fd, &r, "75", 0));
    // 75 - 7 = 68, which is the index of f65 after id, lat and lon.
    EXPECT_FLOAT_EQ(65, r.value[0]);
    int n = 0;
    while (RAW_read(fd, &r, "1", 0) == 1) ++n;
    // The sequential read returns all 100 values on the line, including those past the declared
    // list.
    EXPECT_EQ(100, n);
}

TEST_F(RawRead, BadFilesEndWithoutHarm) {
    // The fixed seed makes the garbage bytes the same on every run.
    std::mt19937 rng(7);
    std::string garbage = "ZORRAW\n";
    for (int i = 0; i < 20000; ++i) garbage.push_back(static_cast<char>(rng() % 256));
    const std::string files[] = {
        "",
        "ZORRAW\n",
        "ZORRAW\nlabel\n!fields\nid lat lon a b",  // the list never ends
        "ZORRAW\nlabel\n!x\n$\n- - - - -\n=== a= =b :: -:\n",
        garbage,
    };
    int k = 0;
    for (const auto& text : files) {
        SCOPED_TRACE(k);
        const int fd = open(tmp.write("bad" + std::to_string(k++), text));
        ASSERT_GE(fd, 0);
        RAW_info info;
        RAW_getinfo(fd, &info);
        RAW_report r = blank_report();
        const char* selectors[] = {"1", "10", "id", "a", "zz", "74", "0"};
        // Reads up to 400 stations and stops at the first station for which "id" returns -1.
        for (int station = 0; station < 400; ++station) {
            int ended = 0;
            for (const char* s : selectors)
                // -1 for the identifier is the end of the file; other
                // selectors also refuse lines too short for them.
                if (RAW_read(fd, &r, s, station) == -1 && std::strcmp(s, "id") == 0) ++ended;
            if (ended) break;
        }
        RAW_close(fd);
    }
}

}  // namespace

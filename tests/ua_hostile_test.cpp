// Upper-air files a hostile user could hand over: values beyond any real
// sounding in every form, entity floods in the XML form, endless streams and
// devices, and the byte-order mode that the binary form borrows.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"
#include "zorupa.h"

namespace {

using zor::test::captured;
using zor::test::TempDir;
constexpr float M = -9999.0f;

UPA_report blank() { return zor::test::blank_sounding(); }

// Every value of a report is missing or one a real sounding can have.
void expect_physical(const UPA_report& r) {
    auto in = [](float v, float lo, float hi) { return v == M || (v >= lo && v <= hi); };
    auto level = [&](const UPA_level& l, float hmax, const char* what, int i) {
        EXPECT_TRUE(in(l.p, 0.01f, 1100)) << what << " " << i << " p " << l.p;
        EXPECT_TRUE(in(l.h, -3300, hmax)) << what << " " << i << " h " << l.h;
        EXPECT_TRUE(in(l.t, -200, 100)) << what << " " << i << " t " << l.t;
        EXPECT_TRUE(in(l.td, -200, 100)) << what << " " << i << " td " << l.td;
        EXPECT_TRUE(in(l.dir, 0, 360)) << what << " " << i << " dir " << l.dir;
        EXPECT_TRUE(in(l.spd, 0, 300)) << what << " " << i << " spd " << l.spd;
    };
    EXPECT_TRUE(in(r.elev, -1000, 100000)) << r.elev;
    for (int i = 0; i < UPA_MAX_MAN; ++i) level(r.man[i], 100000, "man", i);
    for (int i = 0; i < UPA_MAX_SIG; ++i) level(r.sig[i], 100000, "sig", i);
    for (int i = 0; i < UPA_MAX_WND; ++i) level(r.wnd[i], 330000, "wnd", i);
}

// A sounding whose first levels hold values no sounding has (what a file
// may say), followed by ordinary ones.
UPA_report hostile() {
    UPA_report r = blank();
    std::strcpy(r.id, "K2520");
    r.wmo = 72520;
    r.lat = 40.5f;
    r.lon = -80.2f;
    r.elev = 1e29f;
    r.numman = 6;
    r.man[0] = {5e-45f, 1e29f, 1e30f, NAN, 400, 1e7f};
    r.man[1] = {1000, 95, 12.0f, 10.0f, 270, 10};
    r.man[5] = {500, 5680, -300, -18.5f, -5, 35};
    r.numsig = 3;
    r.sig[0] = {1e7f, M, 10.2f, 5.2f, M, M};
    r.sig[1] = {1e-38f, M, -1e9f, 1e9f, M, M};
    r.sig[2] = {500, M, -18.5f, -33.5f, M, M};
    r.numwnd = 3;
    r.wnd[0] = {M, -1e29f, M, M, 270, 10};
    r.wnd[1] = {M, 1e29f, M, M, 720, -3};
    r.wnd[2] = {M, 3000, M, M, 280, 25};
    return r;
}

TEST(UpaHostile, EveryFormReadsOnlyPhysicalValues) {
    for (int type : {1, 2, 3, 4, 5, 11, 12, 41, 51}) {
        SCOPED_TRACE(type);
        TempDir dir;
        const std::string name = dir / "h";
        int t = type;
        const int fd = UPA_open(name.c_str(), 1, &t);
        ASSERT_GE(fd, 0);
        const UPA_report w = hostile();
        EXPECT_EQ(0, UPA_write(fd, &w, 30, 0));
        UPA_close(fd);
        t = type;
        const int in = UPA_open(name.c_str(), 0, &t);
        ASSERT_GE(in, 0);
        UPA_report r;
        ASSERT_EQ(0, UPA_read(in, &r, 30, 0));
        expect_physical(r);
        EXPECT_FLOAT_EQ(500, r.man[5].p);
        if (type >= 11) {  // the forms that store the values as they are
            EXPECT_FLOAT_EQ(M, r.man[0].p);  // 5e-45 hPa
            EXPECT_FLOAT_EQ(M, r.man[5].t);  // -300 degrees
            EXPECT_FLOAT_EQ(M, r.sig[0].p);
            EXPECT_FLOAT_EQ(M, r.sig[1].p);
            EXPECT_FLOAT_EQ(500, r.sig[2].p);
            EXPECT_FLOAT_EQ(M, r.wnd[1].dir);
            if (type != 41) {  // binary heights stop at 131070 ft
                EXPECT_FLOAT_EQ(M, r.wnd[1].h);
            }
        }
        UPA_close(in);
    }
}

// Files written by hand with values beyond any sounding, in the forms whose
// numbers are free text.
struct HandFile {
    const char* name;
    int type;
    const char* text;
};
const HandFile kHand[] = {
    {"free form", 4,
     "ZORUPA+\n12Z\nK2520 00095 12020 00510\n\n\n\n"
     "1e-44 10220 2000 10220 nan 10220 850 10220\nX\n"
     "1e29 27010 -1e29 27010 inf 27010 05 27010\n$\n"},
    {"xml", 51,
     "<zorupa date=\"12Z\"><obs wmo=\"72520\" id=\"K2520\"><mand_level>"
     "<level type=\"sfc\" pres.mb=\"5e-45\" hght.m=\"9e6\" temp.C=\"-300\" dewp.C=\"nan\"/>"
     "<level pres.mb=\"850\" hght.m=\"1490\" temp.C=\"2.6\" wdir.deg=\"400\" wspd.knt=\"-5\"/>"
     "</mand_level><sig_level><level pres.mb=\"1e-44\" temp.C=\"5\"/><level pres.mb=\"850\" temp.C=\"2.6\"/>"
     "</sig_level><wnd_level><level hght.m=\"1e6\" wdir.deg=\"270\" wspd.knt=\"10\"/>"
     "<level hght.m=\"305\" wdir.deg=\"270\" wspd.knt=\"10\"/></wnd_level></obs></zorupa>\n"},
};

TEST(UpaHostile, HandWrittenValuesBeyondAnySoundingAreMissing) {
    for (const auto& c : kHand) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string name = dir.write("h", c.text);
        int t = c.type;
        const int fd = UPA_open(name.c_str(), 0, &t);
        ASSERT_GE(fd, 0);
        UPA_report r;
        ASSERT_EQ(0, UPA_read(fd, &r, 30, 0));
        UPA_close(fd);
        expect_physical(r);
        ASSERT_GE(r.numsig, 2);
        EXPECT_FLOAT_EQ(M, r.sig[0].p);
        EXPECT_FLOAT_EQ(850, r.sig[r.numsig - 1].p);
        ASSERT_GE(r.numwnd, 2);
        EXPECT_FLOAT_EQ(M, r.wnd[0].h);
        EXPECT_NE(M, r.wnd[r.numwnd - 1].h);
    }
}

TEST(UpaHostile, XmlEntityFloodsDecodeInLinearTime) {
    // Megabytes of "&" in one attribute, with and without a ";" at the end:
    // each "&" looks only as far as the longest entity for its ";".
    for (const char* tail : {"", ";"}) {
        TempDir dir;
        const std::string flood(std::size_t{2} << 20, '&');
        const std::string name = dir.write(
            "x", "<zorupa date=\"12Z\"><obs wmo=\"72520\" id=\"" + flood + tail +
                     "\"><mand_level/></obs><obs wmo=\"1\" id=\"A&amp;B&#66;&#x43;&bogus;&\"/></zorupa>");
        int t = 51;
        const auto start = std::chrono::steady_clock::now();
        const int fd = UPA_open(name.c_str(), 0, &t);
        ASSERT_GE(fd, 0);
        UPA_report r;
        ASSERT_EQ(0, UPA_read(fd, &r, 31, 0));
        EXPECT_STREQ("&&&&&&&&&&", r.id);
        ASSERT_EQ(0, UPA_read(fd, &r, 31, 1));
        EXPECT_STREQ("A&BBC&bogu", r.id);  // entities decoded, unknown ones kept
        UPA_close(fd);
        // Searching the rest of the text for each ";" takes minutes here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

TEST(UpaHostile, EndlessStreamsAndDevicesEndPromptly) {
    // A stream without line ends that never stops, and devices that feed
    // bytes for ever: detection and every explicit type end with a refusal
    // or the end of the stations, in a child that is killed if it hangs.
    const auto r = zor::test::run_child(
        [] {
            const char* endless = "|yes 0123456789 | tr -d '\\n'";
            if (UPA_chktype(endless) != -1) _exit(2);
            int t = 0;
            if (UPA_open(endless, 0, &t) != -1) _exit(3);
            for (int type : {1, 4}) {
                t = type;
                const int fd = UPA_open(endless, 0, &t);
                UPA_report rep;
                if (fd >= 0 && UPA_read(fd, &rep, 30, 0) != -1) _exit(4);
                if (fd >= 0) UPA_close(fd);
            }
            // Lines that never end a station: the free forms look for its
            // "$" no further than any station reaches.
            for (int type : {4, 5}) {
                t = type;
                const int fd = UPA_open("|yes ZORUPA+", 0, &t);
                if (fd < 0) _exit(8);
                UPA_report rep;
                if (UPA_read(fd, &rep, 30, 0) != -1) _exit(9);
                UPA_close(fd);
            }
            for (const char* dev : {"/dev/zero", "/dev/urandom"}) {
                if (UPA_chktype(dev) != -1) _exit(5);
                for (int type : {0, 1, 3, 4, 41, 51}) {
                    t = type;
                    if (UPA_open(dev, 0, &t) != -1) _exit(6);
                }
            }
            // Writing to a device is no loop: /dev/null still takes a file.
            t = 4;
            const int fd = UPA_open("/dev/null", 1, &t);
            if (fd < 0) _exit(7);
            UPA_close(fd);
        },
        60);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("UPA_open: Not an upper air data file: /dev/zero")) << r.err;
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator ends the run instead
TEST(UpaHostile, XmlStreamBeyondTheMemoryEndsTheOpen) {
    // An endless stream read as XML under a memory limit well below the
    // largest XML file: the open fails with a message, nothing is thrown.
    const auto r = zor::test::run_child(
        [] {
            long pages = 0;
            if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{256} << 20);
            const rlimit rl{limit, limit};
            if (pages <= 0 || setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
            int t = 51;
            if (UPA_open("|cat /dev/zero", 0, &t) != -1) _exit(3);
        },
        120);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("UPA_open: No memory for the XML file")) << r.err;
}
#endif

// The byte-order mode as it stands: whether swap_short reverses.
bool swapping() {
    std::uint16_t x = 0x0102;
    swap_short(&x);
    return x == 0x0201;
}

TEST(UpaHostile, BinaryFilesGiveTheByteOrderModeBack) {
    for (int mode : {-1, 1, 2}) {
        SCOPED_TRACE(mode);
        swap_setup(mode);
        const bool before = swapping();
        TempDir dir;
        const std::string name = dir / "b";
        int t = 41;
        int fd = UPA_open(name.c_str(), 1, &t);
        ASSERT_GE(fd, 0);
        UPA_info info;
        std::memset(&info, 0, sizeof info);
        info.date = Date{2026, 12, 7, -9999, -9999, 12, 0, 0};
        UPA_putinfo(fd, &info);
        EXPECT_EQ(before, swapping());
        UPA_report w = hostile();
        w.man[0].p = 1012;
        UPA_write(fd, &w, 30, 0);
        EXPECT_EQ(before, swapping());
        UPA_close(fd);
        t = 41;
        fd = UPA_open(name.c_str(), 0, &t);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(before, swapping());
        UPA_report r;
        ASSERT_EQ(0, UPA_read(fd, &r, 30, 0));
        EXPECT_EQ(before, swapping());
        UPA_close(fd);
        // Whatever the mode, the records are little-endian and read back.
        EXPECT_NEAR(1012, r.man[0].p, 0.05);
        EXPECT_NEAR(40.5, r.lat, 0.006);
        const std::string b = zor::test::read_file(name);
        ASSERT_GT(b.size(), 36u);
        EXPECT_EQ('\xD2', b[34]);  // 4050 = 0x0FD2, low byte first
        EXPECT_EQ('\x0F', b[35]);
    }
    swap_setup(0);
}

}  // namespace

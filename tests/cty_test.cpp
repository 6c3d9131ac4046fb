// Location database: the file layer, single look-ups, selection specs, the
// keyed place table with its nearest-place search, and the shipped file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cty_priv.h"
#include "resrc_priv.h"
#include "zor.h"
#include "zorcty.h"
#include "zorresrc.h"

namespace {

// Tests of the location database. The Cty fixture resets the file layer and the place table and
// sets the resources they read before and after each test, so no open file, stored table or
// resource carries over. The file layer is driven by open, getinfo, read, rewind and close in that
// order. Single look-ups, selection specs and the keyed table are checked through the results
// those calls give. CTY_store must run before any search of the table, and CTY_set_id_type and
// CTY_data_size must run before the store they affect.
const std::string kFixtures = std::string(ZOR_TEST_DATA) + "/cty";

// Resets the module and the resources it reads; fixtures come from tests/data/cty.
class Cty : public testing::Test {
protected:
    // Plain names such as "places.cty" resolve under file_path. An empty city_file lets the
    // caller's name stand. The identifier "all" keeps every place, and an empty stat_prior sets no
    // priority limit.
    void SetUp() override {
        zor::detail::cty_reset_file();
        zor::detail::cty_reset_table();
        RES_put("file_path", kFixtures.c_str());
        RES_put("city_file", "");
        RES_put("identifier", "all");
        RES_put("stat_prior", "");
    }
    // Only the resources the tests change are put back here; file_path and stat_prior are set
    // again by the next SetUp.
    void TearDown() override {
        zor::detail::cty_reset_file();
        zor::detail::cty_reset_table();
        RES_put("city_file", "");
        RES_put("identifier", "all");
        // Only files recorded by write_tmp are removed, so rmdir succeeds only if nothing else was
        // written into the directory.
        if (!tmp_.empty()) {
            for (const auto& f : files_) std::remove(f.c_str());
            rmdir(tmp_.c_str());
        }
    }
    // Writes a file into a temporary directory and returns its full name.
    std::string write_tmp(const std::string& name, const std::string& content) {
        // The directory is made on the first call of a test and shared by later ones; mkdtemp
        // rewrites the XXXXXX in place, so the template must be a writable array.
        if (tmp_.empty()) {
            char tmpl[] = "/tmp/cty_XXXXXX";
            EXPECT_NE(nullptr, mkdtemp(tmpl));
            tmp_ = tmpl;
        }
        const std::string path = tmp_ + "/" + name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when its name is returned; binary mode keeps bytes such as the zeros in the
        // damaged fixture as given.
        std::ofstream(path, std::ios::binary) << content;
        files_.push_back(path);
        return path;
    }
    // Stores the fixture quietly (the banner goes to the captured output).
    int store(const char* file, int mode, const Domain* dom = nullptr, int prior = -9999) {
        // The banner CTY_store prints is captured and thrown away; the descriptor is still
        // returned for the caller's check.
        testing::internal::CaptureStdout();
        const int fd = CTY_store(file, mode, dom, prior);
        testing::internal::GetCapturedStdout();
        return fd;
    }
    // Entries are cast to stat_FULL_data, so this helper only applies to tables stored in mode 1;
    // the order returned is the table's iteration order, which the tests compare with the order of
    // the lines in the file.
    std::vector<std::string> stored_ids() {
        std::vector<std::string> ids;
        TAB_table* t = CTY_get_table();
        TAB_first(t);
        while (void* e = TAB_next(t)) ids.push_back(static_cast<stat_FULL_data*>(e)->cty.id);
        return ids;
    }
    std::string tmp_;
    std::vector<std::string> files_;
};

TEST_F(Cty, ReadDecodesFlagsAndMissingValues) {
    const int fd = CTY_open((kFixtures + "/places.cty").c_str(), 0, 3);
    ASSERT_GE(fd, 0);
    CTY_info info{};
    EXPECT_EQ(0, CTY_getinfo(fd, &info));
    EXPECT_EQ(3, info.dtype);
    struct Row { const char* id; char mos; int prior; char ua; float el; int wmo; int num; };
    const Row rows[] = {
        {"DNR", '*', 2, '*', 1611.0f, 72469, 0},
        {"BOU", ' ', 5, ' ', -9999.0f, 99999, 0},  // elevation above 9000 is missing
        {"PUB", '*', 3, ' ', 1439.0f, 72464, 0},
        {"CYS", ' ', 2, ' ', 1872.0f, 72564, 0},
        {"TOP", ' ', 1, '*', 268.0f, 72456, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        CTY_data c;
        // Ten is the field count of a complete line.
        ASSERT_EQ(10, CTY_read(fd, &c));
        EXPECT_STREQ(r.id, c.id);
        EXPECT_EQ(r.mos, c.mos);
        EXPECT_EQ(r.prior, c.prior);
        EXPECT_EQ(r.ua, c.ua);
        EXPECT_EQ(r.el, c.el);
        EXPECT_EQ(r.wmo, c.wmo);
        EXPECT_EQ(r.num, c.num);
    }
    CTY_data c;
    // The loop drains the rest of the file; once at the end, each further read returns -1 until
    // CTY_rewind, after which the first line comes again.
    while (CTY_read(fd, &c) > 0) {
    }
    EXPECT_EQ(-1, CTY_read(fd, &c));
    EXPECT_EQ(0, CTY_rewind());
    ASSERT_EQ(10, CTY_read(fd, &c));
    EXPECT_STREQ("Denver", c.name);
    EXPECT_STREQ("CO", c.state);
    EXPECT_STREQ("US", c.region);
    EXPECT_FLOAT_EQ(39.77f, c.lat);
    EXPECT_FLOAT_EQ(-104.87f, c.lon);
    EXPECT_EQ(0, CTY_close());
    // A second close fails, and so does every later call on the closed descriptor; mode 2 is
    // refused at open as an absent file is.
    EXPECT_EQ(-1, CTY_close());
    EXPECT_EQ(-1, CTY_rewind());
    EXPECT_EQ(-1, CTY_read(fd, &c));
    EXPECT_EQ(-1, CTY_getinfo(fd, &info));
    EXPECT_EQ(-1, CTY_open((kFixtures + "/places.cty").c_str(), 2, 0));
    EXPECT_EQ(-1, CTY_open((kFixtures + "/absent.cty").c_str(), 0, 0));
}

// Each read returns how many fields it parsed from one line, and the next read starts after that
// line's end whatever was damaged.
TEST_F(Cty, DamagedLinesNeverShiftTheNextLine) {
    std::string bad;
    bad += "Denver CO US DNR *2* 39.77 -104.87 1611 72469 0\n";
    bad += "Short CO US\n";
    bad += std::string("\x00\xff\xfe\x01 garbage\x7f\n", 15);
    bad += std::string(300, 'N') + " CO US LNG 3 40.00 -105.00 1500 72400 0\n";
    bad += "   \n\n";
    bad += "BadFlags CO US BFL x 38.00 -104.00 1000 72401 0\n";
    bad += "NoNum CO US NON 3 38.5 -104.5 1200 72402\n";
    bad += "Overlong_state COLORADO USA IDENTIFIER12 3 38.1 -104.1 1100 72403 5\n";
    bad += "Pueblo CO US PUB *3 38.29 -104.50 1439 72464 0";  // no final line end
    const std::string path = write_tmp("bad.cty", bad);
    const int fd = CTY_open(path.c_str(), 0, 0);
    ASSERT_GE(fd, 0);
    struct Expect { int fields; const char* id; };
    const Expect rows[] = {{10, "DNR"}, {3, ""}, {2, ""}, {10, "LNG"}, {4, "BFL"},
                           {9, "NON"}, {10, "IDENTIFIE"}, {10, "PUB"}};
    for (const Expect& e : rows) {
        SCOPED_TRACE(e.id);
        // The guard bytes sit right after the CTY_data, so any write past its text fields changes
        // a '#'.
        struct {
            CTY_data c;
            char guard[16];
        } slot;
        std::memset(slot.guard, '#', sizeof slot.guard);
        CTY_data& c = slot.c;
        ASSERT_EQ(e.fields, CTY_read(fd, &c));
        if (e.fields > 3) {
            EXPECT_STREQ(e.id, c.id);
        }
        // These bounds hold on every line, damaged or not: name at most 20 characters, state and
        // region at most 2.
        EXPECT_LE(std::strlen(c.name), 20u);
        EXPECT_LE(std::strlen(c.state), 2u);
        EXPECT_LE(std::strlen(c.region), 2u);
        EXPECT_EQ(std::string(16, '#'), std::string(slot.guard, 16));
    }
    CTY_data c;
    EXPECT_EQ(-1, CTY_read(fd, &c));
    CTY_close();

    // Look-ups and tables pass over the damaged lines and keep the good ones.
    RES_put("file_path", tmp_.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, CTY_get("bad.cty", "PUB", &c));
    EXPECT_EQ(0, CTY_get("bad.cty", "BFL", &c));
    testing::internal::GetCapturedStdout();
    ASSERT_GT(store("bad.cty", 1), 0);
    EXPECT_EQ((std::vector<std::string>{"DNR", "LNG", "NON", "IDENTIFIE", "PUB"}), stored_ids());
}

TEST_F(Cty, SingleLookupByIdentifierNameOrNumber) {
    struct Case { const char* text; const char* id; };
    const Case cases[] = {{"DNR", "DNR"}, {"dnr", "DNR"}, {"pueblo", "PUB"}, {"72456", "TOP"}, {"CYYZ", "CYYZ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CTY_data place;
        testing::internal::CaptureStdout();
        // Identifiers match regardless of case, and a place may also be found by its name or its
        // WMO number; each look-up prints one "Searching" line.
        EXPECT_EQ(1, CTY_get("places.cty", c.text, &place));
        EXPECT_EQ(std::string("Searching the city database file for: ") + c.text + " ...\n",
                  testing::internal::GetCapturedStdout());
        EXPECT_STREQ(c.id, place.id);
    }
    float lat = 0, lon = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, CTY_get_loc("places.cty", "TOP", &lat, &lon));
    // The failed look-up returns 0, and lat and lon still hold Topeka's values from the call
    // before.
    EXPECT_EQ(0, CTY_get_loc("places.cty", "XYZ", &lat, &lon));
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(39.07f, lat);
    EXPECT_FLOAT_EQ(-95.63f, lon);
}

TEST_F(Cty, CityFileResourceChoosesTheFile) {
    // "none" means no location file at all, silently.
    RES_put("city_file", "NONE");
    float lat = 0, lon = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, CTY_get_loc(nullptr, "DNR", &lat, &lon));
    EXPECT_EQ(0, CTY_store(nullptr, 1, nullptr, -9999));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());

    // A named file wins over the caller's.
    RES_put("city_file", "ring.cty");
    // With city_file set, ring.cty is read instead of places.cty: AAA is found there and DNR is
    // not.
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, CTY_get_loc("places.cty", "AAA", &lat, &lon));
    EXPECT_EQ(0, CTY_get_loc("places.cty", "DNR", &lat, &lon));
    testing::internal::GetCapturedStdout();

    RES_put("city_file", "");
    int count = -1;
    const int fd = CTY_open_file("places.cty", &count);
    ASSERT_GE(fd, 0);
    // The count is estimated from the size at 59 bytes a place.
    std::ifstream in(kFixtures + "/places.cty", std::ios::ate);
    // Integer division, so for example a 590-byte file gives an estimate of 10 places.
    EXPECT_EQ(static_cast<int>(in.tellg()) / 59, count);
    CTY_close();
}

TEST_F(Cty, WithoutFilePathTheNameIsTakenAsGiven) {
    // No "file_path" at all: "sao.cty" is the one in the working directory.
    const std::string file = write_tmp("sao.cty", "Here XX US QQQ 1 10.5 20.5 100 99999 0\n");
    const std::string dir = file.substr(0, file.rfind('/'));
    char old_dir[4096];
    ASSERT_NE(nullptr, getcwd(old_dir, sizeof old_dir));
    // Emptying the resource store removes file_path, so the bare name resolves against the working
    // directory.
    zor::res::reset_store();
    ASSERT_EQ(nullptr, RES_get("file_path"));
    ASSERT_EQ(0, chdir(dir.c_str()));
    CTY_data c;
    float lat = 0, lon = 0;
    testing::internal::CaptureStdout();
    const int found = CTY_get(nullptr, "QQQ", &c);
    const int located = CTY_get_loc(nullptr, "qqq", &lat, &lon);
    testing::internal::GetCapturedStdout();
    // The results are kept in locals and checked only after the old directory is restored, so a
    // failed check cannot leave the process in the temporary directory.
    ASSERT_EQ(0, chdir(old_dir));
    EXPECT_EQ(1, found);
    EXPECT_EQ(1, located);
    EXPECT_FLOAT_EQ(10.5f, lat);
    EXPECT_FLOAT_EQ(20.5f, lon);
}

TEST_F(Cty, MissingFileIsReportedOnce) {
    // A warning: it goes to standard error.
    testing::internal::CaptureStderr();
    CTY_data c;
    EXPECT_EQ(0, CTY_get("absent.cty", "DNR", &c));
    // The message carries the full path built from file_path.
    EXPECT_EQ("CTY_open_file: Database file not found: " + kFixtures + "/absent.cty\n",
              testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, CTY_store("absent.cty", 3, nullptr, -9999));
    testing::internal::GetCapturedStderr();
    CTY_locate loc;
    // The failed store left no table, so searches by key or position find nothing and the
    // user-data calls return null.
    EXPECT_EQ(0, CTY_search("DNR", &loc));
    EXPECT_EQ(0, CTY_search_loc(&loc, 39.77f, -104.87f));
    EXPECT_EQ(nullptr, CTY_get_data("DNR"));
    EXPECT_EQ(nullptr, CTY_next_data(0));
}

CTY_data place(const char* id, const char* name, const char* st, const char* cn, int prior, float lat, float lon,
               float el, int wmo) {
    // Value-initialisation zeroes every field not set below; snprintf cuts each text to its field
    // size and always terminates it.
    CTY_data c{};
    std::snprintf(c.id, sizeof c.id, "%s", id);
    std::snprintf(c.name, sizeof c.name, "%s", name);
    std::snprintf(c.state, sizeof c.state, "%s", st);
    std::snprintf(c.region, sizeof c.region, "%s", cn);
    c.prior = prior;
    c.lat = lat;
    c.lon = lon;
    c.el = el;
    c.wmo = wmo;
    return c;
}

TEST(CtySelect, SpecsAgainstOnePlace) {
    const CTY_data den = place("DNR", "Denver", "CO", "US", 2, 39.77f, -104.87f, 1611.0f, 72469);
    struct Case { std::vector<const char*> specs; int expected; };
    // The result is the index of the first spec that matches, -1 when none does, and 1 for an
    // empty list. A colon joins conditions that must all hold, as in ST:CO:P<3. Names match by a
    // leading part: "Denve" matches and "Den" does not. RA needs a radius in km, and without one
    // it fails.
    const Case cases[] = {
        {{}, 1},
        {{"XYZ", "ST:CO"}, 1},
        {{"DNR"}, 0}, {{"dnr"}, 0}, {{"72469"}, 0}, {{"Denve"}, 0}, {{"Den"}, -1}, {{"72468"}, -1},
        {{"ST=CO"}, 0}, {{"st=co"}, 0}, {{"ST=CO_US"}, 0}, {{"ST=CO_CA"}, -1}, {{"ST=WY"}, -1},
        {{"ST:CO_US"}, 0}, {{"ST"}, -1}, {{"CN=US"}, 0}, {{"CN:CA"}, -1}, {{"CN:US:ST:CO"}, 0},
        {{"ID=DNR"}, 0}, {{"Name=den"}, 0}, {{"Name=Bould"}, -1},
        {{"P=2"}, 0}, {{"P<1"}, -1}, {{"P>2"}, 0}, {{"P>3"}, -1},
        {{"Lat>39"}, 0}, {{"Lat<39"}, -1}, {{"Lon<-100"}, 0}, {{"Lon>-100"}, -1},
        {{"Elev>1600"}, 0}, {{"Elev=1611"}, 0}, {{"Elev<1000"}, -1},
        {{"WMO=72469"}, 0}, {{"WMO<72000"}, -1}, {{"WMO>72400"}, 0},
        // Denver is 27.9 km from 40 N 105 W.
        {{"RA<40:-105:30"}, 0}, {{"RA<40:-105:20"}, -1}, {{"RA<40:-105"}, -1},
        {{"ST:CO:P<3"}, 0}, {{"ST:CO:P<1"}, -1}, {{"bogus=1"}, -1},
        {{"ST:WY", "P>5", "CN=US"}, 2},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const char* s : c.specs) label += std::string(s) + " ";
        SCOPED_TRACE(label);
        EXPECT_EQ(c.expected, CTY_data_cmp(static_cast<int>(c.specs.size()), c.specs.data(), &den));
    }
    const CTY_data buoy = place("--", "Monterey_Bay", "CA", "B_", 5, 36.79f, -122.4f, 0.0f, 46042);
    const char* cn[] = {"CN=B_"};
    EXPECT_EQ(0, CTY_data_cmp(1, cn, &buoy));
    const char* dash[] = {"--"};
    EXPECT_EQ(0, CTY_data_cmp(1, dash, &buoy));
}

TEST(CtySelect, IdentifierOnlyDecisions) {
    // A spec that names an attribute cannot be judged from an identifier and is accepted; a plain
    // identifier is compared regardless of case.
    EXPECT_EQ(1, CTY_id_cmp("ST:CO", "BOS"));
    EXPECT_EQ(1, CTY_id_cmp("P<3", "BOS"));
    EXPECT_EQ(1, CTY_id_cmp("DEN", "den"));
    EXPECT_EQ(0, CTY_id_cmp("DEN", "BOS"));
    const char* two[] = {"BOS", "DEN"};
    const char* attr[] = {"BOS", "WMO>1"};
    EXPECT_EQ(1, CTY_ids_cmp(0, nullptr, "ANY"));
    EXPECT_EQ(1, CTY_ids_cmp(2, two, "den"));
    // Only the first count entries are looked at, so with a count of 1 only "BOS" is tried.
    EXPECT_EQ(0, CTY_ids_cmp(1, two, "DEN"));
    EXPECT_EQ(1, CTY_ids_cmp(2, attr, "DEN"));
}

TEST_F(Cty, StoreFullEntriesWithLimitsAndSpecs) {
    ASSERT_GT(store("places.cty", 1), 0);
    // The two buoys both carry the identifier "--" and are still stored as separate entries.
    EXPECT_EQ((std::vector<std::string>{"DNR", "BOU", "PUB", "CYS", "TOP", "--", "--", "CYYZ"}), stored_ids());
    CTY_data c;
    struct Case { const char* text; const char* id; };
    // 5 digits and "b" + 5 digits go to the WMO key; K2469 converts to 72469.
    for (const Case& k : {Case{"DNR", "DNR"}, Case{"72469", "DNR"}, Case{"K2469", "DNR"}, Case{"b46042", "--"},
                          Case{"99999", "BOU"}, Case{"CYYZ", "CYYZ"}, Case{"Y1624", ""}}) {
        SCOPED_TRACE(k.text);
        const int found = CTY_search(k.text, &c);
        EXPECT_EQ(k.id[0] != '\0', found);
        if (found) {
            EXPECT_STREQ(k.id, c.id);
        }
    }
    // Table keys are compared exactly, unlike CTY_get, so the lower-case identifier is not found.
    EXPECT_EQ(0, CTY_search("dnr", &c));  // the table is exact

    // A priority limit of 2 keeps only places whose priority is 2 or less, with CYYZ among them.
    // The stat_prior resource of 1 then narrows the table to TOP and CYYZ.
    ASSERT_GT(store("places.cty", 1, nullptr, 2), 0);
    EXPECT_EQ((std::vector<std::string>{"DNR", "CYS", "TOP", "CYYZ"}), stored_ids());
    RES_put("stat_prior", "1");
    ASSERT_GT(store("places.cty", 1), 0);
    EXPECT_EQ((std::vector<std::string>{"TOP", "CYYZ"}), stored_ids());
    RES_put("stat_prior", "");
    RES_put("identifier", "ST:CO:P<3");
    ASSERT_GT(store("places.cty", 1), 0);
    EXPECT_EQ((std::vector<std::string>{"DNR", "PUB"}), stored_ids());
    // A comma list keeps exactly the places named, by identifier or WMO number, in file order.
    RES_put("identifier", "CYYZ,72456");
    ASSERT_GT(store("places.cty", 1), 0);
    EXPECT_EQ((std::vector<std::string>{"TOP", "CYYZ"}), stored_ids());
    RES_put("identifier", "ALL");
    ASSERT_GT(store("places.cty", 1), 0);
    EXPECT_EQ(8u, stored_ids().size());
}

TEST_F(Cty, StoreKeepsOnlyPlacesInsideTheDomain) {
    Domain dom{};
    // DOM_init runs first so the fields not set below have their initial values.
    DOM_init(&dom);
    dom.proj = 2;  // latitude-longitude, one degree a grid step
    dom.clat = 39.0f;
    dom.clon = -104.0f;
    dom.dx = dom.dy = 1.0f;
    dom.nx = dom.ny = 5;
    ASSERT_GT(store("places.cty", 2, &dom), 0);
    // Inside 37..41 N, 106..102 W with a margin of three steps: not Toronto,
    // Topeka (8.4 degrees east) or the Monterey buoy.
    CTY_locate loc;
    EXPECT_EQ(1, CTY_search("DNR", &loc));
    EXPECT_EQ(1, CTY_search("CYS", &loc));
    EXPECT_EQ(0, CTY_search("TOP", &loc));
    EXPECT_EQ(0, CTY_search("CYYZ", &loc));
    EXPECT_EQ(0, CTY_search("b46042", &loc));
}

TEST_F(Cty, LocatedKeysFollowTheIdType) {
    struct Case { int id_type; const char* search; const char* key; };
    const Case cases[] = {
        {0, "DNR", "DNR"}, {0, "72999", "72999"}, {0, "b46042", "b46042"},
        {1, "72469", "72469"}, {1, "BOU", "BOU"},
        {2, "DNR", "DNR"}, {2, "K2999", "K2999"}, {2, "b46042", "b46042"}, {2, "CYYZ", "CYYZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id_type << " " << c.search);
        // The id type must be set before the store, since it decides which key the located entry
        // is filed under.
        CTY_set_id_type(c.id_type);
        ASSERT_GT(store("places.cty", 2), 0);
        CTY_locate loc{};
        ASSERT_EQ(1, CTY_search(c.search, &loc));
        EXPECT_STREQ(c.key, loc.id);
    }
    CTY_set_id_type(2);
    ASSERT_GT(store("places.cty", 2), 0);
    TAB_table* t = CTY_get_table();
    EXPECT_NE(nullptr, TAB_search(t, 1, "K2999"));
    // With no domain the plane is latitude and longitude themselves.
    CTY_locate loc{};
    // With id type 2, a search by WMO number still gives the place's own identifier in loc.id.
    ASSERT_EQ(1, CTY_search("72469", &loc));
    EXPECT_STREQ("DNR", loc.id);
    EXPECT_EQ(72469, loc.wmo);
    EXPECT_FLOAT_EQ(39.77f, loc.x);
    EXPECT_FLOAT_EQ(-104.87f, loc.y);
    EXPECT_FLOAT_EQ(1611.0f, loc.el);
    EXPECT_EQ(2, loc.pr);
}

TEST_F(Cty, NearestPlaceRingSearch) {
    // Mode 3 stores positions. The search widens ring by ring of cells around the point and takes
    // the first place found, up to a limit passed at ring 50.
    ASSERT_GT(store("ring.cty", 3), 0);
    struct Case { const char* name; float lat, lon; const char* id; };
    const Case cases[] = {
        {"exactly on a place: ring 0", 30.3f, -90.1f, "AAA"},
        // BBB lies 2 tenths south and 2 west (29.4 km), AAA 3 north, 1 west
        // (34.7 km): the lower-left corner of ring 2 is searched.
        {"lower-left corner", 30.0f, -90.0f, "BBB"},
        {"ring 3", 34.7f, -80.2f, "CCC"},
        {"ring 48", 39.8f, -80.0f, "CCC"},
        {"ring 50 is too far", 40.0f, -80.0f, nullptr},
        // Within a ring the cells are tried north, east, south, west for each
        // offset, so the north neighbour wins over the east one...
        {"north before east", 45.0f, -100.0f, "DDD"},
        // ...and the south one over the west one, although the west one is
        // nearer (7.1 km against 11.1 km): the search goes by cells.
        {"south before west", 50.0f, -100.0f, "GGG"},
        {"nothing near", 10.0f, 10.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTY_locate loc{};
        const int found = CTY_search_loc(&loc, c.lat, c.lon);
        EXPECT_EQ(c.id != nullptr, found);
        if (found) {
            EXPECT_STREQ(c.id, loc.id);
        }
    }
    // Only a table stored with positions can be searched by position.
    ASSERT_GT(store("ring.cty", 2), 0);
    CTY_locate loc{};
    EXPECT_EQ(0, CTY_search_loc(&loc, 30.3f, -90.1f));
}

int fill_user(CTY_data* c, char* buf) {
    // At most 6 characters of the identifier, then '!', then the terminator fill the 8-byte buffer
    // exactly.
    std::snprintf(buf, 8, "%.6s!", c->id);
    return 0;
}

TEST_F(Cty, UserDataBuffers) {
    // The size and the entry function must be set before the store that makes the buffers.
    CTY_data_size(8);
    CTY_enter_func(fill_user);
    ASSERT_GT(store("places.cty", 1), 0);
    ASSERT_NE(nullptr, CTY_get_data("DNR"));
    EXPECT_STREQ("DNR!", CTY_get_data("DNR"));
    EXPECT_STREQ("TOP!", CTY_get_data("72456"));
    EXPECT_EQ(nullptr, CTY_get_data("XYZ"));
    std::vector<std::string> seen;
    // CTY_next_data(0) starts again from the first entry and CTY_next_data(1) moves on; the
    // buffers come back in table order.
    for (char* d = CTY_next_data(0); d; d = CTY_next_data(1)) seen.push_back(d);
    EXPECT_EQ((std::vector<std::string>{"DNR!", "BOU!", "PUB!", "CYS!", "TOP!", "--!", "--!", "CYYZ!"}), seen);
    EXPECT_STREQ("DNR!", CTY_next_data(0));

    // Clearing with 1 empties each buffer but keeps it, and clearing with 0 removes them, so both
    // look-ups then return null.
    EXPECT_EQ(0, CTY_clear_data(1));
    EXPECT_STREQ("", CTY_get_data("DNR"));
    EXPECT_EQ(0, CTY_clear_data(0));
    EXPECT_EQ(nullptr, CTY_get_data("DNR"));
    EXPECT_EQ(nullptr, CTY_next_data(0));

    // Without a size no buffer is made and the entry function is not called.
    CTY_data_size(0);
    ASSERT_GT(store("places.cty", 1), 0);
    EXPECT_EQ(nullptr, CTY_get_data("DNR"));
}

TEST_F(Cty, SimpleEntriesOnlyInFullMode) {
    ASSERT_GT(store("places.cty", 1), 0);
    // A simple entry added to a mode 1 table is found by its identifier and by its WMO number; in
    // a mode 2 table the call returns -1.
    ASSERT_EQ(0, CTY_make_entry_simple("KXYZ", "72123"));
    CTY_data c;
    ASSERT_EQ(1, CTY_search("KXYZ", &c));
    EXPECT_EQ(72123, c.wmo);
    ASSERT_EQ(1, CTY_search("72123", &c));
    EXPECT_STREQ("KXYZ", c.id);
    ASSERT_GT(store("places.cty", 2), 0);
    EXPECT_EQ(-1, CTY_make_entry_simple("KABC", "72124"));
}

TEST_F(Cty, ShippedLocationFile) {
    RES_put("file_path", ZOR_SHIPPED_DATA);
    int count = 0;
    const int fd = CTY_open_file(nullptr, &count);
    ASSERT_GE(fd, 0);
    EXPECT_GT(count, 60);
    std::set<std::string> ids;
    std::set<int> wmos;
    int places = 0, upper_air = 0;
    CTY_data c;
    int n;
    // Every line of the shipped file must be complete and have unique identifiers and WMO numbers,
    // coordinates in range and no negative priority.
    while ((n = CTY_read(fd, &c)) > 0) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(10, n);
        ++places;
        if (c.ua == '*') ++upper_air;
        EXPECT_TRUE(ids.insert(c.id).second);
        EXPECT_TRUE(wmos.insert(c.wmo).second);
        EXPECT_GE(c.lat, -90.0f);
        EXPECT_LE(c.lat, 90.0f);
        EXPECT_GE(c.lon, -180.0f);
        EXPECT_LE(c.lon, 180.0f);
        EXPECT_GE(c.prior, 0);
    }
    CTY_close();
    EXPECT_GE(places, 60);
    EXPECT_GE(upper_air, 20);

    testing::internal::CaptureStdout();
    CTY_data dnr, den;
    // A null file name uses the default location file found under file_path.
    ASSERT_EQ(1, CTY_get(nullptr, "DNR", &dnr));
    ASSERT_EQ(1, CTY_get(nullptr, "72565", &den));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(72469, dnr.wmo);
    EXPECT_EQ('*', dnr.ua);
    EXPECT_STREQ("DEN", den.id);
    // The two Denver stations are 20.0 km apart.
    EXPECT_NEAR(20.0f, calc_earth_dist(dnr.lat, dnr.lon, den.lat, den.lon), 0.1f);
}

}  // namespace

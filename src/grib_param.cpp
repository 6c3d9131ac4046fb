// GRIB parameter names and units. Edition 0 and 1 parameters are mapped onto
// the package's one numbering (the WMO edition 1 table) with their unit texts;
// edition 2 parameters are looked up in "grib2_var.lup" (first matching line
// wins, centre 0 matches any centre). The built-in tables never change at run
// time; the file is read again only when it changes.
#include "zorgrd.h"
#include "zorresrc.h"
#include "zor_internal.h"
#include "entry_priv.h"
#include "grib_priv.h"
#include "files_priv.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zor::detail::copy_bounded;

using zor::kind::kDebug;
using zor::kind::kTrace;
using zor::kind::kWarnSubC;
using zor::kind::kWarn;
constexpr int kMiss = -9999;
constexpr std::size_t kTableLine = 200;  // characters of a "grib2_var.lup" line that count

// Centre 98's local parameters above 128: the package's parameter, its units
// and, for a few surface fields, the level they stand at (ltype 0: unchanged;
// level -1: unchanged).
struct LocalRow {
    int param, var;
    const char* units;
    int ltype, level;
};
constexpr LocalRow kCentre98[] = {
    {129, 6, "m^2/s^2", 0, -1},  {130, 11, "K", 0, -1},     {139, 11, "K", 0, -1},
    {131, 33, "m/s", 0, -1},     {132, 34, "m/s", 0, -1},   {134, 1, "Pa", 0, -1},
    {135, 39, "Pa/s", 0, -1},    {146, 122, "W/m^2", 0, -1}, {147, 121, "W/m^2", 0, -1},
    {151, 1, "Pa", 102, -1},     {157, 52, "%", 0, -1},     {164, 71, "%", 200, 0},
    {165, 33, "m/s", 105, 10},   {166, 34, "m/s", 105, 10}, {167, 11, "K", 105, 2},
    {168, 17, "K", 105, 2},      {172, 81, "", 0, -1},      {176, 111, "W/m^2", 0, -1},
    {177, 112, "W/m^2", 0, -1},  {180, 326, "N/m^2", 0, -1}, {181, 327, "N/m^2", 0, -1},
    {228, 61, "m", 0, -1},
};

// Edition 0 parameters of the older numbering.
struct OldRow {
    int param, var;
    const char* units;
};
constexpr OldRow kEdition0[] = {
    {1, 1, "hPa"},      {2, 7, "10 m"},      {3, 8, "10 m"},          {4, 11, "C"},
    {5, 15, "C"},       {6, 16, "C"},        {8, 13, "C"},            {10, 17, "C"},
    {11, 18, "dC"},     {12, 51, ".1 g/kg"}, {13, 52, "%"},           {14, 53, ".1 g/kg"},
    {15, 131, "dC"},    {17, 132, "dC"},     {21, 32, "m/s"},         {23, 33, "m/s"},
    {24, 34, "m/s"},    {29, 35, "10^5 m^2/s"}, {30, 43, "10^-5 /s"}, {31, 41, "10^-5 /s"},
    {40, 38, "mb/s"},   {44, 136, "m/s/km"}, {47, 54, "mm"},          {48, 63, "mm"},
    {50, 61, "mm"},     {51, 66, "cm"},      {55, 62, "mm"},          {61, 80, ".1 C"},
    {64, 100, ".5 m"},  {75, 107, "10 deg"}, {76, 108, "s"},
};

// Units of the WMO edition 1 parameters (code table 2); parameters 491 and
// 571 are the package's own numbers for reflectivity and wind direction.
struct UnitGroup {
    const char* units;
    std::initializer_list<int> params;
};
const UnitGroup kEdition1Units[] = {
    {"Pa", {1, 2, 26, 55, 56, 128, 129, 130}},
    {"Pa/s", {3, 39}},
    {"m^2/s^2", {6, 37, 190}},
    {"m", {7, 8, 9, 20, 66, 83, 100, 221}},
    {"Dobson", {10}},
    {"K", {11, 12, 13, 14, 15, 16, 17, 80, 85, 133}},
    {"dK", {18, 24, 25, 131, 132}},
    {"K/m", {19}},
    {"Dbz", {21}},
    {"", {22, 23, 28, 29, 30, 81, 91, 134, 140, 141, 142, 143, 144, 191, 192, 209}},
    {"gpm", {27, 222, 230}},
    {"deg", {31, 47, 107, 571}},
    {"m/s", {32, 33, 34, 40, 48, 49, 196, 197}},
    {"m^2/s", {35, 36}},
    {"/s", {38, 41, 42, 43, 44, 45, 46, 136}},
    {"kg/kg", {50, 51, 53, 76, 153, 154}},
    {"%", {52, 60, 71, 84, 193, 194, 195, 201, 207, 213}},
    {"kg/m^2", {54, 57, 58, 61, 62, 63, 65, 86, 90, 223}},
    {"kg/m^2/s", {59, 214}},
    {"kg/m^3", {77}},
    {"s", {108}},
    {"W/m^2", {111, 112, 113, 114, 121, 122, 145, 155, 160, 161, 162, 163, 164, 165, 166, 167,
               168, 204, 205, 211, 212}},
    {"N/m^2", {124, 125, 147, 148, 172, 226, 227}},
    {"kg/kg/s", {135}},
    {"/s^2", {138}},
    {"/s/m", {139}},
    {"J/kg", {146, 156, 157, 158}},
    {"m^2/s/kg", {149}},
    {"km/s", {151}},
    {"kg-m/m^2-s", {208}},
    {"K/s", {216}},
    {"dBZ", {491}},
};

// Long unit names for files that carry their units in words.
struct CdfUnit {
    int var;
    const char* name;
};
constexpr CdfUnit kCdfUnits[] = {
    {1, "hectopascals"},   {2, "geopotential dekameters"}, {4, "celsius"},
    {15, "celsius"},       {13, "percent"},                {23, "meters/second"},
    {24, "meters/second"}, {40, "millibars/second"},       {50, "kg/m2"},
    {61, "0.5 degC"},      {62, "degC"},                   {64, "0.5 meters"},
    {75, "10 degrees"},    {76, "seconds"},                {101, "pascals"},
    {102, "geopotential meters"}, {104, "kelvin"},         {140, "pascals/second"},
    {161, "degK"},         {164, "meters"},                {175, "degrees"},
};

const char* edition1_units(int var) {
    const int base = var % 1000;
    for (const UnitGroup& g : kEdition1Units)
        for (int p : g.params)
            if (p == base) return g.units;
    return "-";
}

// One whole line, without its line end, of which only the first kTableLine
// characters are kept (a carriage return stays); false at end of file.
bool read_line(std::FILE* f, std::string* line) {
    return zor::files_priv::read_line(f, *line, kTableLine, SIZE_MAX, false) == zor::files_priv::LineEnd::kLine;
}

// The edition 2 table as read from its file, kept while the file stays the
// same (path, size and modification time), so a file of many messages reads
// it once instead of once a message.
struct Ver2Row {
    int centre, disc, cat, param;
    char name[20], units[30], lname[80];
};

class Ver2Table {
public:
    // The first line that matches; centre 0 matches any centre.
    const Ver2Row* find(int src, int disc, int cat, int param) const {
        for (const Ver2Row& r : rows_)
            if ((r.centre == 0 || r.centre == src) && r.disc == disc && r.cat == cat && r.param == param)
                return &r;
        return nullptr;
    }
    // Reads the file again when it is another one or has changed.
    void refresh(const std::string& path) {
        struct stat st {};
        const bool there = ::stat(path.c_str(), &st) == 0;
        if (loaded_ && path == path_ && there == there_ &&
            (!there || (st.st_size == size_ && st.st_mtim.tv_sec == mtime_.tv_sec &&
                        st.st_mtim.tv_nsec == mtime_.tv_nsec && st.st_ino == ino_)))
            return;
        rows_.clear();
        loaded_ = true;
        path_ = path;
        there_ = there;
        size_ = there ? st.st_size : 0;
        mtime_ = there ? st.st_mtim : timespec{};
        ino_ = there ? st.st_ino : 0;
        zor::detail::FilePtr f{std::fopen(path.c_str(), "r")};
        if (!f) return;
        std::string line;
        while (read_line(f.get(), &line)) {
            if (!line.empty() && line[0] == '#') continue;
            Ver2Row r{};
            if (std::sscanf(line.c_str(), "%d %d %d %d %19s %29s %79[^\n]", &r.centre, &r.disc, &r.cat,
                            &r.param, r.name, r.units, r.lname) < 5)
                continue;
            rows_.push_back(r);
        }
    }

private:
    std::vector<Ver2Row> rows_;
    std::string path_;
    bool loaded_ = false, there_ = false;
    off_t size_ = 0;
    timespec mtime_{};
    ino_t ino_ = 0;
};

const Ver2Table& ver2_table(const std::string& path) {
    static Ver2Table table;
    table.refresh(path);
    return table;
}

}  // namespace

extern "C" {

int GRIB_units(GRD_report* grd) {
    if (grd == nullptr) return 0;
    grd->units[0] = '\0';
    if (grd->version == 2) return 0;  // edition 2 units come from the parameter table
    if (grd->source == zor::grib::kCentreEcmwf && grd->var > 128) {
        for (const LocalRow& r : kCentre98) {
            if (r.param != grd->var) continue;
            grd->var = r.var;
            copy_bounded(grd->units, sizeof grd->units, r.units);
            if (r.ltype != 0) grd->ltype = r.ltype;
            if (r.level >= 0) grd->level = r.level;
            return 0;
        }
        MESS_print(kWarnSubC, "Invalid GRIB variable: %d\n", grd->var);
        return 0;
    }
    if (grd->version == 0 && grd->source != zor::grib::kCentreEcmwf) {
        for (const OldRow& r : kEdition0) {
            if (r.param != grd->var) continue;
            grd->var = r.var;
            copy_bounded(grd->units, sizeof grd->units, r.units);
            return 0;
        }
        MESS_print(kWarnSubC, "Invalid GRIB variable: %d\n", grd->var);
        return 0;
    }
    copy_bounded(grd->units, sizeof grd->units, edition1_units(grd->var));
    return 0;
}

const char* GRIB_cdf_units(int var) {
    for (const CdfUnit& u : kCdfUnits)
        if (u.var == var) return u.name;
    return nullptr;
}

int GribParam_init(GribParam* param) {
    if (param == nullptr) return 1;
    param->ind = param->src = param->disc = param->cat = param->param = kMiss;
    param->name[0] = param->units[0] = param->lname[0] = '\0';
    return 1;
}

GribParam* GRIB_get_ver2_param(GribParam* result, int src, int disc, int cat, int param) {
    return zor::guarded("GRIB_get_ver2_param", static_cast<GribParam*>(nullptr), [&]() -> GribParam* {
        if (result == nullptr) return nullptr;
        MESS_print(kTrace, "get_ver2_param %d %d %d %d\n", src, disc, cat, param);
        GribParam_init(result);
        const std::string name = zor::detail::table_path("grib2_var.lup", false);
        if (const Ver2Row* r = ver2_table(name).find(src, disc, cat, param)) {
            copy_bounded(result->name, sizeof result->name, r->name);
            copy_bounded(result->units, sizeof result->units, r->units);
            copy_bounded(result->lname, sizeof result->lname, r->lname);
            result->ind = VAR_search_var_num(r->name);
        }
        // No line (or no table): the parameter keeps a number of its own.
        if (result->ind == kMiss || result->ind == -1) {
            result->ind = disc * 1000000 + cat * 1000 + param;
            MESS_print(kTrace, "VER2: %d %d %d %d\n", disc, cat, param, result->ind);
        }
        result->src = src;
        result->disc = disc;
        result->cat = cat;
        result->param = param;
        MESS_print(kTrace, "GPARAM: %s %s %d\n", result->name, result->units, result->ind);
        return result;
    });
}

}  // extern "C"

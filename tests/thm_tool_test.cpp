// Sounding analysis values: the record starts and resets missing; the station
// items are kept within their bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "thm_tool_priv.h"
#include "zorupa.h"

namespace {

// The float value the record uses for a missing item; the integer station number uses -9999 in the
// same way.
constexpr float kMissing = -9999.0f;

TEST(ThermValues, InitSetsEveryFieldMissing) {
    THERM_values* v = THERM_get_values();
    // Zeroing the record first means each check below shows that THERM_init_values wrote the
    // field, not that it was already missing.
    std::memset(v, 0, sizeof(*v));
    EXPECT_EQ(0, THERM_init_values());
    EXPECT_EQ(-9999, v->wmo);
    // Samples fields from the top level and from the nested thetae, par_lev, parcel, helicity and
    // shear parts.
    for (float f : {v->lat, v->elev, v->plcl, v->tlcl, v->frz, v->wb0, v->lapse57, v->max_t, v->precip, v->mean_rh,
                    v->thick, v->thetae.index, v->thetae.minp, v->ccl, v->ct, v->li, v->si, v->sweat, v->ei,
                    v->par_lev.p, v->par_lev.spd, v->parcel.Satad, v->parcel.wmax, v->helicity.dir_shr,
                    v->helicity.stm_vort, v->shear.neg_shr, v->brn, v->bshear, v->ehi})
        EXPECT_EQ(kMissing, f);
}

TEST(ThermValues, SurfaceAndStationItems) {
    // reset returns the surface level to missing, so this test does not depend on earlier ones; it
    // is called again at the end for later tests.
    zor::thm_priv::reset();
    EXPECT_EQ(kMissing, THERM_get_sfc()->p);
    zor::thm_priv::set_sfc(UPA_level{965, 357, 28, 19, 160, 20});
    EXPECT_EQ(965.0f, THERM_get_sfc()->p);

    Date d{};
    d.year = 1999, d.month = 5, d.day = 4, d.hour = 0;
    const UPA_level trop{180, 12500, -60, kMissing, kMissing, kMissing};
    // The id is longer than the stored field, and the null fourth level stays missing when read
    // back.
    EXPECT_EQ(0, THERM_set_station("OUNXXXXXXXXXXXXX", &d, &trop, nullptr));
    // One byte more than THERM_ID_LEN, all filled with '#', so a write past the field would show.
    char id[THERM_ID_LEN + 1];
    std::memset(id, '#', sizeof(id));
    Date got;
    UPA_level t, m;
    EXPECT_EQ(0, THERM_get_station(id, &got, &t, &m));
    EXPECT_STREQ("OUNXXXXXXX", id);  // cut to the field
    EXPECT_EQ('#', id[THERM_ID_LEN]);  // nothing written past it
    EXPECT_EQ(1999, got.year);
    EXPECT_EQ(180.0f, t.p);
    EXPECT_EQ(kMissing, m.p);
    // Null arguments clear the station: the id reads back empty and the year reads back as -9999.
    EXPECT_EQ(0, THERM_set_station(nullptr, nullptr, nullptr, nullptr));
    // Null level pointers are accepted on reading and are skipped.
    EXPECT_EQ(0, THERM_get_station(id, &got, nullptr, nullptr));
    EXPECT_STREQ("", id);
    EXPECT_EQ(-9999, got.year);
    zor::thm_priv::reset();
}

}  // namespace

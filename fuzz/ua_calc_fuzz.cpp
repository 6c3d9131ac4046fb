// Fuzz target: sounding merges and indices on arbitrary reports. The bytes fill
// a report's counts and levels (16-bit numbers in tenths, with one pattern for
// missing); the report is merged into both profiles, heights and pressures are
// completed, and every index runs on the result. The bytes left over then
// patch fields of the merged levels with any 32-bit float (1e-44 hPa, heights
// of 1e29 m, the largest float), which no reading in tenths can reach. Checks
// that merges stay inside their bound and that no index returns NaN or
// infinity, however absurd its levels.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zorupa.h"

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    int next16() {
        if (pos + 2 > size) return 0;
        const int v = static_cast<int16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return v;
    }
    float value() {
        const int v = next16();
        return v == -32768 || v == 32767 ? -9999.0f : static_cast<float>(v) / 10.0f;
    }
    UPA_level level() { return UPA_level{value(), value(), value(), value(), value(), value()}; }
    bool raw(uint8_t* which, float* v) {
        if (pos + 5 > size) return false;
        *which = data[pos];
        std::memcpy(v, data + pos + 1, sizeof *v);
        pos += 5;
        return true;
    }
};

// Overwrites one field of one level per 5 bytes: level and field from the
// first byte, the value's bits from the next four; non-finite values are left
// out (no reader hands them on).
void patch(Bytes& b, std::vector<UPA_level>& lv, int n) {
    uint8_t which;
    float v;
    while (n > 0 && b.raw(&which, &v)) {
        if (!std::isfinite(v)) continue;
        UPA_level& l = lv[(which >> 3) % n];
        float* fields[] = {&l.p, &l.h, &l.t, &l.td, &l.dir, &l.spd, &l.p, &l.h};
        *fields[which & 7] = v;
    }
}

constexpr float kMissingF = -9999.0f;

void check(float v) {
    if (!std::isfinite(v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    UPA_report r{};
    r.elev = b.value();
    r.numman = b.next16();
    r.numsig = b.next16();
    r.numwnd = b.next16();
    for (auto& l : r.man) l = b.level();
    for (auto& l : r.sig) l = b.level();
    for (auto& l : r.wnd) l = b.level();
    std::vector<UPA_level> sm(UPA_MAX_MERGED + 1), wm(UPA_MAX_MERGED + 1);
    sm[UPA_MAX_MERGED].p = wm[UPA_MAX_MERGED].p = 4242.0f;
    const int ns = UPA_merge_array(&r, sm.data());
    const int nw = UPA_wnd_merge_array(&r, wm.data());
    if (ns < 0 || ns > UPA_MAX_MERGED || nw < 0 || nw > UPA_MAX_MERGED) std::abort();
    if (sm[UPA_MAX_MERGED].p != 4242.0f || wm[UPA_MAX_MERGED].p != 4242.0f) std::abort();
    patch(b, sm, ns);
    patch(b, wm, nw);
    const float bottom = ns > 0 ? sm[0].p : 1000.0f;
    PARCEL_params pp;
    UPA_level par{kMissingF, kMissingF, kMissingF, kMissingF, kMissingF, kMissingF};
    parcel_calc(sm.data(), ns, &par, 100, &pp, bottom, 50.0f);
    for (float v : {pp.Satad, pp.plcl, pp.tlcl, pp.cap, pp.lfc, pp.el, pp.mpl, pp.Bel, pp.Bmpl, pp.Bplus, pp.Bminus,
                    pp.wmax, par.p, par.h, par.t, par.td})
        check(v);
    check(lifted_index(sm.data(), ns, 100, bottom, 100.0f, 500.0f));
    check(cap_strength(sm.data(), ns, 100, bottom, 100.0f));
    check(precip_water(sm.data(), ns));
    check(freezing_level(sm.data(), ns));
    check(wet_bulb_zero(sm.data(), ns));
    for (float v : {total_totals(sm.data(), ns), vertical_totals(sm.data(), ns), cross_totals(sm.data(), ns),
                    k_index(sm.data(), ns), sweat_index(sm.data(), ns), energy_index(sm.data(), ns),
                    thickness(sm.data(), ns, 100, 1000.0f, 500.0f), lapse_rate(sm.data(), ns, 100, 700.0f, 500.0f),
                    static_stability(sm.data(), ns, 100, 700.0f), max_temperature(sm.data(), ns, 100, bottom, 150.0f)})
        check(v);
    for (const char* name : {"thetae", "rhum", "mrat", "thetaw", "vtemp"}) check(mean_value(name, sm.data(), ns, 100, bottom, 500.0f));
    float w;
    check(pr_ccl(sm.data(), ns, 100, &w, bottom, 100.0f));
    check(w);
    THETAE_params te;
    thetae_index(sm.data(), ns, &te);
    for (float v : {te.index, te.base, te.top, te.max, te.maxp, te.min, te.minp}) check(v);
    const float h0 = nw > 0 ? wm[0].h : 0.0f;
    const WIND storm{240.0f, 20.0f};
    HELICITY_params hp;
    helicity(wm.data(), nw, 103, &storm, &hp, h0, h0 + 3000.0f);
    for (float v : {hp.dir_shr, hp.pos_hel, hp.neg_hel, hp.tot_hel, hp.ave_hel, hp.rel_hel, hp.hor_vort, hp.stm_vort})
        check(v);
    SHEAR_params sp;
    shear_layer(wm.data(), nw, 103, &storm, &sp, h0, h0 + 3000.0f);
    check(sp.pos_shr);
    check(sp.neg_shr);
    WIND mean;
    layer_wind_mean(wm.data(), nw, 103, &mean, h0, h0 + 6000.0f);
    check(mean.dir);
    check(mean.spd);
    float brn, shr;
    bulk_richardson(wm.data(), nw, 103, &brn, &shr, h0, pp.Bplus);
    check(brn);
    check(shr);
    check(energy_helicity(wm.data(), nw, 103, &storm, h0, pp.Bplus));
    return 0;
}

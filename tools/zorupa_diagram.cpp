// zorupa: the thermodynamic diagram of one analysed sounding, drawn with
// cairo as PNG or SVG.
//
// Every point of the diagram goes through the library's map transform of the
// chart space (MAP_tran with temperature and pressure), then linearly from the
// domain's limits onto the plot frame; the background lines come from the
// thermodynamic formulas, the parcel from the analysis values.
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "zorupa_tool.h"

namespace zorupa {
namespace {

constexpr float kMiss = -9999.0f;
// Added to a temperature in degrees C to give kelvin; the thermodynamic functions take and return
// kelvin.
constexpr double kK = 273.15;
// The frame's pressure range in hPa: kPBot at the bottom, kPTop at the top.
constexpr double kPTop = 100.0;
constexpr double kPBot = 1050.0;

// A value is usable when it is neither the missing marker nor infinite or NaN.
bool have(float v) { return v != kMiss && std::isfinite(v); }

struct Rgb {
    double r, g, b;
};
constexpr Rgb kIsotherm{0.55, 0.62, 0.72};
constexpr Rgb kFreezing{0.15, 0.35, 0.85};
constexpr Rgb kDry{0.80, 0.55, 0.35};
constexpr Rgb kMoist{0.35, 0.65, 0.40};
constexpr Rgb kMixing{0.65, 0.45, 0.75};
constexpr Rgb kIsobar{0.45, 0.45, 0.45};
constexpr Rgb kTemp{0.85, 0.05, 0.05};
constexpr Rgb kDew{0.0, 0.55, 0.10};
constexpr Rgb kParcel{0.10, 0.10, 0.10};

// The chart space: domain, view, limits, and the plot frame in pixels.
class Space {
public:
    // The domain built here becomes the library's map transform: MAP_tran takes no domain, so at()
    // relies on this transform staying in force while the diagram is drawn. The view is the frame
    // size in pixels, and the limits read back are in the transform's own plane units.
    Space(Chart c, double left, double top, double w, double h) : chart_(c), left_(left), top_(top), w_(w), h_(h) {
        Domain dom;
        DOM_init(&dom);
        // The Chart enumerators are used directly as the domain's projection number.
        dom.proj = static_cast<int>(c);
        // clat/dx: the temperature range; clon/dy: the pressure range (for
        // the tephigram the potential-temperature range, its y being ln theta,
        // chosen so that the isobars run nearly level).
        switch (c) {
            // Skew-T: -40 C plus a width of 90; pressure from 1050 hPa with a negative range of
            // -950 up to 100 hPa.
            case Chart::skewt: dom.clat = -40; dom.dx = 90; dom.clon = kPBot; dom.dy = kPTop - kPBot; break;
            // Tephigram: temperature from -50 C over 100, potential temperature 260 K to 372 K.
            case Chart::tephigram: dom.clat = -50; dom.dx = 100; dom.clon = 260; dom.dy = 112; break;
            // Stuve and emagram: -90 C to 50 C over the same pressure range as the skew-T.
            default: dom.clat = -90; dom.dx = 140; dom.clon = kPBot; dom.dy = kPTop - kPBot; break;
        }
        MAP_domain(&dom);
        const MAP_limits view{0, static_cast<float>(w), 0, static_cast<float>(h)};
        MAP_set_view(&view);
        MAP_get_limits(&lim_);
        if (c == Chart::tephigram) fit_tephigram();
    }
    // Pixel position of (t deg C, p hPa); false when it cannot be placed.
    bool at(double t, double p, double& px, double& py) const {
        double u, v;
        if (!plane(t, p, u, v)) return false;
        if (fit_) {
            // The tephigram's plane is the view turned by 45 degrees: placed
            // with one scale on both axes so that isotherms and dry
            // adiabats stay at right angles.
            px = left_ + off_x_ + (u - lim_.x_min) * sx_ * k_;
            // y is measured down from the fitted box's top (fit_y_max_), then both axes are scaled
            // by k_ and offset to centre the box.
            py = top_ + off_y_ + (fit_y_max_ - (v - lim_.y_min) * sy_) * k_;
        } else {
            px = left_ + (u - lim_.x_min) / (lim_.x_max - lim_.x_min) * w_;
            py = top_ + (lim_.y_max - v) / (lim_.y_max - lim_.y_min) * h_;
        }
        return std::isfinite(px) && std::isfinite(py);
    }
    double left() const { return left_; }
    double top() const { return top_; }
    double width() const { return w_; }
    double height() const { return h_; }
    Chart chart() const { return chart_; }
    // Highest pressure shown (bottom of the frame) for a label column.
    double p_bottom() const { return kPBot; }

private:
    // False when MAP_tran fails, returns the missing marker, or gives a non-finite value.
    bool plane(double t, double p, double& u, double& v) const {
        float x, y;
        if (!MAP_tran(&x, &y, static_cast<float>(t), static_cast<float>(p)) || x == kMiss || y == kMiss) return false;
        u = x;
        v = y;
        return std::isfinite(u) && std::isfinite(v);
    }
    // The region shown: 1050 hPa from -40 to 45 C, 100 hPa from -90 to -40 C,
    // and the dry adiabats between them; fitted into the frame.
    void fit_tephigram() {
        sx_ = w_ / (lim_.x_max - lim_.x_min);  // back to view units
        sy_ = h_ / (lim_.y_max - lim_.y_min);
        double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
        auto take = [&](double t, double p) {
            double u, v;
            if (!plane(t, p, u, v)) return;
            u = (u - lim_.x_min) * sx_;
            v = (v - lim_.y_min) * sy_;
            x0 = std::min(x0, u), x1 = std::max(x1, u), y0 = std::min(y0, v), y1 = std::max(y1, v);
        };
        for (int t = -40; t <= 45; t += 5) take(t, kPBot);
        for (int t = -90; t <= -40; t += 5) take(t, kPTop);
        // With fewer than two distinct placed points fit_ stays false, and at() falls back to the
        // plain linear mapping.
        if (!(x1 > x0 && y1 > y0)) return;
        k_ = std::min(w_ / (x1 - x0), h_ / (y1 - y0));
        off_x_ = (w_ - (x1 - x0) * k_) / 2 - x0 * k_;
        off_y_ = (h_ - (y1 - y0) * k_) / 2;
        fit_y_max_ = y1;
        fit_ = true;
    }
    Chart chart_;
    double left_, top_, w_, h_;
    MAP_limits lim_{};
    bool fit_ = false;
    double sx_ = 1, sy_ = 1, k_ = 1, off_x_ = 0, off_y_ = 0, fit_y_max_ = 0;
};

void color(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// A curve given as T(p) over pressures from p0 to p1 (log steps); a missing
// temperature breaks the line.
template <class F>
void curve(cairo_t* cr, const Space& s, F temp, double p0, double p1, int steps = 80) {
    bool pen = false;
    for (int i = 0; i <= steps; ++i) {
        const double p = std::exp(std::log(p0) + (std::log(p1) - std::log(p0)) * i / steps);
        const double t = temp(p);
        double x, y;
        if (!std::isfinite(t) || t <= -9998 || !s.at(t, p, x, y)) {
            pen = false;
            continue;
        }
        if (pen) cairo_line_to(cr, x, y);
        else cairo_move_to(cr, x, y);
        pen = true;
    }
}

// align is the fraction of the text's advance placed left of x: 0 starts at x, 0.5 centres, 1 ends
// at x. The colour is whatever the caller last set.
void text(cairo_t* cr, double x, double y, const char* s, double size, double align = 0.0, bool bold = false) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    cairo_move_to(cr, x - align * e.x_advance, y);
    cairo_show_text(cr, s);
}

// A label with a white halo so that it reads over the background lines.
void label(cairo_t* cr, double x, double y, const char* s, double size, Rgb c, double align = 0.5) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_rectangle(cr, x - align * e.x_advance - 1.5, y - size * 0.85, e.x_advance + 3, size * 1.1);
    cairo_fill(cr);
    color(cr, c);
    cairo_move_to(cr, x - align * e.x_advance, y);
    cairo_show_text(cr, s);
}

// Drawn back to front: isobars, isotherms, dry adiabats, saturated adiabats, mixing-ratio lines,
// each line stroked on its own.
void background(cairo_t* cr, const Space& s) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // Isobars, drawn across the temperature range (curved on a tephigram).
    const int isobars[] = {1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150, 100};
    // Sampled every 2 C; points that cannot be placed are skipped without lifting the pen, unlike
    // in curve.
    for (int p : isobars) {
        bool pen = false;
        for (int t = -160; t <= 60; t += 2) {
            double x, y;
            if (!s.at(t, p, x, y)) continue;
            if (pen) cairo_line_to(cr, x, y);
            else cairo_move_to(cr, x, y);
            pen = true;
        }
        color(cr, kIsobar);
        cairo_set_line_width(cr, 0.9);
        cairo_stroke(cr);
    }
    // Isotherms every 10 C; 0 C stands out.
    for (int t = -160; t <= 50; t += 10) {
        // Three points per isotherm, since isotherms are straight on these chart spaces.
        curve(cr, s, [t](double) { return double(t); }, kPBot, kPTop, 2);
        color(cr, t == 0 ? kFreezing : kIsotherm);
        cairo_set_line_width(cr, t == 0 ? 1.4 : 0.8);
        cairo_stroke(cr);
    }
    // Dry adiabats every 10 K of potential temperature.
    const double dash[] = {6.0, 3.0};
    for (int th = 230; th <= 480; th += 10) {
        // temp_on_dryad takes potential temperature in kelvin and pressure in hPa and gives
        // kelvin, hence the subtraction.
        curve(cr, s, [th](double p) { return double(temp_on_dryad(float(th), float(p))) - kK; }, kPBot, kPTop);
        color(cr, kDry, 0.9);
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
    }
    // Saturated adiabats by their wet-bulb temperature at 1000 hPa.
    for (int tw = -18; tw <= 34; tw += 4) {
        // Each line is fixed by the equivalent potential temperature of saturated air at tw and
        // 1000 hPa (tw = -18 gives 255.15 K); the lines end at 200 hPa.
        const float the = thetae_on_satad(float(tw + kK), 1000.0f);
        curve(cr, s, [the](double p) { return double(temp_on_satad(the, float(p))) - kK; }, kPBot, 200.0);
        color(cr, kMoist, 0.9);
        cairo_set_line_width(cr, 0.8);
        cairo_set_dash(cr, dash, 2, 0);
        cairo_stroke(cr);
    }
    // Cleared so the strokes that follow are solid unless they set a dash.
    cairo_set_dash(cr, nullptr, 0, 0);
    // Mixing-ratio lines (g/kg) in the lower troposphere.
    const double dots[] = {2.0, 3.0};
    const double ws[] = {0.4, 1, 2, 4, 7, 10, 16, 24};
    for (double w : ws) {
        // Twenty steps up to 600 hPa; each line is labelled at 620 hPa, just below its top end,
        // with values under 1 printed with one decimal ("0.4") and the rest as whole numbers
        // ("7").
        curve(cr, s, [w](double p) { return double(temp_on_mixrat(float(w), float(p))) - kK; }, kPBot, 600.0, 20);
        color(cr, kMixing);
        cairo_set_line_width(cr, 0.9);
        cairo_set_dash(cr, dots, 2, 0);
        cairo_stroke(cr);
        double x, y;
        if (s.at(temp_on_mixrat(float(w), 620.f) - kK, 620.0, x, y)) {
            char b[16];
            std::snprintf(b, sizeof b, w < 1 ? "%.1f" : "%.0f", w);
            cairo_set_dash(cr, nullptr, 0, 0);
            label(cr, x, y, b, 9, kMixing);
        }
    }
    cairo_set_dash(cr, nullptr, 0, 0);
}

// Labels along the frame: isobars at the left, isotherms at the bottom.
void frame_labels(cairo_t* cr, const Space& s) {
    const int isobars[] = {1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150, 100};
    color(cr, {0, 0, 0});
    for (int p : isobars) {
        // Where the isobar meets the left edge: search along the temperature.
        double best_x = 1e9, best_y = 0;
        // Keeps the leftmost point, sampled every 1 C, that lies at or right of the left edge and
        // within the frame's height; best_x still above 1e8 means the isobar never enters the
        // frame.
        for (int t = -160; t <= 60; t += 1) {
            double x, y;
            if (!s.at(t, p, x, y)) continue;
            if (x >= s.left() && x < best_x && y >= s.top() && y <= s.top() + s.height()) {
                best_x = x;
                best_y = y;
            }
        }
        if (best_x > 1e8) continue;
        char b[16];
        std::snprintf(b, sizeof b, "%d", p);
        color(cr, {0, 0, 0});
        text(cr, s.left() - 4, best_y + 4, b, 11, 1.0);
    }
    for (int t = -160; t <= 60; t += 10) {
        // Where the isotherm meets the bottom edge (or the left edge).
        double px = 0, py = 0;
        bool found = false;
        // Walks up from 1050 hPa by 0.5 % a step, about 470 steps to 100 hPa, and keeps the first
        // point inside the frame.
        for (double p = kPBot; p >= kPTop; p *= 0.995) {
            double x, y;
            if (!s.at(t, p, x, y)) continue;
            if (x >= s.left() && x <= s.left() + s.width() && y >= s.top() && y <= s.top() + s.height()) {
                px = x;
                py = y;
                found = true;
                break;
            }
        }
        if (!found) continue;
        char b[16];
        std::snprintf(b, sizeof b, "%d", t);
        // A point within 3 px of the bottom gets its label under the frame; a point on the left
        // edge gets none, and any other gets a haloed label inside.
        const bool bottom = py > s.top() + s.height() - 3;
        color(cr, t == 0 ? kFreezing : Rgb{0.2, 0.2, 0.2});
        if (bottom) text(cr, px, s.top() + s.height() + 14, b, 11, 0.5);
        else if (px < s.left() + 3) continue;  // the pressure labels hold the left edge
        else label(cr, px, py - 3, b, 10, t == 0 ? kFreezing : Rgb{0.2, 0.2, 0.2});
    }
}

// A profile of one field; a level where it is missing breaks the line.
void profile(cairo_t* cr, const Space& s, const std::vector<UPA_level>& sm, bool dew, Rgb c) {
    // Levels are joined in the order of sm; dew selects the dew point over the temperature.
    bool pen = false;
    for (const UPA_level& l : sm) {
        const float t = dew ? l.td : l.t;
        double x, y;
        if (!have(t) || !have(l.p) || l.p <= 0 || !s.at(t, l.p, x, y)) {
            pen = false;
            continue;
        }
        if (pen) cairo_line_to(cr, x, y);
        else cairo_move_to(cr, x, y);
        pen = true;
    }
    color(cr, c);
    cairo_set_line_width(cr, 2.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Environment temperature at p, linear in ln p between the nearest levels
// with temperatures; missing outside the profile.
double env_temp(const std::vector<UPA_level>& sm, double p) {
    const UPA_level* below = nullptr;
    for (const UPA_level& l : sm) {
        if (!have(l.t) || !have(l.p) || l.p <= 0) continue;
        if (l.p >= p) {
            below = &l;
            continue;
        }
        // p lies below the profile's lowest usable level.
        if (below == nullptr) return kMiss;
        const double f = (std::log(below->p) - std::log(p)) / (std::log(below->p) - std::log(l.p));
        return below->t + f * (l.t - below->t);
    }
    // Past the last usable level only an exact match, within 1e-3 hPa, gives a value; above the
    // profile top the value is missing.
    return below != nullptr && std::fabs(below->p - p) < 1e-3 ? below->t : kMiss;
}

// The parcel's temperature at p: dry adiabat to the LCL, then the saturated
// adiabat through it.
struct Parcel {
    // Pressures in hPa; theta and thetae in kelvin.
    double p0 = kMiss, theta = kMiss, plcl = kMiss, thetae = kMiss;
    bool ok() const { return have(float(p0)) && have(float(theta)) && have(float(plcl)) && have(float(thetae)); }
    // At or below the LCL (p >= plcl) the parcel follows the dry adiabat, above it the saturated
    // adiabat of thetae; the result is in C.
    double temp(double p) const {
        if (p >= plcl) return temp_on_dryad(float(theta), float(p)) - kK;
        return temp_on_satad(float(thetae), float(p)) - kK;
    }
};

// Built from the analysis's parcel level. Its LCL and saturated-adiabat values are used when
// present, otherwise they are computed from the level's temperature and dew point. A level missing
// p, t or td gives the default Parcel, whose ok() is false, so no parcel is drawn.
Parcel parcel_of(const THERM_values& v) {
    Parcel pc;
    const UPA_level& l = v.par_lev;
    if (!have(l.p) || !have(l.t) || !have(l.td) || l.p <= 0) return pc;
    pc.p0 = l.p;
    pc.theta = pot_temp(float(l.t + kK), l.p);
    pc.plcl = have(v.parcel.plcl) ? v.parcel.plcl : lcl_pres(float(l.t + kK), float(l.td + kK), l.p);
    const double tlcl = temp_on_dryad(float(pc.theta), float(pc.plcl));
    pc.thetae = have(v.parcel.Satad) ? v.parcel.Satad : thetae_on_satad(float(tlcl), float(pc.plcl));
    return pc;
}

// The parcel ascent with its positive (warm) and negative (cold) areas.
void parcel(cairo_t* cr, const Space& s, const std::vector<UPA_level>& sm, const THERM_values& v, const Parcel& pc) {
    if (!pc.ok()) return;
    // With an EL above the top, shading stops 1 hPa above it (el = 250 gives 249) but never past
    // kPTop.
    const double ptop = have(v.parcel.el) && v.parcel.el > kPTop ? std::max(kPTop, double(v.parcel.el) - 1) : kPTop;
    std::vector<double> ps;
    for (double p = pc.p0; p > kPTop; p -= 2.5) ps.push_back(p);
    ps.push_back(kPTop);
    for (std::size_t i = 0; i + 1 < ps.size(); ++i) {
        const double pa = ps[i], pb = ps[i + 1];
        if (pa <= ptop) break;
        const double ea = env_temp(sm, pa), eb = env_temp(sm, pb);
        // A step outside the environment profile is skipped without ending the shading.
        if (!have(float(ea)) || !have(float(eb))) continue;
        const double ta = pc.temp(pa), tb = pc.temp(pb);
        const double d = (ta - ea) + (tb - eb);
        // The negative area shown is the inhibition below the LFC; a parcel
        // that never becomes buoyant shows none.
        if (std::fabs(d) < 1e-6 || (d < 0 && !(have(v.parcel.lfc) && v.parcel.lfc > 0 && pb >= v.parcel.lfc)))
            continue;
        double x1, y1, x2, y2, x3, y3, x4, y4;
        if (!s.at(ea, pa, x1, y1) || !s.at(ta, pa, x2, y2) || !s.at(tb, pb, x3, y3) || !s.at(eb, pb, x4, y4)) continue;
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_line_to(cr, x3, y3);
        cairo_line_to(cr, x4, y4);
        cairo_close_path(cr);
        if (d > 0) cairo_set_source_rgba(cr, 0.95, 0.35, 0.25, 0.30);
        else cairo_set_source_rgba(cr, 0.25, 0.45, 0.95, 0.25);
        cairo_fill(cr);
    }
    // The whole ascent is then drawn over the shading, dashed.
    curve(cr, s, [&pc](double p) { return pc.temp(p); }, pc.p0, kPTop, 120);
    const double dash[] = {7.0, 4.0};
    cairo_set_dash(cr, dash, 2, 0);
    color(cr, kParcel);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // LCL, LFC and EL marked at the parcel curve.
    const struct {
        const char* name;
        float p;
    } marks[] = {{"LCL", v.parcel.plcl}, {"LFC", v.parcel.lfc}, {"EL", v.parcel.el}};
    for (const auto& m : marks) {
        // Marks outside the frame's pressure range, or missing, are left out.
        if (!have(m.p) || m.p <= kPTop || m.p > kPBot) continue;
        double x, y;
        if (!s.at(pc.temp(m.p), m.p, x, y)) continue;
        color(cr, kParcel);
        cairo_set_line_width(cr, 1.8);
        cairo_move_to(cr, x + 4, y);
        cairo_line_to(cr, x + 22, y);
        cairo_stroke(cr);
        label(cr, x + 25, y + 4, m.name, 11, kParcel, 0.0);
    }
}

// A wind barb at (x, y): the staff points to where the wind comes from;
// pennants 50 kt, full barbs 10 kt, half barbs 5 kt.
void barb(cairo_t* cr, double x, double y, double dir, double spd) {
    const double len = 30, a = dir * M_PI / 180.0;
    // Pixel y grows downward, so north is -y.
    const double dx = std::sin(a), dy = -std::cos(a);  // towards the source
    const double ex = x + dx * len, ey = y + dy * len;
    cairo_set_line_width(cr, 1.3);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.25);
    // A speed under 2.5 is drawn as a small circle only.
    if (spd < 2.5) {
        cairo_arc(cr, x, y, 4, 0, 2 * M_PI);
        cairo_stroke(cr);
        return;
    }
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, ex, ey);
    cairo_stroke(cr);
    int s5 = static_cast<int>(std::lround(spd / 5.0));
    double pos = 0;
    // feathers on the clockwise side of the staff (northern hemisphere)
    const double fx = -dy, fy = dx;
    // Each pennant spends 10 units and moves the next feather 8 px down the staff.
    while (s5 >= 10) {
        const double bx = ex - dx * pos, by = ey - dy * pos;
        cairo_move_to(cr, bx, by);
        cairo_line_to(cr, bx + fx * 12 - dx * 3, by + fy * 12 - dy * 3);
        cairo_line_to(cr, bx - dx * 6, by - dy * 6);
        cairo_close_path(cr);
        cairo_fill(cr);
        pos += 8;
        s5 -= 10;
    }
    while (s5 >= 2) {
        const double bx = ex - dx * pos, by = ey - dy * pos;
        cairo_move_to(cr, bx, by);
        cairo_line_to(cr, bx + fx * 12 + dx * 4, by + fy * 12 + dy * 4);
        cairo_stroke(cr);
        pos += 4.5;
        s5 -= 2;
    }
    // A lone half barb is set 4.5 px in from the staff's end.
    if (s5 == 1) {
        if (pos == 0) pos = 4.5;
        const double bx = ex - dx * pos, by = ey - dy * pos;
        cairo_move_to(cr, bx, by);
        cairo_line_to(cr, bx + fx * 6 + dx * 2, by + fy * 6 + dy * 2);
        cairo_stroke(cr);
    }
}

// Wind barbs at their pressures in a column beside the diagram.
void barbs(cairo_t* cr, const Space& s, const std::vector<UPA_level>& wm, double x) {
    // Levels outside the frame's pressure range or without wind are dropped; the rest are sorted
    // from the highest pressure up.
    double last = -1e9;
    std::vector<const UPA_level*> ws;
    for (const UPA_level& l : wm)
        if (have(l.p) && l.p >= kPTop && l.p <= kPBot && have(l.dir) && have(l.spd)) ws.push_back(&l);
    std::sort(ws.begin(), ws.end(), [](auto* a, auto* b) { return a->p > b->p; });
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 0.8);
    cairo_move_to(cr, x, s.top());
    cairo_line_to(cr, x, s.top() + s.height());
    cairo_stroke(cr);
    for (const UPA_level* l : ws) {
        double px, py;
        // the vertical place of the pressure at the diagram's left edge
        if (!s.at(0, l->p, px, py)) continue;
        // A barb within 4 px of the frame's top or bottom, or within 16 px of the last one drawn,
        // is skipped so barbs do not overlap.
        if (py < s.top() + 4 || py > s.top() + s.height() - 4 || std::fabs(py - last) < 16) continue;
        last = py;
        barb(cr, x, py, l->dir, l->spd);
    }
}

// Converts a direction the wind comes from into the components it blows toward: 270 degrees at 20
// kt gives u = 20, v = 0.
void wind_uv(double dir, double spd, double& u, double& v) {
    const double a = dir * M_PI / 180.0;
    u = -spd * std::sin(a);
    v = -spd * std::cos(a);
}

// The hodograph of the lowest 10 km with the storm motion.
void hodograph(cairo_t* cr, double x0, double y0, double size, const std::vector<UPA_level>& wm, const WIND& storm) {
    const double cx = x0 + size / 2, cy = y0 + size / 2;
    double vmax = 40;
    for (const UPA_level& l : wm)
        if (have(l.spd) && have(l.h) && l.h - wm.front().h <= 10000) vmax = std::max(vmax, double(l.spd));
    const double ring = vmax > 80 ? 20 : 10;
    const double rmax = std::ceil(vmax / ring) * ring;
    const double k = (size / 2 - 6) / rmax;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x0, y0, size, size);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_set_line_width(cr, 0.7);
    // The 0.1 allows for rounding in the summed ring radius.
    for (double r = ring; r <= rmax + 0.1; r += ring) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, r * k, 0, 2 * M_PI);
    }
    cairo_move_to(cr, x0 + 4, cy);
    cairo_line_to(cr, x0 + size - 4, cy);
    cairo_move_to(cr, cx, y0 + 4);
    cairo_line_to(cr, cx, y0 + size - 4);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    // Every other ring is labelled on the lower-right diagonal (0.707 ≈ cos 45°).
    for (double r = ring; r <= rmax + 0.1; r += ring * 2) {
        char b[16];
        std::snprintf(b, sizeof b, "%.0f", r);
        text(cr, cx + r * k * 0.707 + 2, cy + r * k * 0.707 + 9, b, 8);
    }
    // Segments coloured by height above ground: 0-3, 3-6, 6-9, 9-10 km.
    const Rgb band[] = {{0.85, 0.1, 0.1}, {0.1, 0.6, 0.1}, {0.85, 0.65, 0.0}, {0.2, 0.3, 0.85}};
    const double h0 = wm.empty() ? 0 : wm.front().h;
    bool have_prev = false;
    double pu = 0, pv = 0;
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const UPA_level& l : wm) {
        if (!have(l.dir) || !have(l.spd) || !have(l.h)) continue;
        const double agl = l.h - h0;
        if (agl > 10000) break;
        double u, v;
        wind_uv(l.dir, l.spd, u, v);
        if (have_prev) {
            // A segment takes the band of its upper end; the tiny subtraction keeps exactly 3000 m
            // in 0-3 km. 4500 m gives band 1 and 10000 m band 3.
            const int b = std::clamp(static_cast<int>(agl / 3000.0 - 1e-6), 0, 3);
            color(cr, band[b]);
            // Screen y grows downward, so v is subtracted.
            cairo_move_to(cr, cx + pu * k, cy - pv * k);
            cairo_line_to(cr, cx + u * k, cy - v * k);
            cairo_stroke(cr);
        }
        pu = u;
        pv = v;
        have_prev = true;
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    if (have(storm.dir) && have(storm.spd)) {
        double u, v;
        wind_uv(storm.dir, storm.spd, u, v);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_arc(cr, cx + u * k, cy - v * k, 4, 0, 2 * M_PI);
        cairo_fill(cr);
        char b[48];
        std::snprintf(b, sizeof b, "storm %03.0f/%.0f kt", storm.dir, storm.spd);
        label(cr, cx + u * k + 6, cy - v * k + 4, b, 9, {0, 0, 0}, 0.0);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x0 + 0.5, y0 + 0.5, size - 1, size - 1);
    cairo_stroke(cr);
    text(cr, x0 + 5, y0 + 13, "Hodograph (kt)", 10, 0.0, true);
    const char* names[] = {"0-3", "3-6", "6-9", "9-10 km"};
    double lx = x0 + 5;
    for (int i = 0; i < 4; ++i) {
        color(cr, band[i]);
        text(cr, lx, y0 + size - 6, names[i], 9);
        // Labels sit 30 px apart; the last advance is unused.
        lx += i == 3 ? 0 : 30;
    }
}

std::string fmt(const char* f, double v) {
    // Missing values print as "-"; the test goes through float like every other have() call.
    if (!have(float(v))) return "-";
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Height (m) of the temperature profile at p.
double height_at(const std::vector<UPA_level>& sm, float p) {
    // Missing for a missing or non-positive pressure or an empty profile; otherwise the height
    // UPA_interp gives at p.
    if (!have(p) || p <= 0 || sm.empty()) return kMiss;
    UPA_level out;
    UPA_interp(sm.data(), static_cast<int>(sm.size()), 100, &out, p);
    return out.h;
}

// The parcel type and its thickness or level come from THERM_get_parcel; any type other than 1, 3
// or 5 is labelled a mixed-layer parcel of that thickness.
void index_box(cairo_t* cr, double x0, double y0, double w, const std::vector<UPA_level>& sm, const THERM_values& v) {
    float thick = 0;
    UPA_level par{};
    const int ptype = THERM_get_parcel(&thick, &par);
    std::string pname = ptype == 1   ? "surface parcel"
                        : ptype == 3 ? "max-temperature parcel"
                        : ptype == 5 ? fmt("%.0f hPa parcel", par.p)
                                     : fmt("%.0f hPa mixed-layer parcel", thick);
    auto hp = [&sm](float p) {
        if (!have(p) || p <= 0) return std::string("-");
        const double h = height_at(sm, p);
        return fmt("%.0f hPa", p) + (have(float(h)) ? fmt(" / %.0f m", h) : std::string());
    };
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"CAPE", fmt("%.0f J/kg", v.parcel.Bplus)},
        {"CIN", fmt("%.0f J/kg", have(v.parcel.Bminus) ? (std::fabs(v.parcel.Bminus) < 0.5 ? 0.0 : -std::fabs(v.parcel.Bminus)) : kMiss)},
        {"LCL", hp(v.parcel.plcl)},
        {"LFC", v.parcel.lfc == -1 ? std::string("none") : hp(v.parcel.lfc)},
        {"EL", hp(v.parcel.el)},
        {"Lifted index", fmt("%.1f C", v.li)},
        {"Showalter", fmt("%.1f C", v.si)},
        {"K index", fmt("%.0f", v.k)},
        {"Total totals", fmt("%.0f", v.tt)},
        {"Precip. water", have(v.precip) ? fmt("%.2f in", v.precip) + fmt(" (%.0f mm)", v.precip * 25.4) : "-"},
        {"0-3 km SRH", fmt("%.0f m2/s2", v.helicity.tot_hel)},
        {"Freezing level", v.frz == -1 ? std::string("surface") : hp(v.frz)},
    };
    // 28 px of heading, 17 px per row and 8 px below: 240 px for the twelve rows.
    const double lh = 17, h = 28 + lh * rows.size() + 8;
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.95);
    cairo_rectangle(cr, x0, y0, w, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x0 + 0.5, y0 + 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    text(cr, x0 + 8, y0 + 17, "Indices", 12, 0.0, true);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    text(cr, x0 + w - 8, y0 + 17, pname.c_str(), 9, 1.0);
    double y = y0 + 28 + lh - 4;
    for (const auto& [k, val] : rows) {
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        text(cr, x0 + 8, y, k.c_str(), 11);
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, x0 + w - 8, y, val.c_str(), 11, 1.0, true);
        y += lh;
    }
}

// The styles repeat those of background, parcel and profile, so a change there should be made here
// too.
void legend(cairo_t* cr, double x, double y) {
    const struct {
        const char* name;
        Rgb c;
        double width;
        int dash;  // 0 solid, 1 dashed, 2 dotted
    } items[] = {{"Temperature", kTemp, 2.6, 0},       {"Dew point", kDew, 2.6, 0},
                 {"Parcel", kParcel, 1.6, 1},           {"Dry adiabat", kDry, 1.0, 0},
                 {"Saturated adiabat", kMoist, 1.0, 1}, {"Mixing ratio g/kg", kMixing, 1.0, 2}};
    const double dash[] = {6.0, 3.0}, dots[] = {2.0, 3.0};
    for (const auto& it : items) {
        color(cr, it.c);
        cairo_set_line_width(cr, it.width);
        if (it.dash == 1) cairo_set_dash(cr, dash, 2, 0);
        if (it.dash == 2) cairo_set_dash(cr, dots, 2, 0);
        cairo_move_to(cr, x, y - 4);
        cairo_line_to(cr, x + 26, y - 4);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        text(cr, x + 32, y, it.name, 10);
        y += 15;
    }
    // The swatches use the parcel fill colours, slightly more opaque.
    cairo_set_source_rgba(cr, 0.95, 0.35, 0.25, 0.35);
    cairo_rectangle(cr, x, y - 10, 12, 10);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.25, 0.45, 0.95, 0.3);
    cairo_rectangle(cr, x + 14, y - 10, 12, 10);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    text(cr, x + 32, y, "Positive / negative area", 10);
}

void render(cairo_t* cr, const Station& st, Chart chart, int W, int H, const Space& s) {
    // The values come from the library's state, not from st, so the station must have been
    // analysed just before it is drawn, as walk does.
    const THERM_values& v = *THERM_get_values();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Title: station, number, date, chart.
    const std::string id(st.rep.id, strnlen(st.rep.id, sizeof st.rep.id));
    std::string title = id;
    if (st.rep.wmo != -9999) title += "  " + std::to_string(st.rep.wmo);
    // Leading spaces of the stored date are dropped for the title.
    std::string date(st.info.datim, strnlen(st.info.datim, sizeof st.info.datim));
    while (!date.empty() && date.front() == ' ') date.erase(date.begin());
    title += "   " + date;
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, s.left(), 28, title.c_str(), 17, 0.0, true);
    std::string sub = chart_name(chart);
    if (have(st.rep.lat) && have(st.rep.lon))
        sub += fmt("   %.2f", st.rep.lat) + fmt(" %.2f", st.rep.lon) + fmt("   elev %.0f m", st.rep.elev);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    text(cr, s.left() + s.width(), 28, sub.c_str(), 11, 1.0);

    const Parcel pc = parcel_of(v);
    // Everything inside the frame is clipped to it; the profiles go last, so the temperature lies
    // over the dew point and the shading.
    cairo_save(cr);
    cairo_rectangle(cr, s.left(), s.top(), s.width(), s.height());
    cairo_clip(cr);
    background(cr, s);
    parcel(cr, s, st.sm, v, pc);
    profile(cr, s, st.sm, true, kDew);
    profile(cr, s, st.sm, false, kTemp);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.2);
    cairo_rectangle(cr, s.left(), s.top(), s.width(), s.height());
    cairo_stroke(cr);
    frame_labels(cr, s);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(cr, s.left() + s.width() / 2, s.top() + s.height() + 32, "Temperature (C)", 11, 0.5);
    cairo_save(cr);
    cairo_move_to(cr, 14, s.top() + s.height() / 2);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, 0, 0, "Pressure (hPa)", 11, 0.5);
    cairo_restore(cr);

    // To the right of the frame: the barb column 40 px out, then a square hodograph filling the
    // width left (less 14 px), the index box under it and the legend 110 px above the bottom.
    const double bx = s.left() + s.width() + 40;
    barbs(cr, s, st.wm, bx);
    const double px = bx + 42, pw = W - px - 14;
    hodograph(cr, px, s.top(), pw, st.wm, *THERM_get_storm());
    index_box(cr, px, s.top() + pw + 12, pw, st.sm, v);
    legend(cr, px + 4, H - 110);
}

// The picture as an 8-bit RGB PNG.  Written here rather than by cairo for
// speed: line art compresses well at zlib's fastest level, and the encoding
// was half of a diagram's time at cairo's defaults.
bool write_png(cairo_surface_t* surf, const char* path) {
    cairo_surface_flush(surf);
    const int w = cairo_image_surface_get_width(surf), h = cairo_image_surface_get_height(surf);
    const int stride = cairo_image_surface_get_stride(surf);
    const unsigned char* data = cairo_image_surface_get_data(surf);
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
    bool ok = png != nullptr && info != nullptr;
    // On a libpng error control returns here with a nonzero value and the write is marked failed.
    if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;  // libpng's error exit
    else if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        // The "up" filter alone, matched to the fast compression level.
        png_set_filter(png, 0, PNG_FILTER_UP);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) {
            const auto* px = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
            for (int x = 0; x < w; ++x) {
                row[3 * x] = static_cast<unsigned char>(px[x] >> 16);
                row[3 * x + 1] = static_cast<unsigned char>(px[x] >> 8);
                row[3 * x + 2] = static_cast<unsigned char>(px[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    // Reached on success and failure alike, so the structures and the file are always released.
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

}  // namespace

// The frame starts 62 px from the left and 44 px down, with 58 px below it, and keeps 320 px on
// the right for the side column. Its width never exceeds its height: 1100x850 gives a 718 by 748
// frame.
bool draw(const Station& st, Chart chart, const Picture& pic) {
    const int W = pic.width, H = pic.height;
    const double left = 62, top = 44;
    const double ph = H - top - 58;
    const double pw = std::min(ph, W - left - 320.0);
    const Space s(chart, left, top, pw, ph);
    // The SVG surface writes to the path itself; the PNG is drawn in memory and encoded by
    // write_png.
    cairo_surface_t* surf = pic.svg ? cairo_svg_surface_create(pic.path.c_str(), W, H)
                                    : cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    if (cairo_surface_status(surf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surf);
        zor::cli::error("cannot write %s\n", pic.path.c_str());
        return false;
    }
    if (pic.svg) cairo_svg_surface_restrict_to_version(surf, CAIRO_SVG_VERSION_1_1);
    cairo_t* cr = cairo_create(surf);
    render(cr, st, chart, W, H, s);
    cairo_destroy(cr);
    cairo_status_t rc;
    if (pic.svg) {
        // Finishing writes out the SVG; its status afterwards shows whether the writing succeeded.
        cairo_surface_finish(surf);
        rc = cairo_surface_status(surf);
    } else {
        rc = write_png(surf, pic.path.c_str()) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }
    cairo_surface_destroy(surf);
    // The font caches cairo and fontconfig keep for the process.
    cairo_debug_reset_static_data();
    FcFini();
    // Any partial file is removed on failure.
    if (rc != CAIRO_STATUS_SUCCESS) {
        zor::cli::error("cannot write %s\n", pic.path.c_str());
        std::remove(pic.path.c_str());
        return false;
    }
    MESS_print(M_MESS, "zorupa: %s %s written to %s (plot frame %.0f %.0f %.0f %.0f)\n",
               std::string(st.rep.id, strnlen(st.rep.id, sizeof st.rep.id)).c_str(), chart_name(chart),
               pic.path.c_str(), s.left(), s.top(), s.width(), s.height());
    return true;
}

}  // namespace zorupa

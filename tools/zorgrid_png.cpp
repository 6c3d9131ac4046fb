// zorgrid's quick look: one field drawn as a map picture through cairo —
// colour bands chosen from the value range, a legend, a title from the
// library's labels, a latitude-longitude graticule drawn through the map
// transform, missing points left blank.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "cli.h"
#include "zorgrid.h"

namespace zorgrid {
namespace {

// Colour channels are 0..255 in kStops; palette() returns them scaled to 0..1 for cairo.
struct Rgb {
    double r, g, b;
};

// Blue through pale yellow to red: cold/low to warm/high, no stop white.
constexpr std::array<Rgb, 11> kStops{{{49, 54, 149},   {69, 117, 180},  {116, 173, 209}, {171, 217, 233},
                                       {210, 236, 244}, {255, 255, 191}, {254, 224, 144}, {253, 174, 97},
                                       {244, 109, 67},  {215, 48, 39},   {165, 0, 38}}};

// Colours in whole 8-bit steps, so that the map and the legend agree.
Rgb palette(double t) {
    // t is scaled onto the 10 intervals between the 11 stops. k is capped at 9, so t = 1 gives k =
    // 9 with f = 1, which is exactly the last stop.
    t = std::clamp(t, 0.0, 1.0) * (kStops.size() - 1);
    const std::size_t k = std::min(static_cast<std::size_t>(t), kStops.size() - 2);
    const double f = t - static_cast<double>(k);
    const Rgb& a = kStops[k];
    const Rgb& b = kStops[k + 1];
    const auto q = [](double v) { return std::round(v) / 255.0; };
    return {q(a.r + (b.r - a.r) * f), q(a.g + (b.g - a.g) * f), q(a.b + (b.b - a.b) * f)};
}

// A step of 1, 2, 2.5 or 5 times a power of ten giving about `n` bands.
double nice_step(double range, int n) {
    // A zero, negative or NaN range gives a step of 1. Otherwise, for example, a range of 37 with
    // n = 14 gives raw 2.64 and p = 1; 1, 2 and 2.5 fall short, so the step is 5.
    if (!(range > 0)) return 1.0;
    const double raw = range / n;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10.0 * p;
}

std::string tick(double v, double step) {
    char b[32];
    // The decimal count is enough to show the step. Step 0.25 gives ceil(0.602) = 1, plus 1
    // because 2.5 is not whole, for 2 decimals. Step 0.5 gives 1. Values within a millionth of a
    // step of zero print as 0, so "-0.00" never appears.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9)) + (std::fmod(step * 10, 1) != 0 ? 1 : 0);
    std::snprintf(b, sizeof b, "%.*f", std::clamp(decimals, 0, 6), std::fabs(v) < step * 1e-6 ? 0.0 : v);
    return b;
}

class Png final : public Sink {
public:
    Png(std::string path, int width) : path_(std::move(path)), width_(width) {}

    // Only the first field is drawn. Later ones are counted, and finish() reports them in a
    // warning.
    bool field(const Field& f) override {
        if (done_) {
            ++skipped_;
            return true;
        }
        done_ = true;
        num_ = f.entry->num;
        return draw(f);
    }

    // The caches are released only when a picture was drawn. finish() returns false if drawing or
    // writing failed.
    bool finish() override {
        if (done_) {
            // The font caches cairo and fontconfig keep for the process.
            cairo_debug_reset_static_data();
            FcFini();
        }
        if (skipped_ > 0)
            zor::cli::warn("%s shows grid %ld only; %ld more selected\n", path_.c_str(), num_, skipped_);
        return ok_;
    }

private:
    bool draw(const Field& f) {
        const GRD_report& g = f.rep;
        const Domain& d = g.domain;
        const int nx = d.nx, ny = d.ny;
        // Value range and colour bands.
        double lo = INFINITY, hi = -INFINITY;
        for (std::size_t i = 0; i < f.size(); ++i)
            if (!missing(g.grid[i])) lo = std::min<double>(lo, g.grid[i]), hi = std::max<double>(hi, g.grid[i]);
        // With no valid value the range collapses to 0..0, nice_step returns 1, and the b1 <= b0
        // check below gives one band from 0 to 1.
        const bool any = lo <= hi;
        if (!any) lo = hi = 0;
        double step = nice_step(hi - lo, 14);
        // Band edges are whole multiples of the step around the data. For example, lo = -3.2 and
        // hi = 33.8 give step 5, edges -5 and 35, and 8 bands.
        double b0 = std::floor(lo / step) * step, b1 = std::ceil(hi / step) * step;
        if (b1 <= b0) b1 = b0 + step;
        const int bands = std::max(1, static_cast<int>(std::lround((b1 - b0) / step)));

        // Layout: title, map, legend.
        const double margin = 12, title_h = 52, legend_h = 58;
        // The aspect uses physical cell sizes when dx and dy are positive, and otherwise treats
        // cells as square.
        const double aspect = (d.dx > 0 && d.dy > 0) ? (nx * static_cast<double>(d.dx)) / (ny * static_cast<double>(d.dy))
                                                      : static_cast<double>(nx) / ny;
        const double map_w0 = width_ - 2 * margin;
        double map_w = map_w0, map_h = map_w / aspect;
        // The map is at most 1.2 times the picture width in height; a taller map is shrunk in both
        // directions to keep its aspect.
        if (map_h > 1.2 * width_) map_h = 1.2 * width_, map_w = map_h * aspect;
        // Whole pixels, so that the frame is drawn crisp.
        map_w = std::max(1.0, std::floor(map_w));
        map_h = std::max(1.0, std::floor(map_h));
        const double mx = std::floor((width_ - map_w) / 2), my = margin + title_h;
        const int height = static_cast<int>(std::ceil(my + map_h + legend_h + margin));

        cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height);
        cairo_t* cr = cairo_create(surf);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);

        // The field: one cell per grid point, missing points transparent.
        cairo_surface_t* cells = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nx, ny);
        // The field image has one pixel per grid point, and cairo refuses sizes beyond its limits.
        // Every surface created so far is released before returning.
        if (cairo_surface_status(cells) != CAIRO_STATUS_SUCCESS) {
            zor::cli::error("%s: grid too large to draw\n", path_.c_str());
            cairo_surface_destroy(cells);
            cairo_destroy(cr);
            cairo_surface_destroy(surf);
            ok_ = false;
            return false;
        }
        // Cairo requires a flush before writing pixels directly, and mark_dirty afterwards so that
        // it rereads them.
        cairo_surface_flush(cells);
        unsigned char* px = cairo_image_surface_get_data(cells);
        const int stride = cairo_image_surface_get_stride(cells);
        for (int j = 0; j < ny; ++j) {
            auto* row = reinterpret_cast<std::uint32_t*>(px + static_cast<std::size_t>(j) * stride);
            for (int i = 0; i < nx; ++i) {
                const float v = g.grid[static_cast<std::size_t>(j) * nx + i];
                if (missing(v)) {
                    row[i] = 0;
                    continue;
                }
                // The band index is clamped so that hi, which may fall exactly on b1, lands in the
                // last band. Each band is coloured at its centre, the same value the legend uses,
                // so the two match.
                const int band = std::clamp(static_cast<int>(std::floor((v - b0) / step)), 0, bands - 1);
                const Rgb c = palette((band + 0.5) / bands);
                row[i] = 0xff000000u | (static_cast<std::uint32_t>(std::lround(c.r * 255)) << 16) |
                         (static_cast<std::uint32_t>(std::lround(c.g * 255)) << 8) |
                         static_cast<std::uint32_t>(std::lround(c.b * 255));
            }
        }
        cairo_surface_mark_dirty(cells);
        const double cw = map_w / nx, ch = map_h / ny;
        cairo_save(cr);
        cairo_rectangle(cr, mx, my, map_w, map_h);
        cairo_clip(cr);
        cairo_translate(cr, mx, my);
        // Scaling by cell size with the NEAREST filter draws each grid point as a hard-edged
        // block, with row 0 at the top of the map.
        cairo_scale(cr, cw, ch);
        cairo_set_source_surface(cr, cells, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(cells);

        // The graticule goes over the field but under the frame, so the frame's line stays
        // unbroken.
        graticule(cr, d, mx, my, cw, ch, map_w, map_h);

        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, mx + 0.5, my + 0.5, map_w - 1, map_h - 1);
        cairo_stroke(cr);

        // Title: the library's label of the field, its date label and hour.
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 16);
        std::string t1 = long_label(g);
        // When the library gives no label, the field's description string is used instead.
        if (t1.empty()) t1 = g.info;
        cairo_move_to(cr, margin, margin + 18);
        cairo_show_text(cr, t1.c_str());
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 13);
        char t2[256];
        // A negative time is shown as hour 0 here, unlike the text outputs.
        const int fhour = g.time < 0 ? 0 : g.time % 1000;
        std::snprintf(t2, sizeof t2, "%s   forecast hour %d   grid %ld of %s", g.datim, fhour, num_,
                      f.entry->file.c_str());
        cairo_move_to(cr, margin, margin + 40);
        cairo_show_text(cr, t2);

        // Legend: the bands with their edges, and the units.
        const double ly = my + map_h + 12, lh = 16, lx = mx + 18, lw = map_w * 0.78;
        for (int k = 0; k < bands; ++k) {
            const Rgb c = palette((k + 0.5) / bands);
            cairo_set_source_rgb(cr, c.r, c.g, c.b);
            cairo_rectangle(cr, lx + lw * k / bands, ly, lw / bands + 0.5, lh);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, lx + 0.5, ly + 0.5, lw - 1, lh - 1);
        cairo_stroke(cr);
        cairo_set_font_size(cr, 11);
        // Labels are thinned to about one per 48 pixels of legend. For example, 8 bands on a
        // 605-pixel legend give ceil(9*48/605) = 1, so every edge is labelled.
        const int every = std::max(1, static_cast<int>(std::ceil((bands + 1) * 48.0 / lw)));
        for (int k = 0; k <= bands; k += every) {
            const std::string s = tick(b0 + k * step, step);
            cairo_text_extents_t te;
            cairo_text_extents(cr, s.c_str(), &te);
            const double x = lx + lw * k / bands;
            cairo_move_to(cr, x, ly + lh);
            cairo_line_to(cr, x, ly + lh + 4);
            cairo_stroke(cr);
            cairo_move_to(cr, x - te.width / 2, ly + lh + 16);
            cairo_show_text(cr, s.c_str());
        }
        cairo_set_font_size(cr, 12);
        // When every value is missing, a note is added after the units.
        const std::string units = std::string(g.units[0] ? g.units : "") + (any ? "" : "  (every value missing)");
        cairo_move_to(cr, lx + lw + 10, ly + lh - 3);
        cairo_show_text(cr, units.c_str());

        cairo_destroy(cr);
        // The context is destroyed before writing, and the surface right after, so the failure
        // path below has nothing left to free.
        const cairo_status_t st = cairo_surface_write_to_png(surf, path_.c_str());
        cairo_surface_destroy(surf);
        if (st != CAIRO_STATUS_SUCCESS) {
            zor::cli::error("cannot write %s: %s\n", path_.c_str(), cairo_status_to_string(st));
            ok_ = false;
        }
        return ok_;
    }

    // Parallels and meridians through the map transform: each line is
    // walked in small steps and drawn where it lies on the grid.
    void graticule(cairo_t* cr, const Domain& d, double mx, double my, double cw, double ch, double mw, double mh) {
        const Geo geo(d);
        geo.use();
        // The grid's latitude and longitude extent, from its edge points.
        double la0 = 90, la1 = -90, lo0 = 360, lo1 = -360;
        const int nx = d.nx, ny = d.ny;
        // Points the map cannot convert are skipped; the extent comes only from edge points that
        // convert.
        auto edge = [&](double i, double j) {
            double la, lo;
            if (!geo.earth(i, j, la, lo)) return;
            la0 = std::min(la0, la), la1 = std::max(la1, la), lo0 = std::min(lo0, lo), lo1 = std::max(lo1, lo);
        };
        // About 50 samples are taken per edge, plus every corner, whatever the grid's size.
        for (int i = 0; i < nx; i += std::max(1, nx / 50)) edge(i, 0), edge(i, ny - 1);
        for (int j = 0; j < ny; j += std::max(1, ny / 50)) edge(0, j), edge(nx - 1, j);
        // Longitude span counts half, because meridians are spaced by the same step over a range
        // twice that of latitude.
        const double span = std::max(la1 - la0, std::min(360.0, lo1 - lo0) / 2);
        // Picks the smallest spacing giving at most 8 lines over the span, and 30 degrees if none
        // does. For example, a span of 40 gives 5.
        double sp = 30;
        for (double s : {1.0, 2.0, 5.0, 10.0, 15.0, 20.0, 30.0})
            if (span / s <= 8) {
                sp = s;
                break;
            }
        cairo_save(cr);
        cairo_rectangle(cr, mx, my, mw, mh);
        cairo_clip(cr);
        cairo_set_source_rgba(cr, 0.15, 0.15, 0.15, 0.55);
        cairo_set_line_width(cr, 0.8);
        const double dash[] = {4, 3};
        cairo_set_dash(cr, dash, 2, 0);
        // A jump of more than half the grid width between two steps marks where a line crosses a
        // wrapping grid's seam.
        const double wrap_gap = 0.5 * nx;
        auto line = [&](bool parallel, double fixed) {
            bool down = false;
            double pgi = 0;
            // Parallels are walked over all longitudes and meridians over all latitudes, in
            // quarter-degree steps.
            for (double t = parallel ? -180 : -90; t <= (parallel ? 180 : 90) + 1e-9; t += 0.25) {
                const double lat = parallel ? fixed : t, lon = parallel ? t : fixed;
                double gi, gj;
                const bool ok = std::fabs(lat) < 90 || !parallel ? geo.index(lat, lon, gi, gj) : false;
                // The pen lifts where the map fails, where the point lies more than a cell outside
                // the grid, or at a seam jump. The seam case then restarts the line at the current
                // point.
                if (!ok || gi < -1 || gi > nx || gj < -1 || gj > ny || (down && std::fabs(gi - pgi) > wrap_gap)) {
                    down = false;
                    if (!ok) continue;
                    if (gi < -1 || gi > nx || gj < -1 || gj > ny) continue;
                }
                // Cell i covers [i*cw, (i+1)*cw], so grid position gi is drawn at gi+0.5 cells,
                // the centre of its block.
                const double x = mx + (gi + 0.5) * cw, y = my + (gj + 0.5) * ch;
                if (down) cairo_line_to(cr, x, y);
                else cairo_move_to(cr, x, y);
                down = true;
                pgi = gi;
            }
            cairo_stroke(cr);
        };
        for (double lat = -90 + sp; lat < 90; lat += sp) line(true, lat);
        for (double lon = -180; lon < 180; lon += sp) line(false, lon);
        cairo_restore(cr);
        // Labels along the left and bottom edges.
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_set_font_size(cr, 10);
        // Parallels are labelled where they cross the left edge's longitude (lo0 for
        // latitude-longitude grids, otherwise plon). A label is skipped when that crossing is
        // outside the grid's rows.
        for (double lat = -90 + sp; lat < 90; lat += sp) {
            double gi, gj;
            if (!geo.index(lat, d.proj == PROJ_LATLON ? lo0 : d.plon, gi, gj) || gj < 0 || gj > ny - 1) continue;
            char b[16];
            std::snprintf(b, sizeof b, "%g%s", std::fabs(lat), lat > 0 ? "N" : lat < 0 ? "S" : "");
            cairo_move_to(cr, mx + 3, my + (gj + 0.5) * ch - 2);
            cairo_show_text(cr, b);
        }
    }

    std::string path_;
    int width_;
    bool done_ = false;
    bool ok_ = true;
    long num_ = 0;
    long skipped_ = 0;
};

}  // namespace

std::unique_ptr<Sink> png_sink(const std::string& path, int width) { return std::make_unique<Png>(path, width); }

}  // namespace zorgrid

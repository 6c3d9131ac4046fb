// zorupa: shared pieces of the sounding command (station reading, the
// thermodynamic diagram).  Built on the public headers only.
#pragma once

#include <string>
#include <vector>

#include "zor.h"
#include "zorupa.h"

namespace zorupa {

// One station as the command holds it: the report as read, the file's date
// and the merged profiles (temperature profile upward with heights
// completed, wind profile with pressures completed).
struct Station {
    UPA_report rep{};
    UPA_info info{};
    std::vector<UPA_level> sm;  // temperature profile
    std::vector<UPA_level> wm;  // wind profile
    float psfc = -9999.0f;      // surface pressure used for the analysis
};

// Merges the report's profiles into st.sm and st.wm and sets st.psfc.
void merge(Station& st);

// Hands the station to the analysis module and computes every value
// (THERM_set_station, THERM_set_data, THERM_calc).
void analyse(const Station& st);

// Chart spaces: the projection codes of the diagrams.
enum class Chart { skewt = PROJ_SKEWT, stuve = PROJ_STUVE, emagram = PROJ_EMA, tephigram = PROJ_TEPH };
const char* chart_name(Chart c);

struct Picture {
    std::string path;
    bool svg = false;
    int width = 1100;
    int height = 850;
};

// Draws the analysed station (after analyse()) on the chart; false when the
// file cannot be written (an error line is printed).  The plot frame in
// pixels is printed at the "mess" level for scripts that read the picture.
bool draw(const Station& st, Chart chart, const Picture& pic);

}  // namespace zorupa

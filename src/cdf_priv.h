// netCDF helpers shared by the modules that open netCDF files (the access
// layer, the grid files and the upper-air files).
#ifndef ZOR_CDF_PRIV_H
#define ZOR_CDF_PRIV_H

#include <netcdf.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "zorcdf.h"

namespace zor::cdf {

// The access layer's settings (zorcdf.h): one current file, the shape of the
// next definitions, the position of the next reads and writes, and whether
// failures are printed.
struct Layer {
    int fd = -1;                                // current file, -1 none
    std::array<size_t, CDF_MAX_DIMS> start{};   // position of the next access
    std::array<size_t, CDF_MAX_DIMS> count{};   // extent of the next access
    int ndim = 0;                               // entries of start/count in use
    std::array<int, CDF_MAX_DIMS> shape{};      // dimension ids of the next definitions
    int nshape = 0;                             // entries of shape in use
    bool print = true;                          // failures are printed
};

Layer& layer();  // cdf.cpp

// A module that works on a file of its own through the access layer borrows
// the layer: whatever file, position, shape and printing it sets, the
// caller's are back when the keeper ends.
class BorrowedLayer {
public:
    BorrowedLayer() : saved_(layer()) {}
    ~BorrowedLayer() { layer() = saved_; }
    BorrowedLayer(const BorrowedLayer&) = delete;
    BorrowedLayer& operator=(const BorrowedLayer&) = delete;

private:
    Layer saved_;
};

// Checks the header of a classic-format file ("CDF" and version 1, 2 or 5)
// against the file before the library sees it: every count and size the
// header declares must fit in the bytes the file has, names and types must
// be ones the format allows, and variables must name dimensions that exist.
// Returns nullptr when the file may be opened (also for files of any other
// format, which are left to the library), else the reason for refusing it.
const char* classic_header_fault(const char* file);

// The same check on a header held in memory; file_size is the size of the
// whole file (the header may be a leading part of it).
const char* classic_header_fault(const unsigned char* data, std::size_t len, std::uint64_t file_size);

}  // namespace zor::cdf

#endif

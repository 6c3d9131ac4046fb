// netCDF helpers shared by the modules that open netCDF files (the access
// layer, the grid files and the upper-air files).
#ifndef ZOR_CDF_PRIV_H
#define ZOR_CDF_PRIV_H

#include <cstddef>
#include <cstdint>

namespace zor::cdf {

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

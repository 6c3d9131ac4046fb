// Private parts of the map transform module shared with the library's other
// modules; not installed.
#pragma once

#include <memory>

#include "zor.h"

namespace zor::map {

// Borrows the process's current map domain: makes a domain current for the
// keeper's lifetime, then puts back everything the transform held before
// (domain, true latitudes, cached constants, limits), as if nothing had
// happened. The decluttering grid is never touched. Keepers nest.
class CurrentDomain {
public:
    CurrentDomain();                          // saves only
    explicit CurrentDomain(const Domain& d);  // saves, then makes d current
    ~CurrentDomain();
    CurrentDomain(const CurrentDomain&) = delete;
    CurrentDomain& operator=(const CurrentDomain&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace zor::map

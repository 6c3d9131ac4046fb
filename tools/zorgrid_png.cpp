#include "zorgrid.h"
namespace zorgrid {
std::unique_ptr<Sink> png_sink(const std::string&, int) { return nullptr; }
}

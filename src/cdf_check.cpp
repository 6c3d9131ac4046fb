// The header of a classic-format netCDF file checked against the file before
// the library opens it. The library trusts the header's counts: a few changed
// bytes make it allocate gigabytes or walk past its own tables. Here every
// count is weighed against the bytes that remain, so nothing the header
// declares can be larger than the file that holds it.
//
// Layout (all numbers big-endian):
//   magic "CDF" version (1, 2 or 5), numrecs
//   dim_list  = ABSENT | 0x0A nelems { name length }
//   gatt_list = ABSENT | 0x0C nelems { name type nelems values }
//   var_list  = ABSENT | 0x0B nelems { name ndims dimids vatt_list type vsize begin }
// Counts, lengths and dimension ids are 32 bits wide, 64 in version 5; tags
// and types are 32 bits; begin is 32 bits in version 1, 64 otherwise. Names
// and attribute values are padded to 4 bytes.
#include "cdf_priv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <vector>

namespace zor::cdf {
namespace {

constexpr std::uint32_t kTagDim = 0x0A, kTagVar = 0x0B, kTagAtt = 0x0C;
constexpr std::uint64_t kMaxName = 256;     // the library's longest name
constexpr std::uint64_t kMaxVarDims = 1024;  // and a variable's most dimensions
constexpr std::uint64_t kStreaming = 0xFFFFFFFFu;
constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

// a * b, or kHuge when it does not fit.
std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kHuge / a) return kHuge;
    return a * b;
}

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return b > kHuge - a ? kHuge : a + b; }

// Bytes of one value of an external type; 0 for a type the version lacks.
std::uint64_t type_size(std::uint32_t type, int version) {
    switch (type) {
    case 1: case 2: return 1;  // byte, char
    case 3: return 2;          // short
    case 4: case 5: return 4;  // int, float
    case 6: return 8;          // double
    default: break;
    }
    if (version != 5) return 0;
    switch (type) {
    case 7: return 1;          // ubyte
    case 8: return 2;          // ushort
    case 9: return 4;          // uint
    case 10: case 11: return 8;  // int64, uint64
    default: return 0;
    }
}

// The header's bytes, read from a file as far as they are needed (or all
// held in memory).
class Header {
public:
    Header(const unsigned char* data, std::size_t len, std::uint64_t size)
        : mem_(data), have_(len), size_(size) {}
    Header(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    std::uint64_t pos() const { return pos_; }
    std::uint64_t left() const { return size_ - pos_; }
    bool failed() const { return failed_; }

    // Whether n more bytes are there; reads them in when the file has them.
    bool need(std::uint64_t n) {
        if (failed_ || n > left()) return fail();
        const std::uint64_t end = pos_ + n;
        if (end <= have_) return true;
        if (fd_ < 0) return fail();
        // Grow by doubling so a long header costs few reads.
        std::uint64_t want = end > 2 * have_ ? end : 2 * have_;
        if (want < 8192) want = 8192;
        if (want > size_) want = size_;
        const std::size_t old = buf_.size();
        buf_.resize(static_cast<std::size_t>(want));
        std::size_t got = old;
        while (got < buf_.size()) {
            const ssize_t r = ::pread(fd_, buf_.data() + got, buf_.size() - got, static_cast<off_t>(got));
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        buf_.resize(got);
        have_ = got;
        return end <= have_ ? true : fail();
    }

    std::uint64_t u32() {
        if (!need(4)) return 0;
        const unsigned char* p = at();
        pos_ += 4;
        return (std::uint64_t{p[0]} << 24) | (std::uint64_t{p[1]} << 16) | (std::uint64_t{p[2]} << 8) | p[3];
    }
    std::uint64_t u64() {
        const std::uint64_t hi = u32();
        return (hi << 32) | u32();
    }
    // A count, length or id: 64 bits in version 5.
    std::uint64_t count(int version) { return version == 5 ? u64() : u32(); }

    bool skip(std::uint64_t n) {
        if (!need(n)) return false;
        pos_ += n;
        return true;
    }
    const unsigned char* at() const { return (fd_ < 0 ? mem_ : buf_.data()) + pos_; }

private:
    bool fail() {
        failed_ = true;
        return false;
    }
    const unsigned char* mem_ = nullptr;
    int fd_ = -1;
    std::vector<unsigned char> buf_;
    std::uint64_t have_ = 0;  // bytes of the file available from the start
    std::uint64_t size_ = 0;  // bytes of the whole file
    std::uint64_t pos_ = 0;
    bool failed_ = false;
};

std::uint64_t pad4(std::uint64_t n) { return add(n, 3) & ~std::uint64_t{3}; }

// A name: its length, then its bytes padded to 4.
const char* name(Header& h, int version) {
    const std::uint64_t len = h.count(version);
    if (h.failed()) return "header ends inside a name";
    if (len == 0 || len > kMaxName) return "name of a bad length";
    if (!h.need(len)) return "header ends inside a name";
    if (std::memchr(h.at(), '\0', static_cast<std::size_t>(len)) != nullptr) return "name holds a zero byte";
    if (!h.skip(pad4(len))) return "header ends inside a name";
    return nullptr;
}

// A list's tag and element count; every element takes at least min_bytes,
// so the count can never exceed what is left of the file.
const char* list_head(Header& h, int version, std::uint32_t tag, std::uint64_t min_bytes, std::uint64_t& n) {
    const std::uint64_t t = h.u32();
    n = h.count(version);
    if (h.failed()) return "header ends inside a list";
    if (t == 0 && n == 0) return nullptr;  // absent
    if (t != tag) return "list of an unknown kind";
    if (n > h.left() / min_bytes) return "list longer than the file";
    return nullptr;
}

const char* attributes(Header& h, int version) {
    const std::uint64_t w = version == 5 ? 8 : 4;
    std::uint64_t n = 0;
    if (const char* f = list_head(h, version, kTagAtt, 2 * w + 4 + 4, n)) return f;
    for (std::uint64_t i = 0; i < n; ++i) {
        if (const char* f = name(h, version)) return f;
        const auto type = static_cast<std::uint32_t>(h.u32());
        const std::uint64_t nv = h.count(version);
        if (h.failed()) return "header ends inside an attribute";
        const std::uint64_t sz = type_size(type, version);
        if (sz == 0) return "attribute of an unknown type";
        if (!h.skip(pad4(mul(nv, sz)))) return "attribute longer than the file";
    }
    return nullptr;
}

const char* check(Header& h, std::uint64_t file_size) {
    if (!h.need(4)) return "file too short";
    const unsigned char* m = h.at();
    const int version = m[3];
    h.skip(4);
    const std::uint64_t w = version == 5 ? 8 : 4;
    const std::uint64_t numrecs = h.count(version);
    if (h.failed()) return "file too short";

    // Dimensions.
    std::uint64_t ndims = 0;
    if (const char* f = list_head(h, version, kTagDim, 2 * w + 4, ndims)) return f;
    std::vector<std::uint64_t> dim_len;
    dim_len.reserve(static_cast<std::size_t>(ndims));
    bool have_unlimited = false;
    for (std::uint64_t i = 0; i < ndims; ++i) {
        if (const char* f = name(h, version)) return f;
        const std::uint64_t len = h.count(version);
        if (h.failed()) return "header ends inside a dimension";
        if (len == 0) {
            if (have_unlimited) return "more than one unlimited dimension";
            have_unlimited = true;
        }
        dim_len.push_back(len);
    }
    if (const char* f = attributes(h, version)) return f;

    // Variables: each names existing dimensions, the unlimited one first
    // only, and its data starts inside the file.
    std::uint64_t nvars = 0;
    if (const char* f = list_head(h, version, kTagVar, 5 * w + 4 + 4 + 4, nvars)) return f;
    std::uint64_t recsize = 0;  // bytes of one record, at least
    bool have_records = false;
    for (std::uint64_t i = 0; i < nvars; ++i) {
        if (const char* f = name(h, version)) return f;
        const std::uint64_t nd = h.count(version);
        if (h.failed()) return "header ends inside a variable";
        if (nd > kMaxVarDims || nd > h.left() / w) return "variable of too many dimensions";
        std::uint64_t values = 1;
        bool record = false;
        for (std::uint64_t k = 0; k < nd; ++k) {
            const std::uint64_t id = h.count(version);
            if (h.failed()) return "header ends inside a variable";
            if (id >= ndims) return "variable names a dimension that does not exist";
            if (dim_len[static_cast<std::size_t>(id)] == 0) {
                if (k != 0) return "unlimited dimension not first";
                record = true;
            } else {
                values = mul(values, dim_len[static_cast<std::size_t>(id)]);
            }
        }
        if (const char* f = attributes(h, version)) return f;
        const auto type = static_cast<std::uint32_t>(h.u32());
        h.count(version);  // vsize: the library works it out again
        const std::uint64_t begin = version == 1 ? h.u32() : h.u64();
        if (h.failed()) return "header ends inside a variable";
        const std::uint64_t sz = type_size(type, version);
        if (sz == 0) return "variable of an unknown type";
        const std::uint64_t bytes = mul(values, sz);
        if (record) {
            // Records not yet written take no room: a file of no records
            // ends with its header, before the records would begin.
            have_records = true;
            recsize = add(recsize, bytes);
            if (numrecs > 0 && numrecs != kStreaming && (begin > file_size || bytes > file_size))
                return "variable larger than the file";
        } else if (add(begin, bytes) > file_size) {
            return "variable data past the end of the file";
        }
    }
    if (h.pos() > file_size) return "file too short";
    // Every record but the last must lie in the file (the last may be
    // written only in part).
    if (have_records && numrecs != kStreaming && numrecs > 1 && recsize > 0 &&
        numrecs - 1 > file_size / recsize)
        return "more records than the file holds";
    return nullptr;
}

bool classic_magic(const unsigned char* p, std::size_t len) {
    return len >= 4 && p[0] == 'C' && p[1] == 'D' && p[2] == 'F' && (p[3] == 1 || p[3] == 2 || p[3] == 5);
}

// Closes a descriptor when the check ends.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

const char* classic_header_fault(const unsigned char* data, std::size_t len, std::uint64_t file_size) {
    if (data == nullptr || !classic_magic(data, len)) return nullptr;
    if (file_size < len) file_size = len;
    Header h(data, len, file_size);
    return check(h, file_size);
}

const char* classic_header_fault(const char* file) {
    if (file == nullptr) return nullptr;
    struct stat st;
    if (::stat(file, &st) != 0) return nullptr;  // the library says why
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    Fd f{::open(file, O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return nullptr;
    unsigned char magic[4];
    if (::pread(f.fd, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic) ||
        !classic_magic(magic, sizeof magic))
        return nullptr;  // not classic: left to the library
    if (::fstat(f.fd, &st) != 0) return nullptr;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    Header h(f.fd, size);
    return check(h, size);
}

}  // namespace zor::cdf

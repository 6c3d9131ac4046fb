// The GRIB decoding corpus (tests/data/grib_decode, made by
// scripts/make_grib_decode_corpus.py): its list of fields with the grids
// ecCodes decodes, and the message walkers the decoder tests share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grib_dec_priv.h"
#include "zorresrc.h"
#include "grib_priv.h"

namespace zor::test {

inline std::string corpus_path(const std::string& name) {
    return std::string(ZOR_TEST_DATA) + "/grib_decode/" + name;
}

struct CorpusField {
    std::string file;
    int field = 0;  // from 1 through the file
    int nx = 0, ny = 0, proj = 0;
    float clat = 0, clon = 0, dx = 0, dy = 0;  // -9999: not checked
    std::vector<float> expected;
};

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fields of the corpus whose file name starts with prefix.
inline std::vector<CorpusField> corpus(const std::string& prefix) {
    std::vector<CorpusField> out;
    std::ifstream in(corpus_path("cases.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        CorpusField c;
        std::string exp;
        ss >> c.file >> c.field >> c.nx >> c.ny >> c.proj >> c.clat >> c.clon >> c.dx >> c.dy >> exp;
        if (c.file.rfind(prefix, 0) != 0) continue;
        const std::vector<uint8_t> raw = read_bytes(corpus_path(exp));
        c.expected.resize(raw.size() / 4);
        std::memcpy(c.expected.data(), raw.data(), c.expected.size() * 4);
        out.push_back(std::move(c));
    }
    return out;
}

// The shipped tables label the fields.
class ShippedTables : public ::testing::Environment {
public:
    void SetUp() override { RES_put("file_path", ZOR_SHIPPED_DATA); }
};
inline const auto* const kShippedTables = ::testing::AddGlobalTestEnvironment(new ShippedTables);

// A report with no grid yet, freed on destruction.
struct Report {
    GRD_report r{};
    Report() { DOM_init(&r.domain); }
    ~Report() { std::free(r.grid); }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
};

// Bit-for-bit comparison of a decoded grid with the expected one.
inline void expect_same_bits(const float* got, const std::vector<float>& want) {
    ASSERT_NE(got, nullptr);
    for (std::size_t i = 0; i < want.size(); ++i) {
        uint32_t a, b;
        std::memcpy(&a, &got[i], 4);
        std::memcpy(&b, &want[i], 4);
        if (a != b) {
            ADD_FAILURE() << "point " << i << ": got " << got[i] << " want " << want[i];
            return;
        }
    }
}

inline void expect_domain(const CorpusField& c, const Domain& d, float tol) {
    EXPECT_EQ(c.nx, d.nx);
    EXPECT_EQ(c.ny, d.ny);
    if (c.proj != -9999) { EXPECT_EQ(c.proj, d.proj); }
    if (c.clat != -9999) { EXPECT_NEAR(c.clat, d.clat, tol); }
    if (c.clon != -9999) { EXPECT_NEAR(c.clon, d.clon, tol); }
    if (c.dx != -9999) { EXPECT_NEAR(c.dx, d.dx, 1e-3); }
    if (c.dy != -9999) { EXPECT_NEAR(c.dy, d.dy, 1e-3); }
}

// Edition 2: decodes every section of msg (the whole message) through the
// decoders, calling done(report) after each data section.
template <typename Done>
inline void walk2(const uint8_t* msg, std::size_t len, GRD_report* grd, Done done) {
    if (len < 16 || zor::grib::decode2_section(0, msg, 16, grd) != 1) return;
    std::size_t at = 16;
    while (at + 4 <= len && std::memcmp(msg + at, "7777", 4) != 0) {
        const uint32_t slen = zor::grib::be32(msg + at);
        if (slen < 5 || at + slen > len) return;
        const int num = msg[at + 4];
        if (num != 2) {
            const int rc = zor::grib::decode2_section(num, msg + at, slen, grd);
            if (num == 7) done(rc);
        }
        at += slen;
    }
}

// Start offsets of the messages of a file's bytes (editions 1 and 2).
inline std::vector<std::size_t> messages(const std::vector<uint8_t>& b) {
    std::vector<std::size_t> out;
    std::size_t at = 0;
    while (at + 16 <= b.size()) {
        if (std::memcmp(&b[at], "GRIB", 4) != 0) {
            ++at;
            continue;
        }
        out.push_back(at);
        std::size_t len = b[at + 7] == 2 ? static_cast<std::size_t>(zor::grib::be32(&b[at + 12]))
                                         : static_cast<std::size_t>(zor::grib::be24(&b[at + 4]));
        at += len ? len : 4;
    }
    return out;
}

}  // namespace zor::test

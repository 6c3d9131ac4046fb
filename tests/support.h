// Keepers shared by the test programs: a scratch directory removed with
// everything in it, and prompt answers fed from a text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "system_priv.h"

namespace zor::test {

// A fresh directory under /tmp, removed (with its contents) on destruction.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/zor_test_XXXXXX";
        const char* p = mkdtemp(tmpl);
        path = p ? p : "";
    }
    ~TempDir() {
        if (path.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        // Tests take permissions away from some entries; give them back first.
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // Writes a file in the directory and returns its full name.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string p = *this / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Feeds the prompts from a text for the lifetime of the keeper; standard
// input again afterwards.
struct PromptInput {
    std::FILE* f;
    explicit PromptInput(const std::string& text) {
        f = std::tmpfile();
        if (f) {
            std::fputs(text.c_str(), f);
            std::rewind(f);
        }
        zor::system_priv::set_prompt_input(f);
    }
    ~PromptInput() {
        zor::system_priv::set_prompt_input(nullptr);
        if (f) std::fclose(f);
    }
    PromptInput(const PromptInput&) = delete;
    PromptInput& operator=(const PromptInput&) = delete;
};

// Runs f with standard output and standard error captured; returns both,
// standard output first.
template <class F>
std::string captured(F f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    std::string out = testing::internal::GetCapturedStdout();
    out += testing::internal::GetCapturedStderr();
    return out;
}

}  // namespace zor::test

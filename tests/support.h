// Keepers shared by the test programs: a scratch directory removed with
// everything in it, and prompt answers fed from a text.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "system_priv.h"
#include "zorupa.h"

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

// Waits at most `seconds` for a child; kills it when it is still there.
// Returns the wait status, or -1 when it had to be killed.
inline int wait_child(pid_t pid, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// What a child run by run_child left: its wait status (-1 when it had to be
// killed) and everything it wrote on standard error.
struct ChildResult {
    int status = -1;
    std::string err;
};

// Runs body in a forked child (which ends with status 0 if body returns),
// waiting at most `seconds` for it.
template <class F>
ChildResult run_child(F body, int seconds) {
    ChildResult r;
    int err[2];
    if (pipe(err) != 0) return r;
    const pid_t pid = fork();
    if (pid < 0) {
        close(err[0]);
        close(err[1]);
        return r;
    }
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        body();
        _exit(0);
    }
    close(err[1]);
    r.status = wait_child(pid, seconds);
    char buf[256];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<std::size_t>(n));
    close(err[0]);
    return r;
}

// Runs body (returning true on success) in a forked child that first drops
// to the unprivileged user "nobody" when it runs as root, so that checks of
// files without permissions hold under root too. The child's status is 0
// when body returned true; the directories body uses must let "nobody" in.
template <class F>
ChildResult run_unprivileged(F body, int seconds = 30) {
    return run_child(
        [&] {
            if (geteuid() == 0) {
                const uid_t nobody = 65534;
                if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
            }
            _exit(body() ? 0 : 1);
        },
        seconds);
}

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

// A sounding with nothing known: every number and level missing (-9999).
inline UPA_report blank_sounding() {
    constexpr float M = -9999.0f;
    UPA_report r;
    std::memset(&r, 0, sizeof r);
    r.wmo = -9999;
    r.lat = r.lon = r.elev = M;
    r.time = r.type = -9999;
    for (auto& l : r.man) l = {M, M, M, M, M, M};
    for (auto& l : r.sig) l = {M, M, M, M, M, M};
    for (auto& l : r.wnd) l = {M, M, M, M, M, M};
    return r;
}

}  // namespace zor::test

// What the fuzz targets share: the scratch file a target hands each input to
// the library through, the scratch directory a target works in, and their
// removal, so that no run leaves anything behind in /tmp.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zor::fuzz {

// "/tmp/<target>_XXXXXX", the stem of this process's scratch names.
inline std::string scratch_template() {
    return std::string("/tmp/") + program_invocation_short_name + "_XXXXXX";
}

// This process's own scratch file name, "/tmp/<target>_XXXXXX", made once
// (mkstemp, so no other process has it). The file itself is written afresh
// for each input and removed after it (ScratchFile); the name is removed
// once more at exit in case an input left it behind.
inline const char* temp_path() {
    static const std::string path = [] {
        std::string tmpl = scratch_template();
        const int fd = mkstemp(tmpl.data());
        if (fd < 0) std::abort();
        close(fd);
        return tmpl;
    }();
    // Registered after the name is made, so it runs before the name is gone.
    static const bool registered = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)registered;
    return path.c_str();
}

// The scratch file for one input: written with the given bytes (when there
// are any to write) and removed when the input is done, so that no run
// leaves files behind, whatever the library did with it meanwhile.
class ScratchFile {
public:
    ScratchFile() = default;  // the name only: the target makes the file
    ScratchFile(const void* data, std::size_t size) {
        std::FILE* f = std::fopen(path(), "wb");
        if (f == nullptr) std::abort();
        if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
        if (std::fclose(f) != 0) std::abort();
    }
    ~ScratchFile() { std::remove(path()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const char* path() const { return temp_path(); }
};

// A directory of this process's own, "/tmp/<target>_XXXXXX", made once and
// made the working directory; removed with all in it when the fuzzer exits.
inline const std::string& enter_scratch_dir() {
    static const std::string dir = [] {
        std::string tmpl = scratch_template();
        if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) std::abort();
        return tmpl;
    }();
    static const bool registered = std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }) == 0;
    (void)registered;
    return dir;
}

}  // namespace zor::fuzz

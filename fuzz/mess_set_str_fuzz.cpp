// Fuzz target: the message setting string ("-me" option) followed by a few
// messages, so that file modes, time stamps and paging all run.  The target
// works inside a private temporary directory and refuses names that could
// leave it (paths, pipes, home directories), so it never writes elsewhere.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "mess_priv.h"
#include "zor.h"

namespace {

std::filesystem::path g_dir;

void redirect(int fd, const char* path, int flags) {
    const int n = open(path, flags);
    if (n >= 0) {
        dup2(n, fd);
        close(n);
    }
}

// Removes whatever the last input created in the scratch directory.
void empty_scratch() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(g_dir, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = zor::fuzz::enter_scratch_dir();
    // Screen output is not looked at; a pause reads the end of input at once.
    redirect(0, "/dev/null", O_RDONLY);
    redirect(1, "/dev/null", O_WRONLY);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    if (text.find_first_of("/\\|~") != std::string::npos) return 0;
    if (std::filesystem::current_path() != g_dir) std::abort();

    zor::detail::mess_reset();
    MESS_set_str(text.c_str());
    const M_type level = MESS_get();
    for (int i = 0; i < 30; ++i) MESS_print(0xF0F0F0F, "line %d of %s\n", i, "a message");
    MESS_print(0xF0F0F0F, "%s", text.c_str());
    MESS_hold(0xF0F0F0F, "Press return to continue\n");
    if (MESS_get() != level || MESS_check_set() != 1) std::abort();
    if (MESS_get_max_lines() <= 0) std::abort();
    zor::detail::mess_reset();
    empty_scratch();
    return 0;
}

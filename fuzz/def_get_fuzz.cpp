// Fuzz target: the defaults-file reader on arbitrary bytes. The first byte
// picks the tags held and the matching title; the rest is the file. Checks
// that every copy stays inside the documented room (sentinel bytes), that
// returned patterns are lower case, and that matching on what was read is
// safe.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "def_read_priv.h"
#include "zorresrc.h"

namespace {

constexpr char kSentinel = '\x5a';

void check_text(const char* buf, std::size_t room) {
    if (buf[room] != kSentinel) std::abort();   // written past its room
    if (std::strlen(buf) >= room) std::abort();  // not terminated inside it
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    MESS_set(0, 0);  // keep the reader's warnings out of the log
    zor::detail::def_read_reset();

    static const char* const kTags[] = {"a", "b", "TEST", "x"};
    static const char* const kTitles[] = {"", "zordef", "+plot", "a.b"};
    const unsigned pick = data[0];
    for (int i = 0; i < 4; ++i)
        if (pick & (1u << i)) DEF_tag(kTags[i]);
    DEF_title(kTitles[(pick >> 4) & 3]);

    const zor::fuzz::ScratchFile file(data + 1, size - 1);

    // Two passes over the same file: the second continues whatever blocks the
    // first left open, as happens between the files of a search list.
    for (int pass = 0; pass < 2; ++pass) {
        if (DEF_open(file.path()) != 0) std::abort();
        char pattern[DEF_PATTERN_LEN + 2];
        char value[DEF_VALUE_LEN + 2];
        std::size_t lines = 0;
        for (;;) {
            std::memset(pattern, kSentinel, sizeof pattern);
            std::memset(value, kSentinel, sizeof value);
            const int got = DEF_get(pattern, value);
            if (got == -1) break;
            if (got != 1) std::abort();
            if (++lines > size) std::abort();  // more lines than bytes
            check_text(pattern, DEF_PATTERN_LEN + 1);
            check_text(value, DEF_VALUE_LEN + 1);
            for (const char* c = pattern; *c; ++c)
                if (*c >= 'A' && *c <= 'Z') std::abort();

            char name[DEF_PATTERN_LEN + 2];
            std::memset(name, kSentinel, sizeof name);
            DEF_parse_name(pattern, name);
            check_text(name, DEF_PATTERN_LEN + 1);
            if (DEF_cmp(name, pattern) != DEF_valid(pattern) && name[0] != '\0' &&
                std::strlen(name) <= DEF_TARGET_LEN - 9)
                std::abort();  // same target, same answer
            char env[DEF_VALUE_LEN + 2];
            std::memset(env, kSentinel, sizeof env);
            env[0] = '\0';
            DEF_env(name, value, env);
            check_text(env, DEF_VALUE_LEN + 1);
        }
        if (DEF_get(pattern, value) != -1) std::abort();
        DEF_close();
    }
    return 0;
}

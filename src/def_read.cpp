// Defaults-file reader: finds a defaults file, reads it line by line through
// conditional blocks driven by tags, matches line patterns against the running
// program, and looks resources up in the environment. One reader per process,
// one file open at a time; the tag list and the condition stack carry over
// from one file to the next (DEF_prog starts a new pass with an empty stack).
#include "zorresrc.h"
#include "zor_internal.h"
#include "def_read_priv.h"
#include "def_source_priv.h"
#include "files_priv.h"
#include "entry_priv.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zor::detail::kMaxFileBytes;
using zor::detail::kReadBuffer;
using zor::detail::Source;
using zor::detail::next_piece;

using zor::detail::iequal;

using zor::detail::copy_bounded;
using zor::detail::view;

using zor::kind::kWarn;  // reader warnings
constexpr std::size_t kQualifiedEnvLen = 44;  // "zor" + target
constexpr std::size_t kEnvLen = 19;           // a resource's own variable, and "zor" + resource

// Value of a condition-stack entry.
constexpr int kFalse = 0;
constexpr int kTrue = 1;
constexpr int kTaken = 99;  // an earlier branch of this IF chain was taken

constexpr int kLineWarnings = 5;  // of each kind shown per file; the rest are counted
constexpr std::size_t kWarnedKept = 64;  // names remembered, to warn once about each

// What standard input, a command or another stream the user named gave
// when first read as a defaults file (at most kMaxFileBytes): a later open of
// the same name in the same run reads this copy again, so that a query's own
// scan sees what the start-up saw and no command runs twice.
struct KeptStream {
    std::string key;   // "-" for standard input, else the name ("|command", /dev/fd/N)
    std::string text;  // its bytes
    bool cut = false;  // it went on past what one file may feed the reader
};

// What decides how a file reads: the tags and the condition stack when
// its reading begins.
struct BlockState {
    std::array<std::string, DEF_MAX_TAGS> tag;
    int num_tag = 0;
    std::array<int, DEF_MAX_NEST> match{};
    int num_match = 0;
    int too_deep = 0;
    // Only the entries in use count: the others hold what earlier blocks left.
    bool operator==(const BlockState& o) const {
        if (num_tag != o.num_tag || num_match != o.num_match || too_deep != o.too_deep) return false;
        for (int i = 0; i < num_tag; ++i)
            if (tag[i] != o.tag[i]) return false;
        for (int i = 0; i < num_match; ++i)
            if (match[i] != o.match[i]) return false;
        return true;
    }
};

// One reading of a file kept for a later reading of the same, unchanged
// file in the same state (the query command reads its list twice): the live
// lines as the reader returned them, "pattern NUL length value" each (the
// value's length in one byte), and the state the reading ended in. Copies,
// never views into the file.
struct KeptRead {
    std::string name;                    // the name a kept stream was opened under
    const std::string* stream = nullptr; // a kept stream, or:
    dev_t dev = 0;                       // the file's identity when read
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {}, ctime {};
    BlockState start, finish;
    char first = '\0';                   // lines passed over unless they begin with "*" or this
    std::string lines;
    bool complete = false;               // read to its end, with no warning
};

struct Reader {
    Source src;                                  // the open defaults file
    std::string name;                            // its name, for warnings
    bool cut = false;                            // its kept copy was cut at the bound
    bool bound_told = false;                     // the bound was reported for this read
    int long_patterns = 0;                       // over-long patterns skipped in it
    int bad_directives = 0;                      // directives warned about in it
    bool quiet = false;                          // its warnings were given on an earlier read
    bool noisy = false;                          // warnings were given on this read
    std::vector<std::string> warned;             // files warned about (the list may be read twice)
    std::string prog_name = "Zor";               // running program's base name
    std::string prog_title;                      // title lines are matched under
    // What every target begins with, from the two above (set_program keeps
    // it): its first character ("." when the text before the resource is
    // empty), and that text when it holds no "." and no "+" title adds to it.
    char first = 'Z';
    bool plain = true;
    std::string_view head = prog_name;
    std::array<std::string, DEF_MAX_TAGS> tag;   // condition names (own copies)
    int num_tag = 0;                             // tags held
    std::array<int, DEF_MAX_NEST> match{};       // condition stack
    int num_match = 0;                           // its depth
    int too_deep = 0;                            // IF levels past the stack; all false
    int matches = 1;                             // 1 while every open block is true
    std::list<KeptStream> kept;                  // standard input and commands read so far
    // What a trace of the reading shows (zordef at debug level).
    std::string opened;                          // the file DEF_open chose
    std::string why;                             // why nothing was read from it, or empty
    long long size = 0;                          // its size in bytes when opened
    long line = 0;                               // line of the open file last read
    bool continued = false;                      // the last piece read was cut short of its line end
    std::array<std::string, DEF_MAX_NEST> branch;  // the directive of each open block's live branch
    std::string env_name;                        // the variable DEF_env found last
    char pattern[DEF_PATTERN_LEN + 1] = "";      // the pattern of the line last read, lowered
    bool keep_reads = false;                     // keep readings for a second reading
    std::list<KeptRead> reads;                   // readings kept
    KeptRead* recording = nullptr;               // the reading being kept, or none
    const KeptRead* replay = nullptr;            // the kept reading being read again, or none
    long replays = 0;                            // kept readings read again so far
    std::size_t replay_at = 0;                   // where in its lines
    bool dirty = false;                          // this reading warned or skipped a line
};

[[gnu::always_inline]] inline Reader& reader() {
    static Reader r;
    return r;
}

// Blanks between the words of a line, by byte; a carriage return counts too,
// so that files with CR LF line ends read the same.
constexpr std::array<bool, 256> kBlank = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {' ', '\t', '\r'}) t[c] = true;
    return t;
}();

bool is_blank(char c) { return kBlank[static_cast<unsigned char>(c)]; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

char target_first(const Reader& r);

BlockState block_state(const Reader& r) {
    BlockState b;
    b.tag = r.tag;
    b.num_tag = r.num_tag;
    b.match = r.match;
    b.num_match = r.num_match;
    b.too_deep = r.too_deep;
    return b;
}

void recompute(Reader& r);

void set_block_state(Reader& r, const BlockState& b) {
    r.tag = b.tag;
    r.num_tag = b.num_tag;
    r.match = b.match;
    r.num_match = b.num_match;
    r.too_deep = b.too_deep;
    recompute(r);
}

bool has_tag(const Reader& r, std::string_view name) {
    for (int i = 0; i < r.num_tag; ++i)
        if (iequal(r.tag[i], name)) return true;
    return false;
}

void add_tag(Reader& r, std::string_view name) {
    if (r.num_tag >= DEF_MAX_TAGS) return;
    r.tag[r.num_tag++] = std::string(name);
}

void remove_tag(Reader& r, std::string_view name) {
    for (int i = 0; i < r.num_tag; ++i) {
        if (!iequal(r.tag[i], name)) continue;
        for (int j = i + 1; j < r.num_tag; ++j) r.tag[j - 1] = std::move(r.tag[j]);
        r.tag[--r.num_tag].clear();
        return;
    }
}

// A directive the reader warns about: the first few of a file are shown,
// the rest counted (a file of nothing but "END" lines must not flood).
bool warn_directive(Reader& r) {
    if (++r.bad_directives > kLineWarnings || r.quiet) return false;
    r.noisy = true;
    return true;
}

void recompute(Reader& r) {
    r.matches = r.too_deep == 0 ? 1 : 0;
    for (int i = 0; i < r.num_match; ++i)
        if (r.match[i] != kTrue) r.matches = 0;
}

void clear_stack(Reader& r) {
    r.num_match = 0;
    r.too_deep = 0;
    r.matches = 1;
}

// Sets the program name and the title that targets are built from.
void set_program(Reader& r, std::string_view name, std::string_view title) {
    r.prog_name = cut(name, DEF_PROG_LEN);
    r.prog_title = cut(title, DEF_PROG_LEN);
    const bool plus = !r.prog_title.empty() && r.prog_title[0] == '+';
    const std::string& head = (plus || r.prog_title.empty()) ? r.prog_name : r.prog_title;
    r.first = head.empty() ? '.' : head[0];
    r.plain = !plus && head.find('.') == std::string::npos;
    r.head = head;
}

// The text that patterns are matched against for resource `res`, written
// into buf (cap bytes, not terminated): prog.title.res under a "+" title,
// title.res under another title, prog.res without one. Returns its length,
// or cap when it does not fit.
std::size_t target_into(const Reader& r, std::string_view res, char* buf, std::size_t cap) {
    const bool plus = !r.prog_title.empty() && r.prog_title[0] == '+';
    std::string_view head = r.prog_name, mid;
    if (plus)
        mid = std::string_view(r.prog_title).substr(1);
    else if (!r.prog_title.empty())
        head = r.prog_title;
    const std::size_t n = head.size() + (plus ? mid.size() + 1 : 0) + 1 + res.size();
    if (n >= cap) return cap;
    std::size_t at = 0;
    auto put = [&](std::string_view t) {
        std::memcpy(buf + at, t.data(), t.size());
        at += t.size();
    };
    put(head);
    if (plus) {
        put(".");
        put(mid);
    }
    put(".");
    put(res);
    return at;
}

// The text that patterns are matched against for resource `res`.
std::string target_of(const Reader& r, std::string_view res) {
    std::string t(r.prog_name.size() + r.prog_title.size() + res.size() + 3, '\0');
    t.resize(target_into(r, res, t.data(), t.size()));
    return t;
}

// A "*" jumps to the first occurrence of the text up to the next "*" and
// never tries a later one; the whole target must be used up.
bool pattern_match(std::string_view target, std::string_view pattern) {
    std::size_t s = 0, p = 0;
    while (s < target.size() && p < pattern.size()) {
        if (pattern[p] == '*') {
            ++p;
            std::size_t end = pattern.find('*', p);
            if (end == std::string_view::npos) end = pattern.size();
            const std::size_t at = target.find(pattern.substr(p, end - p), s);
            if (at == std::string_view::npos) return false;
            s = at;
            if (p == pattern.size()) return false;  // nothing left to match the rest
        }
        if (target[s] != pattern[p]) return false;
        ++s;
        ++p;
    }
    return s == target.size() && p == pattern.size();
}

// Resource part of a pattern: the text after its last "." or "*". Eight
// bytes at a time are passed over while none of them is either.
std::string_view name_part(std::string_view pattern) {
    const char* p = pattern.data();
    std::size_t at = pattern.size();
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    while (at >= 8) {
        std::uint64_t x;
        std::memcpy(&x, p + at - 8, 8);
        const std::uint64_t dot = x ^ (kOnes * '.'), star = x ^ (kOnes * '*');
        if ((((dot - kOnes) & ~dot) | ((star - kOnes) & ~star)) & kHigh) break;  // one of them is a zero byte
        at -= 8;
    }
    while (at > 0 && p[at - 1] != '.' && p[at - 1] != '*') --at;
    return pattern.substr(at);
}

// text (at most DEF_PATTERN_LEN bytes) lowered into to, with a NUL after it;
// eight bytes at a time: a byte is upper case when its low seven bits lie in
// "A".."Z" and its high bit is clear (no sum carries into the next byte).
void lower_into(char* to, std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        const std::uint64_t low7 = x & 0x7f7f7f7f7f7f7f7fULL;
        const std::uint64_t from_a = low7 + 0x3f3f3f3f3f3f3f3fULL;  // high bit: at least "A"
        const std::uint64_t past_z = low7 + 0x2525252525252525ULL;  // high bit: past "Z"
        const std::uint64_t upper = from_a & ~past_z & ~x & 0x8080808080808080ULL;
        x ^= upper >> 2;
        std::memcpy(to + i, &x, 8);
    }
    for (; i < n; ++i) to[i] = lower(p[i]);
    to[n] = '\0';
}

// First two words of a line, and where the second one starts.
struct Words {
    std::string_view key;
    std::string_view value;
    std::size_t value_at = 0;
};

// The first blank of line at or after i (line.size() when none). Eight
// bytes are looked at a time for one below "!": the lowest such byte is
// found exactly (a borrow only runs upwards from it), and tested on its own.
std::size_t word_end(std::string_view line, std::size_t i) {
    const std::size_t n = line.size();
    const char* p = line.data();
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (i + 8 <= n) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        const std::uint64_t low = (x - 0x2121212121212121ULL) & ~x & 0x8080808080808080ULL;
        if (low == 0) {
            i += 8;
            continue;
        }
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(low)) / 8;
        if (is_blank(p[at])) return at;
        i = at + 1;  // a control byte inside the word
    }
#endif
    while (i < n && !is_blank(p[i])) ++i;
    return i;
}

Words split_words(std::string_view line) {
    Words w;
    std::size_t i = 0;
    auto word = [&](std::string_view& out) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t start = i;
        i = word_end(line, i);
        out = line.substr(start, i - start);
        return start;
    };
    word(w.key);
    w.value_at = word(w.value);
    return w;
}

enum class Directive { none, def, undef, if_, elif, else_, end };

Directive directive_of(const Words& w) {
    const bool tagged = !w.value.empty();
    if (w.key == "DEF") return Directive::def;
    if (w.key == "UNDEF") return Directive::undef;
    if (w.key == "IF" && tagged) return Directive::if_;
    if (w.key == "ELIF" && tagged) return Directive::elif;
    if (w.key == "ELSE") return Directive::else_;
    if (w.key == "END") return Directive::end;
    return Directive::none;
}

void apply(Reader& r, Directive d, std::string_view tagname) {
    switch (d) {
    case Directive::def:
        if (!tagname.empty()) add_tag(r, tagname);
        return;  // a DEF or UNDEF without a tag word is ignored
    case Directive::undef:
        if (!tagname.empty()) remove_tag(r, tagname);
        return;
    case Directive::if_:
        if (r.num_match >= DEF_MAX_NEST) {
            // No room to record the branch: the block is read as false and
            // its ELIF, ELSE and END are matched against it.
            if (r.too_deep < INT_MAX) ++r.too_deep;
            r.dirty = true;
            if (warn_directive(r)) MESS_print(kWarn, "DEF_get: if nested deeper than %d levels\n", DEF_MAX_NEST);
        } else {
            r.branch[r.num_match] = "IF " + std::string(tagname) + " (line " + std::to_string(r.line) + ")";
            r.match[r.num_match++] = has_tag(r, tagname) ? kTrue : kFalse;
        }
        break;
    case Directive::elif:
        if (r.too_deep > 0) break;
        if (r.num_match == 0) {
            r.dirty = true;
            if (warn_directive(r)) MESS_print(kWarn, "DEF_get: elif without an if\n");
            return;
        } else {
            int& top = r.match[r.num_match - 1];
            top = (top == kTrue || top == kTaken) ? kTaken : (has_tag(r, tagname) ? kTrue : kFalse);
            r.branch[r.num_match - 1] = "ELIF " + std::string(tagname) + " (line " + std::to_string(r.line) + ")";
        }
        break;
    case Directive::else_:
        if (r.too_deep > 0) break;
        if (r.num_match == 0) {
            r.dirty = true;
            if (warn_directive(r)) MESS_print(kWarn, "DEF_get: else without an if\n");
            return;
        } else {
            int& top = r.match[r.num_match - 1];
            top = (top == kTrue || top == kTaken) ? kTaken : kTrue;
            r.branch[r.num_match - 1] = "ELSE (line " + std::to_string(r.line) + ")";
        }
        break;
    case Directive::end:
        if (r.too_deep > 0) {
            --r.too_deep;
        } else if (r.num_match == 0) {
            r.dirty = true;
            if (warn_directive(r)) MESS_print(kWarn, "DEF_get: end without an if\n");
            return;
        } else {
            --r.num_match;
        }
        break;
    case Directive::none:
        return;
    }
    recompute(r);
}

// The value of a resource line: the second word, or, when it begins with a
// double quote, the text up to the next double quote (or the line's end).
std::string_view value_of(std::string_view line, const Words& w) {
    if (w.value.empty() || w.value[0] != '"') return w.value;
    std::string_view rest = line.substr(w.value_at + 1);
    const std::size_t close = rest.find('"');
    return close == std::string_view::npos ? rest : rest.substr(0, close);
}

// The bytes of standard input, of a command (name "|command") or of a
// stream the user named (/dev/stdin, a named pipe), read once per run, at
// most kMaxFileBytes of them, and kept; null when it cannot be opened.
const KeptStream* kept_stream(Reader& r, const std::string& name) {
    const std::string key = FILE_is_stdio(name.c_str()) ? std::string("-") : name;
    for (const KeptStream& k : r.kept)
        if (k.key == key) return &k;
    zor::files_priv::Stream stream = zor::files_priv::Stream::open(name.c_str(), "r");
    if (!stream) return nullptr;
    std::FILE* f = stream.get();
    std::string text;
    bool cut = false;
    char buf[kReadBuffer];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0) break;
        // Room grows by doubling, but never past the bound.
        if (text.size() + n > text.capacity())
            text.reserve(std::min(std::max(text.capacity() * 2, text.size() + n),
                                  static_cast<std::size_t>(kMaxFileBytes)));
        if (text.size() + n > static_cast<std::size_t>(kMaxFileBytes)) {
            // Reported by the reader when it gets there.
            text.append(buf, static_cast<std::size_t>(kMaxFileBytes) - text.size());
            cut = true;
            break;
        }
        text.append(buf, n);
    }
    if (f == stdin) std::clearerr(stdin);
    stream.close();
    r.kept.push_back(KeptStream{key, std::move(text), cut});
    return &r.kept.back();
}

// Closes the open file: a pipe's command is waited for. Over-long
// patterns beyond the few shown are counted here.
bool was_warned(const Reader& r, const std::string& name) {
    return std::find(r.warned.begin(), r.warned.end(), name) != r.warned.end();
}

void remember_warned(Reader& r, const std::string& name) {
    if (!was_warned(r, name) && r.warned.size() < kWarnedKept) r.warned.push_back(name);
}

void close_file(Reader& r) {
    if (r.noisy) remember_warned(r, r.name);
    if (!r.quiet && r.long_patterns > kLineWarnings)
        MESS_print(kWarn, "DEF_get: %d more patterns longer than %d characters skipped in %s\n",
                   r.long_patterns - kLineWarnings, DEF_PATTERN_LEN,
                   zor::detail::printable(r.name).c_str());
    if (!r.quiet && r.bad_directives > kLineWarnings)
        MESS_print(kWarn, "DEF_get: %d more directives out of place in %s\n",
                   r.bad_directives - kLineWarnings, zor::detail::printable(r.name).c_str());
    r.long_patterns = 0;
    r.bad_directives = 0;
    r.cut = r.bound_told = false;
    r.quiet = r.noisy = false;
    r.src.close();
    r.size = 0;
    r.recording = nullptr;
    r.replay = nullptr;
    r.dirty = false;
}

// Starts keeping this reading, or finds a kept one of the same file in the
// same state to read again instead; id is the file's status (null for a
// kept stream).
void begin_reading(Reader& r, const std::string& name, const std::string* stream, const struct stat* id) {
    // A stream cut at the bound is never replayed: nothing to record.
    if (!r.keep_reads || r.cut) return;
    // Readings kept are those of the callers that pass over the lines no
    // pattern test of the program accepts: they hold only lines that begin
    // with "*" or with this first character of every target.
    const char first = target_first(r);
    const BlockState now = block_state(r);
    for (const KeptRead& k : r.reads) {
        // A regular file is known by its identity, whatever name reached it
        // (the start-up opens "." and finds "./.zordef", the query opens
        // ".zordef"); a kept stream by its name.
        if (!k.complete || (id == nullptr && k.name != name) || k.stream != stream || k.first != first ||
            !(k.start == now))
            continue;
        if (id != nullptr &&
            (k.dev != id->st_dev || k.ino != id->st_ino || k.size != id->st_size ||
             k.mtime.tv_sec != id->st_mtim.tv_sec || k.mtime.tv_nsec != id->st_mtim.tv_nsec ||
             k.ctime.tv_sec != id->st_ctim.tv_sec || k.ctime.tv_nsec != id->st_ctim.tv_nsec))
            continue;
        r.replay = &k;
        r.replay_at = 0;
        ++r.replays;
        return;
    }
    KeptRead& k = r.reads.emplace_back();
    k.name = name;
    k.stream = stream;
    if (id != nullptr) {
        k.dev = id->st_dev;
        k.ino = id->st_ino;
        k.size = id->st_size;
        k.mtime = id->st_mtim;
        k.ctime = id->st_ctim;
    }
    k.start = now;
    k.first = first;
    if (id != nullptr)
        k.lines.reserve(static_cast<std::size_t>(std::min<long long>(id->st_size, kMaxFileBytes)));
    else if (stream != nullptr)
        k.lines.reserve(stream->size());  // never more than the stream: no room doubled past it
    r.recording = &k;
}

// Only a regular file is read as a defaults file: a FIFO would wait for a
// writer and a device (/dev/zero, /dev/urandom, a terminal) never ends.
// Each name is reported once, though the list may be read more than once.
bool regular_file(Reader& r, const std::string& name, const struct stat* st) {
    if (S_ISREG(st->st_mode)) return true;
    if (!was_warned(r, name)) {
        remember_warned(r, name);
        MESS_print(kWarn, "DEF_open: not a regular file: %s\n", zor::detail::printable(name).c_str());
    }
    return false;
}

// Reads a kept stream as the open file.
int open_kept(Reader& r, const std::string& name, const KeptStream& kept) {
    const std::string* text = &kept.text;
    r.cut = kept.cut;
    r.src.data = text->data();
    r.src.begin = 0;
    r.src.end = text->size();
    r.size = static_cast<long long>(text->size());
    r.src.open = true;
    begin_reading(r, name, text, nullptr);
    r.name = name;
    r.quiet = was_warned(r, name);
    return 0;
}

// Who named a file to DEF_open.
enum class Origin {
    file_list,  // a list that a defaults file set
    program,    // the built-in list, or a program's own DEF_open
    user,       // a list the user gave: the command line or "zordefault"
};

// DEF_open: the file to read is the name given, ".zordef", or the first
// defaults file present in a directory. Standard input ("-", "std") and a
// command ("|command") are never read for a list that a defaults file set.
// A name that is no regular file (/dev/stdin, /dev/fd/N, a named pipe) is
// read only when the user named it, and then as standard input is: once, at
// most kMaxFileBytes. Anything else, and a file found in a directory, must be
// a regular file: a FIFO would wait for a writer, a device never ends.
int open_defaults(const char* filename, Origin origin) {
    Reader& r = reader();
    close_file(r);
    r.line = 0;
    r.continued = false;
    std::string name = (filename && *filename) ? std::string(filename) : std::string(".zordef");
    r.opened = name;
    r.why.clear();
    auto refuse = [&](std::string why) {
        r.why = std::move(why);
        return -1;
    };
    if (name.size() > DEF_NAME_LEN) {
        MESS_print(kWarn, "DEF_open: file name longer than %d characters: %s\n", DEF_NAME_LEN,
                   zor::detail::printable(name).c_str());
        return refuse("name longer than " + std::to_string(DEF_NAME_LEN) + " characters");
    }
    if (name[0] == '|' || FILE_is_stdio(name.c_str())) {
        if (origin == Origin::file_list) {
            MESS_print(kWarn, "DEF_open: not a defaults file: %s\n", zor::detail::printable(name).c_str());
            return refuse("a list set by a defaults file never reads standard input or runs a command");
        }
        const KeptStream* kept = kept_stream(r, name);
        if (kept == nullptr) return refuse("the command could not be started");
        return open_kept(r, name, *kept);
    }
    bool found_in_dir = true;
    const bool named = !FILE_is_dir(name.c_str());  // not a file found by probing a directory
    if (!named) {
        char dir[DEF_NAME_LEN + 2];
        copy_bounded(dir, sizeof dir, name);
        FILE_add_path_delim(dir);
        static const char* const kCandidates[] = {"zor.cfg", ".zordef", "Zor.res"};
        found_in_dir = false;
        for (const char* cand : kCandidates) {
            name = std::string(dir) + cand;
            if (FILE_exist(name.c_str())) {
                found_in_dir = true;
                break;
            }
        }
        r.opened = name;
        if (name.size() > DEF_NAME_LEN) {
            MESS_print(kWarn, "DEF_open: file name longer than %d characters: %s\n",
                       DEF_NAME_LEN, zor::detail::printable(name).c_str());
            return refuse("name longer than " + std::to_string(DEF_NAME_LEN) + " characters");
        }
    }
    if (!found_in_dir) return refuse("a directory with none of zor.cfg, .zordef, Zor.res");
    if (FILE_is_dir(name.c_str())) return refuse("a directory");
    // Looked at before it is opened (opening some devices acts on them), and
    // again once open, in case the name was changed in between.
    struct stat st;
    char expanded[FILE_PATH_MAX];
    expanded[0] = '\0';
    FILE_add_user_path_s(name.c_str(), expanded, sizeof expanded);
    const char* path = expanded[0] ? expanded : name.c_str();
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        if (named && origin == Origin::user) {
            const KeptStream* kept = kept_stream(r, name);
            if (kept == nullptr) return refuse(std::string("unreadable: ") + std::strerror(errno));
            return open_kept(r, name, *kept);
        }
        regular_file(r, name, &st);  // the warning
        return refuse("not a regular file");
    }
    int fd;
    do fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); while (fd < 0 && errno == EINTR);
    if (fd < 0) return refuse(errno == ENOENT ? "missing" : std::string("unreadable: ") + std::strerror(errno));
    if (::fstat(fd, &st) != 0 || !regular_file(r, name, &st)) {
        ::close(fd);
        return refuse("not a regular file");
    }
    r.name = name;
    r.quiet = was_warned(r, name);
    if (!r.src.buffer) r.src.buffer.reset(new char[kReadBuffer]);
    r.src.fd = fd;
    r.src.data = r.src.buffer.get();
    r.src.eof = false;
    r.src.open = true;
    r.size = static_cast<long long>(st.st_size);
    begin_reading(r, name, nullptr, &st);
    return 0;
}

// The end of what one file may feed the reader, told once per read.
void tell_bound(Reader& r) {
    if (r.bound_told) return;
    r.bound_told = r.noisy = true;
    if (!r.quiet)
        MESS_print(kWarn, "DEF_get: %s: more than %lld bytes; the rest is not read\n",
                   zor::detail::printable(r.name).c_str(), kMaxFileBytes);
}

// DEF_get: directives, comments and dead lines are consumed on the way.
// The next live resource line: its pattern lowered (in the reader) and its
// value (at most DEF_VALUE_LEN bytes), both valid until the next read.
// With `usable`, lines that no pattern test of the running program can
// accept are passed over before they are taken apart: a pattern that does not
// begin with "*" must begin with the first character of every target. Such a
// line is no comment, no directive (those begin with "#" and upper-case
// letters) and too short to be warned about, so nothing else changes.
int next_resource(Reader& r, std::string_view& pattern, std::string_view& value, bool usable) {
    Source& src = r.src;
    const char first = usable ? target_first(r) : '\0';
    if (!src.open) return -1;
    if (!usable) {
        // Every line: a kept reading, which holds the usable ones only, is
        // neither read again nor completed.
        if (r.replay != nullptr && r.replay_at > 0) return -1;
        r.replay = nullptr;  // the file itself, from its start
        r.recording = nullptr;
    }
    if (r.replay != nullptr) {
        // The same file, unchanged, read in the same state: the same lines.
        const std::string& kept = r.replay->lines;
        if (r.replay_at >= kept.size()) {
            set_block_state(r, r.replay->finish);
            return -1;
        }
        const char* at = kept.data() + r.replay_at;
        pattern = std::string_view(at);
        const char* text = at + pattern.size() + 1;
        value = std::string_view(text + 1, static_cast<unsigned char>(text[0]));
        r.replay_at += pattern.size() + value.size() + 2;
        return 1;
    }
    for (;;) {
        std::string_view line;
        if (!next_piece(src, line)) {
            if (r.recording != nullptr) {
                r.recording->finish = block_state(r);
                r.recording->complete = !r.dirty && !src.cut && !r.cut;
                // A reading that will never be replayed keeps nothing.
                if (!r.recording->complete) std::string().swap(r.recording->lines);
                r.recording = nullptr;
            }
            if (src.cut || r.cut) {
                r.dirty = true;
                tell_bound(r);
            }
            return -1;
        }
        // Lines are counted as the file's own: the pieces of a line longer
        // than the reader takes at once share its number.
        if (!r.continued) ++r.line;
        r.continued = line.size() == DEF_LINE_LEN && src.begin < src.end && src.data[src.begin] != '\n';
        // A NUL byte ends the text of a line.
        const std::size_t from = static_cast<std::size_t>(line.data() - src.data);
        line = line.substr(0, src.first_nul(from, from + line.size()) - from);
        if (usable) {
            std::size_t i = 0;
            while (i < line.size() && is_blank(line[i])) ++i;
            if (i < line.size() && line.size() - i <= DEF_PATTERN_LEN) {
                const char c = line[i];
                if (c != '*' && c != '#' && c != 'D' && c != 'U' && c != 'I' && c != 'E' && lower(c) != first)
                    continue;
            }
        }
        if (line.empty() || line[0] == '#') continue;
        const Words w = split_words(line);
        if (w.key.empty()) continue;
        const char k = w.key[0];
        if (k == 'D' || k == 'U' || k == 'I' || k == 'E') {
            const Directive d = directive_of(w);
            if (d != Directive::none) {
                apply(r, d, w.value);
                continue;
            }
        }
        if (w.value.empty() || r.matches != 1) continue;

        std::string_view key = w.key;
        if (key.back() == ':') key.remove_suffix(1);
        if (key.size() > DEF_PATTERN_LEN) {
            // Cut short, the pattern could name some other resource.
            r.dirty = true;
            if (++r.long_patterns > kLineWarnings || r.quiet) continue;
            r.noisy = true;
            std::string lowered(key);
            for (char& c : lowered) c = lower(c);
            MESS_print(kWarn, "DEF_get: pattern longer than %d characters skipped: %s\n",
                       DEF_PATTERN_LEN, zor::detail::printable(lowered).c_str());
            continue;
        }
        lower_into(r.pattern, key);
        pattern = std::string_view(r.pattern, key.size());
        value = value_of(line, w).substr(0, DEF_VALUE_LEN);
        if (r.recording != nullptr) {
            // The pattern with its NUL, the value's length in a byte (it is
            // at most DEF_VALUE_LEN), the value.
            static_assert(DEF_VALUE_LEN <= 255, "a value's length is kept in a byte");
            std::string& kept = r.recording->lines;
            const std::size_t at = kept.size();
            kept.resize(at + pattern.size() + value.size() + 2);
            char* to = kept.data() + at;
            std::memcpy(to, r.pattern, pattern.size() + 1);
            to[pattern.size() + 1] = static_cast<char>(static_cast<unsigned char>(value.size()));
            std::memcpy(to + pattern.size() + 2, value.data(), value.size());
        }
        return 1;
    }
}

// DEF_get: directives, comments and dead lines are consumed on the way.
int next_line(char* resrc, char* value) {
    Reader& r = reader();
    if (!resrc) return -1;
    std::string_view pattern, text;
    if (next_resource(r, pattern, text, false) != 1) return -1;
    std::memcpy(resrc, pattern.data(), pattern.size() + 1);
    if (value) {
        std::memcpy(value, text.data(), text.size());
        value[text.size()] = '\0';
    }
    return 1;
}

// DEF_env: the first of the three variable names that is set.
int lookup_env(const char* resrc, const char* env, char* value) {
    Reader& r = reader();
    std::string names[3];
    if (resrc) {
        std::string qualified = "zor" + target_of(r, resrc);
        if (qualified.size() <= kQualifiedEnvLen) names[0] = std::move(qualified);
    }
    if (env && *env && std::string_view(env).size() <= kEnvLen) names[1] = env;
    if (resrc) {
        std::string plain = std::string("zor") + resrc;
        if (plain.size() <= kEnvLen) names[2] = std::move(plain);
    }
    for (const std::string& n : names) {
        if (n.empty()) continue;
        const char* found = std::getenv(n.c_str());
        if (!found) continue;
        r.env_name = n;
        if (value) copy_bounded(value, DEF_VALUE_LEN + 1, found);
        return 1;
    }
    return 0;
}

// The first character of every target: that of the program name or title
// (a "." when that is empty).
char target_first(const Reader& r) { return r.first; }

// The text of every target before the resource name and its "." (the
// program name, the title, or both), when it holds no "." itself.
bool plain_head(const Reader& r, std::string_view& head) {
    head = r.head;
    return r.plain;
}

// A pattern "*X" with no other "*" and no "." against the target
// head.res: the "*" takes the first occurrence of X, which cannot reach
// across a "."; so the pattern matches exactly when res ends with X and X
// occurs neither in head nor earlier in res. -1 when the pattern or the head
// has another form.
int star_suffix_match(const Reader& r, std::string_view res, std::string_view pat) {
    if (pat.size() < 2 || pat[0] != '*') return -1;
    const std::string_view x = pat.substr(1);
    if (x.find_first_of("*.") != std::string_view::npos) return -1;
    std::string_view head;
    if (!plain_head(r, head) || head.size() + 1 + res.size() > DEF_TARGET_LEN) return -1;
    if (res.size() < x.size() || res.substr(res.size() - x.size()) != x) return 0;
    if (head.find(x) != std::string_view::npos) return 0;
    return res.find(x) == res.size() - x.size() ? 1 : 0;
}

// DEF_cmp on views.
bool cmp_view(std::string_view res, std::string_view pat) {
    // A match uses up the whole target, which ends with the resource name:
    // the pattern's text after its last "*" must end the target, and a
    // pattern that ends in "*" never matches; a pattern that does not begin
    // with "*" begins with the target's first character. This rejects most
    // lines before the target is built.
    if (pat.empty() || pat.back() == '*') return false;
    const Reader& rd = reader();
    if (pat[0] != '*' && pat[0] != target_first(rd)) return false;
    // Walk back over the pattern's last piece and the resource name together;
    // past the name's start the piece must go on with the "." before it.
    std::size_t p = pat.size(), r = res.size();
    while (p > 0 && r > 0 && pat[p - 1] != '*') {
        if (pat[p - 1] != res[r - 1]) return false;
        --p;
        --r;
    }
    if (r == 0 && p > 0 && pat[p - 1] != '*' && pat[p - 1] != '.') return false;
    if (const int quick = star_suffix_match(rd, res, pat); quick >= 0) return quick == 1;
    char buf[DEF_TARGET_LEN + 1];
    const std::size_t n = target_into(rd, res, buf, sizeof buf);
    if (n > DEF_TARGET_LEN) return false;
    return pattern_match(std::string_view(buf, n), pat);
}

// DEF_valid on a view; the resource part it tested goes to *part.
bool valid_view(std::string_view pattern, std::string_view* part = nullptr) {
    const Reader& rd = reader();
    if (pattern.empty() || pattern.back() == '*') return false;
    if (pattern[0] != '*' && pattern[0] != target_first(rd)) return false;
    const std::string_view name = name_part(pattern);
    if (part != nullptr) *part = name;
    // The resource part of a pattern "*X" (no other "*", no ".") is X itself.
    if (name.size() + 1 == pattern.size() && pattern[0] == '*') {
        std::string_view head;
        if (plain_head(rd, head) && head.size() + 1 + name.size() <= DEF_VALID_LEN)
            return head.find(name) == std::string_view::npos;
    }
    char buf[DEF_VALID_LEN + 1];
    const std::size_t n = target_into(rd, name, buf, sizeof buf);
    if (n > DEF_VALID_LEN) return false;
    return pattern_match(std::string_view(buf, n), pattern);
}

// Public procedures never let an exception (an allocation failure) escape.
template <class Body>
int no_throw(int on_failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return on_failure;
    }
}

}  // namespace

namespace zor::detail {

void def_read_reset() {
    Reader& r = reader();
    close_file(r);
    r.kept.clear();
    r.reads.clear();
    r.keep_reads = false;
    r.replays = 0;
    set_program(r, "Zor", "");
    r.warned.clear();
    for (auto& t : r.tag) t.clear();
    r.num_tag = 0;
    clear_stack(r);
}

int def_open_listed(const char* filename, bool from_user) {
    return no_throw(-1, [&] { return open_defaults(filename, from_user ? Origin::user : Origin::file_list); });
}

std::string def_opened() { return reader().opened; }

std::string def_open_failure() { return reader().why; }

long long def_open_size() { return reader().size; }

long def_line_number() { return reader().line; }

std::string def_branches() {
    const Reader& r = reader();
    std::string out;
    for (int i = 0; i < r.num_match; ++i) out += (i ? ", " : "") + r.branch[i];
    return out;
}

std::string def_tags() {
    const Reader& r = reader();
    std::string out;
    for (int i = 0; i < r.num_tag; ++i) out += (i ? " " : "") + r.tag[i];
    return out;
}

std::string def_env_name() { return reader().env_name; }

std::string def_target(const char* res) { return target_of(reader(), view(res)); }

int def_next(std::string_view& pattern, std::string_view& value) {
    return no_throw(-1, [&] { return next_resource(reader(), pattern, value, true); });
}

bool def_cmp(std::string_view resource, std::string_view pattern) { return cmp_view(resource, pattern); }

bool def_valid(std::string_view pattern, std::string_view* part) { return valid_view(pattern, part); }

long def_replays() { return reader().replays; }

void def_keep_reads(bool on) {
    Reader& r = reader();
    r.keep_reads = on;
    if (!on) {
        r.recording = nullptr;
        r.replay = nullptr;
    }
}

}  // namespace zor::detail

extern "C" {

/* Opens `filename` (".zordef" when none or empty; in a directory, the first of
 * "zor.cfg", ".zordef", "Zor.res" that exists). 0 when open, else -1. */
int DEF_open(const char* filename) {
    return no_throw(-1, [&] { return open_defaults(filename, Origin::program); });
}

int DEF_close(void) {
    return no_throw(0, [] {
        close_file(reader());
        return 0;
    });
}

/* Reads on to the next live resource line: its pattern (at most
 * DEF_PATTERN_LEN characters) into resrc, its value (at most DEF_VALUE_LEN)
 * into value. 1 for a line, -1 at the end of the file or with no file. */
int DEF_get(char* resrc, char* value) {
    return no_throw(-1, [&] { return next_line(resrc, value); });
}

/* 1 when `pattern` matches the target of resource `resrc`, else 0. */
int DEF_cmp(const char* resrc, const char* pattern) {
    if (!resrc || !pattern) return 0;
    return cmp_view(resrc, pattern) ? 1 : 0;
}

/* 1 when `pattern` applies to the running program for its own resource part. */
int DEF_valid(const char* pattern) {
    if (!pattern) return 0;
    return valid_view(pattern) ? 1 : 0;
}

int DEF_parse_name(const char* str, char* ostr) {
    copy_bounded(ostr, DEF_PATTERN_LEN + 1, name_part(view(str)));
    return 1;
}

/* Environment value of a resource: "zor" + target, then `env`, then
 * "zor" + resrc. Names over their length limit are not looked up. */
int DEF_env(const char* resrc, const char* env, char* value) {
    return no_throw(0, [&] { return lookup_env(resrc, env, value); });
}

int DEF_prog(void) {
    Reader& r = reader();
    char prog[RES_PROGNAME_LEN];
    prog[0] = '\0';
    RES_get_progname_n(prog, sizeof prog);
    // A new reading pass (start-up, or a query's own scan) must not inherit
    // a block that an earlier pass left open.
    clear_stack(r);
    return no_throw(0, [&] {
        set_program(r, prog, r.prog_title);
        return 0;
    });
}

int DEF_name(const char* name) {
    return no_throw(0, [&] {
        Reader& r = reader();
        set_program(r, r.prog_name, view(name));
        return 0;
    });
}

int DEF_title(const char* title) { return DEF_name(title); }

int DEF_tag(const char* str) {
    Reader& r = reader();
    if (!str || r.num_tag >= DEF_MAX_TAGS) return -1;
    return no_throw(-1, [&] {
        add_tag(r, str);
        return 0;
    });
}

int DEF_clr_tag(void) {
    Reader& r = reader();
    for (auto& t : r.tag) t.clear();
    r.num_tag = 0;
    return 0;
}

}  // extern "C"

// Process control and prompts: leaving the program, background children and
// their table, sleeping and timing, the memory size, the package version, and
// the four prompts.  Every prompt also takes "set" (set or list resources)
// and "exit" (end with status 0) in place of an answer.  The table is only
// changed in the parent; children reset the interrupt action before running.
#include "zor.h"
#include "zorresrc.h"
#include "zor_internal.h"
#include "system_priv.h"
#include "mess_priv.h"
#include "entry_priv.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using zor::detail::istarts;

using zor::detail::copy_bounded;
using zor::detail::view;

constexpr int kLineMax = 79;  // characters of one answer line
// Bytes of one answer line read at most: a line that never ends (input
// from /dev/zero) is taken as the end of input.
constexpr long kLineReadMax = 64 * 1024;

struct SystemState {
    proc_item procs[ZOR_MAX_PROC];            // background children; id -1 is a free slot
    int num_proc = 0;                         // one more than the highest slot ever used
    char proc_infile[ZOR_PROC_FILE_LEN] = {};  // standard input of ZOR_run children ("" = unchanged)
    char proc_outfile[ZOR_PROC_FILE_LEN] = {}; // standard output of ZOR_run children ("" = unchanged)
    struct timeval start = {};                // set by ZOR_init_time
    struct timeval current = {};              // last reading of ZOR_elapse_time
    float elapse = 0.0f;                      // sum of ZOR_sleep requests since ZOR_init_time
    std::FILE* input = nullptr;               // where prompts read; null means standard input
    int exit_as_answer = 0;                   // > 0: "exit" is an answer, not the escape
    std::FILE* ended = nullptr;               // input given up on an endless line

    SystemState() { clear_procs(); }
    void clear_procs() {
        for (int i = 0; i < ZOR_MAX_PROC; ++i) {
            procs[i].index = i;
            procs[i].name[0] = '\0';
            procs[i].id = -1;
        }
        num_proc = 0;
    }
};

SystemState& state() {
    static SystemState s;
    return s;
}

bool valid_slot(int slot) { return slot >= 0 && slot < ZOR_MAX_PROC; }

// Waits until `child` ends; other children reported meanwhile leave the
// table.  Returns the raw status word, or -1 when the child cannot be waited for.
int wait_for(pid_t child, int* status_out) {
    for (;;) {
        int status = 0;
        const pid_t got = ::wait(&status);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == child) {
            *status_out = status;
            return 0;
        }
        const int slot = ZOR_proc(got);
        if (slot >= 0) ZOR_clr_proc(slot);
    }
}

// The status a child's wait word stands for; a child killed by a signal
// did not succeed, so it is reported as -1 rather than as 0.
int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

// Opens `name` on descriptor `fd` in the child; false on failure.
bool redirect(int fd, const char* name, int flags) {
    ::close(fd);
    const int got = ::open(name, flags, 0666);
    if (got < 0) return false;
    if (got != fd) {
        if (::dup2(got, fd) < 0) return false;
        ::close(got);
    }
    return true;
}

[[noreturn]] void run_child(const char* path, char* const argv[], char* const envp[], int flags) {
    SystemState& s = state();
    std::signal(SIGINT, SIG_DFL);
    std::string prog = path;
    if (flags & ZOR_RUN_CHDIR) {
        // The child works in the program's own directory.
        const std::size_t slash = prog.rfind('/');
        if (slash != std::string::npos) {
            const std::string dir = slash == 0 ? "/" : prog.substr(0, slash);
            if (::chdir(dir.c_str()) != 0) ::_exit(1);
            prog = "./" + prog.substr(slash + 1);
        }
    }
    if (flags & ZOR_RUN_BACKGROUND) {
        const char* in = s.proc_infile[0] ? s.proc_infile : "/dev/null";
        if (!redirect(0, in, O_RDONLY)) ::_exit(1);
        if (s.proc_outfile[0] && !redirect(1, s.proc_outfile, O_WRONLY | O_CREAT | O_TRUNC)) ::_exit(1);
        ::setpgid(0, 0);
    } else {
        if (s.proc_infile[0] && !redirect(0, s.proc_infile, O_RDONLY)) ::_exit(1);
        if (s.proc_outfile[0] && !redirect(1, s.proc_outfile, O_WRONLY | O_CREAT | O_TRUNC)) ::_exit(1);
    }
    if (envp != nullptr) environ = const_cast<char**>(envp);
    char* fallback[] = {const_cast<char*>(path), nullptr};
    ::execvp(prog.c_str(), argv != nullptr && argv[0] != nullptr ? argv : fallback);
    const std::string what = std::string("Running ") + path;
    std::perror(what.c_str());
    ::_exit(2);
}

// Reads one answer line of at most kLineMax characters; the rest of a longer
// line is dropped so that it is not taken as the next answer.  Line ends are
// removed and trailing blanks cut.  False at the end of input.
bool read_answer(std::string& line) {
    SystemState& s = state();
    std::FILE* in = s.input ? s.input : stdin;
    line.clear();
    if (s.ended == in) return false;
    int c;
    bool got_any = false;
    long taken = 0;
    while ((c = std::fgetc(in)) != EOF) {
        got_any = true;
        if (c == '\n') break;
        if (++taken > kLineReadMax) {
            s.ended = in;
            MESS_print(zor::kind::kWarn, "ZOR_prompts: input line longer than %ld bytes; taken as the end of input\n",
                       kLineReadMax);
            line.clear();
            return false;
        }
        if (c == '\r') continue;
        if (line.size() < static_cast<std::size_t>(kLineMax)) line.push_back(static_cast<char>(c));
    }
    if (!got_any) return false;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return true;
}

// The first blank-separated word of `line`, at most `width` characters (as
// a "%<width>s" scan reads it); empty when there is none.
std::string first_word(const std::string& line, std::size_t width) {
    std::size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t j = i;
    while (j < line.size() && j - i < width && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    return line.substr(i, j - i);
}

// The common prompt loop: shows the prompt, reads a line, lets `scan` read
// the answer, offers the line to the "set"/"exit" escape and asks again when
// it was a "set" line or the scan read nothing.  False at the end of input.
template <typename Scan>
bool prompt_loop(const char* prompt, Scan scan) {
    for (;;) {
        MESS_print(zor::kind::kPrint, "%s", prompt ? prompt : "");
        std::string line;
        if (!read_answer(line)) return false;
        const bool converted = scan(line);
        if (ZOR_set_command(line.c_str()) == 1 || !converted) continue;
        return true;
    }
}

}  // namespace

namespace zor::system_priv {

void set_prompt_input(std::FILE* in) {
    state().input = in;
    state().ended = nullptr;
}

void guard_std_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Opened the wrong way round, as coreutils do: a closed output stays
        // unusable (writes fail, and the failure is reported at exit), while
        // no file opened later can take its number.
        const int got = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (got >= 0 && got != fd) {
            ::dup2(got, fd);
            ::close(got);
        }
    }
}

ExitAsAnswer::ExitAsAnswer() { ++state().exit_as_answer; }
ExitAsAnswer::~ExitAsAnswer() { --state().exit_as_answer; }

void reset() {
    SystemState& s = state();
    s.clear_procs();
    s.proc_infile[0] = '\0';
    s.proc_outfile[0] = '\0';
    s.start = {};
    s.current = {};
    s.elapse = 0.0f;
    s.ended = nullptr;
}

float elapse() { return state().elapse; }

}  // namespace zor::system_priv

extern "C" {

const char* ZOR_version(void) { return "5.60.2-LINUX-X11"; }

void ZOR_exit(int status) { std::exit(zor::detail::finish_output(status)); }

int ZOR_get_pid(void) { return static_cast<int>(::getpid()); }

int ZOR_back_proc(void) {
    std::fflush(nullptr);  // buffered output must not be written twice
    const pid_t pid = ::fork();
    if (pid < 0) return 0;  // still in the foreground
    if (pid > 0) ZOR_exit(0);
    std::signal(SIGINT, SIG_DFL);
    ::close(0);
    ::close(1);
    ::close(2);
    const int fd = ::open("/dev/null", O_RDWR);
    if (fd < 0) return 0;
    ::dup(fd);
    ::dup(fd);
    ::setpgid(0, 0);
    return 1;
}

int ZOR_run(const char* path, char* const argv[], char* const envp[], int flags) {
    SystemState& s = state();
    if (path == nullptr || path[0] == '\0') return -1;
    const bool background = (flags & ZOR_RUN_BACKGROUND) != 0;
    if (background && s.num_proc == ZOR_MAX_PROC) return 0;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) run_child(path, argv, envp, flags);
    if (background) {
        const char* name = argv != nullptr && argv[0] != nullptr ? argv[0] : path;
        return ZOR_add_proc(static_cast<int>(pid), name);
    }
    int status = 0;
    if (wait_for(pid, &status) < 0) return -1;
    return exit_code(status);
}

int ZOR_run_func(int (*func)(int), int arg) {
    if (func == nullptr) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::signal(SIGINT, SIG_DFL);
        const int result = func(arg);
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    if (wait_for(pid, &status) < 0) return -1;
    return exit_code(status);
}

int ZOR_add_proc(int id, const char* name) {
    SystemState& s = state();
    for (int i = 0; i < ZOR_MAX_PROC; ++i) {
        if (s.procs[i].id != -1) continue;
        s.procs[i].index = i;
        s.procs[i].id = id;
        copy_bounded(s.procs[i].name, sizeof s.procs[i].name, view(name));
        if (i >= s.num_proc) s.num_proc = i + 1;
        return i;
    }
    return -1;
}

int ZOR_numproc(void) { return state().num_proc; }

int ZOR_proc(int id) {
    if (id < 0) return -1;  // -1 marks free slots; it names no process
    const SystemState& s = state();
    for (int i = 0; i < ZOR_MAX_PROC; ++i)
        if (s.procs[i].id == id) return i;
    return -1;
}

int ZOR_proc_id(int slot) { return valid_slot(slot) ? state().procs[slot].id : -1; }

const char* ZOR_proc_name(int slot) { return valid_slot(slot) ? state().procs[slot].name : ""; }

int ZOR_set_proc(int slot, int id) {
    if (!valid_slot(slot)) return -1;
    SystemState& s = state();
    s.procs[slot].id = id;
    if (id != -1 && slot >= s.num_proc) s.num_proc = slot + 1;
    return 0;
}

int ZOR_clr_proc(int slot) {
    if (!valid_slot(slot)) return -1;
    state().procs[slot].id = -1;
    state().procs[slot].name[0] = '\0';
    return 0;
}

int ZOR_chk_proc(int slot) {
    if (!valid_slot(slot)) return 0;
    const int id = state().procs[slot].id;
    if (id < 0) return 0;
    if (::kill(id, 0) == 0) return 1;
    ZOR_clr_proc(slot);
    return 0;
}

int ZOR_set_infile(const char* file) {
    copy_bounded(state().proc_infile, ZOR_PROC_FILE_LEN, view(file));
    return 1;
}

int ZOR_set_outfile(const char* file) {
    copy_bounded(state().proc_outfile, ZOR_PROC_FILE_LEN, view(file));
    return 1;
}

int ZOR_sleep(float seconds) {
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) return -1;
    state().elapse += seconds;
    const double usec = std::floor(static_cast<double>(seconds) * 1000000.0);
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(usec / 1000000.0);
    ts.tv_nsec = static_cast<long>(usec - static_cast<double>(ts.tv_sec) * 1000000.0) * 1000L;
    if (ts.tv_nsec < 0 || ts.tv_nsec > 999999999L) ts.tv_nsec = 0;
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return 0;
}

int ZOR_init_time(void) {
    SystemState& s = state();
    ::gettimeofday(&s.start, nullptr);
    s.elapse = 0.0f;
    return 0;
}

float ZOR_elapse_time(void) {
    SystemState& s = state();
    ::gettimeofday(&s.current, nullptr);
    if (s.current.tv_usec == 0) return s.elapse;
    long sec = static_cast<long>(s.current.tv_sec - s.start.tv_sec);
    long usec = static_cast<long>(s.current.tv_usec - s.start.tv_usec);
    if (usec < 0) {
        usec += 1000000L;
        sec -= 1;
    }
    return static_cast<float>(sec) + static_cast<float>(usec) / 1000000.0f;
}

int ZOR_get_virt_mem(void) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(::getpid()));
    zor::detail::FilePtr f(std::fopen(name, "r"));
    if (!f) return 0;
    std::string text;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, n);
    // The program name (field 2) is in parentheses and may hold blanks;
    // counting resumes after its closing parenthesis with field 3.
    std::size_t pos = text.rfind(')');
    if (pos == std::string::npos) return 0;
    ++pos;
    int field = 2;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) break;
        ++field;
        const std::size_t end = text.find(' ', pos);
        if (field == 23) {
            const unsigned long long v = std::strtoull(text.c_str() + pos, nullptr, 10);
            return v > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(v);
        }
        if (end == std::string::npos) break;
        pos = end;
    }
    return 0;
}

int ZOR_set_command(const char* line) {
    const std::string_view s = view(line);
    if (istarts(s, "set")) {
        // "%*s %[^= ]%*[= ]%n": skip the first word, take the name up to a
        // blank or "=", skip the run of blanks and "=", the rest is the value.
        std::size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != '=' && s[j] != ' ') ++j;
        if (j > i) {
            const std::string name(s.substr(i, j - i));
            while (j < s.size() && (s[j] == '=' || s[j] == ' ')) ++j;
            const std::string value(s.substr(j));
            RES_put(name.c_str(), value.c_str());
        } else {
            MESS_print(M_MESS & M_SUB_D, "Set resources\n");
            RES_list();
            MESS_print(M_MESS & M_SUB_D, "\n");
        }
        return 1;
    }
    if (istarts(s, "exit") && state().exit_as_answer == 0) ZOR_exit(0);
    return 0;
}

char* ZOR_promptl(const char* prompt, char* dest) {
    const bool owned = dest == nullptr;
    if (owned) {
        dest = static_cast<char*>(std::malloc(81));
        if (dest == nullptr) return nullptr;
    }
    const bool ok = prompt_loop(prompt, [&](const std::string& line) {
        const std::string w = first_word(line, 19);
        if (w.empty()) return false;
        copy_bounded(dest, 20, w);
        return true;
    });
    if (!ok) {
        if (owned) std::free(dest);
        return nullptr;
    }
    return dest;
}

char* ZOR_prompts(const char* prompt, char* dest, int length) {
    if (length <= 1) length = 2;
    const bool owned = dest == nullptr;
    if (owned) {
        dest = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
        if (dest == nullptr) return nullptr;
    }
    const std::size_t width = static_cast<std::size_t>(length - 1);
    const bool ok = prompt_loop(prompt, [&](const std::string& line) {
        const std::string w = first_word(line, width);
        if (w.empty()) return false;
        copy_bounded(dest, width + 1, w);
        return true;
    });
    if (!ok) {
        if (owned) std::free(dest);
        return nullptr;
    }
    return dest;
}

float ZOR_promptf(const char* prompt) {
    float value = 0.0f;
    prompt_loop(prompt, [&](const std::string& line) {
        value = 0.0f;
        const char* b = line.c_str();
        char* end = nullptr;
        const float v = std::strtof(b, &end);
        if (end == b) return false;
        value = v;
        return true;
    });
    return value;
}

int ZOR_promptd(const char* prompt) {
    int value = 0;
    prompt_loop(prompt, [&](const std::string& line) {
        value = 0;
        const char* b = line.c_str();
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(b, &end, 10);
        if (end == b) return false;
        value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
        return true;
    });
    return value;
}

}  // extern "C"

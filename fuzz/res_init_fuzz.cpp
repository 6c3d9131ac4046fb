// Fuzz target: command start-up (RES_init) on arbitrary argument vectors.
// The first byte picks the command's key lists; the rest, split at NUL
// bytes, is the argument vector. The search list names a scratch directory
// that holds a file of every type (regular, empty, directory, FIFOs without
// writer, links to endless devices, a socket, dangling and looping links).
// The list names the endless ones only inside directories, where they must
// be refused (a FIFO or device read there would hang the run, which the
// fuzzer reports as a time-out); named by the user they are read like
// standard input, so inputs naming them with "-df" are skipped.
// The run is otherwise kept harmless: standard input is /dev/null, and
// inputs that could name message files, commands, loop windows or paths
// outside the scratch directory are skipped. Checks that every stored text
// is terminated and that the description table keeps its bound.
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "def_read_priv.h"
#include "fuzz_support.h"
#include "mess_priv.h"
#include "resrc_priv.h"
#include "zor.h"
#include "zorresrc.h"

extern char** environ;

namespace {

const res_type kQueryKeys[] = {RES_help, RES_batch, RES_message, RES_file_path, RES_input,
                               RES_output, RES_parameter, RES_null};
const res_type kQueryPos[] = {RES_command, RES_null};
const res_type kPlotKeys[] = {RES_table, RES_icon, RES_hour, RES_draw, RES_device, RES_plot_type,
                              RES_file_param, RES_grid_type, RES_con_interval, RES_background,
                              RES_in_file, RES_in_files, RES_input, RES_inputg, RES_name_conv,
                              RES_age, RES_null};
const res_type kFilePos[] = {RES_filename, RES_filenames, RES_values, RES_null};

// Every key, so that the table overflows its 74 entries.
std::vector<res_type> all_keys() {
    std::vector<res_type> v;
    for (int k = 1; k < RES_num_keys; ++k) v.push_back(static_cast<res_type>(k));
    v.push_back(RES_null);
    return v;
}

void write_file(const char* name, const char* text) {
    FILE* f = std::fopen(name, "w");
    if (f == nullptr) std::abort();
    std::fputs(text, f);
    std::fclose(f);
}

// One file of every type the search list may meet, by a name without "/".
// The search list names them all, the current directory last.
constexpr const char* kSearchList =
    "reg:empty:dir:dirfifo:dirzero:null:sock:dangling:loop:noperm:.";

void make_files() {
    write_file("reg", "DEF t\nIF t\n*background: black\nEND\n*title: \"a b\"\n");
    write_file("empty", "");
    write_file(".zordef", "*color_text: red\n");
    if (mkdir("dir", 0755) != 0 || mkdir("dirfifo", 0755) != 0 || mkdir("dirzero", 0755) != 0) std::abort();
    write_file("dir/zor.cfg", "*background: blue\n");
    if (mkfifo("dirfifo/zor.cfg", 0644) != 0 || mkfifo("fifo", 0644) != 0) std::abort();
    if (symlink("/dev/zero", "dirzero/.zordef") != 0 || symlink("/dev/zero", "zero") != 0 ||
        symlink("/dev/urandom", "urandom") != 0 || symlink("/dev/null", "null") != 0 ||
        symlink("missing", "dangling") != 0 || symlink("loop", "loop") != 0)
        std::abort();
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "sock");
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    close(s);
    write_file("noperm", "*background: hidden\n");
    chmod("noperm", 0);
}

void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string& dir = zor::fuzz::enter_scratch_dir();
    make_files();
    std::vector<std::string> names;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "zor", 3) == 0) names.emplace_back(*e, std::strcspn(*e, "="));
    for (const auto& n : names) unsetenv(n.c_str());
    setenv("zordefault", kSearchList, 1);
    setenv("HOME", dir.c_str(), 1);
    if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
}

bool ieq_at(std::string_view w, std::size_t at, const char* lit) {
    const std::size_t n = std::strlen(lit);
    if (at + n > w.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(w[at + i])) != lit[i]) return false;
    return true;
}

// A message setting item that names a file begins, after at most one
// character, with "fi"; items start a word or follow "=" or ",".
bool names_message_file(std::string_view w) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (i != 0 && w[i - 1] != '=' && w[i - 1] != ',') continue;
        if (ieq_at(w, i, "fi") || ieq_at(w, i + 1, "fi")) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    setup_once();

    std::vector<std::string> words(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back().push_back(static_cast<char>(data[i]));
    }
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    bool sets_search_list = false;
    for (const auto& w : words) {
        if (names_message_file(w)) return 0;
        if (w.size() >= 2 && w[0] == '-' && w[1] == 'd') sets_search_list = true;
    }
    if (sets_search_list && all.find_first_of("/#|~") != std::string_view::npos) return 0;
    // A FIFO or an endless device that the user names is read as standard
    // input is (waiting for a writer, or up to the size bound): a slow run,
    // not a finding. Found in a directory they are still refused.
    if (sets_search_list && (all.find("fifo") != std::string_view::npos ||
                             all.find("zero") != std::string_view::npos ||
                             all.find("urandom") != std::string_view::npos))
        return 0;

    zor::res::reset_store();
    zor::res::reset_flags();
    zor::detail::def_read_reset();
    zor::detail::mess_reset();
    MESS_set(10, 0);  // start quiet; "-me" in the input may change it

    static const std::vector<res_type> kAll = all_keys();
    const res_type* keys = kQueryKeys;
    const res_type* pos = kQueryPos;
    switch (data[0] & 3) {
        case 1: keys = kPlotKeys; pos = kFilePos; break;
        case 2: keys = kAll.data(); pos = kFilePos; break;
        case 3: keys = nullptr; pos = nullptr; break;
        default: break;
    }
    std::vector<const char*> argv;
    argv.push_back("/fuzz/bin/prog");
    for (const auto& w : words) argv.push_back(w.c_str());
    const int argc = (data[0] & 4) ? 1 : static_cast<int>(argv.size());

    if (std::getenv("zortz") != nullptr) unsetenv("zortz");
    if (RES_init(argc, argv.data(), keys, pos) != 1) std::abort();

    int described = 0;
    if (const RES_defobj* t = zor::res::init_table())
        while (t[described].def != nullptr) ++described;
    if (described > RES_MAX_DEFOBJ - 1) std::abort();
    for (res_obj* p = RES_get_root()->next; p != nullptr; p = p->next) {
        if (p->name == nullptr) std::abort();
        volatile std::size_t n = std::strlen(p->name) + (p->data ? std::strlen(p->data) : 0);
        (void)n;
        if (RES_get(p->name) == nullptr) std::abort();
    }
    // Every stored text through the conversions that touch only memory and
    // the run flags; text outputs must stay inside their room.
    static const DEF_convert kSafe[] = {CV_bool, CV_int, CV_short, CV_long, CV_float, CV_color,
                                        CV_string, CV_strcpy, CV_path, CV_hour, CV_file_param,
                                        CV_plot_type, CV_draw, CV_device, CV_batch, CV_help};
    for (res_obj* p = RES_get_root()->next; p != nullptr; p = p->next) {
        for (DEF_convert cvt : kSafe) {
            union {
                int i;
                short s;
                long l;
                float f;
                char* text;
            } out{};
            char buf[RES_STRCPY_LEN + 1];
            buf[RES_STRCPY_LEN] = '\x5a';
            void* dest = cvt == CV_strcpy ? static_cast<void*>(buf) : static_cast<void*>(&out);
            RES_conv_data(p->data, dest, cvt);
            if (buf[RES_STRCPY_LEN] != '\x5a') std::abort();
            // A path is a new buffer, except the shared empty text for "none".
            if (cvt == CV_path && out.text != nullptr && strcasecmp(p->data, "none") != 0)
                std::free(out.text);
        }
    }
    int count = 0;
    char** items = nullptr;
    RES_getvals("command", &count, &items);
    free_parsed_array(count, items);
    char prog[RES_PROGNAME_LEN];
    RES_get_progname(prog);
    return 0;
}

// The resource decoding against a real loop window: the zor_loopwin program
// serves resources from a file over a private queue (or a loopback port),
// and the tests read its request log.  Every window is stopped and its queue
// removed by a keeper, also when a test fails.
#include "zor.h"
#include "zorresrc.h"
#include "mess_priv.h"
#include "mqueue_priv.h"
#include "resrc_priv.h"

#include <gtest/gtest.h>

#include "support.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using zor::test::ChildResult;
using zor::test::run_child;
using zor::test::wait_child;

// Gives each test process its own run of 100 queue keys above a fixed base, so parallel test runs
// do not meet on one queue: pid 123456 adds 23456 * 100 = 2345600. The largest band, 99999 * 100,
// still stays below the 0x4F000000 base that free_real_number uses.
int key_band() { return 0x4E000000 + (getpid() % 100000) * 100; }

// Binds to loopback port 0, so the system picks a free port, then reads that port back before
// closing the socket. Gives -1 when the bind or the read-back fails.
int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = -1;
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// A temporary directory, removed with everything in it.
struct TempDir {
    // Stays empty when mkdtemp fails; SetUp asserts on that, and the destructor then removes
    // nothing.
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/loopwin_XXXXXX";
        if (mkdtemp(tmpl) != nullptr) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// One running zor_loopwin.  Stopped (SIGTERM, then SIGKILL) and its queue
// removed on destruction.
class LoopWindow {
public:
    // The zor_loopwin command line is built from these fields. The window's queue key is offset +
    // number, and the log file receives one request per line.
    struct Options {
        int number = 0;
        int offset = 0;
        bool socket = false;
        std::string mode = "answer";
        fs::path resources;
        fs::path log;
    };
    // Starts the window with its stdout on a pipe and waits for its first line. Only an exact
    // "ready\n" sets ready_. If the pipe or fork fails, or execv fails in the child, pid_ or the
    // line stays unset and ready() is false.
    explicit LoopWindow(const Options& o) : opts_(o) {
        int out[2];
        if (pipe(out) != 0) return;
        const std::string tool = std::string(ZOR_TOOLS_DIR) + "/zor_loopwin";
        std::vector<std::string> args = {tool, "-o", std::to_string(o.offset), "-m", o.mode,
                                         "-l", o.log.string(), "-t", "60"};
        if (o.socket) args.push_back("-s");
        args.push_back(std::to_string(o.number));
        args.push_back(o.resources.string());
        pid_ = fork();
        if (pid_ == 0) {
            // The window writes its ready line to stdout, which now feeds the parent's pipe.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // _exit rather than exit, so the forked copy of the test process runs no atexit
            // handlers or gtest teardown.
            _exit(127);
        }
        // The parent must drop its write end, or read_line would never see end of file when a
        // failed child exits.
        close(out[1]);
        if (pid_ > 0) ready_ = read_line(out[0]) == "ready\n";
        close(out[0]);
    }
    // Stops a started window and waits for it for at most 5 seconds. Then it removes the queue at
    // key offset + number, even when the test failed partway.
    ~LoopWindow() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            wait_child(pid_, 5);
        }
        if (!opts_.socket) {
            // Flag 0 only looks up an existing queue, so this never creates one just to delete it.
            const int id = msgget(opts_.offset + opts_.number, 0);
            if (id >= 0) msgctl(id, IPC_RMID, nullptr);
        }
    }
    LoopWindow(const LoopWindow&) = delete;
    LoopWindow& operator=(const LoopWindow&) = delete;

    bool ready() const { return ready_; }
    // The requests the window received, one "conn text" per line.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::ifstream in(opts_.log);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

private:
    // Reads one byte at a time, polling in 100 ms slices, for at most 10 seconds in total. It
    // returns early at the newline or at end of file, so a window that dies gives back a partial
    // or empty line.
    static std::string read_line(int fd) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end && (line.empty() || line.back() != '\n')) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(fd, &c, 1) != 1) break;
            line.push_back(c);
        }
        return line;
    }
    Options opts_;
    // Stays -1 when fork failed or the pipe could not be made; the destructor then signals
    // nothing.
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Counts the calls to the time-out handler installed with MQ_timeout_func. SetUp sets it to 0, and
// tests compare exact counts.
volatile std::sig_atomic_t g_alarms = 0;
void note_alarm(int) { g_alarms = g_alarms + 1; }

// The resources the decoding describes in these tests.
RES_defobj g_table[] = {
    {"color_map", "zorclrmap", "com", CV_string, nullptr, nullptr},
    {"label", "zorlabel", "la", CV_string, nullptr, nullptr},
    {"title", "zortitle", "ti", CV_string, nullptr, nullptr},
    {nullptr, nullptr, nullptr, CV_none, nullptr, nullptr},
};

// Lets EXPECT_EQ compare a possibly null resource value as text.
std::string text_or_null(const char* s) { return s ? std::string(s) : std::string("(null)"); }

class LoopWinTest : public ::testing::Test {
protected:
    // Resets all shared library state before each test. MQ_offset(band) makes this process's queue
    // numbers resolve to keys in its own band, the same offset that start hands to the window.
    void SetUp() override {
        ASSERT_FALSE(tmp.path.empty());
        // Values from the environment would hide what the window sent.
        for (const char* v : {"zordefault", "zorclrmap", "zorcolor_map", "zorlabel", "zortitle",
                              "zorbackground", "zorback"})
            unsetenv(v);
        // The queue, resource store, resource flags and message settings persist between tests;
        // without these resets one test's values would leak into the next.
        zor::mq::reset_for_tests();
        zor::res::reset_store();
        zor::res::reset_flags();
        zor::detail::mess_reset();
        band = key_band();
        MQ_offset(band);
        g_alarms = 0;
    }
    void TearDown() override {
        zor::mq::reset_for_tests();
        zor::res::reset_store();
        zor::detail::mess_reset();
    }

    // A window on a free queue number, holding the given resource lines.
    std::unique_ptr<LoopWindow> start(const std::string& lines, const std::string& mode = "answer") {
        LoopWindow::Options o;
        // Free number at or above 1. With the band offset, the window's key is band + number.
        o.number = MQ_find(1);
        o.offset = band;
        o.mode = mode;
        o.resources = tmp.path / "window.res";
        // A log named after the number, so two windows in one test do not write to the same file.
        o.log = tmp.path / ("window" + std::to_string(o.number) + ".log");
        std::ofstream(o.resources) << lines;
        // window_entry reads this to build the "#number" list entry.
        number = o.number;
        auto w = std::make_unique<LoopWindow>(o);
        // EXPECT, not ASSERT, so a failed start still returns the window for its keeper to clean
        // up; callers assert ready() themselves.
        EXPECT_TRUE(w->ready()) << "zor_loopwin did not start";
        return w;
    }

    // Runs the decoding with these arguments after the program name.
    void decode(std::vector<std::string> args) {
        // RES_decode expects the program name in argv[0], as in a real main.
        args.insert(args.begin(), "loopwin");
        // The copy stays in a member because argv points into its strings, and those must outlive
        // the call.
        argv_store = args;
        argv.clear();
        for (auto& a : argv_store) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        // The count excludes the trailing null pointer.
        RES_decode("loopwin", "Zor", static_cast<int>(argv_store.size()), argv.data(), g_table);
    }

    std::string df(const std::string& list) const { return "-df=" + list; }
    std::string window_entry() const { return "#" + std::to_string(number); }

    TempDir tmp;
    int band = 0;
    int number = -1;
    std::vector<std::string> argv_store;
    std::vector<const char*> argv;
    std::vector<std::string> args_for_table;  // kept: the store refers to the command line
};

// The log shows the expected exchange: one connect, then a query for each table entry in table
// order, even title, which the window lacks. After that comes a quit. Connection id 3 is the first
// id the window hands out.
TEST_F(LoopWinTest, WindowValuesAreStored) {
    auto w = start("color_map red\nlabel first\nlabel second\n");
    ASSERT_TRUE(w->ready());
    decode({df(window_entry())});
    EXPECT_EQ("red", text_or_null(RES_get("color_map")));
    // The window's file holds two label lines; the later one wins.
    EXPECT_EQ("second", text_or_null(RES_get("label"))) << "a later value line replaces an earlier one";
    EXPECT_EQ(nullptr, RES_get("title"));
    const std::vector<std::string> want = {
        "3 connect", "3 query res color_map", "3 query res label", "3 query res title", "3 quit",
    };
    EXPECT_EQ(want, w->requests());
}

// A message setting that a window sends is applied like one from a
// defaults file: a message file naming a command is refused.
TEST_F(LoopWinTest, WindowValuesNeverRunCommands) {
    const std::string marker = (tmp.path / "ran").string();
    // A value that, taken as a message file, would run a shell command creating the marker file.
    auto w = start("message fi=|touch " + marker + ",warn\n");
    ASSERT_TRUE(w->ready());
    RES_defobj table[] = {
        {"message", "zormess", "me", CV_mess, nullptr, nullptr},
        {nullptr, nullptr, nullptr, CV_none, nullptr, nullptr},
    };
    // The arguments are held in a member, not a local, because the store keeps pointers into the
    // command line, as the member's own comment says.
    args_for_table = {"loopwin", df(window_entry())};
    std::vector<const char*> v;
    for (auto& a : args_for_table) v.push_back(a.c_str());
    testing::internal::CaptureStderr();
    RES_decode("loopwin", "Zor", static_cast<int>(v.size()), v.data(), table);
    EXPECT_EQ("MESS_set_str: a message file from a defaults file may not be a command: |touch " + marker + "\n",
              testing::internal::GetCapturedStderr());
    // Drops the message setting so the refused value does not reach later tests.
    zor::detail::mess_reset();
    // The marker's absence shows that no command ran.
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LoopWinTest, WindowThatLacksAValueIsToldTheFileValue) {
    // In bang mode the window's own label line does not come back as the value. The file's values
    // fill both resources, and each one the file supplied is sent to the window with "set res";
    // title, which nothing supplied, is not.
    auto w = start("label from-window\n", "bang");
    ASSERT_TRUE(w->ready());
    const fs::path file = tmp.path / "defaults";
    std::ofstream(file) << "*color_map: blue\n*label: filelabel\n";
    // The file comes first in the list, the window second.
    decode({df(file.string() + ":" + window_entry())});
    EXPECT_EQ("blue", text_or_null(RES_get("color_map")));
    EXPECT_EQ("filelabel", text_or_null(RES_get("label")));
    const std::vector<std::string> want = {
        "3 connect",
        "3 query res color_map",
        "3 query res label",
        "3 query res title",
        "3 set res color_map blue",
        "3 set res label filelabel",
        "3 quit",
    };
    EXPECT_EQ(want, w->requests());
}

// The file comes before the window, so the window's color_map wins over the file's. A command-line
// -la then beats both sources.
TEST_F(LoopWinTest, WindowValueBeatsAnEarlierFileAndCommandLineBeatsBoth) {
    auto w = start("color_map red\nlabel winlabel\n");
    ASSERT_TRUE(w->ready());
    const fs::path file = tmp.path / "defaults";
    std::ofstream(file) << "*color_map: blue\n*label: filelabel\n";
    decode({df(file.string() + ":" + window_entry()), "-la=cmdlabel", "-ti"});
    EXPECT_EQ("red", text_or_null(RES_get("color_map")));
    EXPECT_EQ("cmdlabel", text_or_null(RES_get("label")));
    // No set is sent for color_map, since the window already had it. Only values taken from the
    // command line are sent back.
    const std::vector<std::string> want = {
        "3 connect",
        "3 query res color_map",
        "3 query res label",
        "3 query res title",
        "3 set res label cmdlabel",
        "3 set res title ",  // an option without a value sends an empty one
        "3 quit",
    };
    EXPECT_EQ(want, w->requests());
}

TEST_F(LoopWinTest, QuitFreesTheConnectionForTheNextCommand) {
    auto w = start("color_map red\n");
    ASSERT_TRUE(w->ready());
    // Two decodes against one window; each ends with a quit, so the second can connect again.
    for (int run = 0; run < 2; ++run) {
        // Clears the first run's value, so the second "red" must again come from the window.
        zor::res::reset_store();
        decode({df(window_entry())});
        EXPECT_EQ("red", text_or_null(RES_get("color_map")));
    }
    const auto req = w->requests();
    // Five requests per run: connect, three queries and quit.
    ASSERT_EQ(10u, req.size());
    EXPECT_EQ("3 connect", req[5]) << "the id given back by quit is given again";
    EXPECT_EQ("3 quit", req[9]);
}

TEST_F(LoopWinTest, MissingWindowIsReportedAndSkipped) {
    // No window is started, so no queue exists behind this number.
    const int free_number = MQ_find(1);
    const fs::path file = tmp.path / "defaults";
    std::ofstream(file) << "*color_map: blue\n";
    testing::internal::CaptureStderr();
    number = free_number;
    // The window is listed first, so this shows that a missing window does not stop the file after
    // it from being read.
    decode({df(window_entry() + ":" + file.string())});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("ZORloop window: " + std::to_string(free_number) +
                  " not running or no message queue exists\n",
              err);
    EXPECT_EQ("blue", text_or_null(RES_get("color_map")));
}

TEST_F(LoopWinTest, FullWindowIsReportedAsUnableToConnect) {
    auto w = start("color_map red\n");
    ASSERT_TRUE(w->ready());
    // Nineteen clients hold every connection id.
    MQ_timeout(5);
    MQ_timeout_func(note_alarm);
    const int qid = MQ_open(number);
    ASSERT_GE(qid, 0);
    // This process takes every id itself; the ids run from 3 in order.
    for (int i = 0; i < MQ_MAXCONN; ++i) ASSERT_EQ(3 + i, MQ_connect(qid));
    ASSERT_EQ(0, g_alarms);
    // A short time-out, so the decode's refused connect waits out just one alarm.
    MQ_timeout(1);
    testing::internal::CaptureStderr();
    decode({df(window_entry())});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("ZORloop window: " + std::to_string(number) + " unable to connect\n", err);
    EXPECT_EQ(1, g_alarms);
    EXPECT_EQ(nullptr, RES_get("color_map"));
    const auto req = w->requests();
    // The log holds MQ_MAXCONN held connects plus the decode's refused one, which is logged with
    // id -1.
    ASSERT_EQ(20u, req.size());
    EXPECT_EQ("-1 connect", req.back()) << "the 20th request got no id";
}

TEST_F(LoopWinTest, TwentiethClientEndsWithStatus7WithoutAHandler) {
    auto w = start("color_map red\n");
    ASSERT_TRUE(w->ready());
    MQ_timeout(5);
    MQ_timeout_func(note_alarm);
    const int qid = MQ_open(number);
    ASSERT_GE(qid, 0);
    for (int i = 0; i < MQ_MAXCONN; ++i) ASSERT_EQ(3 + i, MQ_connect(qid));
    // Without a handler, a time-out ends the whole program. The decode therefore runs in a child
    // under run_child, bounded to 15 seconds, so the test process survives.
    MQ_timeout_func(nullptr);
    const ChildResult child = run_child(
        [&] {
            MQ_timeout(1);
            decode({df(window_entry())});  // the alarm ends the program
        },
        15);
    // A status of -1 means the child did not stop within the bound.
    ASSERT_NE(-1, child.status) << "the client did not stop";
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(7, WEXITSTATUS(child.status));
    EXPECT_EQ("Queue not responding!!\n", child.err);
}

TEST_F(LoopWinTest, WindowThatIsNotRunningIsReported) {
    auto w = start("color_map red\n", "notrunning");
    ASSERT_TRUE(w->ready());
    // The window answers the first query with -3 and closes the connection,
    // so every later wait ends at the (short) time-out.
    MQ_timeout(1);
    MQ_timeout_func(note_alarm);
    testing::internal::CaptureStderr();
    decode({df(window_entry())});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("ZORloop not running!\n", err);
    EXPECT_EQ(nullptr, RES_get("color_map"));
    EXPECT_EQ(3, g_alarms) << "label, title and quit each waited out the time-out";
}

// Replies without a value do not keep the command waiting: the window's
// answers have a deadline however many of them come, after which the
// window counts as not answering.
TEST_F(LoopWinTest, WindowThatKeepsAnsweringWithoutValueIsGivenUp) {
    struct DecodeAlarm {
        // Shortens the per-resource deadline and restores 100 on scope exit, also when an ASSERT
        // below ends the test early.
        DecodeAlarm() { zor::res::set_decode_alarm(1); }
        ~DecodeAlarm() { zor::res::set_decode_alarm(100); }
    } short_deadline;
    // In wait mode the window keeps replying without a value.
    auto w = start("color_map red\n", "wait");
    ASSERT_TRUE(w->ready());
    MQ_timeout(5);
    MQ_timeout_func(note_alarm);
    const std::string file = (tmp.path / "later.res").string();
    std::ofstream(file) << "*label: from_file\n";
    testing::internal::CaptureStderr();
    decode({df(window_entry() + ":" + file), "-ti=typed"});
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // Once the deadline passes, the window is dropped without any further time-outs against it.
    EXPECT_EQ(1, g_alarms) << "the handler ran once, and the window was given up";
    EXPECT_EQ(nullptr, RES_get("color_map"));
    // The file after the window in the list, and the command line, are still applied.
    EXPECT_EQ("from_file", text_or_null(RES_get("label"))) << "the list goes on after the window";
    EXPECT_EQ("typed", text_or_null(RES_get("title")));
    const auto req = w->requests();
    EXPECT_TRUE(std::none_of(req.begin(), req.end(), [](const std::string& r) {
        return r.find("set res") != std::string::npos || r.find("quit") != std::string::npos;
    })) << "nothing more is sent to a window given up";

    // Without a handler of its own, the program stops as on any time-out.
    MQ_timeout_func(nullptr);
    // The same window again, now with no handler installed, in a bounded child process.
    const ChildResult child = run_child([&] { decode({df(window_entry())}); }, 15);
    ASSERT_NE(-1, child.status) << "the client did not stop";
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(7, WEXITSTATUS(child.status));
    EXPECT_EQ("Queue not responding!!\n", child.err);
}

// The time is per resource: a healthy window whose answers together take
// longer than one resource's time is not given up.
TEST_F(LoopWinTest, EachResourceHasItsOwnTime) {
    // Same one-second deadline as above, restored on scope exit.
    struct DecodeAlarm {
        DecodeAlarm() { zor::res::set_decode_alarm(1); }
        ~DecodeAlarm() { zor::res::set_decode_alarm(100); }
    } short_time;
    // Each answer takes 400 ms, so the exchange as a whole runs past one second, yet no single
    // resource waits that long.
    auto w = start("color_map red\nlabel late\n", "slow");  // one answer every 400 ms
    ASSERT_TRUE(w->ready());
    MQ_timeout(5);
    MQ_timeout_func(note_alarm);
    testing::internal::CaptureStderr();
    decode({df(window_entry())});
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // No time-out fired, and both values arrived.
    EXPECT_EQ(0, g_alarms);
    EXPECT_EQ("red", text_or_null(RES_get("color_map")));
    EXPECT_EQ("late", text_or_null(RES_get("label")));
    const auto req = w->requests();
    ASSERT_FALSE(req.empty());
    EXPECT_EQ("3 quit", req.back());
}

TEST_F(LoopWinTest, SocketTransportCarriesTheSameConversation) {
    const int port = free_port();
    ASSERT_GT(port, 0);
    constexpr int kNumber = 5;
    LoopWindow::Options o;
    o.number = kNumber;
    // With this offset, offset + number equals the port, so the same number reaches the port over
    // the socket transport.
    o.offset = port - kNumber;
    o.socket = true;
    o.mode = "bang";
    o.resources = tmp.path / "window.res";
    o.log = tmp.path / "socket.log";
    // The window holds no resource lines.
    std::ofstream(o.resources) << "\n";
    LoopWindow w(o);
    ASSERT_TRUE(w.ready());
    // Switches the client to the socket transport. The offset below must match the window's, so
    // the client computes the same port.
    MQ_settype(1);
    MQ_offset(port - kNumber);
    number = kNumber;
    const fs::path file = tmp.path / "defaults";
    std::ofstream(file) << "*color_map: blue\n";
    decode({df(file.string() + ":" + window_entry()), "-la=cmd"});
    EXPECT_EQ("blue", text_or_null(RES_get("color_map")));
    EXPECT_EQ("cmd", text_or_null(RES_get("label")));
    // The same exchange as WindowThatLacksAValueIsToldTheFileValue: three queries, then sets for
    // the file and command-line values, then quit.
    const std::vector<std::string> want = {
        "3 connect",
        "3 query res color_map",
        "3 query res label",
        "3 query res title",
        "3 set res color_map blue",
        "3 set res label cmd",
        "3 quit",
    };
    EXPECT_EQ(want, w.requests());
}

TEST_F(LoopWinTest, ResInitTakesValuesFromTheWindow) {
    auto w = start("background black\n");
    ASSERT_TRUE(w->ready());
    const std::string opt = df(window_entry());
    // argc is 2; the trailing null pointer is not counted.
    const char* args[] = {"loopwin", opt.c_str(), nullptr};
    // Both lists end with RES_null. The positional list is empty.
    const res_type keys[] = {RES_background, RES_null};
    const res_type pos[] = {RES_null};
    RES_init(2, args, keys, pos);
    EXPECT_EQ("black", text_or_null(RES_get("background")));
    const auto req = w->requests();
    ASSERT_FALSE(req.empty());
    EXPECT_NE(std::find(req.begin(), req.end(), "3 query res background"), req.end());
    EXPECT_EQ("3 quit", req.back());
}

// ---------------------------------------------------------------- zordef

struct ZordefRun {
    // Stays -1 when fork fails or the child does not stop within run_zordef's bound.
    int status = -1;
    std::string out, err;
};

// Runs zordef in dir with the arguments and extra environment; bounded wait.
ZordefRun run_zordef(const fs::path& dir, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env) {
    // Runs the zordef program in a child with its stdout and stderr captured to files in dir. Exit
    // status 126 marks a failed chdir or redirect, and 127 a failed execv. The captured files are
    // read only after the wait.
    ZordefRun run;
    const fs::path out = dir / "zordef.out";
    const fs::path err = dir / "zordef.err";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        // The environment is changed only in the child, so the test process keeps its own.
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        std::vector<std::string> all = {ZORDEF_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return run;
    // Waits at most 30 seconds.
    run.status = wait_child(pid, 30);
    std::ifstream o(out), e(err);
    run.out.assign(std::istreambuf_iterator<char>(o), {});
    run.err.assign(std::istreambuf_iterator<char>(e), {});
    return run;
}

// zordef runs with the key offset 0, so its windows need real free keys.
int free_real_number() {
    // Offset 0 holds for this process until the next SetUp resets it. The window, started with
    // offset 0 too, then sits on the key equal to its number.
    MQ_offset(0);
    return MQ_find(0x4F000000 + (getpid() % 100000) * 100);
}

TEST_F(LoopWinTest, ZordefTakesItsOwnSettingsFromTheWindowButReportsOnlyFiles) {
    LoopWindow::Options o;
    o.number = free_real_number();
    ASSERT_GT(o.number, 0);
    o.offset = 0;
    o.resources = tmp.path / "window.res";
    o.log = tmp.path / "zordef.log";
    // "output full" is one of zordef's own settings; background is the value it will print.
    std::ofstream(o.resources) << "output full\nbackground white\n";
    LoopWindow w(o);
    ASSERT_TRUE(w.ready());
    const std::string entry = "#" + std::to_string(o.number);
    // The environment supplies black for background, while the window holds white.
    const ZordefRun run = run_zordef(tmp.path, {"-df", entry, "background"}, {{"zorback", "black"}});
    ASSERT_NE(-1, run.status) << "zordef did not stop";
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(0, WEXITSTATUS(run.status));
    // "output" came from the window; the queried value only from the environment.
    EXPECT_EQ("*background: black\n", run.out);
    EXPECT_EQ("", run.err);
    const auto req = w.requests();
    ASSERT_FALSE(req.empty());
    EXPECT_EQ("3 connect", req.front());
    EXPECT_NE(std::find(req.begin(), req.end(), "3 query res output"), req.end());
    EXPECT_EQ("3 quit", req.back());
}

TEST_F(LoopWinTest, ZordefWarnsWhenTheWindowIsNotRunning) {
    const int free_number = free_real_number();
    ASSERT_GT(free_number, 0);
    const std::string n = std::to_string(free_number);
    const ZordefRun run = run_zordef(tmp.path, {"-df", "#" + n, "background"}, {{"zorback", "black"}});
    ASSERT_NE(-1, run.status);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(0, WEXITSTATUS(run.status));
    // Without the window's "output full" setting, the value prints bare rather than as a
    // "*background:" line.
    EXPECT_EQ("black\n", run.out);
    EXPECT_EQ("ZORloop window: " + n + " not running or no message queue exists\n", run.err);
}

}  // namespace

// zordef run the way a hostile user would: special files in the search list
// (FIFOs with and without a writer, endless devices), defaults files that try
// to run commands, closed and full standard descriptors, endless input and
// huge inputs. Every run has a time limit; status, standard output and
// standard error are checked. Each run is a child process with a scratch
// directory, a fixed environment and its descriptors set up before exec.

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using zor::test::TempDir;

constexpr int kTimeLimit = 60;  // seconds a run may take before it counts as hung

// What becomes of a standard descriptor of the child.
enum class Fd {
    pipe,    // read (stdout, stderr) or written and closed (stdin) by the test
    closed,  // closed before exec
    file,    // opened on the path given
    broken,  // a pipe whose reading end the test closed (stdout only)
};

struct Child {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    Fd in = Fd::file;  // standard input: /dev/null unless in_path says otherwise
    std::string in_path = "/dev/null";
    Fd out = Fd::pipe;
    std::string out_path;
    Fd err = Fd::pipe;
    bool ignore_sigpipe = false;
};

Child child(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    Child c;
    c.args = std::move(args);
    c.env = std::move(env);
    return c;
}

struct Outcome {
    int status = -1;        // exit status, 128 + signal, or -1 when it had to be killed
    bool hung = false;
    std::string out, err;   // what it wrote (at most kKept bytes of each)
};

constexpr std::size_t kKept = 1 << 20;

// Reads both pipes until they close or the time is up.
void drain(int out_fd, int err_fd, Outcome& o, std::chrono::steady_clock::time_point end) {
    pollfd p[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* dst[2] = {&o.out, &o.err};
    int open_fds = (out_fd >= 0) + (err_fd >= 0);
    while (open_fds > 0 && std::chrono::steady_clock::now() < end) {
        if (poll(p, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || (p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buf[65536];
            const ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n <= 0) {
                p[i].fd = -1;
                --open_fds;
            } else if (dst[i]->size() < kKept) {
                dst[i]->append(buf, static_cast<std::size_t>(n));
            }
        }
    }
}

Outcome run(const std::string& dir, const Child& s) {
    Outcome o;
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if ((s.out == Fd::pipe || s.out == Fd::broken) && pipe(out) != 0) return o;
    if (s.err == Fd::pipe && pipe(err) != 0) return o;
    if (s.out == Fd::broken) {
        close(out[0]);
        out[0] = -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        auto place = [](Fd how, int target, int pipe_end, const std::string& path, int flags) {
            if (how == Fd::closed) {
                close(target);
            } else if (how == Fd::file) {
                const int fd = open(path.c_str(), flags, 0644);
                if (fd < 0) _exit(125);
                if (fd != target) {
                    dup2(fd, target);
                    close(fd);
                }
            } else {
                dup2(pipe_end, target);
            }
        };
        place(s.in, 0, -1, s.in_path, O_RDONLY);
        place(s.out, 1, out[1], s.out_path, O_WRONLY | O_CREAT | O_TRUNC);
        place(s.err, 2, err[1], "", 0);
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd > 2) close(fd);
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (s.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> envs{"PATH=/usr/bin:/bin", "HOME=" + dir};
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = getenv(keep)) envs.push_back(std::string(keep) + "=" + v);
        for (const auto& [k, v] : s.env) envs.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all{ZORDEF_PATH};
        all.insert(all.end(), s.args.begin(), s.args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(ZORDEF_PATH, argv.data(), envp.data());
        _exit(127);
    }
    if (out[1] >= 0) close(out[1]);
    if (err[1] >= 0) close(err[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimit);
    drain(out[0], err[0], o, end);
    if (out[0] >= 0) close(out[0]);
    if (err[0] >= 0) close(err[0]);
    o.status = zor::test::wait_child(pid, static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                              end - std::chrono::steady_clock::now()).count()) + 1);
    if (o.status == -1) {
        o.hung = true;
    } else {
        o.status = WIFEXITED(o.status) ? WEXITSTATUS(o.status) : 128 + WTERMSIG(o.status);
    }
    return o;
}

// The other end of a FIFO, on a thread: writes text once a reader opens the
// FIFO, or (reader) takes everything a writer sends. finish() opens the far
// side without waiting, so a thread still waiting is let go. Its descriptor
// is never inherited by the command under test.
struct FifoEnd {
    std::string path;
    bool writer;
    std::string got;
    std::thread t;
    FifoEnd(std::string p, bool w, std::string text = {}) : path(std::move(p)), writer(w) {
        t = std::thread([this, text] {
            const int fd = open(path.c_str(), (writer ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
            if (fd < 0) return;
            if (writer) {
                [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
            } else {
                char buf[4096];
                for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
            }
            close(fd);
        });
    }
    void finish() {
        if (!t.joinable()) return;
        const int fd = open(path.c_str(), (writer ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC);
        // A reader waits for the end of the data; a writer must find a reader
        // until it has written.
        if (!writer && fd >= 0) close(fd);
        t.join();
        if (writer && fd >= 0) close(fd);
    }
    ~FifoEnd() { finish(); }
};

class ZordefHostile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path.empty());
        tmp.write(".zordef", "*background: black\n");
        ASSERT_EQ(0, mkfifo((tmp / "fifo").c_str(), 0644));
        ASSERT_EQ(0, mkdir((tmp / "dir").c_str(), 0755));
        ASSERT_EQ(0, mkfifo((tmp / "dir/zor.cfg").c_str(), 0644));
    }
    Outcome go(const Child& s) {
        Outcome o = run(tmp.path, s);
        EXPECT_FALSE(o.hung) << "zordef did not end within " << kTimeLimit << " s";
        return o;
    }
    TempDir tmp;
};

struct Case {
    const char* name;
    Child setup;
    int status;
    const char* out;
    const char* err;
};

void check(const Case& c, const Outcome& o) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(o.hung);
    EXPECT_EQ(c.status, o.status);
    EXPECT_EQ(c.out, o.out);
    EXPECT_EQ(c.err, o.err);
}

// Special files that the user did not name never hang the start-up or the
// query: a FIFO found in a listed directory is refused with one warning. An
// endless device the user names is read as standard input is, up to the
// bound of one file, and the regular files around it are still read.
TEST_F(ZordefHostile, SpecialFilesAreRefusedOrBounded) {
    const std::string bound = "DEF_get: /dev/zero: more than 67108864 bytes; the rest is not read\n";
    const Case cases[] = {
        {"FIFO as zor.cfg of a listed directory", child({"-df", "dir:.zordef", "background"}), 0, "black\n",
         "DEF_open: not a regular file: dir/zor.cfg\n"},
        {"/dev/zero named by the user", child({"-df", "/dev/zero:.zordef", "background"}), 0, "black\n",
         bound.c_str()},
    };
    for (const Case& c : cases) check(c, go(c.setup));
    const Outcome o = go(child({"-df", "/dev/urandom", "background"}));
    EXPECT_EQ(0, o.status);
    EXPECT_NE(std::string::npos, o.err.find("DEF_get: /dev/urandom: more than 67108864 bytes; the rest is not read\n"))
        << o.err.substr(0, 2000);
}

// A FIFO the user names is read as a named pipe is: through -df or
// "zordefault" the defaults come from its writer, and a message file that
// is a FIFO carries the messages to its reader.
TEST_F(ZordefHostile, FifoTheUserNamesIsRead) {
    for (const Child& c : {child({"-df", "fifo:dir", "background"}), child({"background"}, {{"zordefault", "fifo"}})}) {
        FifoEnd writer(tmp / "fifo", true, "*background: red\n");
        const Outcome o = go(c);
        writer.finish();
        EXPECT_EQ(0, o.status);
        EXPECT_NE(std::string::npos, o.out.find("red")) << o.out;
        EXPECT_EQ(c.env.empty() ? "DEF_open: not a regular file: dir/zor.cfg\n" : "", o.err);
    }
    FifoEnd reader(tmp / "fifo", false);
    const Outcome o = go(child({"-me", "fi=fifo,print", "background"}));
    reader.finish();
    EXPECT_EQ(0, o.status);
    EXPECT_EQ("", o.out);
    EXPECT_EQ("", o.err);
    EXPECT_EQ("black\n", reader.got);
}

TEST_F(ZordefHostile, DefaultsFileInTheCurrentDirectoryMayBeADevice) {
    // "." is the first entry of the built-in list, and ".zordef" the only
    // file of the query's own scan.
    ASSERT_EQ(0, unlink((tmp / ".zordef").c_str()));
    ASSERT_EQ(0, symlink("/dev/urandom", (tmp / ".zordef").c_str()));
    const Outcome o = go(child({"background"}));
    EXPECT_EQ(0, o.status);
    EXPECT_EQ("", o.out);
    EXPECT_EQ("DEF_open: not a regular file: ./.zordef\nDEF_open: not a regular file: .zordef\n", o.err);
}

// A defaults file never makes a command run a program; the user's own
// settings still may, and the command waits for what it started.
TEST_F(ZordefHostile, DefaultsFilesCannotRunCommands) {
    tmp.write(".zordef", "*message: fi=|touch${IFS}ran\n*background: black\n");
    const Outcome o = go(child({"background"}));
    EXPECT_EQ(0, o.status);
    // The line is a message setting all the same: the level stays as it was.
    EXPECT_NE(std::string::npos, o.out.find("Value: *background: black\n"));
    EXPECT_EQ("MESS_set_str: a message file from a defaults file may not be a command: |touch${IFS}ran\n",
              o.err);
    EXPECT_FALSE(std::filesystem::exists(tmp / "ran"));

    tmp.write(".zordef", "*message: +fi=|touch${IFS}ran,warn\n*background: black\n");
    const Outcome plus = go(child({"-df", ".zordef", "background"}));
    EXPECT_EQ(0, plus.status);
    EXPECT_EQ("black\n", plus.out);
    EXPECT_EQ("MESS_set_str: a message file from a defaults file may not be a command: |touch${IFS}ran\n",
              plus.err);
    EXPECT_FALSE(std::filesystem::exists(tmp / "ran"));
}

TEST_F(ZordefHostile, PipeNamedByTheUserIsWaitedFor) {
    const Outcome o = go(child({"-me", "fi=|sleep 1; cat > piped,print", "background"}));
    EXPECT_EQ(0, o.status);
    EXPECT_EQ("", o.out);
    EXPECT_EQ("", o.err);
    // The command had ended (and written its file) when zordef did.
    EXPECT_EQ("black\n", zor::test::read_file(tmp / "piped"));
}

// Closed standard descriptors never let a file the command opens take their
// place; writes to them fail and are reported by the status.
TEST_F(ZordefHostile, ClosedStandardDescriptors) {
    Child closed_out = child({"-me", "+fi=log,warn", "background"});
    closed_out.out = Fd::closed;
    const Outcome o = go(closed_out);
    EXPECT_EQ(1, o.status);
    EXPECT_EQ("zordef: write error: Bad file descriptor\n", o.err);
    EXPECT_EQ("black\n", zor::test::read_file(tmp / "log")) << "each message once, whole";

    Child closed_in = child({"-ou", "full"});
    closed_in.in = Fd::closed;
    const Outcome in = go(closed_in);
    EXPECT_EQ(0, in.status);
    EXPECT_NE(std::string::npos, in.out.find("Enter the resource to query: "));
    EXPECT_NE(std::string::npos, in.out.find("*background: black"));

    Child closed_err = child({"-df", "dir:.zordef", "background"});
    closed_err.err = Fd::closed;
    const Outcome err = go(closed_err);
    EXPECT_EQ(1, err.status) << "the warning could not be written";
    EXPECT_EQ("black\n", err.out);
}

// Output that cannot be written is reported on standard error and makes
// the status non-zero.
TEST_F(ZordefHostile, LostOutputIsReported) {
    Child full = child({"background"});
    full.out = Fd::file;
    full.out_path = "/dev/full";
    Child broken = child({"background"});
    broken.out = Fd::broken;
    broken.ignore_sigpipe = true;
    const std::string long_name(10000, 'x');
    const Case cases[] = {
        {"standard output on /dev/full", full, 1, "", "zordef: write error: No space left on device\n"},
        {"broken pipe, SIGPIPE ignored", broken, 1, "", "zordef: write error: Broken pipe\n"},
        {"message file on /dev/full", child({"-me", "fi=/dev/full,warn", "background"}), 1, "",
         "MESS_print: cannot write message file /dev/full: No space left on device\n"},
        {"message file with a name too long", child({"-me", "fi=" + long_name, "background"}), 1, "",
         ""},  // checked below
    };
    for (const Case& c : cases) {
        const Outcome o = go(c.setup);
        if (std::string(c.name).find("too long") == std::string::npos) {
            check(c, o);
            continue;
        }
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1, o.status);
        EXPECT_EQ("", o.out);
        EXPECT_EQ("MESS_set_str: cannot open message file " + std::string(200, 'x') +
                      "...: File name too long\n",
                  o.err);
    }
}

// A prompt answer that never ends (standard input from /dev/zero) is taken
// as the end of input: zordef then reports every resource.
TEST_F(ZordefHostile, EndlessPromptLineEndsTheInput) {
    Child s = child({"-ou", "full"});
    s.in_path = "/dev/zero";
    const Outcome o = go(s);
    EXPECT_EQ(0, o.status);
    EXPECT_NE(std::string::npos, o.out.find("Enter the resource to query: "));
    EXPECT_NE(std::string::npos, o.out.find("*background: black\n"));
    EXPECT_EQ("ZOR_prompts: input line longer than 65536 bytes; taken as the end of input\n", o.err);
}

// What one file feeds the reader is bounded, and so is what it adds to the
// store; the lines that matter are still read.
TEST_F(ZordefHostile, HugeInputsAreBounded) {
    {
        std::ofstream f(tmp / "many", std::ios::binary);
        for (int i = 0; i < 150000; ++i) f << "*res" << i << ": value" << i << "\n";
        f << "*background: green\n";
    }
    const Outcome many = go(child({"-df", "many", "background"}));
    EXPECT_EQ(0, many.status);
    EXPECT_EQ("green\n", many.out);
    EXPECT_EQ("RES_decode: too many free resources in many; 100000 kept, the rest ignored\n", many.err);

    // A 1 GB file of NUL bytes (sparse: it takes no room) is read only so far.
    const int fd = open((tmp / "zeros").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, 1LL << 30));
    close(fd);
    const Outcome zeros = go(child({"-df", "zeros:.zordef", "background"}));
    EXPECT_EQ(0, zeros.status);
    EXPECT_EQ("black\n", zeros.out);
    EXPECT_EQ("DEF_get: zeros: more than 67108864 bytes; the rest is not read\n", zeros.err);
}

// Standard input named by the user is read, however endless, only so far.
TEST_F(ZordefHostile, EndlessStandardInputIsBounded) {
    Child zeros = child({"-df", "-:.zordef", "background"});
    zeros.in_path = "/dev/zero";
    const Outcome z = go(zeros);
    EXPECT_EQ(0, z.status);
    EXPECT_EQ("black\n", z.out);
    EXPECT_EQ("DEF_get: -: more than 67108864 bytes; the rest is not read\n", z.err);

    // Noise past the bound, the same on every run: bytes of a seeded
    // generator, without "*" so that no line can match every resource.
    {
        std::mt19937 gen(20261213);
        std::string noise_bytes(70u << 20, '\0');
        for (char& c : noise_bytes) {
            c = static_cast<char>(gen() & 0xFF);
            if (c == '*') c = '+';
        }
        std::ofstream(tmp / "noise", std::ios::binary) << noise_bytes;
    }
    Child noise = child({"-df", "-:.zordef", "background"});
    noise.in_path = tmp / "noise";
    const Outcome n = go(noise);
    EXPECT_EQ(0, n.status);
    EXPECT_EQ("black\n", n.out);
    // Five escaped warnings, the bound, and the count of the rest.
    EXPECT_LT(n.err.size(), 4096u);
    EXPECT_EQ(std::string::npos, n.err.find('\x1b'));
    EXPECT_NE(std::string::npos, n.err.find("DEF_get: -: more than 67108864 bytes; the rest is not read\n"));
    EXPECT_NE(std::string::npos, n.err.find(" more patterns longer than 39 characters skipped in -\n"));
}

TEST_F(ZordefHostile, ManyPositionalWords) {
    Child s;
    s.args = {"-ou", "full"};
    for (int i = 0; i < 100000; ++i) s.args.push_back("w");
    s.args[2] = "background";
    const Outcome o = go(s);
    EXPECT_EQ(0, o.status);
    EXPECT_EQ("*background: black\n", o.out);
    EXPECT_EQ("", o.err);
}

// Warnings never copy raw bytes from a file, and stop after a few.
TEST_F(ZordefHostile, WarningsAreEscapedAndCounted) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "*\x1b[2J\x1b]0;owned\x07" + std::string(40, char('a' + i)) + "\xff: v\n";
    text += "*background: red\n";
    tmp.write("bin", text);
    const Outcome o = go(child({"-df", "bin", "background"}));
    EXPECT_EQ(0, o.status);
    EXPECT_EQ("red\n", o.out);
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += "DEF_get: pattern longer than 39 characters skipped: *\\x1b[2j\\x1b]0;owned\\x07" +
                    std::string(40, char('a' + i)) + "\\xff\n";
    expected += "DEF_get: 7 more patterns longer than 39 characters skipped in bin\n";
    EXPECT_EQ(expected, o.err);
}

}  // namespace

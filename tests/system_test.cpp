// Process control, the background-process table, timing and the prompts
// with their "set" and "exit" escapes.
#include "zor.h"
#include "zorresrc.h"
#include "mess_priv.h"
#include "resrc_priv.h"
#include "system_priv.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include "support.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using zor::test::TempDir;
using Answers = zor::test::PromptInput;
using zor::test::read_file;

// Each test starts and ends with an empty process table and resource store; SetUp also clears
// state through zor::detail::mess_reset.
class System : public ::testing::Test {
protected:
    void SetUp() override {
        zor::system_priv::reset();
        zor::res::reset_store();
        zor::detail::mess_reset();
    }
    void TearDown() override {
        zor::system_priv::reset();
        zor::res::reset_store();
        // Collects children that have already ended, without blocking, so background runs leave no
        // zombies for the next test.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
    // A scratch directory per test, removed with its contents afterwards.
    TempDir dir;
};

TEST_F(System, VersionText) { EXPECT_STREQ("5.60.2-LINUX-X11", ZOR_version()); }

// ZOR_add_proc fills the lowest free slot and returns its index, or -1 when all are taken.
// ZOR_numproc reports the highest slot ever used plus one, so clearing slot 3 leaves it at 10.
TEST_F(System, ProcessTableFillsAndFrees) {
    EXPECT_EQ(0, ZOR_numproc());
    for (int i = 0; i < ZOR_MAX_PROC; ++i) EXPECT_EQ(i, ZOR_add_proc(1000 + i, "prog"));
    EXPECT_EQ(-1, ZOR_add_proc(2000, "prog"));
    EXPECT_EQ(10, ZOR_numproc());
    EXPECT_EQ(3, ZOR_proc(1003));
    EXPECT_EQ(-1, ZOR_proc(999));
    EXPECT_EQ(-1, ZOR_proc(-1));  // free slots hold -1; it names no process

    EXPECT_EQ(0, ZOR_clr_proc(3));
    EXPECT_EQ(-1, ZOR_proc_id(3));
    EXPECT_STREQ("", ZOR_proc_name(3));
    EXPECT_EQ(10, ZOR_numproc());  // never shrinks
    // The freed slot 3 is reused, and the name keeps its first 14 characters, "a_program_name".
    EXPECT_EQ(3, ZOR_add_proc(3000, "a_program_name_longer_than_14"));
    EXPECT_STREQ("a_program_name", ZOR_proc_name(3));
    EXPECT_EQ(0, ZOR_set_proc(3, 3001));
    EXPECT_EQ(3001, ZOR_proc_id(3));
}

// Out-of-range slots read as -1 and "", set and clear return -1, the check returns 0, and none of
// them changes the count.
TEST_F(System, ProcessTableRefusesSlotsOutsideIt) {
    for (int slot : {-1, ZOR_MAX_PROC, 1000}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(-1, ZOR_proc_id(slot));
        EXPECT_STREQ("", ZOR_proc_name(slot));
        EXPECT_EQ(-1, ZOR_set_proc(slot, 5));
        EXPECT_EQ(-1, ZOR_clr_proc(slot));
        EXPECT_EQ(0, ZOR_chk_proc(slot));
    }
    EXPECT_EQ(0, ZOR_numproc());
    // Setting slot 4 of an empty table is allowed and raises the count to 5, the slot plus one.
    EXPECT_EQ(0, ZOR_set_proc(4, 77));
    EXPECT_EQ(5, ZOR_numproc());
}

// ZOR_chk_proc returns 1 while the id names a live process, otherwise 0 and the slot is cleared; a
// free slot also gives 0.
TEST_F(System, CheckProcessProbesAndClearsGoneOnes) {
    EXPECT_EQ(0, ZOR_add_proc(ZOR_get_pid(), "self"));
    EXPECT_EQ(1, ZOR_chk_proc(0));

    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Reaped first, so the id no longer names any process when probed.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(1, ZOR_add_proc(child, "gone"));
    EXPECT_EQ(0, ZOR_chk_proc(1));
    EXPECT_EQ(-1, ZOR_proc_id(1));
    EXPECT_EQ(0, ZOR_chk_proc(2));  // a free slot
}

// A foreground run returns the program's exit status, -1 when a signal ended it, and 2 with a
// message naming the program when it cannot be started.
TEST_F(System, RunInForegroundGivesTheExitStatus) {
    char* const args3[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("exit 3"), nullptr};
    EXPECT_EQ(3, ZOR_run("sh", args3, environ, 0));
    char* const killed[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("kill -9 $$"), nullptr};
    EXPECT_EQ(-1, ZOR_run("sh", killed, environ, 0));  // a signal is no success

    char* const none[] = {const_cast<char*>("no_such_program_zq"), nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(2, ZOR_run("no_such_program_zq", none, environ, 0));
    EXPECT_EQ("Running no_such_program_zq: No such file or directory\n", testing::internal::GetCapturedStderr());
}

// The infile and outfile become the child's standard input and output, and env is its whole
// environment, so PATH must be given for sh to find cat.
TEST_F(System, RunRedirectsAndTakesTheEnvironment) {
    const std::string in = dir / "in.txt";
    const std::string out = dir / "out.txt";
    std::ofstream(in) << "hello\n";
    ZOR_set_infile(in.c_str());
    ZOR_set_outfile(out.c_str());
    char* const args[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                          const_cast<char*>("cat; echo \"$ZOR_RUN_TEST\""), nullptr};
    char* const env[] = {const_cast<char*>("ZOR_RUN_TEST=from env"), const_cast<char*>("PATH=/bin:/usr/bin"),
                         nullptr};
    EXPECT_EQ(0, ZOR_run("sh", args, env, 0));
    EXPECT_EQ("hello\nfrom env\n", read_file(out));

    // An input file that cannot be opened makes the same run return 1.
    ZOR_set_infile((dir / "missing.txt").c_str());
    EXPECT_EQ(1, ZOR_run("sh", args, env, 0));  // the redirection fails
}

// Names keep their first ZOR_PROC_FILE_LEN-1 characters; the directory part
// "/tmp/zor_test_XXXXXX/" takes 21 of them, so the written file's name holds 48 o's.
TEST_F(System, RedirectionNamesAreCutTo69Characters) {
    const std::string out = dir / std::string(200, 'o');
    ASSERT_EQ(1, ZOR_set_outfile(out.c_str()));
    char* const args[] = {const_cast<char*>("echo"), const_cast<char*>("hi"), nullptr};
    EXPECT_EQ(0, ZOR_run("echo", args, environ, 0));
    EXPECT_EQ("hi\n", read_file(out.substr(0, ZOR_PROC_FILE_LEN - 1)));
}

// Each background run takes the next slot and records the name and a positive id. With all slots
// taken the run returns 0 and starts nothing, which the count of reaped children confirms.
TEST_F(System, BackgroundRunsFillTheTableThenStop) {
    const std::string out = dir / "bg.txt";
    ZOR_set_outfile(out.c_str());
    char* const args[] = {const_cast<char*>("true"), nullptr};
    for (int i = 0; i < ZOR_MAX_PROC; ++i) {
        const int slot = ZOR_run("true", args, environ, ZOR_RUN_BACKGROUND);
        EXPECT_EQ(i, slot);
        EXPECT_STREQ("true", ZOR_proc_name(slot));
        EXPECT_GT(ZOR_proc_id(slot), 0);
    }
    EXPECT_EQ(10, ZOR_numproc());
    EXPECT_EQ(0, ZOR_run("true", args, environ, ZOR_RUN_BACKGROUND));
    EXPECT_EQ(10, ZOR_numproc());
    int reaped = 0;
    while (wait(nullptr) > 0) ++reaped;
    EXPECT_EQ(10, reaped);  // the eleventh started nothing
}

// The pause lets the background child end; the foreground run's wait then notices it too and
// clears its slot.
TEST_F(System, ForegroundWaitClearsOtherEndedChildren) {
    char* const args[] = {const_cast<char*>("true"), nullptr};
    const int slot = ZOR_run("true", args, environ, ZOR_RUN_BACKGROUND);
    ASSERT_EQ(0, slot);
    usleep(200000);
    char* const fg[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("exit 4"), nullptr};
    EXPECT_EQ(4, ZOR_run("sh", fg, environ, 0));
    EXPECT_EQ(-1, ZOR_proc_id(slot));
}

// ZOR_run_func calls the function in a child and returns its result as the child's status: 7 + 1
// gives 8. A null function gives -1.
TEST_F(System, RunFunctionInAChild) {
    EXPECT_EQ(8, ZOR_run_func([](int x) { return x + 1; }, 7));
    EXPECT_EQ(0, ZOR_run_func([](int) { return 0; }, 0));
    EXPECT_EQ(-1, ZOR_run_func(nullptr, 1));
}

// Where the detached process reports what it sees.
std::string g_marker;

// Names what a descriptor refers to by reading its /proc/self/fd link; readlink adds no
// terminator, so the returned length bounds the string, and a failed read gives "closed".
std::string fd_target(int fd) {
    char link[64], target[256] = {0};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("closed");
}

// Runs in the ZOR_run_func child; after ZOR_back_proc it reports the result, whether it leads its
// own process group, and where descriptors 0 to 2 point.
int detach_and_report(int) {
    const std::string marker = g_marker;
    const int result = ZOR_back_proc();  // the caller's side ends here with status 0
    std::ofstream(marker + ".tmp") << result << ' ' << (getpgrp() == getpid()) << ' ' << fd_target(0) << ' '
                                   << fd_target(1) << ' ' << fd_target(2) << '\n';
    // Writing a .tmp name and renaming it means the polling test reads either nothing or the whole
    // line.
    std::rename((marker + ".tmp").c_str(), marker.c_str());
    // _exit keeps the detached process from returning into the test program.
    _exit(0);
}

// The report comes from a process the test does not wait for, so it polls up to 100 times at 50
// ms, five seconds in all, expecting result 1, a new process group and all three descriptors on
// /dev/null.
TEST_F(System, BackgroundDetachesFromTheTerminal) {
    g_marker = dir / "detached";
    EXPECT_EQ(0, ZOR_run_func(detach_and_report, 0));
    std::string seen;
    for (int i = 0; i < 100 && seen.empty(); ++i) {
        usleep(50000);
        seen = read_file(g_marker);
    }
    EXPECT_EQ("1 1 /dev/null /dev/null /dev/null\n", seen);
}

TEST_F(System, SleepAddsToTheElapsedSum) {
    ZOR_init_time();
    // Zero, negative and non-finite times return -1 and add nothing to the sum.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(-1, ZOR_sleep(bad));
        EXPECT_FLOAT_EQ(0.0f, zor::system_priv::elapse());
    }
    EXPECT_EQ(0, ZOR_sleep(0.02f));
    EXPECT_EQ(0, ZOR_sleep(0.03f));
    // The sum holds requested times, 0.02 + 0.03, while ZOR_elapse_time reads the clock since
    // ZOR_init_time, so it gets a range with slack on both sides.
    EXPECT_FLOAT_EQ(0.05f, zor::system_priv::elapse());
    const float e = ZOR_elapse_time();
    EXPECT_GE(e, 0.04f);
    EXPECT_LT(e, 5.0f);
}

TEST_F(System, VirtualMemoryIsRead) { EXPECT_GT(ZOR_get_virt_mem(), 0); }

// "set" in any case, a name, then a value after '=', a space or a spaced '='; the value may hold
// spaces or be missing, which stores the empty string. Success returns 1.
TEST_F(System, SetCommandStoresResources) {
    const struct { const char* line; const char* name; const char* value; } cases[] = {
        {"set color_data=red", "color_data", "red"},
        {"set color_data red", "color_data", "red"},
        {"SET color_data = red", "color_data", "red"},
        {"set title = two words", "title", "two words"},
        {"set lonely", "lonely", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared per case so each lookup sees only its own line.
        zor::res::reset_store();
        EXPECT_EQ(1, ZOR_set_command(c.line));
        const char* v = RES_get(c.name);
        ASSERT_NE(nullptr, v);
        EXPECT_STREQ(c.value, v);
    }
    // Lines that are not a set command return 0, "sex" too although it begins like "set".
    EXPECT_EQ(0, ZOR_set_command("12"));
    EXPECT_EQ(0, ZOR_set_command("sex"));
    EXPECT_EQ(0, ZOR_set_command(nullptr));
}

// "set" alone prints a header, one "name: value" line per resource and a blank line, and returns
// 1.
TEST_F(System, SetAloneListsTheResources) {
    RES_put("alpha", "1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, ZOR_set_command("set"));
    EXPECT_EQ("Set resources\nalpha: 1\n\n", testing::internal::GetCapturedStdout());
}

TEST_F(System, ExitEndsTheProgram) {
    // EXPECT_EXIT runs each statement in a child; "EXIT" in any case, even with trailing words,
    // ends with 0, and ZOR_exit ends with its argument.
    EXPECT_EXIT(ZOR_set_command("EXIT now"), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ZOR_exit(5), testing::ExitedWithCode(5), "");
}

// A non-number and an empty line both bring the prompt back; spaces around 42 are allowed, so the
// prompt shows three times.
TEST_F(System, NumberPromptsAskAgainUntilANumber) {
    Answers in("abc\n\n  42  \n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(42, ZOR_promptd("Count: "));
    EXPECT_EQ("Count: Count: Count: ", testing::internal::GetCapturedStdout());
}

// "set" typed at a number prompt lists the resources, then the prompt repeats.
TEST_F(System, SetAtANumberPromptListsAndAsksAgain) {
    RES_put("beta", "2");
    Answers in("set\n2.5\n");
    testing::internal::CaptureStdout();
    EXPECT_FLOAT_EQ(2.5f, ZOR_promptf("Value: "));
    EXPECT_EQ("Value: Set resources\nbeta: 2\n\nValue: ", testing::internal::GetCapturedStdout());
}

// The answers are set up inside the statement so the child that EXPECT_EXIT starts reads them.
TEST_F(System, ExitAtAPromptEndsWithStatusZero) {
    EXPECT_EXIT(
        {
            Answers in("exit\n");
            ZOR_promptd("Number: ");
        },
        testing::ExitedWithCode(0), "");
}

// ZOR_promptl skips leading blanks and takes the first word, at most 19 characters plus the
// terminator; ZOR_prompts with length n takes n-1 characters.
TEST_F(System, WordPromptsTakeTheFirstWordWithinTheirWidth) {
    {
        Answers in(" first second\n");
        char word[20];
        EXPECT_EQ(word, ZOR_promptl("? ", word));
        EXPECT_STREQ("first", word);
    }
    {
        Answers in("abcdefghijklmnopqrstuvwxyz\n");
        char word[21];
        std::memset(word, '#', sizeof word);
        ZOR_promptl("? ", word);
        EXPECT_STREQ("abcdefghijklmnopqrs", word);  // 19 characters
        EXPECT_EQ('#', word[20]);
    }
    {
        Answers in("xyz\n");
        // A null destination makes ZOR_prompts return a new string the caller frees.
        char* got = ZOR_prompts("? ", nullptr, 1);  // length 1 still takes one character
        ASSERT_NE(nullptr, got);
        EXPECT_STREQ("x", got);
        std::free(got);
    }
    {
        Answers in("hello world\n");
        char word[6];
        std::memset(word, '#', sizeof word);
        ZOR_prompts("? ", word, 5);
        EXPECT_STREQ("hell", word);  // length-1 characters
        EXPECT_EQ('#', word[5]);
    }
}

// Whatever length is asked, a line gives at most 79 characters and the rest of it is dropped, so
// the next prompt reads "next".
TEST_F(System, LongLinesAreCutAndTheirRestDropped) {
    Answers in(std::string(120, 'a') + "\nnext\n");
    testing::internal::CaptureStdout();
    char* first = ZOR_prompts("? ", nullptr, 200);
    char* second = ZOR_promptl("? ", nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(std::string(79, 'a'), first);
    EXPECT_STREQ("next", second);
    std::free(first);
    std::free(second);
}

// Once the single empty line is used up, input is at its end: word prompts return null and number
// prompts 0.
TEST_F(System, EndOfInputEndsThePrompt) {
    Answers in("\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, ZOR_promptl("? ", nullptr));
    EXPECT_EQ(0, ZOR_promptd("? "));
    EXPECT_FLOAT_EQ(0.0f, ZOR_promptf("? "));
    char buf[8];
    EXPECT_EQ(nullptr, ZOR_prompts("? ", buf, 8));
    testing::internal::GetCapturedStdout();
}

// An answer line that never ends is taken as the end of input after a
// fixed number of bytes, with a warning; later prompts find the end at once.
TEST_F(System, EndlessAnswerLineEndsTheInput) {
    // 100000 bytes pass the 65536-byte bound, so the first prompt warns once and returns null, and
    // the second returns null at once without reaching "next".
    Answers in(std::string(100000, 'a') + "\nnext\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    char buf[80];
    EXPECT_EQ(nullptr, ZOR_prompts("? ", buf, 80));
    EXPECT_EQ(nullptr, ZOR_prompts("? ", buf, 80));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("ZOR_prompts: input line longer than 65536 bytes; taken as the end of input\n",
              testing::internal::GetCapturedStderr());

    // A long line below the bound is still an answer: its first word.
    Answers fits(std::string(60000, 'b') + " \n");
    // New answers lift the end-of-input state: a 60000-character word fits the bound and is cut to
    // 79 characters.
    testing::internal::CaptureStdout();
    EXPECT_EQ(buf, ZOR_prompts("? ", buf, 80));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(79, 'b'), buf);
}

// Descriptors 0 to 2 that are closed at start-up get /dev/null, opened so
// that using them fails: a file opened later never becomes standard output.
TEST_F(System, ClosedStandardDescriptorsAreHeld) {
    // In a child, 0 and 1 are closed before the guard. open returns the lowest free descriptor, so
    // one above 2 shows both were filled; using them fails with EBADF, while 2, the pipe run_child
    // set up, still carries text. Exit codes 10 to 13 name the failed check.
    const zor::test::ChildResult child = zor::test::run_child(
        [] {
            close(0);
            close(1);
            zor::system_priv::guard_std_descriptors();
            const int fd = open("/dev/null", O_WRONLY);
            if (fd <= 2) _exit(10);
            if (write(1, "x", 1) != -1 || errno != EBADF) _exit(11);
            char c;
            if (read(0, &c, 1) != -1 || errno != EBADF) _exit(12);
            if (write(2, "err\n", 4) != 4) _exit(13);  // an open descriptor is left alone
        },
        10);
    // Returning from the body ends the child with 0, so any other status means a check failed.
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(0, WEXITSTATUS(child.status));
    EXPECT_EQ("err\n", child.err);
}

}  // namespace

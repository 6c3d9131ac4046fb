// End-to-end tests of the zordef command: the binary is run in a scratch
// directory with a controlled environment, and its output compared byte for byte.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zor.h"

namespace fs = std::filesystem;

namespace {

// status stays -1 only when run_zordef could not create its pipes; otherwise it holds the exit
// code, or 128 plus the signal number when the command was killed.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until end of file or a read error, so a failed read returns whatever arrived before it.
std::string read_all(int fd) {
    std::string s;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

// Runs zordef with args in dir, with only the given environment variables
// (plus PATH), feeding stdin_text on standard input.
Result run_zordef(const fs::path& dir, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {},
                  const std::string& stdin_text = "") {
    // The child uses in as its standard input, out as its standard output and err as its standard
    // error.
    int in[2], out[2], err[2];
    // A failed pipe returns the default Result, so the test sees status -1 and no output.
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    const pid_t pid = fork();
    // Child side: redirect, change directory, build the environment and exec.
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child closes every original descriptor and keeps only 0, 1 and 2. If its copies of
        // the pipe ends stayed open, the parent's reads would never reach end of file.
        close(in[0]); close(in[1]); close(out[0]); close(out[1]); close(err[0]); close(err[1]);
        // 126 for a failed chdir and 127 for a failed execve let a test tell a setup failure from
        // the command's own exit codes.
        if (chdir(dir.c_str()) != 0) _exit(126);
        // The environment is built from scratch, so zor variables set in the developer's shell
        // never reach the command. Only PATH and the sanitizer options pass through, besides the
        // test's own variables.
        std::vector<std::string> envs{"PATH=/usr/bin:/bin"};
        if (const char* a = getenv("ASAN_OPTIONS")) envs.push_back(std::string("ASAN_OPTIONS=") + a);
        if (const char* u = getenv("UBSAN_OPTIONS")) envs.push_back(std::string("UBSAN_OPTIONS=") + u);
        for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
        std::vector<char*> envp;
        // data() gives the writable char* that execve wants; the strings in envs and all live
        // until execve replaces the process.
        for (auto& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        // argv[0] is the binary's path, followed by the test's arguments.
        std::vector<std::string> all{ZORDEF_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(ZORDEF_PATH, argv.data(), envp.data());
        _exit(127);
    }
    // The parent must close its copies of the child's ends. With out[1] or err[1] still open here,
    // read_all would block forever after the child exits.
    close(in[0]); close(out[1]); close(err[1]);
    // Output is read on a thread-free path: stdin first (small), then both pipes.
    if (!stdin_text.empty()) {
        // A single write is enough for the short inputs the tests pass; a short write is not
        // retried.
        ssize_t w = write(in[1], stdin_text.data(), stdin_text.size());
        (void)w;
    }
    // Closing the write end gives the child end of file on standard input, which the empty-input
    // prompt test relies on.
    close(in[1]);
    Result r;
    // stderr is small in every test; drain stdout first, then stderr.
    r.out = read_all(out[0]);
    r.err = read_all(err[0]);
    close(out[0]); close(err[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // A crash becomes a nonzero status above 128, so EXPECT_EQ(status, 0) catches it as well as a
    // plain failure.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

class Zordef : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so tmpl holds the new directory's name afterwards.
        char tmpl[] = "/tmp/zordef_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Removes the scratch directory with everything the command wrote there, such as the runs and
    // ran files.
    void TearDown() override { fs::remove_all(dir_); }
    void write(const std::string& name, const std::string& text) {
        // Creates parent directories first, so names such as "etc/zor.cfg" work.
        fs::create_directories((dir_ / name).parent_path());
        // Binary mode keeps every byte as given, including the NUL and CR bytes of binary.cfg. The
        // temporary stream is flushed and closed at the end of the statement, before any run.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    Result run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
               const std::string& in = "") {
        return run_zordef(dir_, args, env, in);
    }
    fs::path dir_;
};

// The heading that the start-level reports (-me out2, debug) print before anything else; it
// carries the library's version text.
std::string banner() { return std::string("      ZOR RESOURCE DETERMINATION (Ver ") + ZOR_version() + ")\n\n"; }

// One command-line query: the arguments, the extra environment and the exact standard output
// expected.
struct QueryCase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* expected_out;
};

TEST_F(Zordef, QueriesFromTheCommandLinePrintOnlyResults) {
    write("a.cfg",
          "*background: black\n"
          "myprog.background: white\n"
          "*title: \"My plot\"\n"
          "*con_interval 4\n");
    write("b.cfg", "*background: blue\n");
    // The cases cover the following: -ou words taken in any case ("FULL"); a word that is not
    // known falls back to the plain value; a later list entry overrides an earlier one; an
    // environment variable overrides files; and zorzordef.background, qualified by the program
    // name, beats zorback.
    const QueryCase cases[] = {
        {"simple value", {"-df", "a.cfg", "background"}, {}, "black\n"},
        {"not set prints nothing", {"-df", "a.cfg", "color_map"}, {}, ""},
        {"full mode heading", {"-df", "a.cfg", "-ou", "full", "background"}, {}, "*background: black\n"},
        {"full mode, not set", {"-df", "a.cfg", "-ou", "FULL", "color_map"}, {}, ""},
        {"val by prefix", {"-df", "a.cfg", "-ou", "value", "background"}, {}, "black\n"},
        {"quoted value keeps blanks", {"-df", "a.cfg", "title"}, {}, "My plot\n"},
        {"program form", {"-df", "a.cfg", "-ou", "full", "myprog.background"}, {}, "myprog.background: white\n"},
        {"later entry wins", {"-df", "a.cfg:b.cfg", "background"}, {}, "blue\n"},
        {"environment wins", {"-df", "a.cfg", "background"}, {{"zorback", "red"}}, "red\n"},
        {"qualified variable first", {"-df", "a.cfg", "background"},
         {{"zorback", "red"}, {"zorzordef.background", "green"}}, "green\n"},
        {"cmd mode", {"-df", "a.cfg", "-ou", "cmd", "background"}, {}, "-bg\n\n"},
        {"cmd mode, not set", {"-df", "a.cfg", "-ou", "cmd", "color_map"}, {}, "-com\n"},
        {"cmd mode, no option", {"-df", "a.cfg", "-ou", "cmd", "mything"}, {}, ""},
        {"env mode", {"-df", "a.cfg", "-ou", "env", "background"}, {}, "zorback\n\n"},
        {"all mode", {"-df", "a.cfg", "-ou", "all", "background"}, {}, "\n"},
        {"unknown output word", {"-df", "a.cfg", "-ou", "fancy", "background"}, {}, "black\n"},
        {"option name input", {"-df", "a.cfg", "-in", "cmd", "-ou", "full", "in"},
         {{"zorinput", "x.dat"}}, "*input: x.dat\n"},
        {"resource name input", {"-df", "a.cfg", "-in", "rsrc", "background"}, {}, "black\n"},
        {"name option heads the line", {"-df", "a.cfg", "-na", "myprog", "-ou", "full", "background"}, {},
         "myprog.background: white\n"},
        {"missing list entry reads as empty", {"-df", "nothere:a.cfg", "background"}, {}, "black\n"},
        {"loop-window entries are skipped", {"-df", "#999:a.cfg", "background"}, {}, "black\n"},
    };
    // Each case runs the command once, and SCOPED_TRACE names the failing case in the test output.
    // Every case, even a query for a resource that is not set, must exit 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.args, c.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected_out);
    }
}

TEST_F(Zordef, FullReportAtTheStartLevel) {
    write("a.cfg", "*background: black\n");
    write("b.cfg", "*background: blue\n");
    // b.cfg comes after a.cfg in the list, so its line wins, and the report names it as the
    // origin.
    Result r = run({"-df", "a.cfg:b.cfg", "-me", "out2", "background"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner() +
                         "Name: *\n"
                         "Resource: background\n"
                         "Env. variable: zorback or zorbackground\n"
                         "Command line: -bg or -background\n"
                         "Conversion: string\n"
                         "Value: *background: blue (from b.cfg)\n");

    // The environment value replaces the file value in the report, with "env" as its origin.
    r = run({"-df", "a.cfg", "-me", "out2", "background"}, {{"zorback", "red"}});
    EXPECT_NE(r.out.find("Value: *background: red (from env)\n"), std::string::npos) << r.out;

    // For a resource with no row of its own, the report has no Conversion line, and the -na name
    // heads the "not set" value.
    r = run({"-df", "a.cfg", "-me", "out2", "-na", "prog", "mything"});
    EXPECT_EQ(r.out, banner() +
                         "Name: prog\n"
                         "Resource: mything\n"
                         "Env. variable: zormything\n"
                         "Command line: -mything\n"
                         "Value: prog.mything not set\n");
}

// zor.cfg sits in the same directory, yet only .zordef is read when no list is given.
TEST_F(Zordef, WithoutAListOnlyDotZordefIsReadAndNoOriginIsShown) {
    write(".zordef", "*background: black\n");
    write("zor.cfg", "*background: white\n");
    // With no list, the report line carries no "(from ...)" origin.
    Result r = run({"-me", "out2", "background"});
    EXPECT_NE(r.out.find("Value: *background: black\n"), std::string::npos) << r.out;
    r = run({"background"});
    EXPECT_EQ(r.out, "black\n");
}

// When a directory holds both files, zor.cfg is preferred over .zordef.
TEST_F(Zordef, DirectoryEntryUsesItsDefaultsFile) {
    write("etc/zor.cfg", "*background: cfg\n");
    write("etc/.zordef", "*background: dot\n");
    EXPECT_EQ(run({"-df", "etc", "background"}).out, "cfg\n");
}

TEST_F(Zordef, AllResourcesReport) {
    write("a.cfg",
          "*background: black\n"
          "*title: T1\n"
          "myprog.title: T2\n");
    // Command-line level: one line per set resource, no origin. A lone "*"
    // is the program part of the query, so it heads every line.
    Result r = run({"-df", "a.cfg", "*"});
    // Each line joins the program part and the resource with a dot: "*" gives "*.background".
    EXPECT_EQ(r.out, "*.background: black\n*.title: T1\n");
    r = run({"-df", "a.cfg", "myprog."});
    EXPECT_EQ(r.out, "myprog.background: black\nmyprog.title: T2\n");
    r = run({"-df", "a.cfg", "-ou", "cmd", "*"});
    // In cmd mode the all-resources lines keep the names but print nothing after the colon.
    EXPECT_EQ(r.out, "*.background: \n*.title: \n");
    // A line sets at most one row: the first row its pattern matches.
    write("paths.cfg", "*_path: /x\n");
    r = run({"-df", "paths.cfg", "*"});
    EXPECT_EQ(r.out, "*.con_path: /x\n");
    // Start level: the origin too.
    r = run({"-df", "a.cfg", "-me", "out2", "."}, {{"zortitle", "envtitle"}});
    EXPECT_EQ(r.out, banner() + "*background: black (from a.cfg)\n*title: envtitle (from env)\n");
    // Batch mode with no word reports every resource.
    r = run({"-df", "a.cfg", "-ba"});
    EXPECT_EQ(r.status, 0);
    // Only the presence of the line is checked, because batch mode's full output is not fixed
    // here.
    EXPECT_NE(r.out.find("*background: black"), std::string::npos) << r.out;
}

TEST_F(Zordef, PromptsForTheResource) {
    write(".zordef", "*background: black\n");
    Result r = run({"-me", "print"}, {}, "background\n");
    EXPECT_EQ(r.status, 0);
    // The prompt has no newline of its own, so the answer follows it on the same line.
    EXPECT_EQ(r.out, "Enter the resource to query: black\n");
    // "exit" at the prompt ends the command without a query, so no value is printed.
    r = run({"-me", "print"}, {}, "exit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("black"), std::string::npos);
    // End of input at the prompt: nothing to ask about, the command still ends normally.
    r = run({"-me", "print"}, {}, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Zordef, HelpListsTheSyntaxAndStops) {
    const Result r = run({"-h"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, which makes this a prefix check on the
    // help text.
    EXPECT_EQ(r.out.rfind("zordef: This program queries ZOR resrouces\nzordef syntax (version:", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Keyed options...\n"), std::string::npos);
    EXPECT_NE(r.out.find("Positional options...\n"), std::string::npos);
}

TEST_F(Zordef, StandardInputAndCommandsAreReadWhenTheUserNamesThem) {
    write("a.cfg", "*background: black\n");
    // Named on the command line, in "zordefault": read, and the query's own
    // scan sees what the start-up read.
    Result r = run({"-df", "-", "-me", "out2", "background"}, {}, "*background: piped\n");
    EXPECT_NE(r.out.find("Value: *background: piped (from -)\n"), std::string::npos) << r.out;
    // The "|" entry runs a shell command that appends a line to runs on each run and then prints
    // a.cfg. The runs file shows how many times the start-up and the query together ran it.
    r = run({"-df", "|echo x >> runs; cat a.cfg", "background"});
    EXPECT_EQ(r.out, "black\n");
    std::ifstream runs(dir_ / "runs");
    std::string ran((std::istreambuf_iterator<char>(runs)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ran, "x\n");  // the command ran once for both scans
    // zordefault=std names standard input through the environment instead of -df.
    r = run({"background"}, {{"zordefault", "std"}}, "*background: fromstd\n");
    EXPECT_EQ(r.out, "fromstd\n");
    EXPECT_EQ(r.err, "");
    // A list set by a defaults file never runs a command.
    write(".zordef", "*default: \"|touch ran\"\n*background: black\n");
    r = run({"background"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "DEF_open: not a defaults file: |touch ran\n");
    EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

// The trace lines of a run, in order.
std::string trace_of(const std::string& out) {
    // Keeps only the lines that begin with "zordef: ", each with a newline restored. A final line
    // with no newline is still taken.
    std::string t;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        if (line.rfind("zordef: ", 0) == 0) t += line + "\n";
        // Steps past the newline. When the last line has none, at moves beyond the end and the
        // loop stops.
        at = end + 1;
    }
    return t;
}

TEST_F(Zordef, DebugLevelTracesWhereTheValueComesFrom) {
    write("a.cfg", "*background: black\nIF ops\n*background: opsblue\nELSE\n*background: devblue\nEND\n");
    write("b.cfg", "*title: T\n*background: \"light blue\"\n");
    fs::create_directories(dir_ / "empty");
    // The list holds one of each entry kind: a file, a tag, a second file, a loop window, a
    // missing name and a directory with no defaults file. Each kind gets its own trace line.
    Result r = run({"-df", "a.cfg:+ops:b.cfg:#4242:nothere:empty", "-me", "debug", "background"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(trace_of(r.out),
              "zordef: search list: a.cfg:+ops:b.cfg:#4242:nothere:empty (the \"default\" resource)\n"
              "zordef: tags defined: ops\n"
              "zordef: entry 1 a.cfg: reading a.cfg\n"
              "zordef: entry 2 +ops: skipped, missing: +ops\n"
              "zordef: entry 2 +ops: for the commands a tag (ops), which the start-up defined\n"
              "zordef: entry 3 b.cfg: reading b.cfg\n"
              "zordef: entry 4 #4242: loop window 4242, not asked by the query (at start-up: not running, or no "
              "message queue)\n"
              "zordef: entry 5 nothere: skipped, missing: nothere\n"
              "zordef: entry 6 empty: skipped, a directory with none of zor.cfg, .zordef, Zor.res: empty/Zor.res\n"
              "zordef: tags defined after the scan: ops\n"
              "zordef: lines that match zordef.background:\n"
              "zordef:   a.cfg:1: *background black (overridden)\n"
              "zordef:   a.cfg:3: *background opsblue (overridden)\n"
              "zordef:     inside IF ops (line 2)\n"
              "zordef:   b.cfg:2: *background light blue (wins)\n"
              "zordef: environment: none of zorzordef.background, zorback, zorbackground is set\n");
    // The report itself is the full one, unchanged.
    EXPECT_NE(r.out.find("Value: *background: light blue (from b.cfg)\n"), std::string::npos) << r.out;

    // The environment by name; without a list, what the commands read.
    write(".zordef", "*background: black\n");
    // debuga is a debug level too. The environment line names the variable that won, and with no
    // list the trace says what the package's commands would read instead.
    r = run({"-me", "debuga", "background"}, {{"zorback", "red"}});
    EXPECT_EQ(trace_of(r.out),
              "zordef: no search list given (-df or zordefault): only .zordef in the current directory is read; "
              "the package's commands read .:/home/zor/etc:/usr/local/zor/etc\n"
              "zordef: tags defined: none\n"
              "zordef: entry 1 .zordef: reading .zordef\n"
              "zordef: tags defined after the scan: none\n"
              "zordef: lines that match zordef.background:\n"
              "zordef:   .zordef:1: *background black (overridden)\n"
              "zordef: environment: zorback=red wins over every file\n");

    // The all-resources report: the row each line set.
    r = run({"-df", "+ops:a.cfg:b.cfg", "-me", "debug", "*"}, {{"zortitle", "E"}});
    EXPECT_NE(r.out.find("zordef: lines that set a resource (a later one wins):\n"
                         "zordef:   a.cfg:1: *background black -> background\n"
                         "zordef:   a.cfg:3: *background opsblue -> background\n"
                         "zordef:     inside IF ops (line 2)\n"
                         "zordef:   b.cfg:1: *title T -> title\n"
                         "zordef:   b.cfg:2: *background light blue -> background\n"
                         "zordef: environment: zortitle=E sets title\n"),
              std::string::npos)
        << r.out;

    // Below debug level nothing of it shows.
    r = run({"-df", "a.cfg", "-me", "out4", "background"});
    EXPECT_EQ(trace_of(r.out), "");
    // Without +ops the ELSE branch of a.cfg applies, and the last line read wins.
    EXPECT_EQ(run({"-df", "a.cfg", "background"}).out, "devblue\n");
}

TEST_F(Zordef, ConditionalBlocksFromTags) {
    write("a.cfg",
          "IF ops\n*data_path: /ops\nELSE\n*data_path: /dev\nEND\n");
    // The tag entry must come before the file that tests it.
    EXPECT_EQ(run({"-df", "+ops:a.cfg", "data_path"}).out, "/ops\n");
    EXPECT_EQ(run({"-df", "a.cfg", "data_path"}).out, "/dev\n");
}

TEST_F(Zordef, FileLeftInsideAFalseBlockDoesNotHideTheQuery) {
    // Start-up reads the list once; the query reads it again. A block that a
    // file leaves open must not leave the query's own scan inside it.
    write("a.cfg", "*background: black\nIF nosuchtag\n*title: hidden\n");
    // a.cfg ends inside an IF block that never closes. The query must still find background, which
    // is set before the block.
    EXPECT_EQ(run({"-df", "a.cfg", "background"}).out, "black\n");
}

TEST_F(Zordef, BadInputStillAnswers) {
    // A line of 100000 characters, far longer than any buffer a reader would likely use.
    std::string long_line(100000, 'x');
    std::string binary;
    // Every byte value from 0 to 255, including NUL, CR and newline, surrounds a valid line in
    // binary.cfg.
    for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
    write("long.cfg", "*title: " + long_line + "\n*background: black\n");
    write("binary.cfg", binary + "\n*background: black\n" + binary);
    // These cover a last line with no newline, an empty file and a directory with no defaults
    // file; each must still answer or print nothing.
    write("nonl.cfg", "*background: black");
    write("empty.cfg", "");
    fs::create_directories(dir_ / "adir");
    {
        const Result r = run({"-df", "long.cfg", "background"});
        EXPECT_EQ(r.out, "black\n");
        const Result t = run({"-df", "long.cfg", "title"});
        EXPECT_EQ(t.status, 0);
        // The long title is printed shortened: at most 201 bytes of output.
        EXPECT_LE(t.out.size(), 201u);
    }
    EXPECT_EQ(run({"-df", "binary.cfg", "background"}).out, "black\n");
    EXPECT_EQ(run({"-df", "nonl.cfg", "background"}).out, "black\n");
    EXPECT_EQ(run({"-df", "empty.cfg", "background"}).out, "");
    {
        const Result r = run({"-df", "adir", "background"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
    }
    {
        std::vector<std::string> many{"-df", "nonl.cfg", "background"};
        // 10000 extra positional words after the resource must not change the answer.
        for (int i = 0; i < 10000; ++i) many.push_back("w" + std::to_string(i));
        const Result r = run(many);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "black\n");
    }
    {
        // The kernel refuses one argument or variable over 128 KiB, so this is
        // the largest a command can be given; the 1 MB cases run in-process
        // in the resource tests.
        const std::string mb(128 * 1024 - 64, 'v');
        // The value reaches the option in its "=" form, as a single argument just under the limit.
        Result r = run({"-df", "nonl.cfg", "-ou=" + mb, "background"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "black\n");
        r = run({"-df", "nonl.cfg", "background"}, {{"zorback", mb}});
        EXPECT_EQ(r.status, 0);
        // An environment value of about 128 KiB is printed shortened, like the long file value.
        EXPECT_LE(r.out.size(), 201u);
        // A resource name of 100000 characters must still end with status 0.
        r = run({"-df", "nonl.cfg", std::string(100000, 'q')});
        EXPECT_EQ(r.status, 0);
    }
    {
        // "@@" sets the level to nothing, "debugx" to everything again; the
        // unknown words are told while warnings still show.
        const Result r = run({"-df", "nonl.cfg", "-me", "+zz,@@,-fi,line=-3,,,debugx", "background"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err.rfind("MESS_set_str: unknown message setting: +zz\n"
                              "MESS_set_str: unknown message setting: @@\n", 0), 0u) << r.err;
        EXPECT_NE(r.out.find("Value: *background: black (from nonl.cfg)\n"), std::string::npos) << r.out;
    }
    {
        // An unknown word alone silences even the answer, but says so.
        const Result r = run({"-df", "nonl.cfg", "-me", "bogus", "background"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "MESS_set_str: unknown message setting: bogus\n");
    }
    {
        // A file item without a name opens nothing: the value once.
        const Result r = run({"-df", "nonl.cfg", "-me", "+fi,print", "background"});
        EXPECT_EQ(r.out, "black\n");
        EXPECT_EQ(r.err, "MESS_set_str: no message file named in +fi\n");
    }
}

}  // namespace

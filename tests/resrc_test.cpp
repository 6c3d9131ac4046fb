// Resource store, option table, command-line grammar and decoding of the
// search list, the environment and the command line.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mess_priv.h"
#include "resrc_priv.h"
#include "zor.h"
#include "zorresrc.h"

// The process environment, walked in SetUp to find every variable whose name starts with "zor".
extern char** environ;

namespace {

const std::string kData = std::string(ZOR_TEST_DATA) + "/resrc";

// Sets or removes one environment variable and restores it afterwards.
class EnvVar {
public:
    // Remembers whether the variable was set and its old text; a null value unsets it.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restores the old text, or unsets a variable that did not exist before.
    ~EnvVar() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    // Not copyable, so each change is restored exactly once.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// The option table for most tests; its order decides ties, as "-in" resolving to input rather than
// con_interval in the grammar cases shows.
const res_type kKeys[] = {RES_help,   RES_batch,      RES_table,       RES_background, RES_color_text,
                          RES_title,  RES_input,      RES_inputg,      RES_name_conv,  RES_con_interval,
                          RES_hour,   RES_file_param, RES_null};
// RES_command collects every positional argument as a list.
const res_type kListOnly[] = {RES_command, RES_null};
// Two positional file-name entries, used to see how several positional arguments fill them.
const res_type kFilename[] = {RES_filename, RES_filenames, RES_null};

class ResTest : public ::testing::Test {
protected:
    void SetUp() override {
        zor::res::reset_store();
        zor::res::reset_flags();
        // Clears any program name set by an earlier DEF_name call.
        DEF_name("");
        // Start from an environment without any of the package's variables.
        std::vector<std::string> names;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry(*e);
            if (entry.rfind("zor", 0) == 0) names.push_back(entry.substr(0, entry.find('=')));
        }
        // Each removed variable is saved with its text, so TearDown can restore it.
        for (const auto& n : names) saved_.emplace_back(n, getenv(n.c_str()));
        for (const auto& n : names) unsetenv(n.c_str());
        // A fresh temporary directory becomes the working directory, so ".zordef" files written by
        // tests land there and none from the real working directory is read.
        char tmpl[] = "/tmp/resrc_testXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_);
    }
    void TearDown() override {
        // The working directory is restored before the temporary directory is removed.
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(tmp_);
        for (const auto& [n, v] : saved_) setenv(n.c_str(), v.c_str(), 1);
        zor::res::reset_store();
        zor::res::reset_flags();
    }

    // Runs RES_init on "prog" followed by args; the vector stays alive
    // because the store keeps the command line by reference.
    void init(std::vector<std::string> args, const res_type* keys = kKeys,
              const res_type* pos = kListOnly, const char* prog = "/usr/bin/myprog") {
        // argv[0] is the program path; its base name, myprog, picks program-specific lines in
        // defaults files.
        args_ = std::move(args);
        args_.insert(args_.begin(), prog);
        argv_.clear();
        for (const auto& a : args_) argv_.push_back(a.c_str());
        EXPECT_EQ(1, RES_init(static_cast<int>(argv_.size()), argv_.data(), keys, pos));
    }

    static std::string get(const char* name) {
        const char* v = RES_get(name);
        return v ? std::string(v) : std::string("<none>");
    }

    std::string tmp_;
    std::filesystem::path old_cwd_;
    std::vector<std::pair<std::string, std::string>> saved_;
    std::vector<std::string> args_;
    std::vector<const char*> argv_;
};

// ---- store ----

TEST_F(ResTest, StoreReplacesAppendsAndLooksUpExactly) {
    EXPECT_EQ(nullptr, RES_get("background"));
    EXPECT_EQ(0, RES_new(4, "background", "red", CV_string));
    // RES_new on an existing name replaces text, index and conversion in place: the node keeps its
    // position, now with index 7 and CV_bool.
    EXPECT_EQ(0, RES_new(7, "background", "blue", CV_bool));
    EXPECT_EQ("blue", get("background"));
    EXPECT_EQ(nullptr, RES_get("Background"));  // case matters

    // A null text is stored as an empty string, not as an absent one.
    EXPECT_EQ(0, RES_new(1, "empty", nullptr, CV_string));
    ASSERT_NE(nullptr, RES_get("empty"));
    EXPECT_STREQ("", RES_get("empty"));

    // Appending keeps the node's index and conversion; a node without text
    // takes a copy; a missing node is created as by RES_new.
    EXPECT_EQ(0, RES_append(9, "background", "green", CV_int));
    EXPECT_EQ(0, RES_append(9, "empty", "x", CV_int));
    EXPECT_EQ(0, RES_append(2, "fresh", "y", CV_float));
    EXPECT_EQ(0, RES_append(2, "fresh", nullptr, CV_float));
    EXPECT_EQ("blue\ngreen", get("background"));
    EXPECT_EQ("x", get("empty"));
    EXPECT_EQ("y", get("fresh"));

    // RES_put creates a free node with RES_FREE_INDEX and CV_string; a null name is refused with
    // -1.
    EXPECT_EQ(0, RES_put("free", "v"));
    EXPECT_EQ(-1, RES_new(0, nullptr, "v", CV_string));

    struct Node { const char* name; int index; DEF_convert cvt; };
    const Node expected[] = {{"background", 7, CV_bool}, {"empty", 1, CV_string},
                             {"fresh", 2, CV_float}, {"free", RES_FREE_INDEX, CV_string}};
    // Nodes follow the root in creation order; replacing or appending never moves or duplicates
    // one.
    res_obj* p = RES_get_root()->next;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(nullptr, p);
        EXPECT_STREQ(e.name, p->name);
        EXPECT_EQ(e.index, p->index);
        EXPECT_EQ(e.cvt, p->cvt);
        p = p->next;
    }
    EXPECT_EQ(nullptr, p);
}

TEST_F(ResTest, ManyNodesKeepTheirTextsThroughReplacementsAndAppends) {
    // Texts of new nodes are laid out together; replacing or appending to
    // one must leave every other text as it was.
    const int n = 5000;
    for (int i = 0; i < n; ++i)
        RES_new(RES_FREE_INDEX, ("r" + std::to_string(i)).c_str(), ("v" + std::to_string(i)).c_str(), CV_string);
    for (int i = 0; i < n; i += 7) RES_append(RES_FREE_INDEX, ("r" + std::to_string(i)).c_str(), "more", CV_string);
    for (int i = 3; i < n; i += 11) RES_new(RES_FREE_INDEX, ("r" + std::to_string(i)).c_str(), "new", CV_string);
    for (int i = 0; i < n; i += 7) RES_append(RES_FREE_INDEX, ("r" + std::to_string(i)).c_str(), "again", CV_string);
    // A 10000-character text shows a long value also survives an append.
    RES_new(RES_FREE_INDEX, "long", std::string(10000, 'L').c_str(), CV_string);
    RES_append(RES_FREE_INDEX, "long", "tail", CV_string);
    for (int i = 0; i < n; ++i) {
        // Worked cases: i = 7 keeps v7 and gets both appends, "v7\nmore\nagain"; i = 14 was
        // replaced by "new" after "more", so only "again" follows; i = 3 is just "new".
        std::string want = i % 11 == 3 ? "new" : "v" + std::to_string(i);
        if (i % 7 == 0) want += i % 11 == 3 ? "\nagain" : "\nmore\nagain";
        ASSERT_EQ(want, get(("r" + std::to_string(i)).c_str())) << i;
    }
    EXPECT_EQ(std::string(10000, 'L') + "\ntail", get("long"));
}

// A long defaults file fills the store from its large room (the texts of
// its lines laid out there too): replacing, appending and starting again
// behave as with a short one.
TEST_F(ResTest, StoreFromALongFileKeepsItsTextsThroughReplacementsAndANewStart) {
    const int n = 12000;  // some 190 KB of lines
    {
        std::ofstream f(tmp_ + "/.zordef");
        // Each "*name: value" line sets a free resource for every program.
        for (int i = 0; i < n; ++i) f << "*r" << i << ": value" << i << "\n";
    }
    // The built-in search list reads the file from the temporary working directory.
    init({});
    for (int i = 0; i < n; i += 7) RES_append(RES_FREE_INDEX, ("r" + std::to_string(i)).c_str(), "more", CV_string);
    for (int i = 3; i < n; i += 11) RES_new(RES_FREE_INDEX, ("r" + std::to_string(i)).c_str(), "new", CV_string);
    for (int i = 0; i < n; ++i) {
        std::string want = i % 11 == 3 ? "new" : "value" + std::to_string(i);
        // Here the replacements come after the appends, so a replaced node loses its "more": i =
        // 14 reads just "new".
        if (i % 7 == 0 && i % 11 != 3) want += "\nmore";
        ASSERT_EQ(want, get(("r" + std::to_string(i)).c_str())) << i;
    }
    int nodes = 0;
    // Replacements and appends add no nodes: exactly one per file line.
    for (res_obj* p = RES_get_root()->next; p != nullptr; p = p->next) nodes += p->name[0] == 'r';
    EXPECT_EQ(n, nodes);

    // After a reset the store starts over; the second init reads only the new file, so r2 is gone.
    zor::res::reset_store();
    {
        std::ofstream f(tmp_ + "/.zordef");
        f << "*r1: again\n";
    }
    init({});
    EXPECT_EQ("again", get("r1"));
    EXPECT_EQ("<none>", get("r2"));
}

TEST_F(ResTest, GetvalsSplitsAtCommasOrNewlines) {
    // CV_string splits at commas and keeps the empty field; CV_strings splits only at newlines.
    RES_new(RES_FREE_INDEX, "list", "a,b,,c", CV_string);
    RES_new(RES_FREE_INDEX, "lines", "a,b\nc", CV_strings);
    int n = -1;
    char** v = nullptr;
    // The count is returned and also written through n; the array is the caller's and is freed
    // with free_parsed_array.
    ASSERT_EQ(4, RES_getvals("list", &n, &v));
    EXPECT_EQ(4, n);
    EXPECT_STREQ("a", v[0]);
    EXPECT_STREQ("", v[2]);
    EXPECT_STREQ("c", v[3]);
    free_parsed_array(n, v);

    ASSERT_EQ(2, RES_getvals("lines", &n, &v));
    EXPECT_STREQ("a,b", v[0]);
    EXPECT_STREQ("c", v[1]);
    free_parsed_array(n, v);

    // v is preset to a non-null pointer to show that a missing resource writes null into it, along
    // with a count of 0.
    v = reinterpret_cast<char**>(&n);
    EXPECT_EQ(0, RES_getvals("missing", &n, &v));
    EXPECT_EQ(0, n);
    EXPECT_EQ(nullptr, v);
}

TEST_F(ResTest, GetvalConvertsTheStoredText) {
    // Integer conversion accepts hexadecimal text: 0x1F becomes 31.
    RES_new(RES_FREE_INDEX, "grid_type", "0x1F", CV_string);
    int out = 5;
    EXPECT_EQ(1, RES_getval("grid_type", &out, CV_int));
    EXPECT_EQ(31, out);
    // A missing resource or a null output pointer gives 0.
    EXPECT_EQ(0, RES_getval("missing", &out, CV_int));
    EXPECT_EQ(0, RES_getval("grid_type", nullptr, CV_int));
}

TEST_F(ResTest, ListPrintsEveryNodeInOrder) {
    // b is replaced after a is added; the listing keeps b first with its new text, and an empty
    // text prints nothing after the colon.
    RES_new(RES_FREE_INDEX, "b", "2", CV_string);
    RES_new(RES_FREE_INDEX, "a", nullptr, CV_string);
    RES_new(RES_FREE_INDEX, "b", "3", CV_string);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, RES_list());
    EXPECT_EQ("b: 3\na:\n", testing::internal::GetCapturedStdout());
}

// ---- option table ----

TEST_F(ResTest, KeyNumbersFollowTheListOrder) {
    // These numbers are visible outside: the help listing prints them for keys without help text.
    EXPECT_EQ(0, RES_null);
    EXPECT_EQ(3, RES_batch);
    EXPECT_EQ(33, RES_command);
    EXPECT_EQ(57, RES_help);
    EXPECT_EQ(73, RES_message);
    EXPECT_EQ(114, RES_sat_path);
    EXPECT_EQ(23, CV_help);
}

TEST_F(ResTest, EnterFillsEntriesFromTheOptionTable) {
    struct Row { res_type key; const char* def; const char* env; const char* cmd; DEF_convert cvt; };
    // Each row gives the key's resource name, environment variable, option text and conversion;
    // positional entries carry RES_POS_LIST or RES_POS_FIRST in place of an option text, and
    // RES_commands and RES_command share a name and variable but differ in how they are given.
    const Row rows[] = {
        {RES_help, "help", "zorhelp", "h", CV_help},
        {RES_in_files, "in_file", "zorinfile", "if", CV_string},
        {RES_inputg, "input", "zorin", "inp", CV_string},
        {RES_con_interval, "con_interval", "zorconint", "in", CV_float},
        {RES_color_grid, "color_grid", "zorclrgrid", "cogr", CV_string},
        {RES_commands, "command", "zorcommand", "cd", CV_string},
        {RES_command, "command", "zorcommand", RES_POS_LIST, CV_strings},
        {RES_filename, "filename", "zorfilename", RES_POS_FIRST, CV_strcpy},
        {RES_values, "value", "zorvalue", RES_POS_LIST, CV_strings},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.def);
        int num = 0;
        // Filled with placeholder values so the test sees RES_enter overwrite every field and
        // clear out and num.
        RES_defobj obj{"x", "x", "x", CV_none, &num, &num};
        EXPECT_EQ(1, RES_enter(&obj, r.key));
        EXPECT_STREQ(r.def, obj.def);
        EXPECT_STREQ(r.env, obj.env);
        // Values at or below RES_POS_MAX are markers, not strings, so they are compared as
        // pointers.
        if (reinterpret_cast<uintptr_t>(r.cmd) <= RES_POS_MAX)
            EXPECT_EQ(r.cmd, obj.cmd);
        else
            EXPECT_STREQ(r.cmd, obj.cmd);
        EXPECT_EQ(r.cvt, obj.cvt);
        EXPECT_EQ(nullptr, obj.out);
        EXPECT_EQ(nullptr, obj.num);
    }
    // A key the table does not list: an inert entry and its number.
    RES_defobj obj{};
    testing::internal::CaptureStdout();
    // A key the table lacks prints its number, 1 for RES_age, and leaves an empty resource name.
    RES_enter(&obj, RES_age);
    EXPECT_EQ("1\n", testing::internal::GetCapturedStdout());
    EXPECT_STREQ("", obj.def);
}

TEST_F(ResTest, ProgramNameIsTheBaseOfArgvZero) {
    // Before RES_setCL no command line is known, so the program is null.
    EXPECT_EQ(nullptr, RES_get_prog());
    const char* argv[] = {"/opt/zor/bin/zordef", "x"};
    RES_setCL(2, argv);
    // RES_get_prog gives argv[0] whole; RES_get_progname gives the part after the last slash.
    EXPECT_STREQ("/opt/zor/bin/zordef", RES_get_prog());
    char buf[RES_PROGNAME_LEN];
    EXPECT_EQ(buf, RES_get_progname(buf));
    EXPECT_STREQ("zordef", buf);
    // With a null buffer the name comes back in memory the caller frees.
    char* own = RES_get_progname(nullptr);
    EXPECT_STREQ("zordef", own);
    free(own);

    // The bounded form cuts, and never writes past the size.
    char sentinel_buf[6];
    sentinel_buf[5] = '#';
    // The size counts the terminator: 5 bytes give four characters, and the byte after them is
    // left alone.
    RES_get_progname_n(sentinel_buf, 5);
    EXPECT_STREQ("zord", sentinel_buf);
    EXPECT_EQ('#', sentinel_buf[5]);

    std::string long_name = "/" + std::string(400, 'p');
    const char* argv2[] = {long_name.c_str()};
    RES_setCL(1, argv2);
    // One byte more than RES_PROGNAME_LEN, filled with '#', shows the 400-character name cut to
    // RES_PROGNAME_LEN - 1 characters plus the terminator.
    std::vector<char> big(RES_PROGNAME_LEN + 1, '#');
    RES_get_progname(big.data());
    EXPECT_EQ(std::string(RES_PROGNAME_LEN - 1, 'p'), std::string(big.data()));
    EXPECT_EQ('#', big[RES_PROGNAME_LEN]);
}

// ---- command-line grammar ----

struct GrammarCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<const char*, std::string>> expect;  // "<none>" = unset
};

TEST_F(ResTest, CommandLineGrammar) {
    // A bool option takes no next argument but accepts "=value"; options match by option text in
    // any case, by an abbreviation of the resource name, or after two dashes; one dash and a
    // letter never make a value, while negative numbers and a lone "--" can; unresolved options
    // become free resources and ambiguous abbreviations take the first table entry.
    const GrammarCase cases[] = {
        {"bool takes no next argument", {"-ta", "no"}, {{"table", ""}, {"command", "no"}}},
        {"bool value after equals", {"-ta=no"}, {{"table", "no"}, {"command", "<none>"}}},
        {"abbreviation of the resource name", {"-back=red"}, {{"background", "red"}}},
        {"option text", {"-bg", "red"}, {{"background", "red"}}},
        {"option case ignored", {"-BG=red"}, {{"background", "red"}}},
        {"double dash", {"--bg=red"}, {{"background", "red"}}},
        {"unresolved option is free", {"-xyz=1", "-Qq"}, {{"xyz", "1"}, {"Qq", ""}}},
        {"first table entry wins", {"-in", "abc"}, {{"input", "abc"}, {"con_interval", "<none>"}}},
        {"option text before name", {"-inp=g"}, {{"input", "g"}}},
        {"full resource name", {"-con_interval=5"}, {{"con_interval", "5"}}},
        {"negative number is a value", {"-ho", "-5"}, {{"hour", "-5"}, {"command", "<none>"}}},
        {"option is never a value", {"-bg", "-ti", "x"}, {{"background", ""}, {"title", "x"}}},
        {"only a single dash and a letter stop a value", {"-bg", "--ti", "x"},
         {{"background", "--ti"}, {"title", "<none>"}, {"command", "x"}}},
        {"a lone double dash can be a value", {"-ti", "--", "w"}, {{"title", "--"}, {"command", "w"}}},
        {"value keeps later equals", {"-ti=a=b"}, {{"title", "a=b"}}},
        {"lone double dash skipped", {"--", "-bg", "--", "w"}, {{"background", "--"}, {"command", "w"}}},
        {"positional forms", {"-5", "--5", "-", "---x", "w"}, {{"command", "-5\n--5\n-\n---x\nw"}}},
        {"name forms set nothing", {"--name=x", "-Name=x", "-NA", "y"}, {{"name", "<none>"}, {"Name", "<none>"}, {"NA", "<none>"}, {"command", "<none>"}}},
        {"name abbreviation pre-scanned", {"-n", "prog", "-nam=p2"}, {{"name", "p2"}, {"command", "<none>"}, {"name_conv", "<none>"}}},
        {"full word name pre-scanned", {"-name", "prog"}, {{"name", "prog"}, {"command", "<none>"}, {"name_conv", "<none>"}}},
        {"ambiguous abbreviation takes the first entry", {"-t=x", "-co=5"},
         {{"table", "x"}, {"title", "<none>"}, {"color_text", "5"}, {"con_interval", "<none>"}}},
        {"name_conv by full name", {"-name_conv=x"}, {{"name_conv", "x"}, {"name", "<none>"}}},
        {"default forms", {"-dfx=" + kData + "/first"}, {{"default", kData + "/first"}, {"background", "first"}}},
        {"option without value at the end", {"w", "-ti"}, {{"title", ""}, {"command", "w"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zor::res::reset_store();
        // zordefault points at the empty temporary directory, so only files a case names are read.
        EnvVar def("zordefault", tmp_.c_str());
        init(c.args);
        for (const auto& [name, value] : c.expect) EXPECT_EQ(value, get(name)) << name;
    }
}

TEST_F(ResTest, OptionNamesAreCutAt49Characters) {
    EnvVar def("zordefault", tmp_.c_str());
    const std::string name(60, 'q');
    // A 60-character option name is stored under its first 49 characters only.
    init({"-" + name + "=v"});
    EXPECT_EQ(nullptr, RES_get(name.c_str()));
    EXPECT_EQ("v", get(std::string(49, 'q').c_str()));
}

TEST_F(ResTest, PositionalArgumentsFillFirstAndListEntries) {
    EnvVar def("zordefault", tmp_.c_str());
    // All three positional arguments end up in "filename", joined by newlines.
    init({"a", "b", "c"}, kKeys, kFilename);
    EXPECT_EQ("a\nb\nc", get("filename"));

    // A list entry replaces a value from another source with the first
    // positional argument and appends the later ones.
    zor::res::reset_store();
    // zorcommand gives "command" a value before the command line is read; positional "x" replaces
    // it and "y" is appended.
    EnvVar cmd("zorcommand", "from_env");
    init({"x", "y"});
    EXPECT_EQ("x\ny", get("command"));

    // Without a list entry, a second positional argument is dropped.
    zor::res::reset_store();
    const res_type first_only[] = {RES_filename, RES_null};
    // With only a first-argument entry, "two" has nowhere to go.
    init({"one", "two"}, kKeys, first_only);
    EXPECT_EQ("one", get("filename"));
}

TEST_F(ResTest, BatchAndHelpOptionsSetTheirFlags) {
    EnvVar def("zordefault", tmp_.c_str());
    // "-ba" is a bool, so "no" becomes a positional command rather than its value.
    init({"-ba", "no", "-h"});
    EXPECT_EQ(1, FLAG_batch());
    EXPECT_EQ(1, FLAG_help());
    EXPECT_EQ("no", get("command"));
    EXPECT_EQ(FLAG_UNSET, FLAG_get(FLAG_FILE_PARAM));  // words nothing set stay unset
}

TEST_F(ResTest, BatchDefaultYieldsToAMessageSetting) {
    const res_type keys[] = {RES_batch, RES_message, RES_null};
    struct Case { const char* name; std::vector<std::string> args; M_type level; };
    // Batch alone gives its own level, 0xFF here; a message level from the command line, before or
    // after -ba, or from zormess wins instead.
    const Case cases[] = {
        {"batch alone", {"-ba"}, 0xFFu},
        {"message first", {"-me", "out1", "-ba"}, 0xFFFFu},
        {"batch first", {"-ba", "-me=out1"}, 0xFFFFu},
        {"message from the environment", {"-ba"}, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zor::res::reset_store();
        zor::detail::mess_reset();
        EnvVar def("zordefault", tmp_.c_str());
        // Only the environment case sets zormess, to "debug"; the others unset it.
        EnvVar mess("zormess", c.level == 0xFFFFFFFFu ? "debug" : nullptr);
        init(c.args, keys, kListOnly);
        EXPECT_EQ(1, FLAG_batch());
        EXPECT_EQ(c.level, MESS_get());
    }
    zor::detail::mess_reset();
}

// ---- decoding order ----

TEST_F(ResTest, LaterSourcesWin) {
    struct Case {
        const char* name;
        const char* search;          // "default" resource through zordefault
        std::vector<std::string> args;
        const char* env_back;        // zorback
        const char* expected;
    };
    const std::string first = kData + "/first", second = kData + "/second";
    // Lists joined by ':' are read in order, so later files override earlier ones.
    const std::string both = first + ":" + second, rev = second + ":" + first;
    const Case cases[] = {
        {"file only", first.c_str(), {}, nullptr, "first"},
        {"later list entry wins", both.c_str(), {}, nullptr, "second"},
        {"order of the list", rev.c_str(), {}, nullptr, "first"},
        {"environment over files", both.c_str(), {}, "env", "env"},
        {"command line over all", both.c_str(), {"-bg", "cmd"}, "env", "cmd"},
        {"option list over zordefault", second.c_str(), {"-df=" + first}, nullptr, "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zor::res::reset_store();
        // zordefault gives the search list and zorback sets background from the environment.
        EnvVar def("zordefault", c.search);
        EnvVar back("zorback", c.env_back);
        init(c.args);
        // With both files second wins and with the list reversed first wins; zorback overrides
        // both files and -bg overrides zorback.
        EXPECT_EQ(c.expected, get("background"));
    }
}

TEST_F(ResTest, DirectoryPrefersZorCfg) {
    EnvVar def("zordefault", (kData + "/second").c_str());
    init({});
    EXPECT_EQ("second", get("background"));  // not ".zordef" beside it
}

TEST_F(ResTest, TagEntriesOpenConditionalBlocks) {
    const std::string tagged = kData + "/tagged";
    // A "+test:" entry in the list turns on the file's blocks tagged test; without it the untagged
    // value applies.
    EnvVar def("zordefault", ("+test:" + tagged).c_str());
    init({});
    EXPECT_EQ("tagged", get("background"));
    zor::res::reset_store();
    EnvVar def2("zordefault", tagged.c_str());
    init({});
    EXPECT_EQ("untagged", get("background"));
}

TEST_F(ResTest, FileLinesForOtherResourcesAndPrograms) {
    // The progs file holds lines for any program, for this program (myprog, from argv[0]) and for
    // another program.
    const std::string search = kData + "/first:" + kData + "/progs";
    EnvVar def("zordefault", search.c_str());
    init({});
    EXPECT_EQ("first_text", get("color_text"));
    EXPECT_EQ("freeval", get("myfree"));          // free resource for every program
    EXPECT_EQ("only_mine", get("extra"));         // free resource for this program
    EXPECT_EQ("<none>", get("extra2"));           // another program's line
    EXPECT_EQ("mine", get("title"));
    // Both entries named "input" took the line; the node stays one.
    EXPECT_EQ("from_file", get("input"));
    int nodes = 0;
    for (res_obj* p = RES_get_root()->next; p; p = p->next) nodes += std::strcmp(p->name, "input") == 0;
    EXPECT_EQ(1, nodes);
}

TEST_F(ResTest, NameOptionSetsTheMatchingTitle) {
    // Under the title "other" the lines for "other" apply, not "myprog".
    EnvVar def("zordefault", (kData + "/progs").c_str());
    // "-na other" sets the title, so the progs lines for "other" apply instead of those for
    // myprog.
    init({"-na", "other"});
    EXPECT_EQ("other", get("name"));
    EXPECT_EQ("theirs", get("title"));
}

TEST_F(ResTest, FileLinesForNameAndDefaultChangeOnlyTheStore) {
    // The search list and the title are fixed before any file is read; file
    // lines for "name" and "default" only replace the stored texts.
    const std::string later = tmp_ + "/later";
    // later sets background, but only a "*default" line names it, so it must never be read.
    FILE* f = fopen(later.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("*background later\n", f);
    fclose(f);
    const std::string list = tmp_ + "/list";
    f = fopen(list.c_str(), "w");
    ASSERT_NE(nullptr, f);
    // The list file names later as default, sets name and background, and has a title line for a
    // program titled mine.
    fprintf(f, "*default %s\n*name filetitle\n*background one\nmine.title t1\n", later.c_str());
    fclose(f);

    zor::detail::mess_reset();
    MESS_set(1, 0x80000000u);  // the trace of file matches
    testing::internal::CaptureStdout();
    init({"-df=" + list, "-na", "mine"});
    const std::string out = testing::internal::GetCapturedStdout();
    zor::detail::mess_reset();

    EXPECT_EQ(later, get("default"));
    EXPECT_EQ("filetitle", get("name"));
    EXPECT_EQ("one", get("background"));  // "later" was never read
    EXPECT_EQ("t1", get("title"));        // still matched under "mine"
    // Only the background and title lines are traced as matches, each as name=value; the default
    // and name lines only change the store.
    EXPECT_EQ("RESRC: *background=one\nRESRC: mine.title=t1\n", out);
}

// A list that a defaults file left in the store is still a defaults file's
// list when a later decoding reads it: it runs no command and reads no
// device or named pipe, while the same list from the user is read.
TEST_F(ResTest, ListLeftByADefaultsFileIsNoUserList) {
    FILE* f = fopen(".zordef", "w");
    ASSERT_NE(nullptr, f);
    // The file's own list names a shell command, a device and the file itself.
    fputs("*default: |touch${IFS}ran:/dev/zero:.zordef\n*background: here\n", f);
    fclose(f);
    init({});
    EXPECT_EQ("|touch${IFS}ran:/dev/zero:.zordef", get("default"));
    testing::internal::CaptureStderr();
    init({});  // the built-in list again; the store's "default" came from .zordef
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("here", get("background"));
    EXPECT_FALSE(std::filesystem::exists("ran")) << err;
    // The device is refused as not a regular file, and the command never runs.
    EXPECT_NE(std::string::npos, err.find("DEF_open: not a regular file: /dev/zero\n")) << err;
    {
        // The same command given by the user through the environment is run.
        EnvVar def("zordefault", "|touch${IFS}ran");
        init({});
        EXPECT_TRUE(std::filesystem::exists("ran")) << "the user's own list runs its command";
    }
}

TEST_F(ResTest, EmptyOrBuiltInSearchListReadsTheCurrentDirectory) {
    FILE* f = fopen(".zordef", "w");
    ASSERT_NE(nullptr, f);
    fputs("*background here\n", f);
    fclose(f);
    // Both an empty and an unset zordefault read .zordef from the working directory.
    for (const char* search : {"", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(search ? "empty list" : "built-in list");
        zor::res::reset_store();
        EnvVar def("zordefault", search);
        init({});
        EXPECT_EQ("here", get("background"));
    }
}

TEST_F(ResTest, MissingWindowIsReportedAndSkipped) {
    // The offset is put back to 0 after the run, so other tests see the default.
    MQ_offset(0x3a5b0000);
    // "#917" names a window; its absence is reported and the next list entry is still read.
    EnvVar def("zordefault", ("#917:" + kData + "/first").c_str());
    testing::internal::CaptureStderr();
    init({"-bg", "cmd"});
    const std::string err = testing::internal::GetCapturedStderr();
    MQ_offset(0);
    EXPECT_NE(std::string::npos, err.find("ZORloop window: 917 not running or no message queue exists\n"));
    EXPECT_EQ("cmd", get("background"));
    EXPECT_EQ("first_text", get("color_text"));
}

// ---- conversion into a command's own table ----

TEST_F(ResTest, DecodeConvertsIntoTheEntriesOutputs) {
    int table_flag = -1;
    float interval = 0;
    char* title = nullptr;
    char** words = nullptr;
    int nwords = -1;
    char file[RES_STRCPY_LEN];
    file[0] = '\0';
    // A command's own table of six entries, the last all null to end it; each entry writes its
    // converted value to its output.
    RES_defobj table[6];
    RES_fill_obj(&table[0], "table", "zortable", "ta", CV_bool, &table_flag, nullptr);
    RES_fill_obj(&table[1], "con_interval", "zorconint", "in", CV_float, &interval, nullptr);
    RES_fill_obj(&table[2], "title", "zortitle", "ti", CV_string, &title, nullptr);
    RES_fill_obj(&table[3], "filename", "zorfilename", RES_POS_FIRST, CV_strcpy, file, nullptr);
    RES_fill_obj(&table[4], "value", "zorvalue", RES_POS_LIST, CV_strings, &words, &nwords);
    RES_fill_obj(&table[5], nullptr, nullptr, nullptr, CV_none, nullptr, nullptr);
    // "-ta" is a bool, so "f.dat" is the first positional and goes to filename; v1 and v2 are the
    // remaining positionals, collected as a list.
    const char* argv[] = {"prog", "-ta", "f.dat", "-in=2.5", "-ti", "T", "v1", "v2"};
    EnvVar def("zordefault", tmp_.c_str());
    // RES_decode returns 0 on success, unlike RES_init's 1.
    EXPECT_EQ(0, RES_decode("prog", "Zor", 8, argv, table));
    EXPECT_EQ(1, table_flag);
    EXPECT_FLOAT_EQ(2.5f, interval);
    ASSERT_NE(nullptr, title);
    EXPECT_STREQ("T", title);
    // CV_string hands out the store's own text, so the pointer equals RES_get's.
    EXPECT_EQ(title, RES_get("title"));  // the store's own text
    EXPECT_STREQ("f.dat", file);
    ASSERT_EQ(2, nwords);
    EXPECT_STREQ("v1", words[0]);
    EXPECT_STREQ("v2", words[1]);
    // The word array is the caller's to free.
    free_parsed_array(nwords, words);
}

// ---- bounds ----

TEST_F(ResTest, DescriptionTableKeepsAtMost74Entries) {
    // 120 copies of one key overflow the description table; the overflow is reported, the table
    // ends with a null name after RES_MAX_DEFOBJ - 1 entries, and -bg still decodes.
    std::vector<res_type> keys(120, RES_background);
    keys.push_back(RES_null);
    EnvVar def("zordefault", tmp_.c_str());
    testing::internal::CaptureStderr();
    init({"-bg=x"}, keys.data(), kListOnly);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("RES_init: more than 74"));
    const RES_defobj* t = zor::res::init_table();
    ASSERT_NE(nullptr, t);
    int n = 0;
    while (t[n].def != nullptr) ++n;
    EXPECT_EQ(RES_MAX_DEFOBJ - 1, n);
    EXPECT_EQ("x", get("background"));
}

TEST_F(ResTest, LargeInputsAreStoredOrCut) {
    EnvVar def("zordefault", (kData + "/longline").c_str());
    // A megabyte of text for both the command line and the environment.
    const std::string mb(1 << 20, 'm');
    EnvVar env("zorclrtext", mb.c_str());
    std::vector<std::string> args = {"-ti=" + mb};
    for (int i = 0; i < 5000; ++i) args.push_back("w" + std::to_string(i));
    for (int i = 0; i < 5000; ++i) args.push_back("-opt" + std::to_string(i));
    init(args);
    EXPECT_EQ(mb, get("title"));                        // command line: whole value
    EXPECT_EQ(std::string(199, 'm'), get("color_text"));  // environment: value buffer
    const std::string list = get("command");
    // The 5000 positional words are kept in order, joined by 4999 newlines.
    EXPECT_EQ(0u, list.rfind("w0\nw1\n", 0));
    EXPECT_EQ(4999, std::count(list.begin(), list.end(), '\n'));
    // Unresolved options become free resources with empty text, through the very last one.
    EXPECT_EQ("", get("opt4999"));
}

TEST_F(ResTest, LongDefaultsFileValuesAreCut) {
    // A title read from a defaults file is kept to 199 characters, the same cut as for the
    // environment.
    EnvVar def("zordefault", (kData + "/longline").c_str());
    init({});
    EXPECT_EQ(std::string(199, 'v'), get("title"));
}

TEST_F(ResTest, TimeZoneComesFromTheEnvironment) {
    EnvVar def("zordefault", tmp_.c_str());
    // zortz "-EST:-5" gives an offset of -5 hours, -18000 seconds, and the name " EST".
    EnvVar tz("zortz", "-EST:-5");
    init({});
    EXPECT_EQ(-5 * 3600, DATE_get_tz_off());
    EXPECT_STREQ(" EST", DATE_get_tz_str());
    // The time zone is global, so it is set back to UTC for later tests.
    DATE_set_TZ("UTC:0");
}

// The length and room of a text grown by RES_append are remembered; a new
// value, or a text appended to elsewhere in between, starts afresh.
TEST_F(ResTest, AppendingAfterAReplacementStartsFromTheNewText) {
    std::string expected = "a";
    RES_new(1, "words", "a", CV_string);
    // A thousand appends grow one node's text far past its first size.
    for (int i = 0; i < 1000; ++i) {
        const std::string w = "w" + std::to_string(i);
        RES_append(1, "words", w.c_str(), CV_string);
        expected += "\n" + w;
    }
    EXPECT_EQ(expected, get("words"));
    RES_new(1, "words", "x", CV_string);
    // Appends to "other" in between must not disturb where "words" continues.
    RES_append(1, "other", "o1", CV_string);
    RES_append(1, "words", "y", CV_string);
    RES_append(1, "other", "o2", CV_string);
    RES_append(1, "words", "z", CV_string);
    EXPECT_EQ("x\ny\nz", get("words"));
    EXPECT_EQ("o1\no2", get("other"));
}

// A message setting read from a defaults file is applied without the file
// items that name a command; from the environment the same text runs it.
TEST_F(ResTest, MessageFilesFromDefaultsFilesNeverRunCommands) {
    const res_type keys[] = {RES_message, RES_null};
    // A message file given as a "|" command in a defaults file is refused with this message;
    // nothing is run.
    std::ofstream(tmp_ + "/.zordef") << "*message: fi=|touch${IFS}ran,warn\n";
    zor::detail::mess_reset();
    testing::internal::CaptureStderr();
    init({}, keys);
    EXPECT_EQ("MESS_set_str: a message file from a defaults file may not be a command: |touch${IFS}ran\n",
              testing::internal::GetCapturedStderr());
    EXPECT_FALSE(std::filesystem::exists(tmp_ + "/ran"));
    EXPECT_EQ(0xFFu, MESS_get());

    // A later source replaces the file's value: it is the user's own.
    zor::res::reset_store();
    zor::detail::mess_reset();
    {
        // The same setting from zormess opens the pipe and runs the command.
        EnvVar mess("zormess", "fi=|touch${IFS}ran");
        init({}, keys);
    }
    zor::detail::mess_reset();  // closes the pipe: waits for the command
    EXPECT_TRUE(std::filesystem::exists(tmp_ + "/ran"));
}

// One defaults file adds at most so many free resources to the store; its
// lines for the program's own resources are still read to the end.
TEST_F(ResTest, FreeResourcesOfOneFileAreBounded) {
    {
        std::ofstream f(tmp_ + "/.zordef");
        // 100010 free lines, then one line for a listed resource at the very end.
        for (int i = 0; i < 100010; ++i) f << "*r" << i << ": v\n";
        f << "*background: last\n";
    }
    testing::internal::CaptureStderr();
    init({});
    // Only the first 100000 free resources, r0 to r99999, are kept with one warning, and reading
    // still reaches background at the end.
    EXPECT_EQ("RES_decode: too many free resources in .; 100000 kept, the rest ignored\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("v", get("r99999"));
    EXPECT_EQ("<none>", get("r100000"));
    EXPECT_EQ("last", get("background"));
}

}  // namespace

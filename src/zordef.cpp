// zordef: tells what value a resource takes for a program and where it comes
// from. It starts like every command (through the resource system), then scans
// the defaults-file list and the environment itself; it never asks a loop
// window and never changes anything. The environment wins over every file; a
// later matching line, and a later file, win over earlier ones.

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zor.h"
#include "def_read_priv.h"
#include "resrc_priv.h"
#include "zor_internal.h"
#include "mess_priv.h"
#include "zorresrc.h"
#include "entry_priv.h"

namespace {

using zor::detail::iequal;

// Message kinds of the report (groups of the message level mask).
constexpr unsigned kPrint = M_PRINT;
constexpr unsigned kMess = M_MESS;
constexpr unsigned kOut1 = M_OUT1;
constexpr unsigned kOut2 = M_OUT2;
constexpr unsigned kOut3 = M_OUT3;
constexpr unsigned kDebug = M_DEBUG;  // the trace of where values come from

constexpr int kMaxRows = 300;      // room of the resource table, end marker included
constexpr int kWhereEnv = 999;     // value came from the environment
constexpr int kWhereNone = -1;     // nothing found
constexpr std::size_t kWorkLen = 200;     // work buffer for each value read
constexpr std::size_t kPatternLen = 40;   // pattern buffer of a defaults line
constexpr int kPromptLen = 80;            // one word of at most 79 characters

// One row of the command's own resource table (what the query reports; it
// differs in places from the option table that commands accept).
struct FixedRow {
    const char* def;  // resource name as written in defaults files
    const char* env;  // environment variable
    const char* cmd;  // command-line option without the dash ("" is a real value)
    const char* cvt;  // conversion name, printed unchanged
};

constexpr std::array<FixedRow, 94> kFixedRows = {{
    {"background", "zorback", "bg", "string"},
    {"batch", "zorbatch", "ba", "boo"},
    {"bull_file", "zorbull", "bf", "string"},
    {"city_file", "zorcity", "cf", "string"},
    {"color_cgrid", "zorclrcgrid", "cocg", "string"},
    {"color_clabel", "zorclrclab", "cocl", "string"},
    {"color_cloud", "zorclrcld", "cocd", "string"},
    {"color_cmap", "zorclrcmap", "cocm", "string"},
    {"color_cont", "zorclrcont", "coco", "string"},
    {"color_data", "zorclrdata", "cod", "string"},
    {"color_fill", "zorclrfill", "cof", "string"},
    {"color_front", "zorclrfront", "cofr", "string"},
    {"color_grid", "zorclrgrid", "cogr", "string"},
    {"color_hodo", "zorclrhodo", "coh", "string"},
    {"color_hodtxt", "zorclrhdtxt", "coht", "string"},
    {"color_label", "zorclrlab", "cola", "string"},
    {"color_line", "zorclrln", "coln", "string"},
    {"color_map", "zorclrmap", "com", "string"},
    {"color_pop", "zorclrpop", "copp", "string"},
    {"color_rep", "zorcolor", "cor", "string"},
    {"color_sound", "zorclrsnd", "cosd", "string"},
    {"color_table", "zorclrtbl", "ct", "string"},
    {"color_text", "zorclrtext", "cot", "string"},
    {"color_therm", "zorclrtherm", "coth", "string"},
    {"color_thrmtxt", "zorclrthtxt", "cott", "string"},
    {"color_watch", "zorclrwatch", "cowa", "string"},
    {"color_wind", "zorclrwind", "cowd", "string"},
    {"color_wx", "zorclrwx", "cowx", "string"},
    {"command", "zorcommand", "cd", "string"},
    {"con_base", "zorconbase", "cb", "float"},
    {"con_interval", "zorconint", "in", "float"},
    {"con_path", "zorcon", "cp", "path"},
    {"current", "zorcurrent", "cu", "current"},
    {"data_path", "zordata", "dp", "path"},
    {"device", "zordevice", "de", "device"},
    {"default", "zordefault", "df", "string"},
    {"dewpoint", "zordewpoint", "", "float"},
    {"draw", "zordraw", "dr", "string"},
    {"file_param", "zorfileparam", "pf", "string"},
    {"file_path", "zorfile", "fp", "path"},
    {"filename", "zorfilename", "", "string"},
    {"font_list", "zorfontlist", "fl", "string"},
    {"forecast", "zorforecast", "fc", "string"},
    {"geometry", "zorgeometry", "ge", "string"},
    {"grid_num", "zorgridnum", "gn", "string"},
    {"grid_path", "zorgrid", "gp", "path"},
    {"grid_type", "zorgridtype", "gt", "int"},
    {"header_file", "zorhdrfile", "fh", "string"},
    {"help", "zorhelp", "h", "bool"},
    {"hour", "zorhour", "ho", "int"},
    {"icon", "zoricon", "ic", "bool"},
    {"identifier", "zorident", "id", "string"},
    {"image_path", "zorimage", "ip", "string"},
    {"in_file", "zorinfile", "if", "string"},
    {"input", "zorinput", "in", "string"},
    {"label", "zorlabel", "la", "string"},
    {"level", "zorlevel", "le", "string"},
    {"log_file", "zorlog", "lf", "string"},
    {"map_file", "zormap", "mf", "string"},
    {"model_path", "zormod_path", "mp", "path"},
    {"message", "zormessage", "me", "mess"},
    {"model", "zormodel", "mo", "string"},
    {"name", "zorname", "na", "string"},
    {"name_conv", "zornameconv", "nc", "name"},
    {"num_grid", "zornumgrid", "ng", "int"},
    {"num_hour", "zornumhour", "nh", "string"},
    {"object_param", "zorobject", "oa", "string"},
    {"out_file", "zoroutfile", "of", "string"},
    {"output", "zoroutput", "ou", "string"},
    {"parameter", "zorparam", "pa", "string"},
    {"plot_domain", "zorpltdomain", "pd", "domain"},
    {"plot_format", "zorpltformat", "fm", "string"},
    {"plot_param", "zorpltparam", "pp", "string"},
    {"plot_range", "zorrange", "ra", "string"},
    {"plot_scale", "zorscale", "sc", "float"},
    {"plot_type", "zorplot", "pl", "string"},
    {"position", "zorposition", "po", "long"},
    {"product", "zorproduct", "ph", "string"},
    {"program", "zorprogram", "pg", "string"},
    {"raw_path", "zorraw", "rp", "path"},
    {"read_conf", "zorreadconf", "rc", "bool"},
    {"region", "zorregion", "re", "region"},
    {"sat_path", "zorsat", "sp", "path"},
    {"stat_prior", "zorprior", "pr", "int"},
    {"state", "zorstate", "st", "string"},
    {"table", "zortable", "ta", "bool"},
    {"temp", "zortemp", "", "float"},
    {"text_path", "zortext", "tp", "path"},
    {"time", "zortime", "ft", "string"},
    {"title", "zortitle", "ti", "string"},
    {"value", "zorvalue", "", "float"},
    {"variable", "zorvariable", "va", "string"},
    {"watch_path", "zorwatch", "wp", "path"},
    {"window_num", "zorwindownum", "wn", "int"},
}};

// A row of the table as the query fills it.
struct Row {
    std::string def;
    const char* env = nullptr;  // none for a row the query added
    const char* cmd = nullptr;
    const char* cvt = nullptr;
    std::optional<std::string> val;
    int where = 0;
};

enum class Output { simple = 0, cmd = 1, env = 2, full = 3, val = 4, all = 5 };

struct State {
    std::vector<Row> rows;                   // the `defaults` table, without its end marker
    int input = 0;                           // 1: the queried word is an option name
    Output output = Output::simple;
    std::optional<std::string> name;         // program name as printed
    std::optional<std::vector<std::string>> list;  // the defaults-file list, when given
    bool list_from_user = false;  // the list is the user's own, not a defaults file's
    bool trace = false;           // debug level: tell where every value comes from
};

// One line of a defaults file that a query used, as the trace shows it.
struct Seen {
    std::string file;      // the file it was read from
    long line = 0;         // its line number there
    std::string pattern;
    std::string value;
    std::string branches;  // the open conditional blocks it stood in
    std::string row;       // the row it set (all-resources report)
};

constexpr const char* kBuiltInList = ".:/home/zor/etc:/usr/local/zor/etc";

Seen seen_line(std::string_view pattern, std::string_view value) {
    return Seen{zor::detail::def_opened(), zor::detail::def_line_number(), std::string(pattern),
                std::string(value), zor::detail::def_branches(), std::string()};
}

void trace_list(const State& st) {
    if (!st.trace) return;
    if (st.list) {
        MESS_print(kDebug, "zordef: search list: %s (the \"default\" resource%s)\n", RES_get("default"),
                   st.list_from_user ? "" : ", set by a defaults file");
    } else {
        const char* def = RES_get("default");
        MESS_print(kDebug,
                   "zordef: no search list given (-df or zordefault): only .zordef in the current directory is "
                   "read; the package's commands read %s\n",
                   def ? ".zordef as well" : kBuiltInList);
    }
    const std::string tags = zor::detail::def_tags();
    MESS_print(kDebug, "zordef: tags defined: %s\n", tags.empty() ? "none" : tags.c_str());
}

void trace_seen(const State& st, const std::vector<Seen>& lines, bool env_won) {
    if (!st.trace) return;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Seen& l = lines[i];
        const bool wins = !env_won && l.row.empty() && i + 1 == lines.size();
        MESS_print(kDebug, "zordef:   %s:%ld: %s %s%s%s%s\n", l.file.c_str(), l.line, l.pattern.c_str(),
                   l.value.c_str(), l.row.empty() ? "" : " -> ", l.row.c_str(),
                   l.row.empty() ? (wins ? " (wins)" : " (overridden)") : "");
        if (!l.branches.empty()) MESS_print(kDebug, "zordef:     inside %s\n", l.branches.c_str());
    }
}

State& state() {
    static State s;
    return s;
}

const res_type kKeyed[] = {RES_help, RES_batch, RES_message, RES_file_path,
                           RES_input, RES_output, RES_parameter, RES_null};
const res_type kPositional[] = {RES_command, RES_null};

void load_table(State& st) {
    st.rows.clear();
    st.rows.reserve(kMaxRows);
    for (const auto& f : kFixedRows) st.rows.push_back(Row{f.def, f.env, f.cmd, f.cvt, std::nullopt, 0});
}

int parse_input(const char* word) {
    if (word && iequal(word, "cmd")) return 1;
    return 0;  // "rsrc" and anything else: a resource name
}

Output parse_output(const char* word) {
    if (!word) return Output::simple;
    const std::string_view w(word);
    if (iequal(w, "simple")) return Output::simple;
    if (iequal(w, "cmd")) return Output::cmd;
    if (iequal(w, "env")) return Output::env;
    if (iequal(w, "full")) return Output::full;
    if (iequal(w, "all")) return Output::all;
    if (w.size() >= 3 && iequal(w.substr(0, 3), "val")) return Output::val;
    return Output::simple;
}

bool shows_value(Output o) { return o == Output::simple || o == Output::val || o == Output::full; }

bool has_name(const State& st) { return st.name && !st.name->empty(); }

// The list of defaults files: the "default" resource split at ":". Unset or
// empty: no list (one unnamed entry, which opens ".zordef").
void load_list(State& st) {
    const char* def = RES_get("default");
    if (!def || !*def) return;
    st.list_from_user = zor::res::search_list_is(def);
    int n = 0;
    char** v = nullptr;
    if (parse_string(def, ':', &n, &v) != 0) return;
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) entries.emplace_back(v[i] ? v[i] : "");
    free_parsed_array(n, v);
    st.list = std::move(entries);
}

// Calls visit(position, pattern, value) for every live line of every entry of
// the list, in list order; entries naming loop windows ("#N") are skipped.
template <typename Visit>
void scan_files(const State& st, Visit visit) {
    const std::vector<std::string> unnamed{std::string()};
    const auto& entries = st.list ? *st.list : unnamed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& e = entries[i];
        if (!e.empty() && e[0] == '#') {
            if (st.trace)
                MESS_print(kDebug, "zordef: entry %zu %s: loop window %s, not asked by the query (at start-up: %s)\n",
                           i + 1, e.c_str(), e.c_str() + 1, zor::res::window_outcome(e.c_str() + 1).c_str());
            continue;
        }
        const bool open = zor::detail::def_open_listed(e.empty() ? nullptr : e.c_str(), st.list_from_user) == 0;
        if (st.trace) {
            const std::string path = zor::detail::def_opened();
            const std::string why = zor::detail::def_open_failure();
            const char* shown = e.empty() ? ".zordef" : e.c_str();
            if (open)
                MESS_print(kDebug, "zordef: entry %zu %s: reading %s\n", i + 1, shown, path.c_str());
            else
                MESS_print(kDebug, "zordef: entry %zu %s: skipped, %s: %s\n", i + 1, shown, why.c_str(), path.c_str());
            if (e[0] == '+')
                MESS_print(kDebug, "zordef: entry %zu %s: for the commands a tag (%s), which the start-up defined\n",
                           i + 1, shown, shown + 1);
        }
        if (open) {
            // Patterns hold at most 39 characters and values 199, as the
            // work buffers of the query do.
            std::string_view pattern, value;
            while (zor::detail::def_next(pattern, value) == 1)
                visit(static_cast<int>(i), pattern, value.substr(0, kWorkLen - 1));
        }
        DEF_close();
    }
    if (st.trace) {
        const std::string tags = zor::detail::def_tags();
        MESS_print(kDebug, "zordef: tags defined after the scan: %s\n", tags.empty() ? "none" : tags.c_str());
    }
}

// The variables DEF_env tries for a row, in its order.
std::string env_names(const Row& row) {
    std::string names;
    const std::string qualified = "zor" + zor::detail::def_target(row.def.c_str());
    if (qualified.size() <= 44) names = qualified;
    if (row.env && *row.env && std::strlen(row.env) <= 19) names += (names.empty() ? "" : ", ") + std::string(row.env);
    const std::string plain = "zor" + row.def;
    if (plain.size() <= 19) names += (names.empty() ? "" : ", ") + plain;
    return names;
}

bool env_value(const Row& row, std::string& out) {
    char value[kWorkLen] = {0};
    if (DEF_env(row.def.c_str(), row.env, value) != 1) return false;
    value[kWorkLen - 1] = '\0';
    out = value;
    return true;
}

void print_origin(const State& st, const Row& row) {
    if (row.where == kWhereEnv)
        MESS_print(kOut2, " (from env)");
    else if (st.list && row.where >= 0 && static_cast<std::size_t>(row.where) < st.list->size())
        MESS_print(kOut2, " (from %s)", (*st.list)[static_cast<std::size_t>(row.where)].c_str());
}

void print_heading(const State& st, unsigned kind, const char* res, const char* tail) {
    if (has_name(st))
        MESS_print(kind, "%s.%s%s", st.name->c_str(), res, tail);
    else
        MESS_print(kind, "*%s%s", res, tail);
}

void print_details(const State& st, const Row& row, const char* res) {
    if (has_name(st))
        MESS_print(kOut2, "Name: %s\n", st.name->c_str());
    else
        MESS_print(kOut2, "Name: *\n");
    MESS_print(kOut2, "Resource: %s\n", res);

    MESS_print(kOut2, "Env. variable: ");
    if (row.env) {
        if (st.output == Output::env)
            MESS_print(kPrint, "%s\n", row.env);
        else
            MESS_print(kOut2, "%s", row.env);
        MESS_print(kOut2, " or ");
    }
    MESS_print(kOut2, "zor%s\n", res);

    MESS_print(kOut2, "Command line: ");
    if (row.cmd) {
        if (st.output == Output::cmd)
            MESS_print(kPrint, "-%s\n", row.cmd);
        else
            MESS_print(kOut2, "-%s", row.cmd);
        MESS_print(kOut2, " or ");
    }
    MESS_print(kOut2, "-%s\n", res);

    if (row.cvt) MESS_print(kOut2, "Conversion: %s\n", row.cvt);
}

void query_one(State& st, const std::string& res) {
    std::size_t r = 0;
    while (r < st.rows.size() && !iequal(st.rows[r].def, res)) ++r;
    if (r == st.rows.size()) {
        if (st.rows.size() + 1 >= static_cast<std::size_t>(kMaxRows)) {
            MESS_print(zor::kind::kError, "zordef: resource table is full\n");
            return;
        }
        Row added;
        added.def = res;
        st.rows.push_back(std::move(added));
    }
    Row& row = st.rows[r];
    print_details(st, row, res.c_str());

    row.val.reset();
    row.where = kWhereNone;
    std::vector<Seen> seen;
    trace_list(st);
    const std::string_view res_name = row.def;
    scan_files(st, [&](int pos, std::string_view pattern, std::string_view value) {
        if (zor::detail::def_cmp(res_name, pattern)) {
            row.val = std::string(value);
            row.where = pos;
            if (st.trace) seen.push_back(seen_line(pattern, value));
        }
    });
    std::string env;
    const bool env_won = env_value(row, env);
    if (env_won) {
        row.val = std::move(env);
        row.where = kWhereEnv;
    }
    if (st.trace) {
        const std::string target = zor::detail::def_target(row.def.c_str());
        if (seen.empty())
            MESS_print(kDebug, "zordef: no line matches %s\n", target.c_str());
        else
            MESS_print(kDebug, "zordef: lines that match %s:\n", target.c_str());
        trace_seen(st, seen, env_won);
        if (env_won)
            MESS_print(kDebug, "zordef: environment: %s=%s wins over every file\n",
                       zor::detail::def_env_name().c_str(), row.val->c_str());
        else
            MESS_print(kDebug, "zordef: environment: none of %s is set\n", env_names(row).c_str());
    }

    MESS_print(kOut2, "Value: ");
    if (row.val) {
        print_heading(st, st.output == Output::full ? kPrint : kOut1, res.c_str(), ": ");
        if (shows_value(st.output)) MESS_print(kPrint, "%s", row.val->c_str());
        print_origin(st, row);
        MESS_print(kPrint, "\n");
    } else {
        print_heading(st, kOut1, res.c_str(), " ");
        MESS_print(kOut1, "not set\n");
    }
}

void query_all(State& st) {
    // A pattern can match a resource only when both end in the same
    // character (the matching target ends with the resource name, and a
    // pattern ending in "*" matches nothing): each line is tried, in table
    // order, only on the rows of its last character (and rows without name).
    std::array<std::vector<std::size_t>, 256> by_end;
    for (std::size_t i = 0; i < st.rows.size(); ++i) {
        const std::string& def = st.rows[i].def;
        if (!def.empty()) {
            by_end[static_cast<unsigned char>(def.back())].push_back(i);
        } else {
            for (auto& rows : by_end) rows.push_back(i);
        }
    }
    std::vector<Seen> seen;
    trace_list(st);
    scan_files(st, [&](int pos, std::string_view pattern, std::string_view value) {
        const auto end = static_cast<unsigned char>(pattern.empty() ? '\0' : pattern.back());
        for (const std::size_t i : by_end[end]) {
            Row& row = st.rows[i];
            if (zor::detail::def_cmp(row.def, pattern)) {
                row.val = std::string(value);
                row.where = pos;
                if (st.trace) {
                    seen.push_back(seen_line(pattern, value));
                    seen.back().row = row.def;
                }
                break;  // a line sets at most one row
            }
        }
    });
    if (st.trace && !seen.empty()) MESS_print(kDebug, "zordef: lines that set a resource (a later one wins):\n");
    trace_seen(st, seen, false);
    for (Row& row : st.rows) {
        std::string env;
        if (env_value(row, env)) {
            row.val = std::move(env);
            row.where = kWhereEnv;
            if (st.trace)
                MESS_print(kDebug, "zordef: environment: %s=%s sets %s\n", zor::detail::def_env_name().c_str(),
                           row.val->c_str(), row.def.c_str());
        }
    }
    for (const Row& row : st.rows) {
        if (has_name(st))
            MESS_print(kOut3, "Name: %s\n", st.name->c_str());
        else
            MESS_print(kOut3, "Name: *\n");
        MESS_print(kOut3, "Resource: %s\n", row.def.c_str());
        MESS_print(kOut3, "Env. variable: %s or zor%s\n", row.env ? row.env : "", row.def.c_str());
        MESS_print(kOut3, "Command line: -%s or -%s\n", row.cmd ? row.cmd : "", row.def.c_str());
        MESS_print(kOut3, "Conversion: %s\n", row.cvt ? row.cvt : "");
        if (!row.val) continue;
        MESS_print(kOut3, "Value: ");
        print_heading(st, kPrint, row.def.c_str(), ": ");
        if (shows_value(st.output)) MESS_print(kPrint, "%s", row.val->c_str());
        print_origin(st, row);
        MESS_print(kPrint, "\n");
    }
}

// With the option name mode, the word becomes the resource of the last row
// whose option it names ("in" becomes "input").
std::string option_to_resource(const State& st, std::string word) {
    std::string found = word;
    for (const Row& row : st.rows)
        if (row.cmd && iequal(row.cmd, word)) found = row.def;
    return found;
}

int run(int argc, char** argv) {
    State& st = state();
    load_table(st);
    st.output = Output::simple;
    // The start-up reads the defaults files of the list; the query reads
    // them again. A file that has not changed, read in the same state, gives
    // the same lines: they are kept from the first reading.
    zor::detail::def_keep_reads(true);
    RES_init(argc, argv, kKeyed, kPositional);

    char progname[RES_PROGNAME_LEN];
    RES_get_progname(progname);
    if (FLAG_help()) {
        MESS_print(kPrint, "%s: This program queries ZOR resrouces\n", progname);
        RES_help_print(progname, kKeyed, kPositional);
        ZOR_exit(0);
        return 0;
    }

    st.input = parse_input(RES_get("input"));
    st.output = parse_output(RES_get("output"));

    int nwords = 0;
    char** words = nullptr;
    RES_getvals("command", &nwords, &words);
    if (nwords > 0 && MESS_check_set() == 0) MESS_set(0, 255);
    MESS_print_prog("ZOR RESOURCE DETERMINATION");

    std::string word;
    if (nwords > 0) {
        word = words[0] ? words[0] : "";
    } else if (!FLAG_batch()) {
        char temp_str[kWorkLen] = {0};
        if (ZOR_prompts("Enter the resource to query: ", temp_str, kPromptLen)) {
            temp_str[kPromptLen - 1] = '\0';
            word = temp_str;
        }
    }
    // Batch mode with no word, or the end of input at the prompt: every resource.
    free_parsed_array(nwords, words);

    if (st.input == 1) word = option_to_resource(st, word);

    DEF_prog();
    const char* name_res = RES_get("name");
    std::string resource;
    int nparts = 0;
    char** parts = nullptr;
    parse_string(word.c_str(), '.', &nparts, &parts);
    const bool ends_wild = !word.empty() && (word.back() == '.' || word.back() == '*');
    if (nparts == 2) {
        st.name = parts[0];
        DEF_name(parts[0]);
        resource = parts[1];
    } else if (nparts == 1 && ends_wild) {
        const std::string part = parts[0];
        if (part.empty()) {
            if (name_res) st.name = name_res;
        } else {
            st.name = part;
        }
        DEF_name(part.c_str());
    } else {
        // A plain resource name: lines are matched under the "name" resource
        // when it is set, else under the command's own name.
        if (name_res) st.name = name_res;
        DEF_name(name_res ? name_res : "");
        resource = word;
    }
    free_parsed_array(nparts, parts);

    load_list(st);
    st.trace = MESS_check(kDebug) == 1;
    if (st.trace) zor::detail::def_keep_reads(false);  // the trace tells lines by number: read them
    if (!resource.empty())
        query_one(st, resource);
    else
        query_all(st);
    return 0;
}

}  // namespace

// Output that could not be written (a full disk, a closed or broken
// standard output) is reported and makes the status non-zero.
int main(int argc, char** argv) { return zor::detail::finish_output(run(argc, argv)); }

// Command-line helpers shared by the package's commands in tools/ (zorgrid,
// zorupa): start-up through the resource system, exit statuses, a progress
// line, error printing, CSV/JSON escaping and output files.
//
// Built on the public headers only.  A command describes its options once:
//
//   static const zor::cli::Option kOwn[] = {
//       {"csv", "csv", CV_bool, "-csv", "Inventory as CSV"},
//       {"points", "p", CV_string, "-p lat,lon", "Value at a point (repeatable)"},
//   };
//   const zor::cli::Command cmd{"zorgrid", "lists, selects and extracts grids",
//                               {RES_grid_num, RES_out_file}, kOwn, {RES_filenames}};
//   if (zor::cli::start(cmd, argc, argv) == zor::cli::Start::help) return 0;
//   const bool csv = zor::cli::flag("csv");
//
// The command's own options become described resources of the command: they
// are read from the defaults files ("zorgrid.csv: yes"), the environment
// ("zorcsv") and the command line, in that order of precedence, like the
// package's keys, and `zordef zorgrid.csv` reports them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zor.h"
#include "zorresrc.h"

namespace zor::cli {

// Exit statuses every command of tools/ keeps (documented in the man pages).
enum Status : int {
    kOk = 0,          // everything asked for was done
    kUsage = 1,       // bad command line or option value
    kUnreadable = 2,  // an input could not be read, or an output not written
    kNothing = 3,     // nothing selected (or the file holds nothing)
    kRefused = 4,     // some items were refused (each named on standard error)
};

// One option of the command's own: resource name, option text (without
// dash), conversion (CV_bool for a switch that takes no following word,
// CV_string for a value), the option as shown by -h and its help text.
struct Option {
    const char* name;
    const char* option;
    DEF_convert cvt;
    const char* shown;
    const char* help;
};

// An alias rewrites one option word before decoding, for options a command
// kept from before it took the package's grammar ("-n" -> "-gn": "-n" is
// otherwise the program-name option of every command).
struct Alias {
    const char* from;  // option text without dash, compared exactly
    const char* to;
};

struct Command {
    const char* name;     // the command's name (for messages and -h)
    const char* purpose;  // one line, printed first by -h
    std::vector<res_type> keys;        // package keys; help, batch, message, file_path are always added
    std::span<const Option> own;       // the command's own options
    std::vector<res_type> positional;  // positional resources
    std::span<const Alias> aliases = {};
    const char* notes = nullptr;  // printed by -h after the options
};

enum class Start { run, help };

// Start-up: message level "print,error,warn" unless the user sets one
// ("-me", the "message" resource); run flags reset; the description table
// built from the package keys and the command's own options; every source
// decoded (RES_decode); "zortz" taken.  With -h the resource help and the
// own options' lines are printed and Start::help returned.
Start start(const Command& cmd, int argc, const char* const* argv);

// The command's name as given to start() ("zor" before).
const char* name();

// Value of a resource: nullptr when nothing set it, "" for an option given
// without value.
const char* value(const char* resource);
// A switch: set without value or with a true word (yes, y, true, on, 1) is
// on; no, n, false, off, 0 are off; unset is `dflt`.
bool flag(const char* resource, bool dflt = false);
// Every value given on the command line to a repeatable option (option text
// without dash, case ignored, "=" and following-word forms of the package's
// grammar); when the command line gives none, the resource's value split at
// newlines (from a defaults file or the environment).
std::vector<std::string> values(const char* option, const char* resource);
// Positional words of a CV_strings resource (empty when none).
std::vector<std::string> words(const char* resource);

// Whole-text number parsing: false on an empty text, trailing text or
// overflow.
bool parse_int(std::string_view text, long& out);
bool parse_double(std::string_view text, double& out);

// Results at the print level, gathered and handed to MESS_print in blocks
// of about 64 KB (a listing of 100 000 grids is not 100 000 writes); flush()
// hands over what is held (the command calls it before it ends).
void print(const char* format, ...) ZOR_PRINTF_LIKE(1, 2);
void flush();

// Error and warning lines, "NAME: text\n", through MESS_print (errors and
// warnings go to standard error).
void error(const char* format, ...) ZOR_PRINTF_LIKE(1, 2);
void warn(const char* format, ...) ZOR_PRINTF_LIKE(1, 2);

// A progress line on standard error: shown only when standard error is a
// terminal and the work has run for more than about a second; redrawn at
// most ten times a second; erased by done().
class Progress {
public:
    explicit Progress(const char* what);
    ~Progress();
    void update(long items, long total, std::uint64_t bytes);
    void done();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    const char* what_;
    double start_;
    double last_ = 0;
    bool shown_ = false;
    bool tty_;
};

// CSV field: quoted (with doubled quotes) when it holds a comma, quote,
// newline or leading/trailing space; otherwise as is.
std::string csv(std::string_view text);
// JSON string literal with its quotes.
std::string json(std::string_view text);
// A number for CSV/JSON: shortest text that reads back to the same float
// ("%.9g" trimmed); missing (-9999) and non-finite give `missing`.
std::string number(double v, const char* missing = "");

// An output file, or standard output for "-" or an empty name.  Buffered;
// close() reports a failed write (the file is removed when not stdout).
class OutFile {
public:
    OutFile() = default;
    ~OutFile();
    bool open(const std::string& path, bool binary = false);
    std::FILE* get() const { return f_; }
    bool close();
    const std::string& path() const { return path_; }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

private:
    std::FILE* f_ = nullptr;
    std::string path_;
    bool std_ = false;
};

// Seconds since an arbitrary start (monotonic).
double now();

}  // namespace zor::cli

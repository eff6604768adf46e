#ifndef PAKSMITH_CLI_OPTIONS_H
#define PAKSMITH_CLI_OPTIONS_H

// cli/: the command line: main, the options, the command table and the usage text.
//
// The options that stand first on the command line, before QUIET and the
// command word: `paksmith [options] [QUIET] <command> <arguments>`. They are
// read GNU style (`--name VALUE` or `--name=VALUE`, short forms `-x VALUE`)
// by one table in options.cc; every setting they produce lands in one
// `run_options_t` that the driver hands on.

#include <cstdint>
#include <string>
#include <vector>

struct run_options_t {
  bool help = false;     // --help, -h: the usage text, exit status 0
  bool version = false;  // --version: the version line, exit status 0
  bool stats = false;    // --stats: sheet statistics on standard error after PAK
  uint64_t max_sheet_mib = 512;  // --max-sheet-mib N: the decoded size at which a sheet is refused
  bool werror = false;   // --werror: CHECK counts its warnings as errors
  std::string cache_dir;                     // --cache-dir DIR; empty: from the environment
  bool no_cache = false;                     // --no-cache
  uint64_t cache_size = uint64_t(1) << 30;  // --cache-size SIZE, in bytes
  unsigned jobs = 0;     // --jobs, -j, or PAKSMITH_JOBS: threads decoding sheets; 0 when not given
  bool fields = false;   // --fields: DUMP names the fields of each node's data
  uint32_t show_tile = 0;  // --show-tile N: the tile size SHOW draws on; 0 estimates it
  std::string depfile;   // --depfile FILE: PAK writes the files it read as make rules
  std::string depfile_format;  // --depfile-format make|ninja: whose reading the names are escaped for
  std::string format = "text";        // --format text|json|sarif: how CHECK prints its findings
  std::string color = "auto";         // --color auto|always|never: colour and caret lines of findings
  std::vector<std::string> ignore;    // --ignore KIND[,KIND]: CHECK drops findings of these kinds
  bool quiet = false;    // --quiet, -q: PAK prints only warnings and errors, and no banner
  bool force = false;    // --force: DECOMPILE replaces a folder it wrote before
};

// The folder of the cache of encoded sheets: --cache-dir, else
// $PAKSMITH_CACHE_DIR, else $XDG_CACHE_HOME/paksmith (when that is an
// absolute path), else $HOME/.cache/paksmith. Empty when the cache is off
// (--no-cache, or none of these is set).
std::string cache_folder(const run_options_t& options);

// The largest number of jobs accepted.
constexpr unsigned MAX_JOBS = 1024;

// Reads a job count: a decimal from 1 to MAX_JOBS, nothing else.
bool parse_job_count(const std::string& text, unsigned& jobs);

// One line per option for the usage text, in table order.
const std::vector<std::string>& option_usage_lines();

// Reads the options at the front of `args` into `options` and removes them.
// Reading stops at the first argument that does not begin with "-" (or after
// "--", which is removed too). Returns false with a message in `error` for an
// unknown option, a missing value or a value the option does not accept.
bool parse_options(std::vector<std::string>& args, run_options_t& options, std::string& error);

// Takes the job count from the environment variable PAKSMITH_JOBS when no
// option gave one and the variable is set and not empty. False with a
// message in `error` when its value is not a job count.
bool apply_environment(run_options_t& options, std::string& error);

#endif

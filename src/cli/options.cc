// cli/: the command line: main, the options, the command table and the usage text.

#include "cli/options.h"

#include <cstddef>
#include <string>
#include <cstdlib>

#include "check/check_findings.h"
#include "images/image_strip.h"

namespace {

// One row per option. `takes_value` options get the text after "=" or the
// next argument; `apply` stores it and returns false (with a message) when
// the value is not one the option accepts.
struct option_row_t {
  const char* long_name;   // without the leading "--"
  char short_name;         // 0 when there is none
  bool takes_value;
  const char* usage;       // its line in the usage text
  // A plain function pointer, so a row's lambda cannot capture anything and works only on its
  // arguments. It may leave `error` untouched when it refuses a value; parse_options then writes a
  // general message.
  bool (*apply)(run_options_t& options, const std::string& value, std::string& error);
};

// A whole number of MiB from 1 to 1048576 (1 TiB), in decimal digits only.
bool read_mib(const std::string& value, uint64_t& mib) {
  // The digit and length tests come first because std::stoull throws on text without a number and
  // on one too large. Seven digits are enough for 1048576; 9999999 gets through here and is
  // refused by the range test below.
  if (value.empty() || value.size() > 7 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  uint64_t n = std::stoull(value);
  if (n < 1 || n > (uint64_t(1) << 20)) return false;
  mib = n;
  return true;
}

// A size in bytes: a whole number, optionally followed by K, M or G (binary
// multiples, either case). Zero and numbers past 2^63 are refused.
bool parse_size(const std::string& text, uint64_t& bytes) {
  size_t i = 0;
  uint64_t n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Tested before the multiplication: with n at most 2^62 / 10, n * 10 + 9 stays close to 2^62
    // and cannot wrap around.
    if (n > (uint64_t(1) << 62) / 10) return false;
    n = n * 10 + uint64_t(text[i++] - '0');
  }
  // No digit was read, as in "", "K" or "-5".
  if (i == 0) return false;
  int shift = 0;
  // Exactly one character may follow the digits. "10M" leaves the "M" and gets shift 20, while
  // "10MB" leaves two characters and is refused.
  if (i + 1 == text.size()) {
    switch (text[i]) {
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      default: return false;
    }
  } else if (i != text.size()) {
    return false;
  }
  // The limit is compared before shifting, so no high bits are lost. For "G" the shift is 30 and n
  // may be at most 2^33, which gives 2^63. `bytes` is written only after this, so a refused text
  // leaves the caller's value as it was.
  if (n == 0 || n > (uint64_t(1) << (63 - shift))) return false;
  bytes = n << shift;
  return true;
}

// parse_options and option_usage_lines both walk this table, so a new row is enough to have an
// option read and listed, in the place where it stands. A switch's lambda returns its assignment,
// which is true, and so cannot refuse. Several of the others store the value before testing it, so
// the field may hold a refused value once parse_options has returned false.
const option_row_t OPTIONS[] = {
    {"help", 'h', false, "      --help, -h           prints this text",
     [](run_options_t& o, const std::string&, std::string&) { return o.help = true; }},
    {"version", 0, false, "      --version            prints the version line",
     [](run_options_t& o, const std::string&, std::string&) { return o.version = true; }},
    {"stats", 0, false, "      --stats              prints the sheet cache statistics of PAK on standard error",
     [](run_options_t& o, const std::string&, std::string&) { return o.stats = true; }},
    {"max-sheet-mib", 0, true, "      --max-sheet-mib N    refuses image sheets of more than N MiB decoded (default 512)",
     [](run_options_t& o, const std::string& value, std::string&) { return read_mib(value, o.max_sheet_mib); }},
    {"werror", 0, false, "      --werror             makes CHECK treat its warnings as errors",
     [](run_options_t& o, const std::string&, std::string&) { return o.werror = true; }},
    {"jobs", 'j', true, "      --jobs N, -j N       decodes sheets on N threads (default PAKSMITH_JOBS, else one per core)",
     [](run_options_t& o, const std::string& value, std::string&) { return parse_job_count(value, o.jobs); }},
    {"fields", 0, false, "      --fields             makes DUMP print the named fields of each node's data",
     [](run_options_t& o, const std::string&, std::string&) { return o.fields = true; }},
    {"show-tile", 0, true, "      --show-tile N        the tile size (16 to 4096) SHOW draws images on; default: estimated",
     [](run_options_t& o, const std::string& value, std::string&) {
       char* end = nullptr;
       unsigned long n = strtoul(value.c_str(), &end, 10);
       // `*end` refuses text behind the number, as in "64px". strtoul also takes a minus sign:
       // "-5" wraps to a huge number, which the upper limit refuses.
       if (value.empty() || *end || n < 16 || n > image_strip_t::MAX_TILE_SIZE) return false;
       o.show_tile = static_cast<uint32_t>(n);
       return true;
     }},
    {"cache-dir", 0, true, "      --cache-dir DIR      keeps the cache of encoded sheets in DIR",
     [](run_options_t& o, const std::string& v, std::string&) {
       o.cache_dir = v;
       // An empty folder is refused, as in "--cache-dir=", because cache_folder takes an empty
       // `cache_dir` to mean that the option was not given.
       return !v.empty();
     }},
    {"no-cache", 0, false, "      --no-cache           compiles without the cache of encoded sheets",
     [](run_options_t& o, const std::string&, std::string&) { return o.no_cache = true; }},
    {"cache-size", 0, true, "      --cache-size SIZE    caps that cache at SIZE bytes (K, M, G: binary units; 1G)",
     [](run_options_t& o, const std::string& v, std::string&) { return parse_size(v, o.cache_size); }},
    {"format", 0, true, "      --format FORMAT      CHECK prints its findings as text, json or sarif (default text)",
     [](run_options_t& o, const std::string& v, std::string&) {
       o.format = v;
       return v == "text" || v == "json" || v == "sarif";
     }},
    {"color", 0, true, "      --color WHEN         colours findings and shows their source line: auto, always, never",
     [](run_options_t& o, const std::string& v, std::string&) {
       o.color = v;
       return v == "auto" || v == "always" || v == "never";
     }},
    {"ignore", 0, true, "      --ignore KIND        CHECK drops the findings of KIND (docs/check.md); repeat or use commas",
     [](run_options_t& o, const std::string& v, std::string& error) {
       size_t start = 0;
       // "a,b" gives "a" with the comma at 1, then "b" from position 2, where no comma is left and
       // the loop ends. With `<=`, a trailing comma yields an empty last kind that is tested like
       // the others instead of being skipped.
       while (start <= v.size()) {
         size_t comma = v.find(',', start);
         std::string kind = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
         if (!is_finding_kind(kind) && kind != "all") {
           // Names the one bad kind; the general message of parse_options would show the whole
           // list.
           error = "--ignore: unknown finding kind '" + kind + "'";
           return false;
         }
         // Appends, so a repeated --ignore adds to the kinds given earlier.
         o.ignore.push_back(kind);
         if (comma == std::string::npos) break;
         start = comma + 1;
       }
       return true;
     }},
    {"quiet", 'q', false, "      --quiet, -q          PAK prints only warnings and errors, and no banner",
     [](run_options_t& o, const std::string&, std::string&) { return o.quiet = true; }},
    {"depfile", 0, true, "      --depfile FILE       PAK writes the files it read into FILE, as make rules",
     [](run_options_t& o, const std::string& v, std::string&) {
       o.depfile = v;
       return !v.empty();
     }},
    {"depfile-format", 0, true, "      --depfile-format F   writes that FILE for make (the default) or for ninja",
     [](run_options_t& o, const std::string& v, std::string&) {
       o.depfile_format = v;
       return v == "make" || v == "ninja";
     }},
    {"force", 0, false, "      --force              lets DECOMPILE replace a folder it wrote before",
     [](run_options_t& o, const std::string&, std::string&) { return o.force = true; }},
};

// Takes the name without its "--" and wants it whole: "job" does not find "jobs". Null means that
// there is no such option.
const option_row_t* find_long(const std::string& name) {
  for (const option_row_t& row : OPTIONS) {
    if (name == row.long_name) return &row;
  }
  return nullptr;
}

const option_row_t* find_short(char name) {
  for (const option_row_t& row : OPTIONS) {
    // Rows without a short form hold 0, which must not count as a letter that can match.
    if (row.short_name != 0 && row.short_name == name) return &row;
  }
  return nullptr;
}

} // namespace

bool parse_job_count(const std::string& text, unsigned& jobs) {
  // Four characters keep n at 9999 or less, so the sum cannot overflow. Leading zeros count
  // towards the length: "0016" is 16, "00016" is refused. A MAX_JOBS of more than four digits
  // would need a longer limit here.
  if (text.empty() || text.size() > 4) return false;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n < 1 || n > MAX_JOBS) return false;
  jobs = n;
  return true;
}

bool apply_environment(run_options_t& options, std::string& error) {
  const char* value = getenv("PAKSMITH_JOBS");
  // Zero can stand for "not given" because parse_job_count never yields it. Call this after
  // parse_options: with a count from --jobs already stored, even a malformed PAKSMITH_JOBS is not
  // looked at.
  if (options.jobs != 0 || !value || !*value) return true;
  if (parse_job_count(value, options.jobs)) return true;
  error = std::string("invalid value '") + value + "' for PAKSMITH_JOBS";
  return false;
}

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid.
const std::vector<std::string>& option_usage_lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> v;
    for (const option_row_t& row : OPTIONS) v.push_back(row.usage);
    return v;
  }();
  return lines;
}

// `i` counts the arguments used up, and `args` is cut only at the end: after a failure it is still
// whole, while `options` keeps what the earlier options set. `error` must come in empty, or the
// general message for a refused value is not written.
bool parse_options(std::vector<std::string>& args, run_options_t& options, std::string& error) {
  size_t i = 0;
  // A lone "-" is too short to be an option and stays in `args` as the first word.
  while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
    const std::string arg = args[i++];
    if (arg == "--") break;
    const option_row_t* row = nullptr;
    std::string shown, value;
    bool has_value = false;
    if (arg.compare(0, 2, "--") == 0) {
      size_t eq = arg.find('=');
      // "--jobs=4" splits into "--jobs" and "4"; without a "=", `eq` is npos and substr takes the
      // whole argument. Only the first "=" splits, so a value may contain more of them.
      shown = arg.substr(0, eq);
      row = find_long(shown.substr(2));
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        has_value = true;
      }
    } else {
      shown = arg.substr(0, 2);
      row = find_short(arg[1]);
      // Whatever follows the letter is its value: "-j4" gives "4". Short options therefore cannot
      // be joined, and "-qh" is refused as -q with a value.
      if (arg.size() > 2) {
        value = arg.substr(2);
        has_value = true;
      }
    }
    if (!row) {
      error = "unknown option " + shown;
      return false;
    }
    if (row->takes_value && !has_value) {
      if (i == args.size()) {
        error = "option " + shown + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, even when it begins with "-".
      value = args[i++];
    } else if (!row->takes_value && has_value) {
      error = "option " + shown + " takes no value";
      return false;
    }
    if (!row->apply(options, value, error)) {
      if (error.empty()) error = "invalid value '" + value + "' for option " + shown;
      return false;
    }
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

std::string cache_folder(const run_options_t& options) {
  // --no-cache wins even when --cache-dir is given too.
  if (options.no_cache) return "";
  if (!options.cache_dir.empty()) return options.cache_dir;
  const char* dir = getenv("PAKSMITH_CACHE_DIR");
  // A variable that is set but empty counts as not set. This folder and that of --cache-dir are
  // used as they stand; only the two shared locations below get a "paksmith" folder of their own.
  if (dir && *dir) return dir;
  // The XDG rules ignore a relative XDG_CACHE_HOME.
  const char* xdg = getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/paksmith";
  const char* home = getenv("HOME");
  if (home && *home) return std::string(home) + "/.cache/paksmith";
  return "";
}

// cli/: the command line: main, the options, the command table and the usage text.
//
// One table lists every command word: its row says how many arguments it
// needs, whether a tile size may follow the word (PAK128, CHECK128), whether
// --depfile goes with it, and which function runs it.

#include "cli/commands.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "check/definition_checker.h"
#include "cli/options.h"
#include "cli/usage.h"
#include "compile/depfile.h"
#include "compile/root_writer.h"
#include "decompile/decompile.h"
#include "definitions/schema.h"
#include "images/image_writer.h"
#include "images/sheet_store.h"
#include "images/sheet_workers.h"
#include "lsp/lsp_server.h"
#include "platform/cores.h"
#include "platform/standard_output.h"
#include "show/show_page.h"
#include "utils/run_settings.h"
#include "utils/stderr_print.h"
#include "utils/strformat.h"

namespace {

// What a command is run with: the words after the command word, the options,
// and the tile size a sized word named (0 for the plain word).
struct command_call_t {
  std::vector<std::string> args;
  const run_options_t& options;
  int sized_tile;

  unsigned jobs() const { return options.jobs != 0 ? options.jobs : available_cores(); }
};

struct command_t {
  const char* word;
  // Fewer arguments than this after the word is a usage error.
  size_t min_args;
  // The word may be followed by a tile size from 16 to 32765 (PAK128).
  bool sized;
  // --depfile may be given with it.
  bool takes_depfile;
  // Its standard output is a protocol's channel: no banner is printed there.
  bool own_output;
  int (*run)(const command_call_t& call);
};

int usage() {
  print_usage();
  return STATUS_USAGE_OR_OUTPUT;
}

int run_capabilities(const command_call_t&) {
  root_writer_t::instance.capabilities();
  return STATUS_SUCCESS;
}

void print_cache_stats(sheet_cache_t& cache, const std::optional<sheet_store_t>& store) {
  stderr_printf("sheet cache: %llu decodes of %zu distinct sheets, peak %zu bytes cached, budget %zu bytes\n",
                static_cast<unsigned long long>(cache.decodes()), cache.distinct_sheets(), cache.peak_bytes(),
                cache.budget());
  // A folder that turned out unusable was warned about and not used: its
  // counts would only tell how far the threads got before it was given up.
  if (store && store->enabled()) {
    sheet_store_t::stats_t s = store->stats();
    stderr_printf("sheet store: %llu hits, %llu misses, %llu written, %llu damaged, in %s\n",
                  static_cast<unsigned long long>(s.hits), static_cast<unsigned long long>(s.misses),
                  static_cast<unsigned long long>(s.written), static_cast<unsigned long long>(s.damaged),
                  store->folder().c_str());
  }
}

int run_pak(const command_call_t& call) {
  if (call.sized_tile != 0) {
    printf("Image size is set to %dx%d\n", call.sized_tile, call.sized_tile);
    tile_size = call.sized_tile;
  }
  std::vector<std::string> inputs = call.args;
  std::string output = "./";
  if (!inputs.empty()) {
    output = inputs.front();
    inputs.erase(inputs.begin());
  }
  const run_options_t& options = call.options;
  sheet_cache_t& cache = image_writer_t::sheet_cache();
  std::optional<sheet_store_t> store;
  std::string folder = cache_folder(options);
  if (!folder.empty()) {
    store.emplace(folder, options.cache_size);
    cache.set_store(&*store);
  }
  struct detach_t {
    sheet_cache_t& cache;
    ~detach_t() { cache.set_store(nullptr); }
  } detach{cache};
  std::optional<depfile_output_t> depfile;
  if (!options.depfile.empty()) {
    depfile.emplace(options.depfile,
                    options.depfile_format == "ninja" ? depfile_format_t::ninja : depfile_format_t::make);
  }
  root_writer_t::instance.write_pak(output, inputs, call.jobs());
  if (depfile) depfile->finish();
  if (store && store->stats().written > 0) store->trim();
  if (store) store->save_identities();
  if (options.stats) print_cache_stats(cache, store);
  return STATUS_SUCCESS;
}

int run_list(const command_call_t& call) {
  return root_writer_t::instance.list(call.args) ? STATUS_SUCCESS : STATUS_FAILED;
}

int run_dump(const command_call_t& call) {
  return root_writer_t::instance.dump(call.args, call.options.fields) ? STATUS_SUCCESS : STATUS_FAILED;
}

int run_merge(const command_call_t& call) {
  root_writer_t::instance.merge(call.args[0], std::vector<std::string>(call.args.begin() + 1, call.args.end()));
  return STATUS_SUCCESS;
}

int run_extract(const command_call_t& call) {
  root_writer_t::instance.extract(call.args[0]);
  return STATUS_SUCCESS;
}

// CHECK's settings from the options: colour and the caret line only on a
// terminal unless --color says otherwise; NO_COLOR turns colour off there.
check_settings_t check_settings(const run_options_t& options) {
  check_settings_t settings;
  settings.style.warnings_are_errors = options.werror;
  settings.style.format = options.format == "json"    ? findings_format_t::json
                          : options.format == "sarif" ? findings_format_t::sarif
                                                      : findings_format_t::text;
  bool terminal = standard_output_is_terminal();
  const char* no_color = getenv("NO_COLOR");
  bool colour_wanted = no_color == nullptr || *no_color == '\0';
  settings.style.color = options.color == "always" || (options.color == "auto" && terminal && colour_wanted);
  settings.style.caret = options.color == "always" || (options.color == "auto" && terminal);
  settings.ignore = options.ignore;
  return settings;
}

// CHECK<n> checks for the tile size n as PAK<n> compiles for it.
int run_check(const command_call_t& call) {
  if (call.sized_tile != 0) tile_size = call.sized_tile;
  return check_pack(call.args, check_settings(call.options), call.jobs());
}

int run_schema(const command_call_t&) {
  fputs(schema_json().c_str(), stdout);
  return STATUS_SUCCESS;
}

// LSP runs the language server on standard input and output until the
// client ends it; the sheets it decodes are kept in the store as PAK keeps them.
int run_lsp(const command_call_t& call) {
  if (!call.args.empty()) return usage();
  sheet_cache_t& cache = image_writer_t::sheet_cache();
  std::optional<sheet_store_t> store;
  std::string folder = cache_folder(call.options);
  if (!folder.empty()) {
    store.emplace(folder, call.options.cache_size);
    cache.set_store(&*store);
  }
  struct detach_t {
    sheet_cache_t& cache;
    ~detach_t() { cache.set_store(nullptr); }
  } detach{cache};
  return language_server_main();
}

int run_show(const command_call_t& call) {
  // The last argument is the page's folder, which must end in "/".
  const std::string& folder = call.args.back();
  if (folder.empty() || folder.back() != '/') return usage();
  return show_paks(std::vector<std::string>(call.args.begin(), call.args.end() - 1), folder,
                   call.options.show_tile, call.jobs());
}

// DECOMPILE<n> lays the images on tiles of n pixels; the last argument is
// the folder, which must end in "/".
int run_decompile(const command_call_t& call) {
  const std::string& folder = call.args.back();
  if (folder.empty() || folder.back() != '/') return usage();
  decompile_request_t request;
  request.paks.assign(call.args.begin(), call.args.end() - 1);
  request.folder = folder;
  request.tile_size = static_cast<uint32_t>(call.sized_tile);
  request.force = call.options.force;
  request.jobs = call.jobs();
  return decompile_paks(request);
}

// Every command, in the order the usage text lists them.
const command_t COMMANDS[] = {
    {"capabilities", 0, false, true, false, run_capabilities},
    {"pak", 0, true, true, false, run_pak},
    {"list", 1, false, false, false, run_list},
    {"dump", 1, false, false, false, run_dump},
    {"merge", 1, false, false, false, run_merge},
    {"extract", 1, false, false, false, run_extract},
    {"check", 1, true, false, false, run_check},
    {"show", 2, false, false, false, run_show},
    {"schema", 0, false, false, false, run_schema},
    {"decompile", 2, true, false, false, run_decompile},
    {"lsp", 0, false, false, true, run_lsp},
};

// The tile size of a sized word such as PAK128: the number after the command
// word read as a plain decimal (blanks and a sign allowed); 0 when it is not
// from 16 to 32765.
int sized_word_tile(const std::string& arg, size_t word_length) {
  long size = strtol(arg.c_str() + word_length, nullptr, 10);
  return size > 15 && size <= 32765 ? static_cast<int>(size) : 0;
}

// The row of `arg` (case ignored), with the tile size a sized word names; null
// when no row matches.
const command_t* find_command(const std::string& arg, int& sized_tile) {
  sized_tile = 0;
  for (const command_t& command : COMMANDS) {
    if (equal_ignoring_case(arg, command.word)) return &command;
  }
  for (const command_t& command : COMMANDS) {
    const size_t length = std::string(command.word).size();
    if (!command.sized || arg.size() <= length || !equal_ignoring_case(arg.substr(0, length), command.word)) {
      continue;
    }
    sized_tile = sized_word_tile(arg, length);
    if (sized_tile != 0) return &command;
  }
  return nullptr;
}

} // namespace

int run_command_line(std::vector<std::string> args) {
  run_options_t options;
  std::string option_error;
  if (!parse_options(args, options, option_error) || !apply_environment(options, option_error)) {
    stderr_printf("ERROR: %s\n", option_error.c_str());
    return usage();
  }
  if (options.help) {
    print_usage();
    return STATUS_SUCCESS;
  }
  if (options.version) {
    printf("%s", BANNER);
    return STATUS_SUCCESS;
  }
  // PAK and CHECK decode sheets alike.
  image_writer_t::sheet_cache().set_sheet_limit(options.max_sheet_mib << 20);
  progress_lines = !options.quiet;
  bool quiet = !args.empty() && equal_ignoring_case(args[0], "quiet");
  if (quiet) args.erase(args.begin());
  int sized_tile = 0;
  const command_t* command = args.empty() ? nullptr : find_command(args[0], sized_tile);
  if (!quiet && !options.quiet && !(command && command->own_output)) printf("\n%s\n%s\n", BANNER, COPYRIGHT);
  reading_threads = options.jobs != 0 ? options.jobs : available_cores();
  if (!options.depfile.empty() && (command == nullptr || !command->takes_depfile)) {
    stderr_printf("ERROR: option --depfile is for PAK only\n");
    return usage();
  }
  if (!options.depfile_format.empty() && (command == nullptr || !command->takes_depfile)) {
    stderr_printf("ERROR: option --depfile-format is for PAK only\n");
    return usage();
  }
  if (!options.depfile_format.empty() && options.depfile.empty()) {
    stderr_printf("ERROR: option --depfile-format goes with --depfile\n");
    return usage();
  }
  if (command == nullptr || args.size() - 1 < command->min_args) return usage();
  return command->run(command_call_t{std::vector<std::string>(args.begin() + 1, args.end()), options, sized_tile});
}

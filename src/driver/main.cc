// The command line: options, an optional QUIET, one command word, its arguments.
// Outcomes become exit statuses here and nowhere else: 0 success, 1 a failed
// compile or merge or a damaged pak file, 3 a usage error or an output that
// cannot be written, 141 (128 + SIGPIPE) a standard output nobody reads any more.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include "decompile/decompile.h"
#include "driver/depfile.h"
#include "driver/options.h"
#include "driver/root_writer.h"
#include "driver/writer_list.h"
#include "images/image_writer.h"
#include "images/sheet_store.h"
#include "images/sheet_workers.h"
#include "nodes/obj_pak_exception.h"
#include "utils/log.h"
#include "utils/run_end.h"
#include "utils/run_outcome.h"
#include "utils/run_settings.h"
#include "utils/standard_output.h"
#include "utils/stderr_print.h"

namespace {

constexpr int STATUS_SUCCESS = 0;
constexpr int STATUS_FAILED = 1;
constexpr int STATUS_USAGE_OR_OUTPUT = 3;
// What the shell reports for a program that SIGPIPE ended.
constexpr int STATUS_OUTPUT_CLOSED = 128 + SIGPIPE;

const char BANNER[] = "Paksmith version 55 for Ferrovane 112.0 and higher\n";
const char COPYRIGHT[] = "Copyright (C) 2026 the Paksmith developers. Free software, without warranty.\n";

const char* const USAGE[] = {
    "",
    "   Usage:",
    "      Paksmith CAPABILITIES",
    "         Gives the list of objects, this program can read",
    "      Paksmith PAK <pak file> <dat file(s)>",
    "         Creates a ready to use pak file for Ferrovane from the dat files",
    "      Paksmith pak128 <pak file> <dat file(s)>",
    "         Creates a special pak file for with 128x128 images",
    "         Works with PAK16 up to PAK255 but only 32 to 192 are tested",
    "      Paksmith LIST <pak file(s)>",
    "         Lists the contents ot the given pak files",
    "      Paksmith DUMP <pak file> <pak file(s)>",
    "         List the internal nodes of a file",
    "      Paksmith MERGE <pak file library> <pak file(s)>",
    "         Merges multiple pak files into one new pak file library",
    "      Paksmith EXTRACT <pak file archieve>",
    "         Creates single files from a pak file library",
    "      Paksmith CHECK <dat file(s)> <pak file(s)>",
    "         Reports what PAK would accept in silence or stop at; writes nothing",
    "         CHECK128 checks for 128x128 images, as PAK128 compiles for them",
    "      Paksmith SHOW <pak file(s)> <folder/>",
    "         Writes a web page of the objects and images of the pak files",
    "      Paksmith DECOMPILE <pak file(s)> <folder/>",
    "         Writes definition files and sheets that PAK compiles to the same pak files",
    "         DECOMPILE128 lays the images on 128x128 tiles; by default the size is estimated",
    "",
    "      with QUIET as first arg copyright message will be omitted",
    "      with a trailing slash a direcory is searched rather than a file",
    "      default for PAK is PAK ./ ./",
};

const char OPTIONS_HEADING[] = "      options stand first: Paksmith [options] [QUIET] <command> <arguments>";

void print_usage() {
  for (const char* line : USAGE) printf("%s\n", line);
  printf("%s\n", OPTIONS_HEADING);
  for (const std::string& line : option_usage_lines()) printf("%s\n", line.c_str());
  printf("\n");
}

int usage() {
  print_usage();
  return STATUS_USAGE_OR_OUTPUT;
}

bool is_word(const std::string& arg, const char* word) { return strcasecmp(arg.c_str(), word) == 0; }

// The number after "PAK" read as a plain decimal (blanks and a sign allowed).
long pak_tile_size(const std::string& arg) { return strtol(arg.c_str() + 3, nullptr, 10); }

int compile(std::vector<std::string> args, const run_options_t& options) {
  // args[0] is the command word.
  args.erase(args.begin());
  std::string output = "./";
  if (!args.empty()) {
    output = args.front();
    args.erase(args.begin());
  }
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
  unsigned jobs = options.jobs != 0 ? options.jobs : available_cores();
  std::optional<depfile_output_t> depfile;
  if (!options.depfile.empty()) depfile.emplace(options.depfile);
  root_writer_t::instance.write_pak(output, args, jobs);
  if (depfile) depfile->finish();
  if (store && store->stats().written > 0) store->trim();
  if (options.stats) {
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
  return STATUS_SUCCESS;
}

int run(std::vector<std::string> args) {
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
  if (!args.empty() && is_word(args[0], "quiet")) {
    args.erase(args.begin());
  } else {
    printf("\n%s\n%s\n", BANNER, COPYRIGHT);
  }
  reading_threads = options.jobs != 0 ? options.jobs : available_cores();
  if (!args.empty() && is_word(args[0], "capabilities")) {
    root_writer_t::instance.capabilities();
    return STATUS_SUCCESS;
  }
  if (!args.empty() && is_word(args[0], "pak")) {
    return compile(args, options);
  }
  if (!args.empty() && args[0].size() >= 3 && strncasecmp(args[0].c_str(), "pak", 3) == 0) {
    long size = pak_tile_size(args[0]);
    if (size > 15 && size <= 32765) {
      printf("Image size is set to %dx%d\n", static_cast<int>(size), static_cast<int>(size));
      tile_size = static_cast<int>(size);
      return compile(args, options);
    }
  }
  if (!options.depfile.empty()) {
    stderr_printf("ERROR: option --depfile is for PAK only\n");
    return usage();
  }
  // CHECK<n> checks for the tile size n as PAK<n> compiles for it.
  if (args.size() >= 2 && args[0].size() > 5 && strncasecmp(args[0].c_str(), "check", 5) == 0) {
    long size = strtol(args[0].c_str() + 5, nullptr, 10);
    if (size > 15 && size <= 32765) {
      tile_size = static_cast<int>(size);
      return root_writer_t::instance.check(std::vector<std::string>(args.begin() + 1, args.end()), options.werror,
                                           options.jobs != 0 ? options.jobs : available_cores());
    }
  }
  // DECOMPILE<n> lays the images on tiles of n pixels. The last argument is
  // the folder, which must end in "/".
  if (args.size() >= 3 && strncasecmp(args[0].c_str(), "decompile", 9) == 0) {
    decompile_request_t request;
    if (args[0].size() > 9) {
      long size = strtol(args[0].c_str() + 9, nullptr, 10);
      if (size <= 15 || size > 32765) return usage();
      request.tile_size = static_cast<uint32_t>(size);
    }
    if (args.back().empty() || args.back().back() != '/') return usage();
    request.paks.assign(args.begin() + 1, args.end() - 1);
    request.folder = args.back();
    request.force = options.force;
    request.jobs = options.jobs != 0 ? options.jobs : available_cores();
    return decompile_paks(request);
  }
  if (args.size() < 2) {
    return usage();
  }
  std::string library = args[1];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (is_word(args[0], "dump")) {
    return root_writer_t::instance.dump(rest, options.fields) ? STATUS_SUCCESS : STATUS_FAILED;
  }
  if (is_word(args[0], "list")) {
    return root_writer_t::instance.list(rest) ? STATUS_SUCCESS : STATUS_FAILED;
  }
  if (is_word(args[0], "extract")) {
    root_writer_t::instance.extract(library);
    return STATUS_SUCCESS;
  }
  if (is_word(args[0], "check")) {
    return root_writer_t::instance.check(rest, options.werror, options.jobs != 0 ? options.jobs : available_cores());
  }
  if (is_word(args[0], "merge")) {
    root_writer_t::instance.merge(library, std::vector<std::string>(args.begin() + 2, args.end()));
    return STATUS_SUCCESS;
  }
  if (is_word(args[0], "show")) {
    // The last argument is the page's folder, which must end in "/".
    if (args.size() < 3 || args.back().empty() || args.back().back() != '/') return usage();
    return root_writer_t::instance.show(std::vector<std::string>(args.begin() + 1, args.end() - 1), args.back(),
                                        options.show_tile, options.jobs != 0 ? options.jobs : available_cores());
  }
  return usage();
}

// Runs the command and turns the way it ended into an exit status, printing
// the message of an outcome that has not printed its own. Every output still
// being written has discarded itself by the time an outcome arrives here.
int run_to_status(const std::vector<std::string>& args) {
  try {
    return run(args);
  } catch (const obj_pak_exception_t& e) {
    stderr_printf("ERROR IN CLASS %s: %s\n", e.get_class().c_str(), e.get_info().c_str());
    if (!e.get_context().empty()) stderr_printf("%s\n", e.get_context().c_str());
    return STATUS_FAILED;
  } catch (const definition_refused_t&) {
    return STATUS_FAILED;
  } catch (const log_fatal_t&) {
    return STATUS_FAILED;
  } catch (const pak_input_refused_t&) {
    return STATUS_FAILED;
  } catch (const input_missing_t&) {
    return STATUS_FAILED;
  } catch (const command_refused_t&) {
    return STATUS_USAGE_OR_OUTPUT;
  } catch (const standard_output_closed_t&) {
    return STATUS_OUTPUT_CLOSED;
  } catch (const output_failed_t& e) {
    if (e.error != 0) {
      printf("ERROR: cannot write destination file %s (%s)\n", e.target.c_str(), strerror(e.error));
    }
    return STATUS_USAGE_OR_OUTPUT;
  } catch (const std::bad_alloc&) {
    stderr_printf("ERROR: out of memory\n");
    return STATUS_FAILED;
  } catch (const std::exception& e) {
    stderr_printf("ERROR: %s\n", e.what());
    return STATUS_FAILED;
  }
}

} // namespace

int main(int argc, char** argv) {
  watch_standard_output();
  register_all_writers();
  install_run_signal_handlers();
  create_program_log(BANNER);
  int status = run_to_status(std::vector<std::string>(argv + 1, argv + argc));
  // Listings and findings go to standard output; one that could not be
  // written completely (a full disk) must not end in success. A reader that
  // left early (`| head`) wanted no more of it: that is no error to report.
  bool written = fflush(stdout) == 0 && !ferror(stdout);
  if (standard_output_closed()) {
    if (status == STATUS_SUCCESS) status = STATUS_OUTPUT_CLOSED;
  } else if (!written) {
    fputs("ERROR: cannot write standard output\n", stderr);
    if (status == STATUS_SUCCESS) status = STATUS_USAGE_OR_OUTPUT;
  }
  return status;
}

// The command line: options, an optional QUIET, one command word, its arguments.
// Outcomes become exit statuses here and nowhere else: 0 success, 1 a failed
// compile or merge or a damaged pak file, 3 a usage error or an output that
// cannot be written.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include "driver/depfile.h"
#include "driver/options.h"
#include "driver/root_writer.h"
#include "images/image_writer.h"
#include "nodes/obj_pak_exception.h"
#include "utils/log.h"
#include "utils/run_end.h"
#include "utils/run_settings.h"

namespace {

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
  return 3;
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
  std::optional<depfile_output_t> depfile;
  if (!options.depfile.empty()) depfile.emplace(options.depfile);
  root_writer_t::instance.write_pak(output, args);
  if (depfile) depfile->finish();
  if (options.stats) {
    const sheet_cache_t& cache = image_writer_t::sheet_cache();
    fprintf(stderr, "sheet cache: %llu decodes of %zu distinct sheets, peak %zu bytes cached, budget %zu bytes\n",
            static_cast<unsigned long long>(cache.decodes()), cache.distinct_sheets(), cache.peak_bytes(),
            cache.budget());
  }
  return 0;
}

int run(std::vector<std::string> args) {
  run_options_t options;
  std::string option_error;
  if (!parse_options(args, options, option_error)) {
    fprintf(stderr, "ERROR: %s\n", option_error.c_str());
    return usage();
  }
  if (options.help) {
    print_usage();
    return 0;
  }
  if (options.version) {
    printf("%s", BANNER);
    return 0;
  }
  if (!args.empty() && is_word(args[0], "quiet")) {
    args.erase(args.begin());
  } else {
    printf("\n%s\n%s\n", BANNER, COPYRIGHT);
  }
  if (!args.empty() && is_word(args[0], "capabilities")) {
    root_writer_t::instance.capabilities();
    return 0;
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
    fprintf(stderr, "ERROR: option --depfile is for PAK only\n");
    return usage();
  }
  if (args.size() < 2) {
    return usage();
  }
  std::string library = args[1];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (is_word(args[0], "dump")) {
    return root_writer_t::instance.dump(rest);
  }
  if (is_word(args[0], "list")) {
    return root_writer_t::instance.list(rest);
  }
  if (is_word(args[0], "extract")) {
    root_writer_t::instance.extract(library);
    return 0;
  }
  if (is_word(args[0], "merge")) {
    root_writer_t::instance.merge(library, std::vector<std::string>(args.begin() + 2, args.end()));
    return 0;
  }
  return usage();
}

} // namespace

int main(int argc, char** argv) {
  register_all_writers();
  install_run_signal_handlers();
  create_program_log(BANNER);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status;
  try {
    status = run(args);
  } catch (const obj_pak_exception_t& e) {
    fflush(stdout);
    fprintf(stderr, "ERROR IN CLASS %s: %s\n", e.get_class().c_str(), e.get_info().c_str());
    status = 1;
  } catch (const run_stop_t& stop) {
    status = stop.status;
  } catch (const std::bad_alloc&) {
    // Unwinding to here has already discarded every unfinished output.
    fflush(stdout);
    fprintf(stderr, "ERROR: out of memory\n");
    status = 1;
  } catch (const std::exception& e) {
    fflush(stdout);
    fprintf(stderr, "ERROR: %s\n", e.what());
    status = 1;
  }
  fflush(stdout);
  return status;
}

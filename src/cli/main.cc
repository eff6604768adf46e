// cli/: the command line: main, the options, the command table and the usage text.
//
// Outcomes become exit statuses here and nowhere else: 0 success, 1 a failed
// compile or merge or a damaged pak file, 3 a usage error or an output that
// cannot be written, 141 (128 + SIGPIPE) a standard output nobody reads any more.

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/usage.h"
#include "compile/writer_list.h"
#include "nodes/obj_pak_exception.h"
#include "platform/run_end.h"
#include "platform/standard_output.h"
#include "platform/text.h"
#include "utils/log.h"
#include "utils/run_outcome.h"
#include "utils/stderr_print.h"
#include "utils/strformat.h"

namespace {

// What the shell reports for a program that SIGPIPE ended.
const int STATUS_OUTPUT_CLOSED = output_closed_status();

// Runs the command and turns the way it ended into an exit status, printing
// the message of an outcome that has not printed its own. Every output still
// being written has discarded itself by the time an outcome arrives here.
int run_to_status(const std::vector<std::string>& args) {
  try {
    return run_command_line(args);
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
      printf("ERROR: cannot write destination file %s (%s)\n", printable_text(e.target).c_str(),
             error_text(e.error).c_str());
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
  // --quiet also holds back the banner the log greets standard error with;
  // the options are only those before the first word that is not one.
  bool quiet = false;
  for (int i = 1; i < argc && argv[i][0] == '-' && strcmp(argv[i], "--") != 0; i++) {
    if (strcmp(argv[i], "--quiet") == 0 || strcmp(argv[i], "-q") == 0) quiet = true;
  }
  create_program_log(quiet ? nullptr : BANNER);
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

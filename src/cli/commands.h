#ifndef PAKSMITH_CLI_COMMANDS_H
#define PAKSMITH_CLI_COMMANDS_H

// cli/: the command line: main, the options, the command table and the usage text.

#include <string>
#include <vector>

// Exit statuses of a run; see the README's table.
constexpr int STATUS_SUCCESS = 0;
constexpr int STATUS_FAILED = 1;
constexpr int STATUS_USAGE_OR_OUTPUT = 3;

// Reads the options, prints the banner unless QUIET follows them, and runs the
// command the next word names with the words behind it. Returns the exit
// status of a command that ended normally; outcomes that end a run early
// (run_outcome.h, obj_pak_exception_t, ...) pass through to the caller.
int run_command_line(std::vector<std::string> args);

#endif

// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/process.h"

#include <cstdlib>
#include <unistd.h>

long current_process_id() { return static_cast<long>(getpid()); }

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string user_cache_folder(const std::string& program) {
  // The XDG rules ignore a relative XDG_CACHE_HOME.
  const char* xdg = getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/" + program;
  const char* home = getenv("HOME");
  if (home && *home) return std::string(home) + "/.cache/" + program;
  return "";
}

// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/process.h"

#include <cstdlib>

#include "platform/windows/windows_support.h"

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

std::vector<std::string> program_arguments(int argc, char** argv) {
  // The exe's manifest makes the arguments UTF-8 (its code page).
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::string& a : args) {
    for (char& c : a) {
      if (c == '\\') c = '/';
    }
  }
  return args;
}

std::string user_cache_folder(const std::string& program) {
  // The environment is UTF-8 here, as the exe's code page is.
  const char* local = getenv("LOCALAPPDATA");
  if (local && *local) return std::string(local) + "\\" + program;
  return "";
}

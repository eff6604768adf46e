// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/process.h"

#include <cstdlib>

#include "platform/windows/windows_support.h"

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

std::string user_cache_folder(const std::string& program) {
  // The environment is UTF-8 here, as the exe's code page is.
  const char* local = getenv("LOCALAPPDATA");
  if (local && *local) return std::string(local) + "\\" + program;
  return "";
}

// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/cores.h"

#include <bit>
#include <thread>

#include "platform/windows/windows_support.h"

unsigned available_cores() {
  // The processors this process may run on (`start /affinity`, a job's
  // limit), which may be fewer than the machine has.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/cores.h"

#include <thread>
#ifdef PAKSMITH_HAVE_SCHED_GETAFFINITY
#include <sched.h>
#endif

unsigned available_cores() {
#ifdef PAKSMITH_HAVE_SCHED_GETAFFINITY
  // The processors this process is bound to (taskset, a container's share),
  // which may be fewer than the machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

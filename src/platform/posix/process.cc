// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/process.h"

#include <unistd.h>

long current_process_id() { return static_cast<long>(getpid()); }

// The platform room: every call to the operating system, behind interfaces of what the program needs.
#include "platform/process.h"

#include <unistd.h>

long current_process_id() { return static_cast<long>(getpid()); }

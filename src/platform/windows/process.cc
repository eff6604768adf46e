// The platform room: every call to the operating system, behind interfaces of what the program needs.
#include "platform/process.h"

#include "platform/windows/windows_support.h"

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

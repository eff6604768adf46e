// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/process.h"

#include "platform/windows/windows_support.h"

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

#ifndef PAKSMITH_UTILS_STDERR_PRINT_H
#define PAKSMITH_UTILS_STDERR_PRINT_H

#include "utils/log.h"

// printf to standard error, after flushing standard output, so that both
// streams sent to one pipe show their lines in the order the program wrote them.
void stderr_printf(const char* format, ...) PAKSMITH_PRINTF(1, 2);

#endif

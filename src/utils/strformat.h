#ifndef PAKSMITH_UTILS_STRFORMAT_H
#define PAKSMITH_UTILS_STRFORMAT_H

#include <cstdarg>
#include <string>

#include "utils/log.h"

// printf into a std::string; writers build indexed keys such as "image[%d][%d]" with it.
std::string strformat(const char* format, ...) PAKSMITH_PRINTF(1, 2);
// The same with the arguments as a va_list, for other printf-style helpers.
std::string vstrformat(const char* format, va_list args);

#endif

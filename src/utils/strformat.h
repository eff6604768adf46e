#ifndef PAKSMITH_UTILS_STRFORMAT_H
#define PAKSMITH_UTILS_STRFORMAT_H

#include <cstdarg>
#include <string>

#include "utils/log.h"

// printf into a std::string; writers build indexed keys such as "image[%d][%d]" with it.
std::string strformat(const char* format, ...) PAKSMITH_PRINTF(1, 2);
// The same for text that is no message of the program: the markup and wording
// of SHOW's page and DUMP's field values.
std::string markup(const char* format, ...) PAKSMITH_PRINTF(1, 2);
// The same with the arguments as a va_list, for other printf-style helpers.
std::string vstrformat(const char* format, va_list args);

// The text with each control character (bytes 0x00-0x1F and 0x7F) written as
// \xNN, so that a name read from a file cannot send escape sequences to the
// terminal. Every other byte stays as it is.
std::string printable_text(const char* text, size_t length);
inline std::string printable_text(const std::string& text) { return printable_text(text.data(), text.size()); }
// The same for a whole message, whose line ends stay: every other control
// character is written as \xNN. Messages quote names from definitions, pak
// files, sheets and the cache; this keeps whatever those hold off the terminal.
std::string printable_message(const std::string& text);
// vstrformat, then printable_message.
std::string printable_vformat(const char* format, va_list args);

// Whether `a` and `b` are the same text with ASCII letters compared without
// their case (command words, file extensions).
bool equal_ignoring_case(const std::string& a, const std::string& b);

#endif

#ifndef PAKSMITH_UTILS_JSON_TEXT_H
#define PAKSMITH_UTILS_JSON_TEXT_H

// A string as a JSON string literal, quotes included: `"` and `\` escaped,
// newline and tab by their short escapes, other control characters and DEL
// as \u00XX. Other bytes pass as they are (UTF-8 stays UTF-8).

#include <string>

std::string json_text(const std::string& s);

#endif

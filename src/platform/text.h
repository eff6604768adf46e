#ifndef PAKSMITH_PLATFORM_TEXT_H
#define PAKSMITH_PLATFORM_TEXT_H

// platform/: every call of the operating system, behind interfaces of what the program needs.

#include <cstddef>
#include <string>

// Compares as the C locale does with ASCII letters folded to one case:
// below, at or above zero as `a` sorts before, with or after `b`.
int compare_ignoring_case(const char* a, const char* b);
// The same for at most the first `n` bytes of each.
int compare_ignoring_case(const char* a, const char* b, size_t n);

// The system's wording of the error code `code` (an errno value), as the
// messages print it after the file's name.
std::string error_text(int code);

#endif

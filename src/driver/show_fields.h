#ifndef PAKSMITH_DRIVER_SHOW_FIELDS_H
#define PAKSMITH_DRIVER_SHOW_FIELDS_H

// Field values of node data as a pack author reads them: dates as year and
// month, way types and climates by name.

#include <cstdint>
#include <string>

#include "nodes/node_layout.h"
#include "utils/log.h"

// printf into a string for the page's text; what it formats is the page's
// markup and wording, not messages of the program.
std::string markup(const char* format, ...) PAKSMITH_PRINTF(1, 2);

// The value of `field` read from `value`, as text.
std::string field_text(const node_field_t& field, int64_t value);

#endif

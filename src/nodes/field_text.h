#ifndef PAKSMITH_NODES_FIELD_TEXT_H
#define PAKSMITH_NODES_FIELD_TEXT_H

// Field values of node data as a pack author reads them: dates as year and
// month, way types and climates by name.

#include <cstdint>
#include <string>

#include "nodes/node_layout.h"

// The value of `field` read from `value`, as text.
std::string field_text(const node_field_t& field, int64_t value);

#endif

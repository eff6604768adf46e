#ifndef PAKSMITH_IMAGES_IMG_NODE_H
#define PAKSMITH_IMAGES_IMG_NODE_H

// The data of IMG nodes: the fields below, then the words of the encoded rows
// to the end of the data (their number is not stored). x and y place the
// bounding box in the tile, offsets included.

#include "nodes/node_layout.h"

namespace img_node {

constexpr node_field_t X = s16_field(0, "x");
constexpr node_field_t Y = s16_field(2, "y");
constexpr node_field_t W = u16_field(4, "w");
constexpr node_field_t FORMAT = u8_field(6, "format version");
constexpr node_field_t H = u16_field(7, "h");
constexpr node_field_t FLAG = u8_field(9, "flag (0 for a reference marked with >)");
// The value of FORMAT.
constexpr uint8_t FORMAT_VERSION = 3;

const node_layout_t& layout();

} // namespace img_node

#endif

#ifndef PAKSMITH_TESTS_SUPPORT_WAYS_SUPPORT_H
#define PAKSMITH_TESTS_SUPPORT_WAYS_SUPPORT_H

// Helpers for the tests of ways, way objects, bridges and vehicles: a marker
// sheet whose every tile can be recognised in the pak file, and short
// descriptions of image lists.

#include <string>
#include <vector>

#include "support/test_support.h"

// The data of an empty IMG node.
extern const char* const EMPTY_IMAGE_HEX;

// Writes m.png in `dir`: 16 columns by 8 rows of 64-pixel tiles, where tile
// (row, column) holds a single red pixel at column `column`, row `row` of the
// tile, so its IMG is 1 x 1 at x = column, y = row.
void write_marker_sheet(const temp_dir_t& dir);

// The reference of marker tile n (counted along the rows) and the tag that
// image_tag gives its IMG node.
std::string marker(int n);
std::string marker_tag(int n);

// "r.c" for an IMG node cut from a marker sheet tile, "-" for an empty image,
// "?" for anything else.
std::string image_tag(const pak_node_t& img);

// "<count>:" followed by the tags of an IMG1 node's images, each after a
// blank; "bad" when the node is not a well-formed IMG1.
std::string list_tags(const pak_node_t& img1);

// The list_tags text of an IMG1 of `count` empty images.
std::string empty_list(int count);

// One child per line: "TEXT <text>", list_tags for IMG1, "CURS" followed by
// its children's lines in braces, else the node type.
std::string describe(const pak_node_t& node);
std::vector<std::string> describe_children(const pak_node_t& node);

// Compiles `definition` in a fresh directory holding the marker sheet, expects
// exactly one object and returns it (an empty node when there is none).
pak_node_t compile_with_marker_sheet(const std::string& definition);

#endif

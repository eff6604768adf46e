#ifndef PAKSMITH_TESTS_SUPPORT_BUILDINGS_SUPPORT_H
#define PAKSMITH_TESTS_SUPPORT_BUILDINGS_SUPPORT_H

// Helpers for building and factory tests. Images are told apart by a tag: the
// sheet s.png has one visible pixel at the top left of its only tile, so the
// reference "s.0.0,N" gives an IMG node whose x field is N.

#include <string>

#include "support/test_support.h"

// Writes s.png (one 64 x 64 tile, one visible pixel at 0,0) into `dir`.
void write_tag_sheet(const temp_dir_t& dir);

// The reference of the image tagged `tag` on s.png.
std::string tag_ref(int tag);

// The tags of the images of an IMG1 node separated by ","; an empty image
// shows as "-".
std::string image_tags(const pak_node_t& img1);

// The images of a TILE node, season by season separated by " / ": the back
// IMG2, ";", the front IMG2. Each IMG2 lists its rows separated by "|", each
// row the tags of its images separated by ","; an empty image shows as "-".
// A tile with one back image tagged 7 and no front images gives "7;".
std::string tile_images(const pak_node_t& tile);

#endif

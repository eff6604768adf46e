#ifndef PAKSMITH_IMAGES_TILE_ESTIMATE_H
#define PAKSMITH_IMAGES_TILE_ESTIMATE_H

#include <cstdint>

#include "nodes/pak_tree.h"

// The edge of the tile squares the images of `tree` are drawn on (SHOW) or cut from (DECOMPILE): the pak
// file does not say, so it is the smallest usual tile size (16, 24, 32, 48,
// 64, 96, ... pixels) that holds all but one in 200 of its images at their
// positions (a few are pushed beyond their tile by offsets); 64 without
// images. The images are looked at on up to `threads` threads.
uint32_t estimate_tile_size(const pak_tree_t& tree, unsigned threads);

// The largest image of a tree: the greater of its width and height, and the
// first IMG node of that size (0 and no node without images).
struct largest_image_t {
  uint32_t edge = 0;
  uint32_t node = 0;
};

// The same, finding the largest image in the same pass.
uint32_t estimate_tile_size(const pak_tree_t& tree, unsigned threads, largest_image_t& largest);

#endif

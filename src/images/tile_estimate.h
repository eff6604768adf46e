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

#endif

#ifndef PAKSMITH_LSP_TILE_PICTURE_H
#define PAKSMITH_LSP_TILE_PICTURE_H

// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.
//
// The picture of one image reference for a hover: the reference goes through
// PAK's own image writer, and the IMG node it writes is decoded again and
// drawn on a square of the tile size, so the picture holds exactly what PAK
// stores, special colours as the colours they stand for.

#include <string>

struct tile_picture_t {
  std::string png;      // the PNG's bytes, empty when there is no picture
  std::string problem;  // why there is none: the image writer's message
  int width = 0;
  int height = 0;
  bool blank = false;  // the tile holds no visible pixel
};

// The picture of `reference` with sheets named from `dir` (ending in "/").
tile_picture_t tile_picture(const std::string& reference, const std::string& dir);

// `bytes` as base64, for a data URI.
std::string base64(const std::string& bytes);

#endif

#ifndef PAKSMITH_IMAGES_SHEET_CHECK_H
#define PAKSMITH_IMAGES_SHEET_CHECK_H

// What CHECK needs to know of a sheet beyond what PAK uses: whether the file
// is there (and under which name in another letter case, if that is all there
// is), or whether the name is a folder or a device instead, its size from its header, and, for a sheet with an alpha channel, the
// pixels that are fully transparent there but not of the transparent colour:
// PAK drops the alpha channel, so those pixels are drawn as visible.

#include <cstdint>
#include <string>
#include <vector>

struct tile_position_t {
  uint32_t row;
  uint32_t column;
};

// What the sheet's path names.
enum class sheet_entry_t { none, file, folder, special };

struct sheet_facts_t {
  sheet_entry_t entry = sheet_entry_t::none;  // `special`: a device, pipe or socket
  std::string other_case;  // when none: an entry of the directory equal but for letter case
  bool readable = false;   // the header could be read
  uint32_t width = 0;
  uint32_t height = 0;
  bool has_alpha = false;        // an alpha channel or a transparency chunk
  uint64_t hidden_pixels = 0;    // alpha 0 but not 0xE7FFFF
  std::vector<tile_position_t> hidden_tiles;  // the tiles holding them, row by row
};

// Inspects the sheet at `path`; tiles are counted with `tile_size` pixels.
// Prints nothing: a sheet that cannot be read has `readable` false.
sheet_facts_t inspect_sheet(const std::string& path, int tile_size);

#endif

#ifndef PAKSMITH_IMAGES_IMAGE_REFERENCE_H
#define PAKSMITH_IMAGES_IMAGE_REFERENCE_H

// Image references as definitions write them: "sheet.N", "sheet.R.C",
// "sheet.R.C,X,Y", with directories before the sheet's name, optionally
// marked with ">" and one more character; "-" or empty for no image.

#include <cstdint>
#include <string>

// One image reference taken apart.
struct image_reference_t {
  std::string text;         // the reference after its mark
  uint8_t flag = 1;         // 0 when marked with ">"
  bool empty = false;       // "-" or empty: no image
  std::string sheet;        // the reference up to the first "." of its last part
  std::string number_text;  // what follows that "."
  int32_t first = 0;        // the row, or in the one-number form the tile count
  int32_t column = -1;
  bool two_numbers = false;
  int16_t x_offset = 0;
  int16_t y_offset = 0;
};

// False when the reference's last part holds no "." (no image number); the
// mark and `text` are filled in even then. Nothing is trimmed.
bool parse_image_reference(const std::string& reference, image_reference_t& ref);

// The path of the sheet a reference names: `dir` (the directory of the
// definition file's argument, ending in "/" or empty), the sheet, ".png".
std::string sheet_path(const std::string& dir, const image_reference_t& ref);

#endif

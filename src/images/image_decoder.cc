/*
 * Turns the data of an IMG node into a box of colour codes, and a single code into RGB.
 * decode_image first has read_image_words split the data into head fields and 16-bit words, then
 * decode_rows copies out the runs that read_runs has checked. Problems travel up as text, so
 * callers must test it before using the codes: after a failure, img can hold head fields and part
 * of the pixels.
 */
#include "images/image_decoder.h"

#include <bit>
#include <cstring>

#include "images/image_encoding.h"
#include "images/img_node.h"

std::string decode_rows(const uint16_t* words, size_t count, uint16_t w, uint16_t h, std::vector<int32_t>& box) {
  // Pixels under a skip are never written, so they keep this value.
  box.assign(static_cast<size_t>(w) * h, TRANSPARENT_CODE);
  return read_runs(words, count, w, h, [&](uint32_t row, uint32_t x, const uint16_t* colours, uint32_t n) {
    // read_runs has already refused any run with x + n > w, so the copy stays inside its row.
    int32_t* to = box.data() + static_cast<size_t>(row) * w + x;
    for (uint32_t k = 0; k < n; k++) to[k] = colours[k];
  });
}

bool read_image_head(const uint8_t* data, size_t size, decoded_image_t& img) {
  // The fields one by one, so that the codes keep their memory for the next image.
  img.x = img.y = 0;
  img.w = img.h = 0;
  img.version = img.flag = 0;
  img.codes.clear();
  const node_layout_t& layout = img_node::layout();
  if (size < layout.size()) return false;
  int64_t v[6];
  const node_field_t* fields[6] = {&img_node::X, &img_node::Y, &img_node::W,
                                   &img_node::FORMAT, &img_node::H, &img_node::FLAG};
  for (int i = 0; i < 6; i++) read_field(data, size, *fields[i], v[i]);
  img.x = static_cast<int16_t>(v[0]);
  img.y = static_cast<int16_t>(v[1]);
  img.w = static_cast<uint16_t>(v[2]);
  img.version = static_cast<uint8_t>(v[3]);
  img.h = static_cast<uint16_t>(v[4]);
  img.flag = static_cast<uint8_t>(v[5]);
  return true;
}

std::string read_image_words(const uint8_t* data, size_t size, decoded_image_t& img, std::vector<uint16_t>& words) {
  const size_t head = img_node::layout().size();
  words.clear();
  if (!read_image_head(data, size, img)) {
    return "the image data has " + std::to_string(size) + " bytes, fewer than its " + std::to_string(head) +
           "-byte head";
  }
  // The head check above keeps this subtraction from wrapping below zero.
  if ((size - head) % 2 != 0) return "the image data has an odd length of " + std::to_string(size) + " bytes";
  words.resize((size - head) / 2);
  if constexpr (std::endian::native == std::endian::little) {
    // The words are stored low byte first, as this machine holds them.
    if (!words.empty()) memcpy(words.data(), data + head, words.size() * 2);
  } else {
    for (size_t k = 0; k < words.size(); k++) {
      words[k] = static_cast<uint16_t>(data[head + 2 * k] | data[head + 2 * k + 1] << 8);
    }
  }
  if (img.h == 0 && !words.empty()) return "an image without rows holds " + std::to_string(words.size()) + " words";
  return std::string();
}

std::string decode_image(const uint8_t* data, size_t size, decoded_image_t& img) {
  std::vector<uint16_t> words;
  std::string problem = read_image_words(data, size, img, words);
  // Without rows the codes stay empty; with w 0 the rows are still checked, each needing the words
  // 0, 0, 0.
  if (!problem.empty() || img.h == 0) return problem;
  return decode_rows(words.data(), words.size(), img.w, img.h, img.codes);
}

uint32_t code_to_rgb(uint16_t code) {
  if (is_special_code(code)) {
    uint16_t index = code & 0x7FFF;
    return index < SPECIAL_COLOUR_COUNT ? SPECIAL_COLOURS[index] : UNKNOWN_SPECIAL_RGB;
  }
  // Repeating the top bits makes the range reach both ends: 31 gives 248 | 7 = 255, 16 gives 128 |
  // 4 = 132.
  auto widen = [](uint32_t five) { return five << 3 | five >> 2; };
  return widen(code >> 10 & 31) << 16 | widen(code >> 5 & 31) << 8 | widen(code & 31);
}

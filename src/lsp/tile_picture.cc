// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.

#include "lsp/tile_picture.h"

#include <cstdint>
#include <vector>

#include "images/image_decoder.h"
#include "images/image_writer.h"
#include "images/png_writer.h"
#include "nodes/obj_node.h"
#include "nodes/obj_pak_exception.h"
#include "nodes/pak_output.h"
#include "utils/message_sink.h"
#include "utils/run_outcome.h"
#include "utils/run_settings.h"

namespace {

// Goes from the last byte to the first, so the bytes 34 12 (hex) give 0x1234. The caller must make
// sure that `bytes` bytes exist from `at` on.
uint32_t little_endian(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

// Writes the IMG node of `reference` under a node of its own at offset 0 of
// `out`, keeping the offsets of whatever else is being written as they were.
std::string write_img(const std::string& reference, pak_output_t& out) {
  // The offset is shared by all nodes, so it is saved here and put back once the image is written
  // or refused.
  uint32_t saved_offset = obj_node_t::free_offset;
  message_capture_t messages;
  message_capture_t* before = capture_messages(&messages);
  std::string problem;
  obj_node_t::free_offset = 0;
  // Each of the three kinds of failure is turned into text, so the restoring below still runs. The
  // exception carries its own message; for the other two it is what was captured.
  try {
    obj_node_t holder(node_type::IMG, 0, nullptr);
    image_writer_t::instance.write_image(out, holder, reference);
  } catch (const obj_pak_exception_t& e) {
    problem = e.get_info();
  } catch (const definition_refused_t&) {
    problem = messages.printed;
  } catch (const log_fatal_t&) {
    problem = messages.printed;
  }
  capture_messages(before);
  obj_node_t::free_offset = saved_offset;
  while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' ')) problem.pop_back();
  // 16 bytes are the two node headers of 8 bytes; tile_picture reads the second one without
  // testing the size again.
  if (problem.empty() && out.size() < 16) problem = "no image was written";
  return problem;
}

} // namespace

// `dat_dir` is shared with the checks, so it is set only while the image is written and then
// restored. On failure `problem` is set and the picture's data stays unset.
tile_picture_t tile_picture(const std::string& reference, const std::string& dir) {
  tile_picture_t picture;
  std::string saved_dir = dat_dir;
  dat_dir = dir;
  pak_output_t out;
  picture.problem = write_img(reference, out);
  dat_dir = saved_dir;
  if (!picture.problem.empty()) return picture;
  // The holder's 8-byte header, then the IMG node's header and data.
  const std::vector<uint8_t>& b = out.bytes();
  size_t at = 8;
  uint32_t size = little_endian(b, at + 6, 2);
  at += 8;
  // 0xFFFF in the 16-bit size field means that the real size follows as 32 bits. The data then
  // begins at byte 20 instead of 16.
  if (size == 0xFFFF) {
    if (b.size() < at + 4) return picture.problem = "the image node is cut short", picture;
    size = little_endian(b, at, 4);
    at += 4;
  }
  if (b.size() < at + size) return picture.problem = "the image node is cut short", picture;
  decoded_image_t img;
  std::string problem = decode_image(b.data() + at, size, img);
  if (!problem.empty()) return picture.problem = problem, picture;
  const int t = tile_size;
  // All zero means fully transparent, so pixels the image does not cover need no further work.
  std::vector<uint8_t> rgba(size_t(t) * size_t(t) * 4, 0);
  picture.blank = true;
  for (int row = 0; row < img.h; row++) {
    for (int column = 0; column < img.w; column++) {
      int32_t code = img.codes[size_t(row) * img.w + size_t(column)];
      int x = img.x + column, y = img.y + row;
      // The image has its own offset within the tile and may reach beyond it. With img.x at -2,
      // columns 0 and 1 are cut off and column 2 lands at x 0.
      if (code == TRANSPARENT_CODE || x < 0 || y < 0 || x >= t || y >= t) continue;
      uint32_t rgb = code_to_rgb(static_cast<uint16_t>(code));
      uint8_t* p = &rgba[(size_t(y) * size_t(t) + size_t(x)) * 4];
      p[0] = static_cast<uint8_t>(rgb >> 16);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb);
      p[3] = 255;
      // Cleared only by a pixel really drawn, so an image lying wholly outside the tile counts as
      // blank too.
      picture.blank = false;
    }
  }
  picture.width = t;
  picture.height = t;
  picture.problem = png_rgba_bytes(static_cast<uint32_t>(t), static_cast<uint32_t>(t), rgba.data(), picture.png);
  return picture;
}

std::string base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  // Each group of up to 3 bytes gives 4 digits: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  s.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to uint8_t comes first because char may be signed, and a byte from 0x80 up would
    // otherwise spread ones over the higher bits.
    uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    s += digits[n >> 18 & 63];
    s += digits[n >> 12 & 63];
    // Missing bytes count as zero bits and their digits become "=": the single byte "M" (0x4D)
    // gives the indexes 19 and 16, so "TQ==".
    s += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    s += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return s;
}

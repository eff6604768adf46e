#ifndef PAKSMITH_IMAGES_PNG_WRITER_H
#define PAKSMITH_IMAGES_PNG_WRITER_H

#include <cstdint>
#include <string>

// Writes an 8-bit RGBA PNG of `width` x `height` pixels, four bytes each, rows
// from the top with no gaps. Compression favours speed: the pictures are for
// looking at, and a page of a large pack holds thousands of them. Returns the
// empty text, or what went wrong (the file may then be left incomplete; the
// caller writes into a folder it discards).
std::string write_png_rgba(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba);

#endif

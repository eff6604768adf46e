#include "nodes/pak_reader.h"

#include <cstdio>
#include <sys/stat.h>

#include "utils/strformat.h"

bool pak_reader_t::open(const std::string& path) {
  file_name = path;
  data.clear();
  pos = 0;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  // A file of known size is read at once, straight into place; a file that
  // grows meanwhile, or one without a size (a pipe), is read on in pieces.
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.resize(static_cast<size_t>(st.st_size));
    data.resize(fread(data.data(), 1, data.size(), f));
  }
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
    data.insert(data.end(), chunk, chunk + n);
  }
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

void pak_reader_t::need(size_t length) const {
  if (length > data.size() - pos) {
    throw pak_read_error_t{strformat("reading %zu bytes at offset %zu runs past the end of the file (%zu bytes)",
                                     length, pos, data.size())};
  }
}

void pak_reader_t::seek(size_t position) {
  if (position > data.size()) {
    throw pak_read_error_t{
        strformat("offset %zu lies past the end of the file (%zu bytes)", position, data.size())};
  }
  pos = position;
}

void pak_reader_t::skip(size_t length) {
  need(length);
  pos += length;
}

uint8_t pak_reader_t::read_u8() {
  need(1);
  return data[pos++];
}

uint16_t pak_reader_t::read_u16() {
  need(2);
  uint16_t v = static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
  pos += 2;
  return v;
}

uint32_t pak_reader_t::read_u32() {
  need(4);
  uint32_t v = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
               static_cast<uint32_t>(data[pos + 2]) << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
  pos += 4;
  return v;
}

const uint8_t* pak_reader_t::take(size_t length) {
  need(length);
  const uint8_t* p = data.data() + pos;
  pos += length;
  return p;
}

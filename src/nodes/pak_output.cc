#include "nodes/pak_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utils/run_outcome.h"

void pak_output_t::write_outside_buffer(uint64_t offset, const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (offset < window_start) {
    size_t before = static_cast<size_t>(std::min<uint64_t>(length, window_start - offset));
    write_before_buffer(offset, bytes, before);
    offset += before;
    bytes += before;
    length -= before;
    if (length == 0) return;
  }
  uint64_t end = offset - window_start + length;
  if (end > buffer.size()) {
    if (end > buffer.capacity()) {
      buffer.reserve(std::max<size_t>(static_cast<size_t>(end), buffer.capacity() * 2));
    }
    buffer.resize(static_cast<size_t>(end));
  }
  if (length) {
    memcpy(buffer.data() + (offset - window_start), bytes, length);
  }
  if (buffer.size() > buffer_limit) {
    buffer_full();
  }
}

void pak_output_t::write_before_buffer(uint64_t, const uint8_t*, size_t) {}

file_output_t::file_output_t(size_t buffer_bytes, size_t max_held)
    : piece_bytes(buffer_bytes), max_held_bytes(max_held) {
  buffer_limit = buffer_bytes;
}

file_output_t::~file_output_t() { discard(); }

bool file_output_t::open(const std::string& target) {
  discard();
  buffer.clear();
  window_start = 0;
  buffer_limit = piece_bytes;
  held_from = UINT64_MAX;
  target_path = target;
  return file.create(target);
}

void file_output_t::discard() { file.discard(); }

bool file_output_t::write_fully(uint64_t offset, const uint8_t* data, size_t length) {
  return file.write_at(offset, data, length);
}

void file_output_t::fail(int error) {
  discard();
  throw output_failed_t{target_path, error};
}

void file_output_t::write_before_buffer(uint64_t offset, const uint8_t* data, size_t length) {
  if (!write_fully(offset, data, length)) fail(errno);
}

void file_output_t::hand_on(uint64_t offset) {
  size_t n = static_cast<size_t>(offset - window_start);
  if (!write_fully(window_start, buffer.data(), n)) fail(errno);
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  window_start = offset;
}

void file_output_t::buffer_full() {
  uint64_t end = size();
  uint64_t offset = std::clamp(held_from, window_start, end);
  if (end - offset > max_held_bytes) offset = end;
  hand_on(offset);
  // The held bytes do not count: the next piece is handed on once as much
  // again has been written after them.
  buffer_limit = buffer.size() + piece_bytes;
}

void file_output_t::commit() {
  hand_on(size());
  if (!file.commit()) fail(errno);
}

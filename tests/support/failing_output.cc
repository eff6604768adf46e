/*
 * Counts both kinds of disk write with one counter, so the chosen attempt sets errno and fails
 * before any byte of it reaches the base class.
 */
#include "support/failing_output.h"

#include <cerrno>

bool failing_output_t::write_fully(uint64_t offset, const uint8_t* data, size_t length) {
  if (++count == fail_at) {
    errno = error;
    return false;
  }
  return file_output_t::write_fully(offset, data, length);
}

bool failing_output_t::write_parts(uint64_t offset, const replacement_file_t::part_t* parts, size_t part_count) {
  if (++count == fail_at) {
    errno = error;
    return false;
  }
  return file_output_t::write_parts(offset, parts, part_count);
}

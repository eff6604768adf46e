#ifndef PAKSMITH_TESTS_SUPPORT_FAILING_OUTPUT_H
#define PAKSMITH_TESTS_SUPPORT_FAILING_OUTPUT_H

// A pak file output whose n-th write to the disk fails, as on a full disk, so
// that write failures can be tested in this process.

#include <cstddef>
#include <cstdint>

#include "nodes/pak_output.h"

class failing_output_t : public file_output_t {
public:
  // Write number `fail_at` (counted from 1) fails with `error`; 0 never fails.
  // Small buffers make every few bytes a write of their own.
  failing_output_t(int fail_at_write, int error_number, size_t buffer_bytes, size_t max_held)
      : file_output_t(buffer_bytes, max_held), fail_at(fail_at_write), error(error_number) {}
  // The writes to the disk tried so far.
  int writes() const { return count; }

protected:
  bool write_fully(uint64_t offset, const uint8_t* data, size_t length) override;
  bool write_parts(uint64_t offset, const replacement_file_t::part_t* parts, size_t part_count) override;

private:
  int fail_at;
  int error;
  int count = 0;
};

#endif

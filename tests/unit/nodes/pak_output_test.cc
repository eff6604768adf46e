#include <gtest/gtest.h>

#include <random>

#include "nodes/pak_output.h"
#include "support/test_support.h"

namespace {

TEST(PakOutput, FileHandedOnInPiecesHoldsTheSameBytesAsMemory) {
  // Writes at random places, as node writing does them: mostly at the end,
  // some far behind it (headers and counts filled in late), some straddling
  // what was handed on already, some past the end leaving a gap of zeros.
  // Buffers of a few bytes make every write cross a piece boundary.
  for (size_t buffer_bytes : {1, 7, 64, 4096}) {
    SCOPED_TRACE(buffer_bytes);
    temp_dir_t dir;
    file_output_t file(buffer_bytes);
    ASSERT_TRUE(file.open(dir / "out.pak"));
    pak_output_t memory;
    std::mt19937 engine(static_cast<uint32_t>(buffer_bytes));
    std::vector<uint8_t> data(300);
    for (int i = 0; i < 2000; i++) {
      for (uint8_t& b : data) b = static_cast<uint8_t>(engine());
      size_t length = engine() % 40 + (i % 97 == 0 ? 250 : 0);
      uint64_t size = memory.size();
      uint64_t offset;
      switch (engine() % 4) {
        case 0: offset = size ? engine() % size : 0; break;       // behind the end
        case 1: offset = size + engine() % 20; break;             // a gap
        default: offset = size; break;                             // appended
      }
      memory.write_at(offset, data.data(), length);
      file.write_at(offset, data.data(), length);
      ASSERT_EQ(file.size(), memory.size());
    }
    file.commit();
    EXPECT_EQ(read_file(dir / "out.pak"), memory.bytes());
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.pak"});
  }
}

} // namespace

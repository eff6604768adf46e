#include <gtest/gtest.h>

#include <random>

#include "nodes/pak_output.h"
#include "support/test_support.h"

namespace {

TEST(PakOutput, FileHandedOnInPiecesHoldsTheSameBytesAsMemory) {
  // Writes at random places, as node writing does them: mostly at the end,
  // some far behind it (headers and counts filled in late), some straddling
  // what was handed on already, some past the end leaving a gap of zeros.
  // Buffers of a few bytes make every write cross a piece boundary. Now and
  // then an object begins (keep_from), at the end or, as a test of the
  // arithmetic, anywhere; a small cap on the held bytes makes large objects
  // be handed on all the same.
  struct setting_t {
    size_t buffer_bytes, max_held;
    bool keep;
  };
  for (setting_t setting : {setting_t{1, 1 << 20, false}, {7, 1 << 20, false}, {64, 1 << 20, false},
                            {4096, 1 << 20, false}, {7, 1 << 20, true}, {64, 100, true}, {4096, 1 << 20, true}}) {
    size_t buffer_bytes = setting.buffer_bytes;
    SCOPED_TRACE(testing::Message() << buffer_bytes << " " << setting.max_held << " " << setting.keep);
    temp_dir_t dir;
    file_output_t file(buffer_bytes, setting.max_held);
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
      if (setting.keep && i % 23 == 0) file.keep_from(i % 3 ? size : engine() % (size + 100));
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

// Reading a pak file into memory: whole, in parts on several threads.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nodes/pak_reader.h"
#include "support/test_support.h"

namespace {

// Bytes that differ from place to place, so a part read into the wrong place shows.
std::string numbered_bytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

TEST(PakReader, ReadsAFileWholeForAnyNumberOfThreads) {
  temp_dir_t dir;
  // Sizes around the part size of 16 MiB, and one whose division leaves a remainder.
  for (size_t size : {size_t(0), size_t(7), size_t(16) << 20, (size_t(50) << 20) + 3}) {
    const std::string bytes = numbered_bytes(size);
    write_file(dir / "a.pak", bytes);
    for (unsigned threads : {1u, 2u, 3u, 15u}) {
      pak_reader_t in;
      ASSERT_TRUE(in.open(dir / "a.pak", threads));
      ASSERT_EQ(in.size(), size) << threads;
      const uint8_t* data = size ? in.take(size) : nullptr;
      EXPECT_TRUE(size == 0 || std::string(reinterpret_cast<const char*>(data), size) == bytes)
          << size << " bytes on " << threads << " threads";
      // Given back, on as many threads, the reader is empty and can be used again.
      in.release(threads);
      EXPECT_EQ(in.size(), 0u);
      EXPECT_TRUE(in.at_end());
    }
  }
}

} // namespace

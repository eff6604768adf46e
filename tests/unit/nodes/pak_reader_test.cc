// Reading a pak file into memory: whole, in parts on several threads, or
// mapped in place.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nodes/pak_reader.h"
#include "platform/run_end.h"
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
    for (const bool mapped : {false, true}) {
      for (unsigned threads : {1u, 2u, 3u, 15u}) {
        const std::string how = std::to_string(size) + " bytes on " + std::to_string(threads) + " threads" +
                                (mapped ? ", mapped" : "");
        pak_reader_t opened;
        ASSERT_TRUE(mapped ? opened.open_mapped(dir / "a.pak", threads) : opened.open(dir / "a.pak", threads)) << how;
        // A reader moved keeps the bytes; the one moved from is empty.
        pak_reader_t in = std::move(opened);
        EXPECT_EQ(opened.size(), 0u) << how;
        ASSERT_EQ(in.size(), size) << how;
        const uint8_t* data = size ? in.take(size) : nullptr;
        EXPECT_TRUE(size == 0 || std::string(reinterpret_cast<const char*>(data), size) == bytes) << how;
        // Given back, on as many threads, the reader is empty and can be used again.
        in.release(threads);
        EXPECT_EQ(in.size(), 0u);
        EXPECT_TRUE(in.at_end());
      }
    }
  }
}

#if GTEST_HAS_DEATH_TEST
// A mapped file that another program cuts short leaves pages that cannot be
// read: touching one ends the run with a message naming the file, and
// removes the run's temporary folder, instead of a crash.
TEST(PakReader, AMappedFileCutShortEndsTheRunNamingIt) {
  temp_dir_t dir;
  const std::string path = dir / "cut.pak";
  write_file(path, numbered_bytes(size_t(1) << 20));
  const std::string folder = dir / "temp-folder";
  std::filesystem::create_directory(folder);
  write_file(folder + "/half.png", "x");
  pak_reader_t in;
  ASSERT_TRUE(in.open_mapped(path, 1));
  if (!in.is_mapped()) GTEST_SKIP() << "this system maps no files";
  EXPECT_EXIT(
      {
        register_temp_folder(folder.c_str());
        std::filesystem::resize_file(path, 100);
        in.seek(in.size() - 1);
        fprintf(stderr, "read %u\n", in.read_u8());
      },
      testing::ExitedWithCode(1), "ERROR: cannot read pak file .*cut.pak: it was cut short while it was read");
  EXPECT_FALSE(std::filesystem::exists(folder));
}
#endif

} // namespace

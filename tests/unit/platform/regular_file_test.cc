#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "support/test_support.h"

// Both ways of reading a whole file stop at their cap, whatever size the
// file has: a caller that caps memory must get no more than it asked for.
TEST(RegularFile, ReadingAWholeFileStopsAtTheCap) {
  temp_dir_t dir;
  const std::string path = dir / "a.dat";
  const std::string text(200000, 'x');
  write_file(path, text);
  struct case_t {
    size_t cap, expected;
  } cases[] = {{100, 100}, {65536, 65536}, {70000, 70000}, {200000, 200000}, {1 << 20, 200000}};
  for (const case_t& c : cases) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_whole_file(path, bytes, c.cap));
    EXPECT_EQ(bytes.size(), c.expected) << "read_whole_file, cap " << c.cap;
    std::string problem;
    bytes.clear();
    ASSERT_TRUE(read_regular_file(path, bytes, c.cap, problem)) << problem;
    EXPECT_EQ(bytes.size(), c.expected) << "read_regular_file, cap " << c.cap;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text.substr(0, c.expected));
  }
#ifndef _WIN32
  // A device has no size: it is read in steps, up to the cap.
  for (size_t cap : {size_t(100), size_t(4096), size_t(4097), size_t(300000)}) {
    std::vector<uint8_t> bytes(7, 1);
    ASSERT_TRUE(read_whole_file("/dev/zero", bytes, cap));
    EXPECT_EQ(bytes, std::vector<uint8_t>(cap, 0)) << "/dev/zero, cap " << cap;
  }
#endif
}

TEST(RegularFile, AFolderIsRefusedByItsKind) {
  temp_dir_t dir;
  std::vector<uint8_t> bytes;
  std::string problem;
  EXPECT_FALSE(read_regular_file(dir.path(), bytes, 100, problem));
  EXPECT_EQ(problem, "not a regular file but a folder");
}

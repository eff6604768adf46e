/*
 * Writes small definition files to a temporary folder and reads them back through
 * definitions_ahead_t, one `next` call per file. One test drains the reader and checks order and
 * contents; the other destroys it with files still unread.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/definitions_ahead.h"
#include "support/test_support.h"

namespace {

// Ten files of three objects each, and one that cannot be read, among them.
std::vector<definition_file_t> write_files(const temp_dir_t& dir) {
  std::vector<definition_file_t> files;
  for (int f = 0; f < 11; f++) {
    std::string path = dir / ("f" + std::to_string(f) + ".dat");
    if (f != 4) {
      std::string text;
      // Numbers follow the file's index, so file 10 holds G30 to G32 and G12 to G14 are never
      // written.
      for (int o = 0; o < 3; o++) text += "obj=good\nname=G" + std::to_string(f * 3 + o) + "\n---\n";
      write_file(path, text);
    }
    // Listed even when f is 4 and nothing was written, so the reader meets a missing path.
    files.push_back({path, dir.path() + "/"});
  }
  return files;
}

TEST(DefinitionsAhead, FilesComeInOrderWithTheirObjects) {
  temp_dir_t dir;
  std::vector<definition_file_t> files = write_files(dir);
  definitions_ahead_t ahead(files);
  definition_file_read_t read;
  std::vector<std::string> seen;
  size_t count = 0;
  while (ahead.next(read)) {
    // Stops a surplus result from indexing past the end of `files`.
    ASSERT_LT(count, files.size());
    EXPECT_EQ(read.file.path, files[count].path);
    EXPECT_EQ(read.opened, count != 4);
    std::string names;
    for (const auto& obj : read.objects) names += std::string(obj->get("name")) + " ";
    seen.push_back(names);
    ahead.give_back(std::move(read.objects));
    count++;
  }
  ASSERT_EQ(count, files.size());
  EXPECT_EQ(seen[0], "G0 G1 G2 ");
  EXPECT_EQ(seen[4], "");
  EXPECT_EQ(seen[10], "G30 G31 G32 ");
  EXPECT_FALSE(ahead.next(read));
}

TEST(DefinitionsAhead, StoppedBeforeTheLastFile) {
  // A compile that ends early (a failed object) leaves files unread.
  temp_dir_t dir;
  std::vector<definition_file_t> files = write_files(dir);
  for (int taken : {0, 1, 7}) {
    definitions_ahead_t ahead(files);
    definition_file_read_t read;
    // Taking 7 goes past unreadable file 4, for which `next` must still return true.
    for (int i = 0; i < taken; i++) ASSERT_TRUE(ahead.next(read));
  }
}

} // namespace

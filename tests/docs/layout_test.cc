// The rooms of src/ and the order they stand in: a file includes headers of its
// own room and of rooms below it, never of a room above or beside it, so no
// two rooms call each other. ARCHITECTURE.md draws the same order.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "support/docs_support.h"
#include "support/test_support.h"

namespace {

// Each room and its floor; a room may use the rooms on lower floors.
const std::map<std::string, int> ROOM_FLOORS = {
    {"platform", 0}, {"utils", 1},   {"definitions", 2}, {"nodes", 3}, {"images", 4},
    {"writers", 5},  {"compile", 6}, {"reading", 7},     {"check", 7}, {"show", 7},
    {"decompile", 7}, {"lsp", 8},    {"cli", 9},
};

TEST(Layout, EveryRoomIncludesOnlyItselfAndTheRoomsBelow) {
  size_t rooms = 0;
  for (const auto& folder : std::filesystem::directory_iterator(source_path("src"))) {
    if (!folder.is_directory()) continue;
    const std::string room = folder.path().filename().string();
    auto floor = ROOM_FLOORS.find(room);
    ASSERT_NE(floor, ROOM_FLOORS.end()) << "src/" << room << " has no place in the order of rooms";
    rooms++;
    // A room's own subfolders (platform/posix/) belong to it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (entry.is_directory()) continue;
      std::istringstream lines(read_text(entry.path().string()));
      std::string line;
      while (std::getline(lines, line)) {
        if (line.rfind("#include \"", 0) != 0) continue;
        const std::string used = line.substr(10, line.find('/', 10) - 10);
        auto used_floor = ROOM_FLOORS.find(used);
        ASSERT_NE(used_floor, ROOM_FLOORS.end()) << room << "/" << entry.path().filename().string() << ": " << line;
        EXPECT_TRUE(used == room || used_floor->second < floor->second)
            << room << "/" << entry.path().filename().string() << " uses a room above or beside it: " << line;
      }
    }
  }
  EXPECT_GE(rooms, 10u);
}

} // namespace

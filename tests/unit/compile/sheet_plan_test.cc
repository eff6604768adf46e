#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "compile/sheet_plan.h"
#include "support/test_support.h"

namespace {

TEST(SheetPlan, SheetsInTheOrderOfTheFirstObjectNamingThem) {
  temp_dir_t dir;
  std::filesystem::create_directories(dir / "defs/images.v2");
  for (const char* sheet : {"defs/a.png", "defs/b.png", "defs/images.v2/c.png", "defs/us.png", "e.png"}) {
    write_file(dir / sheet, "any bytes: the plan does not read sheets");
  }
#ifndef _WIN32
  // A named pipe is no sheet (Windows makes none in a folder: there pipe.png is missing).
  ASSERT_EQ(mkfifo((dir / "defs/pipe.png").c_str(), 0600), 0);
#endif
  std::filesystem::create_directories(dir / "defs/folder.png");
  write_file(dir / "defs/x.dat",
             "obj=vehicle\nname=Bus.1\ncopyright=J. Doe\nimage[s]=b.0.0\nimage[n]=a.1\nfreightimage[s]=b.2\n---\n"
             "obj=menu\nname=M\nimage[0]=>bus.0.0\nimage[1]=missing.0\nimage[2]=pipe.0\nimage[3]=folder.0\n---\n"
             "obj=menu\nname=N\nimage[0]=images.v2/c.3,1,2\nimage[1]=-\nimage[2]=a.5\n");
  write_file(dir / "y.dat", "obj=menu\nname=O\nimage[0]=e.0\nicon=> a.0\n");
  // The files read one after another or at once give the same plan.
  for (unsigned threads : {1u, 4u}) {
    std::vector<planned_sheet_t> plan = plan_sheets({dir / "defs/x.dat", dir / "y.dat"}, threads);
    std::vector<std::string> found;
    // Each with its first and last object.
    for (const planned_sheet_t& p : plan) {
      found.push_back(std::to_string(p.object) + "-" + std::to_string(p.last_object) + " " + p.path);
    }
    const std::string defs = dir / "defs/";
    EXPECT_EQ(found, (std::vector<std::string>{"0-0 " + defs + "b.png", "0-2 " + defs + "a.png",
                                               "1-1 " + defs + "us.png", "2-2 " + defs + "images.v2/c.png",
                                               "3-3 " + dir / "e.png"}))
        << threads << " threads";
  }
}

TEST(SheetPlan, InPartsFileByFileInFileOrder) {
  temp_dir_t dir;
  for (const char* sheet : {"a.png", "b.png", "c.png"}) write_file(dir / sheet, "");
  // Enough files that, on several threads, later ones are read before
  // earlier ones.
  std::vector<definition_file_t> files;
  for (int i = 0; i < 40; i++) {
    std::string name = "f" + std::to_string(i) + ".dat";
    write_file(dir / name, i % 2 ? "obj=menu\nname=A\nimage[0]=a.0\n---\nobj=menu\nname=B\nimage[0]=b.0\n"
                                 : "obj=menu\nname=C\nimage[0]=c.0\nimage[1]=a.1\n");
    files.push_back({dir / name, dir.path() + "/"});
  }
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::vector<std::string> parts;
    plan_sheets(files, threads, [&](std::vector<planned_sheet_t>&& part) {
      std::string text;
      for (const planned_sheet_t& p : part) {
        text += std::to_string(p.object) + "-" + std::to_string(p.last_object) + " " +
                p.path.substr(p.path.size() - 5) + "; ";
      }
      parts.push_back(text);
    });
    ASSERT_EQ(parts.size(), files.size());
    // The first two files plan every sheet; later ones name them again, with
    // their first objects as planned and their last objects in the file.
    EXPECT_EQ(parts[0], "0-0 c.png; 0-0 a.png; ");
    EXPECT_EQ(parts[1], "0-1 a.png; 2-2 b.png; ");
    EXPECT_EQ(parts[2], "0-3 c.png; 0-3 a.png; ");
    EXPECT_EQ(parts[39], "0-58 a.png; 2-59 b.png; ");
  }
}

TEST(SheetPlan, DirectoryArgumentsAndFilesThatCannotBeRead) {
  temp_dir_t dir;
  std::filesystem::create_directories(dir / "pack");
  write_file(dir / "pack/s.png", "");
  write_file(dir / "pack/one.dat", "obj=menu\nname=A\nimage[0]=s.0\n");
  EXPECT_TRUE(plan_sheets({dir / "nothing/"}).empty());
  for (unsigned threads : {1u, 3u}) {
    std::vector<planned_sheet_t> plan = plan_sheets({dir / "missing.dat", dir / "pack/"}, threads);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].path, dir / "pack/s.png");
    EXPECT_EQ(plan[0].object, 0u);
  }
}

} // namespace

#include <gtest/gtest.h>

#include <future>

#include "images/sheet_workers.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// A 128 x 128 sheet (four tiles) whose pixels depend on `seed`.
std::string write_test_sheet(const temp_dir_t& dir, uint32_t seed) {
  std::string path = dir / ("s" + std::to_string(seed) + ".png");
  std::vector<sheet_pixel_t> pixels;
  for (uint32_t i = 0; i < 60; i++) pixels.push_back({(i * 11 + seed) % 128, (i * 7 + 3 * seed) % 128, 0x010203 * i});
  write_sheet(path, 128, 128, pixels);
  return path;
}

std::vector<planned_sheet_t> plan_of(const std::vector<std::string>& paths) {
  std::vector<planned_sheet_t> plan;
  for (uint32_t i = 0; i < paths.size(); i++) plan.push_back({i, paths[i]});
  return plan;
}

// The sheet as the cache loads it without workers.
sheet_t load_alone(const std::string& path) {
  sheet_loader_t loader;
  loaded_sheet_t loaded;
  loader.load(path, 64, loaded);
  EXPECT_EQ(loaded.status, png_status_t::ok);
  return loaded.sheet;
}

void expect_same_sheet(const sheet_t& a, const sheet_t& b) {
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.words, b.words);
  ASSERT_EQ(a.tiles.size(), b.tiles.size());
  for (size_t i = 0; i < a.tiles.size(); i++) {
    EXPECT_EQ(std::vector<uint64_t>({a.tiles[i].x, a.tiles[i].y, a.tiles[i].w, a.tiles[i].h, a.tiles[i].word_count,
                                     a.tiles[i].first_word}),
              std::vector<uint64_t>({b.tiles[i].x, b.tiles[i].y, b.tiles[i].w, b.tiles[i].h, b.tiles[i].word_count,
                                     b.tiles[i].first_word}))
        << "tile " << i;
  }
}

TEST(SheetWorkers, SheetsAreTheOnesTheCacheLoadsAlone) {
  temp_dir_t dir;
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < 12; i++) paths.push_back(write_test_sheet(dir, i));
  for (unsigned jobs : {1u, 3u, 16u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    sheet_cache_t cache;
    sheet_workers_t workers(plan_of(paths), 64, jobs, cache);
    // Asked in the plan's order, with returns to earlier sheets, and one sheet the plan does not hold.
    std::vector<std::string> asked = paths;
    asked.insert(asked.begin() + 5, paths[1]);
    asked.push_back(write_test_sheet(dir, 40));
    for (const std::string& path : asked) {
      png_status_t status;
      const sheet_t* sheet = cache.get(path, 64, status);
      ASSERT_NE(sheet, nullptr) << path;
      expect_same_sheet(*sheet, load_alone(path));
    }
    EXPECT_EQ(cache.decodes(), 13u);
    EXPECT_LE(workers.loaded_ahead(), 12u);
  }
}

TEST(SheetWorkers, LoadingAheadKeepsToTheWindowWhenTheCacheIsFull) {
  temp_dir_t dir;
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < 24; i++) paths.push_back(write_test_sheet(dir, i));
  const size_t one = load_alone(paths[0]).memory();
  // A cache that keeps only the sheet in use, and a window of one byte: a
  // worker, or the writer instead of waiting, starts a sheet only when none
  // waits, so at most one per thread waits at a time (the sheets differ a
  // little in size). Every sheet is still loaded once, none dropped unused.
  const unsigned jobs = 4;
  sheet_cache_t cache(0);
  sheet_workers_t workers(plan_of(paths), 64, jobs, cache, 1);
  for (const std::string& path : paths) {
    png_status_t status;
    ASSERT_NE(cache.get(path, 64, status), nullptr);
  }
  EXPECT_EQ(cache.decodes(), paths.size());
  EXPECT_LE(workers.peak_ahead_bytes(), (jobs + 1) * (one + one / 4));
}

TEST(SheetWorkers, SheetsPastTheirLastObjectLeaveTheCache) {
  temp_dir_t dir;
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < 6; i++) paths.push_back(write_test_sheet(dir, i));
  const size_t one = load_alone(paths[0]).memory();
  // Object i names sheet i; sheet 0 is named again by object 3.
  std::vector<planned_sheet_t> plan = plan_of(paths);
  for (planned_sheet_t& p : plan) p.last_object = p.object;
  plan[0].last_object = 3;
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    sheet_cache_t cache;
    sheet_workers_t workers(plan, 64, jobs, cache);
    png_status_t status;
    for (uint32_t object = 0; object < 6; object++) {
      workers.object_begins(object);
      ASSERT_NE(cache.get(paths[object], 64, status), nullptr);
      if (object == 3) {
        ASSERT_NE(cache.get(paths[0], 64, status), nullptr);
      }
      // The sheet in use, and sheet 0 until object 3 is done.
      EXPECT_LE(cache.cached_bytes(), (object <= 3 && object > 0 ? 2 : 1) * (one + one / 4)) << object;
    }
    EXPECT_EQ(cache.decodes(), 6u);
    // A sheet asked for after its last object, where the plan was wrong, is
    // loaded again, the same as before.
    workers.object_begins(6);
    const sheet_t* again = cache.get(paths[2], 64, status);
    ASSERT_NE(again, nullptr);
    expect_same_sheet(*again, load_alone(paths[2]));
    EXPECT_EQ(cache.decodes(), 7u);
  }
}

TEST(SheetWorkers, APlanGivenInPartsWhileTheWorkersRun) {
  temp_dir_t dir;
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < 6; i++) paths.push_back(write_test_sheet(dir, i));
  const size_t one = load_alone(paths[0]).memory();
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    sheet_cache_t cache;
    sheet_workers_t workers(64, jobs, cache);
    // Objects 0 to 2 name sheets 0 to 2; the second part's objects 3 to 5
    // name sheets 3 to 5, and object 4 names sheet 0 again.
    workers.add_to_plan({{0, paths[0], 0}, {1, paths[1], 1}, {2, paths[2], 2}});
    // Until the plan is complete nothing is let go of: a later part may
    // name any sheet again.
    png_status_t status;
    for (uint32_t object = 0; object < 2; object++) {
      workers.object_begins(object);
      ASSERT_NE(cache.get(paths[object], 64, status), nullptr);
    }
    workers.object_begins(2);
    EXPECT_GT(cache.cached_bytes(), one + one / 4) << "sheets 0 and 1 are both kept";
    workers.add_to_plan({{3, paths[3], 3}, {0, paths[0], 4}, {4, paths[4], 4}, {5, paths[5], 5}});
    workers.plan_complete();
    for (uint32_t object = 2; object < 6; object++) {
      workers.object_begins(object);
      ASSERT_NE(cache.get(paths[object], 64, status), nullptr);
      if (object == 4) {
        ASSERT_NE(cache.get(paths[0], 64, status), nullptr);
      }
      // The sheet in use, and sheet 0 until object 4 is done.
      EXPECT_LE(cache.cached_bytes(), (object <= 4 ? 2 : 1) * (one + one / 4)) << object;
    }
    // Each sheet decoded once, the same as alone.
    EXPECT_EQ(cache.decodes(), 6u);
    expect_same_sheet(*cache.get(paths[5], 64, status), load_alone(paths[5]));
  }
}

TEST(SheetWorkers, TheWriterAsksForASheetBeforeItIsPlanned) {
  temp_dir_t dir;
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < 4; i++) paths.push_back(write_test_sheet(dir, i));
  for (unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    sheet_cache_t cache;
    std::promise<void> first_used;
    std::shared_future<void> go_on = first_used.get_future().share();
    {
      sheet_workers_t workers(64, jobs, cache);
      // The second part is planned only once the first sheet is in use: the
      // writer asking for sheet 2 meanwhile waits for it, and takes it from
      // the plan, loaded once.
      workers.plan_in_background([&workers, &paths, go_on] {
        workers.add_to_plan({{0, paths[0], 0}, {1, paths[1], 1}});
        go_on.wait();
        workers.add_to_plan({{2, paths[2], 2}});
      });
      png_status_t status;
      ASSERT_NE(cache.get(paths[0], 64, status), nullptr);
      first_used.set_value();
      for (uint32_t i : {1u, 2u, 3u}) {
        workers.object_begins(i);
        const sheet_t* sheet = cache.get(paths[i], 64, status);
        ASSERT_NE(sheet, nullptr);
        expect_same_sheet(*sheet, load_alone(paths[i]));
      }
    }
    // Sheet 3, never planned, is loaded by the cache once the plan is done.
    EXPECT_EQ(cache.decodes(), 4u);
  }
}

TEST(SheetWorkers, SheetsThePlanGotWrongSayNothingUntilAskedFor) {
  temp_dir_t dir;
  std::string s0 = write_test_sheet(dir, 0), s1 = write_test_sheet(dir, 1), s2 = write_test_sheet(dir, 2);
  std::string alpha = dir / "alpha.png";
  write_png_rgba(alpha, 64, 64, std::vector<uint32_t>(64 * 64, 0xE7FFFFFF));
  std::string missing = dir / "missing.png";
  // The plan thinks objects 1 and 2 name the alpha sheet and a missing one;
  // the writer asks for them much later.
  sheet_cache_t cache;
  sheet_workers_t workers({{0, s0}, {1, s1}, {1, alpha}, {2, missing}, {3, s2}}, 64, 4, cache);
  CaptureStdout();
  CaptureStderr();
  png_status_t status;
  for (const std::string& path : {s0, s1, s2}) ASSERT_NE(cache.get(path, 64, status), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(GetCapturedStderr(), "");
  // Each message once, when the sheet is asked for.
  CaptureStdout();
  CaptureStderr();
  EXPECT_NE(cache.get(alpha, 64, status), nullptr);
  EXPECT_EQ(cache.get(missing, 64, status), nullptr);
  EXPECT_EQ(status, png_status_t::cannot_open);
  EXPECT_EQ(GetCapturedStdout(), "WARNING: ignoring alpha channel\n");
  EXPECT_EQ(GetCapturedStderr(),
            alpha + ": warning: the sheet's alpha channel is ignored; only 0xE7FFFF is transparent\n"
                    "Error:: No such file or directory\n");
}

TEST(SheetWorkers, StoppingInTheMiddleOfThePlan) {
  temp_dir_t dir;
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < 40; i++) paths.push_back(write_test_sheet(dir, i));
  sheet_cache_t cache;
  png_status_t status;
  {
    sheet_workers_t workers(plan_of(paths), 64, 8, cache);
    ASSERT_NE(cache.get(paths[0], 64, status), nullptr);
  }
  // The cache goes on alone.
  const sheet_t* sheet = cache.get(paths[30], 64, status);
  ASSERT_NE(sheet, nullptr);
  expect_same_sheet(*sheet, load_alone(paths[30]));
  EXPECT_EQ(cache.decodes(), 2u);
}

TEST(SheetWorkers, PlanForAnotherTileSizeIsNotUsed) {
  temp_dir_t dir;
  std::string s0 = write_test_sheet(dir, 0);
  sheet_cache_t cache;
  sheet_workers_t workers(plan_of({s0}), 128, 2, cache);
  png_status_t status;
  const sheet_t* sheet = cache.get(s0, 64, status);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->tiles.size(), 4u);
}

} // namespace

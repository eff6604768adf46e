#include <gtest/gtest.h>

#include "images/image_writer.h"
#include "images/imagelist_writer.h"
#include "images/sheet_cache.h"
#include "support/image_support.h"
#include "support/test_support.h"
#include "utils/run_settings.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A 64 x 128 sheet (two tiles). The sheets of different seeds differ in
// their colours only, so they take the same memory in the cache.
void write_test_sheet(const std::string& path, uint32_t seed) {
  std::vector<sheet_pixel_t> pixels;
  for (uint32_t i = 0; i < 40; i++) pixels.push_back({i * 7 % 64, i * 13 % 128, 0x102030 * (seed + 1) + i});
  write_sheet(path, 64, 128, pixels);
}

// The memory one test sheet takes in the cache (named with as many letters
// as the sheets of the tests, since the path is counted too).
size_t sheet_bytes(const temp_dir_t& dir) {
  write_test_sheet(dir / "s9.png", 9);
  sheet_cache_t cache;
  png_status_t status;
  cache.get(dir / "s9.png", 64, status);
  return cache.cached_bytes();
}

const sheet_t* load(sheet_cache_t& cache, const std::string& path) {
  png_status_t status;
  return cache.get(path, 64, status);
}

TEST(SheetCache, AlternatingReferencesDecodeEachSheetOnce) {
  temp_dir_t dir;
  for (uint32_t i = 0; i < 3; i++) write_test_sheet(dir / ("s" + std::to_string(i) + ".png"), i);
  sheet_cache_t cache;
  const char* order[] = {"s0", "s1", "s0", "s1", "s2", "s0", "s2", "s1", "s0"};
  for (const char* name : order) {
    const sheet_t* sheet = load(cache, dir / (std::string(name) + ".png"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->path, dir / (std::string(name) + ".png"));
    EXPECT_EQ(sheet->width, 64u);
    EXPECT_EQ(sheet->height, 128u);
  }
  EXPECT_EQ(cache.decodes(), 3u);
  EXPECT_EQ(cache.distinct_sheets(), 3u);
  EXPECT_EQ(cache.cached_bytes(), 3 * sheet_bytes(dir));
}

TEST(SheetCache, LeastRecentlyUsedSheetGoesFirst) {
  temp_dir_t dir;
  for (uint32_t i = 0; i < 3; i++) write_test_sheet(dir / ("s" + std::to_string(i) + ".png"), i);
  // Room for two sheets: s0 was used after s1, so s2 pushes out s1.
  const size_t one = sheet_bytes(dir);
  sheet_cache_t cache(2 * one);
  for (const char* name : {"s0", "s1", "s0", "s2"}) load(cache, dir / (std::string(name) + ".png"));
  EXPECT_EQ(cache.decodes(), 3u);
  EXPECT_EQ(cache.cached_bytes(), 2 * one);
  load(cache, dir / "s0.png");
  EXPECT_EQ(cache.decodes(), 3u);
  load(cache, dir / "s1.png");
  EXPECT_EQ(cache.decodes(), 4u);
  EXPECT_EQ(cache.distinct_sheets(), 3u);
}

TEST(SheetCache, FailedLoadIsRetriedOnTheNextReference) {
  temp_dir_t dir;
  sheet_cache_t cache;
  png_status_t status;
  CaptureStderr();
  EXPECT_EQ(cache.get(dir / "late.png", 64, status), nullptr);
  EXPECT_EQ(status, png_status_t::cannot_open);
  EXPECT_EQ(cache.get(dir / "late.png", 64, status), nullptr);
  // Each failed attempt reports the system's reason.
  EXPECT_EQ(GetCapturedStderr(), "Error:: No such file or directory\nError:: No such file or directory\n");
  write_test_sheet(dir / "late.png", 1);
  const sheet_t* sheet = cache.get(dir / "late.png", 64, status);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(status, png_status_t::ok);
  EXPECT_EQ(cache.decodes(), 1u);
}

// The IMG1 written for `references`, with the process-wide cache at `budget`.
std::vector<uint8_t> images_with_budget(const std::vector<std::string>& references, size_t budget,
                                        uint64_t& decodes) {
  memory_pak_t pak;
  for (uint32_t i = 0; i < 2; i++) write_test_sheet(pak.dir() / ("s" + std::to_string(i) + ".png"), i);
  sheet_cache_t& cache = image_writer_t::sheet_cache();
  cache.clear();
  cache.set_budget(budget);
  tile_size = 64;
  slist_tpl<std::string> list;
  for (const std::string& r : references) list.append(r);
  imagelist_writer_t::instance.write_image_list(pak.out(), pak.root(), list);
  decodes = cache.decodes();
  cache.clear();
  cache.set_budget(sheet_cache_t::DEFAULT_BUDGET);
  pak.finish();
  return pak.out().bytes();
}

TEST(SheetCache, BudgetBelowTwoSheetsGivesTheSameImages) {
  const std::vector<std::string> refs = {"s0.0.0", "s1.1.0", "s0.1.0", "s1.0", "s0.1", "s0.0", "s1.1"};
  uint64_t roomy_decodes = 0, tight_decodes = 0, no_budget_decodes = 0;
  std::vector<uint8_t> roomy = images_with_budget(refs, sheet_cache_t::DEFAULT_BUDGET, roomy_decodes);
  temp_dir_t dir;
  const size_t one = sheet_bytes(dir);
  std::vector<uint8_t> tight = images_with_budget(refs, one + one / 2, tight_decodes);
  std::vector<uint8_t> none = images_with_budget(refs, 0, no_budget_decodes);
  EXPECT_EQ(roomy_decodes, 2u);
  // Every change of sheet decodes again: s0, s1, s0, s1, s0 (twice), s1.
  EXPECT_EQ(tight_decodes, 6u);
  EXPECT_EQ(no_budget_decodes, 6u);
  EXPECT_EQ(tight, roomy);
  EXPECT_EQ(none, roomy);
  // The sheets' pixels do reach the images.
  EXPECT_GT(roomy.size(), 200u);
}

} // namespace

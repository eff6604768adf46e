// show/: SHOW: the web page of the objects of pak files and their images.
//
// SHOW: a web page of the objects in pak files.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "compile/root_writer.h"
#include "show/show_page.h"
#include "utils/folder_target.h"
#include "utils/stderr_print.h"
#include "platform/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Why the page may not be written into `target`: SHOW writes into a missing
// or empty folder, or replaces an earlier page; it never removes files of
// anything else. The empty text when it may.
std::string page_folder_refusal(const std::string& target) {
  const folder_target_t found = look_at_folder_target(target, "index.html", SHOW_PAGE_MARK);
  if (!found.refusal.empty() || found.free || found.earlier_output) return found.refusal;
  return "the folder holds files that are not a page written by SHOW";
}

} // namespace

int show_paks(const std::vector<std::string>& names, const std::string& folder, uint32_t tile_size,
              unsigned jobs) {
  std::string target = folder;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const std::string refusal = page_folder_refusal(target);
  if (!refusal.empty()) {
    stderr_printf("ERROR: cannot write the page into %s: %s\n", folder.c_str(), refusal.c_str());
    return 3;
  }

  std::vector<std::unique_ptr<shown_pak_t>> paks;
  const bool all_read = root_writer_t::for_each_pak_file(names, [&](const std::string& path, bool& damaged) {
    return root_writer_t::read_pak_file(path, damaged, [&](pak_reader_t& in, uint32_t version) {
      auto pak = std::make_unique<shown_pak_t>();
      pak->path = path;
      pak->version = version;
      pak->reader = std::move(in);
      pak->tree = read_pak_tree(pak->reader);
      paks.push_back(std::move(pak));
    });
  });
  if (!all_read) {
    stderr_printf("ERROR: no page written to %s: a pak file cannot be read\n", folder.c_str());
    return 1;
  }
  if (paks.empty()) {
    stderr_printf("ERROR: no page written to %s: no pak file was found\n", folder.c_str());
    return 1;
  }

  std::error_code error;
  const fs::path parent = fs::path(target).parent_path();
  if (!parent.empty()) fs::create_directories(parent, error);
  temp_folder_t temp(target);
  std::string problem = error ? error.message() : temp.create();
  if (!problem.empty()) {
    stderr_printf("ERROR: cannot write the page into %s: %s\n", folder.c_str(), problem.c_str());
    return 3;
  }
  try {
    write_show_page(paks, temp.path(), tile_size, jobs);
  } catch (const show_error_t& e) {
    if (!e.pak.empty()) {
      root_writer_t::report_damaged(e.pak, e.what);
      stderr_printf("ERROR: no page written to %s: a pak file cannot be read\n", folder.c_str());
    } else {
      stderr_printf("ERROR: %s\n", e.what.c_str());
      stderr_printf("ERROR: no page written to %s\n", folder.c_str());
    }
    return e.status;
  }
  problem = temp.commit();
  if (!problem.empty()) {
    stderr_printf("ERROR: cannot write the page into %s: %s\n", folder.c_str(), problem.c_str());
    return 3;
  }
  printf("%sindex.html\n", folder.c_str());
  return 0;
}

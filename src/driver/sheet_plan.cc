#include "driver/sheet_plan.h"

#include <sys/stat.h>
#include <unordered_set>

#include "definitions/datfile.h"
#include "driver/file_search.h"
#include "images/image_reference.h"

namespace {

// Only regular files are loaded ahead: opening a named pipe, say, could
// block a worker for good, so such sheets are left to the writer.
bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::vector<planned_sheet_t> plan_sheets(const std::vector<std::string>& inputs) {
  std::vector<planned_sheet_t> plan;
  std::unordered_set<std::string> seen;
  file_search_t search;
  datfile_t file;
  datobj_t obj;
  image_reference_t ref;
  uint32_t object = 0;
  for (const std::string& name : inputs) {
    std::string dir = file_search_t::directory_of(name);
    search.search(name, "dat");
    for (const std::string& path : search.get_paths()) {
      if (!file.open(path.c_str())) continue;
      while (file.read_object(obj)) {
        obj.for_each([&](const char*, const char* value) {
          if (!parse_image_reference(value, ref) || ref.empty || ref.sheet.empty()) return;
          std::string sheet = sheet_path(dir, ref);
          if (seen.insert(sheet).second && is_regular_file(sheet)) plan.push_back({object, sheet});
        });
        object++;
      }
      file.close();
    }
  }
  return plan;
}

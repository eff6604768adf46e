#include "driver/sheet_plan.h"

#include <sys/stat.h>
#include <unordered_set>

#include "definitions/datfile.h"
#include "driver/root_writer.h"
#include "images/image_reference.h"
#include "utils/run_settings.h"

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
  image_reference_t ref;
  uint32_t object = 0;
  datfile_t file;
  // The same walk over the definitions as the compile's, which sets dat_dir
  // for each input as the compile will.
  const auto nothing = [](const std::string&) {};
  root_writer_t::read_definitions(inputs, file, nothing, nothing, [&](datobj_t& obj) {
    for (const datobj_t::entry_t& e : obj.entries()) {
      if (!parse_image_reference(e.value, ref) || ref.empty || ref.sheet.empty()) continue;
      std::string sheet = sheet_path(dat_dir, ref);
      if (seen.insert(sheet).second && is_regular_file(sheet)) plan.push_back({object, sheet});
    }
    object++;
  });
  return plan;
}

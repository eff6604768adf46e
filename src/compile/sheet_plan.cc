// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include "compile/sheet_plan.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <unordered_map>
#include <utility>

#include "definitions/datfile.h"
#include "compile/file_search.h"
#include "images/image_reference.h"
#include "platform/files.h"
#include "platform/run_end.h"

namespace {

// What one file names: the sheet of every image reference with the number
// of its object within the file, in object and key order, and the number of
// objects. A file that cannot be read has none, as the compile skips it.
struct file_plan_t {
  std::vector<std::pair<uint32_t, std::string>> sheets;
  uint32_t objects = 0;
};

file_plan_t plan_file(const definition_file_t& definitions) {
  file_plan_t plan;
  datfile_t file;
  if (!file.open(definitions.path.c_str())) return plan;
  datobj_t obj;
  image_reference_t ref;
  while (file.read_object(obj)) {
    for (const datobj_t::entry_t& e : obj.entries()) {
      if (!parse_image_reference(e.value, ref) || ref.empty || ref.sheet.empty()) continue;
      plan.sheets.emplace_back(plan.objects, sheet_path(definitions.dir, ref));
    }
    plan.objects++;
  }
  file.close();
  return plan;
}

} // namespace

std::vector<planned_sheet_t> plan_sheets(const std::vector<std::string>& inputs, unsigned threads) {
  const std::vector<definition_file_t> files = definition_files(inputs);
  // The files are read on several threads at once, each into its own part;
  // the parts are then joined in file order.
  std::vector<file_plan_t> parts(files.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < files.size();) parts[i] = plan_file(files[i]);
  };
  std::vector<std::thread> pool;
  {
    // The helpers take none of the signals that end a run: those go to the
    // thread whose handlers remove the unfinished outputs.
    run_signals_blocked_t blocked;
    for (unsigned t = 1; t < threads && t < files.size(); t++) pool.emplace_back(work);
  }
  work();
  for (std::thread& t : pool) t.join();

  std::vector<planned_sheet_t> plan;
  // Each sheet's place in the plan, or SIZE_MAX when it is left out.
  std::unordered_map<std::string, size_t> place;
  uint32_t first_object = 0;
  for (const file_plan_t& part : parts) {
    for (const auto& [object, sheet] : part.sheets) {
      // Only regular files are loaded ahead: opening a named pipe, say, could
      // block a worker for good, so such sheets are left to the writer.
      auto [found, added] = place.emplace(sheet, SIZE_MAX);
      if (added && is_regular_file(sheet)) {
        found->second = plan.size();
        plan.push_back({first_object + object, sheet, first_object + object});
      } else if (found->second != SIZE_MAX) {
        plan[found->second].last_object = first_object + object;
      }
    }
    first_object += part.objects;
  }
  return plan;
}

// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include "compile/sheet_plan.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <system_error>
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

void plan_sheets(const std::vector<definition_file_t>& files, unsigned threads,
                 const std::function<void(std::vector<planned_sheet_t>&&)>& on_part) {
  // The files are read on several threads at once, each into its own part;
  // whichever thread finishes the next part in file order joins it and those
  // after it that are done.
  std::vector<file_plan_t> parts(files.size());
  std::vector<char> done(files.size(), 0);
  std::atomic<size_t> next{0};
  std::mutex join_lock;
  size_t joined = 0;
  // Each sheet's first object, or UINT32_MAX when it is left out.
  std::unordered_map<std::string, uint32_t> first_of;
  uint32_t first_object = 0;
  auto join_done_parts = [&] {
    while (joined < parts.size() && done[joined]) {
      file_plan_t part = std::move(parts[joined]);
      std::vector<planned_sheet_t> planned;
      // The sheets in the order the file names them first, each once.
      std::unordered_map<std::string, size_t> in_part;
      for (auto& [object, sheet] : part.sheets) {
        uint32_t number = first_object + object;
        auto known = in_part.find(sheet);
        if (known != in_part.end()) {
          planned[known->second].last_object = number;
          continue;
        }
        // Only regular files are loaded ahead: opening a named pipe, say, could
        // block a worker for good, so such sheets are left to the writer.
        auto [found, added] = first_of.emplace(sheet, UINT32_MAX);
        if (added && is_regular_file(sheet)) found->second = number;
        if (found->second == UINT32_MAX) continue;
        in_part.emplace(sheet, planned.size());
        planned.push_back({found->second, std::move(sheet), number});
      }
      first_object += part.objects;
      joined++;
      on_part(std::move(planned));
    }
  };
  auto work = [&] {
    for (size_t i; (i = next++) < files.size();) {
      file_plan_t part = plan_file(files[i]);
      std::lock_guard<std::mutex> guard(join_lock);
      parts[i] = std::move(part);
      done[i] = 1;
      join_done_parts();
    }
  };
  std::vector<std::thread> pool;
  {
    // The helpers take none of the signals that end a run: those go to the
    // thread whose handlers remove the unfinished outputs.
    run_signals_blocked_t blocked;
    for (unsigned t = 1; t < threads && t < files.size(); t++) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        // The threads started, and this one, read the rest.
        break;
      }
    }
  }
  work();
  for (std::thread& t : pool) t.join();
}

std::vector<planned_sheet_t> plan_sheets(const std::vector<std::string>& inputs, unsigned threads) {
  std::vector<planned_sheet_t> plan;
  // Each sheet's place in the plan.
  std::unordered_map<std::string, size_t> place;
  plan_sheets(definition_files(inputs), threads, [&](std::vector<planned_sheet_t>&& part) {
    for (planned_sheet_t& p : part) {
      auto [found, added] = place.emplace(p.path, plan.size());
      if (added) {
        plan.push_back(std::move(p));
      } else {
        plan[found->second].last_object = p.last_object;
      }
    }
  });
  return plan;
}

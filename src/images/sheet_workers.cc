#include "images/sheet_workers.h"

#include <algorithm>
#include <system_error>

#include "platform/run_end.h"

namespace {

// Thrown from a band of a sheet being loaded when the workers stop.
struct given_up_t {};

} // namespace

sheet_workers_t::sheet_workers_t(std::vector<planned_sheet_t> plan, int tile_size, unsigned jobs,
                                 sheet_cache_t& sheet_cache, size_t window_bytes)
    : sheet_workers_t(tile_size, static_cast<unsigned>(std::min<size_t>(jobs, plan.size())), sheet_cache,
                      window_bytes) {
  add_to_plan(std::move(plan));
  plan_complete();
}

sheet_workers_t::sheet_workers_t(int tile_size, unsigned jobs, sheet_cache_t& sheet_cache, size_t window_bytes)
    : tile(tile_size), sheet_limit(sheet_cache.sheet_limit()), window(window_bytes), cache(sheet_cache),
      max_threads(jobs) {
  cache.set_source(this);
}

void sheet_workers_t::start_threads() {
  // No more threads than sheets planned: each costs its stack and, once it
  // allocates, an arena of the allocator's.
  if (thread_start_failed) return;
  // The workers take none of the signals that end a run: those go to the
  // thread whose handlers remove the unfinished outputs.
  run_signals_blocked_t blocked;
  while (threads.size() < max_threads && threads.size() < entries.size()) {
    try {
      threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // The threads started do the work; with none, the cache loads every sheet.
      thread_start_failed = true;
      break;
    }
  }
}

void sheet_workers_t::add_to_plan(std::vector<planned_sheet_t> part) {
  std::lock_guard<std::mutex> guard(lock);
  bool added = false;
  for (planned_sheet_t& p : part) {
    auto found = index_of_path.find(p.path);
    if (found != index_of_path.end()) {
      // Named again by a later part: kept until that part's objects are done.
      if (!plan_all_given) entries[found->second].planned.last_object = p.last_object;
      continue;
    }
    index_of_path.emplace(p.path, entries.size());
    entries.emplace_back();
    entries.back().planned = std::move(p);
    added = true;
  }
  if (added) start_threads();
  if (added && workers_waiting > 0 && may_start_another()) room.notify_all();
  if (writer_waiting_for_plan) plan_grew.notify_one();
}

void sheet_workers_t::plan_complete() {
  std::lock_guard<std::mutex> guard(lock);
  plan_all_given = true;
  by_last_object.resize(entries.size());
  for (size_t i = 0; i < entries.size(); i++) by_last_object[i] = i;
  std::stable_sort(by_last_object.begin(), by_last_object.end(), [this](size_t a, size_t b) {
    return entries[a].planned.last_object < entries[b].planned.last_object;
  });
  // Workers waiting for more of the plan free their scratch if it is all started.
  if (workers_waiting > 0) room.notify_all();
  if (writer_waiting_for_plan) plan_grew.notify_one();
}

void sheet_workers_t::plan_in_background(std::function<void()> planner) {
  auto plan = [this](const std::function<void()>& make) {
    try {
      make();
    } catch (...) {
      // Out of memory: the plan holds what was given, the cache loads the rest.
    }
    plan_complete();
  };
  try {
    run_signals_blocked_t blocked;
    planning = std::thread([plan, planner] { plan(planner); });
  } catch (const std::system_error&) {
    // No thread to spare (a limit on processes or address space): the plan
    // is made here, before the writer starts.
    plan(planner);
  }
}

void sheet_workers_t::wait_for_plan() {
  if (planning.joinable()) planning.join();
}

sheet_workers_t::~sheet_workers_t() {
  // The plan is made to its end: it takes a few files' reading at most.
  wait_for_plan();
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  room.notify_all();
  for (std::thread& t : threads) t.join();
  cache.set_source(nullptr);
}

bool sheet_workers_t::may_start_another() const { return ahead_bytes < window; }

void sheet_workers_t::wake_workers_with_room() {
  // Only when one waits and may go on: the writer calls this for every sheet
  // it takes, and waking every worker each time would cost it a system call.
  // One is woken; it wakes the next if there is still room (see work), so
  // the writer does not pay for waking them all.
  if (workers_waiting > 0 && may_start_another()) room.notify_one();
}

void sheet_workers_t::load_next(sheet_loader_t& loader, std::unique_lock<std::mutex>& guard) {
  const auto give_up_when_stopping = [this] {
    if (stopping.load(std::memory_order_relaxed)) throw given_up_t{};
  };
  entry_t& e = entries[next_to_start++];
  e.state = state_t::loading;
  guard.unlock();
  loaded_sheet_t loaded;
  bool complete = true;
  try {
    sheet_load_options_t options;
    options.on_band = give_up_when_stopping;
    options.max_pixel_bytes = sheet_limit;
    options.ahead = true;
    loader.load(e.planned.path, tile, loaded, options);
  } catch (...) {
    // Given up, or out of memory: the cache loads the sheet itself if it
    // is asked for, and reports what goes wrong then.
    complete = false;
  }
  guard.lock();
  if (complete && !e.unwanted) {
    e.loaded = std::move(loaded);
    e.bytes = e.loaded.sheet.memory();
    e.state = state_t::ready;
    ahead_bytes += e.bytes;
    peak_ahead = std::max(peak_ahead, ahead_bytes);
    loaded_count++;
  } else {
    e.state = state_t::taken;
  }
  if (writer_waiting) sheet_done.notify_one();
}

void sheet_workers_t::work() {
  // Set before the workers start and kept until they end. The loader's
  // scratch (some MiB) is freed as soon as the plan is all started, while
  // the writer still writes, instead of when the workers end.
  auto loader = std::make_unique<sheet_loader_t>(cache.sheet_store());
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    if (!garbage.empty() || writer_loader_done) {
      std::vector<sheet_t> freed;
      freed.swap(garbage);
      std::unique_ptr<sheet_loader_t> freed_loader = std::move(writer_loader_done);
      guard.unlock();
      freed.clear();
      freed_loader.reset();
      guard.lock();
      continue;
    }
    while (next_to_start < entries.size() && entries[next_to_start].state != state_t::waiting) next_to_start++;
    if (stopping) return;
    // With the plan all started, a worker stays to free the sheets let go of.
    if (plan_all_given && next_to_start == entries.size() && loader) {
      std::unique_ptr<sheet_loader_t> done = std::move(loader);
      guard.unlock();
      done.reset();
      guard.lock();
      continue;
    }
    if (next_to_start == entries.size() || !may_start_another()) {
      workers_waiting++;
      room.wait(guard);
      workers_waiting--;
      continue;
    }
    // Room for more than this one: the next waiting worker goes on too.
    if (workers_waiting > 0 && next_to_start + 1 < entries.size()) room.notify_one();
    if (!loader) loader = std::make_unique<sheet_loader_t>(cache.sheet_store());
    load_next(*loader, guard);
  }
}

void sheet_workers_t::discard(entry_t& e) {
  if (e.state == state_t::ready) ahead_bytes -= e.bytes;
  e.loaded = loaded_sheet_t();
  e.state = state_t::taken;
}

void sheet_workers_t::drop_entries_before(uint32_t object) {
  while (next_to_drop < entries.size() && entries[next_to_drop].planned.object < object) {
    entry_t& e = entries[next_to_drop++];
    if (e.state == state_t::loading) {
      e.unwanted = true;
    } else {
      discard(e);
    }
  }
}

bool sheet_workers_t::take(const std::string& path, int tile_size, loaded_sheet_t& loaded) {
  if (tile_size != tile) return false;
  bool taken = false;
  {
    std::unique_lock<std::mutex> guard(lock);
    auto found = index_of_path.find(path);
    // A sheet not planned yet may be in the part of the plan still to come.
    while (found == index_of_path.end() && !plan_all_given) {
      writer_waiting_for_plan = true;
      plan_grew.wait(guard);
      writer_waiting_for_plan = false;
      found = index_of_path.find(path);
    }
    if (found == index_of_path.end()) return false;
    entry_t& e = entries[found->second];
    // The writer is at the object that names this sheet first: sheets the
    // plan gave to earlier objects were not asked for there.
    drop_entries_before(e.planned.object);
    if (e.state == state_t::waiting) {
      // No worker has started it: loading it here is quicker than waiting.
      e.state = state_t::taken;
    }
    while (e.state == state_t::loading) {
      while (next_to_start < entries.size() && entries[next_to_start].state != state_t::waiting) next_to_start++;
      if (next_to_start < entries.size() && may_start_another()) {
        if (!writer_loader) writer_loader = std::make_unique<sheet_loader_t>(cache.sheet_store());
        load_next(*writer_loader, guard);
        continue;
      }
      writer_waiting = true;
      sheet_done.wait(guard);
      writer_waiting = false;
    }
    if (e.state == state_t::ready) {
      loaded = std::move(e.loaded);
      discard(e);
      taken = true;
    }
    // Memory may have been freed: workers waiting for room go on.
    wake_workers_with_room();
    // The writer loads nothing more ahead: a worker frees its scratch.
    if (plan_all_given && writer_loader && next_to_start == entries.size() && !threads.empty()) {
      writer_loader_done = std::move(writer_loader);
      if (workers_waiting > 0) room.notify_one();
    }
  }
  return taken;
}

void sheet_workers_t::object_begins(uint32_t object) {
  // Which object names a sheet last is known only from the whole plan.
  if (!plan_known) {
    std::lock_guard<std::mutex> guard(lock);
    if (!plan_all_given) return;
    plan_known = true;
  }
  std::vector<sheet_t> released;
  while (next_to_release < by_last_object.size() &&
         entries[by_last_object[next_to_release]].planned.last_object < object) {
    sheet_t sheet;
    if (cache.release(entries[by_last_object[next_to_release]].planned.path, sheet)) {
      released.push_back(std::move(sheet));
    }
    next_to_release++;
  }
  if (released.empty()) return;
  if (cache.keeper()) {
    // Their words may still be on their way to the pak.
    for (sheet_t& sheet : released) cache.keeper()(std::move(sheet));
    return;
  }
  std::lock_guard<std::mutex> guard(lock);
  for (sheet_t& sheet : released) garbage.push_back(std::move(sheet));
  // One worker frees them all.
  if (workers_waiting > 0) room.notify_one();
}

// Loading ahead keeps to its window whatever the cache holds.
void sheet_workers_t::cached_bytes_changed(size_t) {}

size_t sheet_workers_t::loaded_ahead() const {
  std::lock_guard<std::mutex> guard(lock);
  return loaded_count;
}

size_t sheet_workers_t::peak_ahead_bytes() const {
  std::lock_guard<std::mutex> guard(lock);
  return peak_ahead;
}

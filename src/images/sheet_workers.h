#ifndef PAKSMITH_IMAGES_SHEET_WORKERS_H
#define PAKSMITH_IMAGES_SHEET_WORKERS_H

// Worker threads that decode sheets and encode their tiles ahead of the
// thread writing the pak, in the order that thread will ask for them.
//
// The order is a plan made before writing: the sheets the definitions name,
// each with the number of the first object naming it. Workers take the plan's
// sheets in turn, each with a sheet_loader_t of its own, and keep what they
// load (the sheet, the reader's status and messages) until the sheet cache
// asks for it. Nothing here prints: the messages go to the writing thread
// with the sheet. A sheet the plan misses, or that no worker has started yet,
// is loaded by the cache itself, as without workers.
//
// Memory: workers start no further sheet once those loaded ahead take the
// window, whatever the cache holds (its budget bounds it); a sheet loaded ahead
// is kept until it is asked for, or until the writer has moved on to a later
// object than the one that names it (the plan was wrong about it).
//
// The writer is counted among the threads that load: rather than wait for a
// sheet a worker is loading, it loads the next one no worker has started.
//
// A writer that tells the workers where it is (object_begins) lets go of
// every cached sheet once it has passed the last object naming it; the
// workers free those sheets' memory, so the writer does not, and the cache
// holds only the sheets still to be used. When the cache has a keeper, the
// sheets go to it instead.
// While they are decoded, all sheets share a fixed room
// (sheet_loader_t::DECODE_ROOM_BYTES) whatever the number of workers; a sheet
// loaded ahead that is too large for what is left of it is given up and
// loaded by the cache when it is needed.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "images/sheet_cache.h"

// One sheet of the plan: its path, as the writer will ask for it, and the
// numbers of the first and the last object (counted over the whole run) that
// name it.
struct planned_sheet_t {
  uint32_t object;
  std::string path;
  uint32_t last_object = UINT32_MAX;  // the sheet is kept as long as the cache has room
};

class sheet_workers_t : public sheet_source_t {
public:
  // How much sheets loaded ahead may take.
  static constexpr size_t DEFAULT_WINDOW = size_t(48) << 20;

  // Starts `jobs` threads (fewer when the plan is shorter) loading the
  // sheets of `plan` at `tile_size`, and makes `cache` take its sheets from
  // them until they are destroyed.
  sheet_workers_t(std::vector<planned_sheet_t> plan, int tile_size, unsigned jobs, sheet_cache_t& cache,
                  size_t window = DEFAULT_WINDOW);
  // The same with the plan to come in parts (add_to_plan), so that the
  // workers start on the first sheets while the rest is planned; the
  // threads, at most `jobs`, start as sheets are planned.
  sheet_workers_t(int tile_size, unsigned jobs, sheet_cache_t& cache, size_t window = DEFAULT_WINDOW);
  // Adds the sheets of a part of the plan, in order, after those given
  // before; a sheet planned already takes its last object from the part.
  // Parts come in the order of their objects.
  void add_to_plan(std::vector<planned_sheet_t> part);
  // No more parts come. Sheets are let go of after their last object
  // (object_begins) only from then on.
  void plan_complete();
  // Makes the plan on a thread of its own while the writer writes: `planner`
  // gives it in parts (add_to_plan), and the plan is complete when it
  // returns. Meanwhile the writer, asking for a sheet not planned yet, waits
  // until it is planned or the plan is complete.
  void plan_in_background(std::function<void()> planner);
  // Waits for the thread of plan_in_background to end.
  void wait_for_plan();
  // Stops the workers (a sheet being loaded is given up) and waits for them.
  ~sheet_workers_t() override;
  sheet_workers_t(const sheet_workers_t&) = delete;
  sheet_workers_t& operator=(const sheet_workers_t&) = delete;

  bool take(const std::string& path, int tile_size, loaded_sheet_t& loaded) override;
  void cached_bytes_changed(size_t bytes) override;

  // The writer is at object `object` (counted as in the plan, from 0): the
  // cache lets go of the sheets whose last object lies before it.
  void object_begins(uint32_t object);

  // Statistics: sheets the workers loaded, and the most memory that sheets
  // loaded ahead took at once.
  size_t loaded_ahead() const;
  size_t peak_ahead_bytes() const;

private:
  enum class state_t { waiting, loading, ready, taken };
  struct entry_t {
    planned_sheet_t planned;
    state_t state = state_t::waiting;
    bool unwanted = false;  // passed over while loading: dropped when done
    loaded_sheet_t loaded;
    size_t bytes = 0;
  };

  void work();
  // Starts workers for the sheets planned, up to max_threads; called with the lock held.
  void start_threads();
  // Loads the next sheet no thread has started with `loader`; called and
  // returning with the lock held by `guard`, which it lets go meanwhile.
  void load_next(sheet_loader_t& loader, std::unique_lock<std::mutex>& guard);
  bool may_start_another() const;
  void wake_workers_with_room();
  void drop_entries_before(uint32_t object);
  void discard(entry_t& e);

  std::deque<entry_t> entries;  // in plan order; a worker holds one while the lock is let go
  bool plan_all_given = false;  // the whole plan is in `entries`
  bool plan_known = false;      // the writer has seen `plan_all_given` (read by the writer alone)
  std::unordered_map<std::string, size_t> index_of_path;
  int tile;
  uint64_t sheet_limit;  // the cache's, read before the threads start
  size_t window;
  sheet_cache_t& cache;

  mutable std::mutex lock;
  std::condition_variable room;        // workers wait here while there is no room
  std::condition_variable sheet_done;  // the writer waits here for a sheet being loaded
  std::condition_variable plan_grew;   // and here for a part of the plan
  bool writer_waiting_for_plan = false;
  size_t workers_waiting = 0;
  bool writer_waiting = false;
  size_t next_to_start = 0;  // the first entry no worker has taken
  size_t next_to_drop = 0;   // the first entry not passed over by the writer
  size_t ahead_bytes = 0;
  size_t peak_ahead = 0;
  size_t loaded_count = 0;
  std::atomic<bool> stopping{false};  // also read by loading workers without the lock
  // The writer's own, for the sheets it loads ahead while it would wait.
  std::unique_ptr<sheet_loader_t> writer_loader;
  // The writer's, once the plan is all started, for a worker to free.
  std::unique_ptr<sheet_loader_t> writer_loader_done;
  // The entries in the order of their last objects, and the first of them
  // the cache still holds (read and changed by the writer alone).
  std::vector<size_t> by_last_object;
  size_t next_to_release = 0;
  // Sheets the cache let go of, freed by the next worker that looks.
  std::vector<sheet_t> garbage;

  // Started as the plan grows, up to `max_threads` (changed under the lock).
  std::vector<std::thread> threads;
  size_t max_threads;
  bool thread_start_failed = false;
  std::thread planning;
};

#endif

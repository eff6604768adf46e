// decompile/: DECOMPILE: pak files back into definition files, sheets and a Makefile.

#include "decompile/decompile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "decompile/object_keys.h"
#include "compile/output_names.h"
#include "images/image_encoding.h"
#include "images/img_node.h"
#include "images/png_reader.h"
#include "images/png_writer.h"
#include "images/tile_estimate.h"
#include "images/image_decoder.h"
#include "utils/reused_buffer.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"
#include "nodes/pak_reader.h"
#include "platform/files.h"
#include "platform/run_end.h"
#include "platform/text.h"
#include "utils/folder_target.h"
#include "utils/stderr_print.h"
#include "utils/strformat.h"
#include "platform/temp_folder.h"

namespace fs = std::filesystem;

const char DECOMPILE_MAKEFILE_MARK[] = "# Made by paksmith DECOMPILE.";

namespace {

constexpr int STATUS_FAILED = 1;
constexpr int STATUS_OUTPUT = 3;
// PAK<n> takes tile sizes up to 32765, and its sheets have edges of at most
// MAX_SHEET_EDGE pixels.
constexpr uint32_t MAX_TILE_SIZE = MAX_SHEET_EDGE;

struct decompiler_row_t {
  uint32_t type;
  object_decompiler_t decompile;
};

// Every object type a definition can name, with its decompiler.
const decompiler_row_t DECOMPILERS[] = {
    {node_type::GOOD, decompile_good},       {node_type::VHCL, decompile_vehicle},
    {node_type::WAY, decompile_way},         {node_type::WYOB, decompile_way_obj},
    {node_type::BRDG, decompile_bridge},     {node_type::TUNL, decompile_tunnel},
    {node_type::CRSS, decompile_crossing},   {node_type::SIGN, decompile_roadsign},
    {node_type::BUIL, decompile_building},   {node_type::FACT, decompile_factory},
    {node_type::TREE, decompile_tree},       {node_type::GOBJ, decompile_groundobj},
    {node_type::GRND, decompile_ground},     {node_type::CCAR, decompile_citycar},
    {node_type::PASS, decompile_pedestrian}, {node_type::MENU, decompile_skin},
    {node_type::CURS, decompile_skin},       {node_type::SYMB, decompile_skin},
    {node_type::FIEL, decompile_skin},       {node_type::SMOK, decompile_skin},
    {node_type::MISC, decompile_skin},       {node_type::SOUN, decompile_sound},
};

// One pak read whole.
struct input_pak_t {
  std::string path;
  pak_reader_t reader;
  pak_tree_t tree;
};

// One file of the folder: its path, and who creates it.
struct file_slot_t {
  // FREE until the file maker or the thread that writes the file claims it
  // (CLAIMED); the maker then leaves it OPEN in `file`, CLOSED (created
  // ahead of its object, to be opened again), or FAILED (the writing thread
  // creates it, and meets the failure itself if it lasts); TAKEN once the
  // writing thread has it. WAITED beside FREE or CLAIMED: the writing
  // thread waits for the maker, who then wakes it.
  enum : int { FREE, CLAIMED, OPEN, CLOSED, FAILED, TAKEN, WAITED = 8 };
  std::string path;
  std::atomic<int> state{FREE};
  file_t file;
};

// One object's definition file, and what writing it and its sheets gave.
struct object_file_t {
  uint32_t pak = 0;
  std::string keyword;
  std::string name;
  std::string file;
  std::unique_ptr<object_text_t> text;  // null for the empty file of a pak without objects
  // Set by the thread that writes it: what stops the run (with its exit
  // status), and the values kept as comments, as (node, what) pairs.
  std::string definition;  // the file's text, made by the thread that draws the object
  std::string failure;
  int failure_status = 0;
  std::vector<std::pair<std::string, std::string>> kept;
  // Set by the thread that writes the object's files: of the writes that
  // failed, the one first in the object's order of files.
  std::string write_failure;
  int write_failure_status = 0;
  // The object's sheets, in order; its definition file is its slot among
  // the file maker's.
  std::unique_ptr<file_slot_t[]> sheet_files;
  size_t sheet_count = 0;
};

// Writes a whole file, created or replaced; false with errno set.
bool write_whole_file(const std::string& path, const uint8_t* data, size_t size) {
  file_t file;
  return file.create_or_replace(path) && file.write_all_and_close(data, size);
}

// Creates the folder's files ahead of their bytes, on threads of their own:
// each object's files in the objects' order as soon as the object is made,
// left open for the thread that draws it, and the definition files of the
// objects still to come (closed, as they wait longer). A folder's entries
// are made one at a time whatever the number of threads asking (the folder
// is locked for each, about 20 microseconds here), so threads that created
// their own files mostly waited for each other; writing into a file made
// already takes no lock of the folder, and the entries are made from the
// start of the run. Without the threads (one job), every file is created by
// the thread that writes it.
class file_maker_t {
public:
  // `definitions` holds the definition files' paths, one per object.
  file_maker_t(std::vector<object_file_t>& files_of, const std::vector<std::string>& definitions)
      : objects(files_of), definition_count(definitions.size()),
        definition_files(std::make_unique<file_slot_t[]>(definitions.size())) {
    for (size_t i = 0; i < definition_count; i++) definition_files[i].path = definitions[i];
  }
  ~file_maker_t() { finish(); }
  file_maker_t(const file_maker_t&) = delete;
  file_maker_t& operator=(const file_maker_t&) = delete;

  // Starts the maker's threads: one going forward through the objects, and
  // one creating the definition files from the last object back until they
  // meet. The folder's entries are still made one at a time, but what one
  // thread does outside the folder's lock overlaps the other's work inside
  // it (with 2, 4 and 15 jobs a run took a twentieth to a tenth less time
  // than with the first thread alone).
  void start() {
    try {
      thread = std::thread([this] { run(); });
      active = true;
      back_thread = std::thread([this] { run_back(); });
    } catch (const std::system_error&) {
    }
  }

  bool started() const { return thread.joinable(); }

  // Puts `folder` in front of the definition files' paths, before start().
  void place_definitions_in(const std::string& folder) {
    for (size_t i = 0; i < definition_count; i++) definition_files[i].path = folder + definition_files[i].path;
  }

  // Objects [0, count) are made: the maker may create their sheets.
  void made(size_t count) {
    std::lock_guard<std::mutex> hold(lock);
    ready_objects = count;
    if (maker_waiting) changed.notify_one();
  }

  // Writes the bytes of file `rank` of object `object` (its sheets in
  // order, then its definition file) and closes it; a write that fails is
  // set on its object (its first failure in the order of its files), with
  // `what` and the system's reason as its message and `status` as its exit
  // status.
  void write(size_t object, size_t rank, const uint8_t* data, size_t size, int status, const std::string& what) {
    object_file_t& o = objects[object];
    file_slot_t& slot = slot_of(object, rank);
    bool written;
    file_t file;
    const int state = take(slot, file);
    if (state == file_slot_t::OPEN || (state == file_slot_t::CLOSED && file.open_for_writing(slot.path))) {
      written = file.write_all_and_close(data, size);
    } else if (state == file_slot_t::CLOSED) {
      written = false;
    } else {
      written = write_whole_file(slot.path, data, size);
    }
    if (written || o.write_failure_status != 0) return;
    o.write_failure = what + ": " + error_text(errno);
    o.write_failure_status = status;
  }

  // The files of `object` not written yet never will be (the object
  // failed): the maker's files among them are closed, so that it makes more.
  void abandon(size_t object) {
    for (size_t k = 0; k <= objects[object].sheet_count; k++) {
      file_t file;
      take(slot_of(object, k), file);
    }
  }

  // Ends the thread and closes the files it created that nobody wrote.
  void finish() {
    quit = true;
    if (back_thread.joinable()) back_thread.join();
    if (thread.joinable()) {
      {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
      }
      changed.notify_one();
      thread.join();
    }
    for (size_t i = 0; i < ready_objects; i++) {
      for (size_t k = 0; k < objects[i].sheet_count; k++) objects[i].sheet_files[k].file.close();
    }
    for (size_t i = 0; i < definition_count; i++) definition_files[i].file.close();
  }

private:
  // Files created and not yet written, beyond which the maker waits: each
  // holds a handle of the system.
  static constexpr size_t MOST_OPEN = 128;

  file_slot_t& slot_of(size_t object, size_t rank) {
    object_file_t& o = objects[object];
    return rank < o.sheet_count ? o.sheet_files[rank] : definition_files[object];
  }

  // Takes the slot for its writing thread: waits until the maker has
  // created it or failed to, or claims it when there is no maker. Returns
  // its state then (FREE: the caller creates the file), with the open file
  // in `file`; TAKEN when it was taken before.
  int take(file_slot_t& slot, file_t& file) {
    int state = slot.state.load();
    for (;;) {
      if (state == file_slot_t::TAKEN) return state;
      if (state == file_slot_t::FREE && !active) {
        if (slot.state.compare_exchange_strong(state, file_slot_t::TAKEN)) return file_slot_t::FREE;
        continue;
      }
      const int made = state & ~file_slot_t::WAITED;
      if (made != file_slot_t::FREE && made != file_slot_t::CLAIMED) break;
      // The maker gets to every slot in turn, and wakes the thread waiting
      // for a slot marked as waited for. The state is looked at again under
      // the lock the maker takes to wake it, so no waking is missed.
      if ((state & file_slot_t::WAITED) == 0 && !slot.state.compare_exchange_strong(state, state | file_slot_t::WAITED)) {
        continue;
      }
      std::unique_lock<std::mutex> hold(lock);
      slot_waiter_t* waiter = nullptr;
      for (const std::unique_ptr<slot_waiter_t>& w : slot_waiters) {
        if (!w->slot) waiter = w.get();
      }
      if (!waiter) {
        slot_waiters.push_back(std::make_unique<slot_waiter_t>());
        waiter = slot_waiters.back().get();
      }
      waiter->slot = &slot;
      waiter->made.wait(hold, [&] {
        const int now = slot.state.load() & ~file_slot_t::WAITED;
        return now != file_slot_t::FREE && now != file_slot_t::CLAIMED;
      });
      waiter->slot = nullptr;
      state = slot.state.load();
    }
    if (state == file_slot_t::OPEN) {
      file = std::move(slot.file);
      std::lock_guard<std::mutex> hold(lock);
      open_files--;
      if (maker_waiting) changed.notify_one();
    }
    slot.state.store(file_slot_t::TAKEN);
    return state;
  }

  // Creates the file of `slot`, left open or closed, unless the creating
  // failed before.
  void create(file_slot_t& slot, bool leave_open) {
    int state = slot.state.load();
    do {
      if ((state & ~file_slot_t::WAITED) != file_slot_t::FREE) return;
    } while (!slot.state.compare_exchange_weak(state, file_slot_t::CLAIMED | (state & file_slot_t::WAITED)));
    bool created = !failed && slot.file.create_new(slot.path);
    if (created && leave_open) {
      std::lock_guard<std::mutex> hold(lock);
      open_files++;
    } else if (created) {
      created = slot.file.close();
    }
    // After a failure the writing threads create the files themselves.
    if (!created) failed = true;
    const int made = !created ? file_slot_t::FAILED : leave_open ? file_slot_t::OPEN : file_slot_t::CLOSED;
    if (slot.state.exchange(made) & file_slot_t::WAITED) {
      std::lock_guard<std::mutex> hold(lock);
      for (const std::unique_ptr<slot_waiter_t>& w : slot_waiters) {
        if (w->slot == &slot) w->made.notify_one();
      }
    }
  }

  void run() {
    size_t object = 0, ahead = 0;
    for (;;) {
      bool next_object;
      {
        std::unique_lock<std::mutex> hold(lock);
        maker_waiting = true;
        changed.wait(hold, [&] {
          return done || (object < ready_objects && open_files < MOST_OPEN) ||
                 (object == ready_objects && ahead < definition_count);
        });
        maker_waiting = false;
        if (done) return;
        next_object = object < ready_objects;
      }
      if (next_object) {
        object_file_t& o = objects[object];
        for (size_t k = 0; k < o.sheet_count; k++) create(o.sheet_files[k], true);
        create(definition_files[object], true);
        object++;
        forward = object;
        ahead = std::max(ahead, object);
      } else {
        create(definition_files[ahead++], false);
      }
    }
  }

  // The definition files from the last back to where the first thread is.
  void run_back() {
    for (size_t j = definition_count; j-- > forward && !quit;) create(definition_files[j], false);
  }

  std::vector<object_file_t>& objects;
  const size_t definition_count;
  std::unique_ptr<file_slot_t[]> definition_files;
  bool active = false;  // set before any writing thread starts
  std::atomic<bool> failed{false};  // the makers' own
  std::atomic<size_t> forward{0};   // objects whose files the first thread has made
  std::atomic<bool> quit{false};
  std::thread back_thread;
  std::mutex lock;
  std::condition_variable changed;
  // The threads waiting for a slot, each on a condition of its own, so that
  // a slot made wakes only the thread that waits for it. Under `lock`.
  struct slot_waiter_t {
    std::condition_variable made;
    const file_slot_t* slot = nullptr;  // null while the record is free
  };
  std::vector<std::unique_ptr<slot_waiter_t>> slot_waiters;
  size_t ready_objects = 0;  // under `lock`
  size_t open_files = 0;     // under `lock`
  bool maker_waiting = false;
  bool done = false;
  std::thread thread;
};

// Why `target` may not be written; empty when it may. A missing or empty
// folder is written; with --force, a folder an earlier DECOMPILE wrote is
// replaced; anything else is left alone.
std::string folder_refusal(const std::string& target, bool force) {
  const folder_target_t found = look_at_folder_target(target, "Makefile", DECOMPILE_MAKEFILE_MARK);
  if (!found.refusal.empty() || found.free) return found.refusal;
  if (!found.earlier_output) return "the folder holds files DECOMPILE did not write";
  if (!force) return "the folder exists; --force replaces it";
  return std::string();
}

// Reads a pak whole; false after a message naming the file.
bool read_input(input_pak_t& pak, unsigned jobs) {
  try {
    if (!pak.reader.open_mapped(pak.path, jobs)) {
      stderr_printf("ERROR: cannot open pak file %s\n", pak.path.c_str());
      return false;
    }
    pak_reader_t& in = pak.reader;
    size_t text_length = sizeof pak_format::HEADER_TEXT - 1;
    std::string header;
    while (!in.at_end()) {
      uint8_t c = in.read_u8();
      if (c == pak_format::HEADER_END) break;
      header += static_cast<char>(c);
      if (in.at_end()) throw pak_read_error_t{"the header has no end marker (0x1A)"};
    }
    if (in.at_end()) throw pak_read_error_t{"the file ends after its header"};
    if (in.remaining() < 4) throw pak_read_error_t{"the file ends inside the pak version"};
    uint32_t version = in.read_u32();
    if (version != pak_format::VERSION) {
      stderr_printf("ERROR: cannot decompile %s: it is a pak of version %u; DECOMPILE reads version %u\n",
                    pak.path.c_str(), version, pak_format::VERSION);
      return false;
    }
    if (header.size() != text_length || memcmp(header.data(), pak_format::HEADER_TEXT, text_length) != 0) {
      stderr_printf("ERROR: cannot decompile %s: its header was not written by this compiler\n", pak.path.c_str());
      return false;
    }
    pak.tree = read_pak_tree(in);
    if (!in.at_end()) {
      throw pak_read_error_t{strformat("%zu bytes follow the node tree", in.remaining())};
    }
    const pak_tree_node_t& root = pak.tree.root();
    if (root.type != node_type::ROOT || root.size != 0) {
      throw pak_read_error_t{"the tree does not begin with a ROOT node without data"};
    }
  } catch (const pak_read_error_t& e) {
    stderr_printf("ERROR: cannot read pak file %s: %s\n", pak.path.c_str(), e.what.c_str());
    return false;
  }
  return true;
}

// A part of a sheet name: letters, digits, "-" and "_", as image references
// take the sheet's name up to its first "." and keep blanks.
std::string sheet_stem(const std::string& text) {
  std::string s;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    s += (isalnum(c) && c < 128) || c == '-' || c == '_' ? static_cast<char>(c) : '_';
  }
  return s;
}

// The colour of every code, chosen so that PAK converts it back to the code:
// plain colours widened, special ones as their table entries. A plain colour
// whose widened RGB is the transparent colour or a special one gets other low
// bits. Codes PAK never writes get 0xFF00FF, which the check of the tile finds.
// Each entry holds the red, green and blue bytes in the order a sheet stores
// them, and a fourth byte 1 when the colour does not convert back.
uint32_t colour_entry(uint8_t r, uint8_t g, uint8_t b, uint8_t not_back) {
  const uint8_t bytes[4] = {r, g, b, not_back};
  uint32_t entry;
  memcpy(&entry, bytes, 4);
  return entry;
}
const uint32_t NOT_BACK = colour_entry(0, 0, 0, 1);

const std::vector<uint32_t>& code_colours() {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(65536);
    for (uint32_t code = 0; code < 65536; code++) {
      uint32_t rgb = code_to_rgb(static_cast<uint16_t>(code));
      if (code < 0x8000) {
        for (uint32_t low = 0; low < 512 && (rgb == TRANSPARENT_COLOUR || convert_colour(rgb) != code); low++) {
          uint32_t r = (code >> 10 & 31) << 3 | (low >> 6 & 7), g = (code >> 5 & 31) << 3 | (low >> 3 & 7),
                   b = (code & 31) << 3 | (low & 7);
          rgb = r << 16 | g << 8 | b;
        }
      }
      const bool back = rgb != TRANSPARENT_COLOUR && convert_colour(rgb) == code;
      t[code] = colour_entry(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb), back ? 0 : 1);
    }
    return t;
  }();
  return table;
}

// The most bytes a sheet's rows take when it holds no more pixels than a
// sheet is cut at: three a pixel and a filter byte a row.
constexpr size_t usual_most_sheet_bytes() { return size_t(SHEET_CUT_PIXELS) * 3 + MAX_SHEET_EDGE; }

// What a thread keeps from sheet to sheet: a sheet takes megabytes, and the
// threads draw thousands.
struct sheet_workspace_t {
  // Room for `bytes` of rows, their earlier bytes not kept. The first time,
  // room for the largest usual sheet is taken at once: only the pages drawn
  // on are ever given memory, and growing step by step gave each thread
  // new pages to fault in and clear at every step (7 % of the processor
  // time with four jobs at 128-pixel tiles).
  uint8_t* rows_for(size_t bytes) {
    if (rows.capacity() < bytes) {
      raw_bytes_t room;
      try {
        room.reserve(std::max(bytes, usual_most_sheet_bytes()));
      } catch (const std::bad_alloc&) {
        room.reserve(bytes);
      }
      rows.swap(room);
    }
    rows.resize(bytes);
    return rows.data();
  }

  raw_bytes_t rows;  // the sheet, each row after its PNG filter byte
  std::vector<uint16_t> stored;
  raw_bytes_t tile;  // one tile, copied out for the encoder
  decoded_image_t image;
  tile_encoder_t encoder;
  word_collector_t words;
  png_buffers_t png;
  raw_bytes_t file;  // the PNG file being written
};

// Paints an image's runs into its box, `stride` bytes a row, and tells
// whether the tile it lies in encodes back to exactly these words without
// asking the encoder: every row in the form the encoder writes (a row
// without visible pixels as one skip of the box's width and no colours, else
// runs of at least one colour each), every code one whose colour converts
// back to it, visible pixels on all four edges of the box, and no more words
// than an image keeps. False says only that the encoder must be asked; the
// words may then be painted in part, and read_runs paints them again.
bool paint_exact(const uint16_t* words, size_t count, uint32_t w, uint32_t h, uint8_t* box, size_t stride,
                 const uint32_t* colours) {
  if (w == 0 || h == 0 || count > pak_format::MAX_IMAGE_WORDS) return false;
  size_t i = 0;
  uint32_t leftmost = w, right_end = 0;
  uint32_t not_back = 0;
  bool top = false, bottom = false;
  for (uint32_t row = 0; row < h; row++) {
    if (count - i < 3) return false;
    uint32_t x = words[i];
    uint32_t n = words[i + 1];
    i += 2;
    if (n == 0) {
      if (x != w || words[i] != 0) return false;
      i++;
      continue;
    }
    leftmost = std::min(leftmost, x);
    uint8_t* line = box + row * stride;
    for (;;) {
      if (x + n > w || n >= count - i) return false;
      uint8_t* to = line + size_t(x) * 3;
      const uint16_t* codes = words + i;
      // Four bytes a pixel but the last, which must not reach its neighbour.
      for (uint32_t k = 0; k + 1 < n; k++, to += 3) {
        const uint32_t c = colours[codes[k]];
        not_back |= c;
        memcpy(to, &c, 4);
      }
      const uint32_t c = colours[codes[n - 1]];
      not_back |= c;
      memcpy(to, &c, 3);
      i += n;
      x += n;
      const uint32_t skip = words[i++];
      if (skip == 0) break;
      if (count - i < 2) return false;
      n = words[i++];
      if (n == 0) return false;
      x += skip;
    }
    right_end = std::max(right_end, x);
    top |= row == 0;
    bottom |= row == h - 1;
  }
  return i == count && (not_back & NOT_BACK) == 0 && top && bottom && leftmost == 0 && right_end == w;
}

// Whether the tile at `tile` (`stride` bytes a row) encodes, as PAK encodes
// it, to the node's box and words.
bool encodes_to_node(sheet_workspace_t& space, const uint8_t* tile, size_t stride, uint32_t t,
                     const placed_image_t& placed, const pak_tree_node_t& node) {
  // The encoder reads rows without gaps: the tile is copied out.
  resize_reused(space.tile, size_t(t) * t * 3);
  for (uint32_t y = 0; y < t; y++) memcpy(space.tile.data() + size_t(y) * t * 3, tile + y * stride, size_t(t) * 3);
  decoded_image_t head;
  read_image_head(node.data, node.size, head);
  encoded_image_t encoded;
  space.words.clear();
  space.encoder.encode(sheet_view_t{space.tile.data(), t, t}, 0, 0, t, encoded, space.words);
  const size_t head_size = img_node::layout().size();
  const size_t stored_words = (node.size - head_size) / 2;
  bool same = static_cast<uint16_t>(encoded.x + placed.x_offset) == static_cast<uint16_t>(head.x) &&
              static_cast<uint16_t>(encoded.y + placed.y_offset) == static_cast<uint16_t>(head.y) &&
              encoded.w == head.w && encoded.h == head.h && encoded.word_count == stored_words;
  for (size_t k = 0; same && k < stored_words; k++) {
    same = space.words.data()[k] ==
           static_cast<uint16_t>(node.data[head_size + 2 * k] | node.data[head_size + 2 * k + 1] << 8);
  }
  return same;
}

// Draws one sheet, checks that every tile encodes back to its IMG node and
// writes the PNG. Sets the images' problems; returns what stops the run.
std::string draw_sheet(const sheet_plan_t& sheet, std::vector<placed_image_t>& images, uint32_t tile,
                       const std::vector<input_pak_t>& paks, sheet_workspace_t& space, file_maker_t& files,
                       size_t object, size_t rank) {
  const uint32_t t = tile;
  const uint32_t width = sheet.columns * t, height = sheet.rows * t;
  // Each row after its filter byte, as the PNG's image data holds it, so the
  // compressor reads the sheet where it is drawn.
  const size_t stride = 1 + size_t(width) * 3;
  uint8_t* const rows = space.rows_for(stride * height);
  rows[0] = 0;
  // The key colour is copied three bytes at a time: written as three single
  // stores, this loop came out of the Windows build's optimiser painting
  // 0xE70000 from the fourteenth pixel on.
  const uint8_t key[3] = {TRANSPARENT_COLOUR >> 16, TRANSPARENT_COLOUR >> 8 & 0xFF, TRANSPARENT_COLOUR & 0xFF};
  for (size_t i = 1; i < stride; i += 3) memcpy(rows + i, key, 3);
  for (uint32_t y = 1; y < height; y++) memcpy(rows + y * stride, rows, stride);
  const uint32_t* colours = code_colours().data();
  for (uint32_t index : sheet.images) {
    placed_image_t& placed = images[index];
    const pak_tree_node_t& node = paks[placed.pak].tree.nodes[placed.node];
    uint8_t* const tile_at = rows + size_t(placed.row) * t * stride + 1 + size_t(placed.column) * t * 3;
    std::string problem = read_image_words(node.data, node.size, space.image, space.stored);
    uint8_t* box = tile_at + size_t(placed.top) * stride + size_t(placed.left) * 3;
    const decoded_image_t& image = space.image;
    if (problem.empty() && !placed.blank &&
        paint_exact(space.stored.data(), space.stored.size(), image.w, image.h, box, stride, colours)) {
      continue;
    }
    // The runs are painted straight onto the sheet, each checked as it is
    // read, and the tile is encoded as PAK encodes it and compared with its node.
    if (problem.empty() && image.h > 0) {
      problem = read_runs(space.stored.data(), space.stored.size(), image.w, image.h,
                          [&](uint32_t y, uint32_t x, const uint16_t* codes, uint32_t n) {
                            if (placed.blank) return;
                            uint8_t* to = box + y * stride + size_t(x) * 3;
                            for (uint32_t k = 0; k < n; k++, to += 3) memcpy(to, &colours[codes[k]], 3);
                          });
    }
    if (!problem.empty()) return node_view_t(paks[placed.pak].tree, placed.node).describe() + ": " + problem;
    if (!encodes_to_node(space, tile_at, stride, t, placed, node)) {
      placed.problem = "its image does not encode back to the same rows (colours or runs no sheet gives)";
    }
  }
  png_keyed_rows_t picture;
  picture.width = width;
  picture.height = height;
  picture.key = TRANSPARENT_COLOUR;
  picture.rows = rows;
  std::string problem = keyed_png_bytes(picture, space.png, space.file);
  if (!problem.empty()) return strformat("cannot write %s.png: %s", sheet.name.c_str(), problem.c_str());
  files.write(object, rank, space.file.data(), space.file.size(), STATUS_FAILED, "cannot write " + sheet.name + ".png");
  return std::string();
}

// Draws and writes an object's sheets and makes its definition text, with a
// comment beside each image key whose tile does not encode back to its node.
void draw_object(std::vector<object_file_t>& objects, size_t index, decompile_run_t& run,
                 const std::vector<input_pak_t>& paks, const std::string& pak_word, sheet_workspace_t& space,
                 file_maker_t& files) {
  object_file_t& object = objects[index];
  std::string& text = object.definition;
  if (!object.text) {
    text = strformat("# %s holds no objects; %s of this file gives it back.\n",
                     printable_text(paks[object.pak].path).c_str(), pak_word.c_str());
    return;
  }
  for (size_t k = 0; k < object.text->sheets().size(); k++) {
    const sheet_plan_t& sheet = object.text->sheets()[k];
    try {
      object.failure = draw_sheet(sheet, object.text->images(), run.tile_size, paks, space, files, index, k);
    } catch (const std::bad_alloc&) {
      object.failure = "out of memory drawing " + sheet.name + ".png";
    }
    if (!object.failure.empty()) {
      object.failure_status = STATUS_FAILED;
      return;
    }
  }
  text = strformat("# %s %s from %s; %s compiles it back.\n", object.keyword.c_str(),
                   printable_text(object.name).c_str(), printable_text(paks[object.pak].path).c_str(),
                   pak_word.c_str());
  for (const kept_value_t& k : object.text->kept()) object.kept.emplace_back(k.node, k.what);
  for (const definition_line_t& line : object.text->lines()) {
    if (line.image >= 0) {
      const placed_image_t& placed = object.text->images()[static_cast<size_t>(line.image)];
      if (!placed.problem.empty()) {
        const std::string node = node_view_t(paks[placed.pak].tree, placed.node).describe();
        text += "# not compiled back: " + node + ": " + placed.problem + "\n";
        object.kept.emplace_back(node, placed.problem);
      }
    }
    text += line.text;
    if (line.image >= 0) text += object.text->tile_reference(object.text->images()[static_cast<size_t>(line.image)]);
    text += '\n';
  }
}

// Draws and writes the objects on up to `jobs` threads while the calling
// thread makes them, so that the threads start on the first object's
// sheets while the others are read. `make` appends the objects to `objects`,
// whose room for all of them is reserved beforehand, each with its sheets'
// paths, calling `made` after each, and returns false to end the run;
// `files` creates their files, from now on if it has not started. Each
// thread only fills in its objects' results. Returns what `make` returned.
bool make_and_write_objects(std::vector<object_file_t>& objects, const std::function<bool(const std::function<void()>&)>& make,
                            file_maker_t& files, decompile_run_t& run, const std::vector<input_pak_t>& paks,
                            const std::string& pak_word, unsigned jobs) {
  const size_t room = objects.capacity();
  std::mutex lock;
  size_t made = 0;       // objects made, under `lock`
  bool making = true;    // under `lock`
  unsigned waiting = 0;  // threads waiting for an object, under `lock`
  // Each thread waits for the object it took on a condition of its own, so
  // that an object made wakes only the thread waiting for it.
  struct waiter_t {
    std::condition_variable changed;
    size_t object = SIZE_MAX;  // under `lock`
  };
  std::unique_ptr<waiter_t[]> waiters(new waiter_t[jobs]);
  std::atomic<size_t> made_count{0};  // `made`, read without the lock
  std::atomic<bool> stop{false};
  std::atomic<size_t> next{0};
  auto work = [&](unsigned thread) {
    sheet_workspace_t space;
    for (;;) {
      const size_t i = next++;
      if (i >= made_count.load()) {
        std::unique_lock<std::mutex> hold(lock);
        if (i >= made && making) {
          waiting++;
          waiters[thread].object = i;
          waiters[thread].changed.wait(hold, [&] { return i < made || !making; });
          waiters[thread].object = SIZE_MAX;
          waiting--;
        }
        if (i >= made) break;
      }
      if (stop) break;
      draw_object(objects, i, run, paks, pak_word, space, files);
      object_file_t& object = objects[i];
      if (object.failure_status != 0) {
        files.abandon(i);
        continue;
      }
      const auto* text = reinterpret_cast<const uint8_t*>(object.definition.data());
      files.write(i, object.sheet_count, text, object.definition.size(), STATUS_OUTPUT, "cannot write " + object.file);
    }
  };
  std::vector<std::thread> pool;
  {
    // The workers and the file maker take none of the signals that end a run.
    run_signals_blocked_t blocked;
    // One job is one thread, as for PAK: every file is then created by the
    // thread that writes it.
    if (jobs > 1 && !files.started()) files.start();
    for (unsigned k = 1; k < jobs && k < room; k++) {
      try {
        pool.emplace_back(work, k);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  const bool whole = make([&] {
    size_t count;
    {
      std::lock_guard<std::mutex> hold(lock);
      count = ++made;
      made_count = count;
      for (unsigned k = 0; waiting > 0 && k < jobs; k++) {
        if (waiters[k].object < count) waiters[k].changed.notify_one();
      }
    }
    files.made(count);
  });
  {
    std::lock_guard<std::mutex> hold(lock);
    making = false;
    if (!whole) stop = true;
    for (unsigned k = 0; k < jobs; k++) waiters[k].changed.notify_one();
  }
  if (whole) work(0);
  for (std::thread& thread : pool) thread.join();
  files.finish();
  for (object_file_t& object : objects) {
    if (object.failure_status != 0 || object.write_failure_status == 0) continue;
    object.failure = object.write_failure;
    object.failure_status = object.write_failure_status;
  }
  return whole;
}

// The keyword of an object's type and its name, or a name made of its place
// in the pak when it has none.
void object_words(const node_view_t& node, std::string& keyword, std::string& name) {
  const obj_writer_t* writer = obj_writer_t::writer_by_type(node.type());
  keyword = writer ? writer->get_type_name() : std::string();
  name = object_name(node);
  if (name.empty()) name = strformat("p%zu", node.node().offset);
}

// A word for a shell command line inside a Makefile recipe.
std::string recipe_word(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else if (c == '$') q += "$$";
    else q += c;
  }
  return q + "'";
}


} // namespace

std::string object_name(const node_view_t& node) {
  node_view_t named = node;
  if (node.type() == node_type::FACT) {
    if (node.children() == 0 || node.child(0).type() != node_type::BUIL) return std::string();
    named = node.child(0);
  }
  if (named.children() == 0 || named.child(0).type() != node_type::TEXT) return std::string();
  return node_text(named.child(0).node());
}

object_decompiler_t decompiler_for(uint32_t type) {
  for (const decompiler_row_t& row : DECOMPILERS) {
    if (row.type == type) return row.decompile;
  }
  return nullptr;
}

int decompile_paks(const decompile_request_t& request) {
  std::string target = request.folder;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  std::string refusal = folder_refusal(target, request.force);
  if (!refusal.empty()) {
    stderr_printf("ERROR: cannot decompile into %s: %s\n", request.folder.c_str(), refusal.c_str());
    return STATUS_OUTPUT;
  }

  std::vector<input_pak_t> paks(request.paks.size());
  for (size_t i = 0; i < paks.size(); i++) {
    paks[i].path = request.paks[i];
    if (!read_input(paks[i], request.jobs)) {
      stderr_printf("ERROR: nothing written to %s\n", request.folder.c_str());
      return STATUS_FAILED;
    }
  }

  // The objects are drawn and written into a temporary folder while they
  // are made, pak after pak. Where the folder's parent is missing, it is
  // made, and the folder created, only once every object is made, so that a
  // damaged pak creates nothing.
  std::error_code error;
  const fs::path parent = fs::path(target).parent_path();
  temp_folder_t temp(target);
  const bool early = parent.empty() || fs::is_directory(parent, error);
  std::string folder_problem = early ? temp.create() : std::string();
  const bool pipelined = early && folder_problem.empty();
  // File names as EXTRACT gives them, known from the trees before any object
  // is made; when their order is not the objects' order, a number in front
  // keeps PAK of the folder in the objects' order.
  std::vector<std::string> file_names;
  {
    output_names_t claimed;
    for (const input_pak_t& pak : paks) {
      const node_view_t root(pak.tree, 0);
      for (size_t i = 0; i < root.children(); i++) {
        std::string keyword, name;
        object_words(root.child(i), keyword, name);
        file_names.push_back(claimed.claim(portable_name(keyword) + "." + portable_name(name) + ".dat", "  "));
      }
      if (root.children() == 0) file_names.push_back(claimed.claim("empty.dat", "  "));
    }
    if (!std::is_sorted(file_names.begin(), file_names.end())) {
      const int digits = static_cast<int>(std::to_string(file_names.size()).size());
      for (size_t i = 0; i < file_names.size(); i++) file_names[i] = strformat("%0*zu-", digits, i + 1) + file_names[i];
    }
  }
  std::vector<object_file_t> objects;
  objects.reserve(file_names.size());
  // The object's files named, when it is made, in `folder`.
  std::string folder;
  auto name_files = [&](object_file_t& object) {
    object.file = file_names[objects.size()];
    object.sheet_count = object.text ? object.text->sheets().size() : 0;
    object.sheet_files = std::make_unique<file_slot_t[]>(object.sheet_count);
    for (size_t k = 0; k < object.sheet_count; k++) {
      object.sheet_files[k].path = folder + object.text->sheets()[k].name + ".png";
    }
  };
  std::vector<std::string> definition_paths;
  if (pipelined) folder = temp.path();
  for (const std::string& name : file_names) definition_paths.push_back(folder + name);
  // The definition files' entries are made while the tile size is found;
  // the maker then goes on with the sheets of the objects as they are made.
  // Without the temporary folder yet, it starts with the writing threads.
  const unsigned jobs = std::max(1u, request.jobs);
  file_maker_t files(objects, definition_paths);
  if (pipelined && jobs > 1) {
    run_signals_blocked_t blocked;
    files.start();
  }

  // One tile size for all: the usual size the images suggest, and never
  // smaller than the largest image.
  decompile_run_t run;
  uint32_t tile = request.tile_size;
  uint32_t largest = 0;
  std::string largest_node;
  for (const input_pak_t& pak : paks) {
    // The estimate is taken even for a given tile size: its pass finds the
    // largest image as well.
    largest_image_t pak_largest;
    const uint32_t estimate = estimate_tile_size(pak.tree, request.jobs, pak_largest);
    if (request.tile_size == 0) tile = std::max(tile, estimate);
    if (pak_largest.edge > largest) {
      largest = pak_largest.edge;
      largest_node = pak.path + ", " + node_view_t(pak.tree, pak_largest.node).describe();
    }
  }
  if (largest > MAX_TILE_SIZE) {
    stderr_printf("ERROR: cannot decompile: the image of %s is %u pixels across, more than any tile size\n",
                  largest_node.c_str(), largest);
    return STATUS_FAILED;
  }
  if (request.tile_size > MAX_TILE_SIZE) {
    stderr_printf("ERROR: cannot decompile into tiles of %u pixels: PAK reads no sheet wider than %u pixels\n",
                  request.tile_size, MAX_TILE_SIZE);
    return STATUS_OUTPUT;
  }
  if (request.tile_size != 0 && largest > request.tile_size) {
    stderr_printf("ERROR: cannot decompile into tiles of %u pixels: the image of %s is %u pixels across\n",
                  request.tile_size, largest_node.c_str(), largest);
    return STATUS_OUTPUT;
  }
  if (request.tile_size == 0) tile = std::min(std::max(tile, largest), MAX_TILE_SIZE);
  run.tile_size = tile;

  auto make = [&](const std::function<void()>& made) {
    for (uint32_t p = 0; p < paks.size(); p++) {
      run.pak = p;
      const pak_tree_t& tree = paks[p].tree;
      const node_view_t root(tree, 0);
      for (size_t i = 0; i < root.children(); i++) {
        const node_view_t node = root.child(i);
        object_decompiler_t decompile = decompiler_for(node.type());
        try {
          if (!decompile) node.fail("is a node of a type that no definition gives");
          object_file_t object;
          object.pak = p;
          object_words(node, object.keyword, object.name);
          object.text = std::make_unique<object_text_t>(run, sheet_stem(object.keyword + "_" + object.name));
          object.text->key("obj", object.keyword, node);
          decompile(*object.text, node);
          object.text->lay_out();
          name_files(object);
          objects.push_back(std::move(object));
          made();
        } catch (const decompile_error_t& e) {
          stderr_printf("ERROR: cannot decompile %s: %s\n", paks[p].path.c_str(), e.what.c_str());
          stderr_printf("ERROR: nothing written to %s\n", request.folder.c_str());
          return false;
        }
      }
      // PAK needs a definition file, even one without objects, to write a pak
      // without objects.
      if (root.children() == 0) {
        object_file_t empty;
        empty.pak = p;
        name_files(empty);
        objects.push_back(std::move(empty));
        made();
      }
    }
    return true;
  };
  const std::string pak_word = tile == 64 ? std::string("PAK") : strformat("PAK%u", tile);
  if (pipelined) {
    if (!make_and_write_objects(objects, make, files, run, paks, pak_word, jobs)) return STATUS_FAILED;
  } else {
    if (!make([] {})) return STATUS_FAILED;
    if (folder_problem.empty()) {
      if (!parent.empty()) fs::create_directories(parent, error);
      folder_problem = error ? error.message() : temp.create();
    }
    if (!folder_problem.empty()) {
      stderr_printf("ERROR: cannot write %s: %s\n", request.folder.c_str(), folder_problem.c_str());
      return STATUS_OUTPUT;
    }
    // Made already: the files get the folder's path, and the threads take
    // the objects as they are.
    folder = temp.path();
    for (object_file_t& object : objects) {
      for (size_t k = 0; k < object.sheet_count; k++) object.sheet_files[k].path = folder + object.sheet_files[k].path;
    }
    files.place_definitions_in(folder);
    const size_t count = objects.size();
    auto made_already = [count](const std::function<void()>& made) {
      for (size_t i = 0; i < count; i++) made();
      return true;
    };
    make_and_write_objects(objects, made_already, files, run, paks, pak_word, jobs);
  }
  for (const object_file_t& object : objects) {
    if (object.failure_status == STATUS_FAILED) {
      stderr_printf("ERROR: cannot decompile: %s\n", object.failure.c_str());
      stderr_printf("ERROR: nothing written to %s\n", request.folder.c_str());
      return STATUS_FAILED;
    }
    if (object.failure_status != 0) {
      stderr_printf("ERROR: cannot write %s: %s\n", request.folder.c_str(), object.failure.c_str());
      return STATUS_OUTPUT;
    }
  }
  size_t kept = 0;
  for (const object_file_t& object : objects) {
    for (const auto& [node, what] : object.kept) {
      stderr_printf("WARNING: %s: %s: %s; kept as a comment in %s\n", paks[object.pak].path.c_str(), node.c_str(),
                    printable_text(what).c_str(), object.file.c_str());
      kept++;
    }
  }

  // The Makefile: one PAK<n> per pak, of the folder when it holds one pak's
  // objects, else of each pak's files in their order.
  std::string makefile = std::string(DECOMPILE_MAKEFILE_MARK) +
                         " `make` compiles these definitions back into the pak\n"
                         "# files they came from, byte for byte.\n"
                         "PAKSMITH ?= paksmith\n\n.PHONY: all\nall:\n";
  // Two paks of one name are given back under two names, the later one numbered.
  std::unordered_set<std::string> pak_names;
  for (uint32_t p = 0; p < paks.size(); p++) {
    const std::string wanted = fs::path(paks[p].path).filename().string();
    std::string output = wanted;
    for (unsigned n = 2; !pak_names.insert(output).second; n++) {
      output = fs::path(wanted).stem().string() + "." + std::to_string(n) + fs::path(wanted).extension().string();
    }
    std::string line = "\t$(PAKSMITH) QUIET " + pak_word + " " + recipe_word(output);
    if (paks.size() == 1) {
      line += " ./";
    } else {
      for (const object_file_t& object : objects) {
        if (object.pak == p) line += " " + recipe_word(object.file);
      }
    }
    makefile += line + "\n";
  }
  if (!write_whole_file(temp.path() + "Makefile", reinterpret_cast<const uint8_t*>(makefile.data()), makefile.size())) {
    stderr_printf("ERROR: cannot write %sMakefile: %s\n", request.folder.c_str(), error_text(errno).c_str());
    return STATUS_OUTPUT;
  }
  const std::string problem = temp.commit();
  if (!problem.empty()) {
    stderr_printf("ERROR: cannot write %s: %s\n", request.folder.c_str(), problem.c_str());
    return STATUS_OUTPUT;
  }
  const size_t count = static_cast<size_t>(std::count_if(objects.begin(), objects.end(), [](const object_file_t& o) { return o.text != nullptr; }));
  printf("decompiled %zu objects into %s; %s compiles them back\n", count, request.folder.c_str(),
         pak_word.c_str());
  if (kept > 0) {
    stderr_printf("WARNING: %zu stored values no key gives are kept as comments\n", kept);
    return DECOMPILE_STATUS_KEPT_VALUES;
  }
  return 0;
}

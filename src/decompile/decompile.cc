// decompile/: DECOMPILE: pak files back into definition files, sheets and a Makefile.

#include "decompile/decompile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <unordered_set>

#include "decompile/object_keys.h"
#include "compile/output_names.h"
#include "images/image_encoding.h"
#include "images/img_node.h"
#include "images/png_reader.h"
#include "images/png_writer.h"
#include "images/tile_estimate.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"
#include "nodes/pak_reader.h"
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

// One object's definition file, and what writing it and its sheets gave.
struct object_file_t {
  uint32_t pak = 0;
  std::string keyword;
  std::string name;
  std::string file;
  std::unique_ptr<object_text_t> text;  // null for the empty file of a pak without objects
  // Set by the thread that writes it: what stops the run (with its exit
  // status), and the values kept as comments, as (node, what) pairs.
  std::string failure;
  int failure_status = 0;
  std::vector<std::pair<std::string, std::string>> kept;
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
    if (!pak.reader.open(pak.path, jobs)) {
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

// The RGB of every code, chosen so that PAK converts it back to the code:
// plain colours widened, special ones as their table entries. A plain colour
// whose widened RGB is the transparent colour or a special one gets other low
// bits. Codes PAK never writes get 0xFF00FF, which the check of the tile finds.
const std::vector<uint32_t>& code_colours() {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(65536, UNKNOWN_SPECIAL_RGB);
    for (uint32_t code = 0; code < 0x8000; code++) {
      uint32_t rgb = code_to_rgb(static_cast<uint16_t>(code));
      for (uint32_t low = 0; low < 512 && (rgb == TRANSPARENT_COLOUR || convert_colour(rgb) != code); low++) {
        uint32_t r = (code >> 10 & 31) << 3 | (low >> 6 & 7), g = (code >> 5 & 31) << 3 | (low >> 3 & 7),
                 b = (code & 31) << 3 | (low & 7);
        rgb = r << 16 | g << 8 | b;
      }
      t[code] = rgb;
    }
    for (int i = 0; i < SPECIAL_COLOUR_COUNT; i++) t[0x8000u + static_cast<uint32_t>(i)] = SPECIAL_COLOURS[i];
    return t;
  }();
  return table;
}

// Draws one sheet, checks that every tile encodes back to its IMG node and
// writes the PNG. Sets the images' problems; returns what stops the run.
std::string draw_sheet(const sheet_plan_t& sheet, std::vector<placed_image_t>& images, uint32_t tile,
                       const std::vector<input_pak_t>& paks, const std::string& folder) {
  const uint32_t t = tile;
  const uint32_t width = sheet.columns * t, height = sheet.rows * t;
  // Kept per thread: a sheet takes megabytes, and the threads draw thousands.
  thread_local std::vector<uint8_t> pixels;
  const size_t row_bytes = size_t(width) * 3;
  pixels.resize(row_bytes * height);
  for (size_t i = 0; i < row_bytes; i += 3) {
    pixels[i] = TRANSPARENT_COLOUR >> 16;
    pixels[i + 1] = TRANSPARENT_COLOUR >> 8 & 0xFF;
    pixels[i + 2] = TRANSPARENT_COLOUR & 0xFF;
  }
  for (uint32_t y = 1; y < height; y++) memcpy(pixels.data() + y * row_bytes, pixels.data(), row_bytes);
  const std::vector<uint32_t>& colours = code_colours();
  decoded_image_t image;
  thread_local std::vector<uint16_t> stored;
  for (uint32_t index : sheet.images) {
    placed_image_t& placed = images[index];
    const pak_tree_node_t& node = paks[placed.pak].tree.nodes[placed.node];
    // The runs are painted straight onto the sheet, each checked as it is read.
    std::string problem = read_image_words(node.data, node.size, image, stored);
    uint8_t* box = pixels.data() + (size_t(placed.row * t + uint32_t(placed.top)) * width +
                                    placed.column * t + uint32_t(placed.left)) * 3;
    if (problem.empty() && image.h > 0) {
      problem = read_runs(stored.data(), stored.size(), image.w, image.h,
                          [&](uint32_t y, uint32_t x, const uint16_t* codes, uint32_t n) {
                            if (placed.blank) return;
                            uint8_t* to = box + (size_t(y) * width + x) * 3;
                            for (uint32_t k = 0; k < n; k++, to += 3) {
                              const uint32_t rgb = colours[codes[k]];
                              to[0] = static_cast<uint8_t>(rgb >> 16);
                              to[1] = static_cast<uint8_t>(rgb >> 8);
                              to[2] = static_cast<uint8_t>(rgb);
                            }
                          });
    }
    if (!problem.empty()) return node_view_t(paks[placed.pak].tree, placed.node).describe() + ": " + problem;
  }
  // Each tile is encoded as PAK encodes it and compared with its node.
  tile_encoder_t encoder;
  word_collector_t words;
  const sheet_view_t view{pixels.data(), width, height};
  for (uint32_t index : sheet.images) {
    placed_image_t& placed = images[index];
    const pak_tree_node_t& node = paks[placed.pak].tree.nodes[placed.node];
    decoded_image_t head;
    read_image_head(node.data, node.size, head);
    encoded_image_t encoded;
    words.clear();
    encoder.encode(view, placed.column * t, placed.row * t, t, encoded, words);
    const size_t head_size = img_node::layout().size();
    const size_t stored_words = (node.size - head_size) / 2;
    bool same = static_cast<uint16_t>(encoded.x + placed.x_offset) == static_cast<uint16_t>(head.x) &&
                static_cast<uint16_t>(encoded.y + placed.y_offset) == static_cast<uint16_t>(head.y) &&
                encoded.w == head.w && encoded.h == head.h && encoded.word_count == stored_words;
    for (size_t k = 0; same && k < stored_words; k++) {
      same = words.data()[k] == static_cast<uint16_t>(node.data[head_size + 2 * k] | node.data[head_size + 2 * k + 1] << 8);
    }
    if (!same) {
      placed.problem = "its image does not encode back to the same rows (colours or runs no sheet gives)";
    }
  }
  png_picture_t picture;
  picture.width = width;
  picture.height = height;
  picture.keyed = true;
  picture.key = TRANSPARENT_COLOUR;
  picture.level_one = true;
  picture.pixels = pixels.data();
  std::string problem = write_png(folder + sheet.name + ".png", picture);
  if (!problem.empty()) return strformat("cannot write %s.png: %s", sheet.name.c_str(), problem.c_str());
  return std::string();
}

bool write_text_file(const std::string& path, const std::string& text);

// Draws an object's sheets and writes them and its definition file, with a
// comment beside each image key whose tile does not encode back to its node.
void write_object(object_file_t& object, decompile_run_t& run, const std::vector<input_pak_t>& paks,
                  const std::string& folder, const std::string& pak_word) {
  std::string text;
  if (!object.text) {
    text = strformat("# %s holds no objects; %s of this file gives it back.\n",
                     printable_text(paks[object.pak].path).c_str(), pak_word.c_str());
  } else {
    for (const sheet_plan_t& sheet : object.text->sheets()) {
      try {
        object.failure = draw_sheet(sheet, object.text->images(), run.tile_size, paks, folder);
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
  if (!write_text_file(folder + object.file, text)) {
    object.failure = strformat("cannot write %s: %s", object.file.c_str(), error_text(errno).c_str());
    object.failure_status = STATUS_OUTPUT;
  }
}

// Writes every object on up to `jobs` threads: the objects are independent,
// and each thread only fills in its objects' results.
void write_objects(std::vector<object_file_t>& objects, decompile_run_t& run, const std::vector<input_pak_t>& paks,
                   const std::string& folder, const std::string& pak_word, unsigned jobs) {
  // The objects with the most pixels first, so that no large one is left to
  // one thread at the end.
  std::vector<uint64_t> pixels(objects.size(), 0);
  for (size_t i = 0; i < objects.size(); i++) {
    if (!objects[i].text) continue;
    for (const sheet_plan_t& sheet : objects[i].text->sheets()) pixels[i] += uint64_t(sheet.rows) * sheet.columns;
  }
  std::vector<size_t> order(objects.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pixels[a] > pixels[b]; });
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < order.size();) write_object(objects[order[i]], run, paks, folder, pak_word);
  };
  std::vector<std::thread> pool;
  {
    // The workers take none of the signals that end a run.
    run_signals_blocked_t blocked;
    for (unsigned k = 1; k < jobs && k < objects.size(); k++) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  work();
  for (std::thread& thread : pool) thread.join();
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

bool write_text_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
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

  // One tile size for all: the usual size the images suggest, and never
  // smaller than the largest image.
  decompile_run_t run;
  uint32_t tile = request.tile_size;
  uint32_t largest = 0;
  std::string largest_node;
  for (const input_pak_t& pak : paks) {
    if (request.tile_size == 0) tile = std::max(tile, estimate_tile_size(pak.tree, request.jobs));
    for (size_t n = 0; n < pak.tree.nodes.size(); n++) {
      if (pak.tree.nodes[n].type != node_type::IMG) continue;
      decoded_image_t head;
      if (!read_image_head(pak.tree.nodes[n].data, pak.tree.nodes[n].size, head)) continue;
      if (std::max(head.w, head.h) > largest) {
        largest = std::max(head.w, head.h);
        largest_node = pak.path + ", " + node_view_t(pak.tree, static_cast<uint32_t>(n)).describe();
      }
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

  // The objects, pak after pak.
  std::vector<object_file_t> objects;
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
        object.keyword = obj_writer_t::writer_by_type(node.type())->get_type_name();
        object.name = object_name(node);
        if (object.name.empty()) object.name = strformat("p%zu", node.node().offset);
        object.text = std::make_unique<object_text_t>(run, sheet_stem(object.keyword + "_" + object.name));
        object.text->key("obj", object.keyword, node);
        decompile(*object.text, node);
        object.text->lay_out();
        objects.push_back(std::move(object));
      } catch (const decompile_error_t& e) {
        stderr_printf("ERROR: cannot decompile %s: %s\n", paks[p].path.c_str(), e.what.c_str());
        stderr_printf("ERROR: nothing written to %s\n", request.folder.c_str());
        return STATUS_FAILED;
      }
    }
    // PAK needs a definition file, even one without objects, to write a pak
    // without objects.
    if (root.children() == 0) {
      object_file_t empty;
      empty.pak = p;
      objects.push_back(std::move(empty));
    }
  }

  // File names as EXTRACT gives them; when their order is not the objects'
  // order, a number in front keeps PAK of the folder in the objects' order.
  output_names_t claimed;
  std::vector<std::string> names;
  for (object_file_t& object : objects) {
    const std::string wanted = object.text ? portable_name(object.keyword) + "." + portable_name(object.name) + ".dat"
                                           : std::string("empty.dat");
    names.push_back(claimed.claim(wanted, "  "));
  }
  const bool sorted = std::is_sorted(names.begin(), names.end());
  const int digits = static_cast<int>(std::to_string(objects.size()).size());
  for (size_t i = 0; i < objects.size(); i++) {
    objects[i].file = sorted ? names[i] : strformat("%0*zu-", digits, i + 1) + names[i];
  }

  std::error_code error;
  const fs::path parent = fs::path(target).parent_path();
  if (!parent.empty()) fs::create_directories(parent, error);
  temp_folder_t temp(target);
  std::string problem = error ? error.message() : temp.create();
  if (!problem.empty()) {
    stderr_printf("ERROR: cannot write %s: %s\n", request.folder.c_str(), problem.c_str());
    return STATUS_OUTPUT;
  }
  const std::string pak_word = tile == 64 ? std::string("PAK") : strformat("PAK%u", tile);
  write_objects(objects, run, paks, temp.path(), pak_word, std::max(1u, request.jobs));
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
  if (!write_text_file(temp.path() + "Makefile", makefile)) {
    stderr_printf("ERROR: cannot write %sMakefile: %s\n", request.folder.c_str(), error_text(errno).c_str());
    return STATUS_OUTPUT;
  }
  problem = temp.commit();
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

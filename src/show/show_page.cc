// show/: SHOW: the web page of the objects of pak files and their images.

#include "show/show_page.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <thread>

#include "nodes/field_text.h"
#include "images/image_decoder.h"
#include "images/image_strip.h"
#include "images/tile_estimate.h"
#include "images/png_writer.h"
#include "nodes/pak_format.h"
#include "nodes/xref_writer.h"
#include "nodes/node_layout.h"
#include "nodes/obj_writer.h"
#include "platform/files.h"
#include "platform/text.h"
#include "utils/strformat.h"
#include "writers/building_writer.h"
#include "writers/groundobj_writer.h"
#include "writers/tile_writer.h"
#include "writers/way_images.h"
#include "writers/writer_helpers.h"

namespace {

using node_type::IMG;
using node_type::IMG1;
using node_type::IMG2;
using node_type::TEXT;
using node_type::XREF;

constexpr const char PICTURE_FOLDER[] = "img";
// The pictures are spread over this many folders in img/, object by object
// in turn: thousands of files created at once in one folder queue on its lock.
constexpr size_t PICTURE_SUBFOLDERS = 64;
// Parts nested deeper are not shown: no object has more than a few levels,
// and a damaged or hostile file may have hundreds of thousands.
constexpr int MAX_SHOWN_DEPTH = 32;

// Sections out of view are neither laid out nor painted until scrolled to
// (content-visibility): the page of a large pack holds thousands of objects
// and took half a minute to come up in a browser with them all laid out.
const char STYLESHEET[] = R"(body{font:14px/1.4 sans-serif;margin:0;color:#222;background:#f6f6f4}
main{padding:0 1em 2em}
[hidden]{display:none !important}
.bar{position:sticky;top:0;z-index:2;background:#33372f;color:#eee;padding:.5em 1em;display:flex;gap:1.5em;align-items:center;flex-wrap:wrap}
.bar input[type=search]{font:inherit;padding:.2em .4em;min-width:16em}
.legend i{display:inline-block;width:.9em;height:.9em;margin:0 .3em 0 .8em;vertical-align:-.1em}
.legend .player{background:#ff00ff}.legend .other{background:#00e5ff}
#marks{position:absolute;left:-100em}
#marks:focus-visible ~ .bar label[for=marks]{outline:2px solid #fc0}
#marks:checked ~ .bar label[for=marks]::before{content:"\2713 "}
header.pak{border-bottom:2px solid #33372f;margin-top:1.5em}
header.pak h1{margin:.2em 0;font-size:1.5em}
.facts{margin:.2em 0 .6em;color:#555}
.toc ul{margin:.3em 0;padding-left:1.2em}
.toc summary{cursor:pointer}
.toc details{display:inline}
.toc details[open]{display:block}
.toc a{color:#2a5db0}
section.obj{background:#fff;border:1px solid #ccc;border-radius:4px;margin:1em 0;padding:.4em .8em;content-visibility:auto;contain-intrinsic-size:auto 500px}
section.obj h2{font-size:1.15em;margin:.3em 0}
.kw{font-family:monospace;background:#e8eadf;border-radius:3px;padding:0 .3em;margin-right:.4em}
.copyright,.text{margin:.2em 0;color:#555}
.part{border-left:3px solid #dde;margin:.6em 0 .6em .2em;padding-left:.8em}
.part h3{font-size:1em;margin:.3em 0}
.list h4,.row .label{font-size:.9em;font-weight:normal;color:#444;margin:.4em 0 .2em}
.row{display:flex;gap:.6em;align-items:flex-start}
.row .label{min-width:3.5em}
.cells{display:flex;flex-wrap:wrap;gap:6px}
figure.cell{margin:0;font-size:11px;color:#555;text-align:center;width:max(var(--tile),48px)}
.sq{position:relative;overflow:hidden;width:var(--tile);height:var(--tile);outline:1px solid #bbb;background-color:#fff;background-image:linear-gradient(45deg,#d8d8d8 25%,transparent 25%,transparent 75%,#d8d8d8 75%),linear-gradient(45deg,#d8d8d8 25%,transparent 25%,transparent 75%,#d8d8d8 75%);background-size:16px 16px;background-position:0 0,8px 8px}
.sq img,.standing img{position:absolute;object-fit:none;image-rendering:pixelated}
.empty .sq{background:#eee}
.cut figcaption{color:#b00}
img.mark{display:none}
#marks:checked ~ main img.mark{display:block}
#marks:checked ~ main img.drawn{opacity:.35}
table.fields{border-collapse:collapse;margin:.3em 0;font-size:.95em}
.fields th{text-align:left;font-weight:normal;color:#555;padding:0 1em 0 0;font-family:monospace}
.fields td{padding:0 1em 0 0}
.fields .stored{color:#777}
.ground{position:relative;background:#e3e8d6;outline:1px solid #bbb;margin:.2em 0 .6em}
.standing{position:absolute;width:var(--tile);height:var(--tile)}
ul.refs{margin:.4em 0;padding-left:1.2em}
.refs .missing{color:#b00}
.refs .flag{color:#777;font-size:.9em}
)";

const char FILTER_SCRIPT[] = R"(<script>
(function () {
  var box = document.getElementById("filter");
  box.hidden = false;
  box.addEventListener("input", function () {
    var words = box.value.toLowerCase().trim();
    document.querySelectorAll("section.obj").forEach(function (s) {
      s.hidden = words !== "" && s.dataset.filter.indexOf(words) < 0;
    });
  });
})();
</script>
)";

std::string escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
  }
  return out;
}

// The type's characters in file order up to a zero byte: "WAY", "VHCL".
std::string type_chars(uint32_t type) {
  std::string s;
  for (int i = 0; i < 4; i++) {
    char c = static_cast<char>(type >> (8 * i));
    if (!c) break;
    s += c;
  }
  return s;
}

std::string keyword(uint32_t type) {
  obj_writer_t* writer = obj_writer_t::writer_by_type(type);
  return writer ? writer->get_type_name() : "unknown " + type_chars(type);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// The head of IMG data; data too short to hold one counts as an empty image
// (its decoding reports it).
decoded_image_t read_head(const pak_tree_node_t& node) {
  decoded_image_t head;
  if (!read_image_head(node.data, node.size, head)) head.flag = 1;
  return head;
}

// The IMG nodes below `index` (at `depth`) that the page shows, in file order.
void collect_images(const pak_tree_t& tree, uint32_t index, std::vector<uint32_t>& images, int depth = 0) {
  if (depth > MAX_SHOWN_DEPTH + 1) return;
  for (uint32_t child : tree.nodes[index].children) {
    if (tree.nodes[child].type == IMG) {
      images.push_back(child);
    } else {
      collect_images(tree, child, images, depth + 1);
    }
  }
}

// What an image list of an object stands for, named by the keys its
// images came from: a heading (the key's pattern), the labels of the rows
// of an IMG2, and each entry's key. The writers fix the order of the lists;
// where a writer's list holds only the images given (a bridge's front
// pieces), entries keep their numbers.
struct list_naming_t {
  std::string heading;
  std::function<std::string(size_t)> row;
  std::function<std::string(size_t row, size_t k)> entry;
};

// What naming a list needs to know of its object.
struct naming_context_t {
  uint32_t owner = 0;  // the node type
  int number = 0;      // of the list, from 1
  int lists = 0;       // the object's image lists
  int depth = 1;       // 1 for an object, more for a part
  bool moving = false;             // GOBJ: the object moves, its rows are directions
  std::vector<std::string> goods;  // VHCL: the good of each freight image set
  std::string tile;                // TILE: "[layout][row][column]" of the tile, or ""
};

std::string numbered(const char* word, size_t n) { return markup("%s %zu", word, n); }

std::string direction(size_t k) { return k < 8 ? DIRECTION_NAMES[k] : numbered("direction", k); }

std::string connection(size_t k) { return k < 26 ? WAY_DIRECTION_NAMES[k] : markup("%zu", k); }
std::string slope(size_t k) { return k < 4 ? markup("%d", WAY_SLOPE_INDICES[k]) : markup("%zu", k); }
std::string diagonal(size_t k) { return k < 4 ? connection(static_cast<size_t>(WAY_SLOPE_INDICES[k])) : markup("%zu", k); }

// A list of one key per entry: "<prefix>[<word of k>]<suffix>".
list_naming_t keyed(const std::string& prefix, const char* placeholder, std::string (*word)(size_t),
                    const std::string& suffix = std::string()) {
  return {prefix + "[" + placeholder + "]" + suffix, nullptr,
          [prefix, word, suffix](size_t, size_t k) { return prefix + "[" + word(k) + "]" + suffix; }};
}

std::string number_word(size_t k) { return markup("%zu", k); }

// The three lists of a way layer: connections, slopes, diagonals.
list_naming_t way_list(const std::string& prefix, int kind, const std::string& season) {
  if (kind == 0) return keyed(prefix + "image", "<connection>", connection, season);
  if (kind == 1) return keyed(prefix + "imageup", "<slope>", slope, season);
  return keyed(prefix + "diagonal", "<diagonal>", diagonal, season);
}

const char* const BRIDGE_PIECES[] = {"image[ns]", "image[ew]", "start[n]", "start[s]", "start[e]", "start[w]",
                                     "ramp[n]",   "ramp[s]",   "ramp[e]",  "ramp[w]",  "pillar[s]", "pillar[w]"};
const char* const PORTALS[] = {"n", "s", "e", "w", "nl", "sl", "el", "wl", "nr", "sr", "er", "wr", "nm", "sm", "em", "wm"};
const char* const CROSSING_LISTS[] = {"openimage[ns]",   "openimage[ew]",   "front_openimage[ns]",   "front_openimage[ew]",
                                      "closedimage[ns]", "closedimage[ew]", "front_closedimage[ns]", "front_closedimage[ew]"};

// The text of an XREF node's name.
std::string xref_name(const pak_tree_node_t& node) {
  size_t n = 0;
  while (xref_node::NAME + n < node.size && node.data[xref_node::NAME + n]) n++;
  return xref_node::NAME < node.size ? std::string(reinterpret_cast<const char*>(node.data + xref_node::NAME), n)
                                     : std::string();
}

// A vehicle's goods of its freight image sets: the GOOD references behind its
// freight images (an IMG2), without the last, which repeats the freight.
std::vector<std::string> freight_image_goods(const pak_tree_t& tree, const pak_tree_node_t& vehicle) {
  std::vector<std::string> goods;
  int lists = 0;
  bool sets = false;
  for (uint32_t child : vehicle.children) {
    const pak_tree_node_t& n = tree.nodes[child];
    if (n.type == IMG1 || n.type == IMG2) {
      lists++;
      if (lists == 2) sets = n.type == IMG2;
      continue;
    }
    int64_t type = 0;
    if (lists >= 2 && n.type == XREF && read_field(n.data, n.size, xref_node::TYPE, type) &&
        static_cast<uint32_t>(type) == node_type::GOOD) {
      goods.push_back(xref_name(n));
    }
  }
  if (!sets || goods.empty()) return {};
  goods.pop_back();
  return goods;
}

// "[<layout>][<row>][<column>]" of tile `index` of a building of `x` by `y`
// tiles: layout by layout, y rows of x columns in even layouts, x rows of y
// in odd ones.
std::string tile_place(int64_t index, int64_t x, int64_t y, int64_t layouts) {
  for (int64_t r = 0; r < layouts; r++) {
    const int64_t rows = r % 2 == 0 ? y : x, columns = r % 2 == 0 ? x : y;
    if (index < rows * columns) {
      return markup("[%lld][%lld][%lld]", static_cast<long long>(r), static_cast<long long>(index / columns),
                    static_cast<long long>(index % columns));
    }
    index -= rows * columns;
  }
  return std::string();
}

list_naming_t list_naming(const naming_context_t& c) {
  list_naming_t n;
  const int i = c.number - 1;
  switch (c.owner) {
  case node_type::VHCL:
    if (c.number == 1) n = keyed("emptyimage", "<dir>", direction);
    if (c.number == 2 && c.goods.empty()) n = keyed("freightimage", "<dir>", direction);
    if (c.number == 2 && !c.goods.empty()) {
      std::vector<std::string> goods = c.goods;
      n = {"freightimage[<i>][<dir>], set i showing good freightimagetype[<i>]", direction,
           [goods](size_t r, size_t k) {
             std::string key = markup("freightimage[%zu][%s]", k, direction(r).c_str());
             return k < goods.size() ? key + " " + goods[k] : key;
           }};
    }
    break;
  case node_type::CCAR:
  case node_type::PASS:
    if (c.number == 1) n = keyed("image", "<dir>", direction);
    break;
  case node_type::TREE:
    if (c.number == 1) {
      n = {"image[<stage>][<season>]", [](size_t r) { return numbered("stage", r); },
           [](size_t r, size_t k) { return markup("image[%zu][%zu]", r, k); }};
    }
    break;
  case node_type::GOBJ:
    if (c.number == 1 && c.moving) {
      n = {"image[<dir>][<season>]", direction,
           [](size_t r, size_t k) { return markup("image[%s][%zu]", direction(r).c_str(), k); }};
    } else if (c.number == 1) {
      n = {"image[<set>][<season>]", [](size_t r) { return numbered("set", r); },
           [](size_t r, size_t k) { return markup("image[%zu][%zu]", r, k); }};
    }
    break;
  case node_type::GRND:
    if (c.number == 1) {
      n = {"image[<set>][<n>]", [](size_t r) { return numbered("set", r); },
           [](size_t r, size_t k) { return markup("image[%zu][%zu]", r, k); }};
    }
    break;
  case node_type::MENU:
  case node_type::SYMB:
  case node_type::FIEL:
  case node_type::SMOK:
  case node_type::MISC:
  case node_type::SIGN:
    if (c.number == 1) n = keyed("image", "<n>", number_word);
    break;
  case node_type::CURS:
    // A cursor object's images, or the cursor and icon part of another object.
    if (c.number == 1 && c.depth == 1) n = keyed("image", "<n>", number_word);
    if (c.number == 1 && c.depth > 1) {
      n = {"cursor, icon", nullptr, [](size_t, size_t k) { return std::string(k == 0 ? "cursor" : k == 1 ? "icon" : "?"); }};
    }
    break;
  case node_type::WAY: {
    // Per layer (back, then front) and season: connections, slopes, diagonals.
    const int seasons = c.lists / 6;
    if (seasons < 1 || c.lists % 6 != 0 || i >= c.lists) break;
    const int layer = i / (3 * seasons), season = (i / 3) % seasons;
    const std::string suffix = seasons > 1 ? markup("[%d]", season) : std::string();
    n = way_list(layer == 0 ? "" : "front", i % 3, suffix);
    break;
  }
  case node_type::WYOB: {
    static const char* const PREFIXES[] = {"front", "back"};
    if (i < 6) n = way_list(PREFIXES[i % 2], i / 2, std::string());
    break;
  }
  case node_type::BRDG: {
    // Per season: the back pieces, then the front pieces given.
    const int seasons = c.lists / 2;
    const std::string suffix = seasons > 1 ? markup("[%d]", i / 2) : std::string();
    if (i % 2 == 0) {
      n = {"back pieces" + suffix, nullptr, [suffix](size_t, size_t k) {
             return k < 12 ? std::string("back") + BRIDGE_PIECES[k] + suffix : markup("%zu", k);
           }};
    } else {
      n = {"front pieces given" + suffix + ", in the order image[ns], image[ew], start[n], ..., ramp[w]", nullptr,
           nullptr};
    }
    break;
  }
  case node_type::TUNL: {
    // Per season: back, then front; season 0 keys may leave the season out.
    const int season = i / 2;
    const std::string layer = i % 2 == 0 ? "backimage" : "frontimage";
    const std::string suffix = season > 0 ? markup("[%d]", season) : std::string();
    n = {layer + "[<portal>]" + suffix, nullptr, [layer, suffix](size_t, size_t k) {
           return k < 16 ? layer + "[" + PORTALS[k] + "]" + suffix : markup("%zu", k);
         }};
    break;
  }
  case node_type::CRSS:
    if (i < 8) {
      const std::string base = CROSSING_LISTS[i];
      n = {base + "[<frame>]", nullptr, [base](size_t, size_t k) { return markup("%s[%zu]", base.c_str(), k); }};
    }
    break;
  case node_type::TILE: {
    const int s = i / 2;
    const std::string side = i % 2 == 0 ? "backimage" : "frontimage";
    const std::string tile = c.tile.empty() ? std::string("[<layout>][<row>][<column>]") : c.tile;
    n = {markup("%s%s[<height>][<phase>][%d]", side.c_str(), tile.c_str(), s),
         [](size_t r) { return numbered("height", r); },
         [side, tile, s](size_t r, size_t k) { return markup("%s%s[%zu][%zu][%d]", side.c_str(), tile.c_str(), r, k, s); }};
    break;
  }
  default:
    break;
  }
  return n;
}

// Where one image is drawn: its picture file and square, or nothing.
// An image that is drawn lies on picture `picture` of group `group`; the
// marks picture beside it shows its special colours, when it has any.
struct image_place_t {
  static constexpr uint32_t NOT_DRAWN = UINT32_MAX;
  uint32_t group = NOT_DRAWN;
  uint32_t picture = 0;
  strip_cell_t cell;
};

// One object of the page: its images in file order and its section.
struct object_job_t {
  size_t pak = 0;
  uint32_t object = 0;
  std::vector<uint32_t> images;
  std::string section;  // the object's part of index.html
  std::string problem;  // the first image that cannot be decoded, or a write failure
  bool problem_in_pak = false;
};

// Objects that follow one another in a pak and share pictures: their images
// in file order, packed into as many pictures as they need. Few files of
// many images each are far quicker to write than one or two per object.
struct picture_group_t {
  size_t first = 0;  // the first object's job
  size_t end = 0;    // one past the last object's job
  // The start of its pictures' file names below the page folder, the
  // subfolder and the first object: "img/07/p0-n1234".
  std::string name;
};

// A group takes further objects until it holds this many images; most fit
// on one picture of 16 x 16 tile squares.
constexpr size_t GROUP_IMAGES = 64;

// index.html, written piece by piece; the first failure is kept and thrown
// by close().
class page_file_t {
public:
  explicit page_file_t(const std::string& name) : path(name), file(fopen(name.c_str(), "wb")) {
    if (!file) throw show_error_t{"", strformat("cannot create %s: %s", path.c_str(), error_text(errno).c_str())};
  }
  ~page_file_t() {
    if (file) fclose(file);
  }
  page_file_t(const page_file_t&) = delete;
  page_file_t& operator=(const page_file_t&) = delete;

  void write(const std::string& text) {
    if (error == 0 && fwrite(text.data(), 1, text.size(), file) != text.size()) error = errno ? errno : EIO;
  }
  void close() {
    if (fflush(file) != 0 && error == 0) error = errno;
    if (fclose(file) != 0 && error == 0) error = errno;
    file = nullptr;
    if (error != 0) throw show_error_t{"", strformat("cannot write %s: %s", path.c_str(), error_text(error).c_str())};
  }

private:
  std::string path;
  FILE* file;
  int error = 0;
};

std::string anchor(size_t pak, uint32_t node) { return markup("p%zu-n%u", pak, node); }

class page_t {
public:
  page_t(const std::vector<std::unique_ptr<shown_pak_t>>& shown, const std::string& out, uint32_t tile_size,
         unsigned jobs)
      : paks(shown), folder(out), tile_given(tile_size != 0), threads(std::max(1u, jobs)) {
    for (const auto& pak : paks) {
      tile_sizes.push_back(tile_given ? tile_size : estimate_tile_size(pak->tree, threads));
      places.emplace_back(pak->tree.nodes.size());
    }
  }

  void write() {
    for (size_t p = 0; p < paks.size(); p++) {
      if (tile_sizes[p] > image_strip_t::MAX_TILE_SIZE) {
        throw show_error_t{"",
                           strformat("cannot show %s: its images need tiles of %u pixels; at most %u can be shown",
                                     paks[p]->path.c_str(), tile_sizes[p], image_strip_t::MAX_TILE_SIZE),
                           1};
      }
    }
    make_page_folder(folder + PICTURE_FOLDER);
    // References link to named nodes anywhere in the page, so every name
    // is known before the first section is made.
    for (size_t p = 0; p < paks.size(); p++) register_names(p, 0);
    std::vector<object_job_t> jobs = object_jobs();
    page_file_t index(folder + "index.html");
    draw_and_write(jobs, index);
    index.close();
    for (const object_job_t& job : jobs) {
      if (job.problem.empty()) continue;
      if (job.problem_in_pak) throw show_error_t{paks[job.pak]->path, job.problem, 1};
      throw show_error_t{"", job.problem, 3};
    }
    write_file(SHOW_STYLESHEET, STYLESHEET);
  }

private:
  void make_page_folder(const std::string& path) {
    if (!make_folder(path) && errno != EEXIST) {
      throw show_error_t{"", strformat("cannot create %s: %s", path.c_str(), error_text(errno).c_str())};
    }
  }

  void write_file(const char* name, const std::string& text) {
    page_file_t file(folder + name);
    file.write(text);
    file.close();
  }

  // Every object of every pak in page order.
  std::vector<object_job_t> object_jobs() const {
    std::vector<object_job_t> jobs;
    for (size_t p = 0; p < paks.size(); p++) {
      const pak_tree_t& tree = paks[p]->tree;
      for (uint32_t object : tree.root().children) {
        object_job_t job;
        job.pak = p;
        job.object = object;
        collect_images(tree, object, job.images);
        jobs.push_back(std::move(job));
      }
    }
    return jobs;
  }

  // The objects in groups of GROUP_IMAGES images or more (fewer at the end of
  // a pak); the groups' pictures go into the subfolders in turn.
  void make_picture_groups(const std::vector<object_job_t>& jobs) {
    groups.clear();
    size_t images = 0;
    for (size_t j = 0; j < jobs.size(); j++) {
      if (groups.empty() || images >= GROUP_IMAGES || jobs[j].pak != jobs[groups.back().first].pak) {
        picture_group_t group;
        group.first = j;
        const std::string subfolder = markup("%s/%02zu", PICTURE_FOLDER, groups.size() % PICTURE_SUBFOLDERS);
        if (groups.size() < PICTURE_SUBFOLDERS) make_page_folder(folder + subfolder);
        group.name = subfolder + "/" + anchor(jobs[j].pak, jobs[j].object);
        groups.push_back(std::move(group));
        images = 0;
      }
      groups.back().end = j + 1;
      images += jobs[j].images.size();
    }
  }

  // Draws the groups' pictures and makes their objects' sections, the
  // groups spread over the threads, while this thread writes the page in
  // order: it writes each section as soon as its group is done, and draws
  // the next groups itself while the one it waits for is not. A group's
  // work touches only its own objects and the places of their images. The
  // problems are left in the jobs.
  void draw_and_write(std::vector<object_job_t>& jobs, page_file_t& out) {
    make_picture_groups(jobs);
    std::vector<std::atomic<bool>> done(groups.size());
    std::atomic<size_t> next{0};
    auto do_next = [&] {
      const size_t g = next++;
      if (g >= groups.size()) return false;
      do_group(g, jobs);
      done[g].store(true, std::memory_order_release);
      done[g].notify_all();
      return true;
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads && t < groups.size(); t++) {
      pool.emplace_back([&] {
        while (do_next()) {
        }
      });
    }
    out.write(page_head());
    size_t g = 0;
    for (size_t p = 0; p < paks.size(); p++) {
      out.write(pak_head(p));
      for (; g < groups.size() && jobs[groups[g].first].pak == p; g++) {
        while (!done[g].load(std::memory_order_acquire)) {
          if (!do_next()) done[g].wait(false, std::memory_order_acquire);
        }
        for (size_t j = groups[g].first; j < groups[g].end; j++) {
          out.write(jobs[j].section);
          std::string().swap(jobs[j].section);
        }
      }
      out.write("</div>\n");
    }
    out.write(std::string("</main>\n") + FILTER_SCRIPT + "</body>\n</html>\n");
    for (std::thread& t : pool) t.join();
  }

  // Draws a group's pictures, then makes its objects' sections, which name
  // the pictures; a group with a problem makes none, as no page is written.
  void do_group(size_t g, std::vector<object_job_t>& jobs) {
    const picture_group_t& group = groups[g];
    if (!draw_pictures(g, jobs)) return;
    for (size_t j = group.first; j < group.end; j++) node_section(jobs[j].section, jobs[j].pak, jobs[j].object, 1);
  }

  // False when an image cannot be decoded or a picture not written; the
  // problem is then left in the object's job.
  bool draw_pictures(size_t g, std::vector<object_job_t>& jobs) {
    const picture_group_t& group = groups[g];
    const size_t pak = jobs[group.first].pak;
    const pak_tree_t& tree = paks[pak]->tree;
    const uint32_t tile = tile_sizes[pak];
    std::vector<image_place_t>& place = places[pak];
    // Kept per thread: a picture takes megabytes, and fresh ones each time
    // cost page faults.
    thread_local image_strip_t picture(tile);
    thread_local strip_picture_t pixels;
    thread_local std::vector<uint16_t> words;
    if (picture.tile_size() != tile) picture = image_strip_t(tile);
    picture.clear();
    std::vector<uint32_t> on_picture;
    uint32_t pictures = 0;
    // Writes the picture filled so far and starts the next one.
    auto finish_picture = [&](object_job_t& job) {
      if (picture.empty()) return true;
      for (uint32_t image : on_picture) {
        place[image].group = static_cast<uint32_t>(g);
        place[image].picture = pictures;
      }
      const std::string name = markup("%s-%u", group.name.c_str(), pictures++);
      picture.picture(pixels);
      bool saved = save(job, name + ".png", picture.drawn_rows(pixels));
      if (saved && picture.has_marks()) saved = save(job, name + "m.png", picture.marks_rows());
      picture.clear();
      on_picture.clear();
      return saved;
    };
    for (size_t j = group.first; j < group.end; j++) {
      object_job_t& job = jobs[j];
      for (uint32_t image : job.images) {
        const pak_tree_node_t& node = tree.nodes[image];
        decoded_image_t head;
        std::string problem = read_image_words(node.data, node.size, head, words);
        if (problem.empty()) {
          if (!picture.has_room(head) && !finish_picture(job)) return false;
          problem = picture.add(head, words.data(), words.size(), place[image].cell);
        }
        if (!problem.empty()) {
          job.problem = strformat("the image at offset %zu: %s", node.offset, problem.c_str());
          job.problem_in_pak = true;
          return false;
        }
        if (place[image].cell.width > 0) on_picture.push_back(image);
      }
    }
    return finish_picture(jobs[group.end - 1]);
  }

  bool save(object_job_t& job, const std::string& name, const png_rows_t& rows) {
    std::string problem = write_png(folder + name, rows);
    if (problem.empty()) return true;
    job.problem = strformat("cannot write %s%s: %s", folder.c_str(), name.c_str(), problem.c_str());
    return false;
  }

  // Every named node (an object or a part of one) can be the target of a
  // reference: its type and the text of its first child, the first such node
  // in the page wins.
  void register_names(size_t p, uint32_t index, int depth = 0) {
    if (depth > MAX_SHOWN_DEPTH) return;
    const pak_tree_t& tree = paks[p]->tree;
    const pak_tree_node_t& node = tree.nodes[index];
    if (index != 0 && !node.children.empty() && tree.child(node, 0).type == TEXT) {
      names.emplace(name_key(node.type, node_text(tree.child(node, 0))), anchor(p, index));
    }
    for (uint32_t child : node.children) {
      uint32_t type = tree.nodes[child].type;
      if (type != IMG && type != IMG1 && type != IMG2 && type != TEXT && type != XREF) {
        register_names(p, child, depth + 1);
      }
    }
  }

  static std::string name_key(uint32_t type, const std::string& name) { return type_chars(type) + '\n' + name; }

  // The page up to the first pak's part.
  std::string page_head() const {
    std::string html = SHOW_PAGE_MARK;
    html += "\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    std::string title;
    for (const auto& pak : paks) title += (title.empty() ? "" : ", ") + pak->path;
    html += escape(title);
    html += "</title>\n<link rel=\"stylesheet\" href=\"";
    html += SHOW_STYLESHEET;
    html += "\">\n</head>\n<body>\n<input type=\"checkbox\" id=\"marks\">\n";
    html += "<div class=\"bar\"><input type=\"search\" id=\"filter\" placeholder=\"filter by type or name\" "
            "aria-label=\"filter by type or name\" hidden>"
            "<label for=\"marks\">mark special colours</label>"
            "<span class=\"legend\"><i class=\"player\"></i>player colours<i class=\"other\"></i>lights and "
            "other special colours</span></div>\n<main>\n";
    return html;
  }

  // A pak's part up to its objects' sections: its header and contents.
  std::string pak_head(size_t p) const {
    const shown_pak_t& pak = *paks[p];
    std::string html;
    html += markup("<div class=\"pak\" style=\"--tile:%upx\">\n<header class=\"pak\" id=\"p%zu\"><h1>%s</h1>\n",
                   tile_sizes[p], p, escape(pak.path).c_str());
    html += markup("<p class=\"facts\">pak version %u · %zu objects · %zu bytes · images on tiles of %u pixels%s</p>\n",
                   pak.version, pak.tree.root().children.size(), pak.reader.size(), tile_sizes[p],
                   tile_given ? "" : " (estimated from the images; --show-tile sets it)");
    contents(html, p);
    html += "</header>\n";
    return html;
  }

  // The objects by type keyword, types in the order they first appear.
  void contents(std::string& html, size_t p) const {
    const pak_tree_t& tree = paks[p]->tree;
    std::vector<std::string> order;
    std::map<std::string, std::vector<uint32_t>> by_type;
    for (uint32_t object : tree.root().children) {
      std::string kw = keyword(tree.nodes[object].type);
      if (by_type.find(kw) == by_type.end()) order.push_back(kw);
      by_type[kw].push_back(object);
    }
    if (order.empty()) {
      html += "<p>The file holds no objects.</p>\n";
      return;
    }
    html += "<nav class=\"toc\"><ul>\n";
    for (const std::string& kw : order) {
      const std::vector<uint32_t>& objects = by_type[kw];
      // Long lists start folded, so that every type's line shows at once.
      html += markup("<li><details%s><summary><b>%s</b> (%zu)</summary>", objects.size() <= 20 ? " open" : "",
                     escape(kw).c_str(), objects.size());
      for (size_t i = 0; i < objects.size(); i++) {
        std::string name = object_name(tree, tree.nodes[objects[i]]);
        html += markup("%s <a href=\"#%s\">%s</a>", i ? "," : "", anchor(p, objects[i]).c_str(),
                       name.empty() ? "(no name)" : escape(name).c_str());
      }
      html += "</details></li>\n";
    }
    html += "</ul></nav>\n";
  }

  // The text of the first child; an object whose first child is another
  // named node (a factory and its building) goes by that node's name.
  static std::string object_name(const pak_tree_t& tree, const pak_tree_node_t& node) {
    if (node.children.empty()) return std::string();
    const pak_tree_node_t& first = tree.child(node, 0);
    if (first.type == TEXT) return node_text(first);
    if (!first.children.empty() && tree.child(first, 0).type == TEXT) return node_text(tree.child(first, 0));
    return std::string();
  }

  // An object (`top`) or a part of one: its keyword and name, copyright,
  // further texts, image lists and parts in child order, then its references.
  void node_section(std::string& html, size_t p, uint32_t index, int depth, const std::string& tile = std::string()) {
    const bool top = depth == 1;
    const pak_tree_t& tree = paks[p]->tree;
    const pak_tree_node_t& node = tree.nodes[index];
    const std::string kw = keyword(node.type);
    size_t first = 0;
    std::string name = object_name(tree, node), copyright;
    if (node.children.size() >= 1 && tree.child(node, 0).type == TEXT) {
      first = 1;
      if (node.children.size() >= 2 && tree.child(node, 1).type == TEXT) {
        copyright = node_text(tree.child(node, 1));
        first = 2;
      }
    }
    if (top) {
      html += markup("<section class=\"obj\" id=\"%s\" data-filter=\"%s\">\n<h2>", anchor(p, index).c_str(),
                        escape(lower(kw + " " + name)).c_str());
    } else {
      html += markup("<div class=\"part\" id=\"%s\">\n<h3>", anchor(p, index).c_str());
    }
    html += markup("<span class=\"kw\">%s</span>%s", escape(kw).c_str(), escape(name).c_str());
    html += top ? "</h2>\n" : "</h3>\n";
    if (!copyright.empty()) html += markup("<p class=\"copyright\">copyright: %s</p>\n", escape(copyright).c_str());
    fields(html, node);
    if (node.type == node_type::BUIL) building_grid(html, p, node);

    std::vector<uint32_t> references;
    naming_context_t context;
    context.owner = node.type;
    context.depth = depth;
    context.tile = tile;
    for (uint32_t child : node.children) {
      const uint32_t type = tree.nodes[child].type;
      if (type == IMG1 || type == IMG2) context.lists++;
    }
    if (node.type == node_type::VHCL) context.goods = freight_image_goods(tree, node);
    if (node.type == node_type::GOBJ && groundobj_writer_t::instance.get_layout()->describes(node.data, node.size)) {
      int64_t speed = 0;
      context.moving = read_field(node.data, node.size, groundobj_node::SPEED, speed) && speed != 0;
    }
    // The tiles of a building, in index order: layout by layout, row by row.
    int64_t tile_index = 0, size_x = 0, size_y = 0, layouts = 0;
    if (node.type == node_type::BUIL && building_writer_t::instance.get_layout()->describes(node.data, node.size)) {
      read_field(node.data, node.size, building_node::SIZE_X, size_x);
      read_field(node.data, node.size, building_node::SIZE_Y, size_y);
      read_field(node.data, node.size, building_node::LAYOUTS, layouts);
    }
    for (size_t c = first; c < node.children.size(); c++) {
      const uint32_t child = node.children[c];
      const pak_tree_node_t& n = tree.nodes[child];
      if (n.type == TEXT) {
        html += markup("<p class=\"text\">text: %s</p>\n", escape(node_text(n)).c_str());
      } else if (n.type == XREF) {
        references.push_back(child);
      } else if (n.type == IMG1 || n.type == IMG2) {
        context.number++;
        const list_naming_t naming = list_naming(context);
        const std::string heading =
            naming.heading.empty() ? markup("image list %d", context.number) : escape(naming.heading);
        html += markup("<div class=\"list\"><h4>%s · %zu %s</h4>\n", heading.c_str(), n.children.size(),
                       n.type == IMG1 ? "images" : "lists");
        if (n.type == IMG1) {
          cells(html, p, n, naming.entry, 0);
        } else {
          for (size_t r = 0; r < n.children.size(); r++) {
            const std::string row = naming.row ? escape(naming.row(r)) : markup("[%zu]", r);
            html += markup("<div class=\"row\"><span class=\"label\">%s</span>", row.c_str());
            cells(html, p, tree.child(n, r), naming.entry, r);
            html += "</div>\n";
          }
        }
        html += "</div>\n";
      } else if (n.type == IMG) {
        html += "<div class=\"list\">";
        html += "<div class=\"cells\">";
        cell(html, p, child, "0");
        html += "</div></div>\n";
      } else if (depth < MAX_SHOWN_DEPTH) {
        std::string key;
        if (n.type == node_type::TILE && size_x > 0 && size_y > 0) key = tile_place(tile_index++, size_x, size_y, layouts);
        node_section(html, p, child, depth + 1, key);
      } else {
        html += markup("<p class=\"text\">a %s part nested more than %d levels deep is not shown</p>\n",
                       escape(keyword(n.type)).c_str(), MAX_SHOWN_DEPTH);
      }
    }
    if (!references.empty()) {
      html += "<ul class=\"refs\">\n";
      for (uint32_t r : references) reference(html, tree.nodes[r]);
      html += "</ul>\n";
    }
    html += top ? "</section>\n" : "</div>\n";
  }

  // The numbers of the node's data by its writer's declared layout; data of
  // another version or size than the layout's is shown as its size only.
  void fields(std::string& html, const pak_tree_node_t& node) {
    obj_writer_t* writer = obj_writer_t::writer_by_type(node.type);
    const node_layout_t* layout = writer ? writer->get_layout() : nullptr;
    if (!layout || node.size == 0) return;
    if (!layout->describes(node.data, node.size)) {
      html += markup("<p class=\"text\">%u data bytes of a layout this program does not know</p>\n", node.size);
      return;
    }
    html += "<table class=\"fields\">";
    for (const node_field_t* field : layout->fields()) {
      int64_t value = 0;
      read_field(node.data, node.size, *field, value);
      // A value the writer stores otherwise than written (level - 1, weight x
      // 1000) is shown as written under its key, the stored value beside it.
      const std::string stored = field_text(*field, value);
      const std::string written = field->written ? field->written(value, node.data, node.size) : std::string();
      if (!written.empty() && written != stored) {
        html += markup("<tr><th>%s</th><td>%s <span class=\"stored\">(stored %s)</span></td></tr>",
                       escape(field->key).c_str(), escape(written).c_str(), escape(stored).c_str());
      } else {
        html += markup("<tr><th>%s</th><td>%s</td></tr>", escape(field->key ? field->key : field->name).c_str(),
                       escape(stored).c_str());
      }
    }
    html += "</table>\n";
  }

  // A building's tiles of each layout stood together on the ground, season 0
  // and phase 0, in the diamond view: columns run to the lower right, rows to
  // the lower left, height levels stand one tile above the other, and the
  // front images come over all back images. Only footprints of up to 64 rows
  // and columns together are laid out.
  void building_grid(std::string& html, size_t p, const pak_tree_node_t& node) {
    const pak_tree_t& tree = paks[p]->tree;
    if (!building_writer_t::instance.get_layout()->describes(node.data, node.size)) return;
    int64_t x = 0, y = 0, layouts = 0;
    read_field(node.data, node.size, building_node::SIZE_X, x);
    read_field(node.data, node.size, building_node::SIZE_Y, y);
    read_field(node.data, node.size, building_node::LAYOUTS, layouts);
    if (x <= 0 || y <= 0 || x + y > 64) return;
    std::map<int64_t, const pak_tree_node_t*> tiles;
    for (uint32_t child : node.children) {
      const pak_tree_node_t& tile = tree.nodes[child];
      int64_t index = 0;
      if (tile.type == node_type::TILE && tile_writer_t::instance.get_layout()->describes(tile.data, tile.size) &&
          read_field(tile.data, tile.size, tile_node::INDEX, index)) {
        tiles.emplace(index, &tile);
      }
    }
    struct standing_t {
      uint32_t image;
      int64_t depth;  // row + column: tiles further back come first
      int64_t left, top;
    };
    const int64_t t = tile_sizes[p];
    int64_t index = 0;
    for (int64_t r = 0; r < layouts; r++) {
      const int64_t rows = r % 2 == 0 ? y : x, columns = r % 2 == 0 ? x : y;
      std::vector<standing_t> back, front;
      int64_t levels = 1;
      for (int64_t i = 0; i < rows; i++) {
        for (int64_t j = 0; j < columns; j++) {
          auto found = tiles.find(index++);
          if (found == tiles.end() || found->second->children.size() < 2) continue;
          const pak_tree_node_t& tile = *found->second;
          const int64_t left = (j - i + rows - 1) * t / 2, top = (i + j) * t / 4;
          const pak_tree_node_t& back_levels = tree.child(tile, 0);
          for (size_t h = 0; h < back_levels.children.size(); h++) {
            const pak_tree_node_t& phases = tree.child(back_levels, h);
            if (phases.children.empty()) continue;
            back.push_back({phases.children[0], i + j, left, top - static_cast<int64_t>(h) * t});
            levels = std::max(levels, static_cast<int64_t>(h) + 1);
          }
          const pak_tree_node_t& front_levels = tree.child(tile, 1);
          if (!front_levels.children.empty() && !tree.child(front_levels, 0).children.empty()) {
            front.push_back({tree.child(front_levels, 0).children[0], i + j, left, top});
          }
        }
      }
      if (back.empty() && front.empty()) continue;
      auto by_depth = [](const standing_t& a, const standing_t& b) { return a.depth < b.depth; };
      std::stable_sort(back.begin(), back.end(), by_depth);
      std::stable_sort(front.begin(), front.end(), by_depth);
      const int64_t raise = (levels - 1) * t;
      html += markup("<div class=\"list\"><h4>layout %lld · %lld rows of %lld columns on the ground</h4>"
                     "<div class=\"ground\" style=\"width:%lldpx;height:%lldpx\">",
                     static_cast<long long>(r), static_cast<long long>(rows), static_cast<long long>(columns),
                     static_cast<long long>((rows + columns) * t / 2),
                     static_cast<long long>(raise + (rows + columns - 2) * t / 4 + t));
      for (const std::vector<standing_t>* layer : {&back, &front}) {
        for (const standing_t& s : *layer) {
          const image_place_t& place = places[p][s.image];
          if (place.group == image_place_t::NOT_DRAWN) continue;
          html += markup("<div class=\"standing\" style=\"left:%lldpx;top:%lldpx\">", static_cast<long long>(s.left),
                         static_cast<long long>(s.top + raise));
          drawn_part(html, place);
          html += "</div>";
        }
      }
      html += "</div></div>\n";
    }
  }

  // The images of an IMG1 node, or of any node whose children are images.
  void cells(std::string& html, size_t p, const pak_tree_node_t& list,
             const std::function<std::string(size_t, size_t)>& label, size_t row) {
    html += "<div class=\"cells\">";
    for (size_t k = 0; k < list.children.size(); k++) {
      const uint32_t child = list.children[k];
      if (paks[p]->tree.nodes[child].type == IMG) {
        cell(html, p, child, label ? escape(label(row, k)) : markup("%zu", k));
      }
    }
    html += "</div>\n";
  }

  void cell(std::string& html, size_t p, uint32_t index, const std::string& label) {
    const decoded_image_t head = read_head(paks[p]->tree.nodes[index]);
    const image_place_t& place = places[p][index];
    std::string caption = label;
    if (!head.empty()) {
      caption += markup(" · %d,%d · %u×%u", head.x, head.y, head.w, head.h);
    } else {
      caption += " · empty";
    }
    if (head.flag == 0) caption += " · flag 0";
    if (place.cell.cut) caption += " · cut at the tile's edge";
    std::string classes = "cell";
    if (head.empty()) classes += " empty";
    if (place.cell.cut) classes += " cut";
    html += markup("<figure class=\"%s\"><div class=\"sq\">", classes.c_str());
    drawn_part(html, place);
    html += markup("</div><figcaption>%s</figcaption></figure>", caption.c_str());
  }

  // The img elements of an image's drawn part, placed in its square.
  void drawn_part(std::string& html, const image_place_t& place) const {
    if (place.group == image_place_t::NOT_DRAWN) return;
    const strip_cell_t& c = place.cell;
    const std::string style = markup("left:%upx;top:%upx;width:%upx;height:%upx;object-position:-%upx -%upx", c.x,
                                     c.y, c.width, c.height, c.left, c.top);
    const char* name = groups[place.group].name.c_str();
    html += markup("<img class=\"drawn\" src=\"%s-%u.png\" alt=\"\" loading=\"lazy\" style=\"%s\">", name,
                   place.picture, style.c_str());
    if (c.special) {
      html += markup("<img class=\"mark\" src=\"%s-%um.png\" alt=\"\" loading=\"lazy\" style=\"%s\">", name,
                     place.picture, style.c_str());
    }
  }

  void reference(std::string& html, const pak_tree_node_t& node) {
    int64_t type = 0, required = 0;
    if (!read_field(node.data, node.size, xref_node::TYPE, type) ||
        !read_field(node.data, node.size, xref_node::REQUIRED, required)) {
      html += "<li>(empty reference)</li>\n";
      return;
    }
    size_t n = 0;
    while (xref_node::NAME + n < node.size && node.data[xref_node::NAME + n]) n++;
    const std::string name(reinterpret_cast<const char*>(node.data + xref_node::NAME), n);
    const std::string what =
        markup("<span class=\"kw\">%s</span>", escape(type_chars(static_cast<uint32_t>(type))).c_str());
    const char* flag = required ? "required" : "optional";
    if (name.empty()) {
      html += markup("<li>%s (none) <span class=\"flag\">%s</span></li>\n", what.c_str(), flag);
      return;
    }
    auto target = names.find(name_key(static_cast<uint32_t>(type), name));
    if (target != names.end()) {
      html += markup("<li>%s <a href=\"#%s\">%s</a> <span class=\"flag\">%s</span></li>\n", what.c_str(),
                        target->second.c_str(), escape(name).c_str(), flag);
    } else {
      html += markup("<li class=\"missing\">%s %s <span class=\"flag\">%s, not in this page</span></li>\n",
                        what.c_str(), escape(name).c_str(), flag);
    }
  }

  const std::vector<std::unique_ptr<shown_pak_t>>& paks;
  const std::string folder;
  const bool tile_given;
  const unsigned threads;
  std::vector<uint32_t> tile_sizes;
  std::vector<std::vector<image_place_t>> places;  // per pak, by node index
  std::vector<picture_group_t> groups;
  std::unordered_map<std::string, std::string> names;  // type and name to anchor
};

} // namespace


void write_show_page(const std::vector<std::unique_ptr<shown_pak_t>>& paks, const std::string& folder,
                     uint32_t tile_size, unsigned jobs) {
  page_t(paks, folder, tile_size, jobs).write();
}

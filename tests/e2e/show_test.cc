// SHOW: the page of a pak file, its pictures checked pixel by pixel against
// the sheets the images were cut from, and the ways a page is refused.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "images/image_decoder.h"
#include "images/image_encoding.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

// Standard error without the banner line every run begins with.
std::string errors(const run_result_t& r) {
  const std::string banner = "Paksmith version 55 for Ferrovane 112.0 and higher\n";
  return r.err.compare(0, banner.size(), banner) == 0 ? r.err.substr(banner.size()) : r.err;
}

const std::string EXAMPLES = std::string(PAKSMITH_SOURCE_DIR) + "/examples/";
constexpr uint32_t TILE = 64;

// One image square of the page, as its HTML gives it.
struct figure_t {
  std::string picture;  // empty for an empty image
  std::string marks;
  uint32_t left = 0, top = 0;                       // of the drawn part in the picture
  uint32_t part_x = 0, part_y = 0, part_w = 0, part_h = 0;  // and in the square
  bool drawn = false;
  int x = 0, y = 0;
  uint32_t w = 0, h = 0;
};

// The text after `start` up to `end` within `s` from `from`; empty when absent.
std::string between(const std::string& s, const std::string& start, const std::string& end, size_t from = 0) {
  size_t at = s.find(start, from);
  if (at == std::string::npos) return std::string();
  at += start.size();
  size_t stop = s.find(end, at);
  return stop == std::string::npos ? std::string() : s.substr(at, stop - at);
}

std::vector<figure_t> figures(const std::string& html) {
  std::vector<figure_t> out;
  for (size_t at = html.find("<figure class=\"cell"); at != std::string::npos;
       at = html.find("<figure class=\"cell", at + 1)) {
    const std::string body = html.substr(at, html.find("</figure>", at) - at);
    figure_t f;
    f.picture = between(body, "<img class=\"drawn\" src=\"", "\"");
    if (!f.picture.empty()) {
      // "left:Xpx;top:Ypx;width:Wpx;height:Hpx;object-position:-Lpx -Tpx"
      const std::string style = between(body, "style=\"", "\"", body.find("<img class=\"drawn\""));
      auto number = [&](const char* name) {
        return static_cast<uint32_t>(std::stoul(between(style, name, "px")));
      };
      f.part_x = number("left:");
      f.part_y = number("top:");
      f.part_w = number("width:");
      f.part_h = number("height:");
      f.left = number("object-position:-");
      f.top = number("px -");
    }
    f.marks = between(body, "<img class=\"mark\" src=\"", "\"");
    const std::string caption = between(body, "<figcaption>", "</figcaption>");
    // "k · x,y · w×h", or "k · empty"
    const std::string dot = " · ";
    size_t first = caption.find(dot);
    if (first != std::string::npos && caption.compare(first + dot.size(), 5, "empty") != 0) {
      f.drawn = true;
      const std::string place = caption.substr(first + dot.size());
      f.x = std::stoi(place);
      f.y = std::stoi(place.substr(place.find(',') + 1));
      const std::string size = place.substr(place.find(dot) + dot.size());
      f.w = static_cast<uint32_t>(std::stoul(size));
      f.h = static_cast<uint32_t>(std::stoul(size.substr(size.find("×") + std::string("×").size())));
    }
    out.push_back(f);
  }
  return out;
}

// The IMG nodes of a tree in file order.
void collect_images(const pak_node_t& node, std::vector<const pak_node_t*>& out) {
  for (const pak_node_t& child : node.children) {
    if (child.type == "IMG") {
      out.push_back(&child);
    } else {
      collect_images(child, out);
    }
  }
}

// A visible box: its size and its pixels 0xRRGGBB row by row, 0xFF000000 where
// nothing is drawn.
using box_t = std::pair<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>>;
constexpr uint32_t NOTHING = 0xFF000000;

// The smallest box holding the pixels `visible(x, y)` of a square, with their colours.
template <class V, class C> box_t visible_box(uint32_t size, V visible, C colour, int& left, int& top) {
  int l = INT32_MAX, t = INT32_MAX, r = -1, b = -1;
  for (uint32_t y = 0; y < size; y++) {
    for (uint32_t x = 0; x < size; x++) {
      if (!visible(x, y)) continue;
      l = std::min(l, int(x));
      r = std::max(r, int(x));
      t = std::min(t, int(y));
      b = std::max(b, int(y));
    }
  }
  box_t box;
  left = l;
  top = t;
  if (r < 0) return box;
  box.first = {uint32_t(r - l + 1), uint32_t(b - t + 1)};
  for (int y = t; y <= b; y++) {
    for (int x = l; x <= r; x++) {
      box.second.push_back(visible(uint32_t(x), uint32_t(y)) ? colour(uint32_t(x), uint32_t(y)) : NOTHING);
    }
  }
  return box;
}

// Every tile of the example sheets as the game's colour codes give it back.
std::set<box_t> example_tiles() {
  std::set<box_t> tiles;
  for (const std::string& name : list_dir(EXAMPLES)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".png") continue;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> sheet = reference_rgb(EXAMPLES + name, width, height);
    for (uint32_t top = 0; top + TILE <= height; top += TILE) {
      for (uint32_t left = 0; left + TILE <= width; left += TILE) {
        auto at = [&](uint32_t x, uint32_t y) { return sheet[size_t(top + y) * width + left + x]; };
        int l, t;
        box_t box = visible_box(
            TILE, [&](uint32_t x, uint32_t y) { return at(x, y) != TRANSPARENT_COLOUR; },
            [&](uint32_t x, uint32_t y) { return code_to_rgb(convert_colour(at(x, y))); }, l, t);
        if (!box.second.empty()) tiles.insert(box);
      }
    }
  }
  return tiles;
}

bool is_special_colour(uint32_t rgb) {
  for (uint32_t special : SPECIAL_COLOURS) {
    if (special == rgb) return true;
  }
  return false;
}

struct picture_t {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> rgba;
  uint32_t at(uint32_t x, uint32_t y) const { return rgba[size_t(y) * width + x]; }
};

TEST(Show, ExamplePackPicturesAreTheSheetTiles) {
  temp_dir_t dir;
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", dir / "ex.pak", EXAMPLES}, dir.path()).status, 0);
  run_result_t r = run_paksmith({"QUIET", "SHOW", "ex.pak", "page/"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "page/index.html\n");
  EXPECT_EQ(list_dir(dir / "page"), (std::vector<std::string>{"img", "index.html", "show.css"}));
  // No temporary folder is left beside the page.
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"ex.pak", "page"}));

  const std::string html = read_text(dir / "page/index.html");
  const std::vector<figure_t> page = figures(html);
  const pak_node_t root = read_pak(dir / "ex.pak");
  std::vector<const pak_node_t*> images;
  collect_images(root, images);
  // One square per IMG node, in file order, with the node's box.
  ASSERT_EQ(page.size(), images.size());

  const std::set<box_t> tiles = example_tiles();
  std::map<std::string, picture_t> pictures;
  auto picture = [&](const std::string& name) -> const picture_t& {
    picture_t& p = pictures[name];
    if (p.rgba.empty()) p.rgba = read_png_rgba(dir / ("page/" + name), p.width, p.height);
    return p;
  };
  size_t drawn = 0, marked = 0;
  for (size_t i = 0; i < page.size(); i++) {
    const figure_t& f = page[i];
    img_fields_t img = parse_img(images[i]->data);
    ASSERT_EQ(f.drawn, img.w > 0 && img.h > 0) << i;
    ASSERT_EQ(f.drawn, !f.picture.empty()) << i;
    if (!f.drawn) continue;
    EXPECT_EQ(f.x, img.x) << i;
    EXPECT_EQ(f.y, img.y) << i;
    EXPECT_EQ(f.w, img.w) << i;
    EXPECT_EQ(f.h, img.h) << i;
    const picture_t& p = picture(f.picture);
    ASSERT_LE(f.left + f.part_w, p.width) << f.picture;
    ASSERT_LE(f.top + f.part_h, p.height) << f.picture;
    ASSERT_LE(f.part_x + f.part_w, TILE);
    ASSERT_LE(f.part_y + f.part_h, TILE);
    // The square as the page shows it: the drawn part put back at its place.
    auto inside = [&](uint32_t x, uint32_t y) {
      return x >= f.part_x && y >= f.part_y && x < f.part_x + f.part_w && y < f.part_y + f.part_h;
    };
    auto pixel = [&](uint32_t x, uint32_t y) {
      return inside(x, y) ? p.at(f.left + x - f.part_x, f.top + y - f.part_y) : 0u;
    };
    int left, top;
    box_t box = visible_box(
        TILE, [&](uint32_t x, uint32_t y) { return (pixel(x, y) & 0xFF) != 0; },
        [&](uint32_t x, uint32_t y) { return pixel(x, y) >> 8; }, left, top);
    // Drawn where the node puts it, and exactly the pixels of a sheet tile.
    EXPECT_EQ(left, img.x) << i;
    EXPECT_EQ(top, img.y) << i;
    EXPECT_EQ(tiles.count(box), 1u) << "square " << i << " of " << f.picture << " is no tile of the sheets";
    drawn++;

    // Marks: exactly the special colours of the image.
    bool special = false;
    for (uint32_t v : box.second) special = special || (v != NOTHING && is_special_colour(v));
    EXPECT_EQ(!f.marks.empty(), special) << i;
    if (f.marks.empty()) continue;
    marked++;
    const picture_t& m = picture(f.marks);
    ASSERT_EQ(m.width, p.width);
    for (uint32_t y = 0; y < TILE; y++) {
      for (uint32_t x = 0; x < TILE; x++) {
        bool visible = (pixel(x, y) & 0xFF) != 0;
        bool is_marked = inside(x, y) && (m.at(f.left + x - f.part_x, f.top + y - f.part_y) & 0xFF) != 0;
        ASSERT_EQ(is_marked, visible && is_special_colour(pixel(x, y) >> 8)) << i << " at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(drawn, 200u);
  EXPECT_GT(marked, 0u);
  // Every picture file the page names exists; no other is written.
  std::set<std::string> named;
  for (const figure_t& f : page) {
    if (!f.picture.empty()) named.insert(f.picture);
    if (!f.marks.empty()) named.insert(f.marks);
  }
  std::set<std::string> written;
  for (const std::string& name : list_files_below(dir / "page/img")) written.insert("img/" + name);
  EXPECT_EQ(named, written);
}

TEST(Show, PageIsTheSameForAnyJobCount) {
  temp_dir_t dir;
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "ex.pak", EXAMPLES}, dir.path()).status, 0);
  ASSERT_EQ(run_paksmith({"-j", "1", "QUIET", "SHOW", "ex.pak", "one/"}, dir.path()).status, 0);
  ASSERT_EQ(run_paksmith({"-j", "5", "QUIET", "SHOW", "ex.pak", "five/"}, dir.path()).status, 0);
  const std::vector<std::string> pictures = list_files_below(dir / "one/img");
  ASSERT_FALSE(pictures.empty());
  ASSERT_EQ(list_files_below(dir / "five/img"), pictures);
  for (const std::string& name : pictures) {
    EXPECT_EQ(read_file(dir / ("one/img/" + name)), read_file(dir / ("five/img/" + name))) << name;
  }
  EXPECT_EQ(read_text(dir / "one/index.html"), read_text(dir / "five/index.html"));
}

// Definitions for the reference and name tests: a good, a vehicle carrying it
// and one referring to a smoke that is not in the pack.
const char GOOD_AND_BUS[] = "obj=good\nname=Coal & Coke\n---\n"
                            "obj=vehicle\nname=Bus <1>\ncopyright=Me\nfreight=Coal & Coke\nsmoke=Steam\n"
                            "waytype=road\nemptyimage[s]=-\n";

TEST(Show, ReferencesLinkToTheirObjects) {
  temp_dir_t dir;
  compile_definition(dir, GOOD_AND_BUS);
  run_result_t r = run_paksmith({"QUIET", "SHOW", "out.pak", "page/"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string html = read_text(dir / "page/index.html");
  // Names are escaped; the good's section is the target of the vehicle's freight link.
  size_t good = html.find("data-filter=\"good coal &amp; coke\"");
  ASSERT_NE(good, std::string::npos) << html;
  const std::string id = between(html, "id=\"", "\"", html.rfind("<section", good));
  ASSERT_FALSE(id.empty());
  EXPECT_NE(html.find("<a href=\"#" + id + "\">Coal &amp; Coke</a> <span class=\"flag\">required</span>"),
            std::string::npos);
  EXPECT_NE(html.find("<span class=\"kw\">vehicle</span>Bus &lt;1&gt;"), std::string::npos);
  EXPECT_NE(html.find("copyright: Me"), std::string::npos);
  // The good has no copyright, and shows no empty one.
  EXPECT_EQ(html.find("copyright: <"), std::string::npos);
  EXPECT_NE(html.find("<li class=\"missing\"><span class=\"kw\">SMOK</span> Steam <span class=\"flag\">optional, "
                      "not in this page</span></li>"),
            std::string::npos);
  // The table of contents counts the objects by type.
  EXPECT_NE(html.find("<summary><b>good</b> (1)</summary>"), std::string::npos);
  EXPECT_NE(html.find("<summary><b>vehicle</b> (1)</summary>"), std::string::npos);
  // The page loads nothing from outside.
  EXPECT_EQ(html.find("http"), std::string::npos);
}

// A table row of the page: a field's name and its value as shown.
std::string field_row(const std::string& name, const std::string& value) {
  return "<tr><th>" + name + "</th><td>" + value + "</td></tr>";
}

TEST(Show, FieldsAreNamedAndReadAsAuthorsWriteThem) {
  temp_dir_t dir;
  compile_definition(dir, "obj=vehicle\nname=Bus\nspeed=60\nintro_year=1955\nintro_month=3\nwaytype=road\n"
                          "sound=-2\nemptyimage[s]=-\n---\n"
                          "obj=tree\nname=Oak\nclimates=temperate,tundra\nimage[0][0]=-\nimage[1][0]=-\n"
                          "image[2][0]=-\nimage[3][0]=-\nimage[4][0]=-\n---\n"
                          "obj=good\nname=Coal\n");
  ASSERT_EQ(run_paksmith({"QUIET", "SHOW", "out.pak", "page/"}, dir.path()).status, 0);
  const std::string html = read_text(dir / "page/index.html");
  // A vehicle's images are named by the keys they came from.
  EXPECT_NE(html.find("<h4>emptyimage[&lt;dir&gt;] · 1 images</h4>"), std::string::npos);
  EXPECT_NE(html.find("<figcaption>emptyimage[s] · empty</figcaption>"), std::string::npos);
  for (const std::string& row : {field_row("version", "10 (0x800A)"), field_row("speed", "60"),
                                 field_row("intro date", "1955-03"), field_row("retire date", "2999-01"),
                                 field_row("waytype", "road"), field_row("sound number", "-2"),
                                 field_row("climates", "temperate, tundra"), field_row("weight_per_unit", "100")}) {
    EXPECT_NE(html.find(row), std::string::npos) << row;
  }

  // Data of another version than the writer's is not read with its layout.
  std::vector<uint8_t> bytes = read_file(dir / "out.pak");
  const std::string good_head("GOOD\x03\x00\x0A\x00", 8);  // three children, 10 data bytes
  auto at = std::search(bytes.begin(), bytes.end(), good_head.begin(), good_head.end());
  ASSERT_NE(at, bytes.end());
  at[8] = 0x02;  // version 0x8002
  write_file(dir / "old.pak", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(run_paksmith({"QUIET", "SHOW", "old.pak", "page/"}, dir.path()).status, 0);
  const std::string old = read_text(dir / "page/index.html");
  EXPECT_NE(old.find("10 data bytes of a layout this program does not know"), std::string::npos);
  EXPECT_EQ(old.find(field_row("weight_per_unit", "100")), std::string::npos);
}

TEST(Show, BuildingTilesStandInTheirGrid) {
  temp_dir_t dir;
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "b.pak", EXAMPLES + "buildings.dat"}, dir.path()).status, 0);
  ASSERT_EQ(run_paksmith({"QUIET", "SHOW", "b.pak", "page/"}, dir.path()).status, 0);
  const std::string html = read_text(dir / "page/index.html");
  // Layout 0 of the 2 x 3 warehouse: 3 rows of 2 columns, back images of the
  // six tiles from the back to the front, then the two front images of row 2.
  const std::string ground =
      between(html, "layout 0 · 3 rows of 2 columns on the ground</h4><div class=\"ground\" style=\"width:160px;height:112px\">",
              "</div></div>\n");
  ASSERT_FALSE(ground.empty()) << html;
  std::vector<std::string> places;
  const std::string standing = "<div class=\"standing\" style=\"";
  for (size_t at = ground.find(standing); at != std::string::npos; at = ground.find(standing, at + 1)) {
    places.push_back(between(ground, standing, "\"", at));
  }
  // Tile (row i, column j) stands at ((j - i + 2) * 32, (i + j) * 16).
  EXPECT_EQ(places, (std::vector<std::string>{"left:64px;top:0px", "left:96px;top:16px", "left:32px;top:16px",
                                              "left:64px;top:32px", "left:0px;top:32px", "left:32px;top:48px",
                                              "left:0px;top:32px", "left:32px;top:48px"}));
  EXPECT_NE(html.find("layout 1 · 2 rows of 3 columns on the ground"), std::string::npos);
  // Each tile's lists are named by the key of its side, place and season,
  // their rows by height level and their entries by the whole key.
  for (const char* text : {"<h4>backimage[0][2][1][&lt;height&gt;][&lt;phase&gt;][1] · 1 lists</h4>",
                           "<span class=\"label\">height 0</span>", "<figcaption>backimage[0][2][1][0][1][1] · ",
                           "<figcaption>frontimage[1][1][2][0][0][0] · "}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
}

TEST(Show, FieldsStoredOtherwiseAreShownAsWrittenWithTheStoredValue) {
  temp_dir_t dir;
  compile_definition(dir, "obj=building\nname=H\ntype=res\nlevel=1\nbackimage[0][0][0][0][0]=-\n---\n"
                          "obj=building\nname=M\ntype=mon\npassengers=80\nbackimage[0][0][0][0][0]=-\n---\n"
                          "obj=vehicle\nname=V\nwaytype=road\nweight=11.5\ngear=150\nemptyimage[s]=-\n---\n"
                          "obj=citycar\nname=C\nspeed=90\n");
  ASSERT_EQ(run_paksmith({"QUIET", "SHOW", "out.pak", "page/"}, dir.path()).status, 0);
  const std::string html = read_text(dir / "page/index.html");
  for (const std::string& row : {field_row("level", "1 <span class=\"stored\">(stored 0)</span>"),
                                 field_row("level", "passengers=80 <span class=\"stored\">(stored 80)</span>"),
                                 field_row("weight", "11.5 <span class=\"stored\">(stored 11500)</span>"),
                                 field_row("gear", "about 150 <span class=\"stored\">(stored 96)</span>"),
                                 field_row("speed", "90 <span class=\"stored\">(stored 1440)</span>")}) {
    EXPECT_NE(html.find(row), std::string::npos) << row;
  }
}

TEST(Show, ImageListsAreNamedByTheirKeys) {
  temp_dir_t dir;
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "x.pak", EXAMPLES}, dir.path()).status, 0);
  ASSERT_EQ(run_paksmith({"QUIET", "SHOW", "x.pak", "page/"}, dir.path()).status, 0);
  const std::string html = read_text(dir / "page/index.html");
  EXPECT_EQ(html.find("<h4>image list "), std::string::npos) << "a list without a name";
  EXPECT_EQ(html.find("<figcaption>set "), std::string::npos) << "a freight image named by number only";
  // The example way has two seasons, the way object none.
  for (const char* text : {"<h4>image[&lt;connection&gt;][0] · ", "<h4>frontimageup[&lt;slope&gt;] · ",
                           "<figcaption>image[nsew][1] · ", "<figcaption>imageup[12][0] · ", "<figcaption>cursor · ",
                           "<figcaption>icon · "}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
}

TEST(Show, FreightImageSetsAreNamedByKeyAndGood) {
  temp_dir_t dir;
  compile_definition(dir, "obj=good\nname=Coal\n---\nobj=good\nname=Ore\n---\nobj=vehicle\nname=V\nwaytype=track\n"
                          "freight=Coal\nemptyimage[s]=-\nfreightimagetype[0]=Coal\nfreightimage[0][s]=-\n"
                          "freightimagetype[1]=Ore\nfreightimage[1][s]=-\n");
  ASSERT_EQ(run_paksmith({"QUIET", "SHOW", "out.pak", "page/"}, dir.path()).status, 0);
  const std::string html = read_text(dir / "page/index.html");
  EXPECT_NE(html.find("<figcaption>freightimage[0][s] Coal · empty</figcaption>"), std::string::npos) << html;
  EXPECT_NE(html.find("<figcaption>freightimage[1][s] Ore · empty</figcaption>"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"label\">s</span>"), std::string::npos);
}

TEST(Show, TileSizeIsEstimatedOrGiven) {
  temp_dir_t dir;
  // Sheets of 32-pixel tiles: one image reaching the tile's corner and one
  // pushed far beyond it by its offsets, which must not make every square larger.
  write_sheet(dir / "s.png", 64, 32, {{31, 31, 0xFF0000}, {32, 0, 0x00FF00}});
  std::string skin = "obj=menu\nname=M\nimage[0]=s.0.0\n";
  for (int i = 1; i < 200; i++) skin += "image[" + std::to_string(i) + "]=s.0.0\n";
  skin += "image[200]=s.0.1,90,0\n";
  write_file(dir / "x.dat", skin);
  ASSERT_EQ(run_paksmith({"QUIET", "PAK32", "s.pak", "x.dat"}, dir.path()).status, 0);

  struct {
    std::vector<std::string> options;
    const char* facts;
  } cases[] = {
      {{}, "images on tiles of 32 pixels (estimated from the images; --show-tile sets it)"},
      {{"--show-tile", "48"}, "images on tiles of 48 pixels</p>"},
      {{"--show-tile=128"}, "images on tiles of 128 pixels</p>"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"QUIET", "SHOW", "s.pak", "page/"});
    run_result_t r = run_paksmith(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = read_text(dir / "page/index.html");
    EXPECT_NE(html.find(c.facts), std::string::npos) << c.facts;
  }
  // At 32 the pushed image is cut at the square's edge, and says so.
  run_paksmith({"QUIET", "SHOW", "s.pak", "page/"}, dir.path());
  std::vector<figure_t> page = figures(read_text(dir / "page/index.html"));
  ASSERT_EQ(page.size(), 201u);
  EXPECT_NE(read_text(dir / "page/index.html").find("<figure class=\"cell cut\">"), std::string::npos);

  for (const char* bad : {"--show-tile=15", "--show-tile=4097", "--show-tile=6x"}) {
    run_result_t r = run_paksmith({bad, "QUIET", "SHOW", "s.pak", "page/"}, dir.path());
    EXPECT_EQ(r.status, 3) << bad;
    EXPECT_NE(r.err.find(std::string("ERROR: invalid value '") + (bad + 12) + "' for option --show-tile"),
              std::string::npos)
        << r.err;
  }
}

TEST(Show, DamagedOrMissingPaksWriteNoPage) {
  temp_dir_t dir;
  compile_definition(dir, GOOD_AND_BUS);
  std::vector<uint8_t> bytes = read_file(dir / "out.pak");
  std::string cut(bytes.begin(), bytes.end() - 3);
  write_file(dir / "cut.pak", cut);
  run_result_t list = run_paksmith({"QUIET", "LIST", "cut.pak"}, dir.path());

  struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // the first line of standard error
  } cases[] = {
      // Reported as LIST reports it, and the good file beside it does not make a page either.
      {{"out.pak", "cut.pak", "page/"}, 1, errors(list)},
      {{"missing.pak", "page/"}, 1, "ERROR: no page written to page/: no pak file was found\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"QUIET", "SHOW"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result_t r = run_paksmith(args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string err = errors(r);
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.err);
    EXPECT_FALSE(file_exists(dir / "page"));
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"cut.pak", "out.pak", "x.dat"}));
  }

  // An image whose rows run past its box: the pak is damaged, no page.
  std::vector<uint8_t> bad = bytes;
  pak_node_t root = parse_pak(bad);
  ASSERT_EQ(root.children[1].children[4].children[0].type, "IMG");
  // The empty image's height (offset 7) raised to 1 leaves it without rows.
  size_t at = bytes.size();
  for (size_t i = 0; i + 10 <= bad.size(); i++) {
    if (std::string(bad.begin() + long(i), bad.begin() + long(i) + 4) == std::string("IMG\0", 4) &&
        bad[i + 6] == 10) {
      at = i + 8;
    }
  }
  ASSERT_LT(at, bad.size());
  bad[at + 7] = 1;
  write_file(dir / "bad.pak", std::string(bad.begin(), bad.end()));
  run_result_t r = run_paksmith({"QUIET", "SHOW", "bad.pak", "page/"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: cannot read pak file bad.pak: the image at offset"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ERROR: no page written to page/: a pak file cannot be read\n"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir / "page"));
}

TEST(Show, PageFolderIsReplacedOnlyWhenItHoldsAPage) {
  temp_dir_t dir;
  compile_definition(dir, GOOD_AND_BUS);
  // Missing parent folders are made.
  run_result_t r = run_paksmith({"QUIET", "SHOW", "out.pak", "site/pages/"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "site/pages/index.html\n");
  EXPECT_TRUE(file_exists(dir / "site/pages/index.html"));
  // The new folder has a new folder's permissions, not those of a private
  // temporary one; a replaced page keeps the permissions of the one before.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat((dir / "site/pages").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
  ASSERT_EQ(chmod((dir / "site/pages").c_str(), 0750), 0);
  // An earlier page is replaced whole: a file left in it goes too.
  write_file(dir / "site/pages/img/00/stale.png", "x");
  ASSERT_TRUE(file_exists(dir / "site/pages/img/00/stale.png"));
  r = run_paksmith({"QUIET", "SHOW", "*.pak", "site/pages/"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(file_exists(dir / "site/pages/img/00/stale.png"));
  ASSERT_EQ(stat((dir / "site/pages").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(list_dir(dir / "site"), std::vector<std::string>{"pages"});

  // A folder of other files, or a file, is left alone.
  std::filesystem::create_directory(dir / "docs");
  write_file(dir / "docs/notes.txt", "mine");
  write_file(dir / "plain", "mine");
  struct {
    const char* folder;
    const char* reason;
  } refused[] = {
      {"docs/", "the folder holds files that are not a page written by SHOW"},
      {"plain/", "it exists and is not a folder"},
  };
  for (const auto& c : refused) {
    r = run_paksmith({"QUIET", "SHOW", "out.pak", c.folder}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(errors(r), std::string("ERROR: cannot write the page into ") + c.folder + ": " + c.reason + "\n");
  }
  EXPECT_EQ(read_text(dir / "docs/notes.txt"), "mine");
  EXPECT_EQ(list_dir(dir / "docs"), std::vector<std::string>{"notes.txt"});

  // The folder is the last argument and must end in "/".
  for (std::vector<std::string> args : {std::vector<std::string>{"QUIET", "SHOW", "out.pak", "page"},
                                        std::vector<std::string>{"QUIET", "SHOW", "page/"}}) {
    r = run_paksmith(args, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
  }
}

} // namespace

// The schema of the definition language stays what the writers read: every
// writer runs over the documentation's examples of its type and a few more
// that reach the keys read only in some cases, and each key it looks up must
// fit a pattern of its type, and each pattern must be looked up.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "definitions/datfile.h"
#include "definitions/schema.h"
#include "compile/root_writer.h"
#include "compile/writer_list.h"
#include "nodes/discard_output.h"
#include "nodes/obj_writer.h"
#include "support/docs_support.h"
#include "utils/message_sink.h"
#include "utils/run_settings.h"

namespace {

// Definitions that take the branches the examples of docs/definitions.md do not.
const char* const MORE_EXAMPLES = R"(obj=building
name=Cur
type=cur
build_time=5
passengers=9
backimage[0][0][0][0][0]=house.0.0
---
obj=building
name=Hq
type=hq
hq_level=2
backimage[0][0][0][0][0]=house.0.0
---
obj=building
name=Stop
type=stop
waytype=road
backimage[0][0][0][0][0]=house.0.0
---
obj=factory
name=F
mapcolor=3
inputgood[0]=Iron
outputgood[0]=Coal
fields=Barley Field
backimage[0][0][0][0][0]=house.0.0
---
obj=factory
name=FCur
mapcolor=3
type=cur
build_time=1
backimage[0][0][0][0][0]=house.0.0
---
obj=factory
name=FHq
mapcolor=3
type=hq
backimage[0][0][0][0][0]=house.0.0
---
obj=factory
name=FStop
mapcolor=3
type=stop
waytype=road
backimage[0][0][0][0][0]=house.0.0
---
obj=factory
name=F2
mapcolor=3
fields[0]=Barley Field
backimage[0][0][0][0][0]=house.0.0
---
obj=vehicle
name=V8
waytype=road
smoke=Exhaust
emptyimage[s]=bus.0.0
emptyimage[w]=bus.0.0
emptyimage[sw]=bus.0.0
emptyimage[se]=bus.0.0
emptyimage[n]=bus.0.0
emptyimage[e]=bus.0.0
emptyimage[ne]=bus.0.0
emptyimage[nw]=bus.0.0
freightimage[s]=bus.0.0
freightimage[w]=bus.0.0
freightimage[sw]=bus.0.0
freightimage[se]=bus.0.0
freightimage[n]=bus.0.0
freightimage[e]=bus.0.0
freightimage[ne]=bus.0.0
freightimage[nw]=bus.0.0
---
obj=vehicle
name=V8sets
waytype=road
emptyimage[s]=bus.0.0
emptyimage[w]=bus.0.0
emptyimage[sw]=bus.0.0
emptyimage[se]=bus.0.0
emptyimage[n]=bus.0.0
emptyimage[e]=bus.0.0
emptyimage[ne]=bus.0.0
emptyimage[nw]=bus.0.0
freightimagetype[0]=Coal
freightimage[0][s]=bus.0.0
freightimage[0][w]=bus.0.0
freightimage[0][sw]=bus.0.0
freightimage[0][se]=bus.0.0
freightimage[0][n]=bus.0.0
freightimage[0][e]=bus.0.0
freightimage[0][ne]=bus.0.0
freightimage[0][nw]=bus.0.0
---
obj=way
name=SeasonRoad
waytype=road
image[-][0]=road.0.0
image[-][1]=road.0.0
---
obj=way
name=Plain
waytype=road
image[-]=road.0.0
---
obj=bridge
name=SeasonBridge
waytype=road
pillar_distance=2
backimage[ns][0]=bridge.0.0
backimage[ns][1]=bridge.0.0
---
obj=tunnel
name=Broad
waytype=road
frontimage[nl][0]=tunnel.0.0
frontimage[n][1]=tunnel.0.0
---
obj=ground_obj
name=Mover
speed=10
image[s][0]=rock.0.0
image[w][0]=rock.0.0
image[sw][0]=rock.0.0
image[se][0]=rock.0.0
image[n][0]=rock.0.0
image[e][0]=rock.0.0
image[ne][0]=rock.0.0
image[nw][0]=rock.0.0
)";

// What the writers did with the definitions given: the keys each type's
// writer looked up, and for each reference key the flags of the references
// written from it (true for one the game needs).
struct writers_record_t {
  std::map<std::string, std::set<std::string>> keys;
  std::map<std::pair<std::string, std::string>, std::set<bool>> references;  // (type, pattern)
};

// The references the writer wrote, matched with the keys of the object they
// came from; a reference no key of a reference pattern gives fails.
void record_references(const datobj_t& obj, const type_schema_t& schema, const discard_output_t& out,
                       writers_record_t& record) {
  for (const xref_note_t& x : out.xrefs()) {
    if (x.name.empty() || x.name == "None") continue;  // no object, or the game's own good
    std::set<const schema_key_t*> from;
    for (const datobj_t::entry_t& e : obj.entries()) {
      const schema_key_t* k = match_key(schema, e.key);
      obj_writer_t* target = k && k->kind == value_kind_t::reference ? obj_writer_t::writer_by_name(k->refers_to)
                                                                      : nullptr;
      if (target && target->get_type() == x.type && x.name == e.value) from.insert(k);
    }
    EXPECT_FALSE(from.empty()) << schema.type << " writes a reference to '" << x.name
                               << "' from a key its schema does not mark as a reference of that type";
    // A name that two keys give (a freight that is also a freight image's good) tells nothing.
    if (from.size() == 1) record.references[{schema.type, (*from.begin())->pattern}].insert(x.required);
  }
}

// The keys each type's writer looks up, over every definition given.
writers_record_t run_writers(const std::vector<std::string>& definitions) {
  register_all_writers();
  std::string saved_dir = dat_dir;
  dat_dir = source_path("docs/examples") + "/";
  static discard_output_t out;
  root_writer_t::write_header(out);
  static obj_node_t root(&root_writer_t::instance, 0, nullptr);
  writers_record_t record;
  temp_dir_t dir;
  for (const std::string& text : definitions) {
    write_file(dir / "x.dat", text);
    datfile_t file;
    EXPECT_TRUE(file.open((dir / "x.dat").c_str()));
    datobj_t obj;
    while (file.read_object(obj)) {
      std::string type = obj.get("obj");
      obj_writer_t* writer = obj_writer_t::writer_by_name(type.c_str());
      if (!writer) continue;
      key_access_log_t log;
      obj.set_access_log(&log);
      message_capture_t capture;
      message_capture_t* before = capture_messages(&capture);
      try {
        writer->write_obj(out, root, obj);
      } catch (...) {
        ADD_FAILURE() << type << "." << obj.get("name") << " stopped: " << capture.printed;
      }
      capture_messages(before);
      obj.set_access_log(nullptr);
      if (const type_schema_t* schema = schema_of(type)) record_references(obj, *schema, out, record);
      out.forget();
      record.keys[type].insert("obj");
      for (const key_access_t& a : log) record.keys[type].insert(a.key);
    }
  }
  dat_dir = saved_dir;
  return record;
}

TEST(Schema, EveryKeyTheWritersReadAndNoOther) {
  std::vector<std::string> definitions;
  for (const doc_block_t& block : fenced_blocks(read_text(source_path("docs/definitions.md")), "dat")) {
    definitions.push_back(block.text);
  }
  definitions.push_back(MORE_EXAMPLES);
  writers_record_t record = run_writers(definitions);
  std::map<std::string, std::set<std::string>>& keys = record.keys;
  for (const std::string& type : built_capabilities()) {
    const type_schema_t* schema = schema_of(type);
    ASSERT_NE(schema, nullptr) << "no schema of " << type;
    EXPECT_FALSE(keys[type].empty()) << "no example of " << type << " was written";
    std::map<const schema_key_t*, int> used;
    for (const std::string& key : keys[type]) {
      const schema_key_t* entry = match_key(*schema, key);
      EXPECT_NE(entry, nullptr) << "the " << type << " writer reads '" << key << "', which its schema lacks";
      if (entry) used[entry]++;
    }
    for (const schema_key_t& k : schema->keys) {
      EXPECT_TRUE(used.count(&k)) << "the schema of " << type << " has '" << k.pattern
                                  << "', which its writer never read";
    }
  }
  EXPECT_EQ(schema_types().size(), built_capabilities().size());
}

// CHECK takes the references of an object whose writer stopped from the
// schema: every reference key is written as a reference by its writer, with
// the flag the schema gives (needed, or may be absent).
TEST(Schema, ReferenceKeysAreTheWritersReferences) {
  std::vector<std::string> definitions;
  for (const doc_block_t& block : fenced_blocks(read_text(source_path("docs/definitions.md")), "dat")) {
    definitions.push_back(block.text);
  }
  definitions.push_back(MORE_EXAMPLES);
  writers_record_t record = run_writers(definitions);
  for (const type_schema_t& type : schema_types()) {
    for (const schema_key_t& k : type.keys) {
      if (k.kind != value_kind_t::reference) continue;
      auto it = record.references.find({type.type, k.pattern});
      if (it == record.references.end()) {
        ADD_FAILURE() << type.type << "." << k.pattern << ": no example wrote a reference from it";
        continue;
      }
      // A key whose writer writes a needed reference from it once (a vehicle's
      // freight, written again as optional behind freight image sets) is needed.
      EXPECT_EQ(k.may_be_absent, !it->second.count(true)) << type.type << "." << k.pattern;
    }
  }
}

TEST(Schema, PatternsMatchTheirKeysOnly) {
  struct case_t {
    const char* pattern;
    const char* key;
    bool fits;
    std::vector<std::string> parts;
  } cases[] = {
      {"speed", "speed", true, {}},
      {"speed", "speed2", false, {}},
      {"image[<dir>][<season>]", "image[sw][12]", true, {"sw", "12"}},
      {"image[<dir>][<season>]", "image[x][1]", false, {}},
      {"image[<dir>][<season>]", "image[s][]", false, {}},
      {"image[<connection>]", "image[nsew2]", true, {"nsew2"}},
      {"image[<connection>]", "image[-]", true, {"-"}},
      {"backimage[<layout>][<row>][<column>][<height>][<phase>]", "backimage[0][1][2][0][3]", true,
       {"0", "1", "2", "0", "3"}},
      {"backimage[<layout>][<row>][<column>][<height>][<phase>]", "backimage[0][1][2][0][3][0]", false, {}},
      {"constraint[prev][<i>]", "constraint[next][0]", false, {}},
  };
  for (const case_t& c : cases) {
    std::vector<key_part_t> parts;
    EXPECT_EQ(key_fits(c.pattern, c.key, &parts), c.fits) << c.pattern << " / " << c.key;
    if (!c.fits) continue;
    std::vector<std::string> texts;
    for (const key_part_t& p : parts) texts.push_back(p.text);
    EXPECT_EQ(texts, c.parts) << c.key;
    EXPECT_EQ(fill_pattern(c.pattern, texts), c.key);
  }
}

} // namespace

namespace {

// The section of docs/definitions.md on `type`: from its heading to the next.
std::string doc_section(const std::string& doc, const std::string& type) {
  static const std::set<std::string> SKINS = {"cursor", "field", "menu", "misc", "smoke", "symbol"};
  std::string heading = SKINS.count(type) ? "## Skins: menu, cursor, symbol, field, smoke, misc\n" : "## " + type + "\n";
  size_t start = doc.find(heading);
  if (start == std::string::npos) return std::string();
  size_t end = doc.find("\n## ", start + heading.size());
  return doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A key or pattern with every placeholder written as "<>".
std::string shape(const std::string& key) {
  std::string s;
  for (size_t i = 0; i < key.size(); i++) {
    if (key[i] == '<') {
      size_t close = key.find('>', i);
      if (close != std::string::npos) {
        s += "<>";
        i = close;
        continue;
      }
    }
    s += key[i];
  }
  return s;
}

// The keys in backquotes of a table cell: "`intro_year`, `intro_month`" gives both.
std::vector<std::string> backquoted(const std::string& cell) {
  std::vector<std::string> keys;
  for (size_t b = cell.find('`'); b != std::string::npos; b = cell.find('`', b + 1)) {
    size_t e = cell.find('`', b + 1);
    if (e == std::string::npos) break;
    keys.push_back(cell.substr(b + 1, e - b - 1));
    b = e;
  }
  return keys;
}

} // namespace

TEST(Schema, KeyTablesOfTheDocsAreTheSchemas) {
  const std::string doc = read_text(source_path("docs/definitions.md"));
  for (const type_schema_t& type : schema_types()) {
    SCOPED_TRACE(type.type);
    std::string section = doc_section(doc, type.type);
    ASSERT_FALSE(section.empty());
    // A factory's section refers to the building's for the keys of its building.
    if (std::string(type.type) == "factory") section += doc_section(doc, "building");
    std::set<std::string> shapes;
    for (const schema_key_t& k : type.keys) shapes.insert(shape(k.pattern));
    // Every key a key table of the section names is a key of the schema, with its default.
    for (size_t at = section.find("\n| Key | Meaning | Default | Read as |"); at != std::string::npos;
         at = section.find("\n| Key | Meaning | Default | Read as |", at + 1)) {
      size_t row = section.find('\n', section.find('\n', at + 1) + 1);
      while (row != std::string::npos && section.compare(row + 1, 1, "|") == 0) {
        size_t next = section.find('\n', row + 1);
        std::string line = section.substr(row + 1, next - row - 1);
        std::vector<std::string> cells;
        for (size_t c = 1; c < line.size();) {
          size_t bar = line.find(" | ", c);
          if (bar == std::string::npos) bar = line.size() - 1;
          cells.push_back(line.substr(c, bar - c));
          c = bar + 3;
        }
        for (const std::string& key : backquoted(cells.at(0))) {
          EXPECT_TRUE(shapes.count(shape(key))) << "docs/definitions.md names '" << key << "', not in the schema";
          const schema_key_t* entry = match_key(type, key);
          std::string doc_default = cells.size() > 2 ? cells[2] : "";
          if (entry && !doc_default.empty() && doc_default.find_first_not_of("-0123456789") == std::string::npos &&
              backquoted(cells[0]).size() == 1) {
            EXPECT_EQ(doc_default, entry->default_value) << key;
          }
        }
        row = next;
      }
    }
    // Every plain key of the schema is told in the section.
    for (const schema_key_t& k : type.keys) {
      std::string key = k.pattern;
      if (key == "obj" || key == "name" || key == "copyright" || key.find('<') != std::string::npos) continue;
      EXPECT_NE(section.find("`" + key + "`"), std::string::npos) << "docs/definitions.md does not tell " << key;
    }
  }
}

TEST(Schema, SchemaCommandPrintsTheSchemaAsStableJson) {
  temp_dir_t dir;
  run_result_t a = run_paksmith({"SCHEMA"}, dir.path());
  run_result_t b = run_paksmith({"QUIET", "schema"}, dir.path());
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out.substr(a.out.find('{')), b.out) << "the banner aside, the same JSON";
  EXPECT_EQ(b.out, schema_json());
  // Every type and key appears, with its kind.
  for (const type_schema_t& type : schema_types()) {
    EXPECT_NE(b.out.find("\"type\": \"" + std::string(type.type) + "\""), std::string::npos) << type.type;
    for (const schema_key_t& k : type.keys) {
      EXPECT_NE(b.out.find("{\"pattern\": \"" + std::string(k.pattern) + "\", \"kind\": \"" +
                           value_kind_name(k.kind) + "\""),
                std::string::npos)
          << k.pattern;
    }
  }
}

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
inputgood[0]=Coal
outputgood[0]=Coal
fields=Barley Field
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

// The keys each type's writer looks up, over every definition given.
std::map<std::string, std::set<std::string>> looked_up(const std::vector<std::string>& definitions) {
  register_all_writers();
  std::string saved_dir = dat_dir;
  dat_dir = source_path("docs/examples") + "/";
  static discard_output_t out;
  root_writer_t::write_header(out);
  static obj_node_t root(&root_writer_t::instance, 0, nullptr);
  std::map<std::string, std::set<std::string>> keys;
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
      out.forget();
      keys[type].insert("obj");
      for (const key_access_t& a : log) keys[type].insert(a.key);
    }
  }
  dat_dir = saved_dir;
  return keys;
}

TEST(Schema, EveryKeyTheWritersReadAndNoOther) {
  std::vector<std::string> definitions;
  for (const doc_block_t& block : fenced_blocks(read_text(source_path("docs/definitions.md")), "dat")) {
    definitions.push_back(block.text);
  }
  definitions.push_back(MORE_EXAMPLES);
  std::map<std::string, std::set<std::string>> keys = looked_up(definitions);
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

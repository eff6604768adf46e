/*
 * Pins down how datfile_t splits text into objects and how datobj_t stores their keys. Tests write
 * a text to a scratch file through read_all, which reads objects until none is left, and then look
 * values up by key. An absent key gives an empty string, so comparing with "" shows that a line
 * was not stored under that key.
 */
#include <gtest/gtest.h>

#include "definitions/datfile.h"
#include "support/test_support.h"

namespace {

// Reads every object of `text` and renders each as "key=value;..." in bucket order.
std::vector<datobj_t*> read_all(const std::string& text, temp_dir_t& dir) {
  write_file(dir / "t.dat", text);
  datfile_t file;
  EXPECT_TRUE(file.open((dir / "t.dat").c_str()));
  std::vector<datobj_t*> objs;
  for (;;) {
    // Each object is allocated on its own and passes to the caller, who releases them with
    // free_all. The one that receives no data is deleted here.
    auto* obj = new datobj_t;
    if (!file.read_object(*obj)) {
      delete obj;
      break;
    }
    objs.push_back(obj);
  }
  return objs;
}

// The pointers stay in the vector but are dead afterwards, as are strings obtained from the
// objects.
void free_all(std::vector<datobj_t*>& objs) {
  for (auto* o : objs) delete o;
}

TEST(Datfile, LinesKeysAndValues) {
  temp_dir_t dir;
  auto objs = read_all("name=Bus\n"
                       "NAME=Tram\n"
                       "  ignored=1\n"
                       "#comment=1\n"
                       "\tTab=2\n"
                       "Image[ 0 ][ 1 ]=a.0.0\n"
                       "Intro Year  =1950\n"
                       "lead= spaced \n"
                       "=empty key\n"
                       "a=b=c\n"
                       "no equals here\n"
                       "\n"
                       "crlf=yes\r\n"
                       "hash=#1\n"
                       "last=line",
                       dir);
  ASSERT_EQ(objs.size(), 1u);
  datobj_t& o = *objs[0];
  // Both spellings of the key are one key and the first line wins, so Tram is not stored.
  EXPECT_STREQ(o.get("name"), "Bus");
  EXPECT_STREQ(o.get("ignored"), "");
  EXPECT_STREQ(o.get("#comment"), "");
  // A leading blank makes a line ignored, but a leading tab does not: it becomes part of the key,
  // which is put in lower case.
  EXPECT_STREQ(o.get("\ttab"), "2");
  // Blanks inside the brackets vanish, while the single one within "intro year" stays and those
  // before the equals sign are cut.
  EXPECT_STREQ(o.get("image[0][1]"), "a.0.0");
  EXPECT_STREQ(o.get("intro year"), "1950");
  EXPECT_STREQ(o.get("lead"), " spaced ");
  EXPECT_STREQ(o.get(""), "empty key");
  // Only the first equals sign separates key and value.
  EXPECT_STREQ(o.get("a"), "b=c");
  EXPECT_STREQ(o.get("crlf"), "yes");
  EXPECT_STREQ(o.get("hash"), "#1");
  EXPECT_STREQ(o.get("last"), "line");
  // Ten keys: name, tab, image, intro year, lead, the empty key, a, crlf, hash and last. The
  // second name and the line without an equals sign add none.
  EXPECT_EQ(o.get_count(), 10u);
  free_all(objs);
}

TEST(Datfile, SeparatorsMakeNoEmptyObjects) {
  temp_dir_t dir;
  // Four lines begin with a hyphen, yet only two objects come out: repeated separators add
  // nothing, and -name=x is not stored as a key.
  auto objs = read_all("---\n---\nname=A\n---\n-name=x\n\nname=B\n", dir);
  ASSERT_EQ(objs.size(), 2u);
  EXPECT_STREQ(objs[0]->get("name"), "A");
  EXPECT_STREQ(objs[1]->get("name"), "B");
  EXPECT_STREQ(objs[1]->get("-name"), "");
  free_all(objs);

  auto none = read_all("# only comments\n---\n  indented=1\n---\n", dir);
  EXPECT_TRUE(none.empty());
}

TEST(Datfile, LongLineSplitsAt4095Bytes) {
  temp_dir_t dir;
  // 5000 bytes: the first 4095 are one line (a=...), the rest another (b=...).
  std::string first = "a=" + std::string(4093, 'x');
  // The two bytes of "a=" and 4093 x make 4095, so "b=" opens the next piece. A limit one byte off
  // would move an x or the b across the split and fail a comparison.
  std::string rest = "b=" + std::string(903, 'y');
  auto objs = read_all(first + rest + "\n", dir);
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_EQ(std::string(objs[0]->get("a")), std::string(4093, 'x'));
  EXPECT_EQ(std::string(objs[0]->get("b")), std::string(903, 'y'));
  free_all(objs);
}

TEST(Datfile, ByteOrderMarkAtTheStartIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  struct case_t {
    std::string text;
    std::string keys;  // "key=value;..." of the first object, keys in the order asked
  };
  // The mark has to go before the first character of the line is judged, or the comment and blank
  // cases would yield keys. A mark alone on its line leaves a blank line, which makes no object.
  // With two of the three bytes nothing is skipped, so "obj" is not found.
  const case_t cases[] = {
      {bom + "obj=good\nname=A\n", "obj=good;name=A;"},
      {bom + "#obj=comment\nname=A\n", "obj=;name=A;"},
      {bom + " obj=blank line\nname=A\n", "obj=;name=A;"},
      {bom + "\nobj=good\nname=A\n", "obj=good;name=A;"},
      {bom + "\r\nobj=good\nname=A\n", "obj=good;name=A;"},
      // Only a whole mark counts.
      {"\xEF\xBBobj=x\nname=A\n", "obj=;name=A;"},
  };
  temp_dir_t dir;
  for (const case_t& c : cases) {
    auto objs = read_all(c.text, dir);
    ASSERT_EQ(objs.size(), 1u) << c.text;
    std::string keys;
    for (const char* key : {"obj", "name"}) keys += std::string(key) + "=" + objs[0]->get(key) + ";";
    EXPECT_EQ(keys, c.keys) << c.text;
    free_all(objs);
  }
  // A mark after the first line is part of the key.
  auto marked = read_all("name=A\n" + bom + "obj=x\n", dir);
  EXPECT_STREQ(marked[0]->get(bom + "obj"), "x");
  free_all(marked);

  // A file holding the mark alone has no object; a reader opened again skips
  // the mark of the next file too.
  write_file(dir / "only.dat", bom);
  write_file(dir / "next.dat", bom + "obj=good\n");
  datfile_t file;
  datobj_t obj;
  ASSERT_TRUE(file.open((dir / "only.dat").c_str()));
  EXPECT_FALSE(file.read_object(obj));
  ASSERT_TRUE(file.open((dir / "next.dat").c_str()));
  ASSERT_TRUE(file.read_object(obj));
  EXPECT_STREQ(obj.get("obj"), "good");
}

TEST(Datfile, MissingFileDoesNotOpen) {
  datfile_t file;
  EXPECT_FALSE(file.open("/nonexistent/x.dat"));
  datobj_t obj;
  // Reading after a failed open reports that there is no object.
  EXPECT_FALSE(file.read_object(obj));
}

TEST(Datobj, FirstKeyWinsAndClearEmpties) {
  datobj_t o;
  EXPECT_TRUE(o.put("type", "res"));
  // The result tells whether the pair was stored; a refused put leaves the earlier value in place.
  EXPECT_FALSE(o.put("type", "fac"));
  EXPECT_STREQ(o.get("type"), "res");
  o.clear();
  EXPECT_EQ(o.get_count(), 0u);
  EXPECT_STREQ(o.get("type"), "");
}

} // namespace

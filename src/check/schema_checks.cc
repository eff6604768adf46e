// check/: CHECK: the definition checker, its judgement of keys and values, and its findings.

#include "check/schema_checks.h"

#include <cstring>
#include <map>
#include <vector>

#include "definitions/datfile.h"
#include "definitions/name_tables.h"
#include "definitions/parse_number.h"
#include "platform/text.h"
#include "check/check_keys.h"
#include "utils/strformat.h"

// The range starts at column 1 and ends at the entry's key_end. A key_end of 0 or 1 gives no
// usable range, so end_column becomes 0. The key is copied from the entry, so the finding names
// the key as the author wrote it.
finding_place_t key_place(const finding_place_t& where, const datobj_t::entry_t& entry) {
  finding_place_t p{where.file, entry.line, where.object, entry.key};
  p.column = 1;
  p.end_column = entry.key_end > 1 ? entry.key_end : 0;
  return p;
}

// Marks the value instead of the key. Without a value column the place falls back to column 1 with
// end_column 0. Otherwise the byte length goes through column_of before it is added, and the 1
// taken off keeps the end relative to the start: with value_column 7 and a column_of result of 5,
// end_column is 11.
finding_place_t value_place(const finding_place_t& where, const datobj_t::entry_t& entry) {
  finding_place_t p{where.file, entry.line, where.object, entry.key};
  p.column = entry.value_column > 0 ? entry.value_column : 1;
  p.end_column = entry.value_column > 0 ? p.column + column_of(entry.value, strlen(entry.value)) - 1 : 0;
  return p;
}

namespace {

// Judges one object against the schema of its type and serves a single run. It holds references to
// the object, the schema, the place and the findings, so these must outlive it. Findings go
// straight to the caller's list, while `result` gathers the keys they concern for run() to return.
class object_judge_t {
public:
  object_judge_t(const datobj_t& o, const type_schema_t& s, const finding_place_t& w, findings_t& f)
      : obj(o), schema(s), where(w), findings(f) {}

  schema_check_result_t run();

private:
  void judge_entry(const datobj_t::entry_t& e);
  void judge_value(const datobj_t::entry_t& e, const schema_key_t& k);
  void judge_integer(const datobj_t::entry_t& e, const schema_key_t& k, int64_t v);
  void unknown_key(const datobj_t::entry_t& e);
  // True when the writer needs `k` in this object: a required key, or one the
  // object's other keys make required (the way type of a stop or depot).
  bool required_here(const schema_key_t& k) const;
  void required_keys();
  void building_values();
  void crossing_values();
  void way_images();
  void vehicle_images();
  void tree_images();
  void ground_obj_images();
  void building_images();
  // The place of the key that sets a count, or of the object when it is not given.
  finding_place_t count_place(const char* key) const;
  // The object's `obj` line, for a finding about `key`, which it does not give.
  finding_place_t object_place(const std::string& key) const;
  void report_missing(const char* count_key, const std::string& count_text, const std::vector<std::string>& missing,
                      const char* what_to_do);
  void report_extra(const datobj_t::entry_t& e, const std::string& why);

  const datobj_t& obj;
  const type_schema_t& schema;
  const finding_place_t& where;
  findings_t& findings;
  // Three sets of keys: `judged` has those whose number went through judge_number, `settled` those
  // reported as unknown or extra, `explained` those put there by explain(). Later steps of the
  // same run read `explained` to avoid a second finding on one key.
  schema_check_result_t result;
  // Each finding that explain() may follow must assign this first, because explain() looks at
  // nothing else. Calling explain() after a finding whose result was not stored would use the
  // answer of an older one.
  bool kept = true;  // the finding reported last is kept, not ignored there

  // The writer's stop at `key` is told by the finding reported last, unless
  // that finding is ignored there: then the stop is reported itself.
  void explain(const std::string& key) {
    if (kept) result.explained.insert(key);
  }
};

// A key with an empty value counts as absent here, so `image[0][0]=` does not satisfy a demand for
// that image. The entry's line is not looked at, unlike in the checks that need a place to point
// to.
bool present(const datobj_t& obj, const std::string& key) {
  const datobj_t::entry_t* e = obj.entry_of(key.c_str());
  return e && *e->value;
}

int number_of(const std::string& text) { return static_cast<int>(read_decimal(text.c_str())); }

// The schema has no separate flag for this: the text "required" in the default column is the
// marker, so it must never be shown to an author as a default value.
bool is_required(const schema_key_t& k) { return strcmp(k.default_value, "required") == 0; }

// The words of a word list "a b c" as "a,b,c".
std::string listed_words(const char* words) {
  std::string list = words;
  for (char& c : list) {
    if (c == ' ') c = ',';
  }
  return list;
}

// Keys quoted and joined for a message, the first six of them.
std::string quoted_keys(const std::vector<std::string>& keys) {
  std::string list;
  for (size_t i = 0; i < keys.size(); i++) {
    // The test comes before the append, so exactly six keys are listed in full. With eight keys
    // the text ends in " and 2 more".
    if (i == 6) {
      list += strformat(" and %zu more", keys.size() - 6);
      break;
    }
    list += (i ? ", '" : "'") + keys[i] + "'";
  }
  return list;
}

// What an author may write for a key, for a message that asks for a value.
std::string value_hint(const schema_key_t& k) {
  switch (k.kind) {
    case value_kind_t::waytype:
      return "one of " + waytype_words();
    case value_kind_t::word:
      return "one of " + listed_words(k.words);
    case value_kind_t::integer:
      // Only widths of 1 to 31 bits get a range in the hint; others are described just as a
      // number. An unsigned field of 8 bits gives 0 to 255, a signed one -128 to 127.
      if (k.bits > 0 && k.bits < 32) {
        int64_t low = k.is_signed ? -(int64_t{1} << (k.bits - 1)) : 0;
        int64_t high = k.is_signed ? (int64_t{1} << (k.bits - 1)) - 1 : (int64_t{1} << k.bits) - 1;
        return strformat("a number from %lld to %lld", static_cast<long long>(low), static_cast<long long>(high));
      }
      return "a number";
    case value_kind_t::reference:
      return strformat("the name of a %s object", k.refers_to);
    case value_kind_t::image:
      return "an image reference sheet.row.column";
    default:
      return "a value";
  }
}

void object_judge_t::unknown_key(const datobj_t::entry_t& e) {
  std::vector<std::string> candidates;
  // The author's own bracket contents are put into the patterns, so that a suggestion can be
  // pasted as it stands. For a misspelt `imgae[s][0]`, a pattern `image[<dir>][<season>]` yields
  // the candidate `image[s][0]`.
  std::vector<std::string> parts = bracket_parts(e.key);
  for (const schema_key_t& k : schema.keys) {
    if (!strchr(k.pattern, '<')) {
      candidates.push_back(k.pattern);
      continue;
    }
    std::string filled = fill_pattern(k.pattern, parts);
    // Filling a pattern can give nothing, or a key the schema would not accept with these bracket
    // contents. Both are dropped, so the suggestion is itself a key of this type.
    if (!filled.empty() && match_key(schema, filled)) candidates.push_back(filled);
  }
  std::string near = nearest_key(e.key, candidates);
  std::string what = strformat("not a key of %s objects, so it is ignored", schema.type);
  if (!near.empty()) {
    what += strformat("; did you mean '%s'?", near.c_str());
  } else {
    what += "; check the spelling, or remove the line";
  }
  kept = findings.warning(key_place(where, e), what, finding_kind("unknown-key"), near);
  // The key is settled whether or not the warning was kept, unlike explain(), which depends on
  // `kept`.
  result.settled.insert(e.key);
}

void object_judge_t::judge_integer(const datobj_t::entry_t& e, const schema_key_t& k, int64_t v) {
  // Widths of 0 or less and of 64 or more are not range-checked. This also keeps the shifts below
  // from reaching the width of the 64-bit type, where a shift has no defined result.
  if (k.bits <= 0 || k.bits >= 64) return;
  int64_t low = k.is_signed ? -(int64_t{1} << (k.bits - 1)) : 0;
  int64_t high = k.is_signed ? (int64_t{1} << (k.bits - 1)) - 1 : (int64_t{1} << k.bits) - 1;
  if (v >= low && v <= high) return;
  // Works out what the field would hold, by keeping the low bits. For an unsigned field of 8 bits,
  // 300 & 255 gives 44; for an unsigned field of 16 bits, -1 becomes 65535.
  uint64_t mask = (uint64_t{1} << k.bits) - 1;
  uint64_t stored_bits = static_cast<uint64_t>(v) & mask;
  long long stored = static_cast<long long>(stored_bits);
  // A set top bit means a negative number in a signed field, so 2 to the power of `bits` is taken
  // off. In a signed field of 8 bits, 200 has its top bit set and is stored as 200 - 256 = -56.
  if (k.is_signed && (stored_bits >> (k.bits - 1))) stored -= static_cast<long long>(mask) + 1;
  int bytes = k.bits / 8;
  std::string why =
      v < 0 && !k.is_signed
          ? strformat("%lld is negative, but its field of %d byte%s holds no sign, so it is stored as %lld",
                      static_cast<long long>(v), bytes, bytes == 1 ? "" : "s", stored)
          : strformat("%lld does not fit its field of %d byte%s and is stored as %lld", static_cast<long long>(v),
                      bytes, bytes == 1 ? "" : "s", stored);
  kept = findings.error(value_place(where, e),
                        strformat("%s; give a value from %lld to %lld", why.c_str(), static_cast<long long>(low),
                                  static_cast<long long>(high)),
                        finding_kind("value-range"));
  explain(e.key);
}

// Expects a value that is not empty, since judge_entry deals with empty ones before it calls this.
// The schema's kind picks the test, and kinds without a case pass unjudged.
void object_judge_t::judge_value(const datobj_t::entry_t& e, const schema_key_t& k) {
  const char* value = e.value;
  finding_place_t at = value_place(where, e);
  // Judges the value as a number and returns false when the problem was reported as an error.
  // `strict` raises a warning to an error. After a mere warning it returns true, so the caller can
  // go on to test the range of the number that was read.
  auto number = [&](key_access_kind_t access, bool strict) -> bool {
    number_problem_t problem = judge_number(value, access);
    // Recorded before the outcome is known, so a key with a good number is in `judged` as well.
    result.judged.insert(e.key);
    if (problem.what.empty()) return true;
    bool error = problem.error || strict;
    kept = findings.add(at, error ? severity_t::error : severity_t::warning, problem.what, finding_kind("bad-number"));
    if (error) explain(e.key);
    return !error;
  };
  switch (k.kind) {
    case value_kind_t::integer:
      // The range is judged only when the number had no error. A value with a warning may
      // therefore get a second finding, when the number read from it does not fit the field
      // either.
      if (number(key_access_kind_t::integer, false)) judge_integer(e, k, read_integer(skip_control(value)));
      break;
    case value_kind_t::flag:
      number(key_access_kind_t::integer, false);
      break;
    case value_kind_t::year: {
      // The lambda is not used here because a year needs its own message. A problem that is an
      // error keeps its text; a lesser one is reworded to show the number PAK would take from the
      // value. Both are reported as errors.
      number_problem_t problem = judge_number(value, key_access_kind_t::integer);
      result.judged.insert(e.key);
      if (!problem.what.empty()) {
        // Text after the digits is only a warning for other numbers; in a year it is a slip.
        std::string what = problem.error ? problem.what
                                         : strformat("'%s' is not a year: it reads as %d; write the year in digits",
                                                     value, static_cast<int>(read_integer(skip_control(value))));
        kept = findings.error(at, what, finding_kind("bad-number"));
        explain(e.key);
      }
      break;
    }
    case value_kind_t::month:
      // Strict, so a month with any number problem is an error and the range test is skipped. A
      // clean number must then lie in 1 to 12, and 0 is refused like 13.
      if (number(key_access_kind_t::integer, true)) {
        int32_t month = read_integer(skip_control(value));
        if (month < 1 || month > 12) {
          kept = findings.error(at, strformat("%d is not a month; give 1 to 12", static_cast<int>(month)),
                                finding_kind("value-range"));
          explain(e.key);
        }
      }
      break;
    case value_kind_t::coord:
      number(key_access_kind_t::coord, false);
      break;
    case value_kind_t::list:
      number(key_access_kind_t::integers, false);
      break;
    case value_kind_t::waytype:
      if (!is_waytype(value)) {
        kept = findings.error(at, strformat("'%s' is not a way type; write one of %s", value, waytype_words().c_str()),
                              finding_kind("unknown-word"));
        explain(e.key);
      }
      break;
    case value_kind_t::word: {
      bool known = false;
      std::string words = k.words;
      // Walks the words, which are separated by single spaces. For "stop depot" the pieces start
      // at 0 and 5; the next start, 11, lies past the end and finishes the loop. Case is ignored
      // in the comparison.
      for (size_t start = 0; start < words.size();) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        if (compare_ignoring_case(words.substr(start, end - start).c_str(), value) == 0) known = true;
        start = end + 1;
      }
      // An unknown word is an error where the schema says that the writer stops at it. Otherwise
      // it is a warning which names the default that takes its place.
      if (!known && k.other_words_stop) {
        kept = findings.error(at,
                              strformat("'%s' is not one of %s, and PAK stops at any other word; write one of them",
                                        value, listed_words(k.words).c_str()),
                              finding_kind("unknown-word"));
        explain(e.key);
      } else if (!known) {
        kept = findings.warning(at,
                                strformat("'%s' is not one of %s, so it is read as %s; write one of them", value,
                                          listed_words(k.words).c_str(), k.default_value),
                                finding_kind("unknown-word"));
        explain(e.key);
      }
      break;
    }
    case value_kind_t::climates: {
      std::string unknown;
      const char* p = value;
      // Splits the value at commas, spaces and control characters, and a run of them counts as one
      // separator. The loop ends when no word follows, which covers trailing separators too. Bytes
      // above 127 belong to a word, hence the cast to unsigned char in the inner scan.
      for (;;) {
        while (*p == ',' || (*p >= 1 && *p <= 32)) p++;
        size_t len = 0;
        while (p[len] && p[len] != ',' && static_cast<unsigned char>(p[len]) > 32) len++;
        if (len == 0) break;
        if (!is_climate(p, len)) unknown += (unknown.empty() ? "'" : ", '") + std::string(p, len) + "'";
        p += len;
      }
      if (!unknown.empty()) {
        // One warning lists all unknown words. A word cannot contain a comma, as commas separate
        // words, so a comma in the list means that there are at least two and the sentence needs
        // its plural form.
        kept =
            findings.warning(at,
                             strformat("%s %s no climate and %s ignored; write climates from %s", unknown.c_str(),
                                       unknown.find(',') == std::string::npos ? "is" : "are",
                                       unknown.find(',') == std::string::npos ? "is" : "are", climate_words().c_str()),
                             finding_kind("unknown-word"));
      }
      break;
    }
    default:
      break;
  }
}

void object_judge_t::judge_entry(const datobj_t::entry_t& e) {
  if (e.line == 0 || strcmp(e.key, "obj") == 0) return;
  const schema_key_t* k = match_key(schema, e.key);
  if (!k) {
    unknown_key(e);
    return;
  }
  // This test must come before the general one for empty values: for a key the writer needs, an
  // empty value is a stop and an error, while for others it is a warning about the default.
  if (!*e.value && required_here(*k)) {
    kept = findings.error(key_place(where, e),
                          strformat("the value is empty, and PAK stops without one; give %s", value_hint(*k).c_str()),
                          finding_kind("empty-value"));
    explain(e.key);
    return;
  }
  if (!*e.value) {
    std::string what =
        *k->default_value
            ? strformat("the value is empty, so the default (%s) is used; give a value or remove the line",
                        k->default_value)
            : std::string("the value is empty, so the key counts as not given; give a value or remove the line");
    finding_place_t at = key_place(where, e);
    kept = findings.warning(at, what, finding_kind("empty-value"));
    return;
  }
  judge_value(e, *k);
}

finding_place_t object_judge_t::count_place(const char* key) const {
  const datobj_t::entry_t* e = obj.entry_of(key);
  // Points at the count's value, the number the author would change. An entry without a line is
  // treated like a missing one and gives the object's place.
  if (e && e->line > 0) return value_place(where, *e);
  finding_place_t p = where;
  p.column = 1;
  return p;
}

void object_judge_t::report_missing(const char* count_key, const std::string& count_text,
                                    const std::vector<std::string>& missing, const char* what_to_do) {
  if (missing.empty()) return;
  std::string list = quoted_keys(missing);
  finding_place_t at = count_place(count_key);
  // When the count is not given, count_place returns the object's place, which carries no count
  // key. Setting it here names the count in both cases.
  at.key = count_key;
  std::string to_do = what_to_do;
  // Fits the advice to a single missing image. The first 10 characters, "draw them,", are
  // replaced, so "draw them, or lower seasons" becomes "draw it, or lower seasons". Advice with
  // another beginning stays as it is, so callers must keep this exact wording to get the singular.
  if (missing.size() == 1 && to_do.compare(0, 10, "draw them,") == 0) to_do = "draw it," + to_do.substr(10);
  kept = findings.error(at,
                        strformat("%s asks for %s, which %s missing; %s", count_text.c_str(), list.c_str(),
                                  missing.size() == 1 ? "is" : "are", to_do.c_str()),
                        finding_kind("missing-image"));
  // One finding speaks for the whole list, so each missing key is marked, including those that the
  // message shortens to "and N more".
  for (const std::string& m : missing) explain(m);
}

void object_judge_t::report_extra(const datobj_t::entry_t& e, const std::string& why) {
  kept = findings.warning(key_place(where, e), why, finding_kind("extra-image"));
  result.settled.insert(e.key);
}

// Gives the count as `key=value` for a message. If the object has no value for it, the default
// appears instead, so a tree without the key is told about "seasons=1". The default passed here
// should agree with the one given to get_int.
std::string count_text(const datobj_t& obj, const char* key, const char* default_value) {
  const char* v = obj.get(key);
  return strformat("%s=%s", key, *v ? v : default_value);
}

// Trees: growth stages 0 to 4, each in every season.
void object_judge_t::tree_images() {
  // The count is cut to one byte before it is used, so 257 counts as 1 season. With 3 seasons the
  // loops below ask for 5 * 3 = 15 images.
  int seasons = static_cast<uint8_t>(obj.get_int("seasons", 1));
  std::vector<std::string> missing;
  for (int stage = 0; stage < 5; stage++) {
    for (int season = 0; season < seasons; season++) {
      std::string key = strformat("image[%d][%d]", stage, season);
      if (!present(obj, key)) missing.push_back(key);
    }
  }
  report_missing("seasons", count_text(obj, "seasons", "1"), missing, "draw them, or lower seasons");
  for (const datobj_t::entry_t& e : obj.entries()) {
    std::vector<key_part_t> parts;
    if (e.line == 0 || !key_fits("image[<stage>][<season>]", e.key, &parts)) continue;
    int stage = number_of(parts[0].text), season = number_of(parts[1].text);
    // The stage is tested first and the season only in the other branch, so a key outside both
    // ranges gets one finding.
    if (stage > 4) {
      report_extra(e, strformat("a tree has growth stages 0 to 4, so stage %d is never used; remove the key", stage));
    } else if (season >= seasons) {
      report_extra(e, strformat("season %d is beyond %s (seasons 0 to %d), so the image is never used; raise "
                                "seasons or remove the key",
                                season, count_text(obj, "seasons", "1").c_str(), seasons - 1));
    }
  }
}

// Ground objects: a moving one needs every direction in every season; a still
// one every season of each image set it begins.
void object_judge_t::ground_obj_images() {
  int seasons = static_cast<uint8_t>(obj.get_int("seasons", 1));
  // Any speed other than 0, after cutting it to 16 bits, makes the object a moving one. This
  // decides which of two key forms is asked for: direction names or set numbers.
  bool moving = static_cast<uint16_t>(obj.get_int("speed", 0)) != 0;
  std::vector<std::string> missing;
  if (moving) {
    // Directions a moving object lacks altogether are asked for by its speed,
    // the later seasons of the others by seasons.
    std::vector<std::string> directions;
    for (const char* dir : {"s", "w", "sw", "se", "n", "e", "ne", "nw"}) {
      for (int season = 0; season < seasons; season++) {
        std::string key = strformat("image[%s][%d]", dir, season);
        if (present(obj, key)) continue;
        (season == 0 ? directions : missing).push_back(key);
      }
    }
    report_missing("speed", count_text(obj, "speed", "0") + ", which makes the object move,", directions,
                   "draw every direction, or remove speed");
  } else {
    // Sets are counted by their image for season 0, and the first set without one ends the search.
    // With image[0][0], image[1][0] and image[3][0] given, the later seasons of sets 0 and 1 are
    // asked for and set 3 is not looked at.
    for (int set = 0; present(obj, strformat("image[%d][0]", set)); set++) {
      for (int season = 1; season < seasons; season++) {
        std::string key = strformat("image[%d][%d]", set, season);
        if (!present(obj, key)) missing.push_back(key);
      }
    }
  }
  report_missing("seasons", count_text(obj, "seasons", "1"), missing, "draw them, or lower seasons");
  for (const datobj_t::entry_t& e : obj.entries()) {
    std::vector<key_part_t> parts;
    if (e.line == 0) continue;
    // Either form will do, because the season is the second bracket part in both patterns. This
    // covers still and moving objects with one test.
    if (key_fits("image[<set>][<season>]", e.key, &parts) || key_fits("image[<dir>][<season>]", e.key, &parts)) {
      int season = number_of(parts[1].text);
      if (season >= seasons) {
        report_extra(e, strformat("season %d is beyond %s (seasons 0 to %d), so the image is never used; raise "
                                  "seasons or remove the key",
                                  season, count_text(obj, "seasons", "1").c_str(), seasons - 1));
      }
    }
  }
}

// Buildings and factories: images of tiles outside `dims` are never used, and
// tiles inside it without any image are shown empty.
void object_judge_t::building_images() {
  // The first element is how many numbers were given, and the numbers follow it. Each one must be
  // guarded by that count before it is read.
  std::vector<int32_t> dims = obj.get_ints("dims");
  int32_t x = dims[0] >= 1 ? dims[1] : 1, y = dims[0] >= 2 ? dims[2] : 1;
  // A layout count that is absent or 0 is derived from the shape: 1 for a square, 2 otherwise. So
  // dims=2,2 has 1 layout, dims=2,3 has 2, and dims=2,3,4 has 4.
  int32_t layouts = dims[0] >= 3 && dims[3] != 0 ? dims[3] : (x == y ? 1 : 2);
  // Sizes outside these limits end the judgement of images without a finding. The limits also
  // bound the loops over layouts, rows and columns below.
  if (x < 1 || y < 1 || x > 64 || y > 64 || layouts < 1 || layouts > 255) return;
  // Odd layouts are turned, so rows and columns change places. With dims=2,3, layout 0 has 3 rows
  // of 2 columns and layout 1 has 2 rows of 3 columns.
  auto rows = [&](int r) { return r % 2 == 0 ? y : x; };
  auto columns = [&](int r) { return r % 2 == 0 ? x : y; };
  std::set<std::vector<int>> drawn;
  bool any = false;
  std::string dims_text = count_text(obj, "dims", "1,1");
  for (const datobj_t::entry_t& e : obj.entries()) {
    if (e.line == 0) continue;
    std::vector<key_part_t> parts;
    bool fits = false;
    // The forms with and without a season are both accepted. Layout, row and column are the first
    // three parts in each of the four patterns, so the code below need not know which one fitted.
    for (const char* pattern : {"backimage[<layout>][<row>][<column>][<height>][<phase>][<season>]",
                                "frontimage[<layout>][<row>][<column>][<height>][<phase>][<season>]",
                                "backimage[<layout>][<row>][<column>][<height>][<phase>]",
                                "frontimage[<layout>][<row>][<column>][<height>][<phase>]"}) {
      if (key_fits(pattern, e.key, &parts)) {
        fits = true;
        break;
      }
    }
    if (!fits) continue;
    // Set for any image key, even one outside dims or with an empty value. Only an object without
    // a single such key escapes the warning about empty tiles.
    any = true;
    int r = number_of(parts[0].text), i = number_of(parts[1].text), j = number_of(parts[2].text);
    if (r >= layouts) {
      report_extra(e, strformat("layout %d is beyond the %d layout%s of %s, so the image is never used; give the "
                                "layout count as dims' third number, or remove the key",
                                r, layouts, layouts == 1 ? "" : "s", dims_text.c_str()));
    } else if (i >= rows(r) || j >= columns(r)) {
      report_extra(e, strformat("tile [%d][%d] lies outside layout %d of %s, which has %d row%s of %d column%s, so "
                                "the image is never used; widen dims or remove the key",
                                i, j, r, dims_text.c_str(), rows(r), rows(r) == 1 ? "" : "s", columns(r),
                                columns(r) == 1 ? "" : "s"));
    } else if (*e.value) {
      // A tile counts as drawn with one back or front image at any height, phase or season. A key
      // without a value leaves the tile empty.
      drawn.insert({r, i, j});
    }
  }
  if (!any) return;
  std::vector<std::string> empty;
  for (int r = 0; r < layouts; r++) {
    for (int i = 0; i < rows(r); i++) {
      for (int j = 0; j < columns(r); j++) {
        if (!drawn.count({r, i, j})) empty.push_back(strformat("[%d][%d][%d]", r, i, j));
      }
    }
  }
  if (empty.empty()) return;
  std::string list;
  for (size_t n = 0; n < empty.size(); n++) {
    if (n == 6) {
      list += strformat(" and %zu more", empty.size() - 6);
      break;
    }
    list += (n ? ", " : "") + empty[n];
  }
  finding_place_t at = count_place("dims");
  at.key = "dims";
  kept = findings.warning(at,
                          strformat("%s gives tiles without any image (layout, row, column): %s; draw them, or check "
                                    "dims",
                                    dims_text.c_str(), list.c_str()),
                          finding_kind("missing-image"));
}

finding_place_t object_judge_t::object_place(const std::string& key) const {
  finding_place_t p = where;
  p.column = 1;
  // Prefers the `obj` line, as the missing key has no line of its own. The key is then
  // overwritten, so that the finding names what is missing and not `obj`.
  if (const datobj_t::entry_t* e = obj.entry_of("obj"); e && e->line > 0) p = key_place(where, *e);
  p.key = key;
  return p;
}

bool object_judge_t::required_here(const schema_key_t& k) const {
  if (is_required(k)) return true;
  // A stop or a depot serves one way type.
  if (strcmp(k.pattern, "waytype") == 0 && match_key(schema, "dims")) {
    // A schema with both `waytype` and `dims` makes the need for a way type depend on the object's
    // `type`. Case is ignored, so `type=Stop` needs a way type just as `type=stop` does.
    const char* type = obj.get("type");
    return compare_ignoring_case(type, "stop") == 0 || compare_ignoring_case(type, "depot") == 0;
  }
  return false;
}

// A key the writer needs and the object does not give stops PAK at the key's lookup.
void object_judge_t::required_keys() {
  for (const schema_key_t& k : schema.keys) {
    // A pattern with a placeholder stands for many keys and cannot be looked up as one, so the
    // images and other numbered keys are left to the functions for the single types.
    if (strchr(k.pattern, '<') || strcmp(k.pattern, "obj") == 0 || !required_here(k)) continue;
    const datobj_t::entry_t* e = obj.entry_of(k.pattern);
    if (e && e->line > 0) continue;  // judged with its value
    std::string hint = value_hint(k);
    // Values the writer refuses although the field holds them.
    if (strcmp(k.pattern, "mapcolor") == 0) hint = "a number from 0 to 254";
    // The prefix covers both speed[0] and speed[1]. These special hints must replace the general
    // one before the unit is added, or the unit would be lost.
    if (strncmp(k.pattern, "speed[", 6) == 0) hint = "a number from 1 to 65535";
    if (*k.unit) hint += strformat(", in %s", k.unit);
    std::string what =
        strformat("%s is not given, and PAK stops without it; add %s= with %s", k.pattern, k.pattern, hint.c_str());
    kept = findings.error(object_place(k.pattern), what, finding_kind("missing-key"));
    explain(k.pattern);
  }
}

// Buildings and factories: the values their writer refuses.
void object_judge_t::building_values() {
  const datobj_t::entry_t* e = obj.entry_of("extension_building");
  // A value of 0 or below passes here, because the writer's stop concerns values above 0.
  if (e && e->line > 0 && read_integer(skip_control(e->value)) > 0) {
    kept =
        findings.error(value_place(where, *e),
                       "extension_building is an old key, and PAK stops at a value above 0; write type=extension with "
                       "the waytype it serves, and remove this line",
                       finding_kind("refused-value"));
    explain("extension_building");
  }
  e = obj.entry_of("mapcolor");
  // Relies on judge_entry having run before: a map colour it has already explained is not reported
  // twice. The value is compared after cutting it to one byte, so -1 is recognised as 255 too.
  if (strcmp(schema.type, "factory") == 0 && e && e->line > 0 && *e->value && !result.explained.count("mapcolor") &&
      static_cast<uint8_t>(read_integer(skip_control(e->value))) == 255) {
    kept =
        findings.error(value_place(where, *e),
                       "255 stands for no colour, and PAK stops at it; give the factory's map colour, a number from 0 "
                       "to 254",
                       finding_kind("refused-value"));
    explain("mapcolor");
  }
}

// Crossings: two different ways, a speed on each, and an open image in each direction.
void object_judge_t::crossing_values() {
  const datobj_t::entry_t* way0 = obj.entry_of("waytype[0]");
  const datobj_t::entry_t* way1 = obj.entry_of("waytype[1]");
  // Both words must be known way types before they are compared; an unknown one has its own
  // finding from judge_value. The comparison uses the results of get_waytype and not the texts, so
  // a difference in spelling alone does not make two ways different.
  if (way0 && way1 && way1->line > 0 && is_waytype(way0->value) && is_waytype(way1->value) &&
      get_waytype(way0->value) == get_waytype(way1->value)) {
    kept = findings.error(value_place(where, *way1),
                          strformat("'%s' is the way type of waytype[0] as well, and PAK stops: a crossing joins two "
                                    "different ways; change one of them",
                                    way1->value),
                          finding_kind("refused-value"));
    explain("waytype[1]");
  }
  for (const char* key : {"speed[0]", "speed[1]"}) {
    const datobj_t::entry_t* e = obj.entry_of(key);
    // Missing and empty speeds, and those already explained, are skipped, so that the test for 0
    // does not add a second finding to the same key.
    if (!e || e->line == 0 || !*e->value || result.explained.count(key)) continue;
    if (read_integer(skip_control(e->value)) == 0) {
      kept = findings.error(value_place(where, *e),
                            strformat("a crossing needs a top speed on both ways, and PAK stops at 0; give %s above 0, "
                                      "in km/h",
                                      key),
                            finding_kind("refused-value"));
      explain(key);
    }
  }
  std::vector<std::string> missing;
  // Frame 0 stands for the whole list of its direction: if it is absent, the list is empty.
  for (const char* key : {"openimage[ns][0]", "openimage[ew][0]"}) {
    if (!present(obj, key)) missing.push_back(key);
  }
  if (!missing.empty()) {
    kept =
        findings.error(object_place(missing[0]),
                       strformat("a crossing needs at least one open image of each way, and PAK stops without: %s %s "
                                 "missing; draw %s",
                                 quoted_keys(missing).c_str(), missing.size() == 1 ? "is" : "are",
                                 missing.size() == 1 ? "it" : "them"),
                       finding_kind("missing-image"));
    // The writer stands at the end of the second list when it stops.
    int frames = 0;
    while (present(obj, strformat("openimage[ew][%d]", frames))) frames++;
    explain(strformat("openimage[ew][%d]", frames));
  }
}

// Ways: the image of a tile without connections, the one image every way has.
void object_judge_t::way_images() {
  // The plain form and the form with season 0 are equally good. When both are missing, the plain
  // key carries the finding.
  if (present(obj, "image[-]") || present(obj, "image[-][0]")) return;
  kept = findings.error(
      object_place("image[-]"),
      "a way needs image[-], its image on a tile without connections (with seasons image[-][0]), and PAK "
      "stops without it; draw it and add image[-]=sheet.row.column",
      finding_kind("missing-image"));
  explain("image[-]");
}

// Vehicles: empty images for 4 or 8 directions from s on, and freight images
// for every direction that has an empty image.
void object_judge_t::vehicle_images() {
  // The order matters: the first four entries are the set for a vehicle with 4 directions, and
  // directions are counted from the front up to the first gap.
  static const char* const DIRECTIONS[8] = {"s", "w", "sw", "se", "n", "e", "ne", "nw"};
  auto empty_key = [](int d) { return strformat("emptyimage[%s]", DIRECTIONS[d]); };
  int directions = 0;
  while (directions < 8 && present(obj, empty_key(directions))) directions++;
  // Where the writer may stand when it stops at the images.
  auto explain_images = [&]() {
    // Marks all sixteen keys through explain(), so it must be called directly after the finding it
    // belongs to, while `kept` still holds that finding's answer.
    for (int d = 0; d < 8; d++) {
      explain(empty_key(d));
      explain(strformat("freightimage[%s]", DIRECTIONS[d]));
    }
  };
  if (directions > 4 && directions < 8) {
    std::vector<std::string> add, remove;
    // Advice goes both ways. With s, w, sw, se, n and ne given, the count stops at 5 because e is
    // missing: `add` becomes e and nw, since ne is there already, and `remove` holds n.
    for (int d = directions; d < 8; d++) {
      if (!present(obj, empty_key(d))) add.push_back(empty_key(d));
    }
    for (int d = 4; d < directions; d++) remove.push_back(empty_key(d));
    // Never null here: a count above 4 means that the image for n was found present.
    const datobj_t::entry_t* fifth = obj.entry_of(empty_key(4).c_str());
    kept = findings.error(
        key_place(where, *fifth),
        strformat("the empty images give %d directions, but a vehicle has 4 (s, w, sw, se) or all 8, and "
                  "PAK stops at %d; add %s, or remove %s",
                  directions, directions, quoted_keys(add).c_str(), quoted_keys(remove).c_str()),
        finding_kind("missing-image"));
    explain_images();
  }
  // A set is recognised by its image for s, and the first number without one ends the count, at
  // 127 at the latest. A result of 0 means that the vehicle uses the form without set numbers, or
  // has no freight images.
  int sets = 0;
  while (sets < 127 && present(obj, strformat("freightimage[%d][s]", sets))) sets++;
  if (sets == 0) {
    // One freight image per direction, or none at all.
    std::vector<std::string> missing;
    // Remembers the first freight image found. It gives the finding its place and also tells a
    // partly drawn vehicle from one without freight images, which is accepted.
    const datobj_t::entry_t* first = nullptr;
    for (int d = 0; d < directions; d++) {
      std::string key = strformat("freightimage[%s]", DIRECTIONS[d]);
      if (!present(obj, key)) {
        missing.push_back(key);
      } else if (!first) {
        first = obj.entry_of(key.c_str());
      }
    }
    if (first && !missing.empty()) {
      kept = findings.error(
          key_place(where, *first),
          strformat("a freight image is needed for every direction that has an empty image, and PAK stops "
                    "without: %s %s missing; draw %s, or remove the freight images",
                    quoted_keys(missing).c_str(), missing.size() == 1 ? "is" : "are",
                    missing.size() == 1 ? "it" : "them"),
          finding_kind("missing-image"));
      explain_images();
    }
    return;
  }
  for (int set = 0; set < sets; set++) {
    std::string start = strformat("freightimage[%d][s]", set);
    // Present by the way the sets were counted, so it can serve as the place of this set's
    // findings without a null test.
    const datobj_t::entry_t* first = obj.entry_of(start.c_str());
    std::vector<std::string> missing;
    for (int d = 0; d < directions; d++) {
      std::string key = strformat("freightimage[%d][%s]", set, DIRECTIONS[d]);
      if (!present(obj, key)) missing.push_back(key);
    }
    if (!missing.empty()) {
      kept = findings.error(key_place(where, *first),
                            strformat("freight image set %d needs an image for every direction that has an empty "
                                      "image, and PAK stops without: %s %s missing; draw %s, or remove the set",
                                      set, quoted_keys(missing).c_str(), missing.size() == 1 ? "is" : "are",
                                      missing.size() == 1 ? "it" : "them"),
                            finding_kind("missing-image"));
      // Here the keys are known exactly, so just the missing images of this set are marked, not
      // the whole group as in explain_images.
      for (const std::string& key : missing) explain(key);
    }
    // Asked for in each set, apart from the images: a set can have all its images and still lack
    // its good, and then gets this finding alone.
    std::string type_key = strformat("freightimagetype[%d]", set);
    if (!present(obj, type_key)) {
      kept = findings.error(
          key_place(where, *first),
          strformat("freight image set %d shows the good that %s names, which is not given, and PAK stops "
                    "without it; add %s= with the name of a good",
                    set, type_key.c_str(), type_key.c_str()),
          finding_kind("missing-key"));
      explain(type_key);
    }
  }
}

// The entries must be judged first. required_keys leaves the given keys to judge_entry, and
// building_values and crossing_values look in `explained` for what was reported there. The checks
// for single types come last and choose by the schema's type name.
schema_check_result_t object_judge_t::run() {
  for (const datobj_t::entry_t& e : obj.entries()) judge_entry(e);
  required_keys();
  std::string type = schema.type;
  if (type == "tree") tree_images();
  if (type == "ground_obj") ground_obj_images();
  if (type == "building" || type == "factory") {
    building_values();
    building_images();
  }
  if (type == "crossing") crossing_values();
  if (type == "way") way_images();
  if (type == "vehicle") vehicle_images();
  // A member is not moved on return by itself, hence the explicit move. It leaves `result` spent,
  // so run() may be called once per judge.
  return std::move(result);
}

}  // namespace

// Builds a judge for this one call. The findings are added to the caller's list, and the returned
// sets tell which keys have been dealt with.
schema_check_result_t check_against_schema(const datobj_t& obj, const type_schema_t& schema,
                                           const finding_place_t& where, findings_t& findings) {
  return object_judge_t(obj, schema, where, findings).run();
}

// The results point into the object's entries and the schema's keys and copy neither, so both must
// stay in place and unchanged while the list is in use.
std::vector<schema_reference_t> schema_references(const datobj_t& obj, const type_schema_t& schema) {
  std::vector<schema_reference_t> references;
  // Returns whether the key has a value, not whether a reference was added. The loop over numbered
  // keys depends on this: a value that means "no object" adds nothing, yet the numbers after it
  // are still read.
  auto add = [&](const schema_key_t& k, const datobj_t::entry_t* e) {
    if (!e || e->line == 0 || !*e->value) return false;
    if (!*k.no_object || compare_ignoring_case(e->value, k.no_object) != 0) {
      references.push_back(schema_reference_t{e, &k});
    }
    return true;
  };
  for (const schema_key_t& k : schema.keys) {
    if (k.kind != value_kind_t::reference) continue;
    if (!strchr(k.pattern, '<')) {
      add(k, obj.entry_of(k.pattern));
      continue;
    }
    // Numbered references are read from 0 up to the first missing number.
    for (int i = 0;; i++) {
      std::string key = fill_pattern(k.pattern, {std::to_string(i)});
      // With numbers 0, 1 and 3 given, 0 and 1 are collected and the loop stops at 2. An empty
      // value ends it like a missing key, and so does a pattern that cannot be filled with a
      // single number.
      if (key.empty() || !add(k, obj.entry_of(key.c_str()))) break;
    }
  }
  return references;
}

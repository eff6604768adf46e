// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.

#include "lsp/key_facts.h"

#include <cstdlib>
#include <set>

#include "definitions/name_tables.h"
#include "definitions/schema.h"
#include "nodes/obj_writer.h"

namespace {

// Turns the schema's record of a key into what an editor shows: completion items, hover text in
// Markdown and the values to offer. Questions about one written key go through key_of, which finds
// the schema of the object type and matches the key against its patterns; when either is unknown
// the answer is empty, not an error. key_completions has no written key to match, so it walks all
// keys of the type instead. Nothing is kept between calls, so the order of calls does not matter.
const char* const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

// The placeholder is compared with its angle brackets on, as snippet_of cuts it out. Null means it
// has no fixed set of words, and snippet_of then makes a plain named field of it.
const std::vector<std::string>* words_of(const std::string& placeholder) {
  for (const schema_words_t& w : schema_words()) {
    if (placeholder == w.placeholder) return &w.words;
  }
  return nullptr;
}

// A pattern as a snippet: each placeholder a field, a word placeholder a
// choice of its words ("emptyimage[${1|s,w,sw,se,n,e,ne,nw|}]").
std::string snippet_of(const std::string& pattern) {
  std::string snippet;
  int field = 0;
  for (size_t i = 0; i < pattern.size(); i++) {
    if (pattern[i] != '<') {
      // These three characters mean something in snippet syntax, so a literal one needs a
      // backslash to be inserted as it is.
      if (pattern[i] == '$' || pattern[i] == '}' || pattern[i] == '\\') snippet += '\\';
      snippet += pattern[i];
      continue;
    }
    size_t close = pattern.find('>', i);
    // A '<' that is never closed gives no snippet at all, rather than half of one.
    if (close == std::string::npos) return std::string();
    std::string placeholder = pattern.substr(i, close - i + 1);
    std::string name = placeholder.substr(1, placeholder.size() - 2);
    // Fields count from 1 in the order they appear, because 0 is the final cursor position in
    // snippet syntax. With no word list for <n>, "cost[<n>]" becomes "cost[${1:n}]".
    snippet += "${" + std::to_string(++field);
    if (const std::vector<std::string>* words = words_of(placeholder)) {
      snippet += "|";
      for (size_t w = 0; w < words->size(); w++) snippet += (w ? "," : "") + (*words)[w];
      snippet += "|}";
    } else {
      snippet += ":" + name + "}";
    }
    i = close;
  }
  // A pattern without placeholders needs no snippet, and the empty string tells the caller to let
  // the label be inserted.
  return field == 0 ? std::string() : snippet;
}

// "integer, 16 bits, 0 to 65535, km/h" and the like.
std::string kind_text(const schema_key_t& k) {
  std::string s = value_kind_name(k.kind);
  // The range is worked out in long long, so 64 bits are left out: a shift by 64 is undefined. 16
  // bits give -32768 to 32767 when signed and 0 to 65535 when not.
  if (k.kind == value_kind_t::integer && k.bits > 0 && k.bits < 64) {
    long long low = k.is_signed ? -(1LL << (k.bits - 1)) : 0;
    long long high = k.is_signed ? (1LL << (k.bits - 1)) - 1 : (1LL << k.bits) - 1;
    s += ", " + std::to_string(k.bits) + " bits, " + std::to_string(low) + " to " + std::to_string(high);
  }
  // The schema's text fields are C strings that are empty when there is nothing to say, and they
  // are read here without a null check.
  if (k.kind == value_kind_t::reference && *k.refers_to) s += " to a " + std::string(k.refers_to);
  if (*k.unit) s += ", " + std::string(k.unit);
  return s;
}

std::string documentation(const schema_key_t& k) {
  std::string s = k.description;
  if (*k.default_value) {
    // The default "required" is a marker, not a value, so it gets a sentence of its own. The blank
    // line is put in only when a description stands before it.
    s += std::string(s.empty() ? "" : "\n\n") +
         (std::string(k.default_value) == "required" ? "Required." : "Default: `" + std::string(k.default_value) + "`.");
  }
  if (*k.words) s += "\n\nOne of: " + std::string(k.words) + ".";
  if (*k.bounds) s += "\n\n" + std::string(k.bounds) + (*k.bound_key ? " (set by `" + std::string(k.bound_key) + "`)" : "") + ".";
  return s;
}

const schema_key_t* key_of(const std::string& type, const std::string& key) {
  const type_schema_t* schema = schema_of(type);
  return schema ? match_key(*schema, key) : nullptr;
}

} // namespace

std::vector<key_completion_t> key_completions(const std::string& type) {
  std::vector<key_completion_t> list;
  const type_schema_t* schema = schema_of(type);
  if (!schema) return list;
  for (const schema_key_t& k : schema->keys) {
    key_completion_t c;
    c.label = k.pattern;
    c.detail = kind_text(k);
    c.documentation = documentation(k);
    c.snippet = snippet_of(k.pattern);
    list.push_back(std::move(c));
  }
  return list;
}

std::string key_hover(const std::string& type, const std::string& key) {
  const schema_key_t* k = key_of(type, key);
  if (!k) return std::string();
  std::string text = "**" + key + "**";
  // A numbered key differs from the pattern it matched, so the pattern is shown as well.
  if (key != k->pattern) text += " (`" + std::string(k->pattern) + "`)";
  text += ": " + kind_text(*k);
  std::string doc = documentation(*k);
  if (!doc.empty()) text += "\n\n" + doc;
  return text;
}

std::string value_hover(const dat_object_t& object, const dat_entry_t& entry) {
  const schema_key_t* k = key_of(object.type, entry.key);
  if (!k) return std::string();
  if (k->kind == value_kind_t::year || k->kind == value_kind_t::month) {
    // A year and its month are one date: intro_year with intro_month.
    std::string stem = entry.key.substr(0, entry.key.rfind('_'));
    const dat_entry_t* year = object.entry(stem + "_year");
    const dat_entry_t* month = object.entry(stem + "_month");
    if (year) {
      // A date without a month is shown as January. A month that is not a number from 1 to 12 is
      // left out, and the year stands alone: month 3 with year 1950 gives "March 1950".
      int m = month ? atoi(month->value.c_str()) : 1;
      return std::string(m >= 1 && m <= 12 ? std::string(MONTHS[m - 1]) + " " : std::string()) + year->value +
             ": " + k->description;
    }
  }
  std::string text = "`" + entry.value + "`";
  // A year or month gets here when its object has no year entry for the date; its unit is not
  // added to the value.
  if (*k->unit && k->kind != value_kind_t::year && k->kind != value_kind_t::month) text += " " + std::string(k->unit);
  if (*k->description) text += ": " + std::string(k->description);
  return text;
}

bool is_image_key(const std::string& type, const std::string& key) {
  const schema_key_t* k = key_of(type, key);
  return k && k->kind == value_kind_t::image;
}

value_choices_t value_choices(const std::string& type, const std::string& key) {
  value_choices_t choices;
  const schema_key_t* k = key_of(type, key);
  if (!k) return choices;
  switch (k->kind) {
    case value_kind_t::waytype:
      // Every value of a byte is tried, and the numbers without a name are passed over, so a way
      // type that gets a name there is offered without a change here.
      for (int n = 0; n < 256; n++) {
        if (const char* name = waytype_name(static_cast<waytype_t>(n))) choices.words.push_back(name);
      }
      choices.detail = "way type";
      break;
    case value_kind_t::climates: {
      // All 16 bits set asks for every climate at once; the answer is one string, split again at
      // each ", ".
      std::string names = climate_names(0xFFFF);
      for (size_t start = 0; start < names.size();) {
        size_t end = names.find(", ", start);
        if (end == std::string::npos) end = names.size();
        choices.words.push_back(names.substr(start, end - start));
        // After the last name, end is the string's size, so this goes past it and ends the loop.
        start = end + 2;
      }
      choices.detail = "climate";
      break;
    }
    case value_kind_t::word: {
      std::string words = k->words;
      for (size_t start = 0; start < words.size();) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        // Two spaces in a row would give an empty word, which is not offered.
        if (end > start) choices.words.push_back(words.substr(start, end - start));
        start = end + 1;
      }
      choices.detail = k->description;
      break;
    }
    case value_kind_t::reference:
      // The schema names the object type by its word, while the caller needs the number the
      // definitions are filed under. A word without a writer leaves the choices empty.
      if (obj_writer_t* writer = obj_writer_t::writer_by_name(k->refers_to)) choices.object_types.push_back(writer->get_type());
      break;
    case value_kind_t::image:
      choices.sheets = true;
      break;
    default:
      break;
  }
  return choices;
}

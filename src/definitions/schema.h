#ifndef PAKSMITH_DEFINITIONS_SCHEMA_H
#define PAKSMITH_DEFINITIONS_SCHEMA_H

// The keys of the definition language, per object type: every key a writer
// reads, as a plain name ("speed") or a numbered pattern
// ("freightimage[<i>][<dir>]"), with how its value is read, its default, its
// unit and a line for authors. CHECK judges definitions by it, SCHEMA prints
// it, SHOW names images by it, and a test runs every writer over examples of
// its type to keep it equal to what the writers look up.
//
// A placeholder in a pattern stands for one bracketed part of a key: a number
// (any run of digits) or, for the word placeholders of schema_words(), one of
// its words.

#include <cstdint>
#include <string>
#include <vector>

enum class value_kind_t : uint8_t {
  integer,    // base-detected integer stored in `bits` bits
  flag,       // integer, set when greater than 0
  decimal,    // decimal number, may have a fraction
  year,       // a year, plain decimal digits
  month,      // a month, 1 to 12
  waytype,    // one way type word
  climates,   // a list of climate words
  word,       // one of `words` (case ignored)
  reference,  // the name of an object of type `refers_to`
  image,      // an image reference sheet.row.column[,x,y]
  coord,      // a pair "x,y" of decimals
  list,       // integers separated by commas
  text,       // free text
  sound,      // a sound number or the name of a sound
};

// The name of a kind as SCHEMA prints it ("integer", "waytype", ...).
const char* value_kind_name(value_kind_t kind);

struct schema_key_t {
  const char* pattern;
  value_kind_t kind;
  int bits = 0;            // integer: the stored width (8, 16, 32); 0 when not stored as read
  bool is_signed = false;  // integer: the field holds negative values
  const char* default_value = "";  // as an author would write it; "required" when the writer needs it
  const char* unit = "";
  const char* description = "";
  const char* refers_to = "";  // reference: the object type named
  // reference: the game loads the object even when the named one is missing,
  // so an unresolved name is a warning rather than an error.
  bool may_be_absent = false;
  const char* no_object = "";  // reference: the word (case ignored) that names no object
  const char* words = "";      // word: the accepted words, separated by blanks
  bool other_words_stop = false;  // word: the writer stops at any other word, instead of reading the default
  // The key that sets how many of this pattern's numbered images there are,
  // and what it bounds, for authors ("<season> is 0 to seasons - 1").
  const char* bound_key = "";
  const char* bounds = "";
};

struct type_schema_t {
  const char* type;  // the `obj` word
  const char* description;
  std::vector<schema_key_t> keys;
};

// A word placeholder and the words it stands for.
struct schema_words_t {
  const char* placeholder;  // "<dir>"
  std::vector<std::string> words;
};

// Every object type, in the order of the writer list's keywords sorted by name.
const std::vector<type_schema_t>& schema_types();
const std::vector<schema_words_t>& schema_words();
// The schema of one `obj` word, or null.
const type_schema_t* schema_of(const std::string& type);

// The value of one placeholder of a matched key.
struct key_part_t {
  std::string placeholder;  // "<season>"
  std::string text;         // "2"
};

// The entry whose pattern `key` (a stored, normalised key) fits, with the
// parts its placeholders took; null when no pattern of the type fits.
const schema_key_t* match_key(const type_schema_t& type, const std::string& key,
                              std::vector<key_part_t>* parts = nullptr);
// True when `key` fits `pattern`.
bool key_fits(const char* pattern, const std::string& key, std::vector<key_part_t>* parts = nullptr);

// The plain key of `pattern` with its placeholders filled, in order, from
// `parts`; "" when the counts differ.
std::string fill_pattern(const char* pattern, const std::vector<std::string>& parts);
// The bracketed parts of a key, in order: "image[s][0]" gives "s", "0".
std::vector<std::string> bracket_parts(const std::string& key);

// The schema as JSON: stable key order, one type per entry. Documented in docs/schema.md.
std::string schema_json();

#endif

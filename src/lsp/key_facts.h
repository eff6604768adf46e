#ifndef PAKSMITH_LSP_KEY_FACTS_H
#define PAKSMITH_LSP_KEY_FACTS_H

// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.
//
// What the server knows of keys and values: which keys an object type has,
// what a key means, which values it takes. All of it comes from the schema of
// the definition language (definitions/schema.h), the one table of keys.

#include <cstdint>
#include <string>
#include <vector>

#include "lsp/lsp_workspace.h"

struct key_completion_t {
  std::string label;
  std::string detail;
  std::string documentation;
  std::string snippet;  // with a field for each placeholder of a numbered key; empty for a plain key
};

// The keys of objects of type `type` (the `obj` word).
std::vector<key_completion_t> key_completions(const std::string& type);

// Markdown for a key of an object of `type`; empty when nothing is known.
std::string key_hover(const std::string& type, const std::string& key);

// Markdown for a value that is neither a reference nor an image: what it means.
std::string value_hover(const dat_object_t& object, const dat_entry_t& entry);

// True when the key of an object of `type` holds an image reference.
bool is_image_key(const std::string& type, const std::string& key);

// The values a key takes.
struct value_choices_t {
  std::vector<std::string> words;     // enumeration words
  std::string detail;                 // what the words are
  std::vector<uint32_t> object_types; // the names of objects of these types
  bool sheets = false;                // image references: the sheets of the folder
};
value_choices_t value_choices(const std::string& type, const std::string& key);

#endif

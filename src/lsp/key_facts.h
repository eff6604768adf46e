#ifndef PAKSMITH_LSP_KEY_FACTS_H
#define PAKSMITH_LSP_KEY_FACTS_H

// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.
//
// What the server knows of keys and values: which keys an object type has,
// what a key means, which values it takes. All of it comes from what the
// checker saw the writers do; nothing here is a table of keys of its own.

#include <cstdint>
#include <string>
#include <vector>

#include "lsp/lsp_workspace.h"

struct key_completion_t {
  std::string label;
  std::string detail;
  std::string documentation;
  std::string snippet;  // with ${n:...} fields for the numbers of a numbered key; empty for plain text
};

// The keys of objects of type `type` (the `obj` word).
std::vector<key_completion_t> key_completions(const workspace_t& ws, const std::string& type);

// Markdown for a key of an object of `type`; empty when nothing is known.
std::string key_hover(const workspace_t& ws, const std::string& type, const std::string& key);

// Markdown for a value that is neither a reference nor an image: what it means.
std::string value_hover(const dat_object_t& object, const dat_entry_t& entry);

// The values a key takes.
struct value_choices_t {
  std::vector<std::string> words;     // enumeration words
  std::string detail;                 // what the words are
  std::vector<uint32_t> object_types; // the names of objects of these types
  bool sheets = false;                // image references: the sheets of the folder
};
value_choices_t value_choices(const workspace_t& ws, const std::string& type, const std::string& key);

#endif

#ifndef PAKSMITH_LSP_LSP_WORKSPACE_H
#define PAKSMITH_LSP_LSP_WORKSPACE_H

// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.
//
// The workspace: every definition file of the editor's folders, with the
// unsaved text of those the editor holds open, and the result of checking
// them all as CHECK does. Each file keeps a checker of its own, run again
// only when its text changed; the files' checkers are then taken together,
// with the objects of the pak files the settings name, so that a reference
// resolves across every file and a change to one updates the findings of
// the others that depend on it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "check/definition_checker.h"
#include "lsp/text_positions.h"

// One key=value line of an object, as the reader stored it.
struct dat_entry_t {
  std::string key;  // normalised
  std::string value;
  int line = 0;  // from 1
};

// One object of a definition file.
struct dat_object_t {
  std::string type;  // the value of "obj"
  std::string name;
  int first_line = 0;  // from 1: its first key
  int last_line = 0;   // its last key
  std::vector<dat_entry_t> entries;

  const dat_entry_t* entry_at(int line) const;
  const dat_entry_t* entry(const std::string& key) const;
};

struct document_t {
  std::string path;
  std::string text;
  line_index_t lines;
  int version = 0;
  bool open = false;        // the editor holds it, its text possibly unsaved
  uint64_t generation = 0;  // changes with every new text
  std::vector<dat_object_t> objects;

  // The directory of the file, ending in "/": image sheets are named from there.
  std::string dir() const;
  const dat_object_t* object_at(int line) const;  // line from 1
};

// A pak file named by the settings, with the objects it holds.
struct base_pak_t {
  std::string path;
  std::vector<std::pair<uint32_t, std::string>> objects;
  std::string problem;  // why it could not be read, or what is damaged
};

class workspace_t {
public:
  // The settings file at a folder's root.
  static constexpr const char* SETTINGS_FILE = ".paksmith";

  // Takes in every definition file below `folder` and the folder's settings.
  void add_folder(const std::string& folder);
  const std::vector<std::string>& folders() const { return roots; }

  // The editor opened, changed or closed a file; a closed file is read from
  // disk again. A file not below a folder joins the workspace while open.
  document_t& open(const std::string& path, std::string text, int version);
  document_t* find(const std::string& path);
  const document_t* find(const std::string& path) const;
  void set_text(document_t& doc, std::string text, int version);
  void close(const std::string& path);
  // A file changed on disk: a definition file, a sheet or a settings file.
  void changed_on_disk(const std::string& path);

  const std::map<std::string, document_t>& documents() const { return docs; }
  const std::vector<base_pak_t>& paks() const { return base_paks; }

  // Checks what changed since the last check and takes every file's result
  // together. `stop` is asked between files; when it says yes the check is
  // left (what was done is kept) and false is returned.
  // `progress` is told how many of the files to check again are done, of how many.
  bool check(const std::function<bool()>& stop,
             const std::function<void(size_t done, size_t total)>& progress = nullptr);
  // True when a text changed after the last complete check.
  bool needs_check() const { return dirty; }
  // The last complete check; null before the first.
  const definition_checker_t* checked() const { return combined.get(); }
  // The checker of one file of the last check (its images used); null when none.
  const definition_checker_t* checked_file(const std::string& path) const;
  // How many files the last check ran the writers over.
  size_t files_checked_last() const { return last_rechecked; }

private:
  void read_settings(const std::string& folder);
  void load_pak(const std::string& path);
  void read_from_disk(const std::string& path);

  std::vector<std::string> roots;
  std::map<std::string, document_t> docs;
  std::vector<base_pak_t> base_paks;
  struct file_check_t {
    uint64_t generation = 0;
    std::unique_ptr<definition_checker_t> checker;
  };
  std::map<std::string, file_check_t> file_checks;
  std::unique_ptr<definition_checker_t> combined;
  uint64_t next_generation = 1;
  bool dirty = true;
  size_t last_rechecked = 0;
};

// Reads the objects of a definition text the way PAK reads a file.
std::vector<dat_object_t> read_objects(const std::string& text);

// The byte ranges of a line's key and value in `line` (the text of one line):
// false when the line holds no "=".
bool key_value_ranges(std::string_view line, size_t& key_start, size_t& key_end, size_t& value_start,
                      size_t& value_end);

bool has_dat_extension(const std::string& path);

#endif

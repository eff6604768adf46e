// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.

#include "lsp/lsp_workspace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "compile/root_writer.h"
#include "definitions/datfile.h"
#include "definitions/datobj.h"
#include "images/image_writer.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/memory_stream.h"
#include "platform/text.h"
#include "utils/run_settings.h"

namespace {

// Definition and settings files larger than this are not taken in.
constexpr size_t MAX_TEXT = size_t(256) << 20;

// On failure `text` keeps what it held, since it is assigned only after the whole file was read.
bool read_text_file(const std::string& path, std::string& text) {
  if (!is_regular_file(path)) return false;
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, bytes, MAX_TEXT)) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

// The name must be longer than the extension, so a file called just ".dat" does not count when its
// bare name is passed.
bool has_extension(const std::string& path, const char* extension) {
  size_t n = strlen(extension);
  return path.size() > n && compare_ignoring_case(path.c_str() + path.size() - n, extension) == 0;
}

// The definition files below `folder`, sorted; folders whose names begin
// with "." are passed over.
void find_definitions(const std::string& folder, std::vector<std::string>& found, int depth = 0) {
  std::vector<folder_entry_t> entries;
  // The depth limit bounds the recursion whatever the folders contain; a folder that cannot be
  // listed adds nothing.
  if (depth > 64 || !list_folder(folder, entries)) return;
  for (const folder_entry_t& e : entries) {
    std::string path = folder + "/" + e.name;
    if (e.kind == file_kind_t::folder && e.name[0] != '.') find_definitions(path, found, depth + 1);
    if (e.kind == file_kind_t::regular && has_dat_extension(e.name)) found.push_back(path);
  }
}

std::string trimmed(std::string s) {
  // For a string of blanks only, the search gives npos and the erase empties the string.
  s.erase(0, s.find_first_not_of(" \t\r"));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

// Runs `on_object` for every object of a text, with the reader's notes when
// `notes` is given; the stream reads the text in place.
void read_text(const std::string& text, std::vector<dat_note_t>* notes,
               const std::function<void(datobj_t&)>& on_object) {
  if (text.empty()) return;
  std::string content = text;  // the stream reads it in place
  FILE* stream = open_reading_stream(content);
  if (!stream) return;
  datfile_t file;
  file.open(stream);
  file.set_notes(notes);
  datobj_t obj;
  while (file.read_object(obj)) on_object(obj);
}

} // namespace

bool has_dat_extension(const std::string& path) {
  return has_extension(path, ".dat");
}

const dat_entry_t* dat_object_t::entry_at(int line) const {
  for (const dat_entry_t& e : entries) {
    if (e.line == line) return &e;
  }
  return nullptr;
}

// When a key occurs more than once, the first entry in the object is returned.
const dat_entry_t* dat_object_t::entry(const std::string& key) const {
  for (const dat_entry_t& e : entries) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

std::string document_t::dir() const {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Objects are stored in the order they were read, so the last one starting at or before `line` is
// the candidate. Null is returned before the first object and from a separator line up to the next
// object.
const dat_object_t* document_t::object_at(int line) const {
  const dat_object_t* found = nullptr;
  for (const dat_object_t& o : objects) {
    if (o.first_line > line) break;
    found = &o;
  }
  // Past an object's last key up to the next separator still belongs to it.
  if (found && line > found->last_line) {
    for (int l = found->last_line + 1; l <= line; l++) {
      std::string_view t = lines.line_text(text, static_cast<size_t>(l - 1));
      if (!t.empty() && t[0] == '-') return nullptr;
    }
  }
  return found;
}

std::vector<dat_object_t> read_objects(const std::string& text) {
  std::vector<dat_object_t> objects;
  read_text(text, nullptr, [&](datobj_t& obj) {
    dat_object_t o;
    o.type = obj.get("obj");
    o.name = obj.get("name");
    o.first_line = obj.first_line();
    for (const datobj_t::entry_t& e : obj.entries()) {
      o.entries.push_back(dat_entry_t{e.key, e.value, e.line});
      // The object's end is the largest line among its entries; an object without entries keeps
      // last_line 0.
      o.last_line = std::max(o.last_line, e.line);
    }
    objects.push_back(std::move(o));
  });
  return objects;
}

// For "name = x" the key is bytes 0 to 4 and the value bytes 6 to 8: blanks before "=" are left
// out of the key, but the blank after it stays in the value. Without "=" the outputs are not
// touched.
bool key_value_ranges(std::string_view line, size_t& key_start, size_t& key_end, size_t& value_start,
                      size_t& value_end) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key_start = 0;
  key_end = eq;
  while (key_end > key_start && (line[key_end - 1] == ' ' || line[key_end - 1] == '\t')) key_end--;
  value_start = eq + 1;
  value_end = line.size();
  return true;
}

// Trailing slashes are cut because close and changed_on_disk add one "/" themselves when they test
// whether a path lies below a root.
void workspace_t::add_folder(const std::string& folder) {
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  roots.push_back(root);
  read_settings(root);
  std::vector<std::string> found;
  find_definitions(root, found);
  for (const std::string& path : found) {
    // A file already held is left alone: it may be open in the editor with unsaved text, or have
    // come in through an overlapping folder.
    if (!docs.count(path)) read_from_disk(path);
  }
  dirty = true;
}

// A missing settings file changes nothing. `tile_size` is a setting shared by the whole program,
// so with several folders the last valid value read applies to them all.
void workspace_t::read_settings(const std::string& folder) {
  std::string text;
  if (!read_text_file(folder + "/" + SETTINGS_FILE, text)) return;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    // A relative pak path is taken from the settings file's folder; a line may occur several
    // times, each naming another pak.
    if (key == "pak" && !value.empty()) load_pak(value[0] == '/' ? value : folder + "/" + value);
    if (key == "tile_size") {
      int size = atoi(value.c_str());
      // Sizes outside 16 to 32765 are ignored and the former value stays; text that is no number
      // gives 0 and falls out here too.
      if (size > 15 && size <= 32765) tile_size = size;
    }
  }
}

// Builds a fresh record, then replaces the one with the same path or appends it. A pak that fails
// to open still gets a record, so that check can report its problem.
void workspace_t::load_pak(const std::string& path) {
  base_pak_t pak;
  pak.path = path;
  std::string damage;
  bool opened = root_writer_t::instance.read_object_names(path, damage, [&](uint32_t type, const std::string& name) {
    pak.objects.emplace_back(type, name);
  });
  if (!opened) pak.problem = "cannot open this pak file";
  // Damage overrides the plain message about opening; objects already listed before the damage was
  // met are kept.
  if (!damage.empty()) pak.problem = "the pak file is damaged: " + damage;
  for (base_pak_t& p : base_paks) {
    if (p.path == path) {
      // Replacing in place leaves the vector's size alone, which changed_on_disk relies on: it
      // calls this method while looping over the same vector.
      p = std::move(pak);
      return;
    }
  }
  base_paks.push_back(std::move(pak));
}

// A file that can no longer be read leaves the workspace, which makes pointers to its document
// invalid. Text from disk gets version 0.
void workspace_t::read_from_disk(const std::string& path) {
  std::string text;
  if (!read_text_file(path, text)) {
    docs.erase(path);
    return;
  }
  document_t& doc = docs[path];
  doc.path = path;
  set_text(doc, std::move(text), 0);
}

// Also takes over a document already read from disk, replacing its text. The reference stays valid
// until the document is erased, as map entries do not move.
document_t& workspace_t::open(const std::string& path, std::string text, int version) {
  document_t& doc = docs[path];
  doc.path = path;
  doc.open = true;
  set_text(doc, std::move(text), version);
  return doc;
}

document_t* workspace_t::find(const std::string& path) {
  auto it = docs.find(path);
  return it == docs.end() ? nullptr : &it->second;
}

const document_t* workspace_t::find(const std::string& path) const {
  auto it = docs.find(path);
  return it == docs.end() ? nullptr : &it->second;
}

// Every change of text goes through here, so that the line index and the objects match the text
// and the next check sees the change.
void workspace_t::set_text(document_t& doc, std::string text, int version) {
  doc.text = std::move(text);
  doc.lines = line_index_t(doc.text);
  doc.version = version;
  // Numbers come from one counter for the whole workspace, so a file erased and read again cannot
  // match the result of an earlier check by chance.
  doc.generation = next_generation++;
  doc.objects = read_objects(doc.text);
  dirty = true;
}

void workspace_t::close(const std::string& path) {
  document_t* doc = find(path);
  if (!doc) return;
  doc->open = false;
  bool below_root = false;
  for (const std::string& root : roots) {
    // The added "/" keeps sibling folders apart: the root "/w/pak" does not take in
    // "/w/pakset/a.dat".
    if (path.compare(0, root.size() + 1, root + "/") == 0) below_root = true;
  }
  if (below_root) {
    // This may erase the document when the file is gone from disk, so `doc` must not be used after
    // it.
    read_from_disk(path);
  } else {
    docs.erase(path);
  }
  dirty = true;
}

// The kind of file is told from its name alone: settings, definition, pak, and anything else
// counts as a sheet.
void workspace_t::changed_on_disk(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == SETTINGS_FILE) {
    // The list merges the paks of all folders, so it is emptied and every folder's settings are
    // read again, not just those that changed.
    base_paks.clear();
    for (const std::string& root : roots) read_settings(root);
  } else if (has_dat_extension(path)) {
    document_t* doc = find(path);
    if (doc && doc->open) return;  // the editor's text counts
    bool below_root = false;
    for (const std::string& root : roots) {
      if (path.compare(0, root.size() + 1, root + "/") == 0) below_root = true;
    }
    // This also serves deletion: a file that cannot be read any more is dropped from the
    // documents.
    if (below_root) read_from_disk(path);
  } else if (has_extension(path, ".pak")) {
    for (base_pak_t& p : base_paks) {
      if (p.path == path) load_pak(path);
    }
  } else {
    // A sheet: what any file found of it may have changed.
    image_writer_t::sheet_cache().clear();
    // A document's generation changes only with its text, so a stored result would still look
    // current after a sheet changed. Without the entries, the next check runs every file again.
    file_checks.clear();
  }
  dirty = true;
}

const definition_checker_t* workspace_t::checked_file(const std::string& path) const {
  auto it = file_checks.find(path);
  return it == file_checks.end() ? nullptr : it->second.checker.get();
}

// Works in three steps: drop results of files that are gone, check the files whose text changed,
// then combine all results. When stopped, the finished files keep their results and `dirty` stays
// true, so a later call goes on with the rest.
bool workspace_t::check(const std::function<bool()>& stop,
                        const std::function<void(size_t done, size_t total)>& progress) {
  last_rechecked = 0;
  for (auto it = file_checks.begin(); it != file_checks.end();) {
    it = docs.count(it->first) ? std::next(it) : file_checks.erase(it);
  }
  size_t total = 0;
  for (const auto& [path, doc] : docs) {
    auto it = file_checks.find(path);
    // The same condition as the skip in the loop below, so that `progress` counts up against a
    // matching total.
    if (it == file_checks.end() || !it->second.checker || it->second.generation != doc.generation) total++;
  }
  for (const auto& entry : docs) {
    // Named, not bound: a lambda below uses the path, and clang 14 cannot
    // capture a structured binding.
    const std::string& path = entry.first;
    const auto& doc = entry.second;
    // Creates an entry without a checker for a new file. If the check stops right here, the null
    // checker makes the next call take the file up again.
    file_check_t& fc = file_checks[path];
    if (fc.checker && fc.generation == doc.generation) continue;
    if (stop()) return false;
    if (progress) progress(last_rechecked, total);
    auto checker = std::make_unique<definition_checker_t>();
    checker->begin_file(path);
    std::vector<dat_note_t> notes;
    // Image sheets are looked up from this shared setting, so it must name the file's own folder
    // before its objects are checked.
    dat_dir = doc.dir();
    read_text(doc.text, &notes, [&](datobj_t& obj) {
      // Notes collected by the reader up to this object are handed over before the object's own
      // findings, then cleared so that none is added twice.
      checker->add_notes(path, notes);
      notes.clear();
      checker->check_object(path, obj);
    });
    // Takes the notes left after the last object, or those of a text that held no object.
    checker->add_notes(path, notes);
    fc.checker = std::move(checker);
    // Recorded only after the whole file was checked, so a matching generation means a complete
    // result.
    fc.generation = doc.generation;
    last_rechecked++;
  }
  // The combined result is built apart and swapped in at the end; until then checked() goes on
  // giving the previous one.
  auto all = std::make_unique<definition_checker_t>();
  for (const base_pak_t& pak : base_paks) {
    for (const auto& [type, name] : pak.objects) all->add_pak_objects(pak.path, type, name);
    if (!pak.problem.empty()) all->findings.error(finding_place_t{pak.path, 0, "", ""}, pak.problem, finding_kind("input"));
  }
  // No checker can be null here: entries without a document were erased above, and the loop was
  // left early unless each document had its result.
  for (const auto& [path, fc] : file_checks) all->absorb(*fc.checker);
  all->conclude();
  combined = std::move(all);
  dirty = false;
  return true;
}

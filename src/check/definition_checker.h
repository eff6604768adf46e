#ifndef PAKSMITH_CHECK_DEFINITION_CHECKER_H
#define PAKSMITH_CHECK_DEFINITION_CHECKER_H

// check/: CHECK: the definition checker, its judgement of keys and values, and its findings.
//
// CHECK: every object goes through its real writer into an output that keeps
// nothing, with its key lookups, references, images and cut numbers recorded.
// What the record shows that PAK accepts in silence, and whatever would stop
// a PAK run, becomes a finding; a stop ends only its object.

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "definitions/datfile.h"
#include "definitions/datobj.h"
#include "check/check_findings.h"
#include "check/schema_checks.h"
#include "images/sheet_check.h"
#include "nodes/discard_output.h"
#include "nodes/obj_node.h"

class obj_writer_t;

using key_set_t = std::unordered_set<std::string>;

struct defined_object_t {
  finding_place_t place;  // file and line, or the pak file with line 0
};

struct reference_t {
  uint32_t type;
  std::string name;
  bool required;
  finding_place_t place;
};

struct unread_key_t {
  std::string type;  // the object's `obj` value
  finding_place_t place;
  std::string series_end;
  bool writer_stopped;  // the writer stopped before it could look at every key
};

class definition_checker_t {
public:
  definition_checker_t();

  // Counts the objects of a pak file as present: references to them resolve.
  void add_pak_objects(const std::string& path, uint32_t type, const std::string& name);
  // Starts the next definition file; its findings are printed after the earlier files'.
  void begin_file(const std::string& path);
  // What the reader noticed in the file's lines (datfile_t::set_notes).
  void add_notes(const std::string& path, const std::vector<dat_note_t>& notes);
  // Runs the object's writer and judges what it did. `dat_dir` must be the
  // file's directory, as for PAK.
  void check_object(const std::string& path, datobj_t& obj);
  // Resolves the references, judges the keys left unread, and prints every
  // finding and the summary on `out`. Returns the number of errors printed.
  size_t finish(FILE* out, const print_style_t& style);
  // Resolves the references and judges the keys left unread, printing
  // nothing; `findings` is then complete. finish() does it first.
  void conclude();

  // Takes over what `other` found in files it checked on its own: its
  // findings, the objects its files define (a name another file defined
  // already is a duplicate here), its references, its unread keys and the keys
  // its writers read, as if its files had been checked here, after the
  // earlier ones. The references are resolved over everything at `conclude`.
  // So a tool that keeps one checker per file checks again only a changed
  // file. The images used stay with `other`: they concern its files alone.
  void absorb(const definition_checker_t& other);

  // An image reference an object's writer wrote, and where its value stands.
  struct image_use_t {
    std::string reference;
    std::string dir;  // the directory the sheet's name is taken in (dat_dir)
    finding_place_t place;
  };
  // What the checked objects define, refer to and draw on, for tools that
  // go from a name to its definition and back.
  const std::map<std::pair<uint32_t, std::string>, defined_object_t>& definitions() const { return defined; }
  const std::vector<reference_t>& references_made() const { return references; }
  const std::vector<image_use_t>& images_used() const { return image_uses; }

  findings_t findings;

private:
  bool concluded = false;
  void resolve_references();
  void report_unread_keys();

  size_t objects = 0;
  size_t files = 0;
  discard_output_t out;

  // The object's own runs: the writer, then what its record shows.
  bool run_writer(obj_writer_t* writer, datobj_t& obj, const finding_place_t& where, bool& image_stop);
  void check_values(datobj_t& obj, const key_access_log_t& log, const finding_place_t& where);
  void check_cuts(const key_access_log_t& log, datobj_t& obj, const finding_place_t& where);
  // True when it found an error in the reference (a stop of PAK among them).
  bool check_image(const std::string& reference, datobj_t& obj, const finding_place_t& where);
  void collect_references(datobj_t& obj, const finding_place_t& where);
  // The references of the keys a stopped writer never came to, by the schema.
  void collect_unwritten_references(const datobj_t& obj, const type_schema_t& schema, const finding_place_t& where);
  void collect_unread(datobj_t& obj, const std::string& type, const key_access_log_t& log,
                      const finding_place_t& where, bool writer_stopped);
  // The place of the key whose value is `value`, or of the object.
  finding_place_t place_of_value(datobj_t& obj, const std::string& value, const finding_place_t& where);
  void define(uint32_t type, const std::string& name, const finding_place_t& place);
  const sheet_facts_t& facts_of(const std::string& path);

  using schema_result_t = schema_check_result_t;
  schema_result_t schema_result;  // of the object being checked
  obj_node_t root_node;
  key_access_log_t log;
  std::map<std::pair<uint32_t, std::string>, defined_object_t> defined;
  std::map<uint32_t, std::set<std::string>> names_by_type;
  std::vector<reference_t> references;
  std::vector<image_use_t> image_uses;
  std::map<std::string, key_set_t> keys_by_type;  // looked up by the writers of each type
  std::vector<unread_key_t> unread;
  std::set<std::string> completed_types;  // types of which an object was written to its end
  std::unordered_map<std::string, sheet_facts_t> sheets;
  std::set<std::string> alpha_reported;
};

// CHECK: runs the writers of every definition found for `inputs` against an
// output that keeps nothing, and prints what PAK would accept in silence or
// stop at, with a summary line. Inputs ending in ".pak" are read for the
// objects they hold. Sheets are decoded ahead by `jobs` threads, as for PAK.
// Returns the exit status: 1 when there is an error.
int check_pack(const std::vector<std::string>& inputs, const check_settings_t& settings, unsigned jobs);

// CHECK of one definition file's text held in memory, as the file `path`
// (whose folder holds its sheets, as for PAK), for editors: the findings as
// data, sorted by line, with the kinds of `ignore` left out. References
// resolve only against the objects of the text itself.
std::vector<finding_t> check_definition_text(const std::string& path, const std::string& text,
                                             const std::vector<std::string>& ignore = {});

#endif

// check/: CHECK: the definition checker, its judgement of keys and values, and its findings.

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "definitions/datfile.h"
#include "definitions/datobj.h"
#include "check/check_keys.h"
#include "check/definition_checker.h"
#include "check/schema_checks.h"
#include "compile/file_search.h"
#include "compile/root_writer.h"
#include "compile/sheet_plan.h"
#include "definitions/schema.h"
#include "images/image_reference.h"
#include "images/image_writer.h"
#include "images/sheet_check.h"
#include "images/sheet_workers.h"
#include "nodes/discard_output.h"
#include "nodes/obj_pak_exception.h"
#include "platform/memory_stream.h"
#include "platform/text.h"
#include "utils/log.h"
#include "utils/message_sink.h"
#include "utils/run_outcome.h"
#include "utils/run_settings.h"
#include "utils/strformat.h"

namespace {

// Everything a writer says while it runs, its messages for standard output
// and standard error (the PNG decoder's lines) and what it reports through
// the program log, is collected here instead, so that its warnings and stop
// messages become findings and nothing of it reaches the terminal.
class writer_output_capture_t {
public:
  enum channel_t { printed, errors, logged };

  writer_output_capture_t() {
    before = capture_messages(&messages);
    if (log_stream.stream()) saved_log = program_log().redirect_primary(log_stream.stream());
  }
  ~writer_output_capture_t() { finish(); }
  writer_output_capture_t(const writer_output_capture_t&) = delete;
  writer_output_capture_t& operator=(const writer_output_capture_t&) = delete;

  // Ends the capture; afterwards `text` gives what came on each channel.
  void finish() {
    if (finished) return;
    finished = true;
    capture_messages(before);
    if (log_stream.stream()) {
      program_log().redirect_primary(saved_log);
      log_stream.close();
    }
  }
  std::string text(channel_t c) const {
    if (c == printed) return messages.printed;
    if (c == errors) return messages.errors;
    return log_stream.text();
  }

private:
  bool finished = false;
  message_capture_t messages;
  message_capture_t* before = nullptr;
  memory_stream_t log_stream;
  FILE* saved_log = nullptr;
};

// The lines of a text, without their line ends and without empty lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string type_text(uint32_t type) {
  std::string s;
  for (int i = 0; i < 4; i++) {
    char c = static_cast<char>(type >> (8 * i));
    if (c) s += c;
  }
  return s;
}







// What a captured stop message says, without its "*** FATAL ***:" or "ERROR:"
// heading and with its lines joined. The program log's fatal heading names
// the function that stopped ("FATAL ERROR: get_waytype()"), which means
// nothing to an author, so it is left out with its line.
std::string stop_text(const std::vector<std::string>& lines) {
  std::string s;
  for (std::string line : lines) {
    if (line.compare(0, 12, "FATAL ERROR:") == 0) continue;
    for (const char* head : {"*** FATAL ***:", "ERROR:"}) {
      if (line.compare(0, strlen(head), head) == 0) line = line.substr(strlen(head));
    }
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    if (!s.empty()) s += "; ";
    s += line.substr(start);
  }
  return s;
}



} // namespace

namespace {

// The header and the root node every object is written under.
obj_node_t open_root(pak_output_t& out) {
  root_writer_t::write_header(out);
  return obj_node_t(&root_writer_t::instance, 0, nullptr);
}

} // namespace

definition_checker_t::definition_checker_t() : root_node(open_root(out)) {}

void definition_checker_t::begin_file(const std::string& path) {
  files++;
  findings.note_file(path);
}

void definition_checker_t::conclude() {
  if (concluded) return;
  concluded = true;
  resolve_references();
  report_unread_keys();
}

void definition_checker_t::absorb(const definition_checker_t& other) {
  objects += other.objects;
  files += other.files;
  findings.take_ignores(other.findings);
  for (const finding_t& f : other.findings.all()) findings.add(f.place, f.severity, f.what, f.kind, f.fix);
  for (const auto& [key, object] : other.defined) define(key.first, key.second, object.place);
  references.insert(references.end(), other.references.begin(), other.references.end());
  for (const auto& [type, keys] : other.keys_by_type) keys_by_type[type].insert(keys.begin(), keys.end());
  unread.insert(unread.end(), other.unread.begin(), other.unread.end());
  completed_types.insert(other.completed_types.begin(), other.completed_types.end());
  alpha_reported.insert(other.alpha_reported.begin(), other.alpha_reported.end());
}

size_t definition_checker_t::finish(FILE* report, const print_style_t& style) {
  conclude();
  fflush(stdout);
  return findings.print(report, style, objects, files);
}

std::vector<finding_t> check_definition_text(const std::string& path, const std::string& text,
                                             const std::vector<std::string>& ignore) {
  definition_checker_t checker;
  for (const std::string& kind : ignore) checker.findings.ignore_everywhere(kind);
  // The sheets are looked for beside the file, as PAK looks for them.
  std::string saved_dir = dat_dir;
  size_t slash = path.rfind('/');
  dat_dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::vector<dat_note_t> notes;
  std::string content = text;
  FILE* stream = open_reading_stream(content);
  checker.begin_file(path);
  if (stream) {
    datfile_t file;
    file.open(stream);
    file.set_notes(&notes);
    datobj_t obj;
    while (file.read_object(obj)) {
      checker.add_notes(path, notes);
      notes.clear();
      checker.check_object(path, obj);
    }
    checker.add_notes(path, notes);
  } else {
    checker.findings.error(finding_place_t{path, 0, "", ""}, "cannot read this file", finding_kind("input"));
  }
  checker.conclude();
  dat_dir = saved_dir;
  std::vector<finding_t> result;
  for (const finding_t* f : checker.findings.sorted()) result.push_back(*f);
  return result;
}

void definition_checker_t::add_notes(const std::string& path, const std::vector<dat_note_t>& notes) {
  // A suppression comment covers the findings of the line after it, notes among them.
  for (const dat_note_t& n : notes) {
    if (n.kind == dat_note_kind_t::ignore) findings.ignore_at(path, n.line, n.key);
  }
  for (const dat_note_t& n : notes) {
    finding_place_t where{path, n.line, std::string(), n.key};
    where.column = n.column;
    where.end_column = n.end_column;
    switch (n.kind) {
      case dat_note_kind_t::ignore:
        break;
      case dat_note_kind_t::no_equals:
        findings.error(where, "the line has no '=', so PAK drops it; write it as key=value, or make it a comment "
                              "with '#'", finding_kind("no-equals"));
        break;
      case dat_note_kind_t::byte_order_mark:
        findings.warning(where, "the file begins with a UTF-8 byte-order mark; save it without one", finding_kind("byte-order-mark"));
        break;
      case dat_note_kind_t::indented_line:
        findings.error(where, "the line begins with a blank, so it is read as a comment and its key is lost", finding_kind("syntax"));
        break;
      case dat_note_kind_t::indented_key:
        findings.error(where, "the key begins with a tab, which becomes part of the key", finding_kind("syntax"));
        break;
      case dat_note_kind_t::blank_before_eq:
        findings.warning(where, "blank or tab before '='", finding_kind("syntax"));
        break;
      case dat_note_kind_t::line_cut:
        findings.error(where, "the line is longer than 4095 bytes; the rest is read as a line of its own", finding_kind("syntax"));
        break;
      case dat_note_kind_t::second_obj:
        where.key.clear();
        findings.error(where, strformat("a second 'obj=' inside the object of line %d: the separator line "
                                        "('-') is missing, and this object's keys are dropped",
                                        n.first_line), finding_kind("missing-separator"));
        break;
      case dat_note_kind_t::duplicate_key:
        findings.warning(where, strformat("given again; the value of line %d is used", n.first_line), finding_kind("duplicate-key"));
        break;
    }
  }
}

void definition_checker_t::define(uint32_t type, const std::string& name, const finding_place_t& place) {
  auto [it, fresh] = defined.emplace(std::make_pair(type, name), defined_object_t{place});
  names_by_type[type].insert(name);
  if (fresh) return;
  const finding_place_t& first = it->second.place;
  std::string there = first.file + (first.line > 0 ? ":" + std::to_string(first.line) : std::string());
  obj_writer_t* writer = obj_writer_t::writer_by_type(type);
  findings.warning(place, strformat("another %s object of this name is at %s; one replaces the other",
                                    writer ? writer->get_type_name() : type_text(type).c_str(), there.c_str()), finding_kind("duplicate-object"));
}

void definition_checker_t::add_pak_objects(const std::string& path, uint32_t type, const std::string& name) {
  obj_writer_t* writer = obj_writer_t::writer_by_type(type);
  std::string object = (writer ? writer->get_type_name() : type_text(type)) + std::string(".") + name;
  define(type, name, finding_place_t{path, 0, object, std::string()});
}

const sheet_facts_t& definition_checker_t::facts_of(const std::string& path) {
  auto it = sheets.find(path);
  if (it == sheets.end()) it = sheets.emplace(path, inspect_sheet(path, tile_size)).first;
  return it->second;
}

finding_place_t definition_checker_t::place_of_value(datobj_t& obj, const std::string& value, const finding_place_t& where) {
  for (const datobj_t::entry_t& e : obj.entries()) {
    if (e.line > 0 && value == e.value) return value_place(where, e);
  }
  return where;
}

bool definition_checker_t::check_image(const std::string& reference, datobj_t& obj, const finding_place_t& where) {
  finding_place_t place = place_of_value(obj, reference, where);
  image_reference_t ref;
  if (!parse_image_reference(reference, ref)) {
    findings.error(place, strformat("image reference '%s' has no image number", ref.text.c_str()), finding_kind("image-reference"));
    return true;
  }
  if (ref.empty) return false;
  std::string path = dat_dir + ref.sheet + ".png";
  if (compare_ignoring_case(ref.number_text.c_str(), "png", 3) == 0 &&
      (ref.number_text.size() == 3 || ref.number_text[3] == '.')) {
    findings.error(place, strformat("image reference '%s' spells out '.png', which is read as image number "
                                    "'%s' of %s; leave '.png' out",
                                    ref.text.c_str(), ref.number_text.c_str(), path.c_str()), finding_kind("image-reference"));
    return true;
  }
  const sheet_facts_t& facts = facts_of(path);
  if (facts.entry == sheet_entry_t::folder || facts.entry == sheet_entry_t::special) {
    findings.error(place, strformat("sheet %s is %s, not a PNG file", path.c_str(),
                                    facts.entry == sheet_entry_t::folder ? "a folder" : "a device, pipe or socket"), finding_kind("image-reference"));
    return true;
  }
  if (facts.entry == sheet_entry_t::none) {
    std::string hint = facts.other_case.empty() ? std::string()
                                                : strformat(" (there is '%s', in another letter case)",
                                                            facts.other_case.c_str());
    findings.error(place, strformat("sheet %s does not exist%s", path.c_str(), hint.c_str()), finding_kind("image-reference"));
    return true;
  }
  if (!facts.readable) {
    findings.error(place, strformat("sheet %s cannot be read as a PNG file", path.c_str()), finding_kind("image-reference"));
    return true;
  }
  uint32_t t = static_cast<uint32_t>(tile_size);
  if (facts.width % t || facts.height % t) {
    findings.error(place, strformat("sheet %s is %u x %u pixels, not a multiple of the tile size %u", path.c_str(),
                                    facts.width, facts.height, t), finding_kind("image-reference"));
    return true;
  }
  if (!facts.hidden_tiles.empty() && alpha_reported.insert(path).second) {
    std::string tiles;
    size_t shown = 0;
    for (const tile_position_t& tp : facts.hidden_tiles) {
      if (shown++ == 8) {
        tiles += strformat(" and %zu more", facts.hidden_tiles.size() - 8);
        break;
      }
      tiles += strformat("%s%u.%u", tiles.empty() ? "" : ", ", tp.row, tp.column);
    }
    findings.warning(place, strformat("sheet %s: %llu pixels of alpha 0 are not the transparent colour #E7FFFF, "
                                      "so they are drawn visible (tiles %s)",
                                      path.c_str(), static_cast<unsigned long long>(facts.hidden_pixels),
                                      tiles.c_str()), finding_kind("hidden-pixels"));
  }
  int64_t across = facts.width / t, down = facts.height / t;
  int64_t row = ref.first, column = ref.column;
  if (!ref.two_numbers) {
    row = ref.first >= 0 && across > 0 ? ref.first / across : -1;
    column = ref.first >= 0 && across > 0 ? ref.first % across : -1;
  }
  if (row < 0 || column < 0 || row >= down || column >= across) {
    findings.error(place, strformat("image %s lies outside sheet %s, which has %lld x %lld tiles (columns x rows)",
                                    ref.number_text.c_str(), path.c_str(), static_cast<long long>(across),
                                    static_cast<long long>(down)), finding_kind("image-reference"));
    return true;
  }
  return false;
}

bool definition_checker_t::run_writer(obj_writer_t* writer, datobj_t& obj, const finding_place_t& where, bool& image_stop) {
  bool stopped = false;
  std::string exception_text;
  std::string refused_key;
  image_stop = false;
  writer_output_capture_t capture;
  try {
    writer->write_obj(out, root_node, obj);
  } catch (const obj_pak_exception_t& e) {
    stopped = true;
    image_stop = e.get_class() == "image_writer_t";
    exception_text = e.get_info();
  } catch (const definition_refused_t& e) {
    stopped = true;
    refused_key = e.key;
  } catch (const log_fatal_t&) {
    stopped = true;
  }
  capture.finish();
  std::vector<std::string> stop_lines;
  for (const std::string& line : lines_of(capture.text(writer_output_capture_t::printed))) {
    if (line.compare(0, 9, "WARNING: ") == 0) {
      // The sheet's alpha channel is judged by the pixels it hides, below.
      if (line != "WARNING: ignoring alpha channel") {
        findings.warning(where, line.substr(9), finding_kind("writer-warning"));
      }
      continue;
    }
    // PNG decoding messages precede the stop of the sheet that fails.
    if (line.compare(0, 9, "read_png:") == 0) image_stop = true;
    stop_lines.push_back(line);
  }
  // The program log's warnings and errors ("Warning: <where>:\t<text>"); its
  // fatal text came on standard output as well and is among the stop lines.
  // The decoder's own reason for a sheet it cannot read ("libpng error: ...").
  for (const std::string& line : lines_of(capture.text(writer_output_capture_t::errors))) {
    if (line.compare(0, 13, "libpng error:") == 0) stop_lines.push_back(line);
  }
  for (const std::string& line : lines_of(capture.text(writer_output_capture_t::logged))) {
    size_t tab = line.find(":\t");
    if (tab == std::string::npos) continue;
    if (line.compare(0, 9, "Warning: ") == 0) findings.warning(where, line.substr(tab + 2), finding_kind("writer-warning"));
    if (line.compare(0, 7, "ERROR: ") == 0) findings.error(where, line.substr(tab + 2), finding_kind("writer-stop"));
  }
  if (!exception_text.empty()) stop_lines.push_back(exception_text);
  // A refusal names the object and key ("ERROR: <type> <name>, key <key>: ..."),
  // which the finding gives in its own place.
  if (!refused_key.empty()) {
    std::string named = ", key " + refused_key + ": ";
    for (std::string& line : stop_lines) {
      size_t at = line.find(named);
      if (line.compare(0, 6, "ERROR:") == 0 && at != std::string::npos) line = line.substr(at + named.size());
    }
  }
  if (stopped) {
    // A failing image is reported with its sheet and key by the image checks.
    bool image_reported = false;
    if (image_stop && !out.images().empty()) image_reported = check_image(out.images().back(), obj, where);
    if (!image_reported) {
      // The key of the image being written, or the key whose value the
      // format cannot hold, or else the key looked up last: where the writer
      // stood, present or not.
      finding_place_t place = where;
      place.key = refused_key.empty() ? std::string(obj.last_key()) : refused_key;
      const datobj_t::entry_t* entry = obj.entry_of(place.key.c_str());
      if (entry && entry->line > 0) place = key_place(where, *entry);
      if (image_stop && !out.images().empty()) place = place_of_value(obj, out.images().back(), where);
      // A stop at a key whose problem the schema's judgement reported already says nothing more.
      if (!schema_result.explained.count(place.key)) {
        findings.error(place, stop_text(stop_lines) + " (PAK stops here)", finding_kind("writer-stop"));
      }
    }
  } else if (!stop_lines.empty()) {
    findings.warning(where, stop_text(stop_lines), finding_kind("writer-warning"));
  }
  return !stopped;
}

void definition_checker_t::check_values(datobj_t& obj, const key_access_log_t& accesses, const finding_place_t& where) {
  std::unordered_set<std::string_view> judged;
  for (const key_access_t& a : accesses) {
    if (!a.found || a.kind == key_access_kind_t::text || !judged.insert(a.key).second) continue;
    if (schema_result.judged.count(a.key)) continue;
    number_problem_t problem = judge_number(obj.get(a.key), a.kind);
    if (problem.what.empty()) continue;
    const datobj_t::entry_t* entry = obj.entry_of(a.key.c_str());
    finding_place_t place = entry ? value_place(where, *entry) : where;
    findings.add(place, problem.error ? severity_t::error : severity_t::warning, problem.what, finding_kind("bad-number"));
  }
}

void definition_checker_t::check_cuts(const key_access_log_t& accesses, datobj_t& obj, const finding_place_t& where) {
  std::set<std::string> reported;
  for (const cut_note_t& cut : out.cuts()) {
    // The number is matched with the key it was read from; computed numbers
    // have no key and are PAK's own business.
    for (auto a = accesses.rbegin(); a != accesses.rend(); ++a) {
      if (a->kind != key_access_kind_t::integer || !a->found || a->result != cut.value) continue;
      if (schema_result.explained.count(a->key)) break;
      if (reported.insert(a->key).second) {
        uint64_t mask = (uint64_t(1) << (8 * cut.bytes)) - 1;
        const datobj_t::entry_t* entry = obj.entry_of(a->key.c_str());
        finding_place_t place = entry ? value_place(where, *entry) : where;
        findings.error(place, strformat("%lld does not fit its field of %d byte%s and is stored as %llu",
                                        static_cast<long long>(cut.value), cut.bytes, cut.bytes == 1 ? "" : "s",
                                        static_cast<unsigned long long>(static_cast<uint64_t>(cut.value) & mask)), finding_kind("value-range"));
      }
      break;
    }
  }
}

void definition_checker_t::collect_references(datobj_t& obj, const finding_place_t& where) {
  size_t first = references.size();
  for (const xref_note_t& x : out.xrefs()) {
    if (x.name.empty()) continue;  // no object: the writer's way of saying "none"
    // A name written twice (a vehicle's freight, again behind its freight
    // image sets) is one reference, needed when either is.
    bool again = false;
    for (size_t i = first; i < references.size(); i++) {
      if (references[i].type == x.type && references[i].name == x.name) {
        references[i].required = references[i].required || x.required;
        again = true;
      }
    }
    if (!again) references.push_back(reference_t{x.type, x.name, x.required, place_of_value(obj, x.name, where)});
  }
}

void definition_checker_t::collect_unwritten_references(const datobj_t& obj, const type_schema_t& schema,
                                                        const finding_place_t& where) {
  for (const schema_reference_t& r : schema_references(obj, schema)) {
    obj_writer_t* target = obj_writer_t::writer_by_name(r.key->refers_to);
    if (!target) continue;
    uint32_t type = target->get_type();
    bool written = false;
    for (const xref_note_t& x : out.xrefs()) written = written || (x.type == type && x.name == r.entry->value);
    if (!written) references.push_back(reference_t{type, r.entry->value, !r.key->may_be_absent, value_place(where, *r.entry)});
  }
}

void definition_checker_t::collect_unread(datobj_t& obj, const std::string& type, const key_access_log_t& accesses,
                                          const finding_place_t& where, bool writer_stopped) {
  // Writers look up far more keys than an object holds (every probe of a
  // series), so the lookups are matched against the object's few keys.
  std::unordered_map<std::string_view, bool> read;
  for (const datobj_t::entry_t& e : obj.entries()) {
    if (e.line > 0) read.emplace(e.key, false);
  }
  read["obj"] = true;
  key_set_t& of_type = keys_by_type[type];
  for (const key_access_t& a : accesses) {
    of_type.insert(a.key);
    auto it = read.find(a.key);
    if (it != read.end()) it->second = true;
  }
  std::vector<std::string> absent;
  for (const datobj_t::entry_t& e : obj.entries()) {
    if (e.line == 0 || read[e.key]) continue;
    // Keys of no pattern of the type, and images beyond its counts, are reported by the schema's judgement.
    const type_schema_t* schema = schema_of(type);
    if (schema_result.settled.count(e.key) || (schema && !match_key(*schema, e.key))) continue;
    if (absent.empty()) {
      for (const key_access_t& a : accesses) {
        if (!a.found) absent.push_back(a.key);
      }
    }
    unread.push_back(unread_key_t{type, key_place(where, e),
                                  series_end(e.key, absent), writer_stopped});
  }
}

void definition_checker_t::check_object(const std::string& path, datobj_t& obj) {
  objects++;
  std::string type = obj.get("obj");
  std::string name = obj.get("name");
  finding_place_t where{path, obj.first_line(), type + "." + name, std::string()};
  obj_writer_t* writer = obj_writer_t::writer_by_name(type.c_str());
  if (!writer) {
    finding_place_t place{path, obj.line_of("obj") ? obj.line_of("obj") : obj.first_line(), std::string(), "obj"};
    if (const datobj_t::entry_t* e = obj.entry_of("obj")) place = value_place(place, *e);
    findings.error(place, type.empty() ? "the object has no 'obj' key; PAK skips it"
                                       : strformat("unknown object type '%s'; PAK skips this object", type.c_str()), finding_kind("unknown-type"));
    return;
  }
  define(writer->get_type(), name, where);
  schema_result = schema_result_t();
  if (const type_schema_t* schema = schema_of(type)) schema_result = check_against_schema(obj, *schema, where, findings);

  log.clear();
  out.forget();
  obj.set_access_log(&log);
  bool image_stop = false;
  bool completed = run_writer(writer, obj, where, image_stop);
  obj.set_access_log(nullptr);

  check_values(obj, log, where);
  check_cuts(log, obj, where);
  // The image that stopped the writer has been judged with the stop.
  size_t images = out.images().size();
  if (!completed && image_stop && images > 0) images--;
  for (size_t i = 0; i < images; i++) check_image(out.images()[i], obj, where);
  if (!completed) {
    // The writer never came to the images after its stop: the schema knows
    // which keys hold images, and each is judged as PAK would read it.
    std::set<std::string> seen(out.images().begin(), out.images().end());
    const type_schema_t* schema = schema_of(type);
    for (const datobj_t::entry_t& e : obj.entries()) {
      if (!schema || e.line == 0 || !*e.value || seen.count(e.value)) continue;
      const schema_key_t* k = match_key(*schema, e.key);
      if (!k || k->kind != value_kind_t::image || schema_result.settled.count(e.key)) continue;
      seen.insert(e.value);
      check_image(e.value, obj, where);
    }
  }
  for (const std::string& reference : out.images()) {
    image_uses.push_back(image_use_t{reference, dat_dir, place_of_value(obj, reference, where)});
  }
  collect_references(obj, where);
  // A writer that stopped never came to its later references: the schema
  // knows which keys name objects, and each is resolved as PAK would write it.
  if (!completed) {
    if (const type_schema_t* schema = schema_of(type)) collect_unwritten_references(obj, *schema, where);
  }
  if (completed) completed_types.insert(type);
  collect_unread(obj, type, log, where, !completed);
}

void definition_checker_t::resolve_references() {
  for (const reference_t& r : references) {
    // The good "None" is the game's own.
    if (r.type == fourcc("GOOD") && r.name == "None") continue;
    if (defined.count(std::make_pair(r.type, r.name))) continue;
    obj_writer_t* writer = obj_writer_t::writer_by_type(r.type);
    std::string kind = writer ? writer->get_type_name() : type_text(r.type);
    std::string what = strformat("no %s object named '%s' in the inputs or the given pak files", kind.c_str(),
                                 r.name.c_str());
    std::string nearest = nearest_key(r.name, names_by_type[r.type]);
    if (!nearest.empty()) what += strformat("; did you mean '%s'?", nearest.c_str());
    if (r.required) {
      findings.error(r.place, what, finding_kind("unresolved-reference"));
    } else {
      findings.warning(r.place, what + " (it may be absent)", finding_kind("unresolved-reference"));
    }
  }
}

void definition_checker_t::report_unread_keys() {
  for (const unread_key_t& u : unread) {
    const std::string& key = u.place.key;
    // A writer that stopped early never came to its later keys. Only an object
    // of the type that was written to its end shows which keys the writer
    // reads; without one, nothing is said of them.
    if (u.writer_stopped &&
        (!completed_types.count(u.type) || keys_by_type[u.type].count(key) || !u.series_end.empty())) {
      continue;
    }
    std::string what = "no writer reads this key";
    if (!u.series_end.empty()) {
      what = strformat("not read: the numbered keys end at '%s', which is missing", u.series_end.c_str());
    } else {
      if (keys_by_type[u.type].count(key)) {
        what = strformat("the writer reads this key for other %s objects, but not for this one", u.type.c_str());
      } else {
        std::string nearest = nearest_key(key, keys_by_type[u.type]);
        if (!nearest.empty()) what += strformat("; did you mean '%s'?", nearest.c_str());
      }
    }
    findings.warning(u.place, what, finding_kind("unread-key"));
  }
}

namespace {

bool is_pak_name(const std::string& name) {
  return name.size() > 4 && compare_ignoring_case(name.c_str() + name.size() - 4, ".pak") == 0;
}

} // namespace

int check_pack(const std::vector<std::string>& inputs, const check_settings_t& settings, unsigned jobs) {
  definition_checker_t checker;
  for (const std::string& kind : settings.ignore) checker.findings.ignore_everywhere(kind);

  std::vector<std::string> definitions;
  for (const std::string& input : inputs) {
    if (!is_pak_name(input)) {
      definitions.push_back(input);
      continue;
    }
    std::string damage;
    bool opened = root_writer_t::instance.read_object_names(input, damage, [&](uint32_t type, const std::string& name) {
      checker.add_pak_objects(input, type, name);
    });
    if (!opened) checker.findings.error(finding_place_t{input, 0, "", ""}, "cannot open this pak file", finding_kind("input"));
    if (!damage.empty()) {
      checker.findings.error(finding_place_t{input, 0, "", ""},
                             strformat("the pak file is damaged: %s", damage.c_str()), finding_kind("input"));
    }
  }

  // An input that stands for no file stops PAK before it starts.
  file_search_t search;
  for (const std::string& name : definitions) {
    if (search.search(name, "dat") == 0) {
      checker.findings.error(finding_place_t{name, 0, "", ""}, "no definition file found for this input", finding_kind("input"));
    }
  }

  // The same sheets, decoded ahead the same way as for PAK, this thread
  // counted among the jobs.
  std::optional<sheet_workers_t> workers;
  if (jobs > 1) workers.emplace(plan_sheets(definitions, jobs), tile_size, jobs - 1, image_writer_t::sheet_cache());

  datfile_t file;
  std::vector<dat_note_t> notes;
  file.set_notes(&notes);
  std::string current;
  root_writer_t::read_definitions(
      definitions, file,
      [&](const std::string& path) {
        checker.findings.error(finding_place_t{path, 0, "", ""}, "cannot read this file: " + file.open_problem(), finding_kind("input"));
      },
      [&](const std::string& path) {
        // Notes of the lines after the last object of the file before.
        checker.add_notes(current, notes);
        notes.clear();
        current = path;
        checker.begin_file(path);
      },
      [&](datobj_t& obj) {
        checker.add_notes(current, notes);
        notes.clear();
        checker.check_object(current, obj);
      });
  checker.add_notes(current, notes);
  return checker.finish(stdout, settings.style) > 0 ? 1 : 0;
}

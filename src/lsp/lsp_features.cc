// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.

#include "lsp/lsp_features.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "compile/writer_list.h"
#include "definitions/name_tables.h"
#include "images/image_reference.h"
#include "lsp/key_facts.h"
#include "lsp/tile_picture.h"
#include "nodes/obj_writer.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace {

// SymbolKind, CompletionItemKind and DiagnosticSeverity values of the protocol.
constexpr int SYMBOL_FIELD = 8;
// These numbers go out as they are in the JSON, so they must stay those the protocol assigns.
constexpr int SYMBOL_OBJECT = 19;
constexpr int COMPLETION_FIELD = 5;
constexpr int COMPLETION_CLASS = 7;
constexpr int COMPLETION_VALUE = 12;
constexpr int COMPLETION_ENUM_MEMBER = 20;
constexpr int COMPLETION_FILE = 17;
constexpr int SEVERITY_ERROR = 1;
constexpr int SEVERITY_WARNING = 2;

json position_json(text_position_t p) { return json{{"line", p.line}, {"character", p.character}}; }

// The range of bytes [start, end) of line `line` (from 1) of a document.
json range_json(const document_t& doc, int line, size_t start, size_t end) {
  if (line < 1) return json{{"start", position_json({})}, {"end", position_json({})}};
  size_t base = doc.lines.line_start(static_cast<size_t>(line - 1));
  // A line the document does not have is placed at the end of its text, since SIZE_MAX plus a
  // column would wrap around.
  if (base == SIZE_MAX) base = doc.text.size();
  return json{{"start", position_json(doc.lines.position_of(doc.text, base + start))},
              {"end", position_json(doc.lines.position_of(doc.text, base + end))}};
}

json whole_line_range(const document_t& doc, int line) {
  if (line < 1) return range_json(doc, 0, 0, 0);
  return range_json(doc, line, 0, doc.lines.line_text(doc.text, static_cast<size_t>(line - 1)).size());
}

json location_json(const std::string& path, json range) {
  return json{{"uri", path_to_uri(path)}, {"range", std::move(range)}};
}

// The range of a line's key (`value` false) or value.
json key_or_value_range(const document_t& doc, int line, bool value) {
  std::string_view text = line < 1 ? std::string_view() : doc.lines.line_text(doc.text, static_cast<size_t>(line - 1));
  size_t ks = 0, ke = 0, vs = 0, ve = 0;
  // A line that does not split into key and value is marked as a whole, so callers get a usable
  // range for any line.
  if (!key_value_ranges(text, ks, ke, vs, ve)) return whole_line_range(doc, line);
  return value ? range_json(doc, line, vs, ve) : range_json(doc, line, ks, ke);
}

// A location in any file: a document's line, or the start of a file the
// workspace does not hold (a pak file, a sheet).
json place_location(const workspace_t& ws, const std::string& file, int line, bool value_of_line) {
  const document_t* doc = ws.find(file);
  // Without the document's text no line can be turned into a position, so the line number is
  // dropped here.
  if (!doc) return location_json(file, json{{"start", position_json({})}, {"end", position_json({})}});
  return location_json(file, value_of_line ? key_or_value_range(*doc, line, true) : whole_line_range(*doc, line));
}

// Where the editor's cursor stands in a definition file.
struct cursor_t {
  // The pointers and the view of the line belong to the workspace's document, so a cursor is for
  // use within one request and must not outlive a change to that document. A null object or entry
  // means the cursor is outside one.
  const document_t* doc = nullptr;
  const dat_object_t* object = nullptr;
  const dat_entry_t* entry = nullptr;
  int line = 0;            // from 1
  size_t column = 0;       // bytes into the line
  std::string_view text;   // the line
  bool on_value = false;   // after the "="
  bool has_eq = false;
};

// Fills in as much as it can and returns early otherwise: no doc for an unknown file, and only doc
// and line for a line past the end. Callers must check doc, object or entry before they use it. A
// request without a document or position throws from at().
cursor_t cursor_of(const workspace_t& ws, const json& params) {
  cursor_t c;
  std::string path = uri_to_path(params.at("textDocument").at("uri").get<std::string>());
  c.doc = ws.find(path);
  if (!c.doc) return c;
  text_position_t p{params.at("position").at("line").get<int>(), params.at("position").at("character").get<int>()};
  size_t offset = c.doc->lines.offset_of(c.doc->text, p);
  // The protocol counts lines from 0, the parsed objects and entries from 1.
  c.line = p.line + 1;
  size_t start = c.doc->lines.line_start(static_cast<size_t>(p.line));
  if (start == SIZE_MAX) return c;
  c.text = c.doc->lines.line_text(c.doc->text, static_cast<size_t>(p.line));
  // The offset covers the whole text, so the line's start is taken off. The limit keeps the column
  // within the line, which lets completion cut the line at it.
  c.column = std::min(offset - start, c.text.size());
  size_t eq = c.text.find('=');
  c.has_eq = eq != std::string_view::npos;
  // A cursor just before the '=' still counts as on the key: in "name=x" the '=' is at column 4,
  // so the value begins at column 5.
  c.on_value = c.has_eq && c.column > eq;
  c.object = c.doc->object_at(c.line);
  if (c.object) c.entry = c.object->entry_at(c.line);
  return c;
}

// Compares file and line only; image_at compares the key as well.
bool same_place(const finding_place_t& place, const cursor_t& c) {
  return c.doc && place.file == c.doc->path && place.line == c.line;
}

// The checker places a reference at the first key of its object holding the
// name, so every key of that object holding the name stands for it.
bool reference_covers(const workspace_t& ws, const reference_t& r, const std::string& file, int line) {
  // The file is compared first, which spares the object lookup for references made elsewhere.
  if (r.place.file != file) return false;
  const document_t* doc = ws.find(file);
  const dat_object_t* o = doc ? doc->object_at(r.place.line) : nullptr;
  const dat_entry_t* e = o ? o->entry_at(line) : nullptr;
  return e && e->value == r.name;
}

// Looks through all references the checker made and gives the first that covers the cursor's line.
// The pointer goes into the checker's own list, so it is good only as long as that result is. Null
// also when nothing has been checked yet.
const reference_t* reference_at(const workspace_t& ws, const cursor_t& c) {
  const definition_checker_t* checked = ws.checked();
  if (!checked || !c.entry) return nullptr;
  for (const reference_t& r : checked->references_made()) {
    if (reference_covers(ws, r, c.doc->path, c.line)) return &r;
  }
  return nullptr;
}

// The image reference under the cursor: as the object's writer wrote it, or,
// for an image key the writer never came to (it stopped before), as the
// schema says the key holds one.
bool image_at(const workspace_t& ws, const cursor_t& c, definition_checker_t::image_use_t& found) {
  if (!c.entry || !c.object) return false;
  // The file's own check is asked first, because it knows the folder and the reference as the
  // writer used them.
  if (const definition_checker_t* checked = c.doc ? ws.checked_file(c.doc->path) : nullptr) {
    for (const auto& use : checked->images_used()) {
      if (same_place(use.place, c) && use.place.key == c.entry->key) {
        found = use;
        return true;
      }
    }
  }
  // An empty value names no sheet, so the schema's word that the key holds an image is not enough.
  if (!is_image_key(c.object->type, c.entry->key) || c.entry->value.empty()) return false;
  found = definition_checker_t::image_use_t{c.entry->value, c.doc->dir(),
                                            finding_place_t{c.doc->path, c.line, "", c.entry->key}};
  return true;
}

// Gives an empty path both for a reference that does not parse and for one that means no image, so
// callers cannot tell the two apart.
std::string sheet_of(const definition_checker_t::image_use_t& use) {
  image_reference_t ref;
  if (!parse_image_reference(use.reference, ref) || ref.empty) return std::string();
  return sheet_path(use.dir, ref);
}

// Turns the number that definitions are filed under back into the word users write after "obj=";
// empty for a number without a writer.
std::string type_word(uint32_t type) {
  obj_writer_t* writer = obj_writer_t::writer_by_type(type);
  return writer ? writer->get_type_name() : std::string();
}

// The object an object's "name" line or a reference's value stands for.
bool target_at(const workspace_t& ws, const cursor_t& c, uint32_t& type, std::string& name) {
  if (const reference_t* r = reference_at(ws, c)) {
    type = r->type;
    name = r->name;
    return true;
  }
  // On the "name" line the object stands for itself. Its type word is turned into the writer's
  // number, because definitions and references are compared by number.
  if (c.entry && c.object && c.entry->key == "name") {
    obj_writer_t* writer = obj_writer_t::writer_by_name(c.object->type.c_str());
    if (!writer) return false;
    type = writer->get_type();
    name = c.object->name;
    return true;
  }
  return false;
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char may hold for bytes above 127,
  // hence the cast.
  for (char& ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return s;
}

json completion_item(const std::string& label, int kind, const std::string& detail = std::string()) {
  // The detail is left out when empty, so the client gets no blank field.
  json item{{"label", label}, {"kind", kind}};
  if (!detail.empty()) item["detail"] = detail;
  return item;
}

// The place of the other definition in a duplicate's finding: "... is at <file>:<line>; ...".
bool other_definition(const std::string& what, std::string& file, int& line) {
  size_t at = what.find(" is at ");
  size_t end = at == std::string::npos ? at : what.find("; ", at);
  if (end == std::string::npos) return false;
  std::string place = what.substr(at + 7, end - at - 7);
  // The last colon is the one before the line number, so a path may hold colons of its own. Only
  // digits may follow it, else the text is not taken for a place.
  size_t colon = place.rfind(':');
  if (colon == std::string::npos || colon + 1 == place.size() ||
      place.find_first_not_of("0123456789", colon + 1) != std::string::npos) {
    return false;
  }
  file = place.substr(0, colon);
  line = atoi(place.c_str() + colon + 1);
  return true;
}

// The replacement a finding suggests: "did you mean '<text>'?".
bool suggested(const std::string& message, std::string& replacement) {
  // The text ends at a quote followed by a question mark, so a quote inside the suggested name
  // does not cut it short. Like other_definition, this depends on the wording of the message.
  const std::string head = "did you mean '";
  size_t at = message.find(head);
  size_t end = at == std::string::npos ? at : message.find("'?", at + head.size());
  if (end == std::string::npos) return false;
  replacement = message.substr(at + head.size(), end - at - head.size());
  return true;
}

} // namespace

std::string uri_to_path(const std::string& uri) {
  // A string without the file scheme is decoded as if it were a bare path.
  std::string s = uri.compare(0, 7, "file://") == 0 ? uri.substr(7) : uri;
  std::string path;
  for (size_t i = 0; i < s.size(); i++) {
    // "%20" becomes a space. A '%' without two hex digits after it is kept as it stands, so stoi
    // is never given anything but hex digits.
    if (s[i] == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      path += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += s[i];
    }
  }
  return path;
}

std::string path_to_uri(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char ch : path) {
    unsigned char u = static_cast<unsigned char>(ch);
    // Works on bytes, so a UTF-8 letter becomes several escapes: the bytes C3 A9 give "%C3%A9".
    // The slash stays, which keeps the folders of the path readable.
    if (isalnum(u) || strchr("/-._~", ch)) {
      uri += ch;
    } else {
      uri += '%';
      uri += hex[u >> 4];
      uri += hex[u & 15];
    }
  }
  return uri;
}

// Without a document or a check the list stays empty but is still sent, and an empty list is what
// makes the client clear the diagnostics it shows for the file.
json diagnostics_params(const workspace_t& ws, const std::string& path) {
  json list = json::array();
  const document_t* doc = ws.find(path);
  const definition_checker_t* checked = ws.checked();
  if (doc && checked) {
    for (const finding_t& f : checked->findings.all()) {
      if (f.place.file != path) continue;
      json range;
      std::string_view line = f.place.line > 0 && static_cast<size_t>(f.place.line) <= doc->lines.line_count()
                                  ? doc->lines.line_text(doc->text, static_cast<size_t>(f.place.line - 1))
                                  : std::string_view();
      // Columns are used only when they span something. They count characters while range_json
      // takes bytes, so both ends are converted along the line's text: columns 3 to 5 cover the
      // third and fourth characters.
      if (f.place.end_column > f.place.column && f.place.column > 0) {
        // The finding's own columns, counted in characters from 1.
        range = range_json(*doc, f.place.line, offset_of_characters(line, static_cast<size_t>(f.place.column - 1)),
                           offset_of_characters(line, static_cast<size_t>(f.place.end_column - 1)));
      } else {
        // Else the key, or the value when the finding quotes (a piece of) it.
        bool about_value = false;
        size_t ks = 0, ke = 0, vs = 0, ve = 0;
        if (!f.place.key.empty() && key_value_ranges(line, ks, ke, vs, ve)) {
          std::string value(line.substr(vs, ve - vs));
          // Goes through the quoted pieces of the message in pairs of quotes until one is found in
          // the value. If the value is "rod_07" and the message quotes 'rod', the value is marked.
          // A piece equal to the key's name does not count, as the message is then about the key.
          for (size_t q = f.what.find('\''); q != std::string::npos && !about_value; q = f.what.find('\'', q + 1)) {
            size_t close = f.what.find('\'', q + 1);
            if (close == std::string::npos) break;
            std::string quoted = f.what.substr(q + 1, close - q - 1);
            about_value = !quoted.empty() && value.find(quoted) != std::string::npos && quoted != f.place.key;
            // Continue after the closing quote, or it would be taken for the opening one of the
            // next pair.
            q = close;
          }
        }
        // With neither columns nor a key there is nothing narrower to mark than the line.
        range = f.place.key.empty() ? whole_line_range(*doc, f.place.line)
                                    : key_or_value_range(*doc, f.place.line, about_value);
      }
      json d{{"range", range},
             {"severity", f.severity == severity_t::error ? SEVERITY_ERROR : SEVERITY_WARNING},
             {"source", "paksmith"},
             {"message", (f.place.object.empty() ? std::string() : f.place.object + ": ") + f.what}};
      if (!f.kind.empty()) d["code"] = f.kind;
      // The fix travels with the diagnostic and comes back in the code action's context.
      if (!f.fix.empty()) d["data"] = json{{"fix", f.fix}};
      std::string other_file;
      int other_line = 0;
      // A finding about a duplicate links to the other definition, so that the editor can jump
      // there.
      if (other_definition(f.what, other_file, other_line)) {
        d["relatedInformation"] = json::array({json{{"location", place_location(ws, other_file, other_line, false)},
                                                    {"message", "the other definition"}}});
      }
      list.push_back(std::move(d));
    }
  }
  json params{{"uri", path_to_uri(path)}, {"diagnostics", std::move(list)}};
  // The version lets the client see which state of the text the ranges belong to. A file not open
  // in the editor has none to give.
  if (doc && doc->open) params["version"] = doc->version;
  return params;
}

json document_symbols(const workspace_t& ws, const json& params) {
  const document_t* doc = ws.find(uri_to_path(params.at("textDocument").at("uri").get<std::string>()));
  json symbols = json::array();
  if (!doc) return symbols;
  // Builds two levels: the objects, and under each its entries. The protocol wants selectionRange
  // to lie within range, so an object's range runs from its first line to the end of its last.
  for (const dat_object_t& o : doc->objects) {
    json children = json::array();
    for (const dat_entry_t& e : o.entries) {
      children.push_back(json{{"name", e.key},
                              {"detail", e.value},
                              {"kind", SYMBOL_FIELD},
                              {"range", whole_line_range(*doc, e.line)},
                              {"selectionRange", key_or_value_range(*doc, e.line, false)}});
    }
    json range = whole_line_range(*doc, o.first_line);
    // Only the end of the last line's range is taken; the start stays that of the first line.
    range["end"] = whole_line_range(*doc, o.last_line)["end"];
    const dat_entry_t* name = o.entry("name");
    // Selecting the symbol leads to the object's name when it has one, else to its first line.
    symbols.push_back(json{{"name", o.type + "." + o.name},
                           {"kind", SYMBOL_OBJECT},
                           {"range", range},
                           {"selectionRange", name ? key_or_value_range(*doc, name->line, true)
                                                   : whole_line_range(*doc, o.first_line)},
                           {"children", std::move(children)}});
  }
  return symbols;
}

json workspace_symbols(const workspace_t& ws, const json& params) {
  // The query and the names are both lowered, so case does not matter, and the query may match
  // anywhere in "type.name". An empty query lists every object.
  std::string query = lower(params.value("query", std::string()));
  json symbols = json::array();
  for (const auto& [path, doc] : ws.documents()) {
    for (const dat_object_t& o : doc.objects) {
      std::string name = o.type + "." + o.name;
      if (!query.empty() && lower(name).find(query) == std::string::npos) continue;
      const dat_entry_t* n = o.entry("name");
      symbols.push_back(json{{"name", name},
                             {"kind", SYMBOL_OBJECT},
                             {"location", location_json(path, n ? key_or_value_range(doc, n->line, true)
                                                                : whole_line_range(doc, o.first_line))}});
    }
  }
  return symbols;
}

json definition(const workspace_t& ws, const json& params) {
  cursor_t c = cursor_of(ws, params);
  // A null result is the protocol's answer for nothing found. On the key side there is nothing to
  // go to.
  if (!c.entry || !c.on_value) return nullptr;
  if (const reference_t* r = reference_at(ws, c)) {
    // reference_at found something, so checked() is not null here.
    auto it = ws.checked()->definitions().find(std::make_pair(r->type, r->name));
    if (it == ws.checked()->definitions().end()) return nullptr;
    return place_location(ws, it->second.place.file, it->second.place.line, false);
  }
  definition_checker_t::image_use_t use;
  if (image_at(ws, c, use)) {
    std::string sheet = sheet_of(use);
    // A sheet that is not on disk gives no place, since the editor could not open it.
    if (sheet.empty() || !is_regular_file(sheet)) return nullptr;
    return place_location(ws, sheet, 0, false);
  }
  return nullptr;
}

json references(const workspace_t& ws, const json& params) {
  cursor_t c = cursor_of(ws, params);
  uint32_t type = 0;
  std::string name;
  json list = json::array();
  // The check must have run: both the definitions and the references come from it.
  if (!ws.checked() || !target_at(ws, c, type, name)) return list;
  // The client says whether it wants the definition itself among the results; without a context it
  // is left out.
  bool declaration = params.contains("context") && params["context"].value("includeDeclaration", false);
  if (declaration) {
    auto it = ws.checked()->definitions().find(std::make_pair(type, name));
    if (it != ws.checked()->definitions().end()) {
      const document_t* doc = ws.find(it->second.place.file);
      const dat_object_t* o = doc ? doc->object_at(it->second.place.line) : nullptr;
      const dat_entry_t* n = o ? o->entry("name") : nullptr;
      // The range covers the name's value when the workspace holds the defining file; otherwise,
      // as for an object in a pak file, it is the place the checker gave. A non-null n means that
      // doc is not null either.
      list.push_back(n ? place_location(ws, doc->path, n->line, true)
                       : place_location(ws, it->second.place.file, it->second.place.line, false));
    }
  }
  // Two references may lead to the same object, whose lines would then be listed twice, so each
  // file and line is taken once.
  std::set<std::pair<std::string, int>> seen;
  for (const reference_t& r : ws.checked()->references_made()) {
    if (r.type != type || r.name != name) continue;
    const document_t* doc = ws.find(r.place.file);
    const dat_object_t* o = doc ? doc->object_at(r.place.line) : nullptr;
    if (!o) continue;
    // The checker records only the first key that holds the name, so all entries of the object are
    // searched for it.
    for (const dat_entry_t& e : o->entries) {
      if (e.value == name && seen.emplace(r.place.file, e.line).second) {
        list.push_back(place_location(ws, r.place.file, e.line, true));
      }
    }
  }
  return list;
}

// Tries the most specific answer first: the key's meaning, then an image, then a reference, and
// the plain value last. The order matters because value_hover is meant for values that are neither
// images nor references.
json hover(const workspace_t& ws, const json& params) {
  cursor_t c = cursor_of(ws, params);
  if (!c.entry || !c.object) return nullptr;
  std::string text;
  if (!c.on_value) {
    text = key_hover(c.object->type, c.entry->key);
  } else if (definition_checker_t::image_use_t use; image_at(ws, c, use)) {
    // The picture is made anew for each hover and travels inside the Markdown as a data URI, so no
    // file is written for it. When it cannot be made, its problem is shown instead.
    tile_picture_t picture = tile_picture(use.reference, use.dir);
    text = "**" + use.reference + "**, from sheet `" + sheet_of(use) + "`";
    if (!picture.problem.empty()) {
      text += "\n\n" + picture.problem;
    } else {
      text += picture.blank ? "\n\nThe tile holds no visible pixel." : "";
      text += "\n\n![" + use.reference + "](data:image/png;base64," + base64(picture.png) + ")";
    }
  } else if (const reference_t* r = reference_at(ws, c)) {
    auto it = ws.checked()->definitions().find(std::make_pair(r->type, r->name));
    text = "**" + type_word(r->type) + " " + r->name + "**";
    if (it == ws.checked()->definitions().end()) {
      text += ": not defined in the workspace or its pak files";
    } else {
      const finding_place_t& at = it->second.place;
      text += ", defined in `" + at.file + "`" + (at.line > 0 ? " at line " + std::to_string(at.line) : "");
    }
  } else {
    text = value_hover(*c.object, *c.entry);
  }
  if (text.empty()) return nullptr;
  // The range tells the editor which text the hover belongs to: the value or the key, whichever
  // the cursor is on.
  return json{{"contents", json{{"kind", "markdown"}, {"value", text}}},
              {"range", key_or_value_range(*c.doc, c.line, c.on_value)}};
}

// Offers what fits the side of the '=' the cursor is on. The items are not narrowed by what is
// typed so far; that is left to the client.
json completion(const workspace_t& ws, const json& params) {
  cursor_t c = cursor_of(ws, params);
  json items = json::array();
  if (!c.doc) return items;
  std::string before(c.text.substr(0, c.column));
  if (!c.on_value) {
    // A key: the keys of the object's type.
    if (!c.object || c.object->type.empty()) {
      items.push_back(completion_item("obj", COMPLETION_FIELD, "the object's type"));
      return items;
    }
    for (const key_completion_t& k : key_completions(c.object->type)) {
      json item = completion_item(k.label, COMPLETION_FIELD, k.detail);
      if (!k.documentation.empty()) item["documentation"] = k.documentation;
      if (!k.snippet.empty()) {
        item["insertText"] = k.snippet;
        // 2 marks the text as a snippet in the protocol; without it the client would insert the
        // "${1:n}" fields literally.
        item["insertTextFormat"] = 2;
      }
      items.push_back(std::move(item));
    }
    return items;
  }
  // The cursor is past the '=', so before always holds one. The key is taken from the text rather
  // than from the entry, which may be missing while the line is being typed.
  std::string key = before.substr(0, before.find('='));
  for (char& ch : key) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
  // Handled ahead of the schema, because the object's type is just what is being written here.
  if (key == "obj") {
    std::set<std::string> words;
    for (const writer_entry_t* e = writer_list_begin(); e != writer_list_end(); ++e) {
      // A word is offered only if looking it up leads back to this very writer, so a name shared
      // by several writers stands for the one the lookup picks. The set also sorts the words.
      if (e->by_keyword && obj_writer_t::writer_by_name(e->writer->get_type_name()) == e->writer) {
        words.insert(e->writer->get_type_name());
      }
    }
    for (const std::string& w : words) items.push_back(completion_item(w, COMPLETION_CLASS, "object type"));
    return items;
  }
  std::string type = c.object ? c.object->type : std::string();
  value_choices_t choices = value_choices(type, key);
  for (const std::string& w : choices.words) items.push_back(completion_item(w, COMPLETION_ENUM_MEMBER, choices.detail));
  for (uint32_t t : choices.object_types) {
    // The set drops duplicates and sorts the names. Without a check there are no definitions to
    // offer.
    std::set<std::string> names;
    if (ws.checked()) {
      for (const auto& [defined, place] : ws.checked()->definitions()) {
        if (defined.first == t) names.insert(defined.second);
      }
    }
    for (const std::string& n : names) items.push_back(completion_item(n, COMPLETION_VALUE, type_word(t)));
  }
  if (choices.sheets) {
    std::set<std::string> sheets;
    std::vector<folder_entry_t> entries;
    std::string dir = c.doc->dir();
    // The last character is dropped to hand list_folder the folder itself; an empty folder means
    // the current one.
    if (!dir.empty()) dir.pop_back();
    list_folder(dir.empty() ? "." : dir, entries);
    for (const folder_entry_t& e : entries) {
      const std::string& file = e.name;
      // A name must be longer than the ending, so a file called just ".png" is not offered. The
      // ending is matched in any case and cut off: "Roads.PNG" is offered as "Roads".
      if (e.kind == file_kind_t::regular && file.size() > 4 &&
          compare_ignoring_case(file.c_str() + file.size() - 4, ".png") == 0) {
        sheets.insert(file.substr(0, file.size() - 4));
      }
    }
    for (const std::string& s : sheets) items.push_back(completion_item(s, COMPLETION_FILE, "sheet " + s + ".png"));
  }
  return items;
}

json code_actions(const workspace_t& ws, const json& params) {
  json actions = json::array();
  std::string path = uri_to_path(params.at("textDocument").at("uri").get<std::string>());
  const document_t* doc = ws.find(path);
  if (!doc || !params.contains("context")) return actions;
  // Works only from the diagnostics the client sends back, not from the checker, so each fix
  // belongs to what the user sees.
  for (const json& d : params["context"].value("diagnostics", json::array())) {
    std::string message = d.value("message", std::string());
    json edit;
    std::string title;
    std::string replacement;
    // The fix that diagnostics_params put in the data comes first, as it is exact. The type checks
    // keep data of another shape from throwing, and the message text is read only when there is no
    // such fix.
    if (d.contains("data") && d["data"].is_object() && d["data"].contains("fix") && d["data"]["fix"].is_string()) {
      replacement = d["data"]["fix"].get<std::string>();
      edit = json{{"range", d.at("range")}, {"newText", replacement}};
      title = "Change to '" + replacement + "'";
    } else if (suggested(message, replacement)) {
      edit = json{{"range", d.at("range")}, {"newText", replacement}};
      // The range is the diagnostic's own, so the replacement takes the place of just the text
      // that was marked.
      title = "Change to '" + replacement + "'";
    } else if ((d.value("code", json()) == "byte-order-mark" || message.find("byte-order mark") != std::string::npos) &&
               doc->text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      // The mark is three bytes in UTF-8 but one character in the protocol's count, hence the
      // range from 0 to 1.
      edit = json{{"range", json{{"start", position_json({0, 0})}, {"end", position_json({0, 1})}}}, {"newText", ""}};
      title = "Remove the byte-order mark";
    } else {
      // A diagnostic without a known fix gets no action.
      continue;
    }
    actions.push_back(json{{"title", title},
                           {"kind", "quickfix"},
                           {"diagnostics", json::array({d})},
                           {"isPreferred", true},
                           {"edit", json{{"changes", json{{path_to_uri(path), json::array({edit})}}}}}});
  }
  return actions;
}

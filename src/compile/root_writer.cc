// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include "compile/root_writer.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "definitions/datfile.h"
#include "compile/definitions_ahead.h"
#include "compile/file_search.h"
#include "compile/output_names.h"
#include "compile/sheet_plan.h"
#include "images/image_writer.h"
#include "images/sheet_cache.h"
#include "nodes/obj_pak_exception.h"
#include "platform/files.h"
#include "platform/text.h"
#include "utils/input_record.h"
#include "utils/run_outcome.h"
#include "utils/run_settings.h"
#include "utils/stderr_print.h"
#include "utils/strformat.h"

root_writer_t root_writer_t::instance;

namespace {

// "/" and "\" in names become "_", so every file stays in its directory.
std::string flatten_name(const char* text) {
  std::string s = text;
  for (char& c : s) {
    if (c == '/' || c == '\\' || !may_stand_in_file_name(c)) c = '_';
  }
  return s;
}

void open_or_stop(file_output_t& out, const std::string& path, const std::string& shown) {
  if (!out.open(path)) {
    int error = errno;
    printf("ERROR: cannot create destination file %s: %s\n", printable_text(shown).c_str(), error_text(error).c_str());
    throw output_failed_t{shown};
  }
}

// "<file>:<line>:<column>: note: in <type>.<name>, key <key>": the definition a
// failed compile was at, in the compilers' form so that editors jump to it.
// The key is the one holding `subject` when there is one, else the key whose
// value the format cannot hold, else the key the writer looked up last; the place is the value of the key holding
// `subject`, else the key, or the object's first line when the key is not in
// the object.
std::string definition_context(const std::string& path, const datobj_t& obj, const std::string& subject,
                               const std::string& refused_key = std::string()) {
  std::string key = refused_key.empty() ? std::string(obj.last_key()) : refused_key;
  const datobj_t::entry_t* entry = nullptr;
  if (!subject.empty()) {
    key.clear();
    for (const datobj_t::entry_t& e : obj.entries()) {
      if (subject == e.value) {
        key = e.key;
        entry = &e;
        break;
      }
    }
  } else if (!key.empty()) {
    entry = obj.entry_of(key.c_str());
  }
  int line = entry ? entry->line : 0;
  int column = 1;
  if (line == 0) {
    line = obj.first_line();
  } else if (!subject.empty() && entry->value_column > 0) {
    column = entry->value_column;
  }
  std::string s = path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": note: in " + obj.get("obj") +
                  "." + obj.get("name");
  if (!key.empty()) s += ", key " + key;
  return s;
}

// Runs one object's compile; a failure gains the line naming its definition.
template <class F>
void with_context(const std::string& path, const datobj_t& obj, F compile) {
  try {
    compile();
  } catch (obj_pak_exception_t& e) {
    e.set_context(definition_context(path, obj, e.get_subject()));
    throw;
  } catch (const definition_refused_t& e) {
    // The stop's own message is out already; the context line follows it.
    stderr_printf("%s\n", definition_context(path, obj, e.subject, e.key).c_str());
    throw;
  } catch (const log_fatal_t&) {
    stderr_printf("%s\n", definition_context(path, obj, std::string()).c_str());
    throw;
  }
}

void finish_root(pak_output_t& out, obj_node_t& root) {
  root.finish(out);
  // Every reserved byte belongs to the file, even one no writer touched.
  out.write_at(obj_node_t::free_offset, nullptr, 0);
}

// A directory named without its trailing "/" is searched for a file of that
// name, so say how to name the directory instead.
void report_no_definition_file(const std::string& name) {
  if (name.empty() || name.back() == '/' || !is_folder(name)) {
    stderr_printf("ERROR: no definition file found for %s\n", name.c_str());
  } else {
    stderr_printf("ERROR: no definition file found for %s: it is a directory, write %s/ to compile its files\n",
                  name.c_str(), name.c_str());
  }
}

// Every input name that matches no definition file is reported, and then the
// run ends before any output is created.
void require_definition_files(const std::vector<std::string>& names) {
  file_search_t search;
  bool missing = false;
  for (const std::string& name : names) {
    if (search.search(name, "dat") == 0) {
      report_no_definition_file(name);
      missing = true;
    }
  }
  if (missing) throw input_missing_t{};
}

} // namespace

void root_writer_t::write_header(pak_output_t& out) {
  constexpr size_t text_length = sizeof pak_format::HEADER_TEXT - 1;
  constexpr uint32_t version = pak_format::VERSION;
  out.write_at(0, pak_format::HEADER_TEXT, text_length);
  uint8_t tail[5] = {pak_format::HEADER_END, static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8),
                     static_cast<uint8_t>(version >> 16), static_cast<uint8_t>(version >> 24)};
  out.write_at(text_length, tail, sizeof tail);
  obj_node_t::free_offset = static_cast<uint32_t>(out.size());
}

void root_writer_t::write_pak(const std::string& output, const std::vector<std::string>& inputs, unsigned jobs) {
  std::vector<std::string> names = inputs;
  if (names.empty()) names.push_back("./");
  require_definition_files(names);

  std::string completed = file_search_t::complete(output, "pak");
  bool individual = !completed.empty() && completed.back() == '/';

  file_output_t single;
  std::optional<obj_node_t> root;
  if (individual) {
    printf("writing invidual files to %s\n", printable_text(output).c_str());
  } else {
    // With threads to spare, the kernel's copy of the pak into the page
    // cache is done beside the writing instead of in it.
    single.write_in_background(jobs > 1);
    open_or_stop(single, completed, output);
    if (progress_lines) printf("writing file %s\n", printable_text(output).c_str());
    write_header(single);
    root.emplace(this, 0, nullptr);
    record_target(completed);
  }

  // The image words go to the pak from the sheets they lie in, so the sheets
  // the cache drops are kept until the output has written their words.
  struct keeper_scope_t {
    bool set = false;
    ~keeper_scope_t() {
      if (set) image_writer_t::sheet_cache().set_keeper(nullptr);
    }
  } keeper_scope;
  if (single.writes_in_background()) {
    image_writer_t::sheet_cache().set_keeper(
        [&single](sheet_t&& sheet) { single.keep_until_written(std::make_shared<sheet_t>(std::move(sheet))); });
    keeper_scope.set = true;
  }

  // Stopped, whatever ends the run, before the outputs above discard themselves.
  // This thread is one of the `jobs`: it writes the pak, and loads sheets
  // ahead itself when it would wait for a worker.
  // With threads to spare, the files are parsed for the compile by one of
  // their own, each once the plan has read it (so that no file is parsed
  // twice at once). Declared before the workers: their plan lets it on.
  std::optional<definitions_ahead_t> ahead;
  std::optional<sheet_workers_t> workers;
  if (jobs > 1) {
    const std::vector<definition_file_t> files = definition_files(names);
    ahead.emplace(files, true);
    // The workers start on the first files' sheets, and the writer on the
    // first objects, while the rest is planned.
    workers.emplace(tile_size, jobs - 1, image_writer_t::sheet_cache());
    sheet_workers_t* to_plan = &*workers;
    definitions_ahead_t* to_read = &*ahead;
    workers->plan_in_background([files, jobs, to_plan, to_read] {
      // Every file may be read once the plan ends, however it ends.
      struct all_through_t {
        definitions_ahead_t* reading;
        ~all_through_t() { reading->allow_through(SIZE_MAX); }
      } all_through{to_read};
      size_t planned = 0;
      plan_sheets(files, jobs, [to_plan, to_read, &planned](std::vector<planned_sheet_t>&& part) {
        to_plan->add_to_plan(std::move(part));
        to_read->allow_through(++planned);
      });
    });
  }
  // Counts the objects as the plan does, so the sheets no later object
  // names are let go.
  uint32_t object_number = 0;

  output_names_t names_written;
  std::string current;
  const auto on_unreadable = [](const std::string& path, const std::string& problem) {
    printf("WARNING: cannot read %s: %s\n", printable_text(path).c_str(), problem.c_str());
  };
  const auto on_file = [&](const std::string& path) {
    if (progress_lines) printf("   reading file %s\n", printable_text(path).c_str());
    current = path;
    if (!individual) record_input(path);
  };
  const auto on_object = [&](datobj_t& obj) {
    if (workers) workers->object_begins(object_number++);
    if (individual) {
      std::string file_name =
          names_written.claim(output + flatten_name(obj.get("obj")) + "." + flatten_name(obj.get("name")) + ".pak",
                              "   ");
      file_output_t one;
      open_or_stop(one, file_name, output);
      printf("   writing file %s\n", printable_text(file_name).c_str());
      record_target(file_name);
      record_input(current);
      write_header(one);
      one.keep_from(obj_node_t::free_offset);
      obj_node_t one_root(this, 0, nullptr);
      with_context(current, obj, [&] { obj_writer_t::dispatch_write(one, one_root, obj); });
      finish_root(one, one_root);
      one.commit();
    } else {
      single.keep_from(obj_node_t::free_offset);
      with_context(current, obj, [&] { obj_writer_t::dispatch_write(single, *root, obj); });
    }
  };
  if (ahead) {
    definition_file_read_t read;
    while (ahead->next(read)) {
      if (!read.opened) {
        on_unreadable(read.file.path, read.problem);
        continue;
      }
      on_file(read.file.path);
      dat_dir = read.file.dir;
      for (std::unique_ptr<datobj_t>& obj : read.objects) {
        stop_if_standard_output_closed();
        on_object(*obj);
      }
      ahead->give_back(std::move(read.objects));
    }
    // The plan is done (every file has been let through): its thread ends
    // before the reading thread goes.
    workers->wait_for_plan();
    ahead.reset();
  } else {
    datfile_t file;
    read_definitions(
        names, file, [&](const std::string& path) { on_unreadable(path, file.open_problem()); }, on_file, on_object);
  }

  if (!individual) {
    finish_root(single, *root);
    single.commit();
  }
}

void root_writer_t::read_definitions(const std::vector<std::string>& names, datfile_t& file,
                                     const std::function<void(const std::string&)>& on_unreadable,
                                     const std::function<void(const std::string&)>& on_file,
                                     const std::function<void(datobj_t&)>& on_object) {
  datobj_t obj;
  for (const definition_file_t& definitions : definition_files(names)) {
    if (!file.open(definitions.path.c_str())) {
      on_unreadable(definitions.path);
      continue;
    }
    on_file(definitions.path);
    dat_dir = definitions.dir;
    while (file.read_object(obj)) {
      stop_if_standard_output_closed();
      on_object(obj);
    }
    file.close();
  }
}

void root_writer_t::capabilities() {
  printf("This program can pack the following object types (pak version %d) :\n",
         static_cast<int>(pak_format::VERSION));
  obj_writer_t::show_capabilities();
}

// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include "compile/depfile.h"

#include "utils/run_outcome.h"
#include "utils/stderr_print.h"

std::string depfile_t::escape(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); i++) {
    char c = path[i];
    if (c == ' ' || c == '\t') {
      // make reads 2N+1 backslashes before a blank as N backslashes and a blank.
      for (size_t j = i; j > 0 && path[j - 1] == '\\'; j--) out += '\\';
      out += '\\';
    } else if (c == '#') {
      out += '\\';
    } else if (c == '$') {
      out += '$';
    }
    out += c;
  }
  return out;
}

bool depfile_t::render(std::string& text, std::string& bad_name) const {
  text.clear();
  bad_name.clear();
  auto add = [&](const std::string& name) {
    // make has no way to read a line end inside a name.
    if (bad_name.empty() && name.find('\n') != std::string::npos) bad_name = name;
    text += escape(name);
  };
  std::vector<const std::string*> inputs;
  std::unordered_set<std::string> listed;
  for (const input_rule_t& rule : rules()) {
    add(rule.target);
    text += ':';
    for (const std::string& input : rule.inputs) {
      text += ' ';
      add(input);
      if (listed.insert(input).second) inputs.push_back(&input);
    }
    text += '\n';
  }
  for (const std::string* input : inputs) {
    add(*input);
    text += ":\n";
  }
  return bad_name.empty();
}

depfile_output_t::depfile_output_t(const std::string& depfile_path) : path(depfile_path) {
  if (!out.open(path)) {
    stderr_printf("ERROR: cannot create dependency file %s\n", path.c_str());
    throw output_failed_t{path};
  }
  set_input_record(&rules);
}

depfile_output_t::~depfile_output_t() { set_input_record(nullptr); }

void depfile_output_t::finish() {
  set_input_record(nullptr);
  std::string text, bad_name;
  if (!rules.render(text, bad_name)) {
    stderr_printf("ERROR: cannot write dependency file %s: the name %s holds a line end\n", path.c_str(),
                  bad_name.c_str());
    throw output_failed_t{path};
  }
  out.append(text.data(), text.size());
  out.commit();
}

// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include "compile/depfile.h"

#include <unordered_set>

#include <cerrno>
#include <cstring>

#include "platform/text.h"
#include "utils/run_outcome.h"
#include "utils/stderr_print.h"
#include "utils/strformat.h"

namespace {

// The characters ninja's reader takes into a name as they are; it ends the
// name at any other (a "*", a tab, a ";", a quote, a control character).
bool ninja_plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         (c != 0 && strchr("+,/_.~(){}%=@[]!-", c) != nullptr);
}

std::string character_name(unsigned char c) {
  if (c == '\t') return "a tab";
  if (c == '\n' || c == '\r') return "a line end";
  std::string shown = printable_text(std::string(1, static_cast<char>(c)));
  if (c < 0x20 || c == 0x7F) return "the control character " + shown;
  return "'" + shown + "'";
}

const char* format_name(depfile_format_t format) { return format == depfile_format_t::make ? "make" : "ninja"; }

} // namespace

bool depfile_t::escape(const std::string& path, depfile_format_t format, bool head, std::string& out,
                       std::string& why, bool drive_letters) {
  out.clear();
  why.clear();
  size_t start = 0;
  if (drive_letters && path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
      path[1] == ':' && (path[2] == '/' || path[2] == '\\')) {
    out.append(path, 0, 2);
    start = 2;
  }
  const bool make = format == depfile_format_t::make;
  // Backslashes read but not yet written: how many a reader needs depends on
  // the character that follows them.
  size_t backslashes = 0;
  auto put_backslashes = [&](size_t times) {
    out.append(backslashes * times, '\\');
    backslashes = 0;
  };
  auto refuse = [&](const std::string& reason) {
    why = reason;
    return false;
  };
  for (size_t i = start; i < path.size(); i++) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '\\') {
      backslashes++;
      continue;
    }
    if (c == '\n' || c == '\r' || c == 0) return refuse("it holds " + character_name(c));
    if (c == '$') {
      // Both read "$$" as "$", and a backslash before it as itself.
      put_backslashes(1);
      out += "$$";
      continue;
    }
    if (!make) {
      if (c == ' ') {
        // 2N+1 backslashes and a blank are N backslashes and a blank.
        put_backslashes(2);
        out += '\\';
      } else if (c == '#' || c == ':') {
        // N backslashes before "#" or ":" are read as N-1.
        put_backslashes(1);
        out += '\\';
      } else if (ninja_plain(c)) {
        put_backslashes(1);
      } else {
        return refuse("it holds " + character_name(c) + ", which ninja reads as the end of a name");
      }
      out += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case '\t':
        // It is read back as a blank in the name of a target, and each input
        // is the target of an empty rule too.
        return refuse("it holds a tab, which make reads as a blank in a rule's target");
      case ' ':
      case '#':
      case ':':
        // make halves the backslashes before these, and reads an odd one as
        // their escape.
        put_backslashes(2);
        out += '\\';
        out += static_cast<char>(c);
        continue;
      case ';':
        return refuse("it holds ';', which make takes as the start of a recipe, escaped or not");
      default:
        break;
    }
    // The characters below are escaped in one position each; make's reading
    // of backslashes in front of them differs from one to the next, so a name
    // with both is refused rather than guessed at.
    bool special = c == '%' || c == '=' || c == '|' || c == '*' || c == '?' || c == '[';
    if (special && backslashes > 0) {
      return refuse("it holds a backslash before " + character_name(c) + ", which make reads ambiguously");
    }
    put_backslashes(1);
    if (c == '&' && i + 1 == path.size()) {
      return refuse("it ends in '&', which make reads with the ':' after it as a group of targets");
    }
    if (head && c == '%') {
      out += "\\%";  // a "%" in a head makes a pattern rule
    } else if (c == '=') {
      // A "=" in a head or as the first input makes the line a variable
      // assignment, escaped or not; out of a function's result it is a name.
      out += "$(firstword =)";
    } else if (!head && (c == '|' || c == '*' || c == '?' || c == '[')) {
      // Among the inputs, "|" would start the inputs that only order, and
      // "*", "?" and "[" match other files.
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  if (backslashes > 0) return refuse("it ends in a backslash, which joins the line to the next");
  if (out.empty()) return refuse("it is empty");
  return true;
}

void depfile_t::on_new_name(const std::string& name, bool as_input) {
  if (!bad.empty()) return;
  std::string text, why;
  if (!escape(name, format, true, text, why) || (as_input && !escape(name, format, false, text, why))) {
    bad = name;
    bad_reason = why;
    if (on_refused) on_refused(bad, bad_reason);
  }
}

std::string depfile_t::render() const {
  std::string text, name, why;
  auto add = [&](const std::string& path, bool head) {
    if (escape(path, format, head, name, why)) text += name;
  };
  std::vector<const std::string*> inputs;
  std::unordered_set<std::string> listed;
  for (const input_rule_t& rule : rules()) {
    add(rule.target, true);
    text += ':';
    for (const std::string& input : rule.inputs) {
      text += ' ';
      add(input, false);
      if (listed.insert(input).second) inputs.push_back(&input);
    }
    text += '\n';
  }
  for (const std::string* input : inputs) {
    add(*input, true);
    text += ":\n";
  }
  return text;
}

depfile_output_t::depfile_output_t(const std::string& depfile_path, depfile_format_t format)
    : path(depfile_path), rules(format) {
  if (!out.open(path)) {
    int error = errno;
    stderr_printf("ERROR: cannot create dependency file %s: %s\n", printable_text(path).c_str(), error_text(error).c_str());
    throw output_failed_t{path};
  }
  rules.on_refused = [this](const std::string& name, const std::string& why) {
    set_input_record(nullptr);
    stderr_printf("ERROR: cannot write dependency file %s: %s cannot read the name %s: %s\n",
                  printable_text(path).c_str(), format_name(rules.format_of()), printable_text(name).c_str(),
                  why.c_str());
    throw output_failed_t{path};
  };
  set_input_record(&rules);
}

depfile_output_t::~depfile_output_t() { set_input_record(nullptr); }

void depfile_output_t::finish() {
  set_input_record(nullptr);
  std::string text = rules.render();
  out.append(text.data(), text.size());
  out.commit();
}

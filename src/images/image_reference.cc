#include "images/image_reference.h"

#include <cstring>

#include "definitions/parse_number.h"

std::string sheet_path(const std::string& dir, const image_reference_t& ref) { return dir + ref.sheet + ".png"; }

bool parse_image_reference(const std::string& reference, image_reference_t& ref) {
  std::string r = reference;
  ref.flag = 1;
  if (r.size() > 2 && r[0] == '>') {
    ref.flag = 0;
    r = r.substr(2);
  }
  ref.text = r;
  ref.empty = r.empty() || r == "-";
  if (ref.empty) return true;
  // Only the last part names the sheet: directories before it may hold dots.
  // A backslash separates directories too, as written on Windows, so that such a
  // reference finds the same sheet on every system.
  // (A loop of its own: find_last_of looks each character up in the set.)
  size_t name_start = r.size();
  while (name_start > 0 && r[name_start - 1] != '/' && r[name_start - 1] != '\\') name_start--;
  size_t dot = r.find('.', name_start);
  if (dot == std::string::npos) return false;
  ref.sheet = r.substr(0, dot);
  for (char& c : ref.sheet) {
    if (c == '\\') c = '/';
  }
  ref.number_text = r.substr(dot + 1);
  const char* numbers = ref.number_text.c_str();
  ref.first = read_decimal(numbers);
  ref.column = -1;
  ref.x_offset = 0;
  ref.y_offset = 0;
  ref.two_numbers = false;
  const char* second_dot = strchr(numbers, '.');
  if (second_dot) {
    ref.column = read_decimal(second_dot + 1);
    if (const char* comma = strchr(numbers, ',')) {
      ref.x_offset = static_cast<int16_t>(read_decimal(comma + 1));
      if (const char* comma2 = strchr(comma + 1, ',')) {
        ref.y_offset = static_cast<int16_t>(read_decimal(comma2 + 1));
      }
    }
    ref.two_numbers = ref.column != -1;
  }
  return true;
}

#include "definitions/datobj.h"

#include <cstring>

#include "definitions/parse_number.h"
#include "utils/simalloc.h"

namespace {

const char* skip_control(const char* p) {
  while (*p >= 1 && *p <= 32) p++;
  return p;
}

} // namespace

bool datobj_t::put(const char* key, const char* value) {
  if (table.find(key)) {
    return false;
  }
  char* k = xstrdup(key);
  char* v = xstrdup(value);
  table.put(k, v);
  return true;
}

void datobj_t::clear() {
  table.clear([](auto& entry) {
    xfree(const_cast<char*>(entry.key));
    xfree(entry.value);
  });
}

const char* datobj_t::get(const char* key) const {
  const auto* e = table.find(key);
  return e ? e->value : "";
}

int32_t datobj_t::get_int(const char* key, int32_t default_value) const {
  const char* value = get(key);
  if (!*value) return default_value;
  return read_integer(skip_control(value));
}

coord_t datobj_t::get_coord(const char* key, coord_t default_value) const {
  const char* value = get(key);
  if (!*value) return default_value;
  const char* comma = strchr(value, ',');
  if (!comma) return default_value;
  coord_t c;
  c.x = static_cast<int16_t>(read_decimal(value));
  c.y = static_cast<int16_t>(read_decimal(comma + 1));
  return c;
}

std::vector<int32_t> datobj_t::get_ints(const char* key) const {
  const char* value = get(key);
  std::vector<int32_t> result;
  if (!*value) {
    result.push_back(0);
    return result;
  }
  int32_t n = 1;
  for (const char* p = value; *p; p++) {
    if (*p == ',') n++;
  }
  result.reserve(static_cast<size_t>(n) + 1);
  result.push_back(n);
  const char* piece = value;
  for (int32_t i = 0; i < n; i++) {
    result.push_back(read_integer(i == 0 ? piece : skip_control(piece)));
    const char* comma = strchr(piece, ',');
    piece = comma ? comma + 1 : piece + strlen(piece);
  }
  return result;
}

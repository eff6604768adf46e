#include "definitions/datobj.h"

#include <cstring>

#include "definitions/parse_number.h"
#include "utils/simalloc.h"

bool datobj_t::put(const char* key, const char* value, int line, int value_column, int key_end) {
  if (table.find(key)) {
    return false;
  }
  char* k = xstrdup(key);
  char* v = xstrdup(value);
  table.put(k, v);
  positions.emplace(std::string_view(k), order.size());
  order.push_back(entry_t{k, v, line, value_column, key_end});
  return true;
}

void datobj_t::clear() {
  table.clear([](auto& entry) {
    xfree(const_cast<char*>(entry.key));
    xfree(entry.value);
  });
  order.clear();
  positions.clear();
}

int datobj_t::line_of(const char* key) const {
  const entry_t* e = entry_of(key);
  return e ? e->line : 0;
}

const datobj_t::entry_t* datobj_t::entry_of(const char* key) const {
  auto it = positions.find(std::string_view(key));
  return it == positions.end() ? nullptr : &order[it->second];
}

const char* datobj_t::find(const char* key) const {
  last_key_.assign(key);
  const auto* e = table.find(key);
  return e ? e->value : nullptr;
}

void datobj_t::note(const char* key, key_access_kind_t kind, bool found, int64_t result) const {
  access_log->push_back(key_access_t{key, kind, found, result});
}

const char* datobj_t::get(const char* key) const {
  const char* value = find(key);
  if (access_log) note(key, key_access_kind_t::text, value && *value, 0);
  return value ? value : "";
}

int32_t datobj_t::get_int(const char* key, int32_t default_value) const {
  const char* value = find(key);
  int32_t result = value && *value ? read_integer(skip_control(value)) : default_value;
  if (access_log) note(key, key_access_kind_t::integer, value && *value, result);
  return result;
}

coord_t datobj_t::get_coord(const char* key, coord_t default_value) const {
  const char* value = find(key);
  if (access_log) note(key, key_access_kind_t::coord, value && *value, 0);
  if (!value || !*value) return default_value;
  const char* comma = strchr(value, ',');
  if (!comma) return default_value;
  coord_t c;
  c.x = static_cast<int16_t>(read_decimal(value));
  c.y = static_cast<int16_t>(read_decimal(comma + 1));
  return c;
}

std::vector<int32_t> datobj_t::get_ints(const char* key) const {
  const char* found = find(key);
  if (access_log) note(key, key_access_kind_t::integers, found && *found, 0);
  const char* value = found ? found : "";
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

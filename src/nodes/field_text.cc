/*
 * Turns one stored number into text by the format its field declares, falling back to plain
 * decimal. Values that lack an expected mark or name still give a readable text.
 */
#include "nodes/field_text.h"

#include "definitions/name_tables.h"
#include "utils/strformat.h"

std::string field_text(const node_field_t& field, int64_t value) {
  switch (field.format) {
  case field_format_t::version:
    // The top bit marks a version word: 0x8007 gives "7 (0x8007)", while 0x0003 gives "0x0003, no
    // version mark".
    return (value & 0x8000) ? markup("%lld (0x%04llX)", static_cast<long long>(value & 0x7FFF),
                                        static_cast<unsigned long long>(value))
                            : markup("0x%04llX, no version mark", static_cast<unsigned long long>(value));
  case field_format_t::month_count:
    // The remainder counts from 0, so 23285 is 1940 * 12 + 5 and reads "1940-06".
    return markup("%lld-%02lld", static_cast<long long>(value / 12), static_cast<long long>(value % 12 + 1));
  case field_format_t::waytype: {
    const char* name = waytype_name(static_cast<waytype_t>(value));
    return name ? std::string(name) : markup("%lld, no way type", static_cast<long long>(value));
  }
  case field_format_t::climates: {
    std::string names = climate_names(static_cast<uint16_t>(value));
    return names.empty() ? std::string("none") : names;
  }
  case field_format_t::bits:
    return markup("0x%llX", static_cast<unsigned long long>(value));
  case field_format_t::number:
    break;
  }
  return markup("%lld", static_cast<long long>(value));
}

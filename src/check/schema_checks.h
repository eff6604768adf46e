#ifndef PAKSMITH_CHECK_SCHEMA_CHECKS_H
#define PAKSMITH_CHECK_SCHEMA_CHECKS_H

// CHECK's judgement of one object against the schema of its type, whatever
// its writer makes of it: keys of no pattern, empty values, values that do
// not fit their kind or field, and images missing or extra against the
// counts the object gives (dims, seasons, directions).

#include <set>
#include <string>

#include "definitions/datobj.h"
#include "definitions/schema.h"
#include "check/check_findings.h"

struct schema_check_result_t {
  std::set<std::string> explained;  // keys whose problem is reported: a stop of the writer there adds nothing
  std::set<std::string> judged;     // keys whose value was judged: the record of the writer's reading adds nothing
  std::set<std::string> settled;    // keys reported as of no pattern or beyond the counts: not "unread" as well
};

schema_check_result_t check_against_schema(const datobj_t& obj, const type_schema_t& schema,
                                           const finding_place_t& where, findings_t& findings);

// The place of an entry's key, and of its value, with their columns.
finding_place_t key_place(const finding_place_t& where, const datobj_t::entry_t& entry);
finding_place_t value_place(const finding_place_t& where, const datobj_t::entry_t& entry);

#endif

#ifndef PAKSMITH_CHECK_SCHEMA_CHECKS_H
#define PAKSMITH_CHECK_SCHEMA_CHECKS_H

// CHECK's judgement of one object against the schema of its type, whatever
// its writer makes of it: keys of no pattern, empty values, values that do
// not fit their kind or field, and images missing or extra against the
// counts the object gives (dims, seasons, directions).

#include <set>
#include <string>
#include <vector>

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

// A key of an object that names another object, by the schema.
struct schema_reference_t {
  const datobj_t::entry_t* entry;
  const schema_key_t* key;
};
// The references an object's keys make, as the writers read them: the plain
// reference keys, and numbered ones from 0 up to the first missing number;
// a value that names no object (the key's `no_object` word) is left out.
std::vector<schema_reference_t> schema_references(const datobj_t& obj, const type_schema_t& schema);

// The place of an entry's key, and of its value, with their columns.
finding_place_t key_place(const finding_place_t& where, const datobj_t::entry_t& entry);
finding_place_t value_place(const finding_place_t& where, const datobj_t::entry_t& entry);

#endif

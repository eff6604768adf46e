// How one object's failure reaches the caller: each kind as its own exception
// type, thrown in this process, after which the next object compiles as if
// nothing had happened.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "definitions/datobj.h"
#include "compile/writer_list.h"
#include "nodes/obj_pak_exception.h"
#include "nodes/obj_writer.h"
#include "support/image_support.h"
#include "utils/run_outcome.h"

namespace {

// Reads "key=value" lines into `obj`.
void fill(datobj_t& obj, const std::string& lines) {
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    // The split is at the first '=', so "emptyimage[s]=a.0" gives key "emptyimage[s]" and value
    // "a.0", and a value may hold further '=' signs. Every line needs one.
    size_t eq = line.find('=');
    obj.put(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
  }
}

// Compiles one definition into a fresh in-memory pak; names the outcome.
std::string outcome_of(const std::string& definition, pak_node_t* root = nullptr) {
  register_all_writers();
  // The pak and the object are local to the call, so whatever a failed compile left in them is
  // dropped on return. Only state that outlives the call can affect the next object.
  memory_pak_t pak;
  datobj_t obj;
  fill(obj, definition);
  try {
    obj_writer_t::dispatch_write(pak.out(), pak.root(), obj);
  } catch (const obj_pak_exception_t& e) {
    // The message is part of the outcome here, so a case must match its text too; the other two
    // kinds are told apart by type alone.
    return "obj_pak_exception_t " + e.get_info();
  } catch (const definition_refused_t&) {
    return "definition_refused_t";
  } catch (const log_fatal_t&) {
    return "log_fatal_t";
  }
  // Reached only when nothing was thrown, so after a failure the caller's node is left as it was.
  if (root) *root = pak.finish();
  return "written";
}

TEST(RunOutcomes, EachFailureIsItsOwnTypeAndTheNextObjectCompiles) {
  const std::string good = "obj=vehicle\nname=Bus\nwaytype=road\nfreight=Passengers\nspeed=80";
  struct {
    const char* definition;
    const char* outcome;
  } cases[] = {
      {"obj=vehicle\nname=V\nwaytype=nowhere", "log_fatal_t"},
      {"obj=way\nname=W\nwaytype=road", "log_fatal_t"},
      {"obj=building\nname=B\ntype=castle", "log_fatal_t"},
      {"obj=vehicle\nname=V\nwaytype=road\nemptyimage[s]=a.0\nemptyimage[w]=a.0\nemptyimage[sw]=a.0\n"
       "emptyimage[se]=a.0\nemptyimage[n]=a.0",
       "definition_refused_t"},
      {"obj=factory\nname=F", "definition_refused_t"},
      {"obj=building\nname=B\ntype=res\ndims=1,1,300", "definition_refused_t"},
      {"obj=menu\nname=M\nimage[0]=nosheet", "obj_pak_exception_t no image number in nosheet"},
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  pak_node_t alone;
  // Compiled before any failure, this is the reference for the loop. ASSERT stops the test here,
  // since without a written node there is nothing to compare with.
  ASSERT_EQ(outcome_of(good, &alone), "written");
  for (const auto& c : cases) {
    EXPECT_EQ(outcome_of(c.definition), c.outcome) << c.definition;
    pak_node_t after;
    EXPECT_EQ(outcome_of(good, &after), "written") << c.definition;
    // "written" alone would miss state left over from the failure that alters the output, so the
    // node's hex and its child types must also equal the reference.
    EXPECT_EQ(after.children.at(0).hex(), alone.children.at(0).hex()) << c.definition;
    EXPECT_EQ(after.children.at(0).child_types(), alone.children.at(0).child_types()) << c.definition;
  }
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
}

} // namespace

#ifndef PAKSMITH_FUZZ_FUZZ_SUPPORT_H
#define PAKSMITH_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Turns every way a run can end early (node and image errors, writer stops,
// the program log's fatal errors, damaged or refused inputs, failed outputs)
// into a return from `guarded`, so one process can try input after input.
void fuzz_init();

// Runs `body`; returns normally whatever way the run would have ended.
template <class F> void guarded(F body);

// Resets the process-wide state a compile run leaves behind.
void fuzz_reset_state();

#include "nodes/obj_pak_exception.h"
#include "nodes/pak_reader.h"
#include "platform/run_end.h"
#include "utils/run_outcome.h"

template <class F> void guarded(F body) {
  try {
    body();
  } catch (const obj_pak_exception_t&) {
  } catch (const definition_refused_t&) {
  } catch (const log_fatal_t&) {
  } catch (const pak_input_refused_t&) {
  } catch (const input_missing_t&) {
  } catch (const command_refused_t&) {
  } catch (const output_failed_t&) {
  } catch (const pak_read_error_t&) {
  }
  fuzz_reset_state();
}

#endif

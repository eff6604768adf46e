#include "fuzz_support.h"

#include <cstdio>

#include "compile/writer_list.h"
#include "nodes/obj_writer.h"
#include "utils/log.h"
#include "utils/run_settings.h"

void fuzz_init() {
  static bool done = false;
  if (done) return;
  done = true;
  // Progress lines and messages would drown the fuzzer's own output.
  if (!freopen("/dev/null", "w", stdout)) {
    perror("freopen");
  }
  create_program_log(nullptr);
  register_all_writers();
}

void fuzz_reset_state() {
  dat_dir.clear();
  tile_size = 64;
  remove_temp_files();
}

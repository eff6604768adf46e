#ifndef PAKSMITH_UTILS_RUN_END_H
#define PAKSMITH_UTILS_RUN_END_H

// Temporary files of unfinished outputs. An output removes its own file when it
// is discarded (also as a failed run unwinds); the registry holds what a signal
// handler must remove when a run is interrupted before that can happen.

// Temporary output files currently on disk, removed when a signal ends the run.
void register_temp_file(const char* path);
void unregister_temp_file(const char* path);
void remove_temp_files();

// Installs handlers so that interrupting a run also removes its temporary files,
// and makes a full file-size limit an ordinary write error instead of a signal.
void install_run_signal_handlers();

#endif

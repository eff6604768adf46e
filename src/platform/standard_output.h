#ifndef PAKSMITH_PLATFORM_STANDARD_OUTPUT_H
#define PAKSMITH_PLATFORM_STANDARD_OUTPUT_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// Standard output whose reader may leave early, as in `paksmith LIST x.pak |
// head -1`. SIGPIPE is ignored so that every run can remove its temporary
// files, so a write to a pipe nobody reads fails with EPIPE instead. The
// stream set up here notes that failure; the run then stops at its next
// check and ends quietly, as the signal would have ended it, but after its
// outputs have discarded themselves.

// Points `stdout` at a stream onto file descriptor 1 that notes a write
// failing with EPIPE, buffered as the C library buffers standard output: by
// lines on a terminal, else in blocks. Called once, before anything is printed.
void watch_standard_output();

// True once a write to standard output failed because nothing reads it any more.
bool standard_output_closed();

// Throws standard_output_closed_t once standard_output_closed(). Long runs
// call it between their steps (objects, files, nodes listed).
void stop_if_standard_output_closed();

// True when standard output is a terminal (colour and caret lines are for people).
bool standard_output_is_terminal();

#endif

#ifndef PAKSMITH_PLATFORM_PROTOCOL_STREAM_H
#define PAKSMITH_PLATFORM_PROTOCOL_STREAM_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// The two streams a server speaking a protocol with its client uses: bytes
// come in on one and go out on the other. Reading waits for bytes or for a
// wake-up from another thread, so the thread that reads can be ended while it
// waits.

#include <cstddef>
#include <cstdint>

class protocol_stream_t {
public:
  // Reads from `in` and writes to `out`, the C library's numbers of open files.
  protocol_stream_t(intptr_t in, intptr_t out);
  ~protocol_stream_t();
  protocol_stream_t(const protocol_stream_t&) = delete;
  protocol_stream_t& operator=(const protocol_stream_t&) = delete;

  // Takes standard input to read and standard output to write, and points
  // standard output at standard error from then on, so that what else the
  // program prints cannot mix with the protocol. False when it cannot.
  static bool take_standard_streams(intptr_t& in, intptr_t& out);
  // Gives standard output back after take_standard_streams.
  static void give_back_standard_output(intptr_t out);

  // Waits for bytes and reads up to `size` of them: the count read, 0 at the
  // end of the stream, -1 on an error, -2 when woken.
  int64_t read_some(void* into, size_t size);
  // Makes a waiting read_some return -2, now or at its next call; any thread may call it.
  void wake();
  // Writes all bytes; false when the stream is gone.
  bool write_all(const void* data, size_t size);

private:
  intptr_t input;
  intptr_t output;
#ifdef _WIN32
  intptr_t wake_event = 0;  // an event wake() sets
#else
  int wake_pipe[2] = {-1, -1};  // poll waits on its read end
#endif
};

#endif

#ifndef PAKSMITH_PLATFORM_TEMP_FOLDER_H
#define PAKSMITH_PLATFORM_TEMP_FOLDER_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// A folder written in full before it takes its final name. It is created
// beside the target under a hidden temporary name and removed with everything
// in it unless `commit` put it in the target's place, so the target is either
// the complete new folder or whatever it was before.

#include <string>

class temp_folder_t {
public:
  // `target` is the final folder's path, without a trailing slash.
  explicit temp_folder_t(std::string target);
  ~temp_folder_t();
  temp_folder_t(const temp_folder_t&) = delete;
  temp_folder_t& operator=(const temp_folder_t&) = delete;

  // Creates the temporary folder; returns the empty text or the system's reason.
  std::string create();
  // The temporary folder, ending in "/".
  std::string path() const { return temp + "/"; }
  // Renames the folder to the target. An existing target folder is moved aside
  // first and removed once the new one is in place. Returns the empty text or
  // what went wrong (the target is then unchanged).
  std::string commit();

private:
  std::string target;
  std::string temp;
  bool committed = false;
};

#endif

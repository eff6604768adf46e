#ifndef PAKSMITH_NODES_OBJ_PAK_EXCEPTION_H
#define PAKSMITH_NODES_OBJ_PAK_EXCEPTION_H

#include <string>

// Raised by the node writer and by image encoding; caught only by the driver,
// which prints "ERROR IN CLASS %s: %s" and ends the run with status 1.
class obj_pak_exception_t {
public:
  obj_pak_exception_t(std::string class_name, std::string message)
      : class_name_(std::move(class_name)), message_(std::move(message)) {}
  const std::string& get_class() const { return class_name_; }
  const std::string& get_info() const { return message_; }

private:
  std::string class_name_;
  std::string message_;
};

#endif

#ifndef PAKSMITH_NODES_OBJ_PAK_EXCEPTION_H
#define PAKSMITH_NODES_OBJ_PAK_EXCEPTION_H

#include <string>

// Raised by the node writer and by image encoding; caught only by the driver,
// which prints "ERROR IN CLASS %s: %s" and ends the run with status 1.
class obj_pak_exception_t {
public:
  // `subject` is the definition text that failed, where there is one (an
  // image reference), so that the key holding it can be named.
  obj_pak_exception_t(std::string class_name, std::string message, std::string subject = std::string())
      : class_name_(std::move(class_name)), message_(std::move(message)), subject_(std::move(subject)) {}
  const std::string& get_class() const { return class_name_; }
  const std::string& get_info() const { return message_; }
  const std::string& get_subject() const { return subject_; }
  void set_subject(std::string subject) { subject_ = std::move(subject); }
  // A line naming the definition being compiled, printed after the message.
  const std::string& get_context() const { return context_; }
  void set_context(std::string context) { context_ = std::move(context); }

private:
  std::string class_name_;
  std::string message_;
  std::string subject_;
  std::string context_;
};

#endif

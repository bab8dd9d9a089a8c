// The JSON writing the reports share: string escaping and a pretty-printing builder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/finding.h"

namespace lw {

// Appends `s` as a JSON string. Text that is not UTF-8 (a file name can hold any bytes) is
// written with its invalid bytes as U+FFFD, so that the document stays parseable.
void json_string(std::string& out, std::string_view s);

// Writes object members and array elements with the two-space pretty layout: each on its own
// line, "," between them, the closing bracket at the opener's indentation.
class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}

  void open(char bracket);
  void close(char bracket);
  // Starts a member: "key": (the value follows).
  void key(const char* k);
  // Starts an array element.
  void element();
  void string(std::string_view s);
  void number(uint64_t n);
  void boolean(bool b);
  void null();

  void member(const char* k, std::string_view s);
  void member(const char* k, uint64_t n);
  void member_bool(const char* k, bool b);
  void member(const char* k, const CallCounts& c);
  void member(const char* k, const std::vector<std::string>& items);

 private:
  void newline();

  std::string& out_;
  size_t depth_ = 0;
  bool first_ = true;
};

}  // namespace lw

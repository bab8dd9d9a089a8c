#include "report/github.h"

#include <string_view>

#include "base/text.h"
#include "report/text_block.h"

namespace lw {
namespace {

// The runner decodes "%25", "%0D" and "%0A" in a command's message, and in its properties
// also "%3A" and "%2C", since ':' ends the properties and ',' separates them.
void escaped(std::string& out, std::string_view text, bool property) {
  for (char c : text) {
    switch (c) {
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      case ':':
        if (property) out += "%3A";
        else out += c;
        break;
      case ',':
        if (property) out += "%2C";
        else out += c;
        break;
      default: out += c;
    }
  }
}

void command(std::string& out, const Finding& f) {
  // The file property must name the real file for the annotation to land on it, so the path
  // is written as it is (only made valid UTF-8); the message is the terminal-safe block.
  const std::string& path = finding_path(f);
  std::string block = text_block(f);
  if (!block.empty() && block.back() == '\n') block.pop_back();
  out += "::warning file=";
  escaped(out, is_valid_utf8(path) ? std::string_view(path) : std::string_view(decode_lossy(path)), true);
  out += ",line=";
  out += std::to_string(finding_line(f));
  out += ",title=lopwick ";
  out += to_string(check_id(f));
  out += "::";
  escaped(out, block, false);
  out += '\n';
}

}  // namespace

std::string render_github(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings) command(out, f);
  return out;
}

}  // namespace lw

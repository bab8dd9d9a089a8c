#include "report/concise.h"

#include <string_view>

#include "report/terminal_text.h"
#include "report/text_block.h"

namespace lw {
namespace {

// The block's lines after the header, without their indentation.
std::vector<std::string_view> evidence_lines(std::string_view block) {
  std::vector<std::string_view> lines;
  bool header = true;
  while (!block.empty()) {
    size_t nl = block.find('\n');
    std::string_view line = block.substr(0, nl);
    if (!header) lines.push_back(line.substr(std::min<size_t>(2, line.size())));
    header = false;
    block.remove_prefix(nl == std::string_view::npos ? block.size() : nl + 1);
  }
  return lines;
}

void line(std::string& out, const Finding& f) {
  append_terminal_safe(out, finding_path(f));
  out += ':';
  out += std::to_string(finding_line(f));
  out += ": ";
  out += to_string(check_id(f));
  out += ' ';
  append_terminal_safe(out, finding_name(f));
  out += ": ";
  const std::string block = text_block(f);
  std::vector<std::string_view> lines = evidence_lines(block);
  // Every block has at least its suggestion; the first line before it is the evidence.
  if (lines.size() > 1) {
    out += lines.front();
    out += "; ";
  }
  if (!lines.empty()) out += lines.back();
  out += '\n';
}

}  // namespace

std::string render_concise(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings) line(out, f);
  return out;
}

}  // namespace lw

/*
 * Turns the plain text report into its terminal form. With colour on, each block from
 * append_text_block is split back into lines and wrapped in ANSI escapes. With summary on, a count
 * line per check follows the blocks. With neither option, the output is the plain blocks
 * unchanged.
 */
#include "report/styled_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "report/check_catalog.h"
#include "report/terminal_text.h"
#include "report/text_block.h"

namespace lw {
namespace {

constexpr const char* kCheckStyle = "\x1b[1;33m";  // bold yellow
constexpr const char* kNameStyle = "\x1b[1m";      // bold
constexpr const char* kEvidenceStyle = "\x1b[2m";  // dim
constexpr const char* kReset = "\x1b[0m";

void styled(std::string& out, std::string_view text, const char* style) {
  out += style;
  out += text;
  out += kReset;
}

// The header is "{check} {path}:{line} {name}[ ...]" with path and name made terminal-safe,
// which gives where the name starts without searching a path that may hold spaces.
void style_header(std::string& out, std::string_view line, const Finding& f) {
  size_t check_end = std::strlen(to_string(check_id(f)));
  size_t name_start =
      check_end + 1 + terminal_safe(finding_path(f)).size() + 1 + std::to_string(finding_line(f)).size() + 1;
  size_t name_size = terminal_safe(finding_name(f)).size();
  if (name_start + name_size > line.size()) {  // not the expected shape: leave it plain
    out += line;
    return;
  }
  styled(out, line.substr(0, check_end), kCheckStyle);
  out += line.substr(check_end, name_start - check_end);
  styled(out, line.substr(name_start, name_size), kNameStyle);
  out += line.substr(name_start + name_size);
}

// Header highlighted, evidence lines dim, the suggestion plain.
void style_block(std::string& out, std::string_view block, const Finding& first) {
  bool header = true;
  while (!block.empty()) {
    size_t nl = block.find('\n');
    std::string_view line = block.substr(0, nl);
    // A const-param group's header is built from its first member, which is why the caller passes
    // only that finding.
    if (header) style_header(out, line, first);
    else if (line.rfind("  suggest: ", 0) == 0) out += line;
    else styled(out, line, kEvidenceStyle);
    header = false;
    out += '\n';
    block.remove_prefix(nl == std::string_view::npos ? block.size() : nl + 1);
  }
}

}  // namespace

std::string summary_line(const std::vector<Finding>& findings) {
  struct Count {
    CheckId id;
    size_t n;
  };
  std::vector<Count> counts;
  for (const CheckDescription& c : kCheckCatalog) counts.push_back({c.id, 0});
  for (const Finding& f : findings) {
    for (Count& c : counts) {
      if (c.id == check_id(f)) ++c.n;
    }
  }
  // The stable sort on count alone keeps catalogue order among equal counts; checks with no
  // findings are skipped below.
  std::stable_sort(counts.begin(), counts.end(), [](const Count& a, const Count& b) { return a.n > b.n; });
  std::string out = std::to_string(findings.size()) + (findings.size() == 1 ? " finding:" : " findings:");
  bool first = true;
  for (const Count& c : counts) {
    if (c.n == 0) continue;
    out += first ? " " : ", ";
    first = false;
    out += std::to_string(c.n) + " " + to_string(c.id);
  }
  return out;
}

std::string render_styled_text(const std::vector<Finding>& findings, TextStyle style) {
  std::string out;
  // An empty list returns here, before any summary line is added.
  if (findings.empty()) return out;
  for (size_t i = 0; i < findings.size();) {
    if (!style.color) {
      i = append_text_block(out, findings, i);
      continue;
    }
    std::string block;
    size_t next = append_text_block(block, findings, i);
    // The block is rendered into its own buffer first so it can be split into lines before
    // styling.
    style_block(out, block, findings[i]);
    i = next;
  }
  if (style.summary) {
    out += '\n';
    out += summary_line(findings);
    out += '\n';
  }
  return out;
}

}  // namespace lw

// The git diff parser and the base-text rebuilder on arbitrary diff text and current text.
// Input: the diff, a NUL byte, then the file's current text.
#include <string>
#include <unordered_set>

#include "base/text.h"
#include "fuzz_input.h"
#include "git/diff.h"

namespace lw::fuzz {
namespace {

// Every line of the base text is a line of the current text or a removed line, and when the
// hunks are in order and inside the file, as git writes them, the base has exactly the current
// lines minus the hunks' new lines plus their removed lines.
void check_rebuilt(const FileDiff& section, std::string_view current, const std::string& base) {
  require(!base.empty() && base.back() == '\n', "base text ends with a newline");
  const std::vector<std::string_view> lines = split_lines(current);
  std::unordered_set<std::string_view> known(lines.begin(), lines.end());
  int64_t expected = static_cast<int64_t>(lines.size());
  int64_t pos = 0;
  bool in_order = true;
  for (const Hunk& h : section.hunks) {
    known.insert(h.removed_lines.begin(), h.removed_lines.end());
    int64_t start = h.new_count > 0 ? int64_t{h.new_start} - 1 : int64_t{h.new_start};
    in_order = in_order && start >= pos && start + h.new_count <= static_cast<int64_t>(lines.size());
    pos = start + h.new_count;
    expected += static_cast<int64_t>(h.removed_lines.size()) - h.new_count;
  }
  // One line per newline: the base text ends every line with one.
  std::string_view body(base.data(), base.size() - 1);
  int64_t got = 0;
  for (size_t from = 0;;) {
    size_t nl = body.find('\n', from);
    std::string_view line = body.substr(from, nl == std::string_view::npos ? nl : nl - from);
    require(known.count(line) > 0 || (line.empty() && body.empty()), "base line comes from the diff or the file");
    ++got;
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  // An empty base is written as a single newline, like a base of one empty line.
  if (in_order) require(got == expected || (expected == 0 && base == "\n"), "base line count");
}

}  // namespace
}  // namespace lw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lw;
  auto fields = fuzz::split_fields(data, size, 2);
  // Git's output reaches the parser decoded leniently; the current text is whatever the
  // file holds.
  const std::string diff = decode_lossy(fields[0]);
  const std::string_view current = fields.size() > 1 ? fields[1] : std::string_view();

  std::vector<FileDiff> sections = parse_diff(diff);
  for (const FileDiff& section : sections) {
    std::string base = rebuild_base_text(section, current);
    fuzz::check_rebuilt(section, current, base);
    // A deleted file has no current text.
    fuzz::check_rebuilt(section, {}, rebuild_base_text(section, {}));
  }
  return 0;
}

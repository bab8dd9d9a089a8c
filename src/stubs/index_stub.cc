// Placeholder for the indexer and the merge. Deleted when they land.
#include "index/index_file.h"
#include "index/merge.h"

namespace lw {
// Puts a dot before every part except while the output is still empty: {"a","b"} gives "a.b", {}
// gives "", and {"","b"} gives "b".
std::string join_dotted(const DottedName& name) {
  std::string out;
  for (const auto& p : name) out += (out.empty() ? "" : ".") + p;
  return out;
}
PythonParser::PythonParser() = default;
PythonParser::~PythonParser() = default;
PythonParser::PythonParser(PythonParser&&) noexcept = default;
bool is_generated(std::string_view) { return false; }
// Yields a FileIndex that carries only the path, whatever the text holds.
FileOutcome index_text(PythonParser&, const IndexContext&, const std::string& path, std::string_view) {
  FileIndex f;
  f.path = path;
  return f;
}
// The second string argument is never read, and the text indexed is always empty.
FileOutcome index_python_file(PythonParser& p, const IndexContext& c, const std::string&, const std::string& path) {
  return index_text(p, c, path, "");
}
RepoIndex merge_snapshot(const Snapshot&) { return {}; }
}  // namespace lw

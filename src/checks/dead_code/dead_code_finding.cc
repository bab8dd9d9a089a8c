/*
 * Turns the mentions of one dead-code candidate into a finding. Any production mention outside the
 * function's own lines yields nothing. The remaining mentions are test lines, which are sorted by
 * path and then line, listed, and used to choose between an unused and a test-only finding and to
 * word the suggestion.
 */
#include "checks/dead_code/dead_code_finding.h"

#include <algorithm>
#include <string>
#include <utility>

namespace lw {

namespace {

struct TestMention {
  // Points into the RepoIndex's file record, so a TestMention must not outlive the index.
  const std::string* path;
  uint32_t line;
};

std::string suggestion(const std::string& name, const std::vector<TestMention>& tests) {
  if (tests.empty()) return "delete " + name;
  const std::string* first = tests.front().path;
  // Mentions only in tests/a.py suggest moving the function there, while mentions in two files
  // suggest a test helper.
  bool one_file = std::all_of(tests.begin(), tests.end(), [&](const TestMention& t) { return *t.path == *first; });
  std::string place = one_file ? *first : "a test helper";
  return "delete " + name + " and the tests that only exercise it, or move it into " + place +
         " if they use it as setup";
}

}  // namespace

std::optional<DeadCode> build_finding(const RepoIndex& index, const MentionMap& mentions, FunctionId id) {
  const FunctionDef& f = index.functions[id];
  std::vector<TestMention> tests;
  auto it = mentions.find(f.name);
  if (it != mentions.end()) {
    for (const FileMentions& m : it->second) {
      if (m.without_lines) return std::nullopt;  // production code mentions it
      const FileRecord& file = index.files[m.file];
      for (uint32_t line : m.lines) {
        // The function's own header, body and recursive calls do not keep it alive.
        if (m.file == f.file && line >= f.line && line <= f.end_line) continue;
        // Example and docs code counts as production here: it shows how the code is used.
        if (!file.is_test) return std::nullopt;
        tests.push_back({&file.path, line});
      }
    }
  }
  std::stable_sort(tests.begin(), tests.end(), [](const TestMention& a, const TestMention& b) {
    if (*a.path != *b.path) return *a.path < *b.path;
    return a.line < b.line;
  });

  DeadCode out;
  out.path = index.files[f.file].path;
  out.line = f.line;
  out.name = qualified_name(index, f);
  out.form = tests.empty() ? DeadCodeForm::Unused : DeadCodeForm::TestOnly;
  // The production count is 0 because any production mention already returned; the test count
  // counts mention lines, not files.
  out.calls = CallCounts{0, static_cast<uint32_t>(tests.size())};
  out.suggest = suggestion(out.name, tests);
  out.tests.reserve(tests.size());
  for (const TestMention& t : tests) out.tests.push_back(*t.path + ":" + std::to_string(t.line));
  out.keep_missing_reason = f.keep == KeepMark::MissingReason;
  return out;
}

}  // namespace lw

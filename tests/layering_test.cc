// The stages depend on each other one way: walk → index → resolve → callers → checks → report,
// driven by main. Every `#include "…"` under src/ is read and its folder-to-folder edge checked
// against the table below, so an upward include fails here rather than in a review.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lw {
namespace {

namespace fs = std::filesystem;

// Folder -> the folders its files may include (besides its own). A new folder under src/ needs
// a row here; a new edge needs a reason to exist in the row.
const std::map<std::string, std::set<std::string>>& allowed_edges() {
  static const std::map<std::string, std::set<std::string>> kAllowed = {
      {"base", {}},
      {"walk", {"base"}},
      {"git", {"base"}},
      {"config", {"base", "report"}},  // `disable` names check ids
      {"report", {"base"}},
      {"index", {"base", "walk", "git"}},
      {"resolve", {"base", "walk", "git", "index"}},
      {"cache", {"base", "walk", "git", "index"}},  // stores and reloads the per-file records
      {"callers", {"base", "walk", "git", "index", "resolve"}},
      {"checks", {"base", "walk", "git", "config", "report", "index", "resolve", "callers"}},
      {"main", {"base", "walk", "git", "config", "report", "index", "cache", "resolve", "callers", "checks"}},
  };
  return kAllowed;
}

// The subfolder of checks/ a path lies in ("one_impl" for checks/one_impl/x.h), or "" for
// the driver, the exemptions and what the checks share.
std::string check_of(const std::vector<std::string>& parts) {
  return parts.size() >= 3 && parts[0] == "checks" ? parts[1] : "";
}

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  for (const auto& p : fs::path(path)) parts.push_back(p.string());
  return parts;
}

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".cc" || ext == ".c" || ext == ".inc";
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

std::vector<fs::path> source_files(const fs::path& src) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.is_regular_file() && is_source(entry.path())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Why including `target` from the file at `from` (its path's parts below src/, in a folder with
// a row in the table) breaks the layering; "" when it does not.
std::string include_problem(const std::vector<std::string>& from, const std::string& target) {
  const auto& allowed = allowed_edges();
  const std::vector<std::string> to = split(target);
  // A bare name is a neighbour in the same folder, or a header of a vendored library.
  if (to.size() == 1) return "";
  if (!allowed.count(to[0])) return cat({"\"", to[0], "\" is not a folder of src/"});
  const std::string& folder = from[0];
  if (to[0] != folder && !allowed.at(folder).count(to[0])) return cat({folder, " may not depend on ", to[0]});
  const std::string from_check = check_of(from);
  const std::string to_check = check_of(to);
  if (!from_check.empty() && !to_check.empty() && from_check != to_check) {
    return "one check may not reach into another (share through checks/shared.h)";
  }
  return "";
}

// Adds a line for each include of the file that breaks the layering: "file:line: includes "x": why".
void add_include_violations(const fs::path& file, const std::string& rel, std::vector<std::string>& out) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  const std::vector<std::string> from = split(rel);
  std::ifstream in(file);
  std::string line;
  for (size_t number = 1; std::getline(in, line); ++number) {
    std::smatch m;
    if (!std::regex_search(line, m, include_line)) continue;
    const std::string target = m[1].str();
    const std::string why = include_problem(from, target);
    if (!why.empty()) out.push_back(cat({rel, ":", std::to_string(number), ": includes \"", target, "\": ", why}));
  }
}

// One line per include that breaks the layering, and one per file in a folder without a row.
std::vector<std::string> layering_violations(const fs::path& src) {
  std::vector<std::string> out;
  for (const fs::path& file : source_files(src)) {
    const std::string rel = fs::relative(file, src).generic_string();
    const std::vector<std::string> parts = split(rel);
    const std::string folder = parts.size() > 1 ? parts[0] : "";
    if (!allowed_edges().count(folder)) {
      out.push_back(cat({rel, ": folder \"", folder, "\" has no row in the layering table"}));
      continue;
    }
    add_include_violations(file, rel, out);
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(Layering, EveryIncludeFollowsTheTable) {
  const auto violations = layering_violations(fs::path(LOPWICK_SOURCE_DIR) / "src");
  EXPECT_TRUE(violations.empty()) << joined(violations);
}

// The checker itself: a tree with one include of each kind it must refuse, and the ones it
// must let through.
TEST(Layering, RefusesUpwardIncludesAndUnknownFolders) {
  const fs::path root = fs::path(testing::TempDir()) / "layering_fixture";
  fs::remove_all(root);
  auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  };
  write("base/text.h", "#include \"base/result.h\"\n#include <string>\n");
  write("index/records.h", "#include \"base/text.h\"\n#include \"walk_cursor.h\"\n");
  write("index/merge.cc", "#include \"checks/driver.h\"\n");
  write("resolve/resolver.cc", "  #  include \"report/finding.h\"  // a comment\n");
  write("checks/driver.cc", "#include \"checks/one_impl/one_impl.h\"\n#include \"callers/callers.h\"\n");
  write("checks/one_impl/one_impl.cc", "#include \"checks/shared.h\"\n#include \"checks/dead_code/mentions.h\"\n");
  write("checks/dead_code/mentions.cc", "#include \"vendor/lib.h\"\n");
  write("extra/x.h", "\n");
  write("main/main.cc", "#include \"checks/driver.h\"\n#include \"git/diff.h\"\n");

  EXPECT_EQ(joined(layering_violations(root)),
            "checks/dead_code/mentions.cc:1: includes \"vendor/lib.h\": \"vendor\" is not a folder of src/\n"
            "checks/one_impl/one_impl.cc:2: includes \"checks/dead_code/mentions.h\": one check may not reach into "
            "another (share through checks/shared.h)\n"
            "extra/x.h: folder \"extra\" has no row in the layering table\n"
            "index/merge.cc:1: includes \"checks/driver.h\": index may not depend on checks\n"
            "resolve/resolver.cc:1: includes \"report/finding.h\": resolve may not depend on report\n");
  fs::remove_all(root);
}

}  // namespace
}  // namespace lw

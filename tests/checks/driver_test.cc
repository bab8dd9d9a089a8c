/*
 * Tests run_checks on one small Python repository. Each test indexes the files with index_repo,
 * then runs the checks with a Config and RepositoryFacts. It compares the findings through
 * listing, one text line per finding, which covers their order, checks disabled by name, entry
 * points that silence findings, and a keep comment given without a reason.
 */
#include "checks/driver.h"

#include <gtest/gtest.h>

#include "resolve/repo_fixture.h"

namespace lw {
namespace {

using test::index_repo;

// One finding of each check; const-param and pass-through both report _wrap on one line.
const std::map<std::string, std::string> kRepo = {
    {"api.py",
     "from abc import ABC, abstractmethod\n"
     "class Store(ABC):\n"
     "    @abstractmethod\n"
     "    def get(self):\n"
     "        ...\n"
     "class Impl(Store):\n"
     "    def get(self):\n"
     "        return 1\n"},
    {"lib.py",
     "def _wrap(x, mode='a'):\n"
     "    return target(x)\n"
     "\n"
     "def target(x):\n"
     "    return x\n"
     "\n"
     "def unused_fn():\n"
     "    return 1\n"},
    {"app.py", "import sys\nfrom lib import _wrap\nfrom api import Impl\n_wrap(sys.argv)\nImpl().get()\n"},
};

// "check path:line name" for each finding, in order.
std::vector<std::string> listing(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  out.reserve(findings.size());
  for (const auto& f : findings) {
    // Builds a line such as "dead-code lib.py:7 unused_fn" from the check id, path, line and name
    // accessors; out keeps the order of findings.
    out.push_back(std::string(to_string(check_id(f))) + " " + finding_path(f) + ":" + std::to_string(finding_line(f)) +
                  " " + finding_name(f));
  }
  return out;
}

TEST(Driver, FindingsInPathLineAndCheckOrder) {
  auto repo = index_repo(kRepo);
  // The test name gives the order: path, then line, then check. So api.py comes before lib.py, and
  // at lib.py:1 const-param comes before pass-through.
  EXPECT_EQ(listing(run_checks(repo.index, Config{}, RepositoryFacts{})), (std::vector<std::string>{
                                                                              "one-impl api.py:2 Store",
                                                                              "const-param lib.py:1 _wrap",
                                                                              "pass-through lib.py:1 _wrap",
                                                                              "dead-code lib.py:7 unused_fn",
                                                                          }));
}

TEST(Driver, DisableSkipsChecks) {
  auto repo = index_repo(kRepo);
  Config config;
  // Naming one-impl twice does no harm; only const-param and pass-through remain.
  config.disable = {"one-impl", "dead-code", "one-impl"};
  EXPECT_EQ(listing(run_checks(repo.index, config, RepositoryFacts{})), (std::vector<std::string>{
                                                                            "const-param lib.py:1 _wrap",
                                                                            "pass-through lib.py:1 _wrap",
                                                                        }));
  // Disabling all four checks leaves no findings at all.
  config.disable = {"one-impl", "const-param", "pass-through", "dead-code"};
  EXPECT_TRUE(run_checks(repo.index, config, RepositoryFacts{}).empty());
}

TEST(Driver, EntryPointsSilencePassThroughAndDeadCode) {
  auto repo = index_repo(kRepo);
  RepositoryFacts facts;
  // Entry points are written module:function; the second carries a bracketed extra and must still
  // resolve to unused_fn to silence its dead-code finding. The const-param finding on _wrap is not
  // silenced.
  facts.entry_points = {"lib:_wrap", "lib:unused_fn [extra]"};
  EXPECT_EQ(listing(run_checks(repo.index, Config{}, facts)), (std::vector<std::string>{
                                                                  "one-impl api.py:2 Store",
                                                                  "const-param lib.py:1 _wrap",
                                                              }));
}

TEST(Driver, KeepWithoutReasonStillReports) {
  auto files = kRepo;
  files["lib.py"] =
      "def unused_fn():  # lopwick: keep\n    return 1\n\ndef kept_fn():  # lopwick: keep for plugins\n    return 2\n";
  auto repo = index_repo(files);
  Config config;
  config.disable = {"one-impl", "const-param", "pass-through"};
  auto findings = run_checks(repo.index, config, RepositoryFacts{});
  ASSERT_EQ(listing(findings), std::vector<std::string>{"dead-code lib.py:1 unused_fn"});
  // Finding is a variant; the ASSERT above has already fixed index 0 to be the dead-code finding
  // that std::get reads.
  EXPECT_TRUE(std::get<DeadCode>(findings[0]).keep_missing_reason);
}

}  // namespace
}  // namespace lw

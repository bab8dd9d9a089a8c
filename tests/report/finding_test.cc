/*
 * Tests the finding model: each variant's check id and its spelling, the identity key of a
 * finding, and the order that sort_findings gives. The dead helper sets only path, line and name
 * on a DeadCode, which is all the key and ordering tests need.
 */
#include "report/finding.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

DeadCode dead(std::string path, uint32_t line, std::string name) {
  DeadCode f;
  f.path = std::move(path);
  f.line = line;
  f.name = std::move(name);
  return f;
}

TEST(Finding, IdsAndKeys) {
  ConstParam c;
  c.path = "a.py";
  c.name = "f";
  c.param = "x";
  PassThrough p;
  p.path = "a.py";
  p.name = "f";
  EXPECT_STREQ(to_string(check_id(OneImpl{})), "one-impl");
  EXPECT_STREQ(to_string(check_id(c)), "const-param");
  EXPECT_STREQ(to_string(check_id(p)), "pass-through");
  EXPECT_STREQ(to_string(check_id(DeadCode{})), "dead-code");
  EXPECT_EQ(finding_key(c), (FindingKey{CheckId::ConstParam, "a.py", "f", "x"}));
  EXPECT_EQ(finding_key(p), (FindingKey{CheckId::PassThrough, "a.py", "f", ""}));
  // Every id reads back from its spelling, and nothing else reads as an id.
  for (CheckId id : kAllChecks) EXPECT_EQ(parse_check_id(to_string(id)), id);
  EXPECT_EQ(parse_check_id("One-impl"), std::nullopt);
  EXPECT_EQ(parse_check_id(""), std::nullopt);
  // The line is no part of the identity.
  EXPECT_EQ(finding_key(dead("a.py", 1, "g")), finding_key(dead("a.py", 90, "g")));
}

// Expected order traced: 'B' (0x42) sorts before 'a' (0x61), which sorts before 'b', and the
// leading 0xC3 byte sorts after all ASCII. Findings with the same path and line keep their input
// order, so ten comes before ten-again and first before second.
TEST(Finding, SortIsStableByBytewisePathThenLine) {
  std::vector<Finding> findings{
      dead("b.py", 3, "first"),      dead("\xc3\xa9.py", 1, "non-ascii"),  // bytes above 0x7F sort after ASCII
      dead("a.py", 10, "ten"),       dead("B.py", 1, "upper"),
      dead("a.py", 2, "two"),        dead("b.py", 3, "second"),
      dead("a.py", 10, "ten-again"),
  };
  sort_findings(findings);
  std::vector<std::string> names;
  names.reserve(findings.size());
  for (const auto& f : findings) names.push_back(finding_name(f));
  EXPECT_EQ(names, (std::vector<std::string>{"upper", "two", "ten", "ten-again", "first", "second", "non-ascii"}));
}

}  // namespace
}  // namespace lw

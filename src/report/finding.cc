#include "report/finding.h"

#include <algorithm>

namespace lw {

const char* check_id(const Finding& f) {
  struct Id {
    const char* operator()(const OneImpl&) const { return "one-impl"; }
    const char* operator()(const ConstParam&) const { return "const-param"; }
    const char* operator()(const PassThrough&) const { return "pass-through"; }
    const char* operator()(const DeadCode&) const { return "dead-code"; }
  };
  return std::visit(Id{}, f);
}

const std::string& finding_path(const Finding& f) {
  return std::visit([](const auto& v) -> const std::string& { return v.path; }, f);
}

uint32_t finding_line(const Finding& f) {
  return std::visit([](const auto& v) { return v.line; }, f);
}

const std::string& finding_name(const Finding& f) {
  return std::visit([](const auto& v) -> const std::string& { return v.name; }, f);
}

FindingKey finding_key(const Finding& f) {
  FindingKey key{check_id(f), finding_path(f), finding_name(f), {}};
  if (const auto* c = std::get_if<ConstParam>(&f)) key.param = c->param;
  return key;
}

void sort_findings(std::vector<Finding>& findings) {
  // std::string compares through char_traits<char>, which orders bytes as unsigned values:
  // exactly the bytewise path order.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    int c = finding_path(a).compare(finding_path(b));
    if (c != 0) return c < 0;
    return finding_line(a) < finding_line(b);
  });
}

}  // namespace lw

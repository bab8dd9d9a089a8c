/*
 * Gives the words the reports print for each form enum, and reads the fields every finding variant
 * shares through std::visit, so renderers can handle a Finding without naming its alternative.
 * finding_key builds the identity that diff mode compares, and sort_findings orders a list by path
 * and then by line.
 */
#include "report/finding.h"

#include <algorithm>

namespace lw {

const char* to_string(InterfaceKind kind) {
  switch (kind) {
    case InterfaceKind::Abc: return "ABC";
    case InterfaceKind::Protocol: return "Protocol";
  }
  return "";
}

const char* to_string(ConstParamForm form) {
  switch (form) {
    case ConstParamForm::NeverOverridden: return "never-overridden";
    case ConstParamForm::SameLiteral: return "same-literal";
  }
  return "";
}

const char* to_string(PassThroughForm form) {
  switch (form) {
    case PassThroughForm::Forward: return "forward";
    case PassThroughForm::Rename: return "rename";
    case PassThroughForm::SingleUse: return "single-use";
  }
  return "";
}

const char* to_string(DeadCodeForm form) {
  switch (form) {
    case DeadCodeForm::Unused: return "unused";
    case DeadCodeForm::TestOnly: return "test-only";
  }
  return "";
}

CheckId check_id(const Finding& f) {
  struct Id {
    CheckId operator()(const OneImpl&) const { return CheckId::OneImpl; }
    CheckId operator()(const ConstParam&) const { return CheckId::ConstParam; }
    CheckId operator()(const PassThrough&) const { return CheckId::PassThrough; }
    CheckId operator()(const DeadCode&) const { return CheckId::DeadCode; }
  };
  // Each alternative maps to exactly one check, and std::visit needs an operator for every
  // alternative, so a new variant alternative fails to compile until it is added here.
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
  // The line is left out of the key, so a finding that only moves keeps its identity. param stays
  // empty except for const-param, where it tells apart findings that share a path and a name.
  FindingKey key{check_id(f), finding_path(f), finding_name(f), {}};
  if (const auto* c = std::get_if<ConstParam>(&f)) key.param = c->param;
  return key;
}

void sort_findings(std::vector<Finding>& findings) {
  // std::string compares through char_traits<char>, which orders bytes as unsigned values:
  // exactly the bytewise path order.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    // The sort is stable, so findings with equal path and line keep the order they arrived in.
    int c = finding_path(a).compare(finding_path(b));
    if (c != 0) return c < 0;
    return finding_line(a) < finding_line(b);
  });
}

}  // namespace lw

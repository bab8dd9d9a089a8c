// Findings: one variant per check, and the identity used by diff mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "report/check_id.h"

namespace lw {

struct CallCounts {
  uint32_t prod = 0;
  uint32_t test = 0;
};

struct ImplRef {
  std::string path;
  uint32_t line = 0;
  std::string name;
};

struct TargetRef {
  std::string name;
  std::string at;
};

// The closed sets a finding's form is drawn from; to_string gives the word the reports print.
enum class InterfaceKind : uint8_t { Abc, Protocol };                  // "ABC", "Protocol"
enum class ConstParamForm : uint8_t { NeverOverridden, SameLiteral };  // "never-overridden", "same-literal"
enum class PassThroughForm : uint8_t { Forward, Rename, SingleUse };   // "forward", "rename", "single-use"
enum class DeadCodeForm : uint8_t { Unused, TestOnly };                // "unused", "test-only"

const char* to_string(InterfaceKind kind);
const char* to_string(ConstParamForm form);
const char* to_string(PassThroughForm form);
const char* to_string(DeadCodeForm form);

// Common fields: check (implied by the variant), path, line, name, keep_missing_reason, suggest.
struct OneImpl {
  std::string path;
  uint32_t line = 0;
  std::string name;
  InterfaceKind kind = InterfaceKind::Abc;
  uint32_t members = 0;
  ImplRef impl;
  bool keep_missing_reason = false;
  std::string suggest;
};

struct ConstParam {
  std::string path;
  uint32_t line = 0;
  std::string name;
  std::string group;
  std::string param;
  std::string value;
  ConstParamForm form = ConstParamForm::NeverOverridden;
  CallCounts calls;
  std::vector<std::string> sites;
  bool keep_missing_reason = false;
  std::string suggest;
  // What the suggestion drops, as the check wrote it: "a", or "a (and the argument at s1, s2,
  // s3, +2 more)". The text report joins these of one function into one suggestion.
  std::string dropped;
};

struct PassThrough {
  std::string path;
  uint32_t line = 0;
  std::string name;
  PassThroughForm form = PassThroughForm::Forward;
  std::optional<TargetRef> target;
  CallCounts calls;
  std::vector<std::string> sites;
  bool keep_missing_reason = false;
  std::string suggest;
};

struct DeadCode {
  std::string path;
  uint32_t line = 0;
  std::string name;
  DeadCodeForm form = DeadCodeForm::Unused;
  CallCounts calls;
  std::vector<std::string> tests;
  bool keep_missing_reason = false;
  std::string suggest;
};

using Finding = std::variant<OneImpl, ConstParam, PassThrough, DeadCode>;

CheckId check_id(const Finding& f);
const std::string& finding_path(const Finding& f);
uint32_t finding_line(const Finding& f);
const std::string& finding_name(const Finding& f);

// (check, path, name, param); param is empty except for ConstParam.
struct FindingKey {
  CheckId check = CheckId::OneImpl;
  std::string path;
  std::string name;
  std::string param;
  bool operator==(const FindingKey& o) const {
    return std::tie(check, path, name, param) == std::tie(o.check, o.path, o.name, o.param);
  }
  bool operator<(const FindingKey& o) const {
    return std::tie(check, path, name, param) < std::tie(o.check, o.path, o.name, o.param);
  }
};

FindingKey finding_key(const Finding& f);

// Stable sort by (path bytewise, line).
void sort_findings(std::vector<Finding>& findings);

}  // namespace lw

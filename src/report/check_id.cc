/*
 * Spells each check id the way reports and the configuration write it, and parses a spelling back
 * by comparing it against every id in kAllChecks.
 */
#include "report/check_id.h"

namespace lw {

const char* to_string(CheckId id) {
  switch (id) {
    case CheckId::OneImpl: return "one-impl";
    case CheckId::ConstParam: return "const-param";
    case CheckId::PassThrough: return "pass-through";
    case CheckId::DeadCode: return "dead-code";
  }
  return "";
}

std::optional<CheckId> parse_check_id(std::string_view text) {
  for (CheckId id : kAllChecks)
    if (text == to_string(id)) return id;
  return std::nullopt;
}

}  // namespace lw

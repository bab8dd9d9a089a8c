// What each check looks for, in words: the help, the SARIF rules and the guide's triage
// section say the same thing.
#pragma once

#include <cstddef>

#include "report/check_id.h"

namespace lw {

struct CheckDescription {
  CheckId id;
  const char* summary;      // one short sentence
  const char* description;  // what a finding states, in full
  const char* help;         // what to do about a finding
};

// In the order of kAllChecks.
extern const CheckDescription kCheckCatalog[kCheckCount];

}  // namespace lw

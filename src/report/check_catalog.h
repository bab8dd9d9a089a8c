// What each check looks for, in words: the help, the SARIF rules and the guide's triage
// section say the same thing.
#pragma once

#include <cstddef>

namespace lw {

struct CheckDescription {
  const char* id;
  const char* summary;      // one short sentence
  const char* description;  // what a finding states, in full
  const char* help;         // what to do about a finding
};

// In the order the driver runs the checks.
extern const CheckDescription kCheckCatalog[4];

}  // namespace lw

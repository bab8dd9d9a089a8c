// Whether a function only forwards to another repository function.
#pragma once

#include <optional>

#include "callers/callers.h"

namespace lw {

struct Forward {
  FunctionId target = 0;
  bool binds_constant = false;    // the one extra argument is a constant name
  bool super_delegation = false;  // super().m(...) of its own name with the same arguments
  bool same_arguments = false;    // the body call hands on exactly the own parameters
};

// f's body is one call to another repository function T that passes f's parameters on and
// adds at most short literals or a single constant name; nullopt otherwise.
std::optional<Forward> forward_candidate(const Callers& callers, FunctionId f);

}  // namespace lw

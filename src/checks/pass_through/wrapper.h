// How a wrapper's body call relates to the wrapper's own parameters.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "index/records.h"

namespace lw {

struct WrapperShape {
  // The first parameter of an instance or class method (self, cls, ...), when there is one.
  std::optional<std::string> self_name;
  // The parameter names without the self name.
  std::vector<std::string> own_params;
};

WrapperShape wrapper_shape(const FunctionDef& f);

// The value only hands on what the wrapper received: an own parameter, the self name, or
// an attribute of it (self.x).
bool passes_through(const ExprValue& value, const WrapperShape& shape);

// A literal of at most 20 bytes on one line.
bool is_short_literal(const ExprValue& value);

// A one-part name in upper case, such as DEFAULT_PORT or MAX_2.
bool is_constant_name(const ExprValue& value);

// The call hands on exactly the own parameters, each once: positionally in their order, or
// as x=x.
bool same_arguments(const CallSite& call, const WrapperShape& shape);

// The arguments as written: "a, k=v".
std::string argument_text(const CallSite& call);

}  // namespace lw

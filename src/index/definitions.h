// Reading the headers and bodies of class and function definitions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "index/records.h"
#include "index/syntax.h"

namespace lw {

// Bases, metaclass, method names and abstract method names of a class_definition.
void read_class_header(const Syntax& s, TSNode class_definition, ClassDef& out);

struct Decorators {
  std::vector<Atom> listed;  // dotted names joined, "" for one without a dotted name
  bool class_method = false;
  bool static_method = false;
  bool abstract = false;
};

// The decorators of the decorated_definition `decorated` (a null node has none).
Decorators read_decorators(const Syntax& s, TSNode decorated);

// Parameters in declaration order, with default values classified (texts cut to
// `text_limit`); `any_param` tells whether an annotation is `Any` or ends with `.Any`.
std::vector<Param> read_parameters(const Syntax& s, TSNode parameters, size_t text_limit, bool& any_param);

struct BodyShape {
  bool one_liner = false;
  TSNode single_call{};  // the call that is the whole body, or a null node
};

// The shape of a function body once comments and a leading docstring are left out.
BodyShape read_body_shape(const Syntax& s, TSNode body);

}  // namespace lw

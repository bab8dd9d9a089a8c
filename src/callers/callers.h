// Caller counting: which calls reach each function, and the class facts the checks share.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/group.h"
#include "callers/method_tables.h"
#include "index/records.h"
#include "resolve/resolver.h"

namespace lw {

// A resolved base's class, or nullopt for an unresolved base.
using BaseRef = std::optional<ClassId>;

// Four bytes: a large repository has hundreds of thousands of resolved calls, each held once
// while they are grouped by callee and once after. A call id takes 31 bits: a repository with
// two billion calls would not fit in memory long before.
struct CallRef {
  CallId call : 31 = 0;
  CallId bound : 1 = 0;  // the callee's first parameter is supplied implicitly
};
static_assert(sizeof(CallRef) == 4);

namespace call_target {
struct Resolved {
  FunctionId function;
  bool bound;
};
struct ByName {
  std::string_view name;  // a view of an index atom, or of a literal
};
struct Ignored {};
}  // namespace call_target
using CallTarget = std::variant<call_target::Resolved, call_target::ByName, call_target::Ignored>;

namespace method_lookup {
struct Found {
  FunctionId function;
};
struct Indeterminate {};
struct Absent {};
}  // namespace method_lookup
using MethodLookup = std::variant<method_lookup::Found, method_lookup::Indeterminate, method_lookup::Absent>;

class Callers {
 public:
  explicit Callers(const RepoIndex& index);
  // The same with a resolver of `index` that others read too, built once for all of them.
  Callers(const RepoIndex& index, std::shared_ptr<const Resolver> resolver);

  const RepoIndex& index() const { return *index_; }
  const Resolver& resolver() const { return *resolver_; }

  CallTarget classify_call(const CallSite& call) const;
  MethodLookup lookup_method(ClassId cls, std::string_view name, int depth) const;
  std::vector<ClassId> ancestors(ClassId cls) const;

  std::span<const BaseRef> class_bases(ClassId cls) const { return class_bases_.group(cls); }
  std::span<const CallRef> call_refs(FunctionId f) const { return call_refs_.group(f); }
  // What the class's own methods say of `name`.
  MethodFind find_method(ClassId cls, std::string_view name) const { return method_tables_.find(cls, name); }
  MethodFind find_method(ClassId cls, Atom name) const { return method_tables_.find(cls, name); }
  // Calls filed under a called name (never counted); empty when none.
  const std::vector<CallId>& by_name(std::string_view name) const;

  bool is_protocol_class(ClassId cls) const { return protocol_classes_.count(cls) != 0; }
  bool is_overridden(FunctionId f) const { return overridden_.count(f) != 0; }
  bool is_reexported(FunctionId f) const { return reexported_.count(f) != 0; }
  bool is_getattr_exempt(FunctionId f) const { return getattr_exempt_.count(f) != 0; }
  // A getattr, hasattr or setattr call with a built name may reach the function.
  bool is_dispatch_exempt(FunctionId f) const { return f < dispatch_exempt_.size() && dispatch_exempt_[f]; }

  // Some base of the method's class is unresolved, or lookup_method(base, name, 1) is not
  // Absent on some base: the method overrides something, or might.
  bool may_override(FunctionId f) const;

 private:
  void mark_dispatch_targets();

  Grouped<BaseRef> class_bases_;  // by ClassId
  // Every function's call references, grouped by FunctionId, each group in CallId order.
  Grouped<CallRef> call_refs_;
  const RepoIndex* index_;
  std::shared_ptr<const Resolver> resolver_;
  std::unordered_set<ClassId> protocol_classes_;
  MethodTables method_tables_;
  std::unordered_set<FunctionId> overridden_;
  std::unordered_set<FunctionId> reexported_;
  std::unordered_set<FunctionId> getattr_exempt_;
  // By FunctionId; empty when there are no dispatch sites. A prefix such as `visit_` can
  // reach a third of a large repository's functions: a bit each, not a hash node each.
  std::vector<bool> dispatch_exempt_;
  std::unordered_map<std::string_view, std::vector<CallId>> by_name_;  // views of index atoms
};

// Role of the file holding a call.
enum class CallerRole { Production, Test, Example };
CallerRole caller_role(const RepoIndex& index, CallId call);

}  // namespace lw

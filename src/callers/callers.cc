// Caller counting: every call site classified once, plus the class facts the checks share.
#include "callers/callers.h"

#include <algorithm>
#include <map>

#include "base/pool.h"
#include "resolve/reexports.h"

namespace lw {

namespace {

// Method lookups through bases deeper than this give up (also ends inheritance cycles).
constexpr int kMaxMethodDepth = 32;

// The classes already known to hold no definition of the looked-up name, with the height of
// the base graph below each: a diamond or a long chain is then walked once per query, not
// once per path through it.
class AbsentMemo {
 public:
  const int* find(ClassId cls) const {
    if (!map_.empty()) {
      auto it = map_.find(cls);
      return it == map_.end() ? nullptr : &it->second;
    }
    for (const auto& [c, h] : small_) {
      if (c == cls) return &h;
    }
    return nullptr;
  }
  void insert(ClassId cls, int height) {
    if (map_.empty() && small_.size() < kSmall) {
      small_.emplace_back(cls, height);
      return;
    }
    if (map_.empty()) map_.insert(small_.begin(), small_.end());
    map_.emplace(cls, height);
  }

 private:
  static constexpr size_t kSmall = 16;
  std::vector<std::pair<ClassId, int>> small_;
  std::unordered_map<ClassId, int> map_;
};

}  // namespace

namespace {

// The written bases of each class, in order: a repository class, or nullopt for a base that
// may hold anything (Abc, Protocol, Generic and object say nothing about methods); and the
// classes with Protocol among their bases. Grouped by class rather than a list each: a large
// repository has tens of thousands of classes, most with one base.
struct ClassBases {
  Grouped<BaseRef> bases;
  std::unordered_set<ClassId> protocols;
};

ClassBases resolve_bases(const RepoIndex& index, const Resolver& resolver) {
  ClassBases out;
  std::vector<BaseRef>& items = out.bases.items;
  out.bases.start.reserve(index.classes.size() + 1);
  out.bases.start.push_back(0);
  for (ClassId c = 0; c < index.classes.size(); ++c) {
    const ClassDef& cls = index.classes[c];
    for (const auto& base : cls.bases) {
      Resolution r = resolver.resolve_class_base(cls.file, base);
      if (auto* k = std::get_if<resolution::Class>(&r)) {
        items.push_back(k->id);
      } else if (std::holds_alternative<resolution::Protocol>(r)) {
        out.protocols.insert(c);
      } else if (!std::holds_alternative<resolution::Abc>(r) && !std::holds_alternative<resolution::Neutral>(r)) {
        items.push_back(std::nullopt);
      }
    }
    out.bases.start.push_back(static_cast<uint32_t>(items.size()));
  }
  items.shrink_to_fit();
  return out;
}

// Every call classified once: the resolved ones as references laid out one function after the
// other, the rest filed by the name they call.
struct FiledCalls {
  Grouped<CallRef> refs;
  std::unordered_map<std::string_view, std::vector<CallId>> by_name;
};

// Calls are classified in runs this long at least, one run per core: classifying is the larger
// part of building the table, and every classification only reads what the passes before built.
constexpr size_t kCallsPerRun = 16384;

FiledCalls file_calls(const Callers& callers) {
  const RepoIndex& index = callers.index();
  const size_t calls = index.calls.size();
  const size_t runs = std::clamp<size_t>(calls / kCallsPerRun, 1, default_workers());
  struct Run {
    std::vector<std::pair<FunctionId, CallRef>> resolved;
    std::unordered_map<std::string_view, std::vector<CallId>> by_name;
  };
  std::vector<Run> filed = parallel_map<Run>(runs, 0, [&](size_t r) {
    Run run;
    const auto end = static_cast<CallId>(calls * (r + 1) / runs);
    for (auto k = static_cast<CallId>(calls * r / runs); k < end; ++k) {
      CallTarget target = callers.classify_call(index.calls[k]);
      if (auto* resolved = std::get_if<call_target::Resolved>(&target)) {
        run.resolved.emplace_back(resolved->function, CallRef{k, resolved->bound});
      } else if (auto* b = std::get_if<call_target::ByName>(&target)) {
        run.by_name[b->name].push_back(k);
      }
    }
    return run;
  });
  // Joined in run order, so every list stays in CallId order. The runs' references are grouped
  // where they lie: a joined copy of them all would be the largest thing alive at this point.
  FiledCalls out;
  out.by_name = std::move(filed.front().by_name);
  std::vector<std::vector<std::pair<FunctionId, CallRef>>> resolved(filed.size());
  for (size_t r = 0; r < filed.size(); ++r) {
    resolved[r] = std::move(filed[r].resolved);
    if (r == 0) continue;
    for (auto& [name, ids] : filed[r].by_name) {
      std::vector<CallId>& into = out.by_name[name];
      into.insert(into.end(), ids.begin(), ids.end());
    }
  }
  filed.clear();
  out.refs =
      group_by_key(index.functions.size(), std::span<const std::vector<std::pair<FunctionId, CallRef>>>(resolved));
  return out;
}

// The methods of resolved ancestors that a subclass defines again.
std::unordered_set<FunctionId> find_overridden(const Callers& callers) {
  const RepoIndex& index = callers.index();
  std::unordered_set<FunctionId> out;
  std::vector<std::optional<std::vector<ClassId>>> ancestor_cache(index.classes.size());
  for (const FunctionDef& fn : index.functions) {
    if (!fn.class_id) continue;
    auto& ancestry = ancestor_cache[*fn.class_id];
    if (!ancestry) ancestry = callers.ancestors(*fn.class_id);
    for (ClassId a : *ancestry) {
      const MethodFind m = callers.find_method(a, fn.name);
      if (m.match == MethodMatch::Found) out.insert(m.function);
    }
  }
  return out;
}

// Functions a computed getattr may reach: the methods of a class, or the module-level
// functions of a module, whose members are looked up by a name only known at run time.
std::unordered_set<FunctionId> find_getattr_exempt(const RepoIndex& index, const Resolver& resolver) {
  std::unordered_set<FunctionId> out;
  std::unordered_set<ClassId> marked_classes;
  std::unordered_set<FileId> marked_files;
  for (const auto& [file, site] : index.getattr_sites) {
    Resolution r = resolver.resolve_path(file, site.scope, site.target);
    if (auto* k = std::get_if<resolution::Class>(&r)) {
      marked_classes.insert(k->id);
    } else if (auto* mod = std::get_if<resolution::Module>(&r)) {
      const Resolver::ModuleEntry* entry = resolver.find_module(mod->name);
      if (entry != nullptr && entry->unique) marked_files.insert(entry->file);
    }
  }
  if (marked_classes.empty() && marked_files.empty()) return out;
  for (FunctionId f = 0; f < index.functions.size(); ++f) {
    const FunctionDef& fn = index.functions[f];
    bool marked = fn.class_id ? marked_classes.count(*fn.class_id) != 0 : marked_files.count(fn.file) != 0;
    if (marked) out.insert(f);
  }
  return out;
}

}  // namespace

// The passes run in this order because each reads what the ones before built: classifying a
// call looks methods up through the bases and the method table, finding overrides walks the
// ancestors, and so does marking the targets of dispatch by a built name.
Callers::Callers(const RepoIndex& index) : Callers(index, std::make_shared<const Resolver>(index)) {}

Callers::Callers(const RepoIndex& index, std::shared_ptr<const Resolver> resolver)
    : index_(&index), resolver_(std::move(resolver)) {
  ClassBases bases = resolve_bases(index, *resolver_);
  class_bases_ = std::move(bases.bases);
  protocol_classes_ = std::move(bases.protocols);
  method_tables_ = MethodTables(index);
  reexported_ = find_reexports(*resolver_).functions;
  FiledCalls calls = file_calls(*this);
  call_refs_ = std::move(calls.refs);
  by_name_ = std::move(calls.by_name);
  overridden_ = find_overridden(*this);
  getattr_exempt_ = find_getattr_exempt(index, *resolver_);
  mark_dispatch_targets();
}

namespace {

using PrefixSet = std::unordered_set<std::string_view>;

// The prefixes of the dispatch sites: those that may reach any function, and those whose
// receiver is a method's own instance or class, by each class of that class's family.
struct DispatchPrefixes {
  PrefixSet anywhere;
  std::unordered_map<ClassId, PrefixSet> in_class;

  // The own-receiver prefixes that reach the function's methods' class, or null.
  const PrefixSet* own(const FunctionDef& fn) const {
    if (!fn.class_id) return nullptr;
    auto it = in_class.find(*fn.class_id);
    return it == in_class.end() ? nullptr : &it->second;
  }
};

// Every class's direct subclasses, through resolved bases.
std::vector<std::vector<ClassId>> direct_subclasses(const Callers& callers) {
  std::vector<std::vector<ClassId>> subclasses(callers.index().classes.size());
  for (ClassId c = 0; c < subclasses.size(); ++c) {
    for (const BaseRef& base : callers.class_bases(c)) {
      if (base) subclasses[*base].push_back(c);
    }
  }
  return subclasses;
}

// The class, every class it inherits from and every class that inherits from it, through
// resolved bases.
std::vector<ClassId> class_family(const Callers& callers, ClassId cls,
                                  const std::vector<std::vector<ClassId>>& subclasses) {
  std::vector<ClassId> family = callers.ancestors(cls);
  family.push_back(cls);
  std::unordered_set<ClassId> seen{cls};
  std::vector<ClassId> stack{cls};
  while (!stack.empty()) {
    ClassId top = stack.back();
    stack.pop_back();
    for (ClassId sub : subclasses[top]) {
      if (!seen.insert(sub).second) continue;
      family.push_back(sub);
      stack.push_back(sub);
    }
  }
  return family;
}

DispatchPrefixes dispatch_prefixes(const Callers& callers) {
  DispatchPrefixes out;
  std::map<ClassId, std::vector<std::string_view>> by_receiver;  // the sites of each own-receiver class
  for (const DispatchSite& site : callers.index().dispatch_sites) {
    if (site.class_id) {
      by_receiver[*site.class_id].push_back(site.prefix);
    } else {
      out.anywhere.insert(site.prefix);
    }
  }
  if (by_receiver.empty()) return out;
  const std::vector<std::vector<ClassId>> subclasses = direct_subclasses(callers);
  for (const auto& [cls, prefixes] : by_receiver) {
    for (ClassId c : class_family(callers, cls, subclasses)) out.in_class[c].insert(prefixes.begin(), prefixes.end());
  }
  return out;
}

// Some head of `name` that ends with "_" is one of the prefixes. Every prefix ends with "_",
// so only those heads are looked up.
bool has_prefix_head(std::string_view name, const PrefixSet& anywhere, const PrefixSet* own) {
  for (size_t end = name.find('_', 2); end != std::string_view::npos; end = name.find('_', end + 1)) {
    std::string_view head = name.substr(0, end + 1);
    if (anywhere.count(head) || (own && own->count(head))) return true;
  }
  return false;
}

}  // namespace

void Callers::mark_dispatch_targets() {
  const RepoIndex& index = *index_;
  if (index.dispatch_sites.empty()) return;
  const DispatchPrefixes prefixes = dispatch_prefixes(*this);
  dispatch_exempt_.assign(index.functions.size(), false);
  for (FunctionId f = 0; f < index.functions.size(); ++f) {
    const FunctionDef& fn = index.functions[f];
    const PrefixSet* own = prefixes.own(fn);
    if (prefixes.anywhere.empty() && own == nullptr) continue;
    if (has_prefix_head(fn.name, prefixes.anywhere, own)) dispatch_exempt_[f] = true;
  }
}

const std::vector<CallId>& Callers::by_name(std::string_view name) const {
  static const std::vector<CallId> kNone;
  auto it = by_name_.find(name);
  return it == by_name_.end() ? kNone : it->second;
}

namespace {

// What constructing an instance of the class calls.
CallTarget init_target(const Callers& callers, ClassId cls) {
  MethodLookup init = callers.lookup_method(cls, "__init__", 0);
  if (auto* found = std::get_if<method_lookup::Found>(&init)) return call_target::Resolved{found->function, true};
  if (std::holds_alternative<method_lookup::Indeterminate>(init)) return call_target::ByName{"__init__"};
  return call_target::Ignored{};  // object's own constructor
}

// A method found for a call on an instance: bound unless it is a static method.
CallTarget instance_method_target(const Callers& callers, FunctionId f) {
  return call_target::Resolved{f, takes_receiver(callers.index().functions[f].method_kind)};
}

// `f()`: a function or a class of the scope, or any function of that name when a star import
// may have brought the name in.
CallTarget plain_target(const Callers& callers, const CallSite& call, const callee::Plain& plain) {
  Resolution r = callers.resolver().resolve_called_name(call.file, call.scope, plain.name);
  if (auto* fn = std::get_if<resolution::Function>(&r)) return call_target::Resolved{fn->id, false};
  if (auto* cls = std::get_if<resolution::Class>(&r)) return init_target(callers, cls->id);
  // A name no star import is known to export may be any function of that name.
  if (std::holds_alternative<resolution::Unresolved>(r) && callers.index().files[call.file].has_star_import) {
    return call_target::ByName{plain.name};
  }
  return call_target::Ignored{};
}

// `C.m()`: the method C has or inherits, else any method of that name.
CallTarget class_member_target(const Callers& callers, ClassId cls, std::string_view name) {
  MethodLookup m = callers.lookup_method(cls, name, 0);
  if (auto* found = std::get_if<method_lookup::Found>(&m)) {
    // Through the class only a class method gets its first argument implicitly.
    bool bound = callers.index().functions[found->function].method_kind == MethodKind::ClassMethod;
    return call_target::Resolved{found->function, bound};
  }
  return call_target::ByName{name};
}

// `mod.f()`: a function or a class of the module; nothing else is counted.
CallTarget module_member_target(const Callers& callers, const resolution::Module& mod, std::string_view name) {
  Resolution member = callers.resolver().resolve_in_module(mod.name, name, 0);
  if (auto* fn = std::get_if<resolution::Function>(&member)) return call_target::Resolved{fn->id, false};
  if (auto* cls = std::get_if<resolution::Class>(&member)) return init_target(callers, cls->id);
  return call_target::Ignored{};
}

// `x.m()`: decided by what the receiver `x` resolves to.
CallTarget dotted_target(const Callers& callers, const CallSite& call, const callee::Dotted& dotted) {
  Resolution r = callers.resolver().resolve_path(call.file, call.scope, dotted.receiver);
  if (auto* cls = std::get_if<resolution::Class>(&r)) return class_member_target(callers, cls->id, dotted.name);
  if (auto* mod = std::get_if<resolution::Module>(&r)) return module_member_target(callers, *mod, dotted.name);
  if (std::holds_alternative<resolution::External>(r)) return call_target::Ignored{};
  // A parameter, a local variable, an attribute: could be an instance of any class.
  return call_target::ByName{dotted.name};
}

// `self.m()`: the method the own class has or inherits, else any method of that name.
CallTarget self_target(const Callers& callers, const callee::SelfMethod& self) {
  MethodLookup m = callers.lookup_method(self.class_id, self.name, 0);
  if (auto* found = std::get_if<method_lookup::Found>(&m)) return instance_method_target(callers, found->function);
  return call_target::ByName{self.name};
}

// `super().m()`: the first written base that has or inherits the method; any method of that
// name as soon as a base is unresolved or the lookup is in doubt.
CallTarget super_target(const Callers& callers, const callee::SuperMethod& super) {
  for (const BaseRef& base : callers.class_bases(super.class_id)) {
    if (!base) return call_target::ByName{super.name};
    MethodLookup m = callers.lookup_method(*base, super.name, 1);
    if (std::holds_alternative<method_lookup::Absent>(m)) continue;
    if (auto* found = std::get_if<method_lookup::Found>(&m)) return instance_method_target(callers, found->function);
    return call_target::ByName{super.name};
  }
  return call_target::ByName{super.name};
}

}  // namespace

CallTarget Callers::classify_call(const CallSite& call) const {
  if (auto* plain = std::get_if<callee::Plain>(&call.callee)) return plain_target(*this, call, *plain);
  if (auto* dotted = std::get_if<callee::Dotted>(&call.callee)) return dotted_target(*this, call, *dotted);
  if (auto* self = std::get_if<callee::SelfMethod>(&call.callee)) return self_target(*this, *self);
  if (auto* super = std::get_if<callee::SuperMethod>(&call.callee)) return super_target(*this, *super);
  return call_target::ByName{std::get<callee::AnyMethod>(call.callee).name};
}

namespace {

// Depth first, left to right through the written bases. Once a class answers Absent, every
// class below it holds no definition and no unresolved base, so a later visit answers from
// its height alone: Absent when the bottom stays within the depth bound, else Indeterminate.
MethodLookup lookup_from(const Callers& callers, ClassId cls, std::string_view name, int depth, AbsentMemo& memo,
                         int& height) {
  if (const int* h = memo.find(cls)) {
    height = *h;
    if (depth + *h > kMaxMethodDepth) return method_lookup::Indeterminate{};
    return method_lookup::Absent{};
  }
  const MethodFind own = callers.find_method(cls, name);
  if (own.match == MethodMatch::Found) return method_lookup::Found{own.function};
  if (own.match == MethodMatch::Ambiguous) return method_lookup::Indeterminate{};
  if (depth > kMaxMethodDepth) return method_lookup::Indeterminate{};
  height = 0;
  for (const BaseRef& base : callers.class_bases(cls)) {
    if (!base) return method_lookup::Indeterminate{};
    int below = 0;
    MethodLookup m = lookup_from(callers, *base, name, depth + 1, memo, below);
    if (!std::holds_alternative<method_lookup::Absent>(m)) return m;
    height = std::max(height, below + 1);
  }
  memo.insert(cls, height);
  return method_lookup::Absent{};
}

}  // namespace

MethodLookup Callers::lookup_method(ClassId cls, std::string_view name, int depth) const {
  AbsentMemo memo;
  int height = 0;
  return lookup_from(*this, cls, name, depth, memo, height);
}

std::vector<ClassId> Callers::ancestors(ClassId cls) const {
  std::vector<ClassId> result;
  std::unordered_set<ClassId> visited{cls};
  std::vector<ClassId> stack{cls};
  while (!stack.empty()) {
    ClassId top = stack.back();
    stack.pop_back();
    for (const BaseRef& base : class_bases(top)) {
      if (!base || !visited.insert(*base).second) continue;
      result.push_back(*base);
      stack.push_back(*base);
    }
  }
  return result;
}

bool Callers::may_override(FunctionId f) const {
  const FunctionDef& fn = index_->functions[f];
  if (!fn.class_id) return false;
  for (const BaseRef& base : class_bases(*fn.class_id)) {
    if (!base) return true;
    if (!std::holds_alternative<method_lookup::Absent>(lookup_method(*base, fn.name, 1))) return true;
  }
  return false;
}

CallerRole caller_role(const RepoIndex& index, CallId call) {
  const FileRecord& file = index.files[index.calls[call].file];
  if (file.is_test) return CallerRole::Test;
  if (file.is_example) return CallerRole::Example;
  return CallerRole::Production;
}

}  // namespace lw

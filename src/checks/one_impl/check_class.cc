#include "checks/one_impl/check_class.h"

#include <set>
#include <unordered_set>

namespace lw {

namespace {

bool in_set(const NameSet& set, Atom name) { return set.count(name) != 0; }

// Exempt by the class's place or by how the code names it.
bool is_exempt_class(const ClassFacts& facts, const CheckConfig& cfg, ClassId c) {
  const RepoIndex& index = *facts.index;
  const ClassDef& cls = index.classes[c];
  const FileRecord& file = index.files[cls.file];
  if (file.is_test || file.is_example) return true;
  if (cls.keep == KeepMark::Reason) return true;
  // Named in __all__, spelled as a string, or the receiver of `X.register`: used from
  // places the index cannot follow.
  if (in_set(index.all_names, cls.name) || in_set(index.string_names, cls.name) ||
      in_set(index.registered_names, cls.name)) {
    return true;
  }
  if (facts.reexported.count(c)) return true;
  return is_public_path(file.path, cfg.public_globs);
}

// A plain base class is never an interface, nor is an ABC with nothing left abstract.
bool is_interface(const ClassDef& cls, const ClassInfo& info) {
  if (info.abc_base || !cls.abstract_method_names.empty()) {
    return !info.pending_abstract.empty() || info.protocol_base;
  }
  return info.protocol_base;
}

bool is_implementation(const ClassInfo& info) { return !info.protocol_base && info.pending_abstract.empty(); }

// Every class reachable through `subclasses`, each once, `c` excluded; nullopt when part of
// the hierarchy has a base outside the repository.
std::optional<std::vector<ClassId>> visible_descendants(const ClassFacts& facts, ClassId c) {
  std::vector<ClassId> out;
  std::unordered_set<ClassId> seen{c};
  std::vector<ClassId> stack{c};
  while (!stack.empty()) {
    ClassId top = stack.back();
    stack.pop_back();
    for (ClassId sub : facts.classes[top].subclasses) {
      if (!seen.insert(sub).second) continue;
      if (facts.classes[sub].foreign_base) return std::nullopt;
      out.push_back(sub);
      stack.push_back(sub);
    }
  }
  return out;
}

// Adds the classes that implement the Protocol `c` by shape rather than by inheritance;
// false when the Protocol must not be judged.
bool add_structural_implementations(const ClassFacts& facts, ClassId c, std::set<ClassId>& impls) {
  const MethodSet& wanted = facts.classes[c].all_methods;
  if (wanted.empty()) return false;
  // A lone dunder (the call operator, say) is matched by far too much to mean anything.
  if (wanted.size() == 1 && wanted[0].view().substr(0, 2) == "__") return false;
  for (ClassId d = 0; d < facts.classes.size(); ++d) {
    if (d == c) continue;
    const ClassInfo& info = facts.classes[d];
    if (!is_implementation(info)) continue;
    if (is_subset(wanted, info.all_methods)) {
      impls.insert(d);
    } else if (info.foreign_base && shares_name(wanted, info.all_methods)) {
      return false;  // its outside base may supply the rest
    }
  }
  return true;
}

OneImpl make_finding(const ClassFacts& facts, ClassId c, ClassId impl) {
  const RepoIndex& index = *facts.index;
  const ClassDef& cls = index.classes[c];
  const ClassDef& m = index.classes[impl];
  const ClassInfo& info = facts.classes[c];
  OneImpl f;
  f.path = index.files[cls.file].path;
  f.line = cls.line;
  f.name = qualified_name(index, cls);
  const std::string impl_name = qualified_name(index, m);
  const bool protocol = info.protocol_base;
  f.kind = protocol ? InterfaceKind::Protocol : InterfaceKind::Abc;
  f.members = static_cast<uint32_t>(protocol ? info.all_methods.size() : info.pending_abstract.size());
  f.impl = ImplRef{index.files[m.file].path, m.line, impl_name};
  std::string action = protocol ? "use " + impl_name + " directly" : "inline into " + impl_name;
  f.suggest = action + ", delete " + f.name;
  f.keep_missing_reason = cls.keep == KeepMark::MissingReason;
  return f;
}

}  // namespace

std::optional<OneImpl> check_class(const ClassFacts& facts, const CheckConfig& cfg, ClassId c) {
  const RepoIndex& index = *facts.index;
  const ClassDef& cls = index.classes[c];
  const ClassInfo& info = facts.classes[c];
  if (is_exempt_class(facts, cfg, c)) return std::nullopt;
  if (!is_interface(cls, info)) return std::nullopt;
  if (facts.unresolved_base_names.count(cls.name)) return std::nullopt;
  if (info.foreign_base) return std::nullopt;
  auto descendants = visible_descendants(facts, c);
  if (!descendants) return std::nullopt;

  std::set<ClassId> impls;
  for (ClassId d : *descendants) {
    if (is_implementation(facts.classes[d])) impls.insert(d);
  }
  if (info.protocol_base && !add_structural_implementations(facts, c, impls)) return std::nullopt;

  // A second implementation anywhere, a test double included, means the seam is used.
  std::optional<ClassId> production;
  for (ClassId d : impls) {
    if (index.files[index.classes[d].file].is_test) return std::nullopt;
    if (production) return std::nullopt;
    production = d;
  }
  if (!production) return std::nullopt;
  return make_finding(facts, c, *production);
}

}  // namespace lw

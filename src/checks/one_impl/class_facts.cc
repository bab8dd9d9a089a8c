#include "checks/one_impl/class_facts.h"

#include <type_traits>
#include <utility>

#include "resolve/reexports.h"

namespace lw {

namespace {

// Sorts the bases of one class into the repository classes and the three flags; collects the
// names of bases that might still be repository classes nobody can see.
void classify_bases(const Resolver& resolver, const ClassDef& cls, ClassInfo& info, AtomSet& unresolved_names) {
  for (const DottedName& base : cls.bases) {
    if (base.empty()) {
      info.foreign_base = true;
      continue;
    }
    Resolution r = resolver.resolve_class_base(cls.file, base);
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, resolution::Class>) {
            info.resolved_bases.push_back(v.id);
          } else if constexpr (std::is_same_v<T, resolution::Abc>) {
            info.abc_base = true;
          } else if constexpr (std::is_same_v<T, resolution::Protocol>) {
            info.protocol_base = true;
          } else if constexpr (std::is_same_v<T, resolution::Neutral>) {
            // Generic and object say nothing about the hierarchy.
          } else if constexpr (std::is_same_v<T, resolution::External>) {
            info.foreign_base = true;
          } else {
            // Function, Constant, Module, AbcMeta or Unresolved: something of that name
            // may be a class we cannot follow.
            info.foreign_base = true;
            unresolved_names.insert(base.back());
          }
        },
        r);
  }
  if (cls.metaclass) {
    Resolution r = resolver.resolve_class_base(cls.file, *cls.metaclass);
    if (std::holds_alternative<resolution::AbcMeta>(r)) {
      info.abc_base = true;
    } else {
      info.foreign_base = true;
    }
  }
}

// The methods implemented in a class or above it and not declared abstract again in it: what
// its subclasses' sets are computed from, and nothing else reads.
struct ConcreteMethods {
  std::vector<MethodSet> sets;  // position = ClassId; empty once no subclass needs it
  // Per class, the subclasses (one for each time a class names it as a base) not computed yet.
  std::vector<uint32_t> unfinished_subclasses;
};

// The method sets of `c`, from its own lists and its bases' sets as they stand now. A base's
// concrete set is released once its last subclass has read it: most classes have none, and
// would otherwise hold a copy of every method they inherit for nothing.
void compute_method_sets(const ClassDef& cls, std::vector<ClassInfo>& infos, ConcreteMethods& concrete_of, ClassId c) {
  MethodSet declared = method_set_of(cls.method_names);
  MethodSet abstract = method_set_of(cls.abstract_method_names);
  MethodSet all = declared;
  MethodSet concrete = set_difference(declared, abstract);
  for (ClassId b : infos[c].resolved_bases) {
    all = set_union(all, infos[b].all_methods);
    concrete = set_union(concrete, set_difference(concrete_of.sets[b], abstract));
  }
  MethodSet pending = abstract;
  for (ClassId b : infos[c].resolved_bases) {
    pending = set_union(pending, set_difference(infos[b].pending_abstract, concrete));
  }
  ClassInfo& info = infos[c];
  info.all_methods = std::move(all);
  info.pending_abstract = std::move(pending);
  if (concrete_of.unfinished_subclasses[c] > 0) concrete_of.sets[c] = std::move(concrete);
  for (ClassId b : info.resolved_bases) {
    if (--concrete_of.unfinished_subclasses[b] == 0) MethodSet().swap(concrete_of.sets[b]);
  }
}

// Computes every class's method sets once, bases before subclasses. A depth-first walk on
// an explicit stack, since base chains can be as long as the input makes them; a base whose
// computation has started but not finished (an inheritance cycle) contributes what it holds
// at that moment, which ends the cycle.
void compute_all_method_sets(const RepoIndex& index, std::vector<ClassInfo>& infos) {
  enum class State : uint8_t { NotStarted, Started };
  std::vector<State> state(infos.size(), State::NotStarted);
  ConcreteMethods concrete;
  concrete.sets.resize(infos.size());
  concrete.unfinished_subclasses.resize(infos.size());
  for (ClassId c = 0; c < infos.size(); ++c) {
    concrete.unfinished_subclasses[c] = static_cast<uint32_t>(infos[c].subclasses.size());
  }
  struct Frame {
    ClassId cls;
    size_t next_base;
  };
  std::vector<Frame> stack;
  for (ClassId root = 0; root < infos.size(); ++root) {
    if (state[root] != State::NotStarted) continue;
    state[root] = State::Started;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const auto& bases = infos[top.cls].resolved_bases;
      if (top.next_base < bases.size()) {
        ClassId b = bases[top.next_base++];
        if (state[b] == State::NotStarted) {
          state[b] = State::Started;
          stack.push_back({b, 0});  // invalidates `top`; it is not used again this round
        }
        continue;
      }
      ClassId done = top.cls;
      stack.pop_back();
      compute_method_sets(index.classes[done], infos, concrete, done);
    }
  }
}

}  // namespace

ClassFacts build_class_facts(const RepoIndex& index, const Resolver& resolver) {
  ClassFacts facts;
  facts.index = &index;
  facts.classes.resize(index.classes.size());
  for (ClassId c = 0; c < index.classes.size(); ++c) {
    classify_bases(resolver, index.classes[c], facts.classes[c], facts.unresolved_base_names);
  }
  for (ClassId c = 0; c < index.classes.size(); ++c) {
    for (ClassId b : facts.classes[c].resolved_bases) facts.classes[b].subclasses.push_back(c);
  }
  compute_all_method_sets(index, facts.classes);
  facts.reexported = find_reexports(resolver).classes;
  return facts;
}

}  // namespace lw

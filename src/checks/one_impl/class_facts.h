// What the one-impl check knows about every class before it judges any of them.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "checks/one_impl/method_set.h"
#include "index/records.h"
#include "resolve/resolver.h"

namespace lw {

struct ClassInfo {
  std::vector<ClassId> resolved_bases;  // repository classes among the bases, as written
  std::vector<ClassId> subclasses;      // classes naming this one as a resolved base, ascending
  MethodSet all_methods;                // declared here or on any resolved ancestor
  MethodSet pending_abstract;           // abstract and not implemented on the way down to here
  bool foreign_base = false;            // a base or the metaclass lies outside the repository
  bool abc_base = false;                // abc.ABC as a base, or abc.ABCMeta as the metaclass
  bool protocol_base = false;           // typing(_extensions).Protocol as a base
};

struct ClassFacts {
  const RepoIndex* index = nullptr;
  std::vector<ClassInfo> classes;  // position = ClassId
  // Last parts of base names that did not resolve to a class: a class of that name may have
  // subclasses that cannot be seen.
  AtomSet unresolved_base_names;
  std::unordered_set<ClassId> reexported;  // imported by name into a package's __init__.py
};

ClassFacts build_class_facts(const RepoIndex& index, const Resolver& resolver);

}  // namespace lw

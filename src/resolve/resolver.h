// Name resolution: what a name written somewhere denotes inside the repository.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/text.h"
#include "index/records.h"

namespace lw {

namespace resolution {
struct Class {
  ClassId id;
};
struct Function {
  FunctionId id;
};
struct Constant {
  Atom name;
  FileId file;
};
struct Module {
  std::string name;
};
struct Abc {};
struct AbcMeta {};
struct Protocol {};
struct Neutral {};
struct External {};
struct Unresolved {};
}  // namespace resolution

using Resolution = std::variant<resolution::Class, resolution::Function, resolution::Constant, resolution::Module,
                                resolution::Abc, resolution::AbcMeta, resolution::Protocol, resolution::Neutral,
                                resolution::External, resolution::Unresolved>;

class Resolver {
 public:
  explicit Resolver(const RepoIndex& index);

  const RepoIndex& index() const { return *index_; }

  Resolution resolve_in_module(std::string_view module, std::string_view name, int depth) const;
  Resolution resolve_module_level(FileId file, std::string_view name) const;
  Resolution resolve_name(FileId file, ScopeId scope, std::string_view name) const;
  // The same for the name a call is made through: a name the file binds nowhere is looked up
  // in the modules it star-imports.
  Resolution resolve_called_name(FileId file, ScopeId scope, std::string_view name) const;
  Resolution resolve_path(FileId file, ScopeId scope, DottedName name) const;
  // A base or metaclass written in `file`: the first part at module level (also for a class
  // defined inside a function), further parts only through modules.
  Resolution resolve_class_base(FileId file, DottedName name) const;
  std::optional<FunctionId> resolve_entry_point(std::string_view value) const;

  struct ModuleEntry {
    bool unique = true;
    FileId file = 0;
  };
  // Dotted module name -> entry (first file wins; a second makes it not unique).
  const ModuleEntry* find_module(std::string_view name) const;

 private:
  // The files whose star imports the current lookup is following, outermost first.
  using StarChain = std::vector<FileId>;
  Resolution member(std::string_view module, std::string_view name, int depth, StarChain& chain) const;
  // A member of a module by name: views of the caller's or the index's atoms.
  struct MemberRef {
    std::string_view module;
    std::string_view name;
  };
  // One step of `member`: `ref` looked up in its module. Returns the answer, or nullopt after
  // moving `ref` to the member of another module that the found import re-exports. `q` is a
  // buffer for the dotted name.
  std::optional<Resolution> member_hop(MemberRef& ref, std::string& q, int depth, StarChain& chain) const;
  // The name as the first of the file's star-imported modules that exports it provides it;
  // none when no module does. Modules on the chain are skipped, so cycles end.
  std::optional<Resolution> through_stars(FileId file, std::string_view name, int depth, StarChain& chain) const;
  // A star import of the file's module brings the name: listed in its `__all__`, or, without
  // one, a public name it binds or star-imports itself.
  bool star_exports(FileId file, std::string_view name, int depth, const StarChain& chain) const;
  Resolution module_level(FileId file, std::string_view name, bool stars) const;
  Resolution in_scopes(FileId file, ScopeId scope, std::string_view name, bool stars) const;

  const RepoIndex* index_;
  // Views of the index's module names (and of their heads), which live as long as it does.
  std::unordered_map<std::string_view, ModuleEntry, TextHash, std::equal_to<>> modules_;
  std::unordered_set<std::string_view, TextHash, std::equal_to<>> package_prefixes_;
};

}  // namespace lw

// The facts indexed from one Python file, and the repository-wide index they merge into.
// Names and source texts are atoms and lists are spans, all kept by the file's arena (shared
// by the files one worker indexes): a
// record is a few plain words, copied or moved without touching the heap.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "index/arena.h"
#include "index/arg_list.h"
#include "index/atom.h"
#include "index/atom_table.h"
#include "index/chunk_list.h"
#include "index/flat_atom_set.h"
#include "index/layered.h"
#include "index/line_list.h"
#include "index/mention_table.h"

namespace lw {

using FileId = uint32_t;
using ClassId = uint32_t;
using FunctionId = uint32_t;
using CallId = uint32_t;
using ScopeId = uint32_t;

std::string join_dotted(DottedName name);

enum class KeepMark : uint8_t { None = 0, Reason = 1, MissingReason = 2 };
enum class TopLevelKind : uint8_t { Class = 0, Function = 1, Constant = 2, Variable = 3 };
enum class MethodKind : uint8_t { Plain = 0, Instance = 1, ClassMethod = 2, StaticMethod = 3 };
// An instance or class method: a call through an object or class supplies its first parameter.
inline bool takes_receiver(MethodKind kind) { return kind == MethodKind::Instance || kind == MethodKind::ClassMethod; }
enum class ParamKind : uint8_t {
  PositionalOnly = 0,
  PositionalOrKeyword = 1,
  KeywordOnly = 2,
  VarPositional = 3,
  VarKeyword = 4,
};

namespace binding {
struct Module {  // `import a.b.c` binds a -> Module("a"); `import a.b as c` binds c -> Module("a.b")
  Atom module;
  bool operator==(const Module&) const = default;
};
struct Imported {  // `from m import n [as k]`, m made absolute
  Atom module;
  Atom name;
  bool operator==(const Imported&) const = default;
};
struct Unresolved {  // a relative `from` import that cannot be made absolute
  bool operator==(const Unresolved&) const = default;
};
struct Local {  // a parameter, assignment or loop target, nested class name in a body
  bool operator==(const Local&) const = default;
};
}  // namespace binding
using Binding = std::variant<binding::Module, binding::Imported, binding::Unresolved, binding::Local>;

enum class ScopeKind : uint8_t { Function = 0, Class = 1 };

// The tables of a body that defines a function or imports a name; most bodies do neither.
struct ScopeTables {
  // Functions defined directly in this function body; nullopt when a name is defined twice.
  AtomTable<std::optional<FunctionId>> local_functions;
  // The names this body binds by an import, with what they import.
  AtomTable<Binding> bindings;
};
inline const ScopeTables kNoScopeTables{};

struct Scope {
  ScopeKind kind = ScopeKind::Function;  // the module scope is a Function scope
  ClassId class_id = 0;                  // the class, when kind is Class
  ClassId method_class = 0;              // for a method's body: its class (with self_name)
  ScopeId parent = 0;
  // A method's first parameter, which names its instance or class; empty elsewhere (a
  // parameter's name never is).
  Atom self_name;
  // Kept by the arena; null when both tables are empty. A repository has a scope for every
  // function and class, a few hundred thousand of them, and only a few percent have either.
  const ScopeTables* tables = nullptr;
  // The names this body binds other than by an import (binding::Local: parameters,
  // assignments, loop targets, nested classes), sorted by text. Most bindings are local, and a
  // name alone takes a quarter of a table entry.
  List<Atom> locals;

  const AtomTable<std::optional<FunctionId>>& local_functions() const {
    return (tables ? *tables : kNoScopeTables).local_functions;
  }
  const AtomTable<Binding>& bindings() const { return (tables ? *tables : kNoScopeTables).bindings; }
};

// The tables kept by `arena`, or null when both are empty.
const ScopeTables* keep_scope_tables(Arena& arena, AtomTable<std::optional<FunctionId>> local_functions,
                                     AtomTable<Binding> bindings);

// Whether the scope is a method's body with a first parameter.
inline bool has_self(const Scope& scope) { return !scope.self_name.empty(); }

// Whether the scope binds `name` at all, locally or by an import.
bool binds(const Scope& scope, std::string_view name);
// Whether the scope binds `name` as a local (binding::Local).
bool binds_local(const Scope& scope, std::string_view name);

struct TopLevelName {
  Atom name;
  TopLevelKind kind = TopLevelKind::Variable;
  uint32_t id = 0;  // ClassId for Class, FunctionId for Function
};

struct TopLevelEntry {
  TopLevelKind kind = TopLevelKind::Variable;
  uint32_t id = 0;
};

// The class or function a definition is written in directly: its qualified name is the owner's
// and its own name, dotted. Kept instead of the qualified name itself, which every definition
// of a repository would otherwise store as a text of its own, for the few that are reported.
struct Owner {
  enum class Kind : uint8_t { None = 0, Class = 1, Function = 2 };
  Kind kind = Kind::None;
  uint32_t id = 0;  // ClassId or FunctionId
};

struct ClassDef {
  Atom name;
  Owner owner;
  List<DottedName> bases;  // an empty entry for a base that is not a dotted name
  std::optional<DottedName> metaclass;
  FileId file = 0;
  uint32_t line = 0;
  List<Atom> method_names;           // sorted by text, unique
  List<Atom> abstract_method_names;  // sorted by text, unique
  bool top_level = false;
  KeepMark keep = KeepMark::None;
};

struct Param {
  // The `default` field, kept by the arena apart from the parameter: most parameters have
  // none, and a pointer is a fifth of the value's size.
  const ExprValue* default_value = nullptr;
  Atom name;  // without stars
  ParamKind kind = ParamKind::PositionalOrKeyword;
};

// A function's parameters as the index keeps them: a list without defaults (most of them, and
// most alike: `(self)`, `(self, other)`) is kept once by the arena for every equal list.
List<Param> keep_params(Arena& arena, std::span<const Param> params);

struct FunctionDef {
  std::optional<ClassId> class_id;  // the `class` field: set for methods
  std::optional<CallId> body_call;
  bool one_liner = false;
  bool returns_bool = false;
  bool nested = false;
  bool any_param = false;
  Atom name;
  Owner owner;
  List<Param> params;
  List<Atom> decorators;  // dotted names joined
  FileId file = 0;
  uint32_t line = 0;
  uint32_t end_line = 0;
  bool abstract = false;
  bool is_async = false;
  KeepMark keep = KeepMark::None;
  MethodKind method_kind = MethodKind::Plain;
};

namespace callee {
struct Plain {  // f(...)
  Atom name;
};
struct Dotted {  // mod.f(...), obj.m(...)
  DottedName receiver;
  Atom name;
};
struct SelfMethod {  // self.m(...) in a method whose self name is the receiver
  ClassId class_id = 0;
  Atom name;
};
struct SuperMethod {  // super().m(...) in a method with a self name
  ClassId class_id = 0;
  Atom name;
};
struct AnyMethod {  // a method of no known class
  Atom name;
};
}  // namespace callee
using Callee = std::variant<callee::Plain, callee::Dotted, callee::SelfMethod, callee::SuperMethod, callee::AnyMethod>;

// A repository has a call site every few lines: the flags sit in the callee's tail padding
// (behind its alternative's index), which makes the record 40 bytes instead of 48.
struct CallSite {
  ArgList arg_list;  // the arguments' lines counted from `line`
  [[no_unique_address]] Callee callee;
  bool has_splat = false;
  bool in_main_guard = false;
  FileId file = 0;
  uint32_t line = 0;
  ScopeId scope = 0;

  ArgList::View args() const { return arg_list.from(line); }
};

struct GetattrSite {
  ScopeId scope = 0;
  DottedName target;
};

// A getattr, hasattr or setattr call whose member name is built at run time from a literal
// lead (`"visit_" + kind`): it may reach every function whose name starts with `prefix`. With
// `class_id` set, the receiver is the method's own instance or class, and only the methods of
// that class, its ancestors and its descendants are meant.
struct DispatchSite {
  Atom prefix;
  std::optional<ClassId> class_id;
};

struct FileIndex {
  std::shared_ptr<Arena> arena = std::make_shared<Arena>();  // what the records point into
  std::string path;
  std::vector<std::string> module_names;  // sorted, unique
  std::vector<Scope> scopes;              // scope 0 is the module
  AtomTable<Binding> imports;
  AtomTable<TopLevelEntry> top_level_map;  // filled by the merge
  MentionTable mentions;
  bool is_init = false;
  bool is_test = false;
  bool is_example = false;
  bool has_star_import = false;
  bool declares_all = false;  // a module-level `__all__` assignment, even of nothing
  // The modules of the module-level `from m import *` statements, in statement order.
  std::vector<Atom> star_imports;
  std::vector<ClassDef> classes;
  std::vector<Atom> all_names;
  std::vector<Atom> string_names;
  std::vector<Atom> registered_names;
  std::vector<Atom> test_private_names;
  std::vector<FunctionDef> functions;
  std::vector<CallSite> calls;
  std::vector<Atom> value_uses;
  std::vector<TopLevelName> top_level;
  std::vector<GetattrSite> getattr_sites;
  std::vector<DispatchSite> dispatch_sites;
};

// The head of a FileIndex as the repository index keeps it.
struct FileRecord {
  std::string path;
  std::vector<std::string> module_names;
  std::vector<Scope> scopes;
  AtomTable<Binding> imports;
  AtomTable<TopLevelEntry> top_level_map;
  MentionTable mentions;
  bool is_init = false;
  bool is_test = false;
  bool is_example = false;
  bool has_star_import = false;
  bool declares_all = false;
  std::vector<Atom> star_imports;
  std::vector<Atom> exports;  // the file's own `__all__` names, sorted, unique
};

// The dotted names of a definition and its owners, outermost first (`Outer.method`); the ids
// of the owners are those of the file's own lists.
std::string qualified_name(const FileIndex& file, const ClassDef& cls);
std::string qualified_name(const FileIndex& file, const FunctionDef& fn);

using NameSet = LayeredSet<FlatAtomSet>;

struct RepoIndex {
  // Set in diff mode: the index of the files both states share, which every list and set
  // below continues (index/layered.h). Held here so that it lives as long as this index.
  std::shared_ptr<const RepoIndex> lower;
  // The arenas the records point into: every file's, and one of the index's own.
  std::vector<std::shared_ptr<const Arena>> arenas;
  LayeredList<FileRecord> files;  // position = FileId
  // Each file's vectors, taken over whole by the merge.
  LayeredList<ClassDef, ChunkList<ClassDef>> classes;
  LayeredList<FunctionDef, ChunkList<FunctionDef>> functions;
  LayeredList<CallSite, ChunkList<CallSite>> calls;
  LayeredList<std::pair<FileId, GetattrSite>, std::vector<std::pair<FileId, GetattrSite>>> getattr_sites;
  LayeredList<DispatchSite, std::vector<DispatchSite>> dispatch_sites;
  NameSet all_names;
  NameSet string_names;
  NameSet registered_names;
  NameSet test_private_names;
  NameSet value_uses;
  NameSet unindexed_words;
};

// The same for a definition of the repository index, whose owners' ids are the index's.
std::string qualified_name(const RepoIndex& index, const ClassDef& cls);
std::string qualified_name(const RepoIndex& index, const FunctionDef& fn);

}  // namespace lw

// The facts indexed from one Python file, and the repository-wide index they merge into.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace lw {

using FileId = uint32_t;
using ClassId = uint32_t;
using FunctionId = uint32_t;
using CallId = uint32_t;
using ScopeId = uint32_t;

// `a.b.c` is {"a", "b", "c"}.
using DottedName = std::vector<std::string>;

std::string join_dotted(const DottedName& name);

enum class KeepMark : uint8_t { None = 0, Reason = 1, MissingReason = 2 };
enum class TopLevelKind : uint8_t { Class = 0, Function = 1, Constant = 2, Variable = 3 };
enum class MethodKind : uint8_t { Plain = 0, Instance = 1, ClassMethod = 2, StaticMethod = 3 };
enum class ParamKind : uint8_t {
  PositionalOnly = 0,
  PositionalOrKeyword = 1,
  KeywordOnly = 2,
  VarPositional = 3,
  VarKeyword = 4,
};

namespace binding {
struct Module {  // `import a.b.c` binds a -> Module("a"); `import a.b as c` binds c -> Module("a.b")
  std::string module;
  bool operator==(const Module&) const = default;
};
struct Imported {  // `from m import n [as k]`, m made absolute
  std::string module;
  std::string name;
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

struct Scope {
  ScopeKind kind = ScopeKind::Function;  // the module scope is a Function scope
  ClassId class_id = 0;                  // the class, when kind is Class
  ClassId method_class = 0;              // for a method's body: its class (with self_name)
  std::optional<std::string> self_name;
  // Functions defined directly in this function body; nullopt when a name is defined twice.
  std::unordered_map<std::string, std::optional<FunctionId>> local_functions;
  std::unordered_map<std::string, Binding> bindings;
  ScopeId parent = 0;
};

struct TopLevelName {
  std::string name;
  TopLevelKind kind = TopLevelKind::Variable;
  uint32_t id = 0;  // ClassId for Class, FunctionId for Function
};

struct TopLevelEntry {
  TopLevelKind kind = TopLevelKind::Variable;
  uint32_t id = 0;
};

struct ClassDef {
  std::string name;
  std::string qualified_name;
  std::vector<DottedName> bases;  // an empty entry for a base that is not a dotted name
  std::optional<DottedName> metaclass;
  FileId file = 0;
  uint32_t line = 0;
  std::vector<std::string> method_names;           // sorted, unique
  std::vector<std::string> abstract_method_names;  // sorted, unique
  bool top_level = false;
  KeepMark keep = KeepMark::None;
};

namespace value_form {
struct Literal {
  std::string canonical;
};
struct Name {
  DottedName name;
};
struct Other {};
}  // namespace value_form
using ValueForm = std::variant<value_form::Literal, value_form::Name, value_form::Other>;

struct ExprValue {
  ValueForm form = value_form::Other{};
  std::string text;  // verbatim source text
  uint32_t line = 0;
};

struct Param {
  std::optional<ExprValue> default_value;  // the `default` field
  std::string name;                        // without stars
  ParamKind kind = ParamKind::PositionalOrKeyword;
};

struct FunctionDef {
  std::optional<ClassId> class_id;  // the `class` field: set for methods
  std::optional<CallId> body_call;
  bool one_liner = false;
  bool returns_bool = false;
  bool nested = false;
  bool any_param = false;
  std::string name;
  std::string qualified_name;
  std::vector<Param> params;
  std::vector<std::string> decorators;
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
  std::string name;
};
struct Dotted {  // mod.f(...), obj.m(...)
  DottedName receiver;
  std::string name;
};
struct SelfMethod {  // self.m(...) in a method whose self name is the receiver
  ClassId class_id = 0;
  std::string name;
};
struct SuperMethod {  // super().m(...) in a method with a self name
  ClassId class_id = 0;
  std::string name;
};
struct AnyMethod {  // a method of no known class
  std::string name;
};
}  // namespace callee
using Callee = std::variant<callee::Plain, callee::Dotted, callee::SelfMethod, callee::SuperMethod, callee::AnyMethod>;

// Positional(ExprValue) when `keyword` is absent, Keyword(ExprValue, name) otherwise.
struct CallArg {
  ExprValue value;
  std::optional<std::string> keyword;
};

struct CallSite {
  std::vector<CallArg> args;
  Callee callee;
  FileId file = 0;
  uint32_t line = 0;
  ScopeId scope = 0;
  bool has_splat = false;
  bool in_main_guard = false;
};

struct GetattrSite {
  ScopeId scope = 0;
  DottedName target;
};

// Word -> the lines it occurs on (no line twice in a row).
using MentionTable = std::unordered_map<std::string, std::vector<uint32_t>>;

struct FileIndex {
  std::string path;
  std::vector<std::string> module_names;  // sorted, unique
  std::vector<Scope> scopes;              // scope 0 is the module
  std::unordered_map<std::string, Binding> imports;
  std::unordered_map<std::string, TopLevelEntry> top_level_map;  // filled by the merge
  MentionTable mentions;
  bool is_init = false;
  bool is_test = false;
  bool is_example = false;
  bool has_star_import = false;
  std::vector<ClassDef> classes;
  std::vector<std::string> all_names;
  std::vector<std::string> string_names;
  std::vector<std::string> registered_names;
  std::vector<std::string> test_private_names;
  std::vector<FunctionDef> functions;
  std::vector<CallSite> calls;
  std::vector<std::string> value_uses;
  std::vector<TopLevelName> top_level;
  std::vector<GetattrSite> getattr_sites;
};

// The head of a FileIndex as the repository index keeps it.
struct FileRecord {
  std::string path;
  std::vector<std::string> module_names;
  std::vector<Scope> scopes;
  std::unordered_map<std::string, Binding> imports;
  std::unordered_map<std::string, TopLevelEntry> top_level_map;
  MentionTable mentions;
  bool is_init = false;
  bool is_test = false;
  bool is_example = false;
  bool has_star_import = false;
};

using NameSet = std::unordered_set<std::string>;

struct RepoIndex {
  std::vector<FileRecord> files;  // position = FileId
  std::vector<ClassDef> classes;
  std::vector<FunctionDef> functions;
  std::vector<CallSite> calls;
  std::vector<std::pair<FileId, GetattrSite>> getattr_sites;
  NameSet all_names;
  NameSet string_names;
  NameSet registered_names;
  NameSet test_private_names;
  NameSet value_uses;
  NameSet unindexed_words;
};

}  // namespace lw

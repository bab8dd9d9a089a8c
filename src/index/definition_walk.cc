#include "index/definition_walk.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/text.h"
#include "index/call_site.h"
#include "index/definitions.h"
#include "index/dispatch.h"
#include "index/imports.h"
#include "index/markers.h"
#include "index/mentions.h"
#include "index/value.h"

namespace lw {
namespace {

// Argument values nested in more enclosing calls than this keep a shortened text. With full
// texts, a chain of nested calls would keep one copy of the rest of the chain per level.
constexpr uint32_t kFullTextDepth = 32;
constexpr size_t kShortTextBytes = 64;
constexpr uint32_t kNoState = UINT32_MAX;

// What the walk knows about the place it is in.
struct State {
  ScopeId scope = 0;
  bool module_level = true;
  bool main_guard = false;
  // The innermost enclosing definition, whose qualified name prefixes the names defined in it.
  enum class Owner : uint8_t { None, Class, Function } owner = Owner::None;
  uint32_t owner_id = 0;
  // Set while walking the body of a function whose body is a single call: that call's span.
  bool body_call_set = false;
  uint32_t body_call_start = 0, body_call_end = 0;
  FunctionId body_call_fn = 0;
};

// How a node is handled, as decided by its parent.
enum class Mode : uint8_t {
  Walk,                 // by its kind
  Target,               // an assignment or loop target
  TargetConstant,       // a plain `name = <literal>` target
  ComprehensionTarget,  // a comprehension's loop target at module level: binds nothing
  CalleeAttribute,      // an attribute that is called
  Parameters,           // a function's parameter list: only defaults are walked
  DefaultParameter,     // a parameter with a default: only the default is walked
};

// Which children of an entered node are visited, and how.
enum class Rule : uint8_t {
  Leaf,                  // none
  All,                   // every named child, by its kind
  Interpolations,        // a string's interpolations
  AttributeObject,       // an attribute's object
  Assignment,            // left as a target, right by its kind
  AssignmentConstant,    // the same with a constant target
  ForLeft,               // left as a target, the rest by kind
  ComprehensionLeft,     // left binding nothing, the rest by kind
  KeywordValue,          // a keyword argument's value
  Call,                  // callee and arguments; the call is recorded when they are done
  ClassBody,             // the body, in the class's scope
  FunctionParts,         // parameter defaults, then the body in the function's scope
  Parameters,            // the default parameters
  DefaultValue,          // the default value
  Targets,               // every named child as a target
  ComprehensionTargets,  // every named child as a comprehension target
};

struct Entered {
  Rule rule = Rule::Leaf;
  uint32_t state = 0;
  uint32_t aux = 0;        // Call: the pending call; ClassBody, FunctionParts: the body's state
  bool mentioned = false;  // a leaf whose mention is already taken
  // The definition's name is no mention of that word: a class or a function outside a class
  // body would otherwise keep alive, or be cited for, every namesake elsewhere.
  bool name_unmentioned = false;
};

struct Frame {
  TSNode node;
  uint32_t state;
  uint32_t aux;
  Rule rule;
  bool started;
  bool name_unmentioned;
};

class Walk {
 public:
  Walk(const Syntax& s, const WalkInput& in, FileIndex& out)
      : s_(s), g_(s.g), in_(in), out_(out), arena_(s.arena), words_(s.arena) {}
  void run(TSNode root);

 private:
  Entered enter(TSNode n, Mode mode, uint32_t state, TSNode parent);
  Entered enter_walk(TSNode n, uint32_t state, TSNode parent);
  Entered enter_target(TSNode n, Mode mode, uint32_t state, TSNode parent);
  bool child_mode(const Frame& f, TSNode child, const LwCursor& c, Mode& mode, uint32_t& state) const;
  void push(std::vector<Frame>& frames, TSNode n, const Entered& e);
  void leave(const Frame& f);

  Entered on_call(TSNode n, uint32_t state);
  void note_dispatch(TSNode call, const State& st);
  void on_pair(TSNode n);
  void on_string(TSNode n);
  Entered on_assignment(TSNode n, uint32_t state);
  Entered on_if(TSNode n, uint32_t state);
  void on_import(TSNode n, uint32_t state);
  Entered on_class(TSNode n, uint32_t state, TSNode parent);
  Entered on_function(TSNode n, uint32_t state, TSNode parent);

  void bind_target(TSNode identifier, bool constant, uint32_t state);
  void collect_all(TSNode n);
  Atom qualified(const State& st, Atom name) const;
  uint32_t push_state(const State& st);
  ScopeId new_scope(Scope scope);
  void build_tables();
  size_t text_limit() const { return open_values_ >= kFullTextDepth ? kShortTextBytes : SIZE_MAX; }

  const Syntax& s_;
  const Grammar& g_;
  const WalkInput& in_;
  FileIndex& out_;
  Arena& arena_;
  std::vector<State> states_;
  std::vector<bool> in_function_;  // per scope: a function body lies on its chain below the module
  // Per scope, as the walk finds them; turned into the scopes' tables when it is done.
  std::vector<AtomMap<Binding>> bindings_;
  std::vector<AtomMap<std::optional<FunctionId>>> local_functions_;
  AtomMap<Binding> imports_;
  std::vector<PendingCall> pending_;
  DottedMemo memo_;
  MentionCollector words_;
  DispatchCollector dispatch_;
  uint32_t open_values_ = 0;  // enclosing calls and parameter defaults
};

void Walk::run(TSNode root) {
  out_.scopes.push_back(Scope{});
  bindings_.emplace_back();
  local_functions_.emplace_back();
  in_function_.push_back(false);
  states_.push_back(State{});

  std::vector<Frame> frames;
  LwCursor c = s_.cursors.take(root);
  Entered e = enter(root, Mode::Walk, 0, TSNode{});
  if (e.rule == Rule::Leaf) {
    words_.mention_subtree(s_, c);
  } else {
    words_.mention_node(s_, root);
    push(frames, root, e);
  }
  // One cursor follows the walk: it stands on the node of the top frame before its children
  // are started, and on the last child visited afterwards. The mentions are taken on the
  // way, in document order: a node the walk enters is mentioned when entered, a subtree it
  // passes over is scanned for mentions alone, so the tree is walked once.
  while (!frames.empty()) {
    Frame& top = frames.back();
    bool moved = top.started ? lw_cursor_goto_next_sibling(&c) : lw_cursor_goto_first_child(&c);
    if (!moved) {
      Frame done = top;
      frames.pop_back();
      leave(done);
      if (done.started) lw_cursor_goto_parent(&c);
      continue;
    }
    top.started = true;
    TSNode child = lw_cursor_current_node(&c);
    if (!ts_node_is_named(child)) {
      if (ts_node_child_count(child) != 0) words_.mention_subtree(s_, c);
      continue;
    }
    Mode mode = Mode::Walk;
    uint32_t state = top.state;
    if (!child_mode(top, child, c, mode, state)) {
      if (!(top.name_unmentioned && lw_cursor_current_field_id(&c) == g_.f_name)) words_.mention_subtree(s_, c);
      continue;
    }
    TSNode parent = top.node;
    Entered ce = enter(child, mode, state, parent);
    if (ce.rule == Rule::Leaf) {
      if (!ce.mentioned) words_.mention_subtree(s_, c);
    } else {
      words_.mention_node(s_, child);
      push(frames, child, ce);
    }
  }
  s_.cursors.give(c);
  dispatch_.finish(s_, out_);
  out_.mentions = words_.finish();
  build_tables();
}

void Walk::build_tables() {
  for (size_t i = 0; i < out_.scopes.size(); ++i) {
    out_.scopes[i].bindings = AtomTable<Binding>::build(arena_, bindings_[i]);
    out_.scopes[i].local_functions = AtomTable<std::optional<FunctionId>>::build(arena_, local_functions_[i]);
  }
  out_.imports = AtomTable<Binding>::build(arena_, imports_);
}

void Walk::push(std::vector<Frame>& frames, TSNode n, const Entered& e) {
  if (e.rule == Rule::Call || e.rule == Rule::DefaultValue) ++open_values_;
  frames.push_back(Frame{n, e.state, e.aux, e.rule, false, e.name_unmentioned});
}

void Walk::leave(const Frame& f) {
  if (f.rule == Rule::DefaultValue) --open_values_;
  if (f.rule != Rule::Call) return;
  --open_values_;
  PendingCall call = std::move(pending_.back());
  pending_.pop_back();
  const State& st = states_[f.state];
  std::optional<FunctionId> body_call_of;
  if (st.body_call_set && st.body_call_start == call.start_byte && st.body_call_end == call.end_byte) {
    body_call_of = st.body_call_fn;
  }
  finish_call(std::move(call), body_call_of, out_);
}

bool Walk::child_mode(const Frame& f, TSNode child, const LwCursor& c, Mode& mode, uint32_t& state) const {
  // Most rules take every child; the field is looked up only for those that do not.
  TSFieldId field = 0;
  switch (f.rule) {
    case Rule::Leaf:
    case Rule::All:
    case Rule::Interpolations:
    case Rule::Parameters:
    case Rule::Targets:
    case Rule::ComprehensionTargets: break;
    default: field = lw_cursor_current_field_id(&c);
  }
  switch (f.rule) {
    case Rule::Leaf: return false;
    case Rule::All: return true;
    case Rule::Interpolations: return s_.is(child, g_.interpolation);
    case Rule::AttributeObject: return field == g_.f_object;
    case Rule::Assignment:
    case Rule::AssignmentConstant:
      if (field == g_.f_left) {
        mode = f.rule == Rule::AssignmentConstant ? Mode::TargetConstant : Mode::Target;
        return true;
      }
      return field == g_.f_right;
    case Rule::ForLeft:
      if (field == g_.f_left) mode = Mode::Target;
      return true;
    case Rule::ComprehensionLeft:
      if (field == g_.f_left) mode = Mode::ComprehensionTarget;
      return true;
    case Rule::KeywordValue: return field == g_.f_value;
    case Rule::Call:
      if (field == g_.f_function) {
        if (s_.is(child, g_.identifier)) return false;  // a called name is not a value use
        if (s_.is(child, g_.attribute)) mode = Mode::CalleeAttribute;
      }
      return true;
    case Rule::ClassBody:
      if (field != g_.f_body) return false;
      state = f.aux;
      return true;
    case Rule::FunctionParts:
      if (field == g_.f_parameters) {
        mode = Mode::Parameters;
        return true;
      }
      if (field != g_.f_body || f.aux == kNoState) return false;
      state = f.aux;
      return true;
    case Rule::Parameters:
      mode = Mode::DefaultParameter;
      return s_.is(child, g_.default_parameter) || s_.is(child, g_.typed_default_parameter);
    case Rule::DefaultValue: return field == g_.f_value;
    case Rule::Targets: mode = Mode::Target; return true;
    case Rule::ComprehensionTargets: mode = Mode::ComprehensionTarget; return true;
  }
  return false;
}

Entered Walk::enter(TSNode n, Mode mode, uint32_t state, TSNode parent) {
  switch (mode) {
    case Mode::Walk: return enter_walk(n, state, parent);
    case Mode::Target:
    case Mode::TargetConstant:
    case Mode::ComprehensionTarget: return enter_target(n, mode, state, parent);
    case Mode::CalleeAttribute: read_attribute(s_, n, memo_, out_); return {Rule::AttributeObject, state, 0};
    case Mode::Parameters: return {Rule::Parameters, state, 0};
    case Mode::DefaultParameter: return {Rule::DefaultValue, state, 0};
  }
  return {};
}

Entered Walk::enter_walk(TSNode n, uint32_t state, TSNode parent) {
  TSSymbol k = ts_node_symbol(n);
  const Grammar& g = g_;
  if (k == g.identifier) {
    words_.mention_value_use(s_.text_of(n), line_of(n), out_.value_uses);
    return {Rule::Leaf, state, 0, true};
  }
  if (k == g.call) return on_call(n, state);
  if (k == g.attribute) {
    std::string_view name = read_attribute(s_, n, memo_, out_);
    if (!name.empty()) words_.value_use(name, out_.value_uses);
    return {Rule::AttributeObject, state, 0};
  }
  if (k == g.string) {
    on_string(n);
    return {Rule::Interpolations, state, 0};
  }
  if (k == g.type || k == g.global_statement || k == g.nonlocal_statement) return {};
  if (k == g.pair) {
    on_pair(n);
    return {Rule::All, state, 0};
  }
  if (k == g.assignment || k == g.augmented_assignment) return on_assignment(n, state);
  if (k == g.if_statement) return on_if(n, state);
  if (k == g.for_statement) return {Rule::ForLeft, state, 0};
  if (k == g.for_in_clause) {
    // A comprehension's loop variable is local to the comprehension: at module level it is
    // not a module-level name.
    return {states_[state].module_level ? Rule::ComprehensionLeft : Rule::ForLeft, state, 0};
  }
  if (k == g.import_statement || k == g.import_from_statement || k == g.future_import_statement) {
    // Imported names are bindings: nothing inside an import is walked.
    on_import(n, state);
    return {};
  }
  if (k == g.class_definition) return on_class(n, state, parent);
  if (k == g.function_definition) return on_function(n, state, parent);
  if (k == g.keyword_argument) return {Rule::KeywordValue, state, 0};
  return {Rule::All, state, 0};
}

Entered Walk::enter_target(TSNode n, Mode mode, uint32_t state, TSNode parent) {
  TSSymbol k = ts_node_symbol(n);
  const Grammar& g = g_;
  if (k == g.list || k == g.tuple || k == g.pattern_list || k == g.list_pattern || k == g.tuple_pattern ||
      k == g.list_splat_pattern || k == g.parenthesized_expression) {
    return {mode == Mode::ComprehensionTarget ? Rule::ComprehensionTargets : Rule::Targets, state, 0};
  }
  if (k == g.identifier) {
    if (mode != Mode::ComprehensionTarget) bind_target(n, mode == Mode::TargetConstant, state);
    return {};
  }
  return enter_walk(n, state, parent);
}

Entered Walk::on_call(TSNode n, uint32_t state) {
  const State& st = states_[state];
  pending_.push_back(begin_call(s_, n, out_.scopes[st.scope], st.scope, st.main_guard, text_limit(), out_));
  note_dispatch(n, st);
  return {Rule::Call, state, static_cast<uint32_t>(pending_.size() - 1)};
}

// A getattr, hasattr or setattr call may look its member up by a built name.
void Walk::note_dispatch(TSNode call, const State& st) {
  const auto* plain = std::get_if<callee::Plain>(&pending_.back().site.callee);
  if (plain == nullptr || !(plain->name == "getattr" || plain->name == "hasattr" || plain->name == "setattr")) return;
  dispatch_.on_reflection_call(s_, call, out_.scopes[st.scope], st.scope, out_);
}

void Walk::on_pair(TSNode n) {
  TSNode value = s_.field(n, g_.f_value);
  if (!(s_.is(value, g_.lambda) || s_.is(value, g_.attribute) || s_.is(value, g_.identifier))) return;
  auto key = string_value(s_, s_.field(n, g_.f_key));
  if (key && is_identifier(*key)) out_.string_names.push_back(arena_.intern(*key));
}

void Walk::on_string(TSNode n) {
  if (!in_.is_test) return;
  auto value = string_value(s_, n);
  if (!value || value->empty() || (*value)[0] != '_' || starts_with(*value, "__")) return;
  if (is_identifier(*value)) out_.test_private_names.push_back(arena_.intern(*value));
}

Entered Walk::on_assignment(TSNode n, uint32_t state) {
  TSNode left = s_.field(n, g_.f_left);
  TSNode right = s_.field(n, g_.f_right);
  bool has_right = !ts_node_is_null(right);
  if (states_[state].module_level && has_right && !ts_node_is_null(left) && s_.text_of(left) == "__all__") {
    out_.declares_all = true;
    collect_all(right);
  }
  bool plain_name = s_.is(left, g_.identifier) && s_.is(n, g_.assignment) && has_right;
  if (plain_name) dispatch_.on_assignment(s_, left, right, states_[state].scope);
  bool constant = plain_name && canonical_literal(s_, right).has_value();
  return {constant ? Rule::AssignmentConstant : Rule::Assignment, state, 0};
}

Entered Walk::on_if(TSNode n, uint32_t state) {
  if (!states_[state].module_level) return {Rule::All, state, 0};
  std::string_view cond = s_.text_of(s_.field(n, g_.f_condition));
  if (cond.find("__name__") == std::string_view::npos || cond.find("__main__") == std::string_view::npos) {
    return {Rule::All, state, 0};
  }
  State guarded = states_[state];
  guarded.main_guard = true;
  return {Rule::All, push_state(guarded), 0};
}

void Walk::on_import(TSNode n, uint32_t state) {
  ImportStatement imported = read_import(s_, n, in_.package);
  ScopeId scope = states_[state].scope;
  if (imported.star) out_.has_star_import = true;
  if (imported.star_module && scope == 0) out_.star_imports.push_back(*imported.star_module);
  for (auto& b : imported.bindings) {
    // Module-level imports are kept apart from the bindings of bodies.
    auto& map = scope == 0 ? imports_ : bindings_[scope];
    map.insert_or_assign(b.name, b.binding);
  }
}

void Walk::bind_target(TSNode identifier, bool constant, uint32_t state) {
  const State& st = states_[state];
  Atom name = arena_.intern(s_.text_of(identifier));
  if (st.module_level) {
    out_.top_level.push_back(TopLevelName{name, constant ? TopLevelKind::Constant : TopLevelKind::Variable, 0});
  } else {
    bindings_[st.scope].insert_or_assign(name, binding::Local{});
  }
}

void Walk::collect_all(TSNode n) {
  preorder(s_, n, [&](TSNode node) {
    if (!ts_node_is_named(node)) return false;
    if (!s_.is(node, g_.string)) return true;
    auto value = string_value(s_, node);
    if (!value) return true;  // an f-string: look inside
    if (is_identifier(*value)) out_.all_names.push_back(arena_.intern(*value));
    return false;
  });
}

Atom Walk::qualified(const State& st, Atom name) const {
  const Atom* prefix = nullptr;
  if (st.owner == State::Owner::Class) prefix = &out_.classes[st.owner_id].qualified_name;
  if (st.owner == State::Owner::Function) prefix = &out_.functions[st.owner_id].qualified_name;
  if (!prefix) return name;
  std::string q(prefix->view());
  q += '.';
  q += name.view();
  return arena_.intern(q);
}

uint32_t Walk::push_state(const State& st) {
  states_.push_back(st);
  return static_cast<uint32_t>(states_.size() - 1);
}

ScopeId Walk::new_scope(Scope scope) {
  bool function_body = scope.kind == ScopeKind::Function;
  in_function_.push_back(function_body || in_function_[scope.parent]);
  bindings_.emplace_back();
  local_functions_.emplace_back();
  out_.scopes.push_back(std::move(scope));
  return static_cast<ScopeId>(out_.scopes.size() - 1);
}

Entered Walk::on_class(TSNode n, uint32_t state, TSNode parent) {
  TSNode name = s_.field(n, g_.f_name);
  if (ts_node_is_null(name)) return {};
  const State st = states_[state];
  ClassDef cd;
  cd.name = arena_.intern(s_.text_of(name));
  cd.qualified_name = qualified(st, cd.name);

  read_class_header(s_, n, cd);
  cd.line = line_of(n);
  cd.keep = keep_mark(s_, n, s_.is(parent, g_.decorated_definition) ? parent : TSNode{});
  cd.top_level = st.module_level;

  ClassId id = static_cast<ClassId>(out_.classes.size());
  Atom class_name = cd.name;
  out_.classes.push_back(std::move(cd));
  if (st.module_level) {
    out_.top_level.push_back(TopLevelName{class_name, TopLevelKind::Class, id});
  } else {
    bindings_[st.scope].insert_or_assign(class_name, binding::Local{});
  }
  if (ts_node_is_null(s_.field(n, g_.f_body))) return {};

  Scope scope;
  scope.kind = ScopeKind::Class;
  scope.class_id = id;
  scope.parent = st.scope;
  State inner;
  inner.scope = new_scope(std::move(scope));
  inner.module_level = false;
  inner.main_guard = st.main_guard;
  inner.owner = State::Owner::Class;
  inner.owner_id = id;
  return {Rule::ClassBody, state, push_state(inner), false, true};
}

Entered Walk::on_function(TSNode n, uint32_t state, TSNode parent) {
  TSNode name = s_.field(n, g_.f_name);
  if (ts_node_is_null(name)) return {};
  const State st = states_[state];
  FunctionDef fd;
  fd.name = arena_.intern(s_.text_of(name));
  fd.qualified_name = qualified(st, fd.name);

  TSNode decorated = s_.is(parent, g_.decorated_definition) ? parent : TSNode{};
  Decorators decorators = read_decorators(s_, decorated);
  fd.decorators = List<Atom>::keep(arena_, decorators.listed);
  fd.abstract = decorators.abstract;

  const Scope& current = out_.scopes[st.scope];
  bool method = current.kind == ScopeKind::Class;
  if (method) {
    fd.class_id = current.class_id;
    fd.method_kind = decorators.static_method  ? MethodKind::StaticMethod
                     : decorators.class_method ? MethodKind::ClassMethod
                                               : MethodKind::Instance;
  }
  fd.params = List<Param>::keep(arena_, read_parameters(s_, s_.field(n, g_.f_parameters), text_limit(), fd.any_param));
  TSNode returns = s_.field(n, g_.f_return_type);
  fd.returns_bool = !ts_node_is_null(returns) && s_.text_of(returns) == "bool";

  State inner;
  inner.module_level = false;
  inner.main_guard = st.main_guard;
  inner.owner = State::Owner::Function;
  TSNode body = s_.field(n, g_.f_body);
  if (!ts_node_is_null(body)) {
    BodyShape shape = read_body_shape(s_, body);
    fd.one_liner = shape.one_liner;
    if (!ts_node_is_null(shape.single_call)) {
      // Recorded when the walk meets the call, which then fills body_call.
      inner.body_call_set = true;
      inner.body_call_start = ts_node_start_byte(shape.single_call);
      inner.body_call_end = ts_node_end_byte(shape.single_call);
    }
  }

  fd.is_async = s_.text_of(ts_node_child(n, 0)) == "async";
  fd.line = line_of(n);
  fd.end_line = end_line_of(n);
  fd.keep = keep_mark(s_, n, decorated);
  fd.nested = in_function_[st.scope];

  FunctionId id = static_cast<FunctionId>(out_.functions.size());
  inner.owner_id = id;
  inner.body_call_fn = id;
  if (st.module_level) {
    out_.top_level.push_back(TopLevelName{fd.name, TopLevelKind::Function, id});
  } else if (!method) {
    auto [slot, inserted] = local_functions_[st.scope].try_emplace(fd.name, id);
    if (!inserted) slot->second = std::nullopt;  // defined twice: ambiguous
  }
  out_.functions.push_back(std::move(fd));
  if (ts_node_is_null(body)) return {Rule::FunctionParts, state, kNoState, false, !method};

  const FunctionDef& def = out_.functions.back();
  Scope scope;
  scope.kind = ScopeKind::Function;
  scope.parent = st.scope;
  if (method) {
    scope.method_class = *def.class_id;
    if (def.method_kind != MethodKind::StaticMethod && !def.params.empty()) scope.self_name = def.params.front().name;
  }
  inner.scope = new_scope(std::move(scope));
  for (const auto& p : def.params) bindings_[inner.scope].insert_or_assign(p.name, binding::Local{});
  return {Rule::FunctionParts, state, push_state(inner), false, !method};
}

}  // namespace

void walk_definitions(const Syntax& s, TSNode root, const WalkInput& in, FileIndex& out) { Walk(s, in, out).run(root); }

}  // namespace lw

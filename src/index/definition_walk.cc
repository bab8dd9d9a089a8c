// The definition walk is a visitor over the syntax tree, run from a stack of its own.
//
// Why a stack of its own: a file of 100000 nested brackets is valid input, and a walk that
// recursed once per level would overflow the call stack on it. Here the depth of the tree
// costs one heap frame per entered node (the hostile-repository test runs such a file).
//
// How it reads: each kind of node has a handler (the table `kByKind` below), which records what
// the node says and returns the rule for its children. A rule (the `rule::` table) picks, for
// each named child, whether it is entered and by which handler: mostly by its kind, but an
// assignment enters its left side as a target, a call its callee as a callee, and so on. A rule
// may also name what is done when the node is left; a call is recorded there, once its
// arguments are walked. A child that no rule picks is passed over.
//
// Balance: what a handler opens, its rule's leave closes (the pending call, the count of
// enclosing calls and defaults). A handler that opens something always returns its rule, so
// its node becomes a frame, and every frame is left exactly once.
//
// Order: records are appended as the walk enters nodes, in document order, except calls, which
// are appended when left (so the calls nested in a call's arguments come first). Ids are
// positions in those lists and later stages rely on them: a change here must keep the order.
//
// Guards: a static_assert gives every kind's handler a function; tests/index/node_handlers_test.cc
// holds the kind table to the grammar's names; the definition-walk and standard-library tests
// hold what is recorded, and in which order.
#include "index/definition_walk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"
#include "index/call_site.h"
#include "index/definitions.h"
#include "index/dispatch.h"
#include "index/imports.h"
#include "index/markers.h"
#include "index/mentions.h"
#include "index/node_handlers.h"
#include "index/value.h"

namespace lw {
namespace {

// Argument values nested in more enclosing calls than this keep a shortened text. With full
// texts, a chain of nested calls would keep one copy of the rest of the chain per level.
constexpr uint32_t kFullTextDepth = 32;
constexpr size_t kShortTextBytes = 64;

using StateId = uint32_t;  // a position in Walk::states_

// A function whose body is a single call, and that call's span: the call, once recorded, is
// that function's body call.
struct BodyCall {
  uint32_t start_byte = 0, end_byte = 0;
  FunctionId function = 0;
  bool is(uint32_t start, uint32_t end) const { return start == start_byte && end == end_byte; }
};

// What the walk knows about the place it is in.
struct State {
  ScopeId scope = 0;
  bool module_level = true;
  bool main_guard = false;
  // The innermost enclosing definition, whose qualified name prefixes the names defined in it.
  Owner owner;
  std::optional<BodyCall> body_call;  // set in the body of a function whose body is a single call
};

class Walk;
struct ChildRule;

// What entering a node decided.
struct Entered {
  const ChildRule* children = nullptr;  // how its children are visited; none: a leaf
  StateId state = 0;                    // the state its children are walked in
  // A class or function: the state its body is walked in; none when there is no body to walk.
  std::optional<StateId> body_state = std::nullopt;
  bool mentioned = false;  // a leaf whose mention is already taken
  // The definition's name is no mention of that word: a class or a function outside a class
  // body would otherwise keep alive, or be cited for, every namesake elsewhere.
  bool name_unmentioned = false;
};

// A node whose children are being visited.
struct Frame {
  TSNode node;
  Entered entered;
  bool started = false;  // the cursor has gone down to its children
};

// The node a handler enters, its parent, and the state of the walk there.
struct At {
  TSNode node;
  TSNode parent;
  StateId state;
};

// A handler records what a node says and decides how its children are visited.
using Handler = Entered (Walk::*)(const At& at);

// A child to enter: by which handler, in which state. No handler: the child is passed over.
struct Next {
  Handler handler = nullptr;
  StateId state = 0;
};

// Which named children of an entered node are entered, and how; and what is done when the node
// is left (counted calls and defaults are closed there).
struct ChildRule {
  Next (Walk::*pick)(const Frame& parent, TSNode child, TSFieldId field) const;
  bool reads_field;  // `pick` looks at the child's field; 0 is passed to those that do not
  void (Walk::*leave)(const Frame& done) = nullptr;
};

class Walk {
 public:
  Walk(const Syntax& s, const WalkInput& in, FileIndex& out)
      : s_(s), g_(s.g), kinds_(NodeHandlers::get()), in_(in), out_(out), arena_(s.arena), words_(s.arena) {}
  void run(TSNode root);

  // Handlers of nodes entered by their kind (the table kByKind).
  Entered by_kind(const At& at);
  Entered on_other(const At& at);
  Entered on_name(const At& at);
  Entered on_call(const At& at);
  Entered on_attribute(const At& at);
  Entered on_string(const At& at);
  Entered on_opaque(const At& at);
  Entered on_pair(const At& at);
  Entered on_assignment(const At& at);
  Entered on_if(const At& at);
  Entered on_for(const At& at);
  Entered on_for_in_clause(const At& at);
  Entered on_import(const At& at);
  Entered on_class(const At& at);
  Entered on_function(const At& at);
  Entered on_keyword_argument(const At& at);

  // Handlers a parent's rule chooses for a child in a place with a meaning of its own.
  Entered as_target(const At& at);
  Entered as_constant_target(const At& at);
  Entered as_comprehension_target(const At& at);
  Entered as_callee(const At& at);
  Entered as_parameters(const At& at);
  Entered as_default_parameter(const At& at);

  // The child rules' picks (the table rule::).
  Next pick_all(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_interpolations(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_object(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_value(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_assignment(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_constant_assignment(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_loop(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_comprehension_loop(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_call(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_class_parts(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_function_parts(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_defaults(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_targets(const Frame& f, TSNode child, TSFieldId field) const;
  Next pick_comprehension_targets(const Frame& f, TSNode child, TSFieldId field) const;

  // What is done when a node is left.
  void leave_call(const Frame& done);
  void leave_default_parameter(const Frame& done);

 private:
  // What a target's names are bound as.
  enum class Binds : uint8_t { Variable, Constant, Nothing };

  void enter(const At& at, Handler handler);
  void visit_child();
  void leave();

  Entered handle(NodeHandler kind, const At& at);
  Entered target(const At& at, Binds binds);
  void note_dispatch(TSNode call, const State& st);
  void bind_target(TSNode identifier, bool constant, StateId state);
  void collect_all(TSNode n);
  StateId push_state(const State& st);
  ScopeId new_scope(const Scope& scope);
  void build_tables();
  size_t text_limit() const { return open_values_ >= kFullTextDepth ? kShortTextBytes : SIZE_MAX; }

  const Syntax& s_;
  const Grammar& g_;
  const NodeHandlers& kinds_;
  const WalkInput& in_;
  FileIndex& out_;
  Arena& arena_;
  std::vector<Frame> frames_;  // the entered nodes from the root down to the cursor's parent
  LwCursor cursor_{};
  std::vector<State> states_;
  std::vector<bool> in_function_;  // per scope: a function body lies on its chain below the module
  // Per scope, as the walk finds them; turned into the scopes' tables when it is done.
  std::vector<AtomMap<Binding>> bindings_;
  std::vector<AtomMap<std::optional<FunctionId>>> local_functions_;
  AtomMap<Binding> imports_;
  std::vector<PendingCall> pending_;  // the calls entered and not yet left, innermost last
  DottedMemo memo_;
  MentionCollector words_;
  DispatchCollector dispatch_;
  uint32_t open_values_ = 0;  // enclosing calls and parameter defaults
};

// The handler of each kind of node, for nodes entered by their kind, and which kinds were given
// one. (Whether each kind was set is kept beside the table: comparing member pointers is not a
// constant expression under the sanitizers' instrumentation.)
struct KindTable {
  std::array<Handler, kNodeHandlerCount> handlers{};
  std::array<bool, kNodeHandlerCount> set{};
};
constexpr KindTable kKinds = [] {
  KindTable table;
  auto set = [&table](NodeHandler kind, Handler handler) {
    table.handlers.at(static_cast<size_t>(kind)) = handler;
    table.set.at(static_cast<size_t>(kind)) = true;
  };
  set(NodeHandler::Other, &Walk::on_other);
  set(NodeHandler::Group, &Walk::on_other);  // a tuple or list as a value
  set(NodeHandler::Name, &Walk::on_name);
  set(NodeHandler::Call, &Walk::on_call);
  set(NodeHandler::Attribute, &Walk::on_attribute);
  set(NodeHandler::String, &Walk::on_string);
  set(NodeHandler::Opaque, &Walk::on_opaque);
  set(NodeHandler::Pair, &Walk::on_pair);
  set(NodeHandler::Assignment, &Walk::on_assignment);
  set(NodeHandler::If, &Walk::on_if);
  set(NodeHandler::For, &Walk::on_for);
  set(NodeHandler::ForInClause, &Walk::on_for_in_clause);
  set(NodeHandler::Import, &Walk::on_import);
  set(NodeHandler::Class, &Walk::on_class);
  set(NodeHandler::Function, &Walk::on_function);
  set(NodeHandler::KeywordArgument, &Walk::on_keyword_argument);
  return table;
}();
constexpr const std::array<Handler, kNodeHandlerCount>& kByKind = kKinds.handlers;
static_assert(std::all_of(kKinds.set.begin(), kKinds.set.end(), [](bool set) { return set; }),
              "every node handler has a function");

// The child rules, named for the nodes they are the rules of.
namespace rule {
constexpr ChildRule kAll{&Walk::pick_all, false};
constexpr ChildRule kString{&Walk::pick_interpolations, false};
constexpr ChildRule kAttribute{&Walk::pick_object, true};
constexpr ChildRule kAssignment{&Walk::pick_assignment, true};
constexpr ChildRule kConstantAssignment{&Walk::pick_constant_assignment, true};  // `name = <literal>`
constexpr ChildRule kLoop{&Walk::pick_loop, true};
// A comprehension's loop at module level: its variable is local to the comprehension, no
// module-level name.
constexpr ChildRule kComprehensionLoop{&Walk::pick_comprehension_loop, true};
constexpr ChildRule kKeywordArgument{&Walk::pick_value, true};
constexpr ChildRule kCall{&Walk::pick_call, true, &Walk::leave_call};
constexpr ChildRule kClass{&Walk::pick_class_parts, true};
constexpr ChildRule kFunction{&Walk::pick_function_parts, true};
constexpr ChildRule kParameters{&Walk::pick_defaults, false};
constexpr ChildRule kDefaultParameter{&Walk::pick_value, true, &Walk::leave_default_parameter};
constexpr ChildRule kTargets{&Walk::pick_targets, false};
constexpr ChildRule kComprehensionTargets{&Walk::pick_comprehension_targets, false};
}  // namespace rule

// The iterative core. One cursor follows the walk: it stands on the node of the top frame
// before that frame's children are started, and on the child last visited afterwards. The
// mentions are taken on the way, in document order: a node the walk enters is mentioned when
// entered, a subtree it passes over is scanned for mentions alone, so the tree is read once.
void Walk::run(TSNode root) {
  out_.scopes.emplace_back();
  bindings_.emplace_back();
  local_functions_.emplace_back();
  in_function_.push_back(false);
  states_.emplace_back();

  cursor_ = s_.cursors.take(root);
  enter(At{root, TSNode{}, 0}, &Walk::by_kind);
  while (!frames_.empty()) {
    Frame& top = frames_.back();
    bool moved = top.started ? lw_cursor_goto_next_sibling(&cursor_) : lw_cursor_goto_first_child(&cursor_);
    if (!moved) {
      leave();
      continue;
    }
    top.started = true;
    visit_child();
  }
  s_.cursors.give(cursor_);
  dispatch_.finish(s_, out_);
  out_.mentions = words_.finish(in_.is_test, out_.functions);
  build_tables();
}

// Enters the node the cursor stands on with `handler`. A node with a rule for its children
// becomes the top frame; a leaf is done at once.
void Walk::enter(const At& at, Handler handler) {
  Entered e = (this->*handler)(at);
  if (e.children == nullptr) {
    if (!e.mentioned) words_.mention_subtree(s_, cursor_);
    return;
  }
  words_.mention_node(s_, at.node);
  frames_.push_back(Frame{at.node, e});
}

// The cursor stands on a child of the top frame's node: enters it if the frame's rule picks it.
void Walk::visit_child() {
  const Frame& top = frames_.back();
  TSNode child = lw_cursor_current_node(&cursor_);
  if (!ts_node_is_named(child)) {
    if (ts_node_child_count(child) != 0) words_.mention_subtree(s_, cursor_);
    return;
  }
  const ChildRule& rule = *top.entered.children;
  TSFieldId field = rule.reads_field ? lw_cursor_current_field_id(&cursor_) : 0;
  Next next = (this->*rule.pick)(top, child, field);
  if (next.handler == nullptr) {
    bool unmentioned = top.entered.name_unmentioned && lw_cursor_current_field_id(&cursor_) == g_.f_name;
    if (!unmentioned) words_.mention_subtree(s_, cursor_);
    return;
  }
  enter(At{child, top.node, next.state}, next.handler);  // `top` is not used after the push
}

// The top frame's children are done: pops it and puts the cursor back on its node.
void Walk::leave() {
  Frame done = frames_.back();
  frames_.pop_back();
  if (done.entered.children->leave != nullptr) (this->*done.entered.children->leave)(done);
  if (done.started) lw_cursor_goto_parent(&cursor_);
}

void Walk::build_tables() {
  std::vector<AtomTable<Binding>::Entry> imported;
  std::vector<Atom> locals;
  for (size_t i = 0; i < out_.scopes.size(); ++i) {
    imported.clear();
    locals.clear();
    for (const auto& [name, binding] : bindings_[i]) {
      if (std::holds_alternative<binding::Local>(binding)) {
        locals.push_back(name);
      } else {
        imported.push_back({name, binding});
      }
    }
    std::sort(locals.begin(), locals.end());
    out_.scopes[i].tables =
        keep_scope_tables(arena_, AtomTable<std::optional<FunctionId>>::build(arena_, local_functions_[i]),
                          AtomTable<Binding>::build(arena_, std::span<const AtomTable<Binding>::Entry>(imported)));
    out_.scopes[i].locals = List<Atom>::keep(arena_, locals);
  }
  out_.imports = AtomTable<Binding>::build(arena_, imports_);
}

// --- Picks: which children a rule enters, and how. ---

Next Walk::pick_all(const Frame& f, TSNode /*child*/, TSFieldId /*field*/) const {
  return {&Walk::by_kind, f.entered.state};
}

Next Walk::pick_interpolations(const Frame& f, TSNode child, TSFieldId /*field*/) const {
  if (!s_.is(child, g_.interpolation)) return {};
  return {&Walk::by_kind, f.entered.state};
}

Next Walk::pick_object(const Frame& f, TSNode /*child*/, TSFieldId field) const {
  if (field != g_.f_object) return {};
  return {&Walk::by_kind, f.entered.state};
}

Next Walk::pick_value(const Frame& f, TSNode /*child*/, TSFieldId field) const {
  if (field != g_.f_value) return {};
  return {&Walk::by_kind, f.entered.state};
}

Next Walk::pick_assignment(const Frame& f, TSNode /*child*/, TSFieldId field) const {
  if (field == g_.f_left) return {&Walk::as_target, f.entered.state};
  if (field == g_.f_right) return {&Walk::by_kind, f.entered.state};
  return {};
}

Next Walk::pick_constant_assignment(const Frame& f, TSNode /*child*/, TSFieldId field) const {
  if (field == g_.f_left) return {&Walk::as_constant_target, f.entered.state};
  if (field == g_.f_right) return {&Walk::by_kind, f.entered.state};
  return {};
}

Next Walk::pick_loop(const Frame& f, TSNode /*child*/, TSFieldId field) const {
  return {field == g_.f_left ? &Walk::as_target : &Walk::by_kind, f.entered.state};
}

Next Walk::pick_comprehension_loop(const Frame& f, TSNode /*child*/, TSFieldId field) const {
  return {field == g_.f_left ? &Walk::as_comprehension_target : &Walk::by_kind, f.entered.state};
}

Next Walk::pick_call(const Frame& f, TSNode child, TSFieldId field) const {
  if (field == g_.f_function) {
    if (s_.is(child, g_.identifier)) return {};  // a called name is not a value use
    if (s_.is(child, g_.attribute)) return {&Walk::as_callee, f.entered.state};
  }
  return {&Walk::by_kind, f.entered.state};
}

// A class's decorators, name and bases are passed over; its body is walked in its own scope.
Next Walk::pick_class_parts(const Frame& f, TSNode /*child*/, TSFieldId field) const {
  if (field != g_.f_body || !f.entered.body_state) return {};
  return {&Walk::by_kind, *f.entered.body_state};
}

// A function's parameter defaults are walked where it is defined, its body in its own scope.
Next Walk::pick_function_parts(const Frame& f, TSNode /*child*/, TSFieldId field) const {
  if (field == g_.f_parameters) return {&Walk::as_parameters, f.entered.state};
  if (field != g_.f_body || !f.entered.body_state) return {};
  return {&Walk::by_kind, *f.entered.body_state};
}

Next Walk::pick_defaults(const Frame& f, TSNode child, TSFieldId /*field*/) const {
  if (!(s_.is(child, g_.default_parameter) || s_.is(child, g_.typed_default_parameter))) return {};
  return {&Walk::as_default_parameter, f.entered.state};
}

Next Walk::pick_targets(const Frame& f, TSNode /*child*/, TSFieldId /*field*/) const {
  return {&Walk::as_target, f.entered.state};
}

Next Walk::pick_comprehension_targets(const Frame& f, TSNode /*child*/, TSFieldId /*field*/) const {
  return {&Walk::as_comprehension_target, f.entered.state};
}

// --- Handlers of nodes entered by their kind. ---

Entered Walk::by_kind(const At& at) { return handle(kinds_.of(ts_node_symbol(at.node)), at); }

Entered Walk::handle(NodeHandler kind, const At& at) { return (this->*kByKind[static_cast<size_t>(kind)])(at); }

Entered Walk::on_other(const At& at) { return {&rule::kAll, at.state}; }

Entered Walk::on_name(const At& at) {
  words_.mention_value_use(s_.text_of(at.node), line_of(at.node), out_.value_uses);
  return {nullptr, at.state, std::nullopt, true};
}

// The call is recorded when left (leave_call), after the calls in its arguments.
Entered Walk::on_call(const At& at) {
  const State& st = states_[at.state];
  // The arguments of a function's whole-body call are shown when it is reported as a wrapper;
  // no other call's arguments are shown unless they are literals or names.
  const bool body = st.body_call && st.body_call->is(ts_node_start_byte(at.node), ts_node_end_byte(at.node));
  const OtherText other = body ? OtherText::Keep : OtherText::Drop;
  pending_.push_back(
      begin_call(s_, at.node, out_.scopes[st.scope], st.scope, st.main_guard, text_limit(), other, out_));
  note_dispatch(at.node, st);
  ++open_values_;  // after begin_call: the call's own texts are cut by the calls around it
  return {&rule::kCall, at.state};
}

void Walk::leave_call(const Frame& done) {
  --open_values_;
  PendingCall call = std::move(pending_.back());
  pending_.pop_back();
  const std::optional<BodyCall>& body_call = states_[done.entered.state].body_call;
  std::optional<FunctionId> body_call_of;
  if (body_call && body_call->is(call.start_byte, call.end_byte)) body_call_of = body_call->function;
  finish_call(std::move(call), body_call_of, out_);
}

// A getattr, hasattr or setattr call may look its member up by a built name.
void Walk::note_dispatch(TSNode call, const State& st) {
  const auto* plain = std::get_if<callee::Plain>(&pending_.back().site.callee);
  if (plain == nullptr || !(plain->name == "getattr" || plain->name == "hasattr" || plain->name == "setattr")) return;
  dispatch_.on_reflection_call(s_, call, out_.scopes[st.scope], st.scope, out_);
}

Entered Walk::on_attribute(const At& at) {
  std::string_view name = read_attribute(s_, at.node, memo_, out_);
  if (!name.empty()) words_.value_use(name, out_.value_uses);
  return {&rule::kAttribute, at.state};
}

Entered Walk::on_string(const At& at) {
  if (!in_.is_test) return {&rule::kString, at.state};
  auto value = string_value(s_, at.node);
  if (value && !value->empty() && (*value)[0] == '_' && !starts_with(*value, "__") && is_identifier(*value)) {
    out_.test_private_names.push_back(arena_.intern(*value));
  }
  return {&rule::kString, at.state};
}

Entered Walk::on_opaque(const At& /*at*/) { return {}; }

Entered Walk::on_pair(const At& at) {
  TSNode value = s_.field(at.node, g_.f_value);
  if (s_.is(value, g_.lambda) || s_.is(value, g_.attribute) || s_.is(value, g_.identifier)) {
    auto key = string_value(s_, s_.field(at.node, g_.f_key));
    if (key && is_identifier(*key)) out_.string_names.push_back(arena_.intern(*key));
  }
  return {&rule::kAll, at.state};
}

Entered Walk::on_assignment(const At& at) {
  TSNode left = s_.field(at.node, g_.f_left);
  TSNode right = s_.field(at.node, g_.f_right);
  bool has_right = !ts_node_is_null(right);
  const State& st = states_[at.state];
  if (st.module_level && has_right && !ts_node_is_null(left) && s_.text_of(left) == "__all__") {
    out_.declares_all = true;
    collect_all(right);
  }
  bool plain_name = s_.is(left, g_.identifier) && s_.is(at.node, g_.assignment) && has_right;
  if (plain_name) dispatch_.on_assignment(s_, left, right, st.scope);
  bool constant = plain_name && canonical_literal(s_, right).has_value();
  return {constant ? &rule::kConstantAssignment : &rule::kAssignment, at.state};
}

// A module-level `if __name__ == "__main__":` walks its branches in a state that knows it.
Entered Walk::on_if(const At& at) {
  if (!states_[at.state].module_level) return {&rule::kAll, at.state};
  std::string_view cond = s_.text_of(s_.field(at.node, g_.f_condition));
  if (cond.find("__name__") == std::string_view::npos || cond.find("__main__") == std::string_view::npos) {
    return {&rule::kAll, at.state};
  }
  State guarded = states_[at.state];
  guarded.main_guard = true;
  return {&rule::kAll, push_state(guarded)};
}

Entered Walk::on_for(const At& at) { return {&rule::kLoop, at.state}; }

// A comprehension's loop variable is local to the comprehension: at module level it is not a
// module-level name.
Entered Walk::on_for_in_clause(const At& at) {
  return {states_[at.state].module_level ? &rule::kComprehensionLoop : &rule::kLoop, at.state};
}

// Imported names are bindings: nothing inside an import is walked.
Entered Walk::on_import(const At& at) {
  ImportStatement imported = read_import(s_, at.node, in_.package);
  ScopeId scope = states_[at.state].scope;
  if (imported.star) out_.has_star_import = true;
  if (imported.star_module && scope == 0) out_.star_imports.push_back(*imported.star_module);
  for (auto& b : imported.bindings) {
    // Module-level imports are kept apart from the bindings of bodies.
    auto& map = scope == 0 ? imports_ : bindings_[scope];
    map.insert_or_assign(b.name, b.binding);
  }
  return {};
}

Entered Walk::on_keyword_argument(const At& at) { return {&rule::kKeywordArgument, at.state}; }

Entered Walk::on_class(const At& at) {
  TSNode n = at.node;
  TSNode name = s_.field(n, g_.f_name);
  if (ts_node_is_null(name)) return {};
  const State st = states_[at.state];
  ClassDef cd;
  cd.name = arena_.intern(s_.text_of(name));
  cd.owner = st.owner;

  read_class_header(s_, n, cd);
  cd.line = line_of(n);
  cd.keep = keep_mark(s_, n, s_.is(at.parent, g_.decorated_definition) ? at.parent : TSNode{});
  cd.top_level = st.module_level;

  ClassId id = static_cast<ClassId>(out_.classes.size());
  out_.classes.push_back(cd);
  if (st.module_level) {
    out_.top_level.push_back(TopLevelName{cd.name, TopLevelKind::Class, id});
  } else {
    bindings_[st.scope].insert_or_assign(cd.name, binding::Local{});
  }
  if (ts_node_is_null(s_.field(n, g_.f_body))) return {};

  Scope scope;
  scope.kind = ScopeKind::Class;
  scope.class_id = id;
  scope.parent = st.scope;
  State inner;
  inner.scope = new_scope(scope);
  inner.module_level = false;
  inner.main_guard = st.main_guard;
  inner.owner = Owner{Owner::Kind::Class, id};
  return {&rule::kClass, at.state, push_state(inner), false, true};
}

Entered Walk::on_function(const At& at) {
  TSNode n = at.node;
  TSNode name = s_.field(n, g_.f_name);
  if (ts_node_is_null(name)) return {};
  const State st = states_[at.state];
  FunctionDef fd;
  fd.name = arena_.intern(s_.text_of(name));
  fd.owner = st.owner;

  TSNode decorated = s_.is(at.parent, g_.decorated_definition) ? at.parent : TSNode{};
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
  fd.params = keep_params(arena_, read_parameters(s_, s_.field(n, g_.f_parameters), text_limit(), fd.any_param));
  TSNode returns = s_.field(n, g_.f_return_type);
  fd.returns_bool = !ts_node_is_null(returns) && s_.text_of(returns) == "bool";

  FunctionId id = static_cast<FunctionId>(out_.functions.size());
  State inner;
  inner.module_level = false;
  inner.main_guard = st.main_guard;
  inner.owner = Owner{Owner::Kind::Function, id};
  TSNode body = s_.field(n, g_.f_body);
  if (!ts_node_is_null(body)) {
    BodyShape shape = read_body_shape(s_, body);
    fd.one_liner = shape.one_liner;
    if (!ts_node_is_null(shape.single_call)) {
      // Recorded when the walk leaves the call, which then fills body_call.
      inner.body_call = BodyCall{ts_node_start_byte(shape.single_call), ts_node_end_byte(shape.single_call), id};
    }
  }

  fd.is_async = s_.text_of(ts_node_child(n, 0)) == "async";
  fd.line = line_of(n);
  fd.end_line = end_line_of(n);
  fd.keep = keep_mark(s_, n, decorated);
  fd.nested = in_function_[st.scope];

  if (st.module_level) {
    out_.top_level.push_back(TopLevelName{fd.name, TopLevelKind::Function, id});
  } else if (!method) {
    auto [slot, inserted] = local_functions_[st.scope].try_emplace(fd.name, id);
    if (!inserted) slot->second = std::nullopt;  // defined twice: ambiguous
  }
  out_.functions.push_back(fd);
  if (ts_node_is_null(body)) return {&rule::kFunction, at.state, std::nullopt, false, !method};

  const FunctionDef& def = out_.functions.back();
  Scope scope;
  scope.kind = ScopeKind::Function;
  scope.parent = st.scope;
  if (method) {
    scope.method_class = *def.class_id;
    if (def.method_kind != MethodKind::StaticMethod && !def.params.empty()) scope.self_name = def.params.front().name;
  }
  inner.scope = new_scope(scope);
  for (const auto& p : def.params) bindings_[inner.scope].insert_or_assign(p.name, binding::Local{});
  return {&rule::kFunction, at.state, push_state(inner), false, !method};
}

// --- Handlers a parent chooses for a child. ---

Entered Walk::as_target(const At& at) { return target(at, Binds::Variable); }
Entered Walk::as_constant_target(const At& at) { return target(at, Binds::Constant); }
Entered Walk::as_comprehension_target(const At& at) { return target(at, Binds::Nothing); }

// A name in a target is bound; a tuple or list of targets binds its items; anything else (an
// attribute, a subscript) is walked as a value.
Entered Walk::target(const At& at, Binds binds) {
  NodeHandler kind = kinds_.of(ts_node_symbol(at.node));
  if (kind == NodeHandler::Group) {
    return {binds == Binds::Nothing ? &rule::kComprehensionTargets : &rule::kTargets, at.state};
  }
  if (kind == NodeHandler::Name) {
    if (binds != Binds::Nothing) bind_target(at.node, binds == Binds::Constant, at.state);
    return {};
  }
  return handle(kind, at);
}

// An attribute that is called: its name is no value use.
Entered Walk::as_callee(const At& at) {
  read_attribute(s_, at.node, memo_, out_);
  return {&rule::kAttribute, at.state};
}

Entered Walk::as_parameters(const At& at) { return {&rule::kParameters, at.state}; }

// A default value is an open value, like a call's argument, until the parameter is left.
Entered Walk::as_default_parameter(const At& at) {
  ++open_values_;
  return {&rule::kDefaultParameter, at.state};
}

void Walk::leave_default_parameter(const Frame& /*done*/) { --open_values_; }

// --- Bindings, names and scopes. ---

void Walk::bind_target(TSNode identifier, bool constant, StateId state) {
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

StateId Walk::push_state(const State& st) {
  states_.push_back(st);
  return static_cast<StateId>(states_.size() - 1);
}

ScopeId Walk::new_scope(const Scope& scope) {
  bool function_body = scope.kind == ScopeKind::Function;
  in_function_.push_back(function_body || in_function_[scope.parent]);
  bindings_.emplace_back();
  local_functions_.emplace_back();
  out_.scopes.push_back(scope);
  return static_cast<ScopeId>(out_.scopes.size() - 1);
}

}  // namespace

void walk_definitions(const Syntax& s, TSNode root, const WalkInput& in, FileIndex& out) { Walk(s, in, out).run(root); }

}  // namespace lw

/*
 * Holds the indexer test helpers: a snippet is indexed through a fresh parser and context, and the
 * outcome is unwrapped or turned into a test failure. The show overloads turn each variant record
 * into one line of text, so comparisons and failure messages read plainly. dump writes every field
 * of a FileIndex or a RepoIndex, one record per line, and sorts maps, sets and mentions so that
 * equal indexes give equal text. Both dumps share dump_head for the per-file part, and the class
 * and function dumpers are templates because qualified_name needs the index that holds the record.
 */
#include "index/index_support.h"

#include <algorithm>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "base/glob.h"

namespace lw::test {

// The GlobSet is built from options.test_paths on each call, and ctx points at it and at
// options.roots; both stay alive only until index_text returns.
FileOutcome index_snippet(std::string_view text, const SnippetOptions& options) {
  PythonParser parser;
  GlobSet test_paths(options.test_paths);
  IndexContext ctx{&options.roots, &test_paths};
  return index_text(parser, ctx, options.path, text);
}

// The outcome holds a FileIndex, an IndexFailure or neither (the message names that case a
// generated file). Failures are non-fatal: the test goes on with an empty FileIndex, so its later
// expectations fail as well and show what was missing.
FileIndex must_index(std::string_view text, const SnippetOptions& options) {
  FileOutcome out = index_snippet(text, options);
  if (auto* f = std::get_if<FileIndex>(&out)) return std::move(*f);
  if (auto* e = std::get_if<IndexFailure>(&out)) {
    ADD_FAILURE() << "indexing failed: " << e->error.chain();
  } else {
    ADD_FAILURE() << "indexing gave no index (generated file)";
  }
  return FileIndex{};
}

std::string show(DottedName name) { return join_dotted(name); }

// Each atom is converted to a std::string in its given order, so the result compares directly
// against a list of expected texts.
std::vector<std::string> texts(std::span<const Atom> atoms) {
  return std::vector<std::string>(atoms.begin(), atoms.end());
}

// Sorted so that comparisons never depend on the set's own iteration order.
std::vector<std::string> sorted_texts(const NameSet& set) {
  std::vector<std::string> out;
  set.for_each([&](Atom name) { out.emplace_back(name); });
  std::sort(out.begin(), out.end());
  return out;
}

// The alternatives are checked in turn, and anything that is not Module, Imported or Unresolved
// prints as "Local".
std::string show(const Binding& b) {
  if (auto* m = std::get_if<binding::Module>(&b)) return "Module(" + m->module + ")";
  if (auto* i = std::get_if<binding::Imported>(&b)) return "Imported(" + i->module + ", " + i->name + ")";
  if (std::holds_alternative<binding::Unresolved>(b)) return "Unresolved";
  return "Local";
}

// AnyMethod is the fallback, and std::get throws bad_variant_access if c holds an alternative that
// none of the earlier checks caught.
std::string show(const Callee& c) {
  if (auto* p = std::get_if<callee::Plain>(&c)) return "Plain " + p->name;
  if (auto* d = std::get_if<callee::Dotted>(&c)) return "Dotted " + join_dotted(d->receiver) + " " + d->name;
  if (auto* s = std::get_if<callee::SelfMethod>(&c)) return "Self " + std::to_string(s->class_id) + " " + s->name;
  if (auto* s = std::get_if<callee::SuperMethod>(&c)) return "Super " + std::to_string(s->class_id) + " " + s->name;
  return "Any " + std::get<callee::AnyMethod>(c).name;
}

std::string show(const ValueForm& f) {
  if (auto* l = std::get_if<value_form::Literal>(&f)) return "Literal " + l->canonical;
  if (auto* n = std::get_if<value_form::Name>(&f)) return "Name " + join_dotted(n->name);
  return "Other";
}

std::string show(const ExprValue& v) { return show(v.form) + " `" + v.text + "` @" + std::to_string(v.line); }

// A keyword argument is prefixed with its keyword and "=", while a positional one shows only its
// value.
std::string show(const CallArg& a) { return (a.positional() ? std::string() : a.keyword + "=") + show(a.value); }

std::string show(const CallSite& c) {
  std::string out = show(c.callee) + "(";
  for (size_t i = 0; i < c.args().size(); ++i) out += (i ? ", " : "") + show(c.args()[i]);
  return out + ")";
}

namespace {

// Visits the entries of m in ascending key order through pointers, so no entry is copied; the
// dumps need this because a map's own order does not make equal maps print equally.
template <class Map, class Fn>
void sorted(const Map& m, Fn fn) {
  std::vector<const typename Map::value_type*> items;
  for (const auto& kv : m) items.push_back(&kv);
  std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (auto* kv : items) fn(*kv);
}

// Writes "name: a b c" on one line; an empty list still writes "name:".
template <class List>
void dump_list(std::ostream& os, const char* name, const List& v) {
  os << name << ":";
  for (const auto& s : v) os << " " << s;
  os << "\n";
}

void dump_set(std::ostream& os, const char* name, const NameSet& set) { dump_list(os, name, sorted_texts(set)); }

// Bools stream as 0 or 1. Each scope prints its kind, class, method class, self name ("-" without
// one) and parent, then its local functions ("none" when there is no id), its bindings and its
// locals. Imports and the top-level map follow, sorted by key, and the mentions come last.
void dump_head(std::ostream& os, const std::string& path, const std::vector<std::string>& module_names,
               const std::vector<Scope>& scopes, const AtomTable<Binding>& imports,
               const AtomTable<TopLevelEntry>& top_level_map, const MentionTable& mentions, bool is_init, bool is_test,
               bool is_example, bool star) {
  os << "file " << path << " init=" << is_init << " test=" << is_test << " example=" << is_example << " star=" << star
     << "\n";
  dump_list(os, " modules", module_names);
  for (size_t i = 0; i < scopes.size(); ++i) {
    const Scope& s = scopes[i];
    os << " scope " << i << " kind=" << int(s.kind) << " class=" << s.class_id << " method_class=" << s.method_class
       << " self=" << (has_self(s) ? std::string(s.self_name) : "-") << " parent=" << s.parent << "\n";
    sorted(s.local_functions(), [&](const auto& kv) {
      os << "  fn " << kv.first << "=" << (kv.second ? std::to_string(*kv.second) : "none") << "\n";
    });
    sorted(s.bindings(), [&](const auto& kv) { os << "  bind " << kv.first << "=" << show(kv.second) << "\n"; });
    for (Atom name : s.locals) os << "  local " << name << "\n";
  }
  sorted(imports, [&](const auto& kv) { os << " import " << kv.first << "=" << show(kv.second) << "\n"; });
  sorted(top_level_map, [&](const auto& kv) {
    os << " map " << kv.first << "=" << int(kv.second.kind) << "/" << kv.second.id << "\n";
  });
  // Those with lines first, each part by word: the table's own order is its atoms'.
  std::vector<Mention> words(mentions.begin(), mentions.end());
  std::sort(words.begin(), words.end(), [](const Mention& a, const Mention& b) {
    // When exactly one of the two has lines, a sorts first only if b is the one without them;
    // otherwise the two are ordered by word.
    if (a.lines.empty() != b.lines.empty()) return b.lines.empty();
    return a.word < b.word;
  });
  for (const Mention& m : words) {
    // Writes "mention word: 3 5", and the colon appears only when there are lines.
    os << " mention " << m.word << (m.lines.empty() ? "" : ":");
    for (auto l : m.lines) os << " " << l;
    os << "\n";
  }
}

// The metaclass prints "-" when absent. Bases are bracketed, and method names end with a comma
// each, so an empty list prints nothing after "=".
template <class Index>
void dump_class(std::ostream& os, const Index& index, const ClassDef& c) {
  os << "class " << qualified_name(index, c) << " name=" << c.name << " file=" << c.file << " line=" << c.line
     << " top=" << c.top_level << " keep=" << int(c.keep) << " meta=" << (c.metaclass ? show(*c.metaclass) : "-")
     << " bases=";
  for (const auto& b : c.bases) os << "[" << show(b) << "]";
  os << " methods=";
  for (const auto& m : c.method_names) os << m << ",";
  os << " abstract=";
  for (const auto& m : c.abstract_method_names) os << m << ",";
  os << "\n";
}

// An absent class id or body call prints "-". Each parameter prints as "(name kind)", with " =
// value" added before the closing bracket when it has a default.
template <class Index>
void dump_function(std::ostream& os, const Index& index, const FunctionDef& f) {
  os << "def " << qualified_name(index, f) << " name=" << f.name
     << " class=" << (f.class_id ? std::to_string(*f.class_id) : "-")
     << " body_call=" << (f.body_call ? std::to_string(*f.body_call) : "-") << " one_liner=" << f.one_liner
     << " bool=" << f.returns_bool << " nested=" << f.nested << " any=" << f.any_param << " file=" << f.file
     << " lines=" << f.line << "-" << f.end_line << " abstract=" << f.abstract << " async=" << f.is_async
     << " keep=" << int(f.keep) << " kind=" << int(f.method_kind) << " decorators=";
  for (const auto& d : f.decorators) os << "[" << d << "]";
  os << " params=";
  for (const auto& p : f.params) {
    os << "(" << p.name << " " << int(p.kind);
    if (p.default_value) os << " = " << show(*p.default_value);
    os << ")";
  }
  os << "\n";
}

void dump_call(std::ostream& os, const CallSite& c) {
  os << "call " << show(c) << " file=" << c.file << " line=" << c.line << " scope=" << c.scope
     << " splat=" << c.has_splat << " main=" << c.in_main_guard << "\n";
}

}  // namespace

// Sections come in a fixed order: head, classes, functions, calls, name lists, top-level entries
// and getattr sites. The name lists print in their stored order.
std::string dump(const FileIndex& f) {
  std::ostringstream os;
  dump_head(os, f.path, f.module_names, f.scopes, f.imports, f.top_level_map, f.mentions, f.is_init, f.is_test,
            f.is_example, f.has_star_import);
  for (const auto& c : f.classes) dump_class(os, f, c);
  for (const auto& fn : f.functions) dump_function(os, f, fn);
  for (const auto& c : f.calls) dump_call(os, c);
  dump_list(os, "all", f.all_names);
  dump_list(os, "strings", f.string_names);
  dump_list(os, "registered", f.registered_names);
  dump_list(os, "test_private", f.test_private_names);
  dump_list(os, "value_uses", f.value_uses);
  for (const auto& t : f.top_level) os << "top " << t.name << " " << int(t.kind) << " " << t.id << "\n";
  for (const auto& g : f.getattr_sites) os << "getattr " << g.scope << " " << show(g.target) << "\n";
  return os.str();
}

// The heads of all files come first, followed by the merged classes, functions and calls. Each
// getattr site carries its file, and the name sets are sorted through dump_set, which adds the
// unindexed words that a FileIndex dump lacks.
std::string dump(const RepoIndex& r) {
  std::ostringstream os;
  for (const auto& f : r.files) {
    dump_head(os, f.path, f.module_names, f.scopes, f.imports, f.top_level_map, f.mentions, f.is_init, f.is_test,
              f.is_example, f.has_star_import);
  }
  for (const auto& c : r.classes) dump_class(os, r, c);
  for (const auto& fn : r.functions) dump_function(os, r, fn);
  for (const auto& c : r.calls) dump_call(os, c);
  for (const auto& [file, g] : r.getattr_sites)
    os << "getattr " << file << " " << g.scope << " " << show(g.target) << "\n";
  dump_set(os, "all", r.all_names);
  dump_set(os, "strings", r.string_names);
  dump_set(os, "registered", r.registered_names);
  dump_set(os, "test_private", r.test_private_names);
  dump_set(os, "value_uses", r.value_uses);
  dump_set(os, "unindexed", r.unindexed_words);
  return os.str();
}

}  // namespace lw::test

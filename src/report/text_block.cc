/*
 * Builds the plain text block for findings: a header "{check} {path}:{line} {name}", indented
 * evidence lines and a closing suggest line. Each check has its own block overload. Const-param
 * findings are rendered by group: append_text_block gathers consecutive const-param findings of
 * one group into one block and returns the index after them. text_block renders a single finding
 * and treats a const-param finding as a group of one. All text from the repository passes through
 * the terminal-safe escaping.
 */
#include "report/text_block.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "report/terminal_text.h"

namespace lw {
namespace {

// Every text taken from a finding goes through `safe`: the strings come from the analysed
// repository (paths, source snippets) and must not reach the terminal as control characters.
void safe(std::string& out, std::string_view text) { append_terminal_safe(out, text); }

void counts_line(std::string& out, const CallCounts& calls) {
  out += "  calls: ";
  out += std::to_string(calls.prod);
  out += " prod, ";
  out += std::to_string(calls.test);
  out += " test";
}

void header(std::string& out, CheckId check, const std::string& path, uint32_t line, const std::string& name) {
  out += to_string(check);
  out += ' ';
  safe(out, path);
  out += ':';
  out += std::to_string(line);
  out += ' ';
  safe(out, name);
}

void tail(std::string& out, bool keep_missing_reason, const std::string& suggest) {
  // When present, the keep line comes just before the suggestion, so the suggestion is always the
  // block's last line, which the concise renderer relies on.
  if (keep_missing_reason) out += "  keep: missing reason\n";
  out += "  suggest: ";
  safe(out, suggest);
  out += '\n';
}

void block(std::string& out, const OneImpl& f) {
  header(out, CheckId::OneImpl, f.path, f.line, f.name);
  out += " (";
  out += to_string(f.kind);
  out += ", ";
  out += std::to_string(f.members);
  // The noun stays plural for a count of one.
  out += f.kind == InterfaceKind::Abc ? " abstract methods)\n" : " methods)\n";
  out += "  impl: ";
  safe(out, f.impl.path);
  out += ':';
  out += std::to_string(f.impl.line);
  out += ' ';
  safe(out, f.impl.name);
  out += '\n';
  tail(out, f.keep_missing_reason, f.suggest);
}

void block(std::string& out, const PassThrough& f) {
  header(out, CheckId::PassThrough, f.path, f.line, f.name);
  out += "\n  form: ";
  out += to_string(f.form);
  if (f.target) {
    // The arrow is UTF-8 text written directly rather than through safe, since it does not come
    // from the repository.
    out += " \u2192 ";
    safe(out, f.target->at);
    out += ' ';
    safe(out, f.target->name);
  }
  out += "; calls: ";
  out += std::to_string(f.calls.prod);
  out += " prod, ";
  out += std::to_string(f.calls.test);
  out += " test\n";
  tail(out, f.keep_missing_reason, f.suggest);
}

void block(std::string& out, const DeadCode& f) {
  header(out, CheckId::DeadCode, f.path, f.line, f.name);
  out += '\n';
  counts_line(out, f.calls);
  out += '\n';
  if (!f.tests.empty()) {
    out += "  tests: ";
    for (size_t i = 0; i < f.tests.size(); ++i) {
      if (i > 0) out += ", ";
      safe(out, f.tests[i]);
    }
    out += '\n';
  }
  tail(out, f.keep_missing_reason, f.suggest);
}

// The evidence after "{param}: " for one parameter of a const-param group.
void const_param_evidence(std::string& out, const ConstParam& p) {
  size_t n = p.sites.size();
  const char* site_word = n == 1 ? "site" : "sites";
  // Forms other than never-overridden print only the value, for example "always None".
  if (p.form != ConstParamForm::NeverOverridden) {
    out += "always ";
    safe(out, p.value);
    return;
  }
  if (n == 0) {
    out += "default ";
    safe(out, p.value);
    out += " never overridden";
    return;
  }
  // When the explicit sites equal all calls, every call passes the default. For example, 3 sites
  // with 2 prod and 1 test calls prints "always 0 (= default), passed explicitly at 3 sites". The
  // counts are widened to 64 bits so their sum cannot overflow.
  if (n == uint64_t{p.calls.prod} + uint64_t{p.calls.test}) {
    out += "always ";
    safe(out, p.value);
    out += " (= default), passed explicitly at ";
  } else {
    out += "default ";
    safe(out, p.value);
    out += " never overridden, passed explicitly at ";
  }
  out += std::to_string(n);
  out += ' ';
  out += site_word;
}

// "drop a, b, use None inline; drop c, use 0 inline": parameters partitioned by value, the
// partitions in order of their value's first appearance.
void composed_suggestion(std::string& out, const ConstParam* const* group, size_t size) {
  std::vector<bool> done(size, false);
  bool first_partition = true;
  for (size_t i = 0; i < size; ++i) {
    // done marks members already placed in a partition, so each parameter appears once. For
    // example, values None, 0, None for a, b, c give "drop a, c, use None inline; drop b, use 0
    // inline".
    if (done[i]) continue;
    if (!first_partition) out += "; ";
    first_partition = false;
    out += "drop ";
    bool first_member = true;
    for (size_t j = i; j < size; ++j) {
      if (done[j] || group[j]->value != group[i]->value) continue;
      done[j] = true;
      if (!first_member) out += ", ";
      first_member = false;
      safe(out, group[j]->dropped);
    }
    out += ", use ";
    safe(out, group[i]->value);
    out += " inline";
  }
}

void const_param_block(std::string& out, const std::vector<const ConstParam*>& group) {
  // The header, the call counts and the keep line come from the first member only, so group must
  // not be empty.
  const ConstParam& first = *group.front();
  header(out, CheckId::ConstParam, first.path, first.line, first.name);
  out += '\n';
  counts_line(out, first.calls);
  out += '\n';
  for (const ConstParam* p : group) {
    out += "  ";
    safe(out, p->param);
    out += ": ";
    const_param_evidence(out, *p);
    out += '\n';
  }
  if (first.keep_missing_reason) out += "  keep: missing reason\n";
  out += "  suggest: ";
  composed_suggestion(out, group.data(), group.size());
  out += '\n';
}

// A block for one finding; a const-param finding stands for a group of one.
void single_block(std::string& out, const Finding& finding) {
  if (const auto* c = std::get_if<ConstParam>(&finding)) {
    const_param_block(out, {c});
    return;
  }
  std::visit(
      [&out](const auto& v) {
        // ConstParam has no block overload; if constexpr keeps that call from being compiled, and
        // the case is handled above.
        if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, ConstParam>) block(out, v);
      },
      finding);
}

}  // namespace

size_t append_text_block(std::string& out, const std::vector<Finding>& findings, size_t i) {
  const auto* c = std::get_if<ConstParam>(&findings[i]);
  if (c == nullptr) {
    single_block(out, findings[i]);
    return i + 1;
  }
  std::vector<const ConstParam*> group(1, c);
  // Only adjacent findings join a group, so a group split by another finding in the list gives two
  // blocks.
  while (i + 1 < findings.size()) {
    const auto* next = std::get_if<ConstParam>(&findings[i + 1]);
    if (next == nullptr || next->group != c->group) break;
    group.push_back(next);
    ++i;
  }
  const_param_block(out, group);
  // i already points at the last grouped finding, so this is the index just after the group.
  return i + 1;
}

std::string text_block(const Finding& finding) {
  std::string out;
  single_block(out, finding);
  return out;
}

}  // namespace lw

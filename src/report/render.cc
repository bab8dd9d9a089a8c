#include "report/render.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "base/text.h"
#include "report/terminal_text.h"

namespace lw {
namespace {

// ---- text ----------------------------------------------------------------------------------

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

void header(std::string& out, const char* check, const std::string& path, uint32_t line, const std::string& name) {
  out += check;
  out += ' ';
  safe(out, path);
  out += ':';
  out += std::to_string(line);
  out += ' ';
  safe(out, name);
}

void tail(std::string& out, bool keep_missing_reason, const std::string& suggest) {
  if (keep_missing_reason) out += "  keep: missing reason\n";
  out += "  suggest: ";
  safe(out, suggest);
  out += '\n';
}

void text_block(std::string& out, const OneImpl& f) {
  header(out, "one-impl", f.path, f.line, f.name);
  out += " (";
  safe(out, f.kind);
  out += ", ";
  out += std::to_string(f.members);
  // The noun stays plural for a count of one.
  out += f.kind == "ABC" ? " abstract methods)\n" : " methods)\n";
  out += "  impl: ";
  safe(out, f.impl.path);
  out += ':';
  out += std::to_string(f.impl.line);
  out += ' ';
  safe(out, f.impl.name);
  out += '\n';
  tail(out, f.keep_missing_reason, f.suggest);
}

void text_block(std::string& out, const PassThrough& f) {
  header(out, "pass-through", f.path, f.line, f.name);
  out += "\n  form: ";
  safe(out, f.form);
  if (f.target) {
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

void text_block(std::string& out, const DeadCode& f) {
  header(out, "dead-code", f.path, f.line, f.name);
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
  if (p.form != "never-overridden") {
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

// "a" or "a (and the argument at s1, s2, s3, +2 more)".
void describe_param(std::string& out, const ConstParam& p) {
  safe(out, p.param);
  if (p.sites.empty()) return;
  out += " (and the argument at ";
  size_t shown = std::min<size_t>(p.sites.size(), 3);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    safe(out, p.sites[i]);
  }
  if (p.sites.size() > 3) {
    out += ", +";
    out += std::to_string(p.sites.size() - 3);
    out += " more";
  }
  out += ')';
}

// "drop a, b, use None inline; drop c, use 0 inline": parameters partitioned by value, the
// partitions in order of their value's first appearance.
void composed_suggestion(std::string& out, const ConstParam* const* group, size_t size) {
  std::vector<bool> done(size, false);
  bool first_partition = true;
  for (size_t i = 0; i < size; ++i) {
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
      describe_param(out, *group[j]);
    }
    out += ", use ";
    safe(out, group[i]->value);
    out += " inline";
  }
}

void const_param_block(std::string& out, const std::vector<const ConstParam*>& group) {
  const ConstParam& first = *group.front();
  header(out, "const-param", first.path, first.line, first.name);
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

// ---- JSON ----------------------------------------------------------------------------------

void json_string(std::string& out, std::string_view s) {
  // JSON is UTF-8. File names can hold any bytes; one that is not UTF-8 is written the way the
  // text report shows it, its invalid bytes as U+FFFD, so that the report stays parseable.
  if (!is_valid_utf8(s)) {
    json_string(out, decode_lossy(s));
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Writes object members and array elements with the two-space pretty layout: each on its own
// line, "," between them, the closing bracket at the opener's indentation.
class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}

  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    if (!first_) newline();
    out_ += bracket;
    first_ = false;
  }
  // Starts a member: "key": (the value follows).
  void key(const char* k) {
    element();
    out_ += '"';
    out_ += k;
    out_ += "\": ";
  }
  // Starts an array element.
  void element() {
    if (!first_) out_ += ',';
    newline();
    first_ = true;  // for a nested container opened next; reset by the value writers
  }
  void string(std::string_view s) {
    json_string(out_, s);
    first_ = false;
  }
  void number(uint64_t n) {
    out_ += std::to_string(n);
    first_ = false;
  }
  void boolean(bool b) {
    out_ += b ? "true" : "false";
    first_ = false;
  }
  void null() {
    out_ += "null";
    first_ = false;
  }

  void member(const char* k, std::string_view s) {
    key(k);
    string(s);
  }
  void member(const char* k, uint64_t n) {
    key(k);
    number(n);
  }
  void member_bool(const char* k, bool b) {
    key(k);
    boolean(b);
  }
  void member(const char* k, const CallCounts& c) {
    key(k);
    open('{');
    member("prod", c.prod);
    member("test", c.test);
    close('}');
  }
  void member(const char* k, const std::vector<std::string>& items) {
    key(k);
    open('[');
    for (const auto& item : items) {
      element();
      string(item);
    }
    close(']');
  }

 private:
  void newline() {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }

  std::string& out_;
  size_t depth_ = 0;
  bool first_ = true;
};

void json_fields(JsonOut& j, const OneImpl& f) {
  j.member("kind", f.kind);
  j.member("members", f.members);
  j.key("impl");
  j.open('{');
  j.member("path", f.impl.path);
  j.member("line", f.impl.line);
  j.member("name", f.impl.name);
  j.close('}');
}

void json_fields(JsonOut& j, const ConstParam& f) {
  j.member("group", f.group);
  j.member("param", f.param);
  j.member("value", f.value);
  j.member("form", f.form);
  j.member("calls", f.calls);
  j.member("sites", f.sites);
}

void json_fields(JsonOut& j, const PassThrough& f) {
  j.member("form", f.form);
  j.key("target");
  if (f.target) {
    j.open('{');
    j.member("name", f.target->name);
    j.member("at", f.target->at);
    j.close('}');
  } else {
    j.null();
  }
  j.member("calls", f.calls);
  j.member("sites", f.sites);
}

void json_fields(JsonOut& j, const DeadCode& f) {
  j.member("form", f.form);
  j.member("calls", f.calls);
  j.member("tests", f.tests);
}

void json_finding(JsonOut& j, const Finding& finding) {
  j.element();
  j.open('{');
  j.member("check", check_id(finding));
  std::visit(
      [&j](const auto& f) {
        j.member("path", f.path);
        j.member("line", f.line);
        j.member("name", f.name);
        json_fields(j, f);
        j.member_bool("keep_missing_reason", f.keep_missing_reason);
        j.member("suggest", f.suggest);
      },
      finding);
  j.close('}');
}

}  // namespace

std::string render_text(const std::vector<Finding>& findings) {
  std::string out;
  std::vector<const ConstParam*> group;
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    if (const auto* c = std::get_if<ConstParam>(&f)) {
      // Consecutive parameters of one function (equal `group`) share a block.
      group.assign(1, c);
      while (i + 1 < findings.size()) {
        const auto* next = std::get_if<ConstParam>(&findings[i + 1]);
        if (next == nullptr || next->group != c->group) break;
        group.push_back(next);
        ++i;
      }
      const_param_block(out, group);
      continue;
    }
    std::visit(
        [&out](const auto& v) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, ConstParam>) text_block(out, v);
        },
        f);
  }
  return out;
}

std::string render_json(const std::vector<Finding>& findings) {
  std::string out;
  JsonOut j(out);
  j.open('[');
  for (const Finding& f : findings) json_finding(j, f);
  j.close(']');
  out += '\n';
  return out;
}

Status render_text(const std::vector<Finding>& findings, Writer& out) { return out.write(render_text(findings)); }

Status render_json(const std::vector<Finding>& findings, Writer& out) { return out.write(render_json(findings)); }

}  // namespace lw

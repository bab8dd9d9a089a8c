/*
 * Renders findings either as the text report or as a JSON array with one object per finding. The
 * text report walks the list through append_text_block, which can consume several const-param
 * findings at once. Each JSON object holds check, path, line and name, then the check's own fields
 * from the matching json_fields overload, then keep_missing_reason and suggest.
 */
#include "report/render.h"

#include "report/json_writer.h"
#include "report/text_block.h"

namespace lw {
namespace {

void json_fields(JsonOut& j, const OneImpl& f) {
  j.member("kind", to_string(f.kind));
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
  j.member("form", to_string(f.form));
  j.member("calls", f.calls);
  j.member("sites", f.sites);
}

void json_fields(JsonOut& j, const PassThrough& f) {
  j.member("form", to_string(f.form));
  j.key("target");
  if (f.target) {
    j.open('{');
    j.member("name", f.target->name);
    j.member("at", f.target->at);
    j.close('}');
  } else {
    // A missing target is written as null, so the target key is present in every pass-through
    // object.
    j.null();
  }
  j.member("calls", f.calls);
  j.member("sites", f.sites);
}

void json_fields(JsonOut& j, const DeadCode& f) {
  j.member("form", to_string(f.form));
  j.member("calls", f.calls);
  j.member("tests", f.tests);
}

void json_finding(JsonOut& j, const Finding& finding) {
  j.element();
  j.open('{');
  j.member("check", to_string(check_id(finding)));
  std::visit(
      [&j](const auto& f) {
        j.member("path", f.path);
        j.member("line", f.line);
        j.member("name", f.name);
        // Overload resolution on the visited alternative's type picks the json_fields for this
        // check.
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
  // The index advances by what append_text_block returns, which skips past a whole const-param
  // group at once.
  for (size_t i = 0; i < findings.size();) i = append_text_block(out, findings, i);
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

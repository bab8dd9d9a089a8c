// Placeholder definitions so the tree links while the command line, configuration,
// findings, rendering and guide are being written. Deleted when they land.
#include "main/config.h"
#include "main/finding.h"
#include "main/guide.h"
#include "main/pipeline.h"
#include "main/render.h"

namespace lw {
Result<Config> load_config(const std::string&) { return Config{}; }
// The id is chosen by the variant's alternative index, so the array must follow the order of
// Finding's alternatives: alternative 1 gives "const-param".
const char* check_id(const Finding& f) {
  static const char* ids[] = {"one-impl", "const-param", "pass-through", "dead-code"};
  return ids[f.index()];
}
// The generic lambda needs a `path` member in every alternative, and the returned reference points
// into the finding, so it is valid only while the finding lives.
const std::string& finding_path(const Finding& f) {
  return std::visit([](const auto& v) -> const std::string& { return v.path; }, f);
}
uint32_t finding_line(const Finding& f) {
  return std::visit([](const auto& v) { return v.line; }, f);
}
const std::string& finding_name(const Finding& f) {
  return std::visit([](const auto& v) -> const std::string& { return v.name; }, f);
}
// The param field stays empty except for a ConstParam, so two const-param findings on one function
// differ only in it.
FindingKey finding_key(const Finding& f) {
  std::string param;
  if (auto* c = std::get_if<ConstParam>(&f)) param = c->param;
  return {check_id(f), finding_path(f), finding_name(f), param};
}
void sort_findings(std::vector<Finding>&) {}
std::string render_text(const std::vector<Finding>&) { return {}; }
std::string render_json(const std::vector<Finding>&) { return {}; }
Status render_text(const std::vector<Finding>&, Writer&) { return Ok{}; }
Status render_json(const std::vector<Finding>&, Writer&) { return Ok{}; }
std::string guide_text(std::optional<GuideTopic>) { return {}; }
Status print_guide(std::optional<GuideTopic>, Writer&) { return Ok{}; }
Result<RepositoryRoot> find_repository_root() { return RepositoryRoot{"."}; }
}  // namespace lw

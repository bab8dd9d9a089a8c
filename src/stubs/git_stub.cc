// Placeholder for the git diff reader. Deleted when it lands.
#include "git/diff.h"

namespace lw {
std::vector<FileDiff> parse_diff(std::string_view) { return {}; }
std::string rebuild_base_text(const FileDiff&, std::string_view) { return "\n"; }
Result<BaseTexts> read_base_texts(const std::string&, const std::string&) { return BaseTexts{}; }
}  // namespace lw

#include "index/records.h"

namespace lw {

std::string join_dotted(const DottedName& name) {
  std::string out;
  for (const auto& part : name) {
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

}  // namespace lw

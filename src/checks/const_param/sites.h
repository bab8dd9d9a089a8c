// Call sites as the findings print them: "path:line", in path then line order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lw {

struct Site {
  std::string path;
  uint32_t line = 0;
};

// Sorted by path (bytewise, a prefix first) then line, and formatted as "path:line".
std::vector<std::string> format_sites(std::vector<Site> sites);

// The first three sites joined by ", ", then ", +k more" when k more exist.
std::string site_list(const std::vector<std::string>& sites);

}  // namespace lw

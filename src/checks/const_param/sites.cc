/*
 * Formats call sites for findings: format_sites orders sites by path, then line, and renders each
 * as "path:line", and site_list cuts such a list to three entries plus a count of the rest.
 */
#include "checks/const_param/sites.h"

#include <algorithm>
#include <tuple>

namespace lw {

std::vector<std::string> format_sites(std::vector<Site> sites) {
  // The stable sort keeps repeated path and line pairs, in their input order.
  std::stable_sort(sites.begin(), sites.end(),
                   [](const Site& a, const Site& b) { return std::tie(a.path, a.line) < std::tie(b.path, b.line); });
  std::vector<std::string> out;
  out.reserve(sites.size());
  for (const auto& s : sites) out.push_back(s.path + ":" + std::to_string(s.line));
  return out;
}

std::string site_list(const std::vector<std::string>& sites) {
  std::string out;
  const size_t shown = std::min<size_t>(sites.size(), 3);
  for (size_t i = 0; i < shown; ++i) {
    if (i) out += ", ";
    out += sites[i];
  }
  // Five sites give "a, b, c, +2 more".
  if (sites.size() > shown) out += ", +" + std::to_string(sites.size() - shown) + " more";
  return out;
}

}  // namespace lw

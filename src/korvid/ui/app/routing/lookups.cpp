/*
 * Joins the pairs in input order, values rounded to two decimals; an empty list gives an empty
 * string.
 */
#include "korvid/ui/app/routing/lookups.h"

#include <fmt/format.h>

namespace korvid::ui::app {

std::string format_pair_list(const std::vector<std::pair<double, uint32_t>>& pairs) {
  std::string out;
  for (const auto& [v, n] : pairs) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{:.2f}×{}", v, n);
  }
  return out;
}

}  // namespace korvid::ui::app

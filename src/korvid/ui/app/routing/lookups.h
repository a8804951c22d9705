// The frame code's text of a list of (value, count) pairs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/shared.h"

namespace korvid::ui::app {

// "1.50×3, 2.00×10".
std::string format_pair_list(const std::vector<std::pair<double, uint32_t>>& pairs);

}  // namespace korvid::ui::app

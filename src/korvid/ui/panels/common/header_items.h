// The items of a content panel's header strip: the account label (the one item that reads the
// connection settings), the tick-step, centre, zoom, notes and font buttons, the panel count
// and the list and settings buttons, turned from the header layout's item kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/connections.h"
#include "korvid/settings/workspace.h"

namespace korvid::ui::panels::common {

struct HeaderItem {
  std::string label;
  std::optional<uint8_t> action;  // none: a plain text
  friend bool operator==(const HeaderItem&, const HeaderItem&) = default;
};

// "Счёт: {}" with the referenced account's name, else the active connection's first account,
// else "—"; the name as stored.
std::string header_account_label(const std::optional<settings::AccountRef>& ref, const settings::ConnectionsSettings& c);

std::vector<HeaderItem> panel_header_items(const std::vector<uint8_t>& kinds, uint64_t panel_count,
                                           const std::optional<settings::AccountRef>& ref,
                                           const settings::ConnectionsSettings& c);

}  // namespace korvid::ui::panels::common

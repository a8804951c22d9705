// The clear bar under the ladder rows: per clearable column a button that resets what the column
// accumulated, the "R" button and the position's PnL button over the Price column; and the
// column clear those buttons run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/core/level_rows.h"
#include "korvid/settings/dom.h"
#include "korvid/ui/panels/common.h"
#include "korvid/ui/panels/common/ladder_layout.h"

namespace korvid::ui::panels::dom {

struct ClearBarButton {
  uint8_t kind = 0;     // 0 column reset, 1 "R", 2 PnL
  size_t column = 0;    // kind 0 only
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const ClearBarButton&, const ClearBarButton&) = default;
};

std::vector<ClearBarButton> dom_clear_bar_buttons(const common::DomLadderLayout& l,
                                                  const std::vector<settings::ColumnConfig>& columns);
// Index of the first button containing (x, y), 255 for none.
uint8_t dom_clear_bar_hit(const std::vector<ClearBarButton>& buttons, float x, float y);

// `pnl_text`: "PnL " and the signed amount when the panel has a position.
void dom_clear_bar_render(const common::DomLadderLayout& l, const settings::DomPanelSettings& s, float font,
                          const UiMetrics& theme, float px, float py, const std::optional<std::string>& pnl_text,
                          DrawList& list, PanelText text);

// Clears column `index` from now on: its baseline is `accumulated` (empty for a period column).
// False, with nothing changed, for a kind that cannot be cleared. Every clear raises `changes`.
bool dom_column_clear(core::TradedColumnMap& clears, uint64_t& changes, size_t index,
                      const settings::ColumnConfig& column, const core::LevelVolumeMap& accumulated);

}  // namespace korvid::ui::panels::dom

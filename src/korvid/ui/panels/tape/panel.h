// The tape panel body: rows from the shared row cache, header, alternate bands, quantity bars,
// large-trade fills, time separators and the cells. No application object here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "korvid/core/market.h"
#include "korvid/core/tape_rows.h"
#include "korvid/settings/tape.h"
#include "korvid/ui/kit/caches.h"
#include "korvid/ui/panels/common.h"
#include "korvid/ui/panels/fingerprint.h"
#include "korvid/ui/panels/state.h"
#include "korvid/ui/panels/tape/layout.h"

namespace korvid::ui::panels {

// The market is in the key (source and symbol): a futures and a spot tape of one symbol never
// share rows.
struct TapeRowKey {
  uint8_t source = 0;
  std::string symbol;
  uint64_t revision = 0;
  uint64_t settings_fp = 0;
  float width = 0;
  friend bool operator==(const TapeRowKey&, const TapeRowKey&) = default;
};
struct TapeRowKeyHash {
  size_t operator()(const TapeRowKey& k) const noexcept;
};
using TapeRowCache = kit::LruCache<TapeRowKey, core::TapeRows, TapeRowKeyHash>;

struct TapePanelFrame {
  std::string_view symbol;
  core::MarketSource source = core::MarketSource::Quik;  // of the market found for the panel
  render::Rect content;
  const settings::TapePanelSettings& settings;  // effective, not zoomed
  const core::MarketState* market = nullptr;
  float scroll = 0;
  const UiMetrics& theme;
  const core::LocalZone* zone = nullptr;  // none: the system's
};

struct TapeFrameResult {
  TapeLayout layout;  // the panel's metrics for its layout record
  bool rebuilt = false;
};

TapeFrameResult tape_panel_render(const TapePanelFrame& f, TapePanelData& data, TapeRowCache& cache, DrawList& list,
                                  PanelText text);

// Text and colour of a cell (a column's own text colour wins).
struct TapeCell {
  std::string text;
  PackedRgba color = 0;
  friend bool operator==(const TapeCell&, const TapeCell&) = default;
};
TapeCell tape_cell_text(const core::TapeRow& row, const core::TapeRows& rows, const settings::TapeColumnConfig& col,
                        const settings::TapePanelSettings& s);

// The quantity bar of a row as (x0, x1); none without a bar.
struct TapeBarSpan {
  float x0 = 0, x1 = 0;
};
std::optional<TapeBarSpan> tape_row_bar(const core::TapeRow& row, const TapeListLayout& list, const TapeLayout& l,
                                        const settings::TapePanelSettings& s);

}  // namespace korvid::ui::panels

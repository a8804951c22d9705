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
#include "korvid/ui/panels/tape/rows.h"

namespace korvid::ui::panels::tape {

// In the titles' row while the market that had data is silent (as the ladder's notice and the
// chart's mark).
inline constexpr std::string_view kTapeStaleText = "НЕТ ДАННЫХ";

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

}  // namespace korvid::ui::panels::tape

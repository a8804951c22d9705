// The DOM ladder panel body: geometry, rows from the shared row cache, header, rows, lines, mid
// line, note editor, scrollbar, clear bar and order bands. Nothing here knows the application
// object: the dock's dispatch hands in the panel's settings, market, view state and caches.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "korvid/core/level_rows.h"
#include "korvid/core/market.h"
#include "korvid/settings/dom.h"
#include "korvid/ui/kit/caches.h"
#include "korvid/ui/panels/common.h"
#include "korvid/ui/panels/dom/context.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "korvid/ui/panels/fingerprint.h"
#include "korvid/ui/panels/state.h"

namespace korvid::ui::panels::dom {

// The two data stamps mixed (equal stamps must not cancel out as they would under XOR).
uint64_t dom_data_fingerprint(const DomPanelData& d);

// The market source is in the key beside the symbol: a panel moved to another market of the same
// symbol never reads rows of the old one whose revision happens to match.
struct DomRowKey {
  uint8_t source = 0;
  std::string symbol;
  uint64_t panel = 0;
  uint64_t revision = 0;
  int64_t anchor = 0;
  uint64_t rows = 0;
  uint64_t settings_fp = 0;
  uint64_t data_fp = 0;
  uint32_t tick_group = 0;
  float width = 0;
  friend bool operator==(const DomRowKey&, const DomRowKey&) = default;
};
struct DomRowKeyHash {
  size_t operator()(const DomRowKey& k) const noexcept;
};
// Shared by every DOM panel of the application, 64 entries.
using DomRowCache = kit::LruCache<DomRowKey, core::PriceLevelRows, DomRowKeyHash>;

struct DomPanelFrame {
  uint64_t panel_id = 0;
  std::string_view symbol;
  uint32_t tick_group = 1;
  core::MarketSource source = core::MarketSource::Quik;  // of the market found for the panel
  render::Rect content;
  const settings::DomPanelSettings& settings;
  const core::MarketState* market = nullptr;  // none: no market for the symbol yet
  std::optional<int64_t> anchor;              // the panel's ladder anchor
  float scroll = 0;                           // the panel's pixel scroll
  const DomRenderContext& ctx;
  std::function<float(uint64_t)> row_hover = {};  // row index -> hover intensity 0..1; empty: none
};

struct DomFrameResult {
  render::PanelLayoutMetrics metrics;  // for the panel's layout record
  int64_t anchor = 0;        // the anchor the rows were built for
  common::DomRowCount count;
  bool rebuilt = false;  // the rows were built this frame
  DomRowKey key;         // of the rows drawn
  const core::PriceLevelRows* rows = nullptr;  // the rows drawn, in the cache until its next put
};

DomFrameResult dom_panel_render(const DomPanelFrame& f, DomPanelData& data, DomRowCache& cache, DrawList& list,
                                PanelText text);

// The faint band and the line over the best-ask row.
// Drawn in the column titles' row, in their place: a market that had data and went silent (the
// heartbeat cleared its live mark), or one whose full book is not in sync (the rows come from
// the partial book).
inline constexpr std::string_view kDomStaleText = "нет данных с биржи — стакан не обновляется";
inline constexpr std::string_view kDomUnsyncedText = "стакан не синхронизирован — жду снапшот";
std::optional<std::string_view> dom_book_notice(const core::MarketState& m, core::MarketSource source);
void dom_notice_render(std::string_view notice, const common::DomLadderLayout& l, const UiMetrics& theme,
                       DrawList& list, PanelText text);
void dom_mid_line(const common::DomLadderLayout& l, const core::PriceLevelRows& rows,
                  const settings::DomPanelSettings& s, DrawList& list);

}  // namespace korvid::ui::panels::dom

// What each DOM panel keeps between frames besides its settings: the body's data, the period
// columns' buckets, the ladder's scroll and anchor row and the pending re-centre after a wheel
// scroll. The DOM room's state, by panel id, with the row cache every DOM panel shares; not
// stored. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/ui/kit/panel_states.h"
#include "korvid/ui/panels/dom/panel.h"
#include "korvid/ui/panels/state.h"
#include "korvid/util/clock.h"

namespace korvid::core {
struct PriceLevelRows;
}
namespace korvid::ui::trade_entry {
struct TradingUi;
}
namespace korvid::ui::panels::dom {

struct DomTradingRoom;

// DOM period columns: one bucket per distinct (period, column kind, load_history) of a
// panel's columns (filled by the application's tick).
struct ColBucketKey {
  uint64_t period = 0;  // s, > 0
  settings::DomColumnKind kind = settings::DomColumnKind::Price;
  bool load_history = false;
  friend auto operator<=>(const ColBucketKey&, const ColBucketKey&) = default;
};

struct ColVolume {
  uint64_t total = 0, side0 = 0, side1 = 0;  // side 0 sells, side 1 buys
  friend bool operator==(const ColVolume&, const ColVolume&) = default;
};
using ColVolumes = std::map<uint64_t, ColVolume>;  // by price key

struct ColBucket {
  ColVolumes baseline;
  uint64_t bucket_start = 0;  // Unix s
  ColVolumes seed;
};
using ColBuckets = std::map<ColBucketKey, ColBucket>;

struct DomPanelView {
  DomPanelData dom;        // the body's own state
  ColBuckets col_buckets;  // period columns
  // A wheel moved the ladder: its re-centre waits from `view_moved_at` (the dock frame holds
  // the anchor back meanwhile; the per-tick recentre reads the same pair).
  bool view_moved = false;
  std::optional<Instant> view_moved_at;
  // Pixel scroll and the anchored row (signed: it may go below 0).
  float ladder_scroll = 0;
  std::optional<int64_t> ladder_anchor;
  // The rows the last frame drew, under `rows_key`: the presses read what the pointer saw.
  std::optional<core::PriceLevelRows> rows_drawn;
  DomRowKey rows_key;
};

struct PriceNoteState;

// What the DOM body reads of the App's state; the App points them at its own (app.cpp). None
// in a bare frame.
struct DomBodyHooks {
  const PriceNoteState* price_notes = nullptr;        // the note editor
  const dom::DomTradingRoom* trading = nullptr;       // the window's trading views
  const trade_entry::TradingUi* trading_ui = nullptr;  // the order picked for a modify
};

struct DomViews : kit::PanelStates<DomPanelView> {
  DomBodyHooks hooks;
  // The room's own: the rows every DOM panel built, by key (which names the panel); only full
  // evicts them.
  DomRowCache row_cache{kit::kRowCacheCapacity};
};

// The DOM rows the panel's last frame drew; none before its first frame.
const core::PriceLevelRows* dom_rows_drawn(const DomViews& t, uint64_t panel);
// The panel's ladder scroll in px; 0 without a view.
float dom_view_scroll(const DomViews& t, uint64_t panel);
// Back to the centred ladder: no pending auto-centre, no pixel offset, no anchor row.
void dom_view_clear_transient(DomPanelView& v);
// A wheel scroll: the auto-centre delay starts now. Returns the instant stored.
Instant dom_view_mark_scrolled(DomViews& t, uint64_t panel, const Clock& clock);
// Whether `seconds` + `nanos` have passed since the last wheel scroll (equality counts); a due
// answer clears the pending mark. A panel never scrolled answers false and gets no record.
bool dom_view_take_due(DomViews& t, uint64_t panel, uint64_t seconds, uint32_t nanos, const Clock& clock);

// Panels scrolled away at least `delay_sec` ago by `now`, except those in `skip` (the bubble
// DOMs keep their own auto-centre); none when the delay is 0. `recenter_due_next` is one step
// of that walk over the table.
using DomViewsIt = std::unordered_map<uint64_t, DomPanelView>::const_iterator;
std::optional<uint64_t> recenter_due_next(DomViewsIt& pos, DomViewsIt end, const std::unordered_set<uint64_t>& skip,
                                          uint64_t delay_sec, Instant now);
std::vector<uint64_t> recenter_due_panels(const DomViews& t, const std::unordered_set<uint64_t>& skip,
                                          uint64_t delay_sec, Instant now);

}  // namespace korvid::ui::panels::dom

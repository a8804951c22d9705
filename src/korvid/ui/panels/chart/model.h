// The chart panel's per-panel cache and view: the bars in view, the whole series at the chart
// interval, the price range, the footprint columns; the view's visible count, scroll, zoom and
// lock ranges, and the operations that move it. Pure: no fonts, no windows.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "korvid/core/bars.h"
#include "korvid/core/footprint.h"
#include "korvid/core/types.h"
#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/profiles.h"
#include "korvid/ui/panels/chart/drawing_state.h"
#include "korvid/ui/panels/chart/indicators.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text_run.h"

namespace korvid::ui::panels::chart {

using core::Bar;
using FootprintColumn = core::FootprintBar;
using PriceRange = std::pair<double, double>;

inline constexpr uint32_t kMinVisible = 8;
inline constexpr uint32_t kMaxVisible = 600;
inline constexpr double kZoomStep = 1.15;

// What the footprint window of the history loading lends a build (stored bars by bucket).
struct FootprintRequest {
  uint8_t state = 254;  // 254 not requested; 255 requested, no window; else the window's source byte
  uint64_t start = 0;
  const core::SecondBucketRing* live = nullptr;
  const std::vector<core::FootprintBar>* stored = nullptr;
  uint64_t revision = 0;
  uint64_t extra = 0;
  uint32_t scale = 0;  // 0 automatic
  uint32_t value_area = 70;
};

struct PrintWindowRef {
  uint8_t presence = 2;  // 0 the key has no window, 1 found, 2 no chart data key
  uint64_t start = 0;
  const std::vector<core::FootprintBar>* stored = nullptr;
  uint64_t revision = 0;
  const core::SecondBucketRing* live = nullptr;  // the market's ring, with a chart data key
};

struct ChartBuildInputs {
  uint64_t market_revision = 0;
  uint64_t interval = 0;
  double tick = 0;
  uint64_t indicators_hash = 0;
  double requested_lo = 0, requested_hi = 0;
  double margin_top = 0, margin_bottom = 0;
  uint64_t footprint_revision = 0;
  uint64_t window_revision = 0;
  uint32_t visible_slots = 0;
  int32_t offset_request = 0;
  uint32_t footprint_scale = 0, footprint_va_percent = 0;
  uint8_t price_decimals = 0, chart_type = 0;
  bool built = false;
  bool series_matches = false;
  bool unlocked = true;
  bool footprint_requested = false, window_present = false;
};

struct ChartBuildRequest {
  const core::BarSeries* series = nullptr;
  std::optional<PriceRange> requested_range;
  PrintWindowRef window;
  FootprintRequest footprint;
  uint64_t indicators_hash = 0;
  uint64_t market_revision = 0;
  uint64_t interval = 60;
  double tick = 0.01;
  double margin_top = 0.05, margin_bottom = 0.05;
  uint32_t visible_slots = 80;
  int32_t offset_request = 0;
  bool unlocked = true;
  uint8_t chart_type = 0;
  uint8_t price_decimals = 2;
  const std::vector<settings::IndicatorConfig>* indicators = nullptr;
};

// What the footprint columns were built from, and the totals of one column's seconds in the
// ring: a column is kept while both hold.
struct FootprintColumnsKey {
  const void* stored = nullptr;
  const void* ring = nullptr;
  uint64_t interval = 0, step = 0, stored_revision = 0, extra = 0;
  size_t stored_size = 0;
  uint32_t value_area = 0;
  uint8_t state = 254;
  bool valid = false;
  friend bool operator==(const FootprintColumnsKey&, const FootprintColumnsKey&) = default;
};
struct ColumnSeconds {
  uint64_t count = 0, volume = 0, trades = 0, cells = 0;
  friend bool operator==(const ColumnSeconds&, const ColumnSeconds&) = default;
};

// One footprint column's largest cell volume, delta and trade count.
struct ColumnMaxima {
  uint64_t volume = 0, delta = 0;
  uint32_t trades = 0;
};

// The columns a build made for one key, by time, with each column's seconds totals, stamp and
// maxima, and the market revision the totals were taken at.
struct FootprintColumnSet {
  FootprintColumnsKey key;
  uint64_t revision = 0;
  std::vector<core::FootprintBar> columns;
  std::vector<ColumnSeconds> seconds;
  std::vector<uint64_t> stamps;
  std::vector<ColumnMaxima> maxima;
};
// Sets of other keys kept besides the current one: the automatic row size moves with the price
// range (a pan or zoom over a day's line passes a few dozen row sizes), and a pan that comes back
// to a recent row size takes its columns again. At most so many sets, and columns in all (as
// many as 32 views of 200 bars hold, or ten of the widest).
inline constexpr size_t kKeptFootprintSets = 32;
inline constexpr size_t kKeptFootprintColumns = 32 * 200;

// Per bar time, its column with one row per price and the seconds totals it was read at, for
// one ring and interval: a column of a new row size is regrouped from it, not read from the ring.
struct FootprintPriceColumns {
  const void* ring = nullptr;
  uint64_t interval = 0;
  std::unordered_map<uint64_t, std::pair<ColumnSeconds, core::FootprintBar>> columns;
};
inline constexpr size_t kKeptPriceColumns = 8192;

// A per-column cache of the footprint frame for the few keys last drawn, newest first, each
// key's entries ascending in bar time (an entry holds its column's time and stamp): a pan or a
// zoom that keeps the key, or goes back to a recent one, takes its columns again. The frame's
// entries of the newest key go to `next`, which then replaces that key's.
template <class Key, class Entry>
struct FootprintKeptColumns {
  struct OfKey {
    Key key;
    std::vector<Entry> columns;
  };
  std::vector<OfKey> keys;
  std::vector<Entry> next;
  // Entries no key holds any more: their lists keep their room for the columns a frame lays
  // out anew (a pan or zoom that moves the key lays out every column).
  std::vector<Entry> spare;
};
inline constexpr size_t kKeptDrawnKeys = 4;
inline constexpr size_t kKeptSpareEntries = 1024;

// What the footprint cells' rows are drawn from besides the columns: their geometry and clip
// (the base price only on the percent scale), the column width, the settings and colours of
// the layer and the maxima a shade is taken over. None of it moves with a pan that keeps the
// price range and the zoom: the kept rows are moved sideways then. A time zoom moves the width
// alone: the rows are laid out again from the pieces kept under the other width.
struct FootprintCellsKey {
  float plot_y = 0, plot_h = 0, column_width = 0;
  double lo = 0, hi = 0, base_price = 0;
  settings::PriceScale scale = settings::PriceScale::Regular;
  bool invert = false;
  uint64_t step = 0, max_cell_volume = 0, max_cell_delta = 0, volume_filter = 0, min_difference = 0;
  uint32_t max_cell_trades = 0, imbalance_percent = 0;
  settings::FootprintColorScheme scheme{};
  settings::FootprintMode mode{};
  std::optional<std::pair<float, float>> clip_rows;  // the clip's y0 and y1
  render::LinearColor buy, sell, heat, poc, va, imbalance;
  friend bool operator==(const FootprintCellsKey&, const FootprintCellsKey&) = default;
};
// One rectangle of a column as the cells make it, whatever the column width: clipped in y, and
// `kind` (a CellPieceKind of footprint_cells) tells its x and width from the width, with
// `share` the fraction of it a profile or bid/ask bar takes.
struct FootprintCellPiece {
  float y = 0, h = 0, share = 0;
  render::LinearColor color;
  uint8_t kind = 0;
};
// One column's pieces, and its rectangles laid out from them at the key's column width, with
// each one's x from the column's left edge and the extent in x they reach (from the left edge)
// to tell whether the clip cuts them.
struct FootprintCellRows {
  uint64_t time = 0, stamp = 0;
  float x = 0, reach_left = 0, reach_right = 0;  // x: the left edge they stand at
  std::vector<FootprintCellPiece> pieces;
  std::vector<render::RectInstance> rects;
  std::vector<float> offsets;
};
using FootprintCellsDrawn = FootprintKeptColumns<FootprintCellsKey, FootprintCellRows>;

// What the footprint's cell texts of a column were laid out for: the cells' rows, the column
// width, the plot (the texts' clip), the font, the content, its units and colours; not where
// the column stands.
struct FootprintTextsKey {
  render::Rect plot;
  double lo = 0, hi = 0, base_price = 0;
  settings::PriceScale scale = settings::PriceScale::Regular;
  bool invert = false;
  float column_width = 0, font = 0;
  uint64_t step = 0;
  settings::FootprintMode mode{};
  settings::FootprintContent content{};
  uint8_t qty_decimals = 0;
  render::PackedRgba primary = 0, buy = 0, sell = 0;
  friend bool operator==(const FootprintTextsKey&, const FootprintTextsKey&) = default;
};
// One cell's texts as formatted (`kind` a CellText kind: one text in `first`, or a pair) and
// their widths at the four sizes the fit tries, NaN until measured.
struct MeasuredCellTexts {
  std::string first, second;
  uint8_t kind = 0;
  std::array<float, 4> first_width{}, second_width{};
};
struct MeasuredColumnTexts {
  uint64_t time = 0, stamp = 0;
  uint32_t first = 0, count = 0;  // its cells' entries in the table: a run of the cell list
  // The narrowest of its texts at any fit size, over its one-text cells and over its paired
  // ones (infinite where none; NaN until worked out): below both no text of it fits.
  float single_least = std::numeric_limits<float>::quiet_NaN(), pair_least = std::numeric_limits<float>::quiet_NaN();
};
// What a cell's texts are made of under one content: the numbers it shows.
struct CellTextKey {
  uint64_t a = 0, b = 0;
  friend bool operator==(const CellTextKey&, const CellTextKey&) = default;
};
struct CellTextKeyHash {
  size_t operator()(const CellTextKey& k) const noexcept { return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
};
// The cell texts of the columns last laid out, by time, for one font, mode, content, unit and
// text context: a column whose stamp holds is laid out again (a pan, a zoom) from them, not
// formatted and measured again.
struct FootprintTextsMeasured {
  float font = 0;
  settings::FootprintMode mode{};
  settings::FootprintContent content{};
  uint8_t qty_decimals = 0;
  const void* context = nullptr;
  std::vector<MeasuredColumnTexts> columns, next;
  std::vector<uint32_t> cells, next_cells;  // per cell of `columns` (`next`) its entry in the table
  // The texts by the numbers they show: cells showing the same numbers share one entry.
  std::vector<MeasuredCellTexts> table;
  absl::flat_hash_map<CellTextKey, uint32_t, CellTextKeyHash> index;
};
// One laid-out cell text of a column: its cell box and run with x taken from the column's left
// edge (`right`: from the right half's), which the frame adds where the column stands.
struct KeptCellText {
  render::Rect box;
  render::TextRun run;
  bool right = false;
};
struct FootprintColumnRuns {
  uint64_t time = 0, stamp = 0;
  std::vector<KeptCellText> texts;
};
// The footprint's cell texts laid out (a text whose box the frame keeps clear is left out of
// the copy) and the measured texts they are laid out from.
struct FootprintTextsDrawn {
  FootprintKeptColumns<FootprintTextsKey, FootprintColumnRuns> runs;
  FootprintTextsMeasured measured;
};

struct ChartModel {
  std::optional<double> last_price;
  std::vector<Bar> bars;
  std::vector<Bar> all_bars;
  std::vector<FootprintColumn> footprint_columns;
  // Per indicator configuration: the bands of a visible volume profile, else none.
  std::vector<std::optional<std::vector<ProfileBand>>> profiles;
  // The current columns' key, the revision and seconds totals they were checked at.
  FootprintColumnsKey footprint_key;
  uint64_t footprint_revision = 0;
  std::vector<ColumnSeconds> footprint_seconds;
  std::vector<FootprintColumnSet> footprint_sets;  // other keys', newest first
  FootprintColumnSet footprint_spare;  // empty lists whose room the next build takes
  FootprintPriceColumns footprint_prices;
  std::vector<Bar> footprint_missing;
  std::vector<size_t> footprint_missing_index;
  // Per column: a stamp that changes whenever the column is built anew (0: unknown), and its
  // cell maxima, both kept with the column while it is reused.
  std::vector<uint64_t> footprint_stamps;
  std::vector<ColumnMaxima> footprint_maxima;
  uint64_t footprint_stamp_counter = 0;
  // The drawing's per-panel cache (the frame draws from a const model).
  mutable FootprintCellsDrawn footprint_drawn;
  mutable std::vector<uint8_t> footprint_codes;  // the imbalance codes of the column drawn
  mutable FootprintTextsDrawn footprint_texts_drawn;
  // One output per configured indicator, in list order, over `all_bars` (bar i in view is
  // value start + i); recomputed at each rebuild.
  std::vector<IndicatorSeries> indicators;
  // Raised whenever `all_bars` changes; `indicators` were computed over the bars of
  // `indicators_bars_version` and `indicators_configs`, and a rebuild over both keeps them.
  uint64_t bars_version = 0;
  uint64_t indicators_bars_version = 0;
  std::vector<Bar> resampled;  // scratch of a resampled series, capacity kept
  // The series `all_bars` was last read from, its change count and size then, and the interval:
  // while all hold, the bars are not read again.
  const core::BarSeries* synced_series = nullptr;
  uint64_t synced_changes = 0, synced_interval = 0;
  size_t synced_closed = 0;
  std::vector<settings::IndicatorConfig> indicators_configs;
  bool indicators_current = false;
  ChartBuildInputs inputs;
  uint64_t footprint_start = 0;
  uint8_t footprint_source = 255;
  uint64_t interval = 60;
  uint64_t total = 0;
  uint64_t start = 0;  // index of bars.front() in all_bars
  double price_lo = 0, price_hi = 0;
  // A footprint's visible cells, lowest row to the top of the highest (no margins); none without.
  std::optional<PriceRange> cells_range;
  uint64_t max_volume = 0;
  double tick = 0.01;
  uint64_t max_cell_volume = 0, max_cell_delta = 0;
  uint32_t visible_slots = 80;
  uint32_t offset = 0;
  uint32_t future = 0;
  uint32_t footprint_scale = 1;
  uint32_t max_cell_trades = 0;
  bool manual = false;
  bool live = false;
  bool stream_stale = false;  // the market's stream stalled or dropped (core::market_shown_stale)
  uint8_t qty_decimals = 0;
  uint8_t price_decimals = 2;
};

struct PanDrag {
  PriceRange range_at_press{0, 0};
  float scroll_at_press = 0;  // offset - future
  float press_x = 0, press_y = 0;
  float slot_width = 0;
  int32_t slots_less_one = 0;
  float ref_height = 0;
  uint8_t mode = 2;  // 0 time only, 1 time and price, 2 no drag
};

struct PriceDrag {
  bool active = false;
  PriceRange range_at_press{0, 0};
  float press_y = 0;
  double centre = 0;  // the price the drag zooms round: it keeps its place on the axis
};

struct TimeDrag {
  bool active = false;
  float press_x = 0;
  uint32_t visible_at_press = 0;
};

// The drag of the band above the volume pane: the share follows the pointer within 5..40 %.
struct VolumeSplitDrag {
  bool active = false;
  float top = 0, bottom = 0;
  uint32_t share_at_press = 0, share = 0;
};
// The drag of an indicator pane's top band: the panes' one height follows the pointer within
// 32..240 px; the `panes` from the pressed one down share the travel (the stack's bottom stays).
struct PaneSplitDrag {
  bool active = false;
  float press_y = 0;
  uint32_t panes = 1;
  uint32_t height_at_press = 0, height = 0;
};
struct PriceMarker {
  bool set = false;
  uint64_t bar = 0;
  double price = 0;
};

// What the last frame showed of the history overlays; the presses act on what was drawn.
struct ChartOverlayStatus {
  uint8_t history = 255;      // the edge badge's history state (255: no history)
  bool load_running = false;  // the load box shows a running window fetch
  std::string data_key;       // the chart data key of that fetch
};

struct ChartViewState {
  ChartDrawingUi drawing_ui;
  // The panel's drawings and the symbol they were loaded for (the drawings file's key); kept
  // apart from `drawing_ui`, which starts over when the symbol changes.
  ChartDrawingSet drawings;
  std::optional<std::string> drawings_key;
  // The set was read from its key's file (or merged into it): only then is it written, so that
  // drawings made before the read never replace the file's.
  bool drawings_read = false;
  PriceDrag price_drag;
  PanDrag pan;
  uint64_t last_press_ms = 0;
  ChartModel model;
  std::optional<PriceRange> zoom_range;
  PriceMarker price_marker;
  std::optional<PriceRange> lock_range;
  std::string symbol;
  std::optional<std::pair<float, float>> hover;
  TimeDrag time_drag;
  VolumeSplitDrag volume_split;
  PaneSplitDrag pane_split;
  uint32_t visible_override = 0;
  uint32_t offset = 0;
  uint32_t future = 0;
  std::optional<uint8_t> toolbar_hover;
  bool follow = true;
  ChartOverlayStatus overlays;
};

// ---- model ----

void chart_model_clear(ChartModel& m);
bool chart_model_changed(const ChartModel& m, const ChartBuildRequest& r);
void chart_rebuild(ChartModel& m, const ChartBuildRequest& r);

// What the dispatch hands the refresh each frame.
struct ChartRefreshInput {
  const std::string* symbol = nullptr;
  const core::BarSeries* series = nullptr;  // null: no market
  uint64_t market_revision = 0;
  const settings::ChartSettings* settings = nullptr;
  uint8_t price_decimals = 2;
  double tick = 0.01;
  uint32_t visible = 80;
  FootprintRequest footprint;
  PrintWindowRef window;
};
const ChartModel& chart_model_refresh(ChartViewState& v, const ChartRefreshInput& in);

// Rows of a footprint column, in price units (1e-5): the tick times the row group.
uint64_t footprint_row_step(const ChartModel& m);
// Footprint columns of the visible bars (footprint mode), their maxima, and the newest visible
// bar widened over the live bucket's cells; true when it was widened.
bool chart_footprint_columns(ChartModel& m, const ChartBuildRequest& r, uint64_t interval, bool has_current,
                             uint64_t current_bucket);

// ---- indicators ----

// rsi, macd, atr and stochastic, and any other kind but volume placed in a pane.
bool indicator_gets_pane(const settings::IndicatorConfig& c);
// The outputs of the visible indicators over the whole series (hidden ones stay empty).
void chart_indicators_compute(ChartModel& m, std::span<const settings::IndicatorConfig> configs);
// The visible part of an indicator's series.
std::span<const double> indicator_visible(const ChartModel& m, const std::vector<double>& series);

// ---- view ----

uint32_t chart_visible_count(const ChartViewState& v, const settings::ChartSettings& s);
// Zoom target from v by factor f (> 1); in: zoom in. Clamped to 8..600.
uint32_t chart_zoom_target(uint32_t v, double f, bool in);
bool chart_view_command(ChartViewState& v, const settings::ChartSettings& s, uint8_t code);
// 0 out, 1 in, 2 reset, 3 to the live edge.
bool chart_zoom_bars_view(ChartViewState& v, const settings::ChartSettings& s, uint8_t kind);
bool chart_zoom_bar_width(ChartViewState& v, const settings::ChartSettings& s, float steps);
bool chart_zoom_at_pointer(ChartViewState& v, const settings::ChartSettings& s, float steps, float fraction);
bool chart_zoom_price_axis(ChartViewState& v, float steps, double price);
void chart_view_reset_time_zoom(ChartViewState& v, const settings::ChartSettings& s);
// Stores a signed scroll position s = offset - future (future limited to `limit`).
void chart_view_set_scroll(ChartViewState& v, double s, uint32_t limit);
// Scrolls so that the bar at or after `time_sec` is the oldest in view; false when the model's
// bars do not reach it.
bool chart_view_scroll_to_time(ChartViewState& v, const settings::ChartSettings& s, uint64_t time_sec);

// The price range kept near the data: a manual range entirely off the data's range is moved
// back until it overlaps the data by a quarter of its span.
PriceRange chart_range_keep_near(PriceRange manual, PriceRange data);

}  // namespace korvid::ui::panels::chart

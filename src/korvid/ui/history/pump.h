// The UI thread's side of history loading: the per-tick pump (footprint windows, QUIK candle
// channels, the result intake, chart series history), the chart series cache, check, clear and
// repair of the stored data, go-to-date and the start-up data check. Everything here lives on
// the UI thread; jobs only send results over the channel and share a footprint window's
// progress and cancel flag. The application is reached through the room contract only.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvid/core/footprint.h"
#include "korvid/core/history_candle.h"
#include "korvid/history_load/jobs.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/util/thread_group.h"

namespace korvid::ui::kit {
class UiContext;
struct KeyContext;
}  // namespace korvid::ui::kit

namespace korvid::settings {
struct ChartSettings;
}  // namespace korvid::settings

namespace korvid::ui::history {

enum class PageState : uint8_t { Idle = 0, InFlight = 1, More = 2, Exhausted = 3, Failed = 4 };

struct FootprintLine {
  std::optional<uint64_t> earliest_print;
  std::vector<core::FootprintBar> bars;  // ascending bucket start
  uint64_t revision = 1;
  uint64_t start_sec = 0;  // complete from here on
  uint64_t updated_sec = 0;
  uint8_t source = 2;  // history_load::SourceKind
};

struct FootprintAsk {
  uint64_t need_from_sec = 0;
  uint64_t since_ms = 0;
};

// A window whose answer had failed parts is asked again once `due_ms` has come.
struct FootprintRetry {
  uint64_t from_sec = 0;
  uint64_t to_sec = 0;
  uint64_t due_ms = 0;
  uint64_t delay_ms = 0;
};

struct FootprintNeed {
  std::string source;
  std::string symbol;
  uint64_t bucket_sec = 60;
  uint64_t view_from_sec = 0;
  uint64_t view_to_sec = 0;
  friend bool operator==(const FootprintNeed&, const FootprintNeed&) = default;
};

struct CandleChannel {
  std::optional<uint64_t> connection;
  std::string symbol;
  uint64_t interval_sec = 60;
  friend bool operator==(const CandleChannel&, const CandleChannel&) = default;
  friend auto operator<=>(const CandleChannel&, const CandleChannel&) = default;
};

struct GoToRequest {
  std::string source;
  std::string symbol;
  uint64_t interval_sec = 60;
  uint64_t panel_id = 0;
  uint64_t anchor_sec = 0;
  uint32_t attempts = 0;
};

// What the start-up disk scan found for one symbol.
struct StartupSymbolScan {
  std::vector<uint64_t> legacy;        // legacy candle file intervals
  std::vector<uint64_t> futures_tfs;   // stored timeframes under "binance:futures"
  std::vector<uint64_t> spot_tfs;      // and "binance:spot"
  uint64_t total = 0;                  // legacy files plus distinct stored candle intervals
};
struct StartupScanBox {
  std::mutex mutex;
  std::optional<std::map<std::string, StartupSymbolScan>> result;  // guarded by mutex
};

using FootprintHandles = std::pair<std::shared_ptr<std::atomic<uint8_t>>, std::shared_ptr<std::atomic<bool>>>;

struct HistoryPumpState {
  std::optional<history_load::HistorySender> history_tx;
  std::optional<history_load::HistoryReceiver> history_rx;
  std::optional<std::filesystem::path> history_root;
  std::optional<std::filesystem::path> archive_scratch_dir;

  bool startup_check_done = false;
  uint16_t startup_check_attempts = 0;
  std::shared_ptr<StartupScanBox> startup_scan;  // a disk scan in flight
  std::map<std::string, StartupSymbolScan> startup_scanned;

  std::map<history_load::SeriesKey, core::CandleSeries> chart_series;
  std::vector<history_load::SeriesKey> chart_series_order;
  uint64_t chart_series_bytes = 0;
  uint64_t chart_series_max_len = 20000;
  std::map<history_load::SeriesKey, PageState> page_states;
  std::set<history_load::SeriesKey> loaded_keys;
  std::set<history_load::SeriesKey> candle_jobs;
  std::set<history_load::SeriesKey> chart_waiting_warned;

  std::map<std::string, FootprintLine> footprint_lines;
  std::set<std::string> footprint_jobs;
  std::map<std::string, FootprintAsk> footprint_asks;
  std::map<std::string, std::shared_ptr<std::atomic<uint8_t>>> footprint_progress;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> footprint_cancel;
  std::map<std::string, uint64_t> footprint_stops;
  std::map<std::string, FootprintRetry> footprint_retry;

  std::vector<CandleChannel> candle_channels;

  uint64_t check_pending = 0;
  uint64_t check_ok = 0;
  uint64_t check_problems = 0;

  std::optional<GoToRequest> go_to;
  std::optional<texts::TextField> go_to_input;
  uint64_t go_to_panel = 0;
  bool go_to_not_found = false;

  // The archive cache sweep and the print store prune ran (once a process, again after a clear).
  bool history_maintenance_done = false;

  // What history reads of a chart panel's view and the one move it makes there: the chart room
  // fills them (the App at start), as history sits below the rooms. Unbound: no panel has a view.
  struct ChartViewHooks {
    // First and last bar time in the view; none before its first frame or without bars.
    // Bound to the chart room's views.
    std::function<std::optional<std::pair<uint64_t, uint64_t>>(kit::UiContext&, uint64_t panel)> bars_span;
    // First bar time of everything the view loaded; none likewise.
    std::function<std::optional<uint64_t>(kit::UiContext&, uint64_t panel)> first_loaded_bar;
    // Candles in view and the scroll back from the newest (0 while following); none without a view.
    std::function<std::optional<std::pair<uint64_t, uint64_t>>(kit::UiContext&, uint64_t panel,
                                                               const settings::ChartSettings&)>
        visible_and_offset;
    // Scrolls the view to `time_sec` under the panel's settings; false without a view or when it cannot.
    std::function<bool(kit::UiContext&, uint64_t panel, uint64_t time_sec)> scroll_to_time;
  } chart_view;

  // Seams: where jobs and the start-up disk scan run (tests record or run them in place).
  void (*spawn)(kit::UiContext&, HistoryPumpState&, history_load::HistoryJob, history_load::HistorySender) = nullptr;
  void (*run_off_ui)(HistoryPumpState&, std::function<void()>) = nullptr;

  // The jobs' and the disk scan's threads. Last, so they are stopped and joined before anything
  // else here goes: none may run on into the exit and meet what it takes down.
  ThreadGroup threads;
};

// Makes the channel, the root and the scratch directory (none without a parent) and the seams.
void history_pump_init(HistoryPumpState& h, const std::optional<std::filesystem::path>& root);

// ---- keys and lookups ----

std::string footprint_key(std::string_view source, std::string_view symbol, uint64_t bucket);
// The progress (percent) of the footprint window fetch running under `key`; none when none runs.
std::optional<uint8_t> footprint_fetch_progress(const HistoryPumpState& h, const std::string& key);
// (panel id, symbol) of every chart panel, windows in workspace order, each id once.
std::vector<std::pair<uint64_t, std::string>> chart_history_panels(kit::UiContext& ui);
std::optional<history_load::SeriesKey> connection_data_source_keys(kit::UiContext& ui, uint64_t panel_id);
uint8_t history_panel_venue(kit::UiContext& ui, uint64_t panel_id);  // 0 QUIK, 1 futures, 2 spot, 255
std::optional<history_load::InstrumentRef> history_instrument_ref(kit::UiContext& ui, core::MarketSource source,
                                                             std::string_view symbol);
// 1 (futures) gives market byte 0, 2 (spot) 1, anything else none.
std::optional<uint8_t> binance_market_of_venue(uint8_t venue);
// The earlier of the series' first held candle and the chart's first loaded candle.
std::optional<uint64_t> chart_page_end(kit::UiContext& ui, const HistoryPumpState& h, const history_load::SeriesKey& key,
                                       uint64_t panel_id);
// A profile period's anchor for a first visible second (255: the second itself).
uint64_t profile_anchor(uint64_t first, uint8_t period);

// ---- the pump and its steps ----

bool history_pump(kit::UiContext& ui, HistoryPumpState& h, uint64_t now_secs);
std::vector<FootprintNeed> footprint_needs(kit::UiContext& ui);
void footprint_window_requests(kit::UiContext& ui, HistoryPumpState& h);
void candle_channel_subscriptions(kit::UiContext& ui, HistoryPumpState& h);
bool chart_series_requests(kit::UiContext& ui, HistoryPumpState& h);
// Raises the running window job's cancel flag of the key (the load box's stop).
void history_window_fetch_stop(HistoryPumpState& h, const std::string& key);

// ---- chart series cache ----

void chart_series_store(kit::UiContext& ui, HistoryPumpState& h, const history_load::SeriesKey& key,
                        core::CandleSeries series);
core::MergeStats chart_series_merge_page(HistoryPumpState& h, const history_load::SeriesKey& key,
                                         const std::vector<core::Candle>& candles, uint64_t now_sec);
uint64_t history_candles_to_market(const core::SharedMarketStore& store, uint64_t now_sec,
                                   const history_load::SeriesKey& key, const std::vector<core::Candle>& candles);
void chart_series_save(kit::UiContext& ui, HistoryPumpState& h, const history_load::SeriesKey& key);

// ---- earlier pages and go-to ----

bool chart_page_request(kit::UiContext& ui, HistoryPumpState& h, history_load::SeriesKey key, uint8_t market,
                        history_load::InstrumentRef instrument, uint64_t end_sec);
void chart_load_earlier(kit::UiContext& ui, HistoryPumpState& h, uint64_t panel_id);
bool chart_scroll_to_time(kit::UiContext& ui, uint64_t panel_id, uint64_t time_sec);
void continue_go_to(kit::UiContext& ui, HistoryPumpState& h);
// The go-to-date field's key link: true when the open field of a chart in the key's window took it.
bool go_to_date_key(kit::UiContext& ui, HistoryPumpState& h, const kit::KeyContext& k);

// ---- intake ----

bool history_poll_results(kit::UiContext& ui, HistoryPumpState& h, uint64_t now_secs);
void take_hydrated(kit::UiContext& ui, HistoryPumpState& h, history_load::Hydrated msg);
void take_chart_page(kit::UiContext& ui, HistoryPumpState& h, history_load::ChartPageResult msg, uint64_t now_secs);
void take_startup_check(kit::UiContext& ui, HistoryPumpState& h, history_load::StartupCheckResult msg, uint64_t now_secs);
void take_check_verdict(HistoryPumpState& h, history_load::CheckVerdict msg);
void take_repair_plan(kit::UiContext& ui, HistoryPumpState& h, history_load::RepairPlan msg);
void take_footprint_partial(kit::UiContext& ui, HistoryPumpState& h, history_load::FootprintPartial msg);
void take_footprint_window(kit::UiContext& ui, HistoryPumpState& h, history_load::FootprintWindowResult msg,
                           uint64_t now_secs);
void footprint_release_handles(HistoryPumpState& h, const std::string& key);

// ---- actions ----

void history_check_data(kit::UiContext& ui, HistoryPumpState& h);
void history_clear_data(HistoryPumpState& h);
void history_startup_check(kit::UiContext& ui, HistoryPumpState& h);
// Once a process (again after a clear): the archive cache sweep and the print store prune,
// each only where its directory is known.
void history_maintenance(kit::UiContext& ui, HistoryPumpState& h);

}  // namespace korvid::ui::history

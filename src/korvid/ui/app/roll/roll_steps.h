// The tick steps of the roll, and the slots through which they reach subsystems that are built
// elsewhere (trading core, history loading, notes, drawings, journal, pickers, input). Until the
// App binds a slot at start it holds a default that does nothing and asks for no redraw; the
// rules the roll itself fixes (multipliers, fees, rejection notices, the demo step's walk,
// price-note keys, poll intervals, ring depth, timers, expiry) live here.
#pragma once

#include <any>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvid/core/footprint.h"
#include "korvid/core/market.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/journal/state.h"
#include "korvid/util/result.h"
#include "korvid/util/shared.h"
#include "korvid/ui/kit/ui_handles.h"

namespace korvid::ui::kit {
class UiContext;
}
namespace korvid::ui::trade_entry {
struct TradingUi;
}

namespace korvid::ui::app {

struct App;
struct DialogWindowsState;

// File count, total bytes and latest modification second of the journal directory.
struct JournalFingerprint {
  uint64_t files = 0, bytes = 0, latest = 0;
  bool valid = false;
};

// ---- QUIK execution reports (the bridge side appends, the roll takes them whole) ----

struct QuikTransReply {
  std::optional<uint64_t> order_num;
  std::string trans_id;
  int32_t status = 0;
  std::string message;
  std::string status_text = {};
  uint64_t connection = 0;  // whose bridge replied
  uint64_t time = 0;        // Unix second the core loop took it in (0: unknown)
};
struct QuikOrderState {
  uint64_t order_num = 0;
  double price = 0, filled = 0, remaining = 0;
  std::string status;
  uint64_t time = 0;
  uint64_t connection = 0;  // whose bridge sent it
};
struct QuikTradeFees {
  uint64_t order_num = 0;
  double amounts[3] = {0, 0, 0};
  uint64_t time = 0;
};
using QuikExecReport = std::variant<QuikTransReply, QuikOrderState, QuikTradeFees>;

}  // namespace korvid::ui::app

// Execution reports of the QUIK bridge, taken whole by the roll.
struct korvid::ui::kit::QuikExecQueue {
  std::mutex mutex;
  std::vector<app::QuikExecReport> items;  // guarded by mutex
};

namespace korvid::ui::app {

// ---- what the trading core hands back and forth ----

// A venue event as the roll sees it; `payload` is the trading core's own record.
struct RollVenueEvent {
  bool rejected = false;
  bool names_order = true;  // false only for a position snapshot
  uint32_t local_id = 0;
  std::string reason;  // of a rejection
  std::any payload;
};
struct TradingContext {
  uint64_t connection = 0;
  std::string account;
};
struct BookOrderView {
  uint32_t local_id = 0;
  double filled = 0;
  uint64_t connection = 0;
  std::string account;
  std::string symbol;
};
struct PriceNoteEntry {
  std::string text;
  bool marked = false;
};

struct RollHooks {
  // Trading core: its slots see the room contract and the order path's state, not the App.
  void (*book_set_multiplier)(kit::UiContext&, trade_entry::TradingUi&, const std::string& symbol, double multiplier);
  bool (*book_has_orders)(kit::UiContext&, trade_entry::TradingUi&);
  bool (*book_has_open_orders)(kit::UiContext&, trade_entry::TradingUi&);
  std::optional<BookOrderView> (*book_order_by_venue_id)(kit::UiContext&, trade_entry::TradingUi&,
                                                         const std::string& venue_order_id);
  std::optional<BookOrderView> (*book_order_by_local_id)(kit::UiContext&, trade_entry::TradingUi&, uint32_t local_id);
  std::vector<RollVenueEvent> (*quik_trans_reply_events)(kit::UiContext&, trade_entry::TradingUi&,
                                                         const QuikTransReply&);
  std::vector<RollVenueEvent> (*quik_order_state_events)(kit::UiContext&, trade_entry::TradingUi&,
                                                         const QuikOrderState&, uint32_t local_id, double filled);
  RollVenueEvent (*fee_event)(kit::UiContext&, trade_entry::TradingUi&, double fee, uint64_t time, uint32_t local_id);
  void (*book_apply_event)(kit::UiContext&, trade_entry::TradingUi&, const RollVenueEvent&);
  std::optional<TradingContext> (*trading_resolve_context)(kit::UiContext&, trade_entry::TradingUi&,
                                                           const model::PanelState&);
  std::vector<RollVenueEvent> (*sim_venue_step)(kit::UiContext&, trade_entry::TradingUi&, const TradingContext&,
                                                const std::string& symbol, uint64_t now);
  void (*trading_journal_open)(kit::UiContext&, trade_entry::TradingUi&, const std::string& account,
                               uint64_t connection, uint64_t now);
  // The pump hands key check results to the connection dialogs.
  bool (*trading_pump)(kit::UiContext&, trade_entry::TradingUi&, DialogWindowsState&, uint64_t now);
  // History loading (the pump on every tick; the data check at start-up).
  bool (*history_pump)(App&, uint64_t now);
  void (*startup_data_check)(App&);
  // Notes, drawings and the journal.
  void (*notes_write_notebook)(App&, uint64_t panel_id);
  Result<std::map<uint64_t, PriceNoteEntry>> (*price_notes_load)(App&, const std::string& symbol);
  Result<size_t> (*drawings_load)(App&, uint64_t panel_id, const std::string& symbol);  // objects loaded
  Result<JournalFingerprint> (*journal_fingerprint_of)(const std::filesystem::path& dir);
  bool (*journal_load_into_view)(App&, const std::filesystem::path& dir, const JournalFingerprint&);
  // Input.
  void (*recenter_panel)(App&, uint64_t panel_id);
};
RollHooks default_roll_hooks();

// ---- the rules ----

// (a + b) + c when above 0 and finite.
std::optional<double> trade_fee(const QuikTradeFees& r);
// "QUIK отказал заявке {id}: {reason}", without the colon for an empty (or blank) reason.
std::string quik_rejection_text(uint32_t local_id, std::string_view reason);
// A price of a notes file (1e-5 units) as the market's key: rounded, within 0..2^64-1.
uint64_t price_note_key(uint64_t file_key);
// The footprint ring the open charts need: retention of each within 10..1440 min (0: no
// limit), at least 9000 buckets.
uint64_t ring_depth_for(const std::vector<uint32_t>& retention_minutes);
using panels::journal::journal_dir;
// The journal directory's stamp as the tick poll compares it.
Result<JournalFingerprint> journal_fingerprint_at(const std::filesystem::path& dir);
// Loads the directory into the journal room; whether the fills changed.
bool journal_load_into_view(App& app, const std::filesystem::path& dir, const JournalFingerprint& stamp);
// Stamp now, then load; the tick poll waits its 0.5 s from here.
bool journal_reload(App& app);
void journal_reload_hook(App& app);

// ---- the steps (each answers whether something visible changed) ----

bool apply_contract_multipliers(App& app);
bool drain_quik_exec_reports(App& app);
bool sample_book_rings(App& app);
bool tick_timers_and_clocks(App& app);
bool refresh_instrument_picker(App& app);
bool refresh_connection_accounts(App& app);
bool apply_contract_expiry(App& app);
bool room_roll_steps(App& app);
bool load_price_notes(App& app);
// Reads a symbol's price-notes file once, into the market of the first of `panels` (DOMs of the
// symbol) whose market exists; a price memory already holds keeps its note. True when rows came
// in; false, and tried again later, while none of those markets exists.
bool load_symbol_price_notes(App& app, const std::string& symbol, const std::vector<uint64_t>& panels);
// The same over every DOM of the symbol in the workspace.
bool load_symbol_price_notes(App& app, const std::string& symbol);
bool load_chart_drawings(App& app);
bool history_pump_step(App& app);
bool apply_ring_depth(App& app);
bool trading_pump_step(App& app);
bool poll_journal(App& app);
bool update_mode_indicator(App& app);
bool apply_expired_recenter(App& app);
// The data wake's step: the demo venue against the fresh books, once per symbol and
// connection.
void demo_fills_step(App& app);

}  // namespace korvid::ui::app

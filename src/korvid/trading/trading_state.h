// The trading state around the book: one venue per connection, the per-tick pump, the order
// context of a panel, order submission and the order actions of the panels. Headless: it
// reaches the shared stores through its handles and reports to panels through a status
// list the application takes each tick, so the drill and the tests run it without windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "korvid/adapters/commands.h"
#include "korvid/core/trade_accounts.h"
#include "korvid/core/instruments.h"
#include "korvid/core/market.h"
#include "korvid/core/trading/book.h"
#include "korvid/core/trading/journal.h"
#include "korvid/adapters/binance/key_check.h"
#include "korvid/core/trading/risk_guard.h"
#include "korvid/adapters/quik/venue_quik.h"
#include "korvid/core/trading/venue_sim.h"
#include "korvid/runtime/try_sender.h"
#include "korvid/trading/order_action.h"
#include "korvid/settings/settings.h"
#include "korvid/util/fileio.h"
#include "korvid/util/result.h"
#include "korvid/util/shared.h"

namespace korvid::trading {

struct TradingHandles {
  SharedPtr<settings::Settings> settings;
  core::SharedMarketStore market_store;
  core::SharedAccountStore accounts;
  korvid::core::SharedTradeAccounts trade_accounts;
  std::optional<rt::TrySender<adapters::AdapterCommandMessage>> adapter_commands;
  // True while a bridge of the QUIK connection would take a transaction line now; empty: the
  // bridges are taken to be there (the lines' own path answers for them).
  std::function<bool(uint64_t connection_id)> quik_bridge_live;
  std::filesystem::path journal_dir;  // "journal" beside the settings files
  fs::FileOps* file_ops = &fs::real_file_ops();
};

// A trading-capable panel (DOM 0, bubble DOM 4, trading 5) as the trading core sees it.
struct TradingPanelRef {
  uint64_t panel_id = 0;
  uint8_t kind = 0;
  std::optional<settings::AccountRef> account;
  std::string symbol;
  std::optional<settings::TradingPanelSettings> trading;
};

// A text for a panel's status line; ok false marks a failure, `warns` a text that carries a
// warning (a stale book) after what happened.
struct PanelStatus {
  uint64_t panel_id = 0;
  std::string text;
  bool ok = false;
  bool warns = false;
  friend bool operator==(const PanelStatus&, const PanelStatus&) = default;
};

// Starts the Binance venue of a futures connection with its trimmed key pair; `account` is the
// account code its position reports are booked under (the one orders of the connection carry).
using BinanceStarter =
    std::function<Result<std::unique_ptr<tr::Venue>>(const settings::ConnectionSettings&, const std::string& account)>;
BinanceStarter binance_venue_starter();
// The line sink of a QUIK connection's venue.
using QuikSinkFactory = std::function<adapters::quik::OrderLineSink(uint64_t connection_id)>;

struct BinanceBinding {
  std::unique_ptr<tr::Venue> venue;
  settings::ConnectionMarket market = settings::ConnectionMarket::Futures;
  std::string api_key, api_secret;  // trimmed; memory only, never logged
};

struct TradingState {
  explicit TradingState(TradingHandles h);

  TradingHandles handles;
  tr::TradingBook book;
  tr::SimVenue demo;
  std::map<uint64_t, BinanceBinding> binance_venues;
  std::map<uint64_t, std::unique_ptr<tr::Venue>> quik_venues;
  // The last start error logged per Binance connection: a failure repeats silently.
  std::map<uint64_t, std::string> binance_start_errors;
  BinanceStarter start_binance;
  QuikSinkFactory quik_sink;
  tr::RiskGuard risk;
  std::map<uint64_t, uint64_t> quik_revisions;
  std::map<uint64_t, std::string> quik_state_texts;
  std::shared_ptr<tr::TradeJournal> journal;
  std::optional<uint32_t> pending_modify;
  // The book's ids were set past those of the day's journal (an earlier run's orders).
  bool ids_past_journal = false;
  std::unique_ptr<adapters::binance::KeyChecks> key_checks;  // none: no key checks run
  std::map<uint64_t, adapters::binance::KeyCheckResult> key_check_results;
  std::optional<std::pair<uint64_t, std::string>> key_check_status;  // for the connection windows
  // Status texts for panels, oldest first; the application takes them whole.
  std::vector<PanelStatus> statuses;
  // Per panel, the order its last status text is about, the state that text tells and a note
  // every later text of it keeps: the pump writes a new text when the order's state moves on.
  struct FollowedOrder {
    uint32_t local_id = 0;
    tr::OrderStatus told = tr::OrderStatus::PendingNew;
    std::string note;  // empty, or " · " and what the press was told (a stale book)
    // A line about several orders (cancels sent or refused): it gives way once all are final.
    std::vector<uint32_t> group;
  };
  std::map<uint64_t, FollowedOrder> status_orders;
};

// ---- context and snapshots ----------------------------------------------------------------

std::optional<settings::ConnectionSettings> connection_settings_of(const TradingState& s, uint64_t connection_id);
std::optional<OrderContext> trading_resolve_context(const TradingState& s,
                                                    const std::optional<settings::AccountRef>& ref,
                                                    std::string_view symbol);
// The market of a symbol: its own source first, then QUIK, Binance futures, Binance spot.
const core::MarketState* trading_find_market(const core::MarketStore& store, std::string_view symbol);
// Money per price unit of one quantity unit: step price over tick on FORTS, else the lot
// (0 counts as 1). Realized PnL is worth this many times its price units.
double market_point_value(const core::MarketState& market);
// Empty (no levels, no print) when no market holds the symbol.
DepthSnapshot market_depth_snapshot(const TradingState& s, const std::string& symbol, uint64_t connection_id);
// "нет данных с биржи 6 с — цена могла уйти" while the symbol's market is shown stale (the
// ladder's rule), with the seconds since its last data at `now_s`; none while it is not.
std::optional<std::string> market_stale_warning(const TradingState& s, std::string_view symbol, uint64_t now_s);

// ---- venues -------------------------------------------------------------------------------

struct BoundVenue {
  uint8_t kind = 0;  // 0 demo, 1 Binance, 2 QUIK
  tr::Venue* venue = nullptr;
};
// A Binance venue whose keys or market changed is started again; none without a usable entry.
std::optional<BoundVenue> bind_venue(TradingState& s, const OrderContext& ctx);
// Never starts a venue.
std::vector<tr::VenueEvent> venue_poll(TradingState& s, const OrderContext& ctx, const DepthSnapshot& depth,
                                       uint64_t now_s);
// Drops the Binance venues whose connection went or is no longer a futures one with keys.
void drop_stale_binance_venues(TradingState& s, const settings::Settings& settings);

// ---- limits, journal, pump ----------------------------------------------------------------

void trading_refresh_limits(TradingState& s, const settings::TradingSettings& t);
// Names the journal file of the account and UTC day; it is switched to at the next line written.
void trading_journal_open(TradingState& s, const std::string& account, uint64_t connection_id, uint64_t now_s);
bool quik_account_sync(TradingState& s, const settings::Settings& settings, uint64_t now_s);
// The once-per-tick step; true when something visible changed.
bool trading_pump(TradingState& s, const std::vector<TradingPanelRef>& panels, uint64_t now_s);

// ---- submission and action builders -------------------------------------------------------

// The (account, connection) an action addresses; for a modify or cancel, its order's.
std::optional<std::pair<std::string, uint64_t>> order_action_account(const TradingState& s, const OrderAction& a);
// The protection a new order of the panel carries; none when it has none.
std::optional<tr::ProtectionSpec> protection_spec_for_panel(const TradingPanelRef& panel);
// `panel` is the panel's current view (none when it is gone). Every refusal comes before any
// venue call; the outcome goes to `statuses` and the log.
void trading_submit_order(TradingState& s, uint64_t panel_id, const std::optional<TradingPanelRef>& panel,
                          OrderAction action, uint64_t now_s);

struct PlaceAtPrice {
  OrderAction action;
  std::string price_text;  // for the panel's price field
};
std::optional<PlaceAtPrice> trading_place_at_price(TradingState& s, const TradingPanelRef& panel,
                                                   std::optional<double> typed_volume, const OrderContext& ctx,
                                                   tr::OrderSide side, double price, bool reduce_only);
std::optional<OrderAction> trading_cancel_all_action(TradingState& s, const TradingPanelRef& panel);
std::optional<OrderAction> trading_close_position_action(TradingState& s, const TradingPanelRef& panel);
// Turns the position: a market order of twice its size on the other side, not reduce-only.
std::optional<OrderAction> trading_reverse_position_action(TradingState& s, const TradingPanelRef& panel);

}  // namespace korvid::trading

// trading_drill DIR: the trading core headless on demo connection 1 and instrument TEST
// (tick 0.01): a protected market buy fills, its take fills, a limit sell is placed and
// cancelled, an order above max_lots is refused. The journal goes to DIR/journal/, the log
// to standard error; the exit status is 0 only when every step went as expected.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "korvid/trading/trading_state.h"

namespace tr = korvid::core::trading;
namespace kt = korvid::trading;
namespace st = korvid::settings;
using korvid::core::DepthLevel;

namespace {

constexpr uint64_t kConnection = 1;
constexpr uint64_t kPanel = 1;
constexpr const char* kSymbol = "TEST";

// Replaces both sides of the TEST book with one level of size 10 each, so a call moves the whole
// market to the given bid and ask.
void set_quotes(kt::TradingState& s, double bid, double ask, uint64_t now) {
  auto w = s.handles.market_store->write();
  auto& m = korvid::core::market_store_entry(*w, korvid::core::MarketSource::Quik, kSymbol, "");
  m.tick_size = 0.01;
  m.price_precision = 2;
  korvid::core::book_replace_sides(m.partial_book, {DepthLevel{bid, 10}}, {DepthLevel{ask, 10}}, now);
}

// Passes the result through, so main can collect failures and still run the later steps.
bool expect(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "trading_drill: step failed: %s\n", what);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trading_drill DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];

  st::Settings settings;
  st::ConnectionSettings demo = st::default_connection_entry(st::ConnectionKind::Demo, st::ConnectionMarket::Futures);
  // The same id goes into the panel's account reference below, which is how the panel points at
  // this connection.
  demo.id = kConnection;
  settings.connection.items = {demo};
  settings.connection.active = 0;
  // The last step orders 1000 lots to exceed this; the earlier orders of 2 and 1 stay under it.
  settings.trading.max_lots = 100;

  kt::TradingHandles h;
  h.settings = korvid::make_shared_value<st::Settings>(std::move(settings));
  h.market_store = korvid::core::market_store_new();
  h.accounts = korvid::core::account_store_new();
  h.trade_accounts = korvid::make_shared_value<korvid::core::TradeAccountTable>();
  h.journal_dir = dir / "journal";
  kt::TradingState s(std::move(h));

  st::TradingPanelSettings panel_settings;
  panel_settings.protection.enabled = true;
  // With the entry at 100, the 4 percent puts the take at 104, the bid that the second set_quotes
  // call brings.
  panel_settings.protection.templates = {st::ProtectionTemplate{"drill", st::ProtectionSpec{st::ProtectionUnit::Percent, 2, 4, 0, 0, 0}}};
  kt::TradingPanelRef panel{kPanel, 5, st::AccountRef{kConnection, 1}, kSymbol, panel_settings};
  const std::vector<kt::TradingPanelRef> panels{panel};

  // Simulated clock in seconds, advanced by hand with ++now, so a run does not depend on the wall
  // clock.
  uint64_t now = 1767225600;  // 2026-01-01 00:00:00 UTC
  bool ok = true;
  set_quotes(s, 99.99, 100, now);
  auto ctx = kt::trading_resolve_context(s, panel.account, kSymbol);
  // Returns at once instead of collecting the failure, because both lambdas below dereference ctx.
  if (!expect(ctx.has_value(), "context of demo connection 1")) return 1;

  // Submits at the current now without advancing it; the pump that follows moves the clock on. A
  // market order passes nullopt as its price.
  auto place = [&](tr::OrderSide side, tr::OrderKind kind, double qty, std::optional<double> price) {
    tr::OrderRequest r;
    r.account = ctx->account;
    r.connection_id = ctx->connection_id;
    r.symbol = kSymbol;
    r.side = side;
    r.kind = kind;
    r.quantity = qty;
    r.price = price;
    kt::trading_submit_order(s, kPanel, panel, kt::order_actions::Place{r}, now);
  };
  auto position = [&] { return tr::book_position_snapshot(s.book, {ctx->account, kConnection, kSymbol}).quantity; };

  place(tr::OrderSide::Buy, tr::OrderKind::Market, 2, std::nullopt);
  kt::trading_pump(s, panels, ++now);
  // The &= does not short-circuit, so later steps still run and report after a failure.
  ok &= expect(position() == 2, "market buy of 2 filled at 100");

  // Moves the bid from 99.99 to 104 to trigger the take, keeping the ask one tick above.
  set_quotes(s, 104, 104.01, ++now);
  kt::trading_pump(s, panels, ++now);
  kt::trading_pump(s, panels, ++now);
  // The take sells the 2 lots bought, which brings the position back to 0.
  ok &= expect(position() == 0, "take filled at 104");

  // Read just before placing, since the new order is expected to receive this id; both lookups
  // below rely on it.
  const uint32_t before = s.book.next_id;
  place(tr::OrderSide::Sell, tr::OrderKind::Limit, 1, 110);
  kt::trading_pump(s, panels, ++now);
  const tr::Order* limit = tr::book_find_order(s.book, before);
  // A sell at 110 stays open because the bid is 104.
  ok &= expect(limit && tr::order_is_open(*limit), "limit sell of 1 at 110 working");
  if (limit) kt::trading_submit_order(s, kPanel, panel, kt::order_actions::Cancel{limit->local_id}, ++now);
  kt::trading_pump(s, panels, ++now);
  // Looked up again by id after the pump, so the check does not rest on the earlier pointer.
  limit = tr::book_find_order(s.book, before);
  ok &= expect(limit && limit->status == tr::OrderStatus::Cancelled, "limit sell cancelled");

  const uint32_t next = s.book.next_id;
  place(tr::OrderSide::Buy, tr::OrderKind::Market, 1000, std::nullopt);
  // Refusal shows in two ways: no id was consumed, and the newest status is a failure. The empty
  // check must come before back().
  ok &= expect(s.book.next_id == next && !s.statuses.empty() && !s.statuses.back().ok, "buy of 1000 refused");
  kt::trading_pump(s, panels, ++now);

  // Statuses are printed on success too, so the log shows what the core answered.
  for (const auto& m : s.statuses) std::fprintf(stderr, "panel %llu: %s\n", static_cast<unsigned long long>(m.panel_id), m.text.c_str());
  return ok ? 0 : 1;
}

#include "korvid/trading/panel_snapshot.h"

#include <algorithm>
#include <utility>

#include "korvid/core/instruments.h"
#include "korvid/core/ring_buffer.h"
#include "korvid/core/sections.h"
#include "korvid/core/trading/risk_guard.h"
#include "korvid/trading/trading_state.h"
#include "korvid/util/utf8.h"

namespace korvid::trading {

namespace {

bool is_rub(std::string_view code) { return code == "SUR" || code == "RUB"; }

// The money row of the account, chosen among the connection's rows (see the funds rules):
// by the (firm, client) of the account's depo rows, else all rows when they name one client.
void quik_funds(const core::AccountState& acc, const std::string& account, PanelTradingSnapshot& out) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  for (const auto& d : acc.depo)
    if (utf8::trim(d.trdaccid) == account) pairs.emplace_back(d.firm, d.client);
  std::vector<const core::MoneyRow*> candidates;
  if (!pairs.empty()) {
    const auto first = *std::min_element(pairs.begin(), pairs.end());
    for (const auto& m : acc.money)
      if (m.firm == first.first && m.client == first.second) candidates.push_back(&m);
  } else {
    for (const auto& m : acc.money) {
      if (!acc.money.empty() && m.client != acc.money.front().client) return;
      candidates.push_back(&m);
    }
  }
  const core::MoneyRow* chosen = nullptr;
  for (const auto* m : candidates)
    if (is_rub(m->currency) && m->limit_kind == 1) {
      chosen = m;
      break;
    }
  if (!chosen)
    for (const auto* m : candidates)
      if (is_rub(m->currency)) {
        chosen = m;
        break;
      }
  if (!chosen) return;
  MoneyLimit f;
  f.currency = chosen->currency;
  f.limit_kind = chosen->limit_kind;
  f.free = chosen->currentbal - chosen->locked;
  f.locked = chosen->locked;
  for (const auto& d : acc.depo)
    if (utf8::trim(d.trdaccid) == account && d.limit_kind == 1 && d.currentbal != 0 && !utf8::trim(d.sec).empty())
      ++f.positions;
  out.funds = std::move(f);
}

}  // namespace

PanelTradingSnapshot panel_trading_snapshot(TradingState& s, const TradingPanelRef& panel, const std::string& symbol) {
  PanelTradingSnapshot out;
  if (s.handles.market_store) {
    auto m = s.handles.market_store->read();
    if (!m.poisoned()) {
      if (const core::MarketState* market = trading_find_market(*m, symbol)) {
        out.point_value = market_point_value(*market);
        const std::vector<core::TradePrint> last = core::print_ring_collect_compact(market->prints, 1);
        if (!last.empty()) out.price = last.front().price;
        out.price_decimals = market->price_precision;
        out.qty_decimals = market->qty_decimals;
      }
    }
  }
  auto ctx = trading_resolve_context(s, panel.account, symbol);
  if (!ctx) return out;
  const tr::PositionKey key{ctx->account, ctx->connection_id, symbol};

  bool quik = false;
  if (auto c = connection_settings_of(s, ctx->connection_id)) {
    quik = c->kind == settings::ConnectionKind::Quik;
    if (c->kind == settings::ConnectionKind::Demo)
      out.demo_balance = std::make_pair(c->demo_balance, c->accounts.empty() ? std::string() : c->accounts.front().currency);
  }
  out.quik = quik;
  if (quik && s.handles.accounts) {
    auto a = s.handles.accounts->read();
    if (!a.poisoned()) {
      if (auto it = a->accounts.find(ctx->connection_id); it != a->accounts.end()) quik_funds(it->second, ctx->account, out);
      if (auto row = core::account_margin_row(*a, ctx->connection_id, symbol))
        out.margin = MarginPerLot{row->buydepo, row->selldepo, 0};
    }
  }
  if (quik && s.handles.accounts)
    out.broker_result = tr::account_symbol_result(s.risk, *s.handles.accounts, {ctx->account, ctx->connection_id},
                                                  symbol, out.point_value);
  if (out.margin && out.broker_result) out.margin->venue_position = out.broker_result->net_quantity;

  out.position = tr::book_position_snapshot(s.book, key);
  out.unrealized = tr::book_unrealized_pnl(s.book, key);
  if (const tr::ProtectionState* p = tr::book_protection_state(s.book, key)) {
    const tr::Order* stop = p->stop_link ? tr::book_find_order(s.book, *p->stop_link) : nullptr;
    const tr::Order* take = p->take_link ? tr::book_find_order(s.book, *p->take_link) : nullptr;
    out.stop_price = p->stop;
    if (!out.stop_price && stop) out.stop_price = stop->stop ? stop->stop : stop->price;
    if (take) out.take_price = take->price;
    out.protection_kind = out.stop_price ? 0 : out.take_price ? 1 : 2;
    out.protection_level = out.stop_price.value_or(0);
    if (stop) out.protective_order_price = stop->price ? stop->price : stop->stop;
  }
  for (const auto& [id, flat_said] : s.book.unmanaged_legs) {
    const tr::Order* o = tr::book_find_order(s.book, id);
    if (o && tr::order_is_listed(*o) && key == tr::PositionKey{o->account, o->connection_id, o->symbol})
      out.unmanaged_legs.push_back(id);
  }
  if (auto mark = tr::book_mark_price(s.book, ctx->connection_id, symbol)) out.price = mark;

  std::vector<const tr::Order*> live = tr::book_listed_orders(s.book, key);
  // Only the newest rows are shown: a long list is not sorted whole every frame.
  const size_t n = std::min(live.size(), kSnapshotOrderRows);
  std::partial_sort(live.begin(), live.begin() + static_cast<ptrdiff_t>(n), live.end(),
                    [](const tr::Order* a, const tr::Order* b) { return a->local_id > b->local_id; });
  out.order_count = live.size();
  out.orders.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const tr::Order& o = *live[i];
    out.orders.push_back(SnapshotOrderRow{o.price, o.stop, o.quantity, o.filled, o.local_id, o.side, o.tif, o.kind,
                                          o.status, o.placed_elsewhere ? o.venue_order_id : std::nullopt});
  }
  if (auto it = s.binance_venues.find(ctx->connection_id); it != s.binance_venues.end() && it->second.venue)
    out.stale = it->second.venue->stale_reason();
  out.label = ctx->label;
  out.can_trade = ctx->can_trade;
  out.context = std::move(ctx);
  return out;
}

}  // namespace korvid::trading

/*
 * Works out which market source a panel belongs to and finds its instrument in the market store.
 * The panel's account decides first, through its connection; failing that, the source the store
 * gives for the panel's symbol. Functions taking Shared stores lock them for reading themselves
 * and return values, with a fallback answer when a lock is poisoned. Those taking plain references
 * lock nothing, so the caller must hold the stores for the call and for as long as it uses a
 * returned pointer.
 */
#include "korvid/ui/kit/venue.h"

#include "korvid/ui/model/effective_settings.h"

namespace korvid::ui::kit {

using core::MarketSource;

namespace {

// A known venue is searched alone: if it lacks the symbol, the result is not taken from another
// source.
const core::MarketState* by_source_or_first(const core::MarketStore& store, std::uint8_t v, std::string_view symbol) {
  if (v != kNoVenue) return core::market_store_find(store, static_cast<MarketSource>(v), symbol);
  return core::market_store_resolve(store, symbol);
}

const model::PanelState* find_panel(const std::vector<model::WindowState>& windows, std::uint64_t id) {
  for (const auto& w : windows)
    if (const auto* p = model::panel_by_id(w.panels, id)) return p;
  return nullptr;
}

}  // namespace

// The first matching connection in list order wins. For BinanceFutures, a list of a Spot entry
// with id 4 and a Futures entry with id 7 without accounts gives {7, 0}; account 0 means the entry
// lists none.
std::optional<settings::AccountRef> binance_connection_for_source(const settings::Settings& s, core::MarketSource src) {
  if (src != core::MarketSource::BinanceFutures && src != core::MarketSource::BinanceSpot) return std::nullopt;
  const auto market =
      src == core::MarketSource::BinanceFutures ? settings::ConnectionMarket::Futures : settings::ConnectionMarket::Spot;
  for (const settings::ConnectionSettings& c : s.connection.items) {
    if (c.kind == settings::ConnectionKind::Binance && c.market == market)
      return settings::AccountRef{c.id, c.accounts.empty() ? 0 : c.accounts.front().id};
  }
  return std::nullopt;
}

// The numbers returned are later cast to MarketSource, so they must stay in step with that enum.
std::uint8_t account_venue(const std::vector<settings::ConnectionSettings>& connections,
                           const model::PanelState& panel) {
  if (!panel.account) return kNoVenue;
  for (const auto& c : connections) {
    if (c.id != panel.account->connection) continue;
    switch (c.kind) {
      case settings::ConnectionKind::Quik:
        return 0;
      case settings::ConnectionKind::Binance:
        return c.market == settings::ConnectionMarket::Spot ? 2 : 1;
      case settings::ConnectionKind::Demo:
        // A Demo connection names no market, which lets panel_market_source go on to the symbol.
        return kNoVenue;
    }
  }
  return kNoVenue;
}

// The panel must be in `windows`, as it is looked up by id. Its account outranks the symbol: a
// Binance Spot account gives 2 even when the store would name another source.
std::uint8_t panel_market_source(const std::vector<settings::ConnectionSettings>& connections,
                                 const std::vector<model::WindowState>& windows, const core::MarketStore& store,
                                 std::uint64_t panel_id) {
  const model::PanelState* p = find_panel(windows, panel_id);
  if (!p) return kNoVenue;
  const std::uint8_t v = account_venue(connections, *p);
  if (v != kNoVenue) return v;
  const std::string_view sym = model::panel_symbol(*p);
  if (sym.empty()) return kNoVenue;
  return static_cast<std::uint8_t>(core::market_store_source_of(store, sym));
}

std::uint8_t panel_account_venue_locked(const Shared<settings::Settings>& settings,
                                        const Shared<model::Workspace>& workspace, std::uint64_t panel_id) {
  model::PanelState account_only;  // the account is all the venue reads
  {
    auto ws = workspace.read();
    if (ws.poisoned()) return kNoVenue;
    const model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (!p || !p->account) return kNoVenue;
    // Copying the account lets the workspace guard go before the settings are locked, so the two
    // are not held together.
    account_only.account = p->account;
  }
  auto s = settings.read();
  if (s.poisoned()) return kNoVenue;
  return account_venue(s->connection.items, account_only);
}

// Unlike panel_account_venue_locked, this also falls back to the symbol's source, so a panel
// without an account can still have a venue.
std::uint8_t panel_venue_locked(const Shared<settings::Settings>& settings, const Shared<model::Workspace>& workspace,
                                const Shared<core::MarketStore>& store, std::uint64_t panel_id) {
  auto s = settings.read();
  if (s.poisoned()) return kNoVenue;
  auto w = workspace.read();
  if (w.poisoned()) return kNoVenue;
  auto m = store.read();
  if (m.poisoned()) return kNoVenue;
  return panel_market_source(s->connection.items, w->windows, *m, panel_id);
  // The guards go in reverse order: store, workspace, settings.
}

// The flag says whether the account's connection exists and is not Demo. The id is filled in even
// when the flag is false: an account on connection 5 whose entry is gone gives {false, 5}, while
// no panel or no account gives {false, 0}.
std::pair<bool, std::uint64_t> panel_bound_connection_locked(const Shared<settings::Settings>& settings,
                                                            const Shared<model::Workspace>& workspace,
                                                            std::uint64_t panel_id) {
  std::optional<settings::AccountRef> account;
  {
    auto ws = workspace.read();
    if (ws.poisoned()) return {false, 0};
    const model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (!p || !p->account) return {false, 0};
    account = p->account;
  }
  auto s = settings.read();
  if (s.poisoned()) return {false, account->connection};
  for (const auto& c : s->connection.items) {
    if (c.id == account->connection && c.kind != settings::ConnectionKind::Demo) return {true, c.id};
  }
  return {false, account->connection};
}

// A poisoned lock and an unknown panel both give default chart settings, so the caller cannot tell
// these cases apart.
settings::ChartSettings panel_chart_settings_locked(const Shared<settings::Settings>& settings,
                                                    const Shared<model::Workspace>& workspace, std::uint64_t panel_id) {
  auto s = settings.read();
  if (s.poisoned()) return {};
  auto ws = workspace.read();
  if (ws.poisoned()) return {};
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  return p ? model::effective_chart_settings(*p, *s).chart : settings::ChartSettings{};
}

const core::MarketState* panel_instrument(const settings::Settings& settings, const model::Workspace& workspace,
                                          const core::MarketStore& store, const model::PanelState& panel) {
  const std::string_view sym = model::panel_symbol(panel);
  if (sym.empty()) return nullptr;
  std::uint8_t v = panel_market_source(settings.connection.items, workspace.windows, store, panel.id);
  // Reached with a symbol when the panel's id is not among the workspace windows, so a panel held
  // elsewhere still finds its instrument.
  if (v == kNoVenue) v = static_cast<std::uint8_t>(core::market_store_source_of(store, sym));
  return by_source_or_first(store, v, sym);
}

// Takes no lock despite the suffix: the store arrives already unwrapped.
const core::MarketState* instrument_for_panel_locked(const core::MarketStore& store, std::uint8_t venue,
                                                     std::string_view symbol) {
  if (venue != kNoVenue) return core::market_store_find(store, static_cast<MarketSource>(venue), symbol);
  return by_source_or_first(store, static_cast<std::uint8_t>(core::market_store_source_of(store, symbol)), symbol);
}

namespace {
bool stock_code(std::string_view c) {
  return (c.size() >= 2 && c.starts_with("TQ")) || c.find("SPOT") != std::string_view::npos || c == "STOCK";
}
}  // namespace

std::string instrument_kind_label(std::string_view c) {
  // Futures are tested first, so a code holding both FUT and SPOT is labelled as a future.
  // Matching is case-sensitive, and an unrecognised or empty code comes back unchanged.
  if (c.find("FUT") != std::string_view::npos) return "Фьючерс";
  if (stock_code(c)) return "Акция";
  return std::string(c);
}

// Demo is not set apart here as it is in account_venue: it gets 1 or 2 by its market.
std::uint8_t connection_source(const settings::ConnectionSettings& c) {
  if (c.kind == settings::ConnectionKind::Quik) return 0;
  return c.market == settings::ConnectionMarket::Spot ? 2 : 1;
}

// Must hold before body_market is called, which dereferences the frame's pointers unchecked.
bool market_body_ready(const PanelBody& b) {
  const PanelFrameContext& f = b.frame;
  return f.settings != nullptr && f.workspace != nullptr && f.market_store != nullptr && f.ui_metrics != nullptr;
}

const core::MarketState* body_market(const PanelBody& b) {
  const PanelFrameContext& f = b.frame;
  return panel_instrument(*f.settings, *f.workspace, *f.market_store, b.panel);
}

core::MarketSource market_source_of(const core::MarketStore& store, const core::MarketState* m) {
  if (m != nullptr) {
    // Matches by address, so m must point to the store's own entry; a copy is not found. Null and
    // unknown pointers give Quik, the same answer as a real Quik entry.
    for (const auto& [key, state] : store.markets)
      if (&state == m) return key.source;
  }
  return core::MarketSource::Quik;
}

}  // namespace korvid::ui::kit

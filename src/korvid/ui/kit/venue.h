// Which market a panel shows and which venue its orders and subscriptions use: the venue of
// its account, else the first source that has data for its symbol. Forms with and without
// taking the shared locks; the locks are taken in the UI's one order (settings, workspace,
// market store) and released in reverse. A poisoned lock answers 255 / none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/shared.h"

namespace korvid::ui::kit {

inline constexpr std::uint8_t kNoVenue = 255;

// QUIK 0, Binance futures 1, spot 2; 255 for a demo or unknown connection or no account.
std::uint8_t account_venue(const std::vector<settings::ConnectionSettings>& connections,
                           const model::PanelState& panel);
// The Binance connection serving a market source; none for QUIK or when there is none.
std::optional<settings::AccountRef> binance_connection_for_source(const settings::Settings& s, core::MarketSource src);
// The account venue, else for a market panel with a symbol the first source with data.
std::uint8_t panel_market_source(const std::vector<settings::ConnectionSettings>& connections,
                                 const std::vector<model::WindowState>& windows, const core::MarketStore& store,
                                 std::uint64_t panel_id);
// The venue of the panel's account alone (no fallback to a source with data): the workspace
// read, released, then the settings read.
std::uint8_t panel_account_venue_locked(const Shared<settings::Settings>& settings,
                                        const Shared<model::Workspace>& workspace, std::uint64_t panel_id);
std::uint8_t panel_venue_locked(const Shared<settings::Settings>& settings, const Shared<model::Workspace>& workspace,
                                const Shared<core::MarketStore>& store, std::uint64_t panel_id);
// (true, its connection) when the panel's account is on a live (not demo) connection; else
// (false, the account's connection, 0 without an account or with the workspace poisoned).
std::pair<bool, std::uint64_t> panel_bound_connection_locked(const Shared<settings::Settings>& settings,
                                                            const Shared<model::Workspace>& workspace,
                                                            std::uint64_t panel_id);
// The chart section of the panel's effective settings; defaults without the panel or a lock.
settings::ChartSettings panel_chart_settings_locked(const Shared<settings::Settings>& settings,
                                                    const Shared<model::Workspace>& workspace, std::uint64_t panel_id);

// For renderers that hold the settings, workspace and store locks already. A known venue is
// never replaced by another source when its market is missing.
const core::MarketState* panel_instrument(const settings::Settings& settings, const model::Workspace& workspace,
                                          const core::MarketStore& store, const model::PanelState& panel);
// For callers holding only the market store: the account venue comes from what they read
// before taking it (account_venue), so nothing locks settings or workspace under the store.
const core::MarketState* instrument_for_panel_locked(const core::MarketStore& store, std::uint8_t account_venue,
                                                     std::string_view symbol);

// "Фьючерс" for a code holding "FUT", "Акция" for "TQ…", "…SPOT…" or "STOCK", else the code.
std::string instrument_kind_label(std::string_view class_code);


// The market source a connection feeds: 0 the QUIK bridge, 1 Binance futures, 2 Binance spot.
std::uint8_t connection_source(const settings::ConnectionSettings& c);

// A market body's shares of the frame are all there (a bare frame may lack the stores).
bool market_body_ready(const PanelBody& b);
// The panel's market under the frame's locks; none without the store or a symbol's market.
const core::MarketState* body_market(const PanelBody& b);
// The store key of the market found (the row caches key on it); QUIK without one.
core::MarketSource market_source_of(const core::MarketStore& store, const core::MarketState* m);

}  // namespace korvid::ui::kit

/*
 * Finds the contract that follows an expired one and moves the market panels of a workspace to it.
 * The roll asks for a successor panel by panel, rewrites the symbol in place and returns the moves
 * made.
 */
#include "korvid/ui/app/workspace_queries.h"

#include <algorithm>

#include "korvid/settings/theme.h"

namespace korvid::ui::app {

std::optional<std::string> expiry_successor(const core::InstrumentExpiries& expiries,
                                            const std::vector<std::string>& known, const std::string& symbol,
                                            uint64_t now) {
  if (expiries.expiries.empty() || known.empty() || symbol.empty()) return std::nullopt;
  if (std::find(known.begin(), known.end(), symbol) != known.end()) {
    auto own = expiries.expiries.find(symbol);
    // The expiry moment itself counts as expired: with expiry 1000 the symbol stays at 999 and is
    // searched at 1000.
    if (own == expiries.expiries.end() || own->second > now) return std::nullopt;
  }
  return core::instrument_next_contract(expiries, symbol, now);
}

std::vector<RollMove> roll_expired_panel_symbols(model::Workspace& ws, const core::InstrumentExpiries& expiries,
                                                 const std::vector<std::string>& known, uint64_t now) {
  std::vector<RollMove> out;
  if (expiries.expiries.empty() || known.empty()) return out;
  for (auto& w : ws.windows) {
    for (auto& [id, p] : w.panels) {
      if (!model::panel_kind_is_market(p.kind) || p.symbol.empty()) continue;
      auto next = expiry_successor(expiries, known, p.symbol, now);
      if (!next) continue;
      // Recorded before the assignment below, which overwrites the old symbol that `from` copies.
      out.push_back({p.symbol, id, *next});
      p.symbol = *next;
    }
  }
  return out;
}

}  // namespace korvid::ui::app

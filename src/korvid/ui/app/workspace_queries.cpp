#include "korvid/ui/app/workspace_queries.h"

#include <algorithm>

#include "korvid/settings/theme.h"

namespace korvid::ui::app {

std::string symbol_root(const std::string& s) {
  if (s.size() > 2) {
    unsigned char last = static_cast<unsigned char>(s[s.size() - 1]),
                  prev = static_cast<unsigned char>(s[s.size() - 2]);
    bool letter = (prev >= 'A' && prev <= 'Z') || (prev >= 'a' && prev <= 'z');
    if (last >= '0' && last <= '9' && letter) return s.substr(0, s.size() - 2);
  }
  return s;
}

std::optional<std::string> expiry_successor(const std::unordered_map<std::string, uint64_t>& expiries,
                                            const std::vector<std::string>& known, const std::string& symbol,
                                            uint64_t now) {
  if (expiries.empty() || known.empty() || symbol.empty()) return std::nullopt;
  // Only an expired contract moves: a symbol the table does not know is left where it is.
  auto own = expiries.find(symbol);
  if (own == expiries.end() || own->second > now) return std::nullopt;
  std::string root = symbol_root(symbol);
  const std::string* best = nullptr;
  uint64_t best_at = 0;
  for (const auto& [s, at] : expiries) {
    if (s == symbol || at <= now || symbol_root(s) != root) continue;
    // Equal times: the smaller symbol, so the answer does not follow the map's order.
    if (!best || at < best_at || (at == best_at && s < *best)) {
      best = &s;
      best_at = at;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::vector<RollMove> roll_expired_panel_symbols(model::Workspace& ws,
                                                 const std::unordered_map<std::string, uint64_t>& expiries,
                                                 const std::vector<std::string>& known, uint64_t now) {
  std::vector<RollMove> out;
  if (expiries.empty() || known.empty()) return out;
  for (auto& w : ws.windows) {
    for (auto& [id, p] : w.panels) {
      if (!model::panel_kind_is_market(p.kind) || p.symbol.empty()) continue;
      auto next = expiry_successor(expiries, known, p.symbol, now);
      if (!next) continue;
      out.push_back({p.symbol, id, *next});
      p.symbol = *next;
    }
  }
  return out;
}

render::PackedRgba color_scheme_color(uint8_t scheme, uint8_t slot) {
  const settings::ThemeColors& palette = scheme == 1 ? settings::graphite_palette() : settings::dark_palette();
  return palette[std::min<size_t>(slot, 15)].packed();
}

settings::ChartPanelSettings chart_settings_effective(const settings::ChartSettings& chart,
                                                      const settings::ThemeSettings& theme) {
  settings::ChartPanelSettings out;
  out.chart = chart;
  out.style = settings::PanelStyle{theme.row_height, theme.font_size_normal, theme.font_size_small};
  return out;
}

}  // namespace korvid::ui::app

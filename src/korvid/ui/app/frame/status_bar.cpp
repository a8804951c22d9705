/*
 * Builds the connection chips of the bottom status bar, places them, and answers clicks there and
 * on the main header's buttons. Settings, connection status and market liveness are combined into
 * chips; the layout turns chips into slots that refer back by index, and a click rebuilds both
 * before testing the point. Header actions share the menu state, and opening something from the
 * header first closes the other popups.
 */
#include "korvid/ui/app/frame/status_bar.h"

#include "korvid/ui/kit/venue.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/core/market.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/app/routing/menus.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

namespace {
spdlog::logger& bar_log() { return log::get("korvid::ui::render::app::status_bar"); }

std::string trimmed(const std::string& s) { return std::string(utf8::trim(s)); }

constexpr std::string_view kPlacesTakenMark = " · мост отклонён: места заняты";
}  // namespace

// A missing store or a poisoned lock yields no live sources, so connected chips then show as
// waiting rather than as live.
std::vector<uint8_t> live_market_sources(const kit::UiHandles& handles) {
  if (!handles.market_store) return {};
  auto m = handles.market_store->read();
  if (m.poisoned()) return {};
  return live_market_sources(*m);
}

std::vector<uint8_t> live_market_sources(const core::MarketStore& store) {
  std::vector<uint8_t> live, unsynced;
  for (const auto& [key, st] : store.markets) {
    const auto src = static_cast<uint8_t>(key.source);
    if (st.live && std::find(live.begin(), live.end(), src) == live.end()) live.push_back(src);
    // Gathered apart from `live`, since a source can have several markets and the unsynced one may
    // come before or after the live one in the map.
    if (core::market_book_unsynced(st, key.source)) unsynced.push_back(src);
  }
  // A source with a book out of sync is still waiting for its data, however live its stream.
  std::erase_if(live, [&](uint8_t s) { return std::find(unsynced.begin(), unsynced.end(), s) != unsynced.end(); });
  return live;
}

const char* chip_state_text(ChipState s) {
  switch (s) {
    case ChipState::Live: return "данные идут";
    case ChipState::Waiting: return "ожидание данных";
    case ChipState::Error: return "ошибка";
    case ChipState::Off: return "отключено";
    case ChipState::Demo: return "демо";
  }
  return "отключено";
}

// Makes one chip per connection, in settings order, so a chip's position equals its `index`;
// `status_bar_click` relies on that when it looks chips up by slot index.
std::vector<StatusChip> status_chips_build(const std::vector<settings::ConnectionSettings>& connections,
                                           const std::map<uint64_t, adapters::ConnectionStatus>& status,
                                           const std::vector<uint8_t>& live_sources,
                                           std::optional<uint64_t> throttle_seconds) {
  std::vector<StatusChip> out;
  for (size_t i = 0; i < connections.size(); ++i) {
    const auto& c = connections[i];
    StatusChip chip;
    chip.index = i;
    chip.connection_id = c.id;
    chip.label = trimmed(c.name);
    switch (c.kind) {
      case settings::ConnectionKind::Quik:
        if (chip.label.empty()) chip.label = "QUIK";
        chip.detail = c.addr;
        break;
      case settings::ConnectionKind::Binance:
        if (chip.label.empty()) chip.label = "Binance";
        chip.detail = c.market == settings::ConnectionMarket::Spot ? "Спот" : "Фьючерсы USDT-M";
        // The pause is not tied to one connection: the same value marks each Binance chip, as in
        // "Binance · пауза 12 с".
        if (throttle_seconds) chip.label = fmt::format("{} · пауза {} с", chip.label, *throttle_seconds);
        break;
      case settings::ConnectionKind::Demo:
        if (chip.label.empty()) chip.label = "Демо";
        chip.detail = texts::format_money_usd(c.demo_balance);
        break;
    }
    if (c.kind == settings::ConnectionKind::Demo) {
      chip.state = c.demo_on ? ChipState::Demo : ChipState::Off;
    } else if (auto it = status.find(c.id); it == status.end()) {
      chip.state = ChipState::Off;
    } else if (const auto* running = std::get_if<adapters::StatusConnected>(&it->second)) {
      // A connection that is up still shows waiting until its market source is live; two
      // connections with the same source turn live together.
      bool live = std::find(live_sources.begin(), live_sources.end(), kit::connection_source(c)) != live_sources.end();
      chip.state = live ? ChipState::Live : ChipState::Waiting;
      if (running->places_taken) {
        chip.places_taken = true;
        // The mark must stay the last thing added to the label: `places_taken_notice` cuts that
        // many bytes off the end to get the name back.
        chip.label += kPlacesTakenMark;
      }
    } else if (std::holds_alternative<adapters::StatusFailed>(it->second)) {
      chip.state = ChipState::Error;
    } else {
      chip.state = ChipState::Off;
    }
    out.push_back(std::move(chip));
  }
  return out;
}

std::vector<StatusChip> status_bar_chips(kit::UiContext& ui) {
  const kit::UiHandles& handles = ui.shared_handles();
  std::vector<settings::ConnectionSettings> connections;
  {
    // The list is copied inside this block so the settings lock is released before the status,
    // market and throttle lookups.
    auto s = handles.settings->read();
    if (s.poisoned()) {
      bar_log().warn("status bar: settings lock poisoned, no chips");
      return {};
    }
    connections = s->connection.items;
  }
  if (connections.empty()) return {};
  std::map<uint64_t, adapters::ConnectionStatus> status;
  if (handles.connection_status) status = handles.connection_status->snapshot();
  const std::vector<uint8_t> live = live_market_sources(handles);
  std::optional<uint64_t> throttle = handles.throttle_remaining ? handles.throttle_remaining() : std::nullopt;
  return status_chips_build(connections, status, live, throttle);
}

// Tells of a refusal when it begins: chips are matched by connection id, and one marked in both
// lists is skipped. A connection absent from `before` counts as new, so a refusal present at the
// first comparison is told too.
void places_taken_notice(kit::UiContext& ui, const std::vector<StatusChip>& before,
                         const std::vector<StatusChip>& now) {
  for (const StatusChip& chip : now) {
    if (!chip.places_taken) continue;
    const auto was = std::find_if(before.begin(), before.end(),
                                  [&](const StatusChip& b) { return b.connection_id == chip.connection_id; });
    if (was != before.end() && was->places_taken) continue;
    const std::string_view name = std::string_view(chip.label).substr(0, chip.label.size() - kPlacesTakenMark.size());
    ui.show_notice("QUIK: мост не подключён — все места заняты",
                   {fmt::format("{}: мост отклонён, все места сервера держат другие подключения к {}.", name,
                                chip.detail),
                    "Закройте лишние программы, подключённые к этому адресу: мост подключится при следующей попытке."},
                   30000);
  }
}

// At height 600 the bar starts at 576 and is 24 high. Below 52 the top stays at 28, so at 40 the
// bar is 12 high, and the callers keep it at least 1.
float status_bar_top(float height) { return std::max(height - 24.0f, 28.0f); }

std::vector<ChipSlot> status_bar_layout_in(float width, float height, float status_text_width,
                                           const std::vector<StatusChip>& chips,
                                           const std::function<float(const std::string&)>& text_width) {
  std::vector<ChipSlot> out;
  float y0 = status_bar_top(height);
  float bar_h = std::max(height - y0, 1.0f);
  float limit = std::min(width - 24.0f - status_text_width, width);
  // `std::min` returns its first argument when that is NaN, and a NaN limit would make the
  // overflow test below false for every chip.
  if (std::isnan(limit)) limit = width;
  float x = 8.0f;
  for (const auto& chip : chips) {
    float w = text_width(chip.label) + 25.0f;
    // Stops at the first chip that does not fit instead of trying narrower later ones, so the row
    // is a prefix of the list. A label 50 wide takes x from 8 to 83, and the next chip starts at
    // 87.
    if (x + w > limit) break;
    out.push_back(ChipSlot{x, y0, w, bar_h, chip.index});
    x += w + 4.0f;
  }
  return out;
}

float estimate_text_width(const std::string& text, float size) {
  size_t n = 0;
  // Counts code points by skipping UTF-8 continuation bytes: "Демо" is 8 bytes but 4 characters,
  // so size 10 gives 24.8.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return size * static_cast<float>(n) * 0.62f;
}


std::vector<ChipSlot> status_bar_layout(kit::UiContext& ui, const StatusBarState& bar, float width, float height,
                                        const std::vector<StatusChip>& chips) {
  float size = ui.theme_metrics().font_size_normal;
  float status_w = bar.status_bar.status_text.empty() ? 0.0f : ui.text_width(bar.status_bar.status_text, size);
  return status_bar_layout_in(width, height, status_w, chips,
                              [&](const std::string& t) { return ui.text_width(t, size); });
}

bool status_bar_click(kit::UiContext& ui, StatusBarState& bar, float width, float height, float x, float y) {
  float y0 = status_bar_top(height);
  float bar_h = std::max(height - y0, 1.0f);
  // Written as negated ranges so a NaN coordinate is refused too.
  if (!(x >= 0 && x < width) || !(y >= y0 && y < y0 + bar_h)) return false;
  auto chips = status_bar_chips(ui);
  auto slots = status_bar_layout(ui, bar, width, height, chips);
  const StatusChip* hit = nullptr;
  for (const auto& s : slots) {
    if (s.x <= x && x < s.x + s.w && s.y <= y && y < s.y + s.h) {
      hit = &chips[s.index];
      break;
    }
  }
  uint64_t now = unix_millis(ui.time_source().system_now());
  // 0 stands for no earlier click, so the first one does not count as double.
  bool dbl = bar.status_bar.last_click_ms != 0 && input::is_double_click(now, bar.status_bar.last_click_ms);
  bar.status_bar.last_click_ms = now;
  std::string what = hit ? fmt::format("{} ({})", hit->label, chip_state_text(hit->state)) : "пустое место";
  // The connections window and its settings dialog belong to the dialogs; their states open
  // here and their windows come with them.
  (void)ui.open_dialog(model::PanelKind::Connections, 0);
  // The connections window opens on single and double clicks alike, even on empty space; only a
  // double click on a chip goes on to that connection's settings, by its place in the list.
  if (dbl && hit) (void)ui.open_dialog(model::PanelKind::ConnectionSettings, hit->index);
  bar_log().info("status bar: click по «{}» (double={})", what, dbl);
  return true;
}

bool header_menu_close(MenuState& menus) {
  // The header's "···" menu is a header menu too: a key or wheel that closes one closes it.
  bool open = menus.popup_menu.has_value() || menus.header_more_menu.has_value();
  menus.popup_menu.reset();
  menus.header_more_menu.reset();
  return open;
}

// A kind with no toolbar item counts as disabled, so its action is refused.
bool main_header_entry_enabled(const StatusBarState& bar, uint32_t kind) {
  for (const kit::ToolbarItem& e : bar.status_bar.toolbar.items)
    if (e.id == kind) return e.enabled;
  return false;
}

namespace {
void header_popups_close(kit::UiContext& ui, MenuState& menus) {
  ui.dock_views().panel_list_open.reset();
  menus.panel_menu.reset();
  menus.context_menu.reset();
  menus.header_more_menu.reset();
  header_menu_close(menus);
  menus.window_menu_open = false;
}
}  // namespace

void window_type_list_open(kit::UiContext& ui, MenuState& menus) {
  // Closing comes first because it also clears `window_menu_open`.
  header_popups_close(ui, menus);
  menus.window_menu_open = true;
}

bool main_header_button_action(kit::UiContext& ui, MenuState& menus, const StatusBarState& bar, uint32_t kind) {
  // A disabled button is refused before any popup is touched.
  if (!main_header_entry_enabled(bar, kind)) return false;
  switch (kind) {
    case 0:
      header_popups_close(ui, menus);
      (void)ui.open_dialog(model::PanelKind::Connections, 0);
      return true;
    case 1: window_type_list_open(ui, menus); return true;
    case 2:
      header_popups_close(ui, menus);
      (void)ui.open_dialog(model::PanelKind::GlobalSettings, 0);
      return true;
    default: return false;
  }
}

}  // namespace korvid::ui::app

// The panel kinds and the one table of what each is known by: its names, its stored text, its
// row of the Window menu, how that row opens it, its window sizes and whether it is a dialog.
// It lives below the settings records (which store the kinds by their text) and the UI (which
// names, lists, opens and sizes them), so every reader includes it; the App's bindings of a
// kind's room are the other half (ui/app/room_bindings.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvid::settings {

// One byte, numbered by the rows of kPanelKinds.
enum class PanelKind : uint8_t {
  Dom = 0,
  Tape = 1,
  Chart = 2,
  Heatmap = 3,
  BubbleDom = 4,
  Trading = 5,
  Clock = 6,
  Timer = 7,
  Notes = 8,
  Journal = 9,
  Screener = 10,
  PanelSettings = 11,  // carries the target kind
  Columns = 12,        // carries the target kind
  ColorPicker = 13,
  GlobalSettings = 14,
  Connections = 15,
  ConnectionSettings = 16,
  InstrumentPicker = 17,
  AccountPicker = 18,
  OrderConfirm = 19,
  DrawingProperties = 20,
  FirstRun = 21,
};

// What its Window-menu row does.
enum class PanelOpens : uint8_t {
  NotListed,      // a dialog: opened by what it serves
  AskInstrument,  // the instrument picker first
  TradingModule,  // the focused market panel's trading panel, else the picker
  OwnWindow,      // a new window of its own at every request
  Notebook,       // the one notebook, focused when it exists
};

// What a panel's title adds to `title`.
enum class TitleTail : uint8_t { None, Symbol, TargetName };

// A size a window takes from one of its panels. Of a window's panels the lowest rank gives it;
// rank 0: the kind gives none.
struct PanelSize {
  float w = 0;
  float h = 0;
  uint8_t rank = 0;
};

// The log lines of a kind opened in a window of its own; `{kind}` the kind's log name, `{id}`
// the panel id.
struct OwnWindowTexts {
  std::string_view channel = {};      // the logger's last name
  std::string_view opened = {};       // info, after the save
  std::string_view not_created = {};  // warning, on a poisoned workspace
  std::string_view save = {};         // the failed save's warning before ": {error}"
};

struct PanelKindRow {
  PanelKind kind{};
  std::string_view log_name = {};  // as log lines name it ("Dialog" for every dialog)
  std::string_view name = {};      // settings titles and the Window menu; empty for dialogs
  std::string_view title = {};     // its panel's title and the name of the window it opens alone in
  TitleTail title_tail = TitleTail::None;
  std::string_view stored = {};    // its text in the layout; empty: never stored
  std::string_view menu_row = {};  // its Window-menu label; empty: not listed
  PanelOpens opens = PanelOpens::NotListed;
  OwnWindowTexts own_window = {};
  bool dialog = false;  // alone in a child window, no header, never stored
  bool market = false;  // carries an instrument symbol and takes part in subscriptions
  // Its window's default inner size and content minimum.
  PanelSize size = {};
  PanelSize minimum = {};
  // Those of the settings window of a panel of this kind, over the settings kind's own.
  PanelSize settings_size = {};
  PanelSize settings_minimum = {};
};

namespace panel_kinds_detail {

constexpr PanelKindRow market(PanelKind k, std::string_view log, std::string_view name, std::string_view stored,
                              PanelOpens opens, PanelSize size = {}, PanelSize minimum = {}) {
  return {.kind = k, .log_name = log, .name = name, .title = name, .title_tail = TitleTail::Symbol,
          .stored = stored, .menu_row = name, .opens = opens, .market = true, .size = size, .minimum = minimum};
}

constexpr PanelKindRow dialog(PanelKind k, std::string_view title, PanelSize size = {}, PanelSize minimum = {}) {
  return {.kind = k, .log_name = "Dialog", .name = {}, .title = title, .dialog = true, .size = size,
          .minimum = minimum};
}

inline constexpr OwnWindowTexts kClockTimerTexts = {"clock_timer_ops", "clock-timer: {kind} window opened (panel_id={id})",
                                                    "clock-timer: {kind} window not created: workspace lock poisoned",
                                                    "save_workspace after clock-timer add"};

}  // namespace panel_kinds_detail

// In the order of the kinds: row k is kind k.
inline constexpr auto kPanelKinds = [] {
  using K = PanelKind;
  using O = PanelOpens;
  using panel_kinds_detail::dialog;
  using panel_kinds_detail::market;
  return std::array{
      market(K::Dom, "Dom", "DOM", "dom", O::AskInstrument),
      market(K::Tape, "Tape", "Tape", "tape", O::AskInstrument),
      [] {
        PanelKindRow r = market(K::Chart, "Chart", "Chart", "chart", O::AskInstrument, {860, 560, 7}, {320, 200, 8});
        r.settings_size = {760, 560, 18};
        r.settings_minimum = {640, 420, 15};
        return r;
      }(),
      market(K::Heatmap, "Heatmap", "Heatmap", "heatmap", O::AskInstrument, {860, 560, 7}, {320, 200, 8}),
      market(K::BubbleDom, "BubbleDom", "Bubble DOM", "bubble_dom", O::AskInstrument, {760, 560, 8}, {208, 240, 9}),
      market(K::Trading, "Trading", "Трейдер", "trading", O::TradingModule, {520, 660, 9}, {420, 536, 10}),
      PanelKindRow{.kind = K::Clock, .log_name = "Clock", .name = "Часы", .title = "Часы", .stored = "clock",
                   .menu_row = "Часы", .opens = O::OwnWindow, .own_window = panel_kinds_detail::kClockTimerTexts,
                   .size = {260, 132, 3}, .minimum = {160, 80, 4},
                   .settings_size = {480, 400, 2}, .settings_minimum = {400, 340, 16}},
      PanelKindRow{.kind = K::Timer, .log_name = "Timer", .name = "Таймер", .title = "Таймер", .stored = "timer",
                   .menu_row = "Таймер", .opens = O::OwnWindow, .own_window = panel_kinds_detail::kClockTimerTexts,
                   .size = {280, 170, 4}, .minimum = {200, 120, 5},
                   .settings_size = {480, 400, 2}, .settings_minimum = {400, 340, 16}},
      PanelKindRow{.kind = K::Notes, .log_name = "Notes", .name = "Заметки", .title = "Заметки", .stored = "notes",
                   .menu_row = "Заметки", .opens = O::Notebook, .size = {320, 260, 5}, .minimum = {200, 120, 6}},
      PanelKindRow{.kind = K::Journal, .log_name = "Journal", .name = "Журнал", .title = "Журнал сделок",
                   .stored = "journal", .menu_row = "Журнал", .opens = O::OwnWindow,
                   .own_window = {"journal", "journal: window opened (panel_id={id})",
                                  "journal: window not created: workspace lock poisoned", "save_workspace after journal add"},
                   .size = {780, 700, 6}, .minimum = {560, 420, 7}},
      PanelKindRow{.kind = K::Screener, .log_name = "Screener", .name = "Скринер", .title = "Скринер",
                   .stored = "screener", .menu_row = "Скринер", .opens = O::OwnWindow,
                   .own_window = {"screener", "screener: window opened (panel_id={id})",
                                  "screener: not created: workspace lock poisoned", "save_workspace after screener add"}},
      [] {
        // Sized by its target's row where that gives a settings size.
        PanelKindRow r = dialog(K::PanelSettings, "Настройки: ", {}, {500, 260, 17});
        r.title_tail = TitleTail::TargetName;
        return r;
      }(),
      [] {
        PanelKindRow r = dialog(K::Columns, "Колонки: ", {}, {560, 300, 19});
        r.title_tail = TitleTail::TargetName;
        return r;
      }(),
      dialog(K::ColorPicker, "Цвет", {380, 500, 1}, {300, 420, 20}),
      dialog(K::GlobalSettings, "Настройки программы", {560, 420, 17}, {460, 300, 18}),
      dialog(K::Connections, "Подключения", {720, 360, 13}, {640, 344, 14}),
      dialog(K::ConnectionSettings, "Настройки подключения", {520, 700, 14}, {480, 640, 1}),
      dialog(K::InstrumentPicker, "Выбор инструмента", {760, 440, 15}, {640, 320, 2}),
      dialog(K::AccountPicker, "Выбор счёта", {560, 340, 16}, {460, 260, 3}),
      dialog(K::OrderConfirm, "Подтверждение заявки", {430, 340, 10}, {380, 240, 11}),
      // Its body keeps the 320 x 332 it is drawn in under the 28-px title strip.
      dialog(K::DrawingProperties, "Свойства рисунка", {360, 404, 11}, {320, 360, 12}),
      dialog(K::FirstRun, "Первый запуск", {680, 520, 12}, {560, 420, 13}),
  };
}();

inline constexpr uint8_t PANEL_KIND_COUNT = static_cast<uint8_t>(kPanelKinds.size());

// Every row in its place: a kind listed out of order does not compile.
constexpr bool panel_kinds_in_order() {
  for (size_t k = 0; k < kPanelKinds.size(); ++k)
    if (static_cast<size_t>(kPanelKinds[k].kind) != k) return false;
  return true;
}
static_assert(panel_kinds_in_order(), "kPanelKinds lists the kinds in their order");

inline constexpr PanelKindRow kNoPanelKind{.log_name = "Dialog", .dialog = true};

// The row of a kind; a byte past the table (a corrupted one) reads as a nameless dialog.
constexpr const PanelKindRow& panel_kind_row(PanelKind k) {
  const auto i = static_cast<size_t>(k);
  return i < kPanelKinds.size() ? kPanelKinds[i] : kNoPanelKind;
}

}  // namespace korvid::settings

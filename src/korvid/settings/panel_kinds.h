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
// rank 0: the kind gives none. The rank is the size's row in its table's first-match order
// below, filled in from there.
struct PanelSize {
  float w = 0;
  float h = 0;
  uint8_t rank = 0;
};

// Which of a kind's sizes a row of a first-match order names: the kind's own, or the one its
// settings window takes (a settings panel matched by its target's kind).
enum class SizeOf : uint8_t { Own, Settings };

// A row of a first-match order: it holds when some panel of the window is of one of its kinds.
struct SizeOrderRow {
  std::array<std::optional<PanelKind>, 2> kinds = {};
  SizeOf of = SizeOf::Own;
};

// The rows that give a child window its default inner size, the first that holds wins; a
// window none holds for takes the plain child size.
inline constexpr auto kDefaultSizeOrder = [] {
  using K = PanelKind;
  using S = SizeOrderRow;
  return std::array{
      S{.kinds = {K::ColorPicker}},
      S{.kinds = {K::Clock, K::Timer}, .of = SizeOf::Settings},
      S{.kinds = {K::Clock}},
      S{.kinds = {K::Timer}},
      S{.kinds = {K::Notes}},
      S{.kinds = {K::Journal}},
      S{.kinds = {K::Chart, K::Heatmap}},
      S{.kinds = {K::BubbleDom}},
      S{.kinds = {K::Trading}},
      S{.kinds = {K::OrderConfirm}},
      S{.kinds = {K::DrawingProperties}},
      S{.kinds = {K::FirstRun}},
      S{.kinds = {K::Connections}},
      S{.kinds = {K::ConnectionSettings}},
      S{.kinds = {K::InstrumentPicker}},
      S{.kinds = {K::AccountPicker}},
      S{.kinds = {K::GlobalSettings}},
      S{.kinds = {K::Chart}, .of = SizeOf::Settings},
  };
}();

// The rows that give a window its content minimum, the first that holds wins; none: no minimum.
// A settings panel whose target names no settings minimum takes the settings kind's own.
inline constexpr auto kMinimumSizeOrder = [] {
  using K = PanelKind;
  using S = SizeOrderRow;
  return std::array{
      S{.kinds = {K::ConnectionSettings}},
      S{.kinds = {K::InstrumentPicker}},
      S{.kinds = {K::AccountPicker}},
      S{.kinds = {K::Clock}},
      S{.kinds = {K::Timer}},
      S{.kinds = {K::Notes}},
      S{.kinds = {K::Journal}},
      S{.kinds = {K::Chart, K::Heatmap}},
      S{.kinds = {K::BubbleDom}},
      S{.kinds = {K::Trading}},
      S{.kinds = {K::OrderConfirm}},
      S{.kinds = {K::DrawingProperties}},
      S{.kinds = {K::FirstRun}},
      S{.kinds = {K::Connections}},
      S{.kinds = {K::Chart}, .of = SizeOf::Settings},
      S{.kinds = {K::Clock, K::Timer}, .of = SizeOf::Settings},
      S{.kinds = {K::PanelSettings}},
      S{.kinds = {K::GlobalSettings}},
      S{.kinds = {K::Columns}},
      S{.kinds = {K::ColorPicker}},
  };
}();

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

// Each size a row of `order` names gets the row's place as its rank.
template <size_t N, size_t M>
constexpr void rank_sizes(std::array<PanelKindRow, N>& rows, const std::array<SizeOrderRow, M>& order,
                          PanelSize PanelKindRow::*own, PanelSize PanelKindRow::*of_settings) {
  for (size_t i = 0; i < M; ++i) {
    PanelSize PanelKindRow::*named = order[i].of == SizeOf::Own ? own : of_settings;
    for (const auto& k : order[i].kinds)
      if (k) (rows[static_cast<size_t>(*k)].*named).rank = static_cast<uint8_t>(i + 1);
  }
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
  auto rows = std::array{
      market(K::Dom, "Dom", "DOM", "dom", O::AskInstrument),
      market(K::Tape, "Tape", "Tape", "tape", O::AskInstrument),
      [] {
        PanelKindRow r = market(K::Chart, "Chart", "Chart", "chart", O::AskInstrument, {860, 560}, {320, 200});
        r.settings_size = {760, 560};
        r.settings_minimum = {640, 420};
        return r;
      }(),
      market(K::Heatmap, "Heatmap", "Heatmap", "heatmap", O::AskInstrument, {860, 560}, {320, 200}),
      market(K::BubbleDom, "BubbleDom", "Bubble DOM", "bubble_dom", O::AskInstrument, {760, 560}, {208, 240}),
      market(K::Trading, "Trading", "Трейдер", "trading", O::TradingModule, {520, 660}, {420, 536}),
      PanelKindRow{.kind = K::Clock, .log_name = "Clock", .name = "Часы", .title = "Часы", .stored = "clock",
                   .menu_row = "Часы", .opens = O::OwnWindow, .own_window = panel_kinds_detail::kClockTimerTexts,
                   .size = {260, 132}, .minimum = {160, 80},
                   .settings_size = {480, 400}, .settings_minimum = {400, 340}},
      PanelKindRow{.kind = K::Timer, .log_name = "Timer", .name = "Таймер", .title = "Таймер", .stored = "timer",
                   .menu_row = "Таймер", .opens = O::OwnWindow, .own_window = panel_kinds_detail::kClockTimerTexts,
                   .size = {280, 170}, .minimum = {200, 120},
                   .settings_size = {480, 400}, .settings_minimum = {400, 340}},
      PanelKindRow{.kind = K::Notes, .log_name = "Notes", .name = "Заметки", .title = "Заметки", .stored = "notes",
                   .menu_row = "Заметки", .opens = O::Notebook, .size = {320, 260}, .minimum = {200, 120}},
      PanelKindRow{.kind = K::Journal, .log_name = "Journal", .name = "Журнал", .title = "Журнал сделок",
                   .stored = "journal", .menu_row = "Журнал", .opens = O::OwnWindow,
                   .own_window = {"journal", "journal: window opened (panel_id={id})",
                                  "journal: window not created: workspace lock poisoned", "save_workspace after journal add"},
                   .size = {780, 700}, .minimum = {560, 420}},
      PanelKindRow{.kind = K::Screener, .log_name = "Screener", .name = "Скринер", .title = "Скринер",
                   .stored = "screener", .menu_row = "Скринер", .opens = O::OwnWindow,
                   .own_window = {"screener", "screener: window opened (panel_id={id})",
                                  "screener: not created: workspace lock poisoned", "save_workspace after screener add"}},
      [] {
        // Sized by its target's row where that gives a settings size.
        PanelKindRow r = dialog(K::PanelSettings, "Настройки: ", {}, {500, 260});
        r.title_tail = TitleTail::TargetName;
        return r;
      }(),
      [] {
        PanelKindRow r = dialog(K::Columns, "Колонки: ", {}, {560, 300});
        r.title_tail = TitleTail::TargetName;
        return r;
      }(),
      dialog(K::ColorPicker, "Цвет", {380, 500}, {300, 420}),
      dialog(K::GlobalSettings, "Настройки программы", {560, 420}, {460, 300}),
      dialog(K::Connections, "Подключения", {720, 360}, {640, 344}),
      dialog(K::ConnectionSettings, "Настройки подключения", {520, 700}, {480, 640}),
      dialog(K::InstrumentPicker, "Выбор инструмента", {760, 440}, {640, 320}),
      dialog(K::AccountPicker, "Выбор счёта", {560, 340}, {460, 260}),
      dialog(K::OrderConfirm, "Подтверждение заявки", {430, 340}, {380, 240}),
      // Its body keeps the 320 x 332 it is drawn in under the 28-px title strip.
      dialog(K::DrawingProperties, "Свойства рисунка", {360, 404}, {320, 360}),
      dialog(K::FirstRun, "Первый запуск", {680, 520}, {560, 420}),
  };
  panel_kinds_detail::rank_sizes(rows, kDefaultSizeOrder, &PanelKindRow::size, &PanelKindRow::settings_size);
  panel_kinds_detail::rank_sizes(rows, kMinimumSizeOrder, &PanelKindRow::minimum, &PanelKindRow::settings_minimum);
  return rows;
}();

inline constexpr uint8_t PANEL_KIND_COUNT = static_cast<uint8_t>(kPanelKinds.size());

// Every row in its place: a kind listed out of order does not compile.
constexpr bool panel_kinds_in_order() {
  for (size_t k = 0; k < kPanelKinds.size(); ++k)
    if (static_cast<size_t>(kPanelKinds[k].kind) != k) return false;
  return true;
}
static_assert(panel_kinds_in_order(), "kPanelKinds lists the kinds in their order");

// Every size a row gives is named by a row of its order, once, and every named size is given.
constexpr bool panel_sizes_ranked() {
  auto once = [](const auto& order, SizeOf of, PanelKind kind) {
    int n = 0;
    for (const auto& row : order)
      for (const auto& k : row.kinds) n += row.of == of && k == kind;
    return n <= 1;
  };
  auto given = [](const PanelSize& s) { return (s.w > 0 && s.h > 0) == (s.rank > 0); };
  for (const PanelKindRow& r : kPanelKinds) {
    if (!once(kDefaultSizeOrder, SizeOf::Own, r.kind) || !once(kDefaultSizeOrder, SizeOf::Settings, r.kind) ||
        !once(kMinimumSizeOrder, SizeOf::Own, r.kind) || !once(kMinimumSizeOrder, SizeOf::Settings, r.kind))
      return false;
    if (!given(r.size) || !given(r.minimum) || !given(r.settings_size) || !given(r.settings_minimum)) return false;
  }
  return true;
}
static_assert(panel_sizes_ranked(), "each window size of kPanelKinds has one row in its first-match order");

inline constexpr PanelKindRow kNoPanelKind{.log_name = "Dialog", .dialog = true};

// The row of a kind; a byte past the table (a corrupted one) reads as a nameless dialog.
constexpr const PanelKindRow& panel_kind_row(PanelKind k) {
  const auto i = static_cast<size_t>(k);
  return i < kPanelKinds.size() ? kPanelKinds[i] : kNoPanelKind;
}

}  // namespace korvid::settings

// The settings scene: real windows driven through the event loop's handling of synthetic SDL
// input, controls found in the accessibility tree as a user's tools find them. A main window
// holds a DOM, a tape, a chart, a heatmap, a bubble DOM and a trading panel of SBER; each one's
// settings window is opened by its gear and "Настройки…", and every tab of its strip pressed:
//   DIR/settings-{kind}-{i}.png (kind dom, tape, chart, heatmap, bubble_dom, trading; i the
//   strip position)
// Then, on the DOM's window: "Шаблоны", "Добавить", "скальп" typed (DIR/template-error.png,
// DIR/a11y-templates.json), cleared, "scalp-1", "ОК"; "Общие настройки": "Отступ в ячейке, px +"
// three times and "−" once, "Вертикальные линии", "Горизонтальные линии" and its "×", a wheel
// turn down (the window made tall enough for the tab), "Знаков после запятой" typed as 9, then
// as "abc", each with Enter and each refused in the footer (DIR/settings-refused.png), then as 3;
// DIR/a11y.json; "Закрыть". It checks
// the DOM's panel file, the template file, the dumps and the log, and exits 1 naming the first
// step that did not hold. The configuration base is DIR/base (made afresh).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include "korvid/ui/a11y/node.h"
#include "korvid/ui/app/frame/a11y_dump.h"
#include "korvid/runtime/channel.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/dialogs/panel_settings/model.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"
#include "scene_loop.h"
#include "scene_support.h"
#include "scenes.h"
#include "support/log_capture.h"
#include "support/sdl_events.h"
#include "ui/panels/support.h"

using namespace korvid;
using namespace korvid::ui;
using namespace korvid::ui::app;
using model::PanelKind;

namespace {

struct Failed {
  std::string why;
};
[[noreturn]] void fail(std::string why) { throw Failed{std::move(why)}; }

struct Kind {
  PanelKind kind;
  const char* name;   // in the file names
  const char* title;  // of its settings window
};
constexpr Kind kKinds[] = {{PanelKind::Dom, "dom", "KORVID — Настройки: DOM"},
                           {PanelKind::Tape, "tape", "KORVID — Настройки: Tape"},
                           {PanelKind::Chart, "chart", "KORVID — Настройки: Chart"},
                           {PanelKind::Heatmap, "heatmap", "KORVID — Настройки: Heatmap"},
                           {PanelKind::BubbleDom, "bubble_dom", "KORVID — Настройки: Bubble DOM"},
                           {PanelKind::Trading, "trading", "KORVID — Настройки: Трейдер"}};

settings::Settings scene_settings() {
  auto s = settings::settings_default();
  s.main_window = settings::MainWindowGeometry{0, 0, 1500, 900, false};
  s.first_run_done = true;
  auto q = settings::default_connection_entry(settings::ConnectionKind::Quik, settings::ConnectionMarket::Futures);
  q.id = 1;
  q.name = "QUIK";
  q.accounts = {settings::Account{1, "Основной", "L01+00000F00", "RUB", "MC0002500000", {"МОЕХ"}}};
  s.connection.items = {q};
  s.connection.active = 0;
  return s;
}

// Six panels of SBER in two rows of three; panel id = position + 1.
model::Workspace scene_workspace() {
  model::WindowState w;
  std::vector<model::DockNode> rows[2];
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    auto p = model::PanelState::make(i + 1, kKinds[i].kind, "SBER");
    p.account = settings::AccountRef{1, 1};
    model::panel_map_insert(w.panels, w.panel_id_hint, std::move(p));
    rows[i / 3].push_back(model::DockNode::leaf(i + 1));
  }
  using A = model::SplitAxis;
  w.dock = model::DockNode::split(A::Vertical, {0.5f, 0.5f},
                                  {model::DockNode::split(A::Horizontal, {0.34f, 0.33f, 0.33f}, std::move(rows[0])),
                                   model::DockNode::split(A::Horizontal, {0.34f, 0.33f, 0.33f}, std::move(rows[1]))});
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "scene";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Spot {
  int x = 0, y = 0;
};

class Scene {
 public:
  Scene(std::filesystem::path dir, const render::GpuContext& gpu) : dir_(std::move(dir)) {
    AppHandles h;
    h.market_store = core::market_store_new();
    h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::Quik, "SBER"},
                                             panels::testing::book_market("SBER"));
    h.settings = make_shared_value<settings::Settings>(scene_settings());
    h.workspace = make_shared_value<model::Workspace>(scene_workspace());
    h.adapter_commands.emplace(commands_.first);
    h.control_commands.emplace(control_.first);
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.instrument_rows = core::instrument_rows_new();
    h.instrument_index = core::instrument_expiries_new();
    h.accounts_by_connection = core::account_store_new();
    h.quik_exec_queue = std::make_shared<QuikExecQueue>();
    h.trade_accounts = make_shared_value<korvid::core::TradeAccountTable>();
    (*h.trade_accounts->write())[1] = {
        core::events::AccountInfo{"MC0002500000", "L01+00000F00", "Основной", {"TQBR"}, 0, 1, 1}};
    app_ = app_new(0, std::move(h), dir_ / "base" / "config" / "ui.toml");
    app_->gpu = gpu;
  }
  ~Scene() {
    if (app_) app_->windows.os_windows.clear();
  }

  void turn(int frames = 2) { scene::turn(*app_, frames); }


  std::optional<uint64_t> main_os() {
    for (const auto& [id, w] : app_->windows.os_windows)
      if (w.is_main) return id;
    return std::nullopt;
  }
  // The OS window of the open settings window.
  std::optional<uint64_t> settings_os() {
    auto ws = app_->handles.workspace->read();
    for (const auto& w : ws->windows)
      for (const auto& [pid, p] : w.panels)
        if (p.kind == PanelKind::PanelSettings)
          if (auto os = window_registry_os_id(app_->windows, w.id); os && app_->windows.os_windows.count(*os))
            return os;
    return std::nullopt;
  }

  // The clickable nodes labelled `label` of the window titled `surface`, as the tree shows them.
  std::vector<a11y::Bounds> nodes(std::string_view surface, std::string_view label) {
    std::vector<a11y::Bounds> out;
    for (const auto& w : a11y::a11y_tree_snapshot())
      if (w.title == surface)
        for (const auto& n : w.nodes)
          if (n.label == label) out.push_back(n.bounds);
    return out;
  }
  bool has_node(std::string_view surface, std::string_view label) { return !nodes(surface, label).empty(); }
  Spot node(std::string_view surface, std::string_view label, std::string_view what) {
    for (int tries = 0; tries < 20; ++tries) {
      const auto found = nodes(surface, label);
      if (!found.empty())
        return {static_cast<int>((found[0].x0 + found[0].x1) / 2), static_cast<int>((found[0].y0 + found[0].y1) / 2)};
      turn(1);
    }
    fail(fmt::format("{}: no \"{}\" in \"{}\"", what, label, surface));
  }

  void click(uint64_t os, Spot at) { scene::click(*app_, os, at.x, at.y); }
  void press(uint64_t os, std::string_view surface, std::string_view label) { click(os, node(surface, label, label)); }
  void type(uint64_t os, std::string_view text) { scene::type(*app_, os, text); }

  void named_key(uint64_t os, SDL_Scancode code, SDL_Keycode sym, int n = 1) {
    korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
    for (int i = 0; i < n; ++i) {
      ev.key(code, sym, "");
      ev.key_up(code, sym);
    }
    turn();
  }

  void capture(uint64_t os, const std::string& name) {
    if (!scene::capture(*app_, os, "settings scene", dir_ / name)) fail(fmt::format("{}: not written", name));
  }

  void dump(const std::string& name) {
    turn();
    a11y_dump_maybe_write(app_->a11y_dump, app_->clock->now(), true);
    // The live dump follows the windows (a closed one leaves it): the step's copy is kept.
    std::error_code ec;
    std::filesystem::copy_file(dir_ / "a11y-live.json", dir_ / name, std::filesystem::copy_options::overwrite_existing,
                               ec);
    if (ec) fail(fmt::format("{}: {}", name, ec.message()));
    std::printf("%s\n", (dir_ / name).c_str());
  }

  // The panel's gear in the main window, then "Настройки…" of its menu.
  uint64_t open_settings(uint64_t main, uint64_t panel, const Kind& k) {
    const auto& os = app_->windows.os_windows.at(main);
    const auto content = panel_rect_in_window(*app_, os, main, panel);
    if (!content) fail(fmt::format("{}: the panel is not laid out", k.name));
    std::optional<Spot> gear;
    for (const auto& b : nodes("KORVID", "Panel menu")) {
      const double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
      if (cx >= content->x && cx <= content->x + content->w && cy < content->y && cy > content->y - 40)
        gear = Spot{static_cast<int>(cx), static_cast<int>(cy)};
    }
    if (!gear) fail(fmt::format("{}: no gear over the panel", k.name));
    click(main, *gear);
    press(main, "KORVID", "Настройки…");
    for (int i = 0; i < 20 && !settings_os(); ++i) turn(1);
    const auto s = settings_os();
    if (!s) fail(fmt::format("{}: the settings window did not open", k.name));
    node(k.title, "Закрыть", k.title);
    return *s;
  }

  void close_settings(uint64_t os, const Kind& k) {
    press(os, k.title, "Закрыть");
    for (int i = 0; i < 20 && settings_os(); ++i) turn(1);
    if (settings_os()) fail(fmt::format("{}: \"Закрыть\" left the window open", k.name));
  }

  void dom_steps(uint64_t os, const Kind& k) {
    const std::string_view t = k.title;
    press(os, t, "Шаблоны");
    press(os, t, "Добавить");
    type(os, "скальп");
    if (!has_node(t, "только латиница, цифры, _ и -")) fail("the form shows no validation message for \"скальп\"");
    capture(os, "template-error.png");
    dump("a11y-templates.json");
    named_key(os, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 6);
    type(os, "scalp-1");
    press(os, t, "ОК");
    node(t, "scalp-1", "the new template in the list");

    // Tall enough for the whole "Общие настройки" tab: every row the dump lists stays in view.
    SDL_SetWindowSize(app_->windows.os_windows.at(os).window.get(), 620, 1000);
    turn(3);
    press(os, t, "Общие настройки");
    for (int i = 0; i < 3; ++i) press(os, t, "Отступ в ячейке, px +");
    press(os, t, "Отступ в ячейке, px \u2212");
    press(os, t, "Вертикальные линии");
    press(os, t, "Горизонтальные линии");
    press(os, t, "Горизонтальные линии: вернуть");
    {
      const Spot mid = node(t, "Вертикальные линии", "the rows before the wheel");
      korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
      ev.motion(mid.x, mid.y);
      ev.wheel(-1);
      turn();
    }
    // Out of the range, then letters: each refused in the footer by what was typed, the stored
    // value kept; then a number the row takes.
    const struct {
      const char* typed;
      const char* title;
      const char* reason;
    } refused[] = {{"9", "Значение «9» не сохранено", "Знаков после запятой: допустимо от 0 до 4"},
                   {"abc", "Значение «abc» не сохранено", "Знаков после запятой: только цифры"}};
    for (const auto& r : refused) {
      press(os, t, "Знаков после запятой");
      type(os, r.typed);
      named_key(os, SDL_SCANCODE_RETURN, SDLK_RETURN);
      node(t, r.title, fmt::format("\"{}\" refused", r.typed));
      node(t, r.reason, fmt::format("why \"{}\" was refused", r.typed));
    }
    capture(os, "settings-refused.png");
    press(os, t, "Знаков после запятой");
    type(os, "3");
    named_key(os, SDL_SCANCODE_RETURN, SDLK_RETURN);
    dump("a11y.json");
  }

  void run() {
    resume(*app_);
    sync_os_windows(*app_, *app_);
    turn(4);
    const auto main = main_os();
    if (!main) fail("the main window did not open");
    for (size_t i = 0; i < std::size(kKinds); ++i) {
      const Kind& k = kKinds[i];
      const uint64_t os = open_settings(*main, i + 1, k);
      const auto titles = dialogs::panel_settings::settings_tabs_for_kind(k.kind);
      for (size_t t = 0; t < titles.size(); ++t) {
        press(os, k.title, titles[t]);
        capture(os, fmt::format("settings-{}-{}.png", k.name, t));
      }
      if (k.kind == PanelKind::Dom) dom_steps(os, k);
      close_settings(os, k);
    }
    turn();
  }

 private:
  std::filesystem::path dir_;
  std::pair<rt::Sender<adapters::AdapterCommandMessage>, rt::Receiver<adapters::AdapterCommandMessage>> commands_ =
      rt::channel<adapters::AdapterCommandMessage>(64);
  std::pair<rt::Sender<adapters::ControlCommand>, rt::Receiver<adapters::ControlCommand>> control_ =
      rt::channel<adapters::ControlCommand>(64);
  std::unique_ptr<App> app_;
};

// What the run left: the DOM's panel file, the template, the dumps.
void check_files(const std::filesystem::path& dir) {
  const auto config = dir / "base" / "config";
  std::string panel;
  for (const auto& e : std::filesystem::directory_iterator(config / "panels"))
    if (e.path().filename() == "1.toml") panel = read_file(e.path());
  if (panel.empty()) fail("the DOM's panels/1.toml was not written");
  for (const char* want :
       {"row_padding = 6", "show_column_lines = false", "show_row_lines = true", "digits_after_decimal = 3"})
    if (panel.find(want) == std::string::npos) fail(fmt::format("panels/1.toml lacks {}:\n{}", want, panel));
  const std::string tpl = read_file(config / "templates" / "dom" / "scalp-1.toml");
  if (tpl.empty() || tpl.find("is_factory = false") == std::string::npos)
    fail("templates/dom/scalp-1.toml is missing or marked factory");
  const std::string a11y = read_file(dir / "a11y.json");
  for (const char* want : {"KORVID — Настройки: DOM", "\"Закрыть\"", "\"Колонки\"", "\"Общие настройки\"",
                           "\"Шаблоны\"", "\"Внешний вид\"", "\"Вертикальные линии\"", "\"Отступ в ячейке, px −\"",
                           "\"Отступ в ячейке, px +\"", "\"Отступ в ячейке, px: вернуть\""})
    if (a11y.find(want) == std::string::npos) fail(fmt::format("a11y.json lacks {}", want));
  if (read_file(dir / "a11y-templates.json").find("только латиница, цифры, _ и -") == std::string::npos)
    fail("a11y-templates.json lacks the form's message");
}

// What the log said: the settings window opened, a panel closed, no workspace save failed.
void check_log(const korvid::testing::LogCapture& logs) {
  for (const char* want : {"settings: window opened type=Dom source=", "settings: tab panel=", "settings: panel closed panel="})
    if (!logs.contains(want)) fail(fmt::format("the log lacks \"{}\"", want));
  if (logs.contains("save_workspace after")) fail("a workspace save failed (see the log)");
}

}  // namespace

namespace korvid::ui::app::scene {

int settings_scene(const std::filesystem::path& dir, const render::GpuContext& gpu) {
  std::filesystem::remove_all(dir / "base");
  std::filesystem::create_directories(dir / "base" / "config");
  // The live dump follows the windows; each step keeps its own copy.
  setenv("KORVID_A11Y_DUMP", (dir / "a11y-live.json").c_str(), 1);
  int code = 0;
  try {
    korvid::testing::LogCapture logs;
    {
      Scene scene(dir, gpu);
      scene.run();
    }
    check_files(dir);
    check_log(logs);
  } catch (const Failed& f) {
    std::fprintf(stderr, "settings scene: %s\n", f.why.c_str());
    code = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "settings scene: %s\n", e.what());
    code = 1;
  }
  std::error_code ec;
  std::filesystem::remove(dir / "a11y-live.json", ec);
  return code;
}

}  // namespace korvid::ui::app::scene

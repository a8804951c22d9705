// The dialogs scene, tried as a new user would: a base whose first run is not done and a history
// root of 1.5 MiB with two damaged days. Through the event handling: the first-run wizard at
// start, the demo source, the tour to its end; then "Settings", the dark scheme, the corner
// radius two steps up, the warning colour retyped in the colour picker, the "Система" page with
// its storage summary, two hotkeys captured (one taking a key already bound), back to
// "Интерфейс", and SDL_QUIT as SIGTERM makes it:
//   dialogs DIR  ->  DIR/first_run.png, tour.png, color_picker.png, global_settings.png,
//                    system.png, a11y-system.json, hotkeys.png, a11y.json, and the files under
//                    DIR/base
// Standard error is the scene's log (the script keeps it as DIR/scene.log). Exits 1 naming each
// check that failed.
#include <cstdio>
#include <filesystem>

#include <SDL2/SDL.h>
#include <boost/json.hpp>

#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/dialogs/first_run/room.h"
#include "korvid/settings/theme.h"
#include "korvid/ui/dialogs/global_settings/model.h"
#include "korvid/util/log.h"
#include "scene_driver.h"
#include "scenes.h"

namespace korvid::ui::app::scene {
namespace {

namespace fs = std::filesystem;
namespace gs = dialogs::global_settings;
using model::PanelKind;

constexpr std::string_view kMain = "KORVID", kWizard = "KORVID — Первый запуск",
                           kSettings = "KORVID — Настройки программы", kDialogsPicker = "KORVID — Цвет";

// 1.5 MiB of day files under the history root and two ".gaps" day markers beside them.
void write_history(const fs::path& root) {
  const std::string block(512 * 1024, '\x5a');
  for (const char* day : {"BTCUSDT/60/2026-12-01.bin", "BTCUSDT/60/2026-12-02.bin", "ETHUSDT/60/2026-12-01.bin"})
    put_file(root / day, block);
  put_file(root / "BTCUSDT/60/2026-12-03.gaps", "");
  put_file(root / "ETHUSDT/60/2026-12-02.gaps", "");
}

// The dialog's rows scrolled with the wheel until `label` is in view.
A11yNodeSnapshot row_in_view(Driver& d, std::string_view label) {
  const uint64_t os = d.wait_surface(kSettings);
  for (int i = 0; i < 30; ++i) {
    if (auto f = d.find(kSettings, label); !f.empty()) return f.front();
    const auto anchor = d.centre(os, d.wait_node(kSettings, "Settings dialog"));
    const korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
    ev.motion(anchor.first, anchor.second);
    ev.wheel(-1);
    d.turn(1);
  }
  fail(fmt::format("the row \"{}\" did not scroll into view", label));
}

// The first point of the node's rectangle (every 2 px) where `hit` holds.
std::pair<int, int> spot(Driver& d, uint64_t os, const A11yNodeSnapshot& n,
                         const std::function<bool(float, float)>& hit, std::string_view what) {
  const render::OsWindow& w = d.app->windows.os_windows.at(os);
  const double s = w.scale_factor > 0 ? w.scale_factor : 1.0;
  for (double y = n.bounds[1] / s + 1; y < n.bounds[3] / s; y += 2)
    for (double x = n.bounds[0] / s + 1; x < n.bounds[2] / s; x += 2)
      if (hit(static_cast<float>(x), static_cast<float>(y))) return {static_cast<int>(x) + 1, static_cast<int>(y) + 1};
  fail(fmt::format("{}: nothing to press", what));
}

std::optional<std::string> value_of(Driver& d, std::string_view title, std::string_view label) {
  for (const auto& n : d.find(title, label))
    if (n.value) return n.value;
  return std::nullopt;
}

void run(Driver& d, const fs::path& dir, Checks& c) {
  d.start();
  dialogs::first_run::first_run_open_at_start(*d.app, d.app->first_run_room);  // as the UI's start does once the windows are up
  d.turn(4);
  d.wait_node(kWizard, "Binance (выбрано)");
  d.capture(kWizard, dir / "first_run.png");
  d.press(kWizard, "Демо (Sim)", Match::Prefix);
  d.press(kWizard, "Далее");
  d.press(kWizard, "Далее");
  d.press(kWizard, "Начать тур");
  c.expect(d.surface_gone(kWizard), "the wizard stayed open after \"Начать тур\"");
  d.turn(2);
  const uint64_t main = d.main();
  d.capture(main, dir / "tour.png");
  for (int i = 0; i < 20 && d.app->first_run_room.tour_window; ++i) d.key(main, SDL_SCANCODE_RETURN, SDLK_RETURN);
  c.expect(!d.app->first_run_room.tour_window, "Enter did not take the tour to its end");

  d.press(kMain, "Settings");
  const uint64_t os = d.wait_surface(kSettings);
  d.press(kSettings, "Схема");
  d.press(kSettings, "Тёмная");
  {
    const A11yNodeSnapshot radius = d.wait_node(kSettings, "Скругление углов");
    auto* st = &*dialog_rooms(*d.app).global_settings;
    const auto panel = d.dialog_panel(PanelKind::GlobalSettings);
    const auto viewport = gs::global_settings_layout(*panel).viewport;
    const auto plus = spot(
        d, os, radius, [&](float x, float y) { return gs::corner_radius_stepper_hit(*st, viewport, x, y) == 1; },
        "the corner radius's \"+\"");
    d.click(os, plus);
    d.click(os, plus);
  }
  d.click(os, d.centre(os, row_in_view(d, "Предупреждение")));
  const uint64_t picker = d.wait_surface(kDialogsPicker);
  d.press(kDialogsPicker, "HEX: ", Match::Prefix);
  for (int i = 0; i < 10; ++i) d.key(picker, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  d.type(picker, "00FF0080");
  c.expect(d.app->color_picker_room.state.fields.edit == "00FF0080",
           fmt::format("the hex field holds \"{}\"", d.app->color_picker_room.state.fields.edit));
  c.expect(!d.find(kDialogsPicker, "Отмена").empty(), "the picker's tree lacks \"Отмена\"");
  d.capture(picker, dir / "color_picker.png");
  d.press(kDialogsPicker, "ОК");
  c.expect(d.surface_gone(kDialogsPicker), "the picker stayed open after \"OK\"");
  d.capture(os, dir / "global_settings.png");

  d.press(kSettings, "Система");
  for (int i = 0; i < 100 && value_of(d, kSettings, "Повреждённые дни") != "2 дня"; ++i) d.turn(1);
  d.capture(os, dir / "system.png");
  d.dump();
  fs::copy_file(dir / "a11y.json", dir / "a11y-system.json", fs::copy_options::overwrite_existing);

  d.press(kSettings, "Горячие клавиши");
  d.click(os, d.centre(os, row_in_view(d, "Открыть окно подключений")));
  d.key(os, SDL_SCANCODE_K, SDLK_k, KMOD_LCTRL);
  d.click(os, d.centre(os, row_in_view(d, "Добавить ленту")));
  d.key(os, SDL_SCANCODE_K, SDLK_k, KMOD_LCTRL);
  d.capture(os, dir / "hotkeys.png");
  d.press(kSettings, "Интерфейс");
  d.turn(2);
  d.dump();
  c.expect(d.quit(), "SDL_QUIT did not end the run");
}

// The nodes of `title` in an accessibility dump: (label, value, pressable).
struct DumpNode {
  std::string label;
  std::optional<std::string> value;
  bool pressable = false;
};
std::vector<DumpNode> dump_nodes(const fs::path& file, std::string_view title) {
  std::vector<DumpNode> out;
  const boost::json::value dump = boost::json::parse(read_file(file));
  for (const auto& s : dump.at("accessibility").as_array())
    if (s.at("surface").as_string() == title)
      for (const auto& n : s.at("nodes").as_array()) {
        DumpNode d{std::string(n.at("label").as_string()), std::nullopt, n.at("pressable").as_bool()};
        if (const auto* v = n.as_object().if_contains("value")) d.value = std::string(v->as_string());
        out.push_back(std::move(d));
      }
  return out;
}

void check_dumps(const fs::path& dir, Checks& c) {
  try {
    const auto nodes = dump_nodes(dir / "a11y.json", kSettings);
    auto node = [&](std::string_view label) -> const DumpNode* {
      for (const auto& n : nodes)
        if (n.label == label) return &n;
      return nullptr;
    };
    for (std::string_view l :
         {"Интерфейс", "Система", "Горячие клавиши", "Проверить данные", "Очистить данные", "Закрыть"}) {
      const DumpNode* n = node(l);
      c.expect(n && n->pressable, fmt::format("a11y.json: \"{}\" lacks a pressable \"{}\"", kSettings, l));
    }
    for (auto [l, v] : {std::pair<std::string_view, std::string_view>{"Схема", "Своя"}, {"Скругление углов", "8 px"}}) {
      const DumpNode* n = node(l);
      c.expect(n && n->value == v, fmt::format("a11y.json: the row \"{}\" reads \"{}\", not \"{}\"", l,
                                               n && n->value ? *n->value : "-", v));
    }
    bool days = false;
    for (const auto& n : dump_nodes(dir / "a11y-system.json", kSettings))
      days = days || (n.label == "Повреждённые дни" && n.value == "2 дня");
    c.expect(days, "a11y-system.json: no row \"Повреждённые дни\" = \"2 дня\"");
  } catch (const std::exception& e) {
    c.expect(false, fmt::format("the dumps: {}", e.what()));
  }
}

}  // namespace

int dialogs_scene(const fs::path& dir, const render::GpuContext& gpu) {
  Checks c{"dialogs scene"};
  const fs::path base = dir / "base", config = base / "config";
  fs::remove_all(base);
  fs::create_directories(config);
  write_history(base / "history");
  const std::string logs = run_logged(c, [&] {
    auto s = settings::settings_default();
    s.first_run_done = false;
    s.main_window = settings::MainWindowGeometry{0, 0, 1200, 760, false};
    AppHandles h;
    h.market_store = core::market_store_new();
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(one_window_workspace("dialogs", model::WindowState{}));
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.accounts_by_connection = core::account_store_new();
    Driver d("dialogs scene", gpu);
    d.open(std::move(h), config / "ui.toml");
    run(d, dir, c);
  });
  for (std::string_view line :
       {"first run: source Demo applied", "first run: tour started", "first run: tour finished"})
    c.contains(logs, line, "the log");
  check_dumps(dir, c);
  const std::string theme = read_file(config / "theme.toml"), app = read_file(config / "app.toml"),
                    hotkeys = read_file(config / "hotkeys.toml"), connections = read_file(config / "connections.toml");
  // The dark palette's colours in field order, the warning (last) green at alpha 128.
  settings::ThemeColors want = settings::dark_palette();
  want.back() = settings::Rgba{0, 255, 0, 128};
  std::string colours;
  for (const auto& k : want) colours += fmt::format("[{}, {}, {}, {}]\n", k.r, k.g, k.b, k.a);
  std::string saved;
  std::istringstream lines(theme);
  for (std::string l; std::getline(lines, l);)
    if (auto at = l.find(" = ["); at != std::string::npos && saved.size() < colours.size())
      saved += l.substr(at + 3) + "\n";
  c.expect(saved == colours, "theme.toml does not hold the dark palette with the warning 0, 255, 0, 128:\n" + saved);
  c.contains(theme, "corner_radius = 8.0", "theme.toml");
  c.contains(app, "first_run_done = true", "app.toml");
  c.contains(hotkeys, "open_connections = \"Ctrl+K\"", "hotkeys.toml");
  c.contains(connections, "kind = \"demo\"", "connections.toml");
  c.contains(connections, "demo_on = true", "connections.toml");
  return c.failed ? 1 : 0;
}

}  // namespace korvid::ui::app::scene

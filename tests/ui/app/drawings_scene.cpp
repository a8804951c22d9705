// The drawings scene: a main window with a BTCUSDT chart holding one drawing of each stored kind
// (read from its drawings file by the roll), the first selected, the drawings list and the rail
// open and its properties window open, beside an ETHUSDT chart whose drawings file is broken:
//   korvid_app_scenes drawings DIR  ->  DIR/chart.png, DIR/properties.png, DIR/a11y.json,
//                                       DIR/korvid.log, DIR/scene.json
// Nothing but the scratch files is written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <SDL2/SDL.h>
#include <boost/json.hpp>
#include <spdlog/sinks/basic_file_sink.h>

#include "korvid/ui/app/frame/a11y_dump.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/dialogs/drawing_properties/room.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/panels/chart/drawings_io.h"
#include "korvid/util/log.h"
#include "scene_support.h"
#include "scenes.h"
#include "support/sdl_events.h"
#include "support/second_buckets.h"

using namespace korvid;
using namespace korvid::ui;
namespace chart = ui::panels::chart;

namespace {

// Panel ids: each names the dock leaf, the key in chart_views and the drawings file of its chart,
// so a file saved before the App exists is found by the panel with the same id.
constexpr uint64_t kBtc = 1, kEth = 2;
constexpr uint64_t kBars = 200;
// Integer division rounds down to a whole five minutes, 1'699'999'800, so bars added at 60 s steps
// start on whole minutes too.
const uint64_t kStart = 1'700'000'000 / 300 * 300;

// Bars and prints are computed from their index or time alone, so each run draws the same chart.
// With base 100 the closed bars stay between 98 and 114.
core::MarketState scene_market(const std::string& symbol, double base) {
  core::MarketState m(symbol, "");
  m.tick_size = 0.1;
  m.price_precision = 1;
  // Stops one short of kBars: slots 0 to 198 are closed bars and slot 199 is left for the bar in
  // progress below.
  for (uint64_t i = 0; i + 1 < kBars; ++i) {
    const double p = base + static_cast<double>(i % 13);
    m.bars.closed.push_back({kStart + i * 60, p, p + 2, p - 2, p + 1, 10 + i, 3});
  }
  m.bars.current = core::Bar{kStart + (kBars - 1) * 60, base + 5, base + 6, base + 4, base + 5.5, 7, 2};
  // Prints over the last hour for the profile drawings.
  for (uint64_t t = kStart + (kBars - 60) * 60; t < kStart + kBars * 60; t += 7) {
    // The step of 7 s raises t / 7 by one each time, so prices walk through nine half-point
    // levels, 102 to 106 for base 100. As 7 is odd, t % 2 alternates between 0 and 1.
    const double p = base + 2 + static_cast<double>((t / 7) % 9) * 0.5;
    korvid::testing::second_buckets_push_print(m.second_buckets, {t, p, static_cast<uint32_t>(1 + t % 5), static_cast<uint8_t>(t % 2)});
  }
  m.chart_revision = 1;
  return m;
}

model::Workspace scene_workspace() {
  using K = model::PanelKind;
  model::WindowState w;
  model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kBtc, K::Chart, "BTCUSDT"));
  model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kEth, K::Chart, "ETHUSDT"));
  // The dock refers to panels by id, so both are put in the map first; the BTCUSDT chart takes 0.7
  // of the width.
  w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.7f, 0.3f},
                                  {model::DockNode::leaf(kBtc), model::DockNode::leaf(kEth)});
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "drawings";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

// One drawing of each stored kind, spread over the last 80 bars.
std::vector<chart::ChartDrawing> scene_drawings() {
  std::vector<chart::ChartDrawing> out;
  for (size_t k = 0; k < chart::kDrawingKindCount; ++k) {
    const auto kind = static_cast<chart::DrawingKind>(k);
    // Because this kind is passed over, out.size() and not k counts the drawings placed, and the
    // spacing below has no gap.
    if (kind == chart::DrawingKind::Measure) continue;
    chart::ChartDrawing d = chart::chart_drawing_new(kind);
    // Slots run 122, 127, ... 187 and start over at the fifteenth drawing. The price below repeats
    // after eight instead, so two drawings on one slot still get different prices.
    const int64_t slot = static_cast<int64_t>(kBars - 78 + (out.size() * 5) % 70);
    const int64_t t = static_cast<int64_t>(kStart) + slot * 60;
    const double p = 102 + static_cast<double>(out.size() % 8);
    d.points = {{t, p}, {t + 8 * 60, p + 3}, {t + 14 * 60, p - 2}};
    if (kind == chart::DrawingKind::Text) d.text = "Уровень";
    // Replaces the three points set above with two: a range twelve bars wide between 103 and 109,
    // whatever price the drawing's turn gave.
    if (chart::is_volume_profile(kind)) d.points = {{t, 103}, {t + 12 * 60, 109}};
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace

namespace korvid::ui::app::scene {

// Returns 0 when both pictures were saved. A failed setup or a chart that is not shown ends the
// run at once with 1; a later failure sets code and goes on, so the remaining outputs are still
// written.
int drawings_scene(const std::filesystem::path& dir, const render::GpuContext& gpu_context) {
  // The true makes the sink truncate the file, so korvid.log holds this run alone.
  log::set_capture_sink(std::make_shared<spdlog::sinks::basic_file_sink_mt>((dir / "korvid.log").string(), true));
  const render::GpuContext* gpu = &gpu_context;
  int code = 0;
  const std::filesystem::path scratch = dir / "scratch";
  // Files of an earlier run go first, so the roll finds just the two drawings files written below.
  // A directory that does not exist is no error here.
  std::filesystem::remove_all(scratch);
  const std::filesystem::path config = scratch / "config" / "ui.toml";
  // Paths of drawings files are derived from the config path, so the same config must be handed to
  // app_new for the App to look in this place.
  if (auto st = chart::save_chart_drawings(config, kBtc, "BTCUSDT", scene_drawings()); !st) {
    std::fprintf(stderr, "drawings scene: %s\n", st.error().message.c_str());
    return 1;
  }
  const auto drawings_dir = chart::chart_drawings_dir(config);
  const auto broken = chart::chart_drawings_path(config, kEth, "ETHUSDT");
  if (!drawings_dir || !broken) return 1;
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // App exists to read the file.
  std::ofstream(*broken) << "version = [[[ not a drawings file\n";
  {
    ui::app::AppHandles h;
    h.market_store = core::market_store_new();
    {
      // Write access ends with this inner block, before the App is built over the store.
      auto store = h.market_store->write();
      store->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}, scene_market("BTCUSDT", 100));
      store->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "ETHUSDT"}, scene_market("ETHUSDT", 100));
    }
    auto s = settings::settings_default();
    s.main_window = settings::MainWindowGeometry{0, 0, 1600, 900, false};
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(scene_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    auto app = ui::app::app_new(0, std::move(h), config);
    // Reports success without touching the disk, so a change of settings during the frames leaves
    // no file.
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    // Has to be set before the first sync below, which opens the main OS window.
    app->gpu = *gpu;
    ui::app::sync_os_windows(*app, *app);
    uint64_t main_os = 0;
    for (const auto& [id, w] : app->windows.os_windows)
      if (w.is_main) main_os = id;
    // Runs n rounds of the loop by hand: events, window sync, then a redraw of each window.
    // Syncing in each round lets a window asked for between two calls appear in the next one.
    const auto frames = [&](int n, bool capture) {
      for (int i = 0; i < n; ++i) {
        korvid::testing::sdl_pump([&](const SDL_Event& e) { ui::app::handle_event(*app, e, 0); });
        ui::app::sync_os_windows(*app, *app);
        for (auto& [id, w] : app->windows.os_windows) {
          app->force_frames.insert(id);
          // True in the last round alone: frames(4, true) captures at i == 3, after three rounds
          // in which the layout can settle. The other rounds reset the flag.
          w.capture_next_frame = capture && i == n - 1;
          ui::app::redraw(*app, id);
        }
        SDL_Delay(30);
      }
    };
    frames(2, false);
    ui::app::roll(*app, ui::app::WakeKind::Tick);  // reads both drawings files
    chart::ChartViewState& v = app->chart_views[kBtc];
    // An index into the drawings the roll has just read, so it is set after the roll; 0 is the
    // first one scene_drawings made.
    v.drawing_ui.selected = 0;
    v.drawing_ui.list_open = true;
    frames(2, false);
    // The pointer over the window profile's bars: its read-out.
    const std::optional<ui::panels::chart::ChartPlacement> at =
        ui::panels::chart::chart_layout_for_panel(*app, app->chart_views, app->windows.os_windows.at(main_os), kBtc, main_os);
    // The placement is needed twice: as proof that the chart is on screen and as the rectangle
    // written to scene.json. It is taken after the list was opened and drawn, since an open list
    // may change the layout.
    if (!at) {
      std::fprintf(stderr, "drawings scene: the BTCUSDT chart is not shown\n");
      return 1;
    }
    ui::dialogs::drawing_properties::drawing_properties_open(*app, app->drawing_properties_room, kBtc);
    frames(4, true);
    std::optional<uint64_t> props_os;
    // The workspace has a single window, so an OS window that is not the main one must be the
    // properties window.
    for (const auto& [id, w] : app->windows.os_windows)
      if (!w.is_main) props_os = id;
    if (!props_os) {
      std::fprintf(stderr, "drawings scene: the properties window did not open\n");
      code = 1;
    }
    if (!ui::app::scene::save_window_png("drawings scene", dir / "chart.png", app->windows.os_windows.at(main_os)))
      code = 1;
    if (props_os &&
        !ui::app::scene::save_window_png("drawings scene", dir / "properties.png", app->windows.os_windows.at(*props_os)))
      code = 1;
    ui::app::a11y_dump_maybe_write(app->a11y_dump, app->clock->now(), true);
    const render::OsWindow& mw = app->windows.os_windows.at(main_os);
    // Turns layout units into picture pixels: at scale 1.5 an x of 100 becomes 150. A scale that
    // is not positive counts as 1, or the rectangle would collapse.
    const float scale = mw.scale_factor > 0 ? static_cast<float>(mw.scale_factor) : 1.0f;
    boost::json::object scene;
    scene["chart"] = boost::json::array{at->content.x * scale, at->content.y * scale, at->content.w * scale,
                                        at->content.h * scale};
    // Fixed here and not read from a drawing, so a change of the drawings' colour does not reach
    // scene.json by itself.
    scene["drawing_color"] = boost::json::array{255, 200, 80};
    scene["drawings_dir"] = drawings_dir->string();
    std::ofstream(dir / "scene.json") << boost::json::serialize(scene) << "\n";
    std::printf("%s\n%s\n", (dir / "a11y.json").c_str(), (dir / "scene.json").c_str());
    // Windows are dropped while the App is still whole, then the GPU is told that no window is
    // current, so it does not stay bound to one that is gone.
    app->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }
  // Comes after the App's block, so what the App logs while it is destroyed still reaches the
  // file.
  log::set_capture_sink(nullptr);
  return code;
}

}  // namespace korvid::ui::app::scene

// The trade scene: a main window with a DOM and a trading panel of TEST on the demo
// connection, driven through the real event handling with synthetic SDL events. It types a
// volume and a price, presses the limit-at-price chip, keeps the windows' pixels and trees while
// the order waits, confirms, then switches to one-click and double-clicks the market chip; last
// it opens the DOM's panel menu and the window-type list:
//   korvid_trade_scene DIR  ->  DIR/trading.png, DIR/confirm.png, DIR/a11y.json, DIR/sent.json,
//                               DIR/panel_menu.png, DIR/a11y-panel_menu.json,
//                               DIR/window_menu.png, DIR/a11y-window_menu.json
// Each step's windows' trees stay in a file of their own: the frames after a step write the
// next step's file.
// Uses $DISPLAY when set, otherwise a private Xvfb. Nothing is saved.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <SDL2/SDL.h>
#include <boost/json.hpp>

#include "korvid/core/trading/book_types.h"
#include "korvid/core/trading/trading_texts.h"
#include "korvid/ui/app/frame/a11y_dump.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/dialogs/order_confirm/draw.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/ui/panels/trading/input.h"
#include "korvid/ui/app/roll/trading.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/panels/trading/draw.h"
#include "korvid/ui/panels/trading/layout.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/trading/trading_state.h"
#include "scene_support.h"
#include "support/sdl_events.h"

using namespace korvid;
using namespace korvid::ui;
namespace tr = core::trading;
namespace tl = ui::panels::trading;
namespace oc = ui::dialogs::order_confirm;

namespace {

// Two separate numberings: kDemo is a connection id, while kDom and kTrading are panel ids, so the
// shared value 1 does not clash. The dock leaves, the panel map and the searches in control() and
// main() use the same two panel ids.
constexpr uint64_t kDemo = 1, kDom = 1, kTrading = 2;

// The window size is fixed so that the pictures keep the same dimensions. ConfirmMode::Always is
// the required starting point: the limit chip must open a form first, and the later press on the
// check box must lead to one-click rather than away from it.
settings::Settings scene_settings() {
  auto s = settings::settings_default();
  s.main_window = settings::MainWindowGeometry{0, 0, 1280, 800, false};
  auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
  demo.id = kDemo;
  s.connection.items = {demo};
  s.connection.active = 0;
  s.trading.confirm = settings::ConfirmMode::Always;
  return s;
}

// One window holds both panels, and both point at the same demo account. The accounts are assigned
// before the panels are moved into the map, since dom and trading must not be used after that.
model::Workspace scene_workspace() {
  using K = model::PanelKind;
  model::WindowState w;
  auto dom = model::PanelState::make(kDom, K::Dom, "TEST");
  auto trading = model::PanelState::make(kTrading, K::Trading, "TEST");
  dom.account = trading.account = settings::AccountRef{kDemo, 1};
  model::panel_map_insert(w.panels, w.panel_id_hint, std::move(dom));
  model::panel_map_insert(w.panels, w.panel_id_hint, std::move(trading));
  // The leaves name panels by id, so each id here needs its panel in w.panels.
  w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.55f, 0.45f},
                                  {model::DockNode::leaf(kDom), model::DockNode::leaf(kTrading)});
  // Taken after the dock is complete and before w is moved into the workspace.
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "trade";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

// The trees of the step just shown into `file` now, and the frames that follow into `next`.
bool dump_step(ui::app::App& app, const std::filesystem::path& file, const std::filesystem::path& next) {
  app.a11y_dump.path = file;
  app.a11y_dump.last_write.reset();  // written even when the trees match the last file's
  const bool written = ui::app::a11y_dump_maybe_write(app.a11y_dump, app.clock->now(), true);
  if (!written) std::fprintf(stderr, "trade scene: %s not written\n", file.c_str());
  // The path moves on even when the write failed, so later frames cannot put their trees into this
  // step's file.
  app.a11y_dump.path = next;
  app.a11y_dump.last_write.reset();
  return written;
}

// Drives the app without its own main loop. main_os stays 0 until main() has synced the windows
// and looked up the id, and control(), click_control() and type() work only after that.
struct Scene {
  std::unique_ptr<ui::app::App> app;
  uint64_t main_os = 0;

  // The order matters: events are handled first, then the key still pending, and the OS windows
  // are synced last. A window opened or closed by an event is therefore in place before frames()
  // walks the map or form_os() searches it.
  void pump() {
    korvid::testing::sdl_pump([&](const SDL_Event& e) { ui::app::handle_event(*app, e, 0); });
    ui::app::flush_pending_key(*app);
    ui::app::sync_os_windows(*app, *app);
  }
  // Each round handles events and then redraws every window, forcing a frame for each. Capture is
  // requested in the last round only: with frames(4, true) the flag is false for i = 0 to 2 and
  // true for i = 3, so the kept pixels show the settled state. The delay makes four rounds last at
  // least 120 ms.
  void frames(int n, bool capture = false) {
    for (int i = 0; i < n; ++i) {
      pump();
      for (auto& [id, w] : app->windows.os_windows) {
        app->force_frames.insert(id);
        w.capture_next_frame = capture && i == n - 1;
        ui::app::redraw(*app, id);
      }
      SDL_Delay(30);
    }
  }
  // Takes the first window that is not the main one. That identifies the form only because the
  // workspace starts with a single window; nullopt means no second window is open.
  std::optional<uint64_t> form_os() {
    for (const auto& [id, w] : app->windows.os_windows)
      if (!w.is_main) return id;
    return std::nullopt;
  }
  korvid::testing::SdlEvents on(uint64_t os) const { return korvid::testing::SdlEvents{static_cast<uint32_t>(os)}; }
  // A control of the trading panel in main-window coordinates.
  std::pair<int, int> control(const tl::Rect& (*pick)(const tl::TradingPanelLayout&)) {
    const render::OsWindow& os = app->windows.os_windows.at(main_os);
    auto [lw, lh] = render::window_inner_size_logical(os);
    const render::Rect a = render::dock_area_rect(lw, lh, true, true);
    std::vector<model::DockLeafRect> leaves;
    auto ws = app->handles.workspace->read();
    // windows[0] is the single window built by scene_workspace(). The walk turns the split's
    // fractions into one rectangle per leaf.
    model::dock_leaf_walk(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, leaves);
    render::Rect content;
    // The top 22 pixels of the leaf are its header, so the panel's content starts below them and
    // is 22 pixels shorter.
    for (const auto& l : leaves)
      if (l.panel_id == kTrading) content = {l.rect.x, l.rect.y + 22, l.rect.width, l.rect.height - 22};
    // The snapshot is taken anew on each call because the layout depends on the number of orders;
    // a position kept from before an order arrived may no longer fit.
    const auto snap = ui::trade_entry::app_panel_trading_snapshot(*app, app->trading_ui, kTrading);
    const auto layout = tl::trading_panel_layout(content, tl::trading_panel_metrics({}, content.w), snap.order_count);
    // r refers into layout, so the centre is worked out before layout goes out of scope.
    const tl::Rect& r = pick(*layout);
    return {static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2)};
  }
  // The pointer is moved to the spot before the press, as a real mouse would be. The two frames
  // then handle the pushed events and draw their result.
  void click_control(const tl::Rect& (*pick)(const tl::TradingPanelLayout&)) {
    auto [x, y] = control(pick);
    on(main_os).motion(x, y);
    on(main_os).click(x, y);
    frames(2);
  }
  // One key press and release with a frame after it, so each character is handled before the next.
  // Keys that enter no character, such as Backspace and Escape, pass an empty text.
  void type(SDL_Scancode code, SDL_Keycode sym, std::string_view text) {
    on(main_os).key(code, sym, text);
    on(main_os).key_up(code, sym);
    frames(1);
  }
};

// The lambda captures nothing, so it converts to the plain function pointer that control() takes.
// The argument is pasted as written, which lets it carry subscripts, as in
// AT(order_buttons[3][0]). The explicit return type keeps the result a reference into the layout.
#define AT(field) [](const tl::TradingPanelLayout& l) -> const tl::Rect& { return l.field; }

// The price key is present in every object: an order without a price gets null, so readers can
// tell "no price" from a missing field.
boost::json::value order_json(const tr::Order& o) {
  boost::json::object j;
  j["symbol"] = o.symbol;
  j["side"] = std::string(tr::order_side_text(o.side));
  j["kind"] = std::string(tr::order_kind_text(o.kind));
  if (o.price) j["price"] = *o.price;
  else j["price"] = nullptr;
  j["quantity"] = o.quantity;
  j["tif"] = std::string(tr::time_in_force_text(o.tif));
  j["reduce_only"] = o.reduce_only;
  return j;
}

}  // namespace

// Returns 2 for a missing argument and 1 for a failure. A picture or tree that could not be
// written only sets code and the scene goes on, but without the form the later steps have nothing
// to work on, so the run stops.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvid_trade_scene DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // Set before the app is created, so the variable is in place for whatever reads it from then on.
  setenv("KORVID_A11Y_DUMP", (dir / "a11y.json").c_str(), 1);
  const render::GpuContext* gpu = ui::app::scene::scene_gpu("trade scene");
  if (!gpu) return 1;
  int code = 0;
  {
    ui::app::AppHandles h;
    h.market_store = core::market_store_new();
    // The book is in the store before the app exists, so the first frames already have prices to
    // draw. Its key says BinanceFutures although the connection is the demo one.
    h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "TEST"},
                                             ui::app::scene::trade_scene_market("TEST"));
    h.settings = make_shared_value<settings::Settings>(scene_settings());
    h.workspace = make_shared_value<model::Workspace>(scene_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.accounts_by_connection = core::account_store_new();
    Scene s;
    const std::filesystem::path scratch = dir / "scratch";
    s.app = ui::app::app_new(0, std::move(h), scratch / "config" / "ui.toml");
    // The click on the confirm-mode check box changes the settings later. This writer reports
    // success and drops them, so the change lives in memory only.
    s.app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    s.app->gpu = *gpu;
    // The search for the main window's id below needs the windows this call creates, and the GPU
    // context is assigned before it.
    ui::app::sync_os_windows(*s.app, *s.app);
    for (const auto& [id, w] : s.app->windows.os_windows)
      if (w.is_main) s.main_os = id;
    s.frames(4);

    // Volume 2 and price 99.5, then the limit-at-price buy.
    s.click_control(AT(volume_field));
    // Backspace removes a character the field may already hold, so that the 2 stands alone instead
    // of following it.
    s.type(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, "");
    s.type(SDL_SCANCODE_2, SDLK_2, "2");
    s.click_control(AT(price_field));
    s.type(SDL_SCANCODE_9, SDLK_9, "9");
    s.type(SDL_SCANCODE_9, SDLK_9, "9");
    s.type(SDL_SCANCODE_PERIOD, SDLK_PERIOD, ".");
    s.type(SDL_SCANCODE_5, SDLK_5, "5");
    s.app->trading_ui.input_focus = 2;  // the field's caret off for a steady picture
    s.click_control(AT(order_buttons[3][0]));
    const auto form = s.form_os();
    // Both parts are checked because both are dereferenced below: the window for its picture and
    // geometry, the pending order for the dialog's lines.
    if (!form || !s.app->trading_ui.pending_order) {
      std::fprintf(stderr, "trade scene: the confirmation form did not open\n");
      return 1;
    }
    // The last round captures both windows, so the two pictures show the same moment.
    s.frames(4, true);
    if (!ui::app::scene::save_window_png("trade scene", dir / "trading.png", s.app->windows.os_windows.at(s.main_os)))
      code = 1;
    if (!ui::app::scene::save_window_png("trade scene", dir / "confirm.png", s.app->windows.os_windows.at(*form)))
      code = 1;
    if (!dump_step(*s.app, dir / "a11y.json", dir / "a11y-panel_menu.json")) code = 1;
    boost::json::object sent;
    boost::json::array dialog;
    // The lines must be collected while the order waits, since confirming clears pending_order.
    for (const auto& l : oc::trade_confirm_lines(s.app->trading_ui.pending_order->action,
                                                 s.app->trading_ui.pending_order->protection_text))
      dialog.emplace_back(l);
    sent["dialog"] = std::move(dialog);

    // 500 ms later "Подтвердить" twice 60 ms apart, then a held Enter.
    SDL_Delay(500);
    const render::OsWindow& fw = s.app->windows.os_windows.at(*form);
    const auto rect = ui::dialogs::order_confirm::trade_form_rect(*s.app, s.app->trading_ui, *form, fw);
    if (!rect) {
      std::fprintf(stderr, "trade scene: the form is not shown\n");
      return 1;
    }
    const auto g = oc::trade_confirm_geometry(*rect);
    // Worked out once, before the first click. The second click then goes to the same spot and
    // window id even if the form has closed in between, with no need to look at fw or rect again.
    const int bx = static_cast<int>(g.confirm_button.x + 45), by = static_cast<int>(g.confirm_button.y + 12);
    s.on(*form).motion(bx, by);
    s.on(*form).click(bx, by);
    s.pump();
    SDL_Delay(60);
    s.on(*form).click(bx, by);
    s.pump();
    // Built by hand because type() has no way to set repeat, which marks the event as coming from
    // a held key. It is addressed to the main window, not to the form.
    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.windowID = static_cast<uint32_t>(s.main_os);
    enter.key.state = SDL_PRESSED;
    enter.key.repeat = 1;
    enter.key.keysym.scancode = SDL_SCANCODE_RETURN;
    enter.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&enter);
    s.frames(3);
    // Lists the whole book, so the file shows how many orders the two clicks and the Enter
    // produced together.
    boost::json::array venue;
    for (const auto& [id, o] : s.app->trading_ui.state->book.orders.all()) venue.push_back(order_json(o));
    // Counted before the array is moved into sent. The one-click list below uses it to skip the
    // orders already reported.
    const size_t before = venue.size();
    sent["venue"] = std::move(venue);

    // One-click by the panel's check box, then a double click on "▲ Маркет".
    s.click_control(AT(confirm_mode_button));
    // The position is resolved once for both clicks. The first may add an order and change the
    // layout, but the second must still land where the first did.
    auto [mx, my] = s.control(AT(order_buttons[0][0]));
    s.on(s.main_os).motion(mx, my);
    s.on(s.main_os).click(mx, my);
    s.pump();
    SDL_Delay(100);
    s.on(s.main_os).click(mx, my);
    s.frames(3);
    boost::json::array one_click;
    size_t i = 0;
    // Relies on all() yielding older orders first. With before = 1, the order at index 0 is
    // skipped and those from index 1 on are written.
    for (const auto& [id, o] : s.app->trading_ui.state->book.orders.all())
      if (i++ >= before) one_click.push_back(order_json(o));
    sent["one_click_venue"] = std::move(one_click);
    std::ofstream(dir / "sent.json") << boost::json::serialize(sent) << "\n";

    // The DOM's panel menu with the pointer on its first entry, then the window-type list
    // under "Window" (the title bar's disabled "Settings" beside it).
    {
      const render::OsWindow& os = s.app->windows.os_windows.at(s.main_os);
      auto [lw, lh] = render::window_inner_size_logical(os);
      const render::Rect a = render::dock_area_rect(lw, lh, true, true);
      std::vector<dock::HeaderEntry> entries;
      {
        // The workspace is held only inside this block, so it is released before frames() runs the
        // app again.
        auto ws = s.app->handles.workspace->read();
        entries = dock::dock_header_entries(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, ws->windows[0].panels);
      }
      for (const auto& e : entries) {
        if (e.panel_id != kDom) continue;
        const auto l = ui::app::panel_header_geometry(*s.app, s.main_os, e);
        if (!l || !l->instrument_settings_rect) break;
        const render::Rect& g = *l->instrument_settings_rect;
        s.on(s.main_os).motion(int(g.x + g.w / 2), int(g.y + g.h / 2));
        s.on(s.main_os).click(int(g.x + g.w / 2), int(g.y + g.h / 2));
        s.frames(1);
        // The menu's rectangle is known only after the frame above has shown it. The offset of 22
        // + 11 = 33 pixels from its top puts the pointer on the first entry.
        if (auto m = ui::app::panel_menu_shown(*s.app, *s.app, s.main_os, lw, lh))
          s.on(s.main_os).motion(int(m->rect.x + 60), int(m->rect.y + 22 + 11));
        s.frames(3, true);
        if (!ui::app::scene::save_window_png("trade scene", dir / "panel_menu.png", s.app->windows.os_windows.at(s.main_os)))
          code = 1;
        if (!dump_step(*s.app, dir / "a11y-panel_menu.json", dir / "a11y-window_menu.json")) code = 1;
      }
      // Closes the panel's menu, so that it is neither in the next picture nor in the way of the
      // toolbar click.
      s.type(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "");
      const auto& items = s.app->status_bar.toolbar.items;
      std::vector<render::Rect> cells;
      // Cells are built for all items, in the same order, so that cells[i] belongs to items[i] in
      // the loop below.
      for (size_t i = 0; i < items.size(); ++i) cells.push_back(ui::kit::main_toolbar_button_rect(i));
      for (size_t i = 0; i < cells.size(); ++i) {
        if (items[i].id != 1) continue;
        s.on(s.main_os).motion(int(cells[i].x + 20), int(cells[i].y + 10));
        s.on(s.main_os).click(int(cells[i].x + 20), int(cells[i].y + 10));
        s.frames(1);
        // The height is 27 + 66 + 11 = 104, a fixed number rather than one read from the list, so
        // a change to the list's position or row height changes what lies under the pointer.
        s.on(s.main_os).motion(int(cells[i].x + 30), int(27 + 22 * 3 + 11));
        s.frames(3, true);
        if (!ui::app::scene::save_window_png("trade scene", dir / "window_menu.png", s.app->windows.os_windows.at(s.main_os)))
          code = 1;
        // This is the last step, so the next path is the same file.
        if (!dump_step(*s.app, dir / "a11y-window_menu.json", dir / "a11y-window_menu.json")) code = 1;
      }
    }
    std::printf("%s\n%s\n", (dir / "a11y.json").c_str(), (dir / "sent.json").c_str());
    // The windows go before the app does, and the context is then made current with no window, so
    // it does not stay bound to one that is gone.
    s.app->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
    std::filesystem::remove_all(scratch);
  }
  return code;
}

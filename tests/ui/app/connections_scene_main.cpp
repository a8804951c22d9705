// The connections scene: real windows driven through the event loop's handling of synthetic
// SDL input. The main window holds a DOM of SBER on a QUIK account over 3000 fixture
// instruments; the scene adds a Binance futures connection with its keys, opens its settings,
// then the DOM's instrument picker (a header click, "sber" typed) and its account picker (the
// account button), and writes what each window presented and, with all four dialogs open,
// the accessibility dump:
//   korvid_connections_scene DIR  ->  DIR/form.png, connections.png, connection_settings.png,
//                                     instrument_picker.png, account_picker.png, a11y.json
// The configuration base is DIR/base and the seal key DIR/seal/master.key. Every logger is at
// debug on standard error (the script keeps it as DIR/scene.log). Uses $DISPLAY when set,
// otherwise a private Xvfb. Exits 1 when a step does not reach its window or the key or the
// secret shows up anywhere but the sealed store.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include "korvid/ui/app/frame/a11y_dump.h"
#include "korvid/runtime/channel.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dialogs/account_picker/picker.h"
#include "korvid/ui/dialogs/instrument_picker/hit.h"
#include "korvid/ui/dialogs/connections/layout.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"
#include "scene_loop.h"
#include "scene_support.h"
#include "support/sdl_events.h"
#include "ui/panels/support.h"

using namespace korvid;
using namespace korvid::ui;
using namespace korvid::ui::app;
using model::PanelKind;

namespace {

// Drives a whole App through synthetic input and leaves screenshots and an accessibility dump
// behind. main prepares the environment, then builds a Scene: its constructor fills the App's
// handles with fixtures, and its run walks the dialogs in a fixed order, each step relying on the
// window or mode the step before it left. Targets inside the dialogs are found by asking the
// dialogs' own hit tests over a grid of points. A step that misses throws Failed, which main turns
// into exit code 1, and the output directory is then searched for the key pair whether or not the
// walk succeeded.
const std::string kKey = "kvtestkey0123456789abcdefghijklmnopqrstuv";
const std::string kSecret = "kvtestsecret0123456789abcdefghijklmnopqrs";

// Carries the reason from fail up to main. Throwing instead of exiting unwinds the Scene, so its
// windows are gone before main unbinds the GPU context.
struct Failed {
  std::string why;
};
// Being noreturn, it lets callers use an optional right after the check, as dialog_rect does with
// d and r.
[[noreturn]] void fail(std::string why) { throw Failed{std::move(why)}; }

settings::Settings scene_settings() {
  auto s = settings::settings_default();
  s.main_window = settings::MainWindowGeometry{0, 0, 1000, 640, false};
  auto q = settings::default_connection_entry(settings::ConnectionKind::Quik, settings::ConnectionMarket::Futures);
  // Connection 1 and account 1 are what the DOM's AccountRef{1, 1} in scene_workspace points at,
  // so the ids here and there have to change together.
  q.id = 1;
  q.name = "QUIK";
  q.accounts = {settings::Account{1, "Основной", "L01+00000F00", "RUB", "MC0002500000", {"МОЕХ"}}};
  s.connection.items = {q};
  // An index into items, not a connection id: 0 picks the entry whose id is 1.
  s.connection.active = 0;
  return s;
}

model::Workspace scene_workspace() {
  model::WindowState w;
  auto dom = model::PanelState::make(1, PanelKind::Dom, "SBER");
  dom.account = settings::AccountRef{1, 1};
  model::panel_map_insert(w.panels, w.panel_id_hint, std::move(dom));
  // The leaf refers to the panel by the id 1 that it was made with above.
  w.dock = model::DockNode::leaf(1);
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "scene";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

// 3000 instruments: QUIK classes with Cyrillic names and Binance symbols; SBER "Сбербанк" of
// TQBR among them.
void fill_instruments(core::InstrumentRowsTable& t) {
  struct Class {
    const char* code;
    core::MarketSource source;
  };
  // The order matters: a position here is the cls argument of add and the index into class_lists,
  // which the loop below fills in the same order. Position 3 has to stay the Binance class,
  // because cls == 3 is what selects the USDT symbols.
  static const Class kClasses[] = {{"TQBR", core::MarketSource::Quik},
                                   {"SPBFUT", core::MarketSource::Quik},
                                   {"TQTF", core::MarketSource::Quik},
                                   {"USDT-M", core::MarketSource::BinanceFutures}};
  static const char* kNames[] = {"Газпром", "Лукойл", "Яндекс", "Норникель", "Роснефть", "Татнефть", "Полюс"};
  for (const auto& c : kClasses) {
    t.classes.push_back(c.code);
    t.class_lists.push_back({c.code, c.source, {}});
  }
  auto add = [&](size_t cls, std::string symbol, std::optional<std::string> name, double price, int i) {
    core::CatalogEntry e;
    e.symbol = std::move(symbol);
    e.class_code = kClasses[cls].code;
    e.source = kClasses[cls].source;
    e.display_name = std::move(name);
    e.values[0] = price;
    // Cycles through 17 values from -8 * 0.37 = -2.96 to 2.96, so the list shows falls, rises and,
    // at i = 8, an exact zero.
    e.values[1] = (i % 17 - 8) * 0.37;
    e.values[2] = 1000.0 * (i % 50 + 1);
    // Copied from the entry because symbol was moved into it; this has to come before the entry
    // itself is moved into the catalog.
    t.class_lists[cls].symbols.push_back(e.symbol);
    t.catalog.push_back(std::move(e));
  };
  // Added outside the loop, which starts at 1, so the total is 1 + 2999. The generated symbols are
  // two letters and a number, so none of them contains SBER.
  add(0, "SBER", "Сбербанк", 307.45, 0);
  for (int i = 1; i < 3000; ++i) {
    // Deals the instruments out in turn: 1 goes to SPBFUT, 2 to TQTF, 3 to USDT-M, 4 to TQBR.
    const size_t cls = static_cast<size_t>(i % 4);
    if (cls == 3) {
      // The number keeps symbols unique after the letters repeat: i = 27 gives BB27USDT at 27.5,
      // with no display name.
      add(cls, fmt::format("{}{}{}USDT", char('A' + i % 26), char('A' + i / 26 % 26), i), std::nullopt, 0.5 + i, i);
    } else {
      // For i = 30 this gives EB30 in TQTF, named "Яндекс 30", at 10 + 30 = 40.
      add(cls, fmt::format("{}{}{}", char('A' + i % 26), char('A' + i / 26 % 26), i),
          fmt::format("{} {}", kNames[i % 7], i), 10.0 + i % 900, i);
    }
  }
  ++t.rows_revision;
}

// Reads in binary so the search sees the bytes as stored. A file that cannot be opened gives an
// empty string, not an error.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One Scene is one walk. The constructor opens no window; run calls start, which does. The lookups
// read the App's state anew on each call, because window and panel ids exist only once the dialogs
// are open.
class Scene {
 public:
  Scene(std::filesystem::path dir, const render::GpuContext& gpu) : dir_(std::move(dir)) {
    AppHandles h;
    h.market_store = core::market_store_new();
    // The key has to match the DOM's symbol and its connection's source, or the panel would have
    // no book to draw.
    h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::Quik, "SBER"},
                                             panels::testing::book_market("SBER"));
    h.settings = make_shared_value<settings::Settings>(scene_settings());
    h.workspace = make_shared_value<model::Workspace>(scene_workspace());
    h.adapter_commands.emplace(commands_.first);
    h.control_commands.emplace(control_.first);
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.instrument_rows = core::instrument_rows_new();
    // The write guard is a temporary that lives to the end of the statement, so the whole fill
    // happens under one lock.
    fill_instruments(*h.instrument_rows->write());
    h.instrument_index = core::instrument_expiries_new();
    h.accounts_by_connection = core::account_store_new();
    h.quik_exec_queue = std::make_shared<QuikExecQueue>();
    h.trade_accounts = make_shared_value<korvid::core::TradeAccountTable>();
    (*h.trade_accounts->write())[1] = {
        core::events::AccountInfo{"MC0002500000", "L01+00000F00", "Основной", {"TQBR"}, 0, 1, 1}};
    // Lies in the directory main creates beforehand, under the base that ZELK_CONFIG_DIR names.
    app_ = app_new(0, std::move(h), dir_ / "base" / "config" / "ui.toml");
    app_->gpu = gpu;
  }
  // Drops the OS windows while the rest of the App and the GPU context still exist; main lets go
  // of the context only after the Scene is gone.
  ~Scene() {
    if (!app_) return;
    app_->windows.os_windows.clear();
  }

  // One turn of the loop: every queued event handled, the pending key flushed, a tick's roll,
  // then the redraws the loop would serve.
  void turn(int frames = 2) { scene::turn(*app_, frames); }


  void start() {
    resume(*app_);
    sync_os_windows(*app_, *app_);
    turn(4);
    if (!main_os()) fail("the main window did not open");
  }

  // Empty until start has synchronised the windows; found by its flag, since the id is not known
  // in advance.
  std::optional<uint64_t> main_os() {
    for (const auto& [id, w] : app_->windows.os_windows)
      if (w.is_main) return id;
    return std::nullopt;
  }
  // The OS window and panel of the open dialog of `kind`.
  std::optional<std::pair<uint64_t, uint64_t>> dialog(PanelKind kind) {
    // A dialog is a panel of its kind in some workspace window. It counts as open only when the
    // registry maps that window to an OS window that exists, so a panel still waiting for its
    // window is passed over.
    auto ws = app_->handles.workspace->read();
    for (const auto& w : ws->windows)
      for (const auto& [pid, p] : w.panels)
        if (p.kind == kind)
          if (auto os = window_registry_os_id(app_->windows, w.id); os && app_->windows.os_windows.count(*os))
            return std::pair{*os, pid};
    return std::nullopt;
  }
  // The rectangle is a snapshot. run keeps using the one taken here for later presses in the same
  // window, which holds only while that window keeps its size and layout.
  std::pair<uint64_t, render::Rect> dialog_rect(PanelKind kind, std::string_view what) {
    auto d = dialog(kind);
    if (!d) fail(fmt::format("{}: the window did not open", what));
    auto r = panel_rect_in_window(*app_, app_->windows.os_windows.at(d->first), d->first, d->second);
    if (!r) fail(fmt::format("{}: the panel is not laid out", what));
    return {d->first, *r};
  }

  // The middle of the area of `r` where `hit` holds (scanned every 2 px).
  static std::pair<int, int> spot(const render::Rect& r, const std::function<bool(float, float)>& hit,
                                  std::string_view what) {
    // The box starts inside out, so the first hit sets all four sides and x1 still at -1 means no
    // hit at all. Hits from x = 100 to 138 give a centre of 119.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1, y1 = -1;
    for (float y = r.y; y < r.y + r.h; y += 2)
      for (float x = r.x; x < r.x + r.w; x += 2)
        if (hit(x, y)) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < 0) fail(fmt::format("{}: nothing to press", what));
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // The hits need not fill their box, so its centre can belong to another control; the box's top
    // left corner, one pixel in, is used then.
    if (!hit(cx, cy)) return {static_cast<int>(x0) + 1, static_cast<int>(y0) + 1};
    return {static_cast<int>(cx), static_cast<int>(cy)};
  }

  void click(uint64_t os, std::pair<int, int> at) { scene::click(*app_, os, at.first, at.second); }
  void type(uint64_t os, std::string_view text) { scene::type(*app_, os, text); }

  // All n presses are queued and then handled in one turn; with n = 0 the loop still turns once.
  void backspaces(uint64_t os, int n) {
    korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
    for (int i = 0; i < n; ++i) {
      ev.key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, "");
      ev.key_up(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    }
    turn();
  }

  void capture(uint64_t os, const std::string& name) {
    if (!scene::capture(*app_, os, "connections scene", dir_ / name)) fail(fmt::format("{}: not written", name));
  }


  void run() {
    start();
    const uint64_t main = *main_os();
    {
      // The status bar opens "Подключения".
      const auto& w = app_->windows.os_windows.at(main);
      auto [lw, lh] = render::window_inner_size_logical(w);
      // Eight logical pixels above the bottom edge: y = 632 in a window 640 high.
      click(main, {40, static_cast<int>(lh) - 8});
    }
    auto [conn_os, conn] = dialog_rect(PanelKind::Connections, "Подключения");
    const dialogs::common::DialogLayout cd = dialogs::common::dialog_layout(conn);
    auto conn_hit = [&](dialogs::connections::ConnectionsHitCode code, uint64_t payload) {
      // Code and payload are captured by value because the returned predicate outlives the call.
      // The mode, count and first row are read at each probe, so one helper serves the list, the
      // kind choice and the form.
      return [&, code, payload](float x, float y) {
        const auto& s = *app_->connections_room.state;
        const uint64_t count = app_->handles.settings->read()->connection.items.size();
        const auto h = dialogs::connections::connections_hit(cd, x, y, s.mode, count, s.first_row);
        return h.code == code && h.payload == payload;
      };
    };
    using C = dialogs::connections::ConnectionsHitCode;
    click(conn_os, spot(conn, conn_hit(C::AddConnection, 0), "Добавить подключение"));
    click(conn_os, spot(conn, conn_hit(C::PickKind, 1), "Binance — фьючерсы USDT-M"));
    auto* mode = &app_->connections_room.state->mode;
    if (!std::holds_alternative<dialogs::connections::ConnectionsFormMode>(*mode)) fail("the form did not open");
    const auto& name = std::get<dialogs::connections::ConnectionsFormMode>(*mode).form.field(model::kFieldName).text;
    click(conn_os, spot(conn, conn_hit(C::FocusField, model::kFieldName), "the name field"));
    // Counts characters, not bytes, since a backspace removes a whole letter: "тест" needs 4
    // presses although it takes 8 bytes.
    backspaces(conn_os, static_cast<int>(utf8::char_count(name)));
    type(conn_os, "Binance тест");
    click(conn_os, spot(conn, conn_hit(C::FocusField, model::kFieldKey), "the key field"));
    type(conn_os, kKey);
    click(conn_os, spot(conn, conn_hit(C::FocusField, model::kFieldSecret), "the secret field"));
    type(conn_os, kSecret);
    capture(conn_os, "form.png");
    click(conn_os, spot(conn, conn_hit(C::SaveForm, 0), "ОК"));
    if (!std::holds_alternative<dialogs::connections::ConnectionsList>(app_->connections_room.state->mode))
      fail("ОК left the form open");
    capture(conn_os, "connections.png");

    // The new row is the second one; its settings button.
    click(conn_os, spot(conn, conn_hit(C::OpenRowSettings, 1), "the new row's settings"));
    auto [set_os, set_rect] = dialog_rect(PanelKind::ConnectionSettings, "connection settings");
    (void)set_rect;
    capture(set_os, "connection_settings.png");

    // The DOM's header: its title opens the instrument picker, its account button the
    // account picker.
    auto header = [&]() {
      // Worked out anew on each call, so the account press uses the header as it stands after the
      // instrument picker has opened.
      auto& w = app_->windows.os_windows.at(main);
      auto [lw, lh] = render::window_inner_size_logical(w);
      const render::Rect a = render::dock_area_rect(lw, lh, true, true);
      std::vector<dock::HeaderEntry> entries;
      {
        // The block ends the read guard before panel_header_geometry is handed the App.
        auto ws = app_->handles.workspace->read();
        entries = dock::dock_header_entries(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, ws->windows[0].panels);
      }
      if (entries.empty()) fail("the DOM has no header");
      // The dock has a single leaf, so entry 0 is the DOM's header.
      auto l = panel_header_geometry(*app_, main, entries.at(0));
      if (!l) fail("the DOM's header is not laid out");
      return *l;
    };
    auto mid = [](const render::Rect& r) { return std::pair{int(r.x + r.w / 2), int(r.y + r.h / 2)}; };
    click(main, mid(header().title_rect));
    auto [pick_os, pick] = dialog_rect(PanelKind::InstrumentPicker, "Выбор инструмента");
    const dialogs::common::DialogLayout pd = dialogs::common::dialog_layout(pick);
    click(pick_os, spot(
                       pick,
                       [&](float x, float y) {
                         return dialogs::instrument_picker::instrument_picker_hit(pd, x, y,
                                                                                  *app_->instrument_picker_room.state)
                                    .kind == dialogs::instrument_picker::InstrumentPickerHit::Kind::Search;
                       },
                       "the search field"));
    type(pick_os, "sber");
    capture(pick_os, "instrument_picker.png");

    const auto account = header().account_label_rect;
    if (!account) fail("the DOM's header has no account button");
    click(main, mid(*account));
    auto [acc_os, acc_rect] = dialog_rect(PanelKind::AccountPicker, "Выбор счёта");
    (void)acc_rect;
    capture(acc_os, "account_picker.png");

    // The account picker is not in the list because dialog_rect has just found it; the other three
    // were opened earlier and could have closed since.
    for (auto kind : {PanelKind::Connections, PanelKind::ConnectionSettings, PanelKind::InstrumentPicker})
      if (!dialog(kind)) fail("a dialog closed before the dump");
    turn();
    a11y_dump_maybe_write(app_->a11y_dump, app_->clock->now(), true);
    // The path goes to standard output, apart from the logs on standard error, so a calling script
    // can pick it up.
    std::printf("%s\n", (dir_ / "a11y.json").c_str());
  }

 private:
  std::filesystem::path dir_;
  // The App gets a copy of the sender only. Nothing here takes commands off the receiver, so no
  // adapter acts on what the dialogs send.
  std::pair<rt::Sender<adapters::AdapterCommandMessage>, rt::Receiver<adapters::AdapterCommandMessage>> commands_ =
      rt::channel<adapters::AdapterCommandMessage>(64);
  std::pair<rt::Sender<adapters::ControlCommand>, rt::Receiver<adapters::ControlCommand>> control_ =
      rt::channel<adapters::ControlCommand>(64);
  // Declared last so that it is destroyed first, while both channels still exist.
  std::unique_ptr<App> app_;
};

// Only secrets.bin may hold the pair; the dump and every other file of DIR are checked.
bool keys_leaked(const std::filesystem::path& dir) {
  bool leaked = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // Text in a PNG is compressed pixels, which a byte search cannot match, so form.png has to be
    // judged by eye.
    if (!e.is_regular_file() || e.path().filename() == "secrets.bin" || e.path().extension() == ".png") continue;
    const std::string text = read_file(e.path());
    if (text.find(kKey) != std::string::npos || text.find(kSecret) != std::string::npos) {
      std::fprintf(stderr, "connections scene: %s holds the key or the secret\n", e.path().c_str());
      // The walk goes on after a find, so every file that holds the pair is named.
      leaked = true;
    }
  }
  return leaked;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvid_connections_scene DIR\n");
    return 2;
  }
  // Made absolute because the paths below go into the environment, where a relative one would
  // depend on the current directory.
  const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(dir / "base" / "config");
  // The variables are set before log::init and before the App exists, so both start with them. The
  // final 1 replaces values inherited from the shell, which keeps a user's own configuration out
  // of the run.
  setenv("ZELK_CONFIG_DIR", (dir / "base").c_str(), 1);
  setenv("KORVID_SEAL_KEY_FILE", (dir / "seal" / "master.key").c_str(), 1);
  setenv("KORVID_A11Y_DUMP", (dir / "a11y.json").c_str(), 1);
  setenv("SPDLOG_LEVEL", "debug", 1);
  log::init();
  const render::GpuContext* gpu = ui::app::scene::scene_gpu("connections scene");
  if (!gpu) return 1;
  int code = 0;
  try {
    // Scoped to the try block, so the App is destroyed before the context is unbound and the files
    // are searched.
    Scene scene(dir, *gpu);
    scene.run();
  } catch (const Failed& f) {
    std::fprintf(stderr, "connections scene: %s\n", f.why.c_str());
    code = 1;
  }
  render::gpu_make_current(*gpu, nullptr);
  if (keys_leaked(dir)) code = 1;
  return code;
}

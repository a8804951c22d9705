// What the notes, info and dialogs scenes share: an App over a configuration base on disk,
// driven by synthetic SDL events through the event handling, one loop turn at a time, with its
// controls found by the names its accessibility trees give them (as a user finds them by sight).
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <spdlog/sinks/ostream_sink.h>

#include "korvid/ui/app/frame/a11y_dump.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/shell.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"
#include "scene_support.h"
#include "support/file_util.h"
#include "support/sdl_events.h"

namespace korvid::ui::app::scene {

struct Failed {
  std::string why;
};
[[noreturn]] inline void fail(std::string why) { throw Failed{std::move(why)}; }

using korvid::testing::put_file;
inline std::string read_file(const std::filesystem::path& p) { return korvid::testing::slurp(p); }

// A workspace of one main window holding `w` (its dock as given).
inline model::Workspace one_window_workspace(std::string name, model::WindowState w) {
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = std::move(name);
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

// The checks of a scene: each failed one is printed, and the scene exits 1 when any failed.
struct Checks {
  const char* scene;
  int failed = 0;
  void expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", scene, what.c_str());
    ++failed;
  }
  void contains(std::string_view text, std::string_view part, std::string_view where) {
    expect(text.find(part) != std::string_view::npos, fmt::format("{} lacks \"{}\"", where, part));
  }
};

// Runs the scene's steps with every log line also kept: a failed step is named and counted.
// Returns the lines logged meanwhile.
inline std::string run_logged(Checks& c, const std::function<void()>& steps) {
  std::ostringstream text;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(text);
  log::set_capture_sink(sink);
  try {
    steps();
  } catch (const Failed& f) {
    std::fprintf(stderr, "%s: %s\n", c.scene, f.why.c_str());
    ++c.failed;
  }
  sink->flush();
  log::set_capture_sink(nullptr);
  return text.str();
}

enum class Match { Exact, Prefix, Contains };

class Driver {
 public:
  Driver(const char* scene, const render::GpuContext& gpu) : scene_(scene), gpu_(gpu) {}
  ~Driver() { stop(); }

  void open(AppHandles h, const std::filesystem::path& config_path) {
    app = app_new(0, std::move(h), config_path);
    app->gpu = gpu_;
  }
  // The windows closed and the App gone while the GL context is there.
  void stop() {
    if (!app) return;
    app->windows.os_windows.clear();
    app.reset();
    render::gpu_make_current(gpu_, nullptr);
  }

  // One turn of the loop per frame: every queued event handled, the pending key flushed, a tick's
  // roll, then the redraws the loop serves.
  void turn(int frames = 2) {
    for (int i = 0; i < frames; ++i) {
      korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, 0); });
      flush_pending_key(*app);
      if (app->exit_requested) return;
      roll(*app, WakeKind::Tick);
      for (auto& [id, w] : app->windows.os_windows) app->force_frames.insert(id);
      serve_redraws(*app);
      about_to_wait(*app);
      SDL_Delay(20);
    }
  }
  // Turns for `ms` of wall time.
  void run_for(int ms) {
    const uint32_t end = SDL_GetTicks() + static_cast<uint32_t>(ms);
    while (SDL_GetTicks() < end && !app->exit_requested) turn(1);
  }

  void start() {
    resume(*app);
    sync_os_windows(*app, *app);
    turn(4);
    if (!main_os()) fail("the main window did not open");
  }

  std::optional<uint64_t> main_os() const {
    for (const auto& [id, w] : app->windows.os_windows)
      if (w.is_main) return id;
    return std::nullopt;
  }
  uint64_t main() const {
    auto m = main_os();
    if (!m) fail("no main window");
    return *m;
  }
  std::optional<uint64_t> surface_os(std::string_view title) const {
    for (const auto& [os, s] : app->a11y_surfaces)
      if (s.surface == title && app->windows.os_windows.count(os)) return os;
    return std::nullopt;
  }
  uint64_t wait_surface(std::string_view title, int turns = 40) {
    for (int i = 0; i < turns; ++i) {
      if (auto os = surface_os(title)) return *os;
      turn(1);
    }
    fail(fmt::format("the window \"{}\" did not open", title));
  }
  bool surface_gone(std::string_view title, int turns = 20) {
    for (int i = 0; i < turns; ++i) {
      if (!surface_os(title)) return true;
      turn(1);
    }
    return false;
  }

  static bool matches(std::string_view label, std::string_view want, Match m) {
    switch (m) {
      case Match::Exact: return label == want;
      case Match::Prefix: return label.starts_with(want);
      case Match::Contains: return label.find(want) != std::string_view::npos;
    }
    return false;
  }
  // The nodes of a window's last published tree named `label`.
  std::vector<A11yNodeSnapshot> find(std::string_view title, std::string_view label, Match m = Match::Exact) const {
    std::vector<A11yNodeSnapshot> out;
    for (const auto& [os, s] : app->a11y_surfaces)
      if (s.surface == title)
        for (const auto& n : s.nodes)
          if (matches(n.label, label, m)) out.push_back(n);
    return out;
  }
  A11yNodeSnapshot wait_node(std::string_view title, std::string_view label, Match m = Match::Exact, int turns = 40) {
    for (int i = 0; i < turns; ++i) {
      if (auto f = find(title, label, m); !f.empty()) return f.front();
      turn(1);
    }
    fail(fmt::format("\"{}\" is not in the window \"{}\"", label, title));
  }

  // The middle of a node in the window's logical pixels.
  std::pair<int, int> centre(uint64_t os, const A11yNodeSnapshot& n) const {
    const render::OsWindow& w = app->windows.os_windows.at(os);
    const double s = w.scale_factor > 0 ? w.scale_factor : 1.0;
    return {static_cast<int>((n.bounds[0] + n.bounds[2]) / 2 / s),
            static_cast<int>((n.bounds[1] + n.bounds[3]) / 2 / s)};
  }

  void click(uint64_t os, std::pair<int, int> at, int turns = 2) {
    const korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
    ev.motion(at.first, at.second);
    ev.click(at.first, at.second);
    turn(turns);
  }
  // Presses the control `label` of the window `title` where its tree places it.
  void press(std::string_view title, std::string_view label, Match m = Match::Exact) {
    const uint64_t os = wait_surface(title);
    click(os, centre(os, wait_node(title, label, m)));
  }

  // Every character as a keyboard sends it: the key, then the text it typed (letters of other
  // layouts as text only).
  void type(uint64_t os, std::string_view text) {
    const korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
    for (size_t pos = 0; pos < text.size();) {
      const size_t at = pos;
      (void)utf8::decode(text, pos);
      if (pos == at) ++pos;
      const std::string c(text.substr(at, pos - at));
      if (c.size() == 1 && c[0] >= 0x20 && c[0] < 0x7f) {
        const char lower = c[0] >= 'A' && c[0] <= 'Z' ? static_cast<char>(c[0] - 'A' + 'a') : c[0];
        const auto sym = static_cast<SDL_Keycode>(lower);
        const SDL_Scancode code = SDL_GetScancodeFromKey(sym);
        ev.key(code, sym, c);
        ev.key_up(code, sym);
      } else {
        ev.key(SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, c);
      }
    }
    turn();
  }
  void key(uint64_t os, SDL_Scancode code, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
    const korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
    ev.key(code, sym, "", mod);
    ev.key_up(code, sym, mod);
    turn();
  }
  // SDL_QUIT as SIGINT and SIGTERM make it; true once the App asked to exit.
  bool quit() {
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    turn(1);
    return app->exit_requested;
  }

  void capture(uint64_t os, const std::filesystem::path& out) {
    auto& w = app->windows.os_windows.at(os);
    app->force_frames.insert(os);
    w.capture_next_frame = true;
    redraw(*app, os);
    if (!save_window_png(scene_, out, w)) fail(fmt::format("{}: not written", out.filename().string()));
  }
  void capture(std::string_view title, const std::filesystem::path& out) { capture(wait_surface(title), out); }

  // The accessibility dump as the program writes it (to KORVID_A11Y_DUMP).
  void dump() {
    turn(1);
    a11y_dump_maybe_write(app->a11y_dump, app->clock->now(), true);
  }

  // A panel's rectangle in `os`'s PNG pixels.
  std::optional<std::array<float, 4>> panel_pixels(uint64_t os, uint64_t panel) {
    const render::OsWindow& w = app->windows.os_windows.at(os);
    auto r = panel_rect_in_window(*app, w, os, panel);
    if (!r) return std::nullopt;
    const float s = w.scale_factor > 0 ? static_cast<float>(w.scale_factor) : 1.0f;
    return std::array<float, 4>{r->x * s, r->y * s, r->w * s, r->h * s};
  }

  // The content rectangle of the open dialog panel of `kind` in its OS window.
  std::optional<render::Rect> dialog_panel(model::PanelKind kind) {
    std::optional<std::pair<uint64_t, uint64_t>> found;
    {
      auto ws = app->handles.workspace->read();
      for (const auto& w : ws->windows)
        for (const auto& [pid, p] : w.panels)
          if (p.kind == kind)
            if (auto os = window_registry_os_id(app->windows, w.id); os && app->windows.os_windows.count(*os))
              found = std::pair{*os, pid};
    }
    if (!found) return std::nullopt;
    return panel_rect_in_window(*app, app->windows.os_windows.at(found->first), found->first, found->second);
  }

  static bool inside(const A11yNodeSnapshot& n, const std::array<float, 4>& r) {
    const double cx = (n.bounds[0] + n.bounds[2]) / 2, cy = (n.bounds[1] + n.bounds[3]) / 2;
    return cx >= r[0] && cx <= r[0] + r[2] && cy >= r[1] && cy <= r[1] + r[3];
  }
  // A node named `label` on panel `panel` of the main window (its header included), or a failure.
  A11yNodeSnapshot panel_node(uint64_t panel, std::string_view label, Match m = Match::Exact, int turns = 40) {
    for (int i = 0; i < turns; ++i) {
      const uint64_t os = main();
      if (auto r = panel_pixels(os, panel)) {
        const std::array<float, 4> with_header{(*r)[0], (*r)[1] - 24, (*r)[2], (*r)[3] + 24};
        for (const auto& [id, s] : app->a11y_surfaces)
          if (id == os)
            for (const auto& n : s.nodes)
              if (matches(n.label, label, m) && inside(n, with_header)) return n;
      }
      turn(1);
    }
    fail(fmt::format("\"{}\" is not on panel {}", label, panel));
  }
  void press_on_panel(uint64_t panel, std::string_view label, Match m = Match::Exact) {
    click(main(), centre(main(), panel_node(panel, label, m)));
  }

  std::unique_ptr<App> app;

 private:
  const char* scene_;
  const render::GpuContext& gpu_;
};

// The lines of a log file that contain `part`.
inline bool log_has(const std::filesystem::path& log, std::string_view part) {
  return read_file(log).find(part) != std::string::npos;
}

}  // namespace korvid::ui::app::scene

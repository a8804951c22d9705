#include "korvid/ui/app/shell.h"

#include <SDL.h>

#include <string>
#include <vector>

#include "korvid/ui/app/a11y_dump.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame.h"
#include "korvid/ui/app/pacing.h"
#include "korvid/ui/app/roll.h"
#include "korvid/ui/app/status_bar.h"
#include "korvid/ui/app/subscriptions.h"
#include "korvid/ui/app/window_close.h"
#include "korvid/ui/app/event_loop.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::app {

namespace {

spdlog::logger& handlers_log() { return log::get("korvid::ui::render::app::handlers"); }

constexpr int kMainWidth = 1280, kMainHeight = 800;
constexpr int kChildWidth = 860, kChildHeight = 560;

struct WantedWindow {
  uint64_t id = 0;
  std::string name;
  bool child = false;
  std::optional<model::WindowGeometry> geometry;
};

std::string window_title(const WantedWindow& w) { return w.child ? "KORVID — " + w.name : "KORVID"; }

bool window_visible(const render::OsWindow& w) {
  if (!w.window) return w.shown;
  Uint32 f = SDL_GetWindowFlags(w.window.get());
  return (f & SDL_WINDOW_SHOWN) && !(f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

void refresh_surface_size(App& app, render::OsWindow& w) {
  if (!w.window || !app.gpu) return;
  int pw = 0, ph = 0, lw = 0, lh = 0;
  SDL_GL_GetDrawableSize(w.window.get(), &pw, &ph);
  SDL_GetWindowSize(w.window.get(), &lw, &lh);
  if (lw > 0 && pw > 0) w.scale_factor = static_cast<double>(pw) / lw;
  if (pw > 0 && ph > 0 && (static_cast<uint32_t>(pw) != w.config.width || static_cast<uint32_t>(ph) != w.config.height))
    render::window_resize_surface(w, static_cast<uint32_t>(pw), static_cast<uint32_t>(ph), *app.gpu);
}

void request_redraw(App& app, uint64_t os_id) {
  auto it = app.windows.os_windows.find(os_id);
  if (it == app.windows.os_windows.end()) return;
  it->second.repaint_pending = true;
  app.redraw_requests.insert(os_id);
}

std::string frame_title(App& app, uint64_t os_id, const render::OsWindow& w) {
  if (w.is_main) return "KORVID";
  auto wid = window_registry_workspace_id(app.windows, os_id);
  if (!wid) return {};
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return {};
  const model::WindowState* st = ws->window_by_id(*wid);
  return st ? st->name : std::string();
}

std::vector<render::Rect> main_menu_rects(App& app) {
  float size = app.ui_metrics.font_size_normal;
  std::vector<float> widths;
  for (const auto& e : app.status_bar.menu) widths.push_back(app_text_width(app, e.label, size));
  return header_menu_rects(widths, app_text_width(app, "KORVID", size));
}

}  // namespace

void sync_os_windows(App& app) {
  if (!app.gpu) return;
  std::vector<WantedWindow> wanted;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    for (const auto& w : ws->windows) wanted.push_back({w.id, w.name, w.child, w.geometry});
  }
  // OS windows of workspace windows that are gone.
  std::vector<uint64_t> stale;
  for (const auto& [os_id, wid] : app.windows.workspace_of) {
    bool kept = false;
    for (const auto& w : wanted) kept = kept || w.id == wid;
    if (!kept) stale.push_back(os_id);
  }
  for (uint64_t os_id : stale) {
    window_registry_remove(app.windows, os_id);
    app.redraw_requests.erase(os_id);
    app.last_frames.erase(os_id);
  }
  for (const auto& w : wanted) {
    if (window_registry_os_id(app.windows, w.id)) continue;
    int width = w.child ? kChildWidth : kMainWidth, height = w.child ? kChildHeight : kMainHeight;
    if (w.geometry && w.geometry->width >= 1 && w.geometry->height >= 1) {
      width = saturating_trunc<int>(w.geometry->width);
      height = saturating_trunc<int>(w.geometry->height);
    }
    std::string title = window_title(w);
    render::SdlWindowHandle handle = render::sdl_window_create(title.c_str(), width, height, true);
    if (!handle) {
      handlers_log().error("window {}: not created: {}", w.id, SDL_GetError());
      continue;
    }
    SDL_SetWindowBordered(handle.get(), SDL_FALSE);
    if (w.geometry)
      SDL_SetWindowPosition(handle.get(), saturating_trunc<int>(w.geometry->x), saturating_trunc<int>(w.geometry->y));
    auto made = render::os_window_try_new(handle, *app.gpu, !w.child, true);
    if (!made) {
      handlers_log().error("window {}: {}", w.id, made.error().message);
      continue;
    }
    uint64_t os_id = SDL_GetWindowID(handle.get());
    render::OsWindow os = std::move(made).value();
    SDL_ShowWindow(handle.get());
    os.shown = true;
    refresh_surface_size(app, os);
    window_registry_insert(app.windows, os_id, w.id, std::move(os));
    if (!app.measure_text) app.measure_text = render::text_measure_context_new();
    if (!app.frame_text) app.frame_text = render::text_context_new(render::TextGpuOptions{});
    app.force_frames.insert(os_id);
    request_redraw(app, os_id);
    handlers_log().info("window {} shown: «{}» {}x{}", w.id, title, width, height);
  }
}

void resume(App& app) {
  if (!app.windows.os_windows.empty()) return;
  if (!app.gpu) app.gpu = render::gpu_init(static_cast<render::RendererBackend>(app.renderer_backend));
  sync_os_windows(app);
  prune_panel_state(app);
  // The start-up data check and the two maintenance jobs come with history loading; they
  // run once per process.
  if (!app.history.startup_jobs_started && app.history.sender) app.history.startup_jobs_started = true;
  sync_subscriptions(app);
  app.wake_at.reset();
}

bool redraw(App& app, uint64_t os_id) {
  auto it = app.windows.os_windows.find(os_id);
  if (it == app.windows.os_windows.end() || !app.gpu || !app.frame_text) return false;
  render::OsWindow& w = it->second;
  w.repaint_pending = false;
  auto wid = window_registry_workspace_id(app.windows, os_id);
  if (!wid) return false;
  App::FrameKey key{app.frame_generation, w.config.width, w.config.height, {w.cursor[0], w.cursor[1]}};
  bool forced = app.force_frames.erase(os_id) > 0 || w.frames_presented < 2;
  auto last = app.last_frames.find(os_id);
  if (!forced && last != app.last_frames.end() && last->second == key) return false;  // on screen already
  app.last_frame_at = app.clock->now();
  auto [lw, lh] = render::window_inner_size_logical(w);
  FrameInput in;
  in.width = lw;
  in.height = lh;
  in.is_main = w.is_main;
  in.has_title_bar = w.has_title_bar;
  in.title = frame_title(app, os_id, w);
  in.cursor[0] = w.cursor[0];
  in.cursor[1] = w.cursor[1];
  build_window_frame(app, *wid, in, app.frame_draw_list, app.frame_text->queues);
  app.overlay_rects.clear();
  render::text_prepare_frame(*app.frame_text, lw, lh);
  render::window_render(w, *app.gpu, app.ui_metrics.background, app.frame_draw_list, app.overlay_rects,
                        app.frame_text.get(), {});
  app.last_frames[os_id] = key;
  a11y_publish(app, os_id, *wid, in);
  return true;
}

void serve_redraws(App& app) {
  if (app.redraw_requests.empty()) return;
  std::vector<uint64_t> ids(app.redraw_requests.begin(), app.redraw_requests.end());
  app.redraw_requests.clear();
  for (uint64_t id : ids) redraw(app, id);
}

void about_to_wait(App& app) {
  // Presses queued by the accessibility bridge are replayed here once the bridge lands.
  sync_os_windows(app);
  prune_panel_state(app);
  Instant now = app.clock->now();
  std::vector<PaceWindow> pace;
  std::vector<uint64_t> ids;
  for (auto& [id, w] : app.windows.os_windows) {
    PaceWindow p;
    p.animating = w.animation_pending;
    p.slow_animating = w.slow_animation_pending;
    p.redraw_pending = w.repaint_pending;
    p.visible = window_visible(w);
    p.last_frame = w.redraw_marked;
    pace.push_back(p);
    ids.push_back(id);
  }
  app.wake_at = frame_pacing(pace, now, unix_millis(app.clock->system_now()), app.smooth_frames);
  for (size_t i = 0; i < ids.size(); ++i) {
    auto it = app.windows.os_windows.find(ids[i]);
    it->second.redraw_marked = pace[i].last_frame;
    it->second.repaint_pending = pace[i].redraw_pending;
    if (pace[i].request_redraw) app.redraw_requests.insert(ids[i]);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!pace[i].draw_now) continue;
    redraw(app, ids[i]);
    app.redraw_requests.erase(ids[i]);
  }
}

void handle_event(App& app, const SDL_Event& ev, uint32_t wake_event_type) {
  if (wake_event_type != 0 && ev.type == wake_event_type) {
    roll(app, ev.user.code == static_cast<int32_t>(UiEvent::Tick) ? WakeKind::Tick : WakeKind::Data);
    return;
  }
  switch (ev.type) {
    case SDL_QUIT:  // SIGINT and SIGTERM
      main_window_close(app);
      return;
    case SDL_WINDOWEVENT: {
      uint64_t os_id = ev.window.windowID;
      app.window_screen_rects = window_screen_rects(app.windows);
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
        window_close_request(app, os_id, window_registry_take(app.windows, os_id));
        return;
      }
      auto it = app.windows.os_windows.find(os_id);
      if (it == app.windows.os_windows.end()) return;
      render::OsWindow& w = it->second;
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          refresh_surface_size(app, w);
          app.force_frames.insert(os_id);
          request_redraw(app, os_id);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          app.force_frames.insert(os_id);
          request_redraw(app, os_id);
          break;
        case SDL_WINDOWEVENT_ENTER: app.hovered_window = os_id; break;
        case SDL_WINDOWEVENT_LEAVE:
          if (app.hovered_window == os_id) app.hovered_window.reset();
          app.panel_views.hovered_panel.erase(os_id);
          w.cursor[0] = w.cursor[1] = -1;
          request_redraw(app, os_id);
          break;
        default: break;
      }
      return;
    }
    case SDL_MOUSEMOTION: {
      uint64_t os_id = ev.motion.windowID;
      if (app.window_drag.os_window == os_id) {
        auto it = app.windows.os_windows.find(os_id);
        if (it != app.windows.os_windows.end() && it->second.window) {
          int gx = 0, gy = 0;
          SDL_GetGlobalMouseState(&gx, &gy);
          SDL_SetWindowPosition(it->second.window.get(), gx - app.window_drag.grab_x, gy - app.window_drag.grab_y);
        }
      }
      auto it = app.windows.os_windows.find(os_id);
      if (it == app.windows.os_windows.end()) return;
      it->second.cursor[0] = static_cast<float>(ev.motion.x);
      it->second.cursor[1] = static_cast<float>(ev.motion.y);
      request_redraw(app, os_id);
      return;
    }
    case SDL_MOUSEBUTTONUP:
      if (ev.button.button == SDL_BUTTON_LEFT) app.window_drag = {};
      return;
    case SDL_MOUSEBUTTONDOWN: {
      if (ev.button.button != SDL_BUTTON_LEFT) return;
      uint64_t os_id = ev.button.windowID;
      auto it = app.windows.os_windows.find(os_id);
      if (it == app.windows.os_windows.end()) return;
      render::OsWindow& w = it->second;
      auto [lw, lh] = render::window_inner_size_logical(w);
      float x = static_cast<float>(ev.button.x), y = static_cast<float>(ev.button.y);
      // Until pointer input lands a left press goes to the window chrome and the status bar.
      if (w.is_main && status_bar_click(app, lw, lh, x, y)) return;
      if (!w.has_title_bar) return;
      ChromeTarget t = title_bar_hit(lw, x, y, w.is_main ? main_menu_rects(app) : std::vector<render::Rect>{});
      switch (t.hit) {
        case ChromeHit::Close:
          if (w.is_main) {
            main_window_close(app);
          } else {
            window_close_request(app, os_id, window_registry_take(app.windows, os_id));
          }
          return;
        case ChromeHit::Minimise:
          if (w.window) SDL_MinimizeWindow(w.window.get());
          return;
        case ChromeHit::Maximise:
          if (w.window) {
            bool maximized = false;
            render::window_toggle_maximize(w.window.get(), app.restore_rects[os_id], maximized);
          }
          return;
        case ChromeHit::Menu:
          app.popup_menu = MenuPopup{os_id, {app.status_bar.menu[t.menu_index].label}};
          request_redraw_all_windows(app);
          return;
        case ChromeHit::Drag:
          if (w.window) {
            int gx = 0, gy = 0, wx = 0, wy = 0;
            SDL_GetGlobalMouseState(&gx, &gy);
            SDL_GetWindowPosition(w.window.get(), &wx, &wy);
            app.window_drag = {os_id, gx - wx, gy - wy};
          }
          return;
        case ChromeHit::None: return;
      }
      return;
    }
    case SDL_KEYDOWN:
      if (ev.key.keysym.sym == SDLK_ESCAPE) {
        bool closed = header_menu_close(app);
        closed = app.context_menu.has_value() || app.panel_menu.has_value() || closed;
        app.context_menu.reset();
        app.panel_menu.reset();
        if (closed) request_redraw_all_windows(app);
      }
      return;
    default: return;
  }
}

}  // namespace korvid::ui::app

#include "launcher/window.h"

#include <SDL.h>

#include <cstdio>

#include <fmt/format.h>

#include "korvid/ui/render/gpu.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/render/window.h"
#include "korvid/util/log.h"
#include "launcher/frame.h"

namespace korvid::launcher {
namespace r = ui::render;
namespace {

spdlog::logger& ui_log() { return log::get("KorvidLogin::ui"); }

class SdlWindowPort final : public WindowPort {
 public:
  SDL_Window* window = nullptr;
  bool redraw = false;
  void request_redraw() override { redraw = true; }
  void set_inner_size(float w, float h) override {
    if (window) SDL_SetWindowSize(window, static_cast<int>(w), static_cast<int>(h));
    redraw = true;
  }
};

// The title bar drags the window (the close box does not): the X server's own move.
SDL_HitTestResult hit_test(SDL_Window* win, const SDL_Point* p, void*) {
  int w = 0, h = 0;
  SDL_GetWindowSize(win, &w, &h);
  if (p->y < kTitleBarHeight && !in_close_box(static_cast<float>(w), static_cast<float>(p->x), static_cast<float>(p->y)))
    return SDL_HITTEST_DRAGGABLE;
  return SDL_HITTEST_NORMAL;
}

[[noreturn]] void fatal(const std::string& text) {
  log::get("KorvidLogin").error("{}", text);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

struct Window {
  r::GpuContext gpu;
  r::OsWindow os;
  std::unique_ptr<r::TextContext> text;
  r::DrawList list;
  SdlWindowPort port;
  SDL_Cursor* arrow = nullptr;
  SDL_Cursor* hand = nullptr;
};

void read_scale(Window& w) {
  int pw = 0, ph = 0, lw = 0, lh = 0;
  SDL_GL_GetDrawableSize(w.port.window, &pw, &ph);
  SDL_GetWindowSize(w.port.window, &lw, &lh);
  if (lw > 0 && pw > 0) w.os.scale_factor = static_cast<double>(pw) / lw;
  if (pw > 0 && ph > 0) r::window_resize_surface(w.os, static_cast<uint32_t>(pw), static_cast<uint32_t>(ph), w.gpu);
}

std::unique_ptr<Window> create_window(LauncherState& s) {
  auto w = std::make_unique<Window>();
  auto gpu = r::gpu_try_init(r::RendererBackend::Gl);
  if (!gpu) fatal("окно входа: нет GPU-адаптера: " + gpu.error().message);
  w->gpu = std::move(gpu).value();
  log::get("KorvidLogin::render::gpu").info("gpu: adapter {}", w->gpu.adapter->debug_text());
  const int height = static_cast<int>(s.offered_release ? kWindowHeightWithBanner : kWindowHeight);
  SDL_Window* raw = SDL_CreateWindow("Вход в KORVID", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     static_cast<int>(kWindowWidth), height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
  if (raw == nullptr) {
    ui_log().error("launcher: окно не создано: {}", SDL_GetError());
    return nullptr;
  }
  r::SdlWindowHandle handle(raw, [](SDL_Window* p) { SDL_DestroyWindow(p); });
  auto os = r::os_window_try_new(handle, w->gpu, false, false);
  if (!os) fatal("окно входа: surface не создан: " + os.error().message);
  w->os = std::move(os).value();
  w->port.window = raw;
  SDL_SetWindowHitTest(raw, &hit_test, nullptr);
  w->text = r::text_context_new(r::TextGpuOptions{w->os.config.format == r::SurfaceFormat::Rgba8UnormSrgb});
  w->list.rects.reserve(512);
  read_scale(*w);
  auto [lw, lh] = r::window_inner_size_logical(w->os);
  s.logical_size = {lw, lh};
  w->arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  w->hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  ui_log().info("launcher: окно {:.0f}×{:.0f} (scale {:.2f}), бэкенд {}", lw, lh, w->os.scale_factor,
                w->os.config.format == r::SurfaceFormat::Rgba8UnormSrgb ? "Rgba8UnormSrgb" : "Rgba8Unorm");
  s.window = &w->port;
  w->port.redraw = true;
  return w;
}

void draw_frame(LauncherState& s, Window& w) {
  w.port.redraw = false;
  auto [lw, lh] = r::window_inner_size_logical(w.os);
  s.logical_size = {lw, lh};
  if (!r::gpu_make_current(w.gpu, w.port.window)) {
    ui_log().warn("launcher: кадр не нарисован");
    return;
  }
  launcher_build_frame(s, w.list, *w.text, lw, lh);
  r::text_prepare_frame(*w.text, lw, lh);
  r::window_render(w.os, w.gpu, s.theme.background, w.list, {}, w.text.get(), {});
}

// One SDL event; false when the loop should end.
bool handle_sdl_event(LauncherState& s, Window& w, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: return false;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: return false;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: read_scale(w); break;
        case SDL_WINDOWEVENT_LEAVE: s.cursor = {-1, -1}; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: r::window_front_lost(w.os); break;
        default: break;
      }
      w.port.redraw = true;
      return true;
    case SDL_KEYDOWN: {
      LauncherKey k = LauncherKey::Other;
      if (e.key.keysym.sym == SDLK_ESCAPE) k = LauncherKey::Escape;
      if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) k = LauncherKey::Enter;
      w.port.redraw = true;
      return launcher_key(s, k) != LauncherAction::Exit;
    }
    case SDL_MOUSEMOTION:
      // SDL reports window coordinates: logical pixels already.
      s.cursor = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
      SDL_SetCursor(launcher_hand_cursor(s) ? w.hand : w.arrow);
      w.port.redraw = true;
      return true;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) return true;
      s.cursor = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
      w.port.redraw = true;
      return launcher_press(s, s.cursor[0], s.cursor[1]) != LauncherAction::Exit;
    default: return true;
  }
}

}  // namespace

int launcher_run_loop(LauncherState& s) {
  auto w = create_window(s);
  if (!w) return 0;
  bool running = true;
  LauncherWake wake;
  while (running) {
    wake = launcher_handle_event(s, std::chrono::steady_clock::now());
    if (w->port.redraw) draw_frame(s, *w);
    SDL_Event e;
    int got = 0;
    if (wake.at) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*wake.at - std::chrono::steady_clock::now());
      got = left.count() > 0 ? SDL_WaitEventTimeout(&e, static_cast<int>(left.count())) : SDL_PollEvent(&e);
    } else {
      got = SDL_WaitEvent(&e);
    }
    if (got) running = handle_sdl_event(s, *w, e);
    while (running && SDL_PollEvent(&e)) running = handle_sdl_event(s, *w, e);
  }
  s.window = nullptr;
  SDL_FreeCursor(w->arrow);
  SDL_FreeCursor(w->hand);
  return 0;
}

}  // namespace korvid::launcher

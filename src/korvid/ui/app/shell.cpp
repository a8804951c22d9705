#include "korvid/ui/app/shell.h"

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "korvid/common/config_dir.h"
#include "korvid/ui/a11y/atspi.h"
#include "korvid/ui/a11y/bridge.h"
#include "korvid/ui/a11y/node.h"
#include "korvid/ui/app/frame/a11y_dump.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/frame/pacing.h"
#include "korvid/ui/app/frame/perf.h"
#include "korvid/ui/render/frame_stats.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/app/routing/x11_keys.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/app/roll/subscriptions.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/routing/event_loop.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"
#include "korvid/ui/history/pump.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/room_bindings.h"

namespace korvid::ui::app {

namespace {

// How often a frame that changes nothing on the screen builds its accessibility tree anyway.
constexpr auto kA11yRepeatEvery = std::chrono::milliseconds(250);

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

// The window's redraw after a data wake ended (swap returned, or nothing to draw).
void wake_samples_done(App& app, uint64_t os_id) {
  auto it = app.wake_stamps.find(os_id);
  if (it == app.wake_stamps.end() || it->second.empty()) return;
  Instant now = app.clock->now();
  for (Instant sent : it->second) {
    if (auto line = wake_to_present_add(app.wake_to_present, now, now - sent))
      log::get("korvid::ui::render::app::redraw").info("{}", *line);
  }
  it->second.clear();
}

}  // namespace

void resume(App& app) {
  if (!app.windows.os_windows.empty()) return;
  if (!app.gpu) app.gpu = render::gpu_init(static_cast<render::RendererBackend>(app.renderer_backend));
  sync_os_windows(app, app);
  resume_after_windows(app);
  app.wake_at.reset();
}

void resume_after_windows(App& app) {
  prune_panel_state(app);
  app.roll_hooks.startup_data_check(app);
  set_aside_notice_show(app, app, common::config_dir_of(app.config_dir), side_files_found(app.config_dir));
  history::history_maintenance(app, app.history_pump);
  sync_subscriptions(app, app);
}

bool redraw(App& app, uint64_t os_id) {
  auto it = app.windows.os_windows.find(os_id);
  if (it == app.windows.os_windows.end()) return false;
  return redraw_window(app, os_id, it->second);
}

namespace {

// The second and the shared records' writes as they stand (the markets are read under their lock).
BuiltFrom built_from_now(const App& app) {
  BuiltFrom b;
  b.second = unix_seconds(app.clock->system_now());
  b.workspace_writes = app.handles.workspace->writes();
  b.settings_writes = app.handles.settings->writes();
  return b;
}

// A redraw that data wakes alone asked for, when the window's last built frame already read
// every market as it stands, in this second, and nothing moves the window by itself: the
// build would come out as the screen shows it.
bool data_redraw_idle(App& app, uint64_t os_id) {
  auto it = app.windows.os_windows.find(os_id);
  if (it == app.windows.os_windows.end()) return false;
  const render::OsWindow& w = it->second;
  if (app.force_frames.count(os_id) || w.frames_presented < 2 || w.capture_next_frame || w.animation_pending ||
      w.slow_animation_pending || !app.shown_frames.count(os_id))
    return false;
  if (auto due = app.frame_due.find(os_id); due != app.frame_due.end() && app.clock->now() >= due->second) return false;
  // A reader came and this window's tree is not built yet: the frame builds it.
  if (a11y::a11y_trees_wanted() && !app.a11y_built_at.count(os_id)) return false;
  auto built = app.built_from.find(os_id);
  if (built == app.built_from.end()) return false;
  const BuiltFrom now = built_from_now(app);
  auto market = app.handles.market_store->read();
  if (market.poisoned()) return false;
  return built_from_current(built->second, *market, now);
}

// What the frame about to be built reads of the markets, taken before it reads them: a change
// meanwhile makes the next data wake build again.
void note_built_from(App& app, uint64_t os_id) {
  const BuiltFrom now = built_from_now(app);
  auto market = app.handles.market_store->read();
  if (market.poisoned()) {
    app.built_from.erase(os_id);
    return;
  }
  built_from_note(app.built_from[os_id], *market, now);
}

}  // namespace

bool redraw_window(App& app, uint64_t os_id, render::OsWindow& w) {
  if (!app.gpu || !app.frame_text) return false;
  auto wid = window_registry_workspace_id(app.windows, os_id);
  if (!wid) return false;
  refresh_surface_size(app, w);
  // Exposure, resize, surface loss and the first two frames always reach the screen.
  bool forced = app.force_frames.erase(os_id) > 0 || w.frames_presented < 2 || w.capture_next_frame;
  // Start.
  Instant start = app.clock->now();
  app.last_frame_at = start;
  w.redraw_started = w.redraw_marked = start;
  w.repaint_pending = false;
  w.redraw_reset = false;
  std::optional<render::TextCounters> text_before;
  if (app.perf_log)
    text_before = render::TextCounters{app.frame_text->layouts_inserted(), app.frame_text->ink_evictions};
  render::FrameInstants t{start, {}, {}, {}};
  // Size: a scale that is not positive (or NaN) counts as 1.
  double s = w.scale_factor > 0 ? w.scale_factor : 1.0;
  FrameInput in;
  in.width = static_cast<float>(w.config.width / s);
  in.height = static_cast<float>(w.config.height / s);
  in.scale = s;
  in.is_main = w.is_main;
  in.has_title_bar = w.has_title_bar;
  in.os_id = os_id;
  in.first_frame_done = app.shown_frames.count(os_id) > 0;  // set by the first completed frame
  if (w.window) {
    Uint32 f = SDL_GetWindowFlags(w.window.get());
    in.maximized = (f & SDL_WINDOW_MAXIMIZED) != 0;
    in.focused = (f & SDL_WINDOW_INPUT_FOCUS) != 0;
    in.title = SDL_GetWindowTitle(w.window.get());
  } else {
    in.title = "KORVID";
  }
  in.cursor[0] = w.cursor[0];
  in.cursor[1] = w.cursor[1];
  {
    auto st = app.handles.settings->read();
    if (!st.poisoned()) in.veil = render::window_dock_area_rect(w, st->interface.dim_inactive, in.first_frame_done, in.focused);
  }
  app.dock_follow_up = App::DockFollowUp{};
  note_built_from(app, os_id);
  const bool wants = build_window_frame(app, *wid, in);
  const App::DockFollowUp follow = std::exchange(app.dock_follow_up, App::DockFollowUp{});
  // A live heatmap alone asks for its next pixel step, not for frames at the refresh rate.
  w.animation_pending = follow.set ? follow.soon : wants;
  if (follow.set && follow.due) {
    app.frame_due[os_id] = *follow.due;
  } else {
    app.frame_due.erase(os_id);
  }
  w.slow_animation_pending = false;
  ShownFrame& shown = app.shown_frames[os_id];
  const bool shown_already =
      !forced && in.first_frame_done &&
      shown_frame_equal(shown, w.config.width, w.config.height, app.frame_draw_list, app.overlay_rects,
                        app.frame_text->queues);
  // A frame the screen shows already describes itself again only now and then: the tree comes
  // from the state the frame was drawn from, and building it was most of such a frame's cost.
  // Nobody reading the trees (no dump, no screen reader): none is built, and the first frame
  // after a reader comes builds one.
  auto built_at = app.a11y_built_at.find(os_id);
  if (!a11y::a11y_trees_wanted() && !app.model_dump_asked) {
    if (built_at != app.a11y_built_at.end()) app.a11y_built_at.erase(built_at);
  } else if (!shown_already || built_at == app.a11y_built_at.end() || start - built_at->second >= kA11yRepeatEvery) {
    if (auto tree = frame_a11y_tree(app, *wid, in)) a11y_publish(app, os_id, w, in, std::move(*tree));
    app.a11y_built_at[os_id] = start;
  }
  t.built = app.clock->now();
  if (shown_already) {
    // The screen shows this frame already.
    app.frame_text->queues.main.clear();
    app.frame_text->queues.overlay.clear();
    wake_samples_done(app, os_id);
    return false;
  }
  // The text layer uploads its glyphs now, so the window's surface must be current first:
  // closing a window leaves no context current, and uploads then would be lost.
  if (!render::gpu_make_current(*app.gpu, w.window.get())) {
    app.frame_text->queues.main.clear();
    app.frame_text->queues.overlay.clear();
    app.force_frames.insert(os_id);
    wake_samples_done(app, os_id);
    return false;
  }
  shown_frame_store(shown, w.config.width, w.config.height, app.frame_draw_list, app.overlay_rects,
                    app.frame_text->queues);
  render::text_prepare_frame(*app.frame_text, in.width, in.height);
  t.prepared = app.clock->now();
  // With several windows only the first frame of a turn waits for the vertical sync.
  if (w.window) SDL_GL_SetSwapInterval(app.frames_this_turn == 0 ? 1 : 0);
  const uint64_t presented_before = w.frames_presented;
  render::window_render(w, *app.gpu, app.ui_metrics.background, app.frame_draw_list, app.overlay_rects,
                        app.frame_text.get(), room_raster_map(app, app.frame_draw_list));
  // A lost surface showed nothing: the next frame must not be taken for this one.
  if (w.frames_presented == presented_before) app.force_frames.insert(os_id);
  app.frames_presented += w.frames_presented - presented_before;
  t.rendered = app.clock->now();
  if (app.perf_log) {
    render::frame_stats_add_pixels(app.perf_totals, w.kept.pixels);
    render::frame_stats_record_and_log(
        app.perf_totals, t, text_before,
        render::TextCounters{app.frame_text->layouts_inserted(), app.frame_text->ink_evictions});
  }
  wake_samples_done(app, os_id);
  ++app.frames_this_turn;
  // The first frame of a window asks for one more.
  if (!in.first_frame_done) request_redraw(app, os_id);
  return true;
}

void serve_redraws(App& app) {
  if (app.redraw_requests.empty()) return;
  std::vector<uint64_t> ids(app.redraw_requests.begin(), app.redraw_requests.end());
  app.redraw_requests.clear();
  for (uint64_t id : ids) {
    const bool data_only = app.data_redraws.erase(id) > 0;
    if (data_only && data_redraw_idle(app, id)) {
      // Served: the screen shows what the data holds.
      ++app.data_redraws_idle;
      app.windows.os_windows.at(id).repaint_pending = false;
      wake_samples_done(app, id);
      continue;
    }
    redraw(app, id);
  }
  if (app.model_dump_asked) model_dump_write(app);
}

void about_to_wait(App& app) {
  a11y_replay_actions(app);  // before the windows follow the workspace
  sync_os_windows(app, app);
  a11y_dump_maybe_write(app.a11y_dump, app.clock->now());
  prune_panel_state(app);
  Instant now = app.clock->now();
  memory_release_maybe(app.memory_release, now);
  std::vector<PaceWindow> pace;
  std::vector<uint64_t> ids;
  for (auto& [id, w] : app.windows.os_windows) {
    PaceWindow p;
    if (auto due = app.frame_due.find(id); due != app.frame_due.end()) p.due = due->second;
    p.animating = w.animation_pending;
    p.slow_animating = w.slow_animation_pending;
    p.redraw_pending = w.repaint_pending;
    p.visible = window_visible(w);
    p.last_frame = w.redraw_marked;
    pace.push_back(p);
    ids.push_back(id);
  }
  app.wake_at = frame_pacing(pace, now, unix_millis(app.clock->system_now()), app.smooth_frames);
  // With smooth frames on and nothing animating, a turn whose windows all showed their last
  // frame already has nothing to pace: what could change the picture arrives as an event
  // (data and tick wakes, input, exposure), so the loop waits for it instead of waking idle.
  bool animating = false;
  for (const auto& p : pace) animating = animating || p.animating || p.slow_animating;
  if (app.smooth_frames && !animating && app.frames_this_turn == 0) app.wake_at.reset();
  // A dump change held back by the 500-ms pace is written when due, not at the next event.
  if (auto due = a11y_dump_due(app.a11y_dump)) app.wake_at = app.wake_at ? std::min(*app.wake_at, *due) : *due;
  app.frames_this_turn = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    auto it = app.windows.os_windows.find(ids[i]);
    it->second.redraw_marked = pace[i].last_frame;
    it->second.repaint_pending = pace[i].redraw_pending;
    if (pace[i].request_redraw && pace[i].follow_up) {
      // As a data wake's: drawn when the data moved, or beside another request.
      if (app.redraw_requests.insert(ids[i]).second) app.data_redraws.insert(ids[i]);
    } else if (pace[i].request_redraw) {
      app.redraw_requests.insert(ids[i]);
      app.data_redraws.erase(ids[i]);
    }
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!pace[i].draw_now) continue;
    redraw(app, ids[i]);
    app.redraw_requests.erase(ids[i]);
    app.data_redraws.erase(ids[i]);
  }
  // A window whose content changes by itself at a known instant wakes the loop then (the
  // frames just drawn may have moved it).
  for (const auto& [id, due] : app.frame_due) {
    if (app.windows.os_windows.count(id) && (!app.wake_at || due < *app.wake_at)) app.wake_at = due;
  }
}

namespace {

uint32_t modifier_state(Uint16 mod) {
  uint32_t m = 0;
  if (mod & KMOD_SHIFT) m |= kModShift;
  if (mod & KMOD_CTRL) m |= kModControl;
  if (mod & KMOD_ALT) m |= kModAlt;
  if (mod & KMOD_GUI) m |= kModSuper;
  return m;
}

std::optional<settings::HotkeyNamedKey> logical_named_key(SDL_Keycode sym) {
  using N = settings::NamedKeyKind;
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return settings::HotkeyNamedKey{N::F, static_cast<uint8_t>(sym - SDLK_F1 + 1)};
  if (sym >= SDLK_F13 && sym <= SDLK_F24) return settings::HotkeyNamedKey{N::F, static_cast<uint8_t>(sym - SDLK_F13 + 13)};
  static constexpr std::pair<SDL_Keycode, N> kNamed[] = {
      {SDLK_RETURN, N::Enter}, {SDLK_KP_ENTER, N::Enter},   {SDLK_TAB, N::Tab},          {SDLK_BACKSPACE, N::Backspace},
      {SDLK_DELETE, N::Delete}, {SDLK_INSERT, N::Insert},   {SDLK_HOME, N::Home},        {SDLK_END, N::End},
      {SDLK_PAGEUP, N::PageUp}, {SDLK_PAGEDOWN, N::PageDown}, {SDLK_UP, N::ArrowUp},     {SDLK_DOWN, N::ArrowDown},
      {SDLK_LEFT, N::ArrowLeft}, {SDLK_RIGHT, N::ArrowRight}, {SDLK_SPACE, N::Space}};
  for (const auto& [k, n] : kNamed) {
    if (k == sym) return settings::HotkeyNamedKey{n, 0};
  }
  return std::nullopt;
}

KeyEvent key_of(const SDL_KeyboardEvent& k) {
  KeyEvent e;
  e.pressed = k.state == SDL_PRESSED;
  e.physical_v = k.keysym.scancode == SDL_SCANCODE_V;
  e.code = input::key_code_of_scancode(k.keysym.scancode);
  e.repeat = k.repeat != 0;
  e.logical_named = logical_named_key(k.keysym.sym);
  switch (k.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: e.named = NamedKey::Enter; break;
    case SDLK_BACKSPACE: e.named = NamedKey::Backspace; break;
    case SDLK_ESCAPE: e.named = NamedKey::Escape; break;
    case SDLK_F12: e.named = NamedKey::F12; break;
    default:
      if (k.keysym.sym >= 0x20 && k.keysym.sym < 0x7f) {
        e.logical = std::string(1, static_cast<char>(k.keysym.sym));
      } else {
        e.named = NamedKey::Other;
      }
  }
  return e;
}

// Physical pixels of the window from SDL's window coordinates.
double physical(const App& app, uint64_t os_id, int v) {
  auto it = app.windows.os_windows.find(os_id);
  double s = it != app.windows.os_windows.end() && it->second.scale_factor > 0 ? it->second.scale_factor : 1.0;
  return v * s;
}

void deliver(App& app, uint64_t os_id, WindowEvent ev) { window_event(app, os_id, ev); }

// A key is a screen reader's first: one it consumes goes nowhere here. `typed` is the text SDL
// made of it, the one the toolkits tell.
bool consumed_by_reader(std::optional<a11y::AtspiKey> offer, const std::string& typed) {
  if (!offer) return false;
  if (!typed.empty()) {
    offer->text = typed;
    offer->is_text = true;
  }
  if (!a11y::atspi_offer_key(*offer)) return false;
  log::get("korvid::ui::a11y").debug("accessibility: a key ({}) consumed by a screen reader", offer->text);
  return true;
}

}  // namespace

void flush_pending_key(App& app) {
  if (!app.pending_key) return;
  auto [os_id, key] = std::move(*app.pending_key);
  app.pending_key.reset();
  if (consumed_by_reader(std::exchange(app.pending_key_offer, std::nullopt), key.typed)) return;
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::Key;
  ev.key = std::move(key);
  deliver(app, os_id, std::move(ev));
}

namespace {

// The window event an SDL window event stands for; false for one the windows do not take.
bool window_event_of(App& app, const SDL_WindowEvent& e, WindowEvent& we) {
  using K = WindowEvent::Kind;
  const uint64_t os_id = e.windowID;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: we.kind = K::CloseRequested; return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      auto it = app.windows.os_windows.find(os_id);
      if (it == app.windows.os_windows.end() || !it->second.window) return false;
      int pw = 0, ph = 0, lw = 0, lh = 0;
      SDL_GL_GetDrawableSize(it->second.window.get(), &pw, &ph);
      SDL_GetWindowSize(it->second.window.get(), &lw, &lh);
      if (lw > 0 && pw > 0) it->second.scale_factor = static_cast<double>(pw) / lw;
      we.kind = K::Resized;
      we.width = static_cast<uint32_t>(std::max(pw, 0));
      we.height = static_cast<uint32_t>(std::max(ph, 0));
      return true;
    }
    case SDL_WINDOWEVENT_MOVED: we.kind = K::Moved; return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: we.kind = K::Focused; return true;
    case SDL_WINDOWEVENT_ENTER: we.kind = K::CursorEntered; return true;
    case SDL_WINDOWEVENT_LEAVE: we.kind = K::CursorLeft; return true;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      // An exposure always draws, and all of it: the screen lost what the window showed.
      app.force_frames.insert(os_id);
      if (auto it = app.windows.os_windows.find(os_id); it != app.windows.os_windows.end())
        render::window_front_lost(it->second);
      we.kind = K::RedrawRequested;
      return true;
    default: return false;
  }
}

}  // namespace

void handle_event(App& app, const SDL_Event& ev, uint32_t wake_event_type) {
  if (ev.type == SDL_SYSWMEVENT) {
    if (auto k = x11_key_of(ev)) app.x11_key = std::move(k);
    return;
  }
  // The text of a key a screen reader consumed comes right after it (a wake may land between).
  const bool wake = wake_event_type != 0 && ev.type == wake_event_type;
  if (app.text_of_consumed_key != 0 && !wake) {
    const uint64_t w = std::exchange(app.text_of_consumed_key, 0);
    if (ev.type == SDL_TEXTINPUT && ev.text.windowID == w) return;
  }
  // A key press waits for the text it types, which SDL reports as the next event.
  if (ev.type == SDL_TEXTINPUT && app.pending_key && app.pending_key->first == ev.text.windowID) {
    app.pending_key->second.typed = ev.text.text;
    flush_pending_key(app);
    return;
  }
  // A wake is pushed from another thread and can land between a key press and its text: the
  // press keeps waiting, or its text would be typed twice (once from the key, once on its own).
  if (!wake) flush_pending_key(app);
  if (wake) {
    bool data = ev.user.code != static_cast<int32_t>(UiEvent::Tick);
    if (data && app.perf_log && ev.user.data1 != nullptr) {
      Instant stamp = wake_stamp_decode(ev.user.data1);
      for (const auto& [id, w] : app.windows.os_windows) app.wake_stamps[id].push_back(stamp);
    }
    roll(app, data ? WakeKind::Data : WakeKind::Tick);
    return;
  }
  WindowEvent we;
  using K = WindowEvent::Kind;
  switch (ev.type) {
    case SDL_QUIT:  // SIGINT and SIGTERM
      main_window_close(app);
      return;
    case SDL_WINDOWEVENT:
      if (window_event_of(app, ev.window, we)) deliver(app, ev.window.windowID, we);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      uint64_t os_id = ev.key.windowID;
      std::optional<a11y::AtspiKey> offer = std::exchange(app.x11_key, std::nullopt);
      if (offer && offer->pressed != (ev.type == SDL_KEYDOWN)) offer.reset();
      uint32_t mods = modifier_state(ev.key.keysym.mod);
      if (mods != app.modifiers) {
        we.kind = K::Modifiers;
        we.modifiers = mods;
        deliver(app, os_id, we);
      }
      KeyEvent key = key_of(ev.key);
      if (ev.type == SDL_KEYDOWN && key.named == NamedKey::None) {
        app.pending_key.emplace(os_id, std::move(key));
        app.pending_key_offer = std::move(offer);
        return;
      }
      if (consumed_by_reader(std::move(offer), {})) {
        if (ev.type == SDL_KEYDOWN) app.text_of_consumed_key = os_id;
        return;
      }
      we = WindowEvent{};
      we.kind = K::Key;
      we.key = std::move(key);
      deliver(app, os_id, we);
      return;
    }
    case SDL_TEXTINPUT: {
      // Text without its key press (an input method): a key of that text alone.
      we.kind = K::Key;
      we.key.typed = ev.text.text;
      we.key.logical = ev.text.text;
      deliver(app, ev.text.windowID, we);
      return;
    }
    case SDL_MOUSEMOTION: {
      uint64_t os_id = ev.motion.windowID;
      we.kind = K::CursorMoved;
      we.x = physical(app, os_id, ev.motion.x);
      we.y = physical(app, os_id, ev.motion.y);
      deliver(app, os_id, we);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint64_t os_id = ev.button.windowID;
      // The press lands where the button went down, even without a motion before it.
      WindowEvent move;
      move.kind = K::CursorMoved;
      move.x = physical(app, os_id, ev.button.x);
      move.y = physical(app, os_id, ev.button.y);
      deliver(app, os_id, move);
      we.kind = K::MouseInput;
      we.pressed = ev.type == SDL_MOUSEBUTTONDOWN;
      we.button = ev.button.button == SDL_BUTTON_LEFT ? 1 : ev.button.button == SDL_BUTTON_MIDDLE ? 2 : 3;
      deliver(app, os_id, we);
      if (!we.pressed) drop_released_windows(app);
      return;
    }
    case SDL_MOUSEWHEEL: {
      we.kind = K::Wheel;
      we.wheel.pixels = false;
      we.wheel.x = ev.wheel.preciseX;
      we.wheel.y = ev.wheel.preciseY;
      deliver(app, ev.wheel.windowID, we);
      return;
    }
    default: return;
  }
}

// The App side of the accessibility dump (frame/a11y_dump.h): here beside the frame that publishes.
void a11y_forget_window(App& app, uint64_t os_id) {
  if (a11y::a11y_forget_snapshot(a11y::WindowKey{1, os_id})) app.a11y_dump.pending = true;
  a11y::atspi_window_closed(os_id);
}

void a11y_publish(App& app, uint64_t os_id, render::OsWindow& w, const FrameInput& in, a11y::TreeUpdate&& tree) {
  auto* bridge = static_cast<a11y::A11yBridge*>(w.accessibility);
  if (bridge == nullptr) return;
  uint64_t seq = a11y::a11y_record_snapshot(tree, in.title, a11y::WindowKey{1, os_id});
  // The model dump's copy of this window's last tree, made straight from it.
  A11ySurfaceSnapshot& one = app.a11y_surfaces[os_id];
  one.surface = in.title;
  one.os = os_id;
  one.seq = seq;
  one.nodes.clear();
  one.nodes.reserve(tree.nodes.size());
  for (const auto& [id, n] : tree.nodes) {
    const a11y::Bounds b = n.bounds.value_or(a11y::Bounds{});
    one.nodes.push_back({std::string(a11y::role_name(n.role)), n.label, n.value, {b.x0, b.y0, b.x1, b.y1}, n.click});
  }
  app.a11y_seq = seq;
  if (auto it = app.a11y_bridges.find(os_id); it != app.a11y_bridges.end()) {
    // A screen reader's extents are on the screen: the client area's origin in physical pixels.
    a11y::AtspiFrame frame{in.title, 0, 0, in.focused};
    if (w.window) {
      int x = 0, y = 0;
      SDL_GetWindowPosition(w.window.get(), &x, &y);
      frame.x = static_cast<int32_t>(std::lround(x * in.scale));
      frame.y = static_cast<int32_t>(std::lround(y * in.scale));
    }
    a11y::atspi_publish(os_id, frame, tree, it->second);
  }
  bridge->update(std::move(tree));
  app.a11y_dump.pending = true;
  a11y_dump_maybe_write(app.a11y_dump, app.clock->now());
}

}  // namespace korvid::ui::app

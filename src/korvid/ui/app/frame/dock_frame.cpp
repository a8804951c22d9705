#include "korvid/ui/app/frame/dock_frame.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/dock/header_draw.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/split_gaps.h"
#include "korvid/ui/dock/tooltip.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/panels/heatmap/input.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/texts/small_parsers.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {

spdlog::logger& frame_log() { return log::get("korvid::ui::render::app::frame::render::dock_frame"); }
spdlog::logger& guard_log() { return log::get("korvid::ui::render::app::hover_guard"); }

// The App's main draw list and text context, out for the body pass; back on every exit.
class LentFrameState {
 public:
  explicit LentFrameState(App& app) : app_(app), text_(std::move(app.frame_text)), main_(std::move(app.frame_draw_list)) {
    app.frame_draw_list = render::DrawList{};
  }
  ~LentFrameState() {
    app_.frame_text = std::move(text_);
    app_.frame_draw_list = std::move(main_);
  }
  LentFrameState(const LentFrameState&) = delete;
  LentFrameState& operator=(const LentFrameState&) = delete;
  render::TextContext* text() { return text_.get(); }
  render::DrawList& main() { return main_; }

 private:
  App& app_;
  std::unique_ptr<render::TextContext> text_;
  render::DrawList main_;
};

// A poisoned lock ends the frame; said once per lock.
enum PoisonedLock : size_t { kWorkspaceLock = 0, kMarketLock = 1, kRowsLock = 2 };
bool poisoned_end(App& app, PoisonedLock which) {
  static constexpr const char* kNames[] = {"workspace", "market store", "instrument rows"};
  if (!app.dock_frame_poison_warned[which]) {
    app.dock_frame_poison_warned[which] = true;
    frame_log().warn("dock frame: {} lock poisoned; panels not drawn", kNames[which]);
  }
  return false;
}

// The hover guard: panels under a popup that owns the pointer show no hover.
void clear_window_hover(App& app, uint64_t os_window_id, const model::WindowState& w) {
  // The window's panels by kind from the map the frame holds (its read lock is held already).
  std::vector<uint64_t> charts, heatmaps, bubbles;
  for (const auto& [id, p] : w.panels) {
    if (p.kind == model::PanelKind::Chart) charts.push_back(id);
    if (p.kind == model::PanelKind::Heatmap) heatmaps.push_back(id);
    if (p.kind == model::PanelKind::BubbleDom) bubbles.push_back(id);
  }
  panels::chart::chart_clear_hover(app.chart_views, charts);
  panels::heatmap::heatmap_clear_hover(app.heatmap_views, heatmaps);
  panels::bubble::bubble_clear_hover(app.bubble_views, bubbles);
  kit::window_hover_panel_set(app.panel_views, os_window_id, std::nullopt);
  for (const auto& [id, p] : w.panels) {
    auto it = app.panel_views.runtime.find(id);
    if (it == app.panel_views.runtime.end()) continue;
    std::fill(std::begin(it->second.hover_marks), std::end(it->second.hover_marks), 0);
  }
}

}  // namespace

render::Rect dock_frame_area(const DockFrameWindow& w) {
  float pw = w.physical_width, ph = w.physical_height, scale = w.scale;
  // Every positive float scale counts (none lies at or below 2^-150); zero, negative or NaN do not.
  if (!(scale > 0.0f) && w.reread) {
    if (auto again = w.reread()) {
      pw = (*again)[0];
      ph = (*again)[1];
      scale = (*again)[2];
    }
  }
  if (!(scale > 0.0f)) scale = 1;  // still unusable: take the pixels as they are
  return render::dock_area_rect(pw / scale, ph / scale, w.is_main, w.has_title_bar);
}

bool settings_scroll_ease(float& current, float target) {
  const bool changed = current != target || std::isnan(current) || std::isnan(target);
  if (std::fabs(target - current) <= 0.5f) {
    current = target;
  } else {
    current += 0.3f * (target - current);
  }
  return changed;
}

std::vector<dock::HeaderEntry> frame_header_entries(const model::WindowState& w, const model::DockRect& dock) {
  std::vector<dock::HeaderEntry> entries = dock::dock_header_entries(w.dock, dock, w.panels);
  std::erase_if(entries, [&](const dock::HeaderEntry& e) {
    const model::PanelState* p = model::panel_by_id(w.panels, e.panel_id);
    return p != nullptr && model::panel_kind_is_dialog(p->kind);
  });
  return entries;
}

bool market_store_has_changes(App& app, uint64_t os_window_id) {
  auto market = app.handles.market_store->read();
  if (market.poisoned()) return false;
  return market_marks_step(*market, app.market_revisions_seen[os_window_id]);
}

namespace {

// This frame's settings; nothing below reads the shared record. The last frame's copy serves
// while nothing has written the settings since it was made.
std::shared_ptr<const settings::Settings> frame_settings(App& app) {
  const uint64_t writes = app.handles.settings->writes();
  if (app.frame_settings && app.frame_settings_source == app.handles.settings && app.frame_settings_writes == writes)
    return app.frame_settings;
  app.frame_settings_source = app.handles.settings;
  auto s = app.handles.settings->read();
  if (s.poisoned()) {
    app.frame_settings_writes.reset();  // a poisoned record is not copied, and not trusted later
    return app.frame_settings = std::make_shared<const settings::Settings>(settings::settings_default());
  }
  app.frame_settings = std::make_shared<const settings::Settings>(settings::settings_clone(*s));
  app.frame_settings_writes = writes;
  return app.frame_settings;
}

// The settings window's scroll eases towards its target (the first of this window's panels);
// true while it moves.
bool settings_scroll_step(App& app, const model::WindowState& w) {
  for (const auto& [id, p] : w.panels) {
    auto it = app.settings_windows.find(id);
    if (it == app.settings_windows.end()) continue;
    return settings_scroll_ease(it->second.scroll_current, it->second.scroll_target);
  }
  return false;
}

// What one dock frame draws from, once its workspace is read.
struct DockPass {
  uint64_t os_window_id = 0;
  const DockFrameWindow& window;
  const settings::Settings& snapshot;
  const model::Workspace& ws;
  const model::WindowState& w;
  const std::vector<model::DockLeafRect>& leaves;
  const std::vector<dock::HeaderEntry>& entries;
  render::Rect area;
  float px = -1, py = -1;
  bool popups = false;         // a popup is open in this window
  bool pointer_owned = false;  // one owns the pointer
};

// The hover guard: a popup under the pointer takes it from the panels of this window.
void pointer_guard(App& app, DockPass& f) {
  const DockFrameWindow& window = f.window;
  const float scale = window.scale > 0 ? window.scale : 1.0f;
  OverlayWindow ow;
  ow.w = window.physical_width / scale;
  ow.h = window.physical_height / scale;
  ow.is_main = window.is_main;
  ow.has_title_bar = window.has_title_bar;
  ow.focused = window.focused;
  ow.veil = window.veil;
  ow.cursor[0] = window.cursor[0];
  ow.cursor[1] = window.cursor[1];
  const auto overlays = pointer_overlay_rects(app, app, app, app, app, f.ws, f.os_window_id, ow, f.entries);
  f.popups = !overlays.empty();
  const OverlayRect* owner = overlay_owner(overlays, f.px, f.py);
  if (owner != nullptr) {
    if (guard_log().should_log(spdlog::level::trace))
      guard_log().trace("pointer: overlay {} owns ({}, {})", overlay_kind_name(owner->kind), f.px, f.py);
    clear_window_hover(app, f.os_window_id, f.w);
  }
  f.pointer_owned = owner != nullptr;
}

// The rooms' steps before the bodies; false: the market store's lock is poisoned.
bool rooms_prepare(App& app, const kit::RoomFrame& room_frame) {
  for (const RoomBinding& room : room_bindings())
    if (room.prepare) room.prepare(app, room_frame);
  auto market = app.handles.market_store->read();
  if (market.poisoned()) return poisoned_end(app, kMarketLock);
  for (const RoomBinding& room : room_bindings())
    if (room.prepare_market) room.prepare_market(app, room_frame, *market);
  return true;
}

// The panels' frames and bodies, then the headers and the tooltip of the first header button
// under a resting pointer.
void draw_panels(App& app, const DockPass& f, const PanelFrameContext& ctx, render::DrawList& main,
                 render::TextContext& text, render::DrawList& overlay) {
  const render::UiMetrics& m = app.ui_metrics;
  for (const model::DockLeafRect& leaf : f.leaves) {
    if (!leaf.visible) continue;
    const model::PanelState* p = model::panel_by_id(f.w.panels, leaf.panel_id);
    if (p == nullptr) continue;  // its rect stays empty
    const render::Rect r = dock::to_rect(leaf.rect);
    if (!model::panel_kind_is_dialog(p->kind)) {
      render::draw_panel_frame(main, r, p->header_hidden ? 0.0f : dock::kPanelHeaderHeight, 0, m.header_fill,
                               m.panel_background, m.border);
    }
    panel_content_dispatch(&app, *p, r, ctx, app.panel_views, main, text, overlay, f.popups);
  }
  dock::HeaderTickEdit edit;
  const bool editing = app.tick_group_edit && app.tick_group_edit->os_window == f.os_window_id;
  if (editing) edit = {app.tick_group_edit->panel_id, app.tick_group_edit->digits};
  dock::HeaderDrawInput hin{&f.w.panels, &f.snapshot.connection, &m, f.px, f.py, editing ? &edit : nullptr};
  dock::draw_panel_headers(f.entries, hin, main, text);

  if (f.snapshot.interface.tooltips && !f.popups && f.px >= 0) {
    for (const dock::HeaderEntry& e : f.entries) {
      const dock::HeaderLayout l = dock::panel_header_layout(e, f.w.panels, m.font_size_small, &text);
      if (auto tip = dock::header_button_tooltip(l, f.px, f.py)) {
        dock::draw_tooltip(*tip, f.px, f.area, m, overlay, text);
        break;
      }
    }
  }
}

// The body pass under the market store's and the instrument rows' read locks; false: a lock is
// poisoned.
bool body_pass(App& app, const DockPass& f, bool market_changed, render::DrawList& overlay) {
  LentFrameState lent(app);
  auto market = app.handles.market_store->read();
  if (market.poisoned()) return poisoned_end(app, kMarketLock);
  std::optional<decltype(app.handles.instrument_rows->read())> rows;
  if (app.handles.instrument_rows) {
    rows.emplace(app.handles.instrument_rows->read());
    if (rows->poisoned()) return poisoned_end(app, kRowsLock);
  }
  PanelFrameContext ctx;
  ctx.market_changed = market_changed;
  ctx.settings = &f.snapshot;
  ctx.workspace = &f.ws;
  ctx.ui_metrics = &app.ui_metrics;
  ctx.market_store = &*market;
  ctx.instrument_rows = rows ? &**rows : nullptr;
  ctx.pointer[0] = f.px;
  ctx.pointer[1] = f.py;
  ctx.pointer_owned = f.pointer_owned;
  ctx.page_rename_panel = app.notes_room.page_rename ? std::optional<uint64_t>(app.notes_room.page_rename->panel) : std::nullopt;
  if (app.context_menu && app.context_menu->os_window == f.os_window_id && !app.context_menu->rows.empty())
    ctx.popup_rect = context_menu_frame_rect(*app.context_menu, f.window.cursor[0], f.window.cursor[1]);
  panel_frame_bind(ctx, app);
  if (render::TextContext* text = lent.text()) draw_panels(app, f, ctx, lent.main(), *text, overlay);
  return true;
}

// Over the bodies: the split gaps, the drop zones of a drag whose target lies in this window
// and the open tab list of a tab set of two or more.
void draw_dock_marks(App& app, const DockPass& f, const model::DockRect& dock, uint64_t window_id,
                     render::DrawList& overlay) {
  const render::UiMetrics& m = app.ui_metrics;
  render::DrawList& main = app.frame_draw_list;
  dock::dock_draw_split_gaps(f.w.dock, dock, m.background, main);

  if (const dock::PanelDragState& d = app.panel_views.drag;
      d.active() && d.preview_zone != dock::kNoZone && d.preview_window == window_id) {
    if (frame_log().should_log(spdlog::level::debug)) {
      frame_log().debug("panel-drag frame window={} zone={} t={}", window_id, dock::dock_zone_name(d.preview_zone),
                        texts::now_unix_ms(*app.clock));
    }
    const render::Rect& r = d.preview_rect;
    dock::draw_drop_overlay({r.x, r.y, r.w, r.h}, d.preview_zone, m, main);
  }

  if (app.panel_views.panel_list_open && app.frame_text) {
    for (const dock::HeaderEntry& e : f.entries) {
      if (e.panel_id != *app.panel_views.panel_list_open) continue;
      if (e.tabs.size() >= 2) dock::dock_tab_list_draw(e, f.w.panels, m, f.px, f.py, overlay, *app.frame_text);
      break;
    }
  }
}

// What keeps the window drawing: the settings scroll (`moving`), what the rooms keep moving by
// themselves (a heatmap following live data) and a focused entry field's caret.
bool frame_follow_up(App& app, const kit::RoomFrame& room_frame, bool moving) {
  kit::RoomFollowUp rooms;
  rooms.now_ms = texts::now_unix_ms(*app.clock);
  for (const RoomBinding& room : room_bindings())
    if (room.animating) room.animating(app, room_frame, rooms);
  const bool live = rooms.drawing, easing = rooms.soon;
  const std::optional<uint64_t> due_ms = rooms.due_ms;
  const uint64_t now_ms = rooms.now_ms;
  const bool caret = kit::caret_blink_take();
  app.dock_follow_up = App::DockFollowUp{};
  app.dock_follow_up.set = true;
  app.dock_follow_up.soon = moving || easing || caret;
  if (due_ms)
    app.dock_follow_up.due = app.clock->now() + std::chrono::milliseconds(*due_ms > now_ms ? *due_ms - now_ms : 0);
  return moving || live || caret;
}

}  // namespace

bool render_dock_frame(App& app, uint64_t os_window_id, const DockFrameWindow& window, render::DrawList& overlay) {
  // The rooms' steps that take the store locks themselves, before the frame holds any.
  for (const RoomBinding& room : room_bindings())
    if (room.take) room.take(app, os_window_id);
  const auto clone_start = app.clock->now();
  const std::shared_ptr<const settings::Settings> settings_copy = frame_settings(app);
  const settings::Settings& snapshot = *settings_copy;
  render::frame_stats_add_clone(app.perf_totals, app.clock->now() - clone_start);
  const render::Rect area = dock_frame_area(window);
  const model::DockRect dock{area.x, area.y, area.w, area.h};
  const bool pointer_here = app.hovered_window == os_window_id;
  const float px = pointer_here ? window.cursor[0] : -1, py = pointer_here ? window.cursor[1] : -1;

  const auto wid = window_registry_workspace_id(app.windows, os_window_id);
  if (!wid) return false;
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return poisoned_end(app, kWorkspaceLock);
  const model::WindowState* w = ws->window_by_id(*wid);
  if (w == nullptr) return false;

  std::vector<model::DockLeafRect> leaves;
  model::dock_leaf_walk(w->dock, dock, leaves);
  const std::vector<dock::HeaderEntry> entries = frame_header_entries(*w, dock);
  const bool moving = settings_scroll_step(app, *w);
  DockPass f{os_window_id, window, snapshot, *ws, *w, leaves, entries, area, px, py, false, false};
  pointer_guard(app, f);

  const kit::RoomFrame room_frame{os_window_id, *ws, *w, leaves, snapshot, app.ui_metrics, {px, py}, f.pointer_owned,
                                  app.frame_text != nullptr};
  if (!rooms_prepare(app, room_frame)) return false;
  const bool market_changed = market_store_has_changes(app, os_window_id);
  if (!body_pass(app, f, market_changed, overlay)) return false;
  draw_dock_marks(app, f, dock, *wid, overlay);
  return frame_follow_up(app, room_frame, moving);
}

}  // namespace korvid::ui::app

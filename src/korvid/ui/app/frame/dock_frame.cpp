#include "korvid/ui/app/frame/dock_frame.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/room_frames.h"
#include "korvid/ui/dock/header_draw.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/split_gaps.h"
#include "korvid/ui/dock/tooltip.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/runtime.h"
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

bool market_store_has_changes(App& app, uint64_t os_window_id) {
  auto market = app.handles.market_store->read();
  if (market.poisoned()) return false;
  std::vector<std::pair<const void*, uint64_t>>& seen = app.market_revisions_seen[os_window_id];
  bool changed = seen.size() != market->markets.size();
  size_t i = 0;
  for (const auto& [key, m] : market->markets) {
    const std::pair<const void*, uint64_t> now{&m, m.revision};
    if (i < seen.size()) {
      if (seen[i] != now) changed = true, seen[i] = now;
    } else {
      seen.push_back(now);
    }
    ++i;
  }
  seen.resize(i);
  return changed;
}

bool render_dock_frame(App& app, uint64_t os_window_id, const DockFrameWindow& window, render::DrawList& overlay) {
  // The rooms' steps that take the store locks themselves, before the frame holds any.
  for (const RoomFrameSteps& room : room_frame_steps())
    if (room.take) room.take(app, os_window_id);
  // 1. This frame's settings; nothing below reads the shared record.
  settings::Settings snapshot;
  {
    auto s = app.handles.settings->read();
    snapshot = s.poisoned() ? settings::settings_default() : settings::settings_clone(*s);
  }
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
  std::vector<dock::HeaderEntry> entries = dock::dock_header_entries(w->dock, dock, w->panels);
  std::erase_if(entries, [&](const dock::HeaderEntry& e) {
    const model::PanelState* p = model::panel_by_id(w->panels, e.panel_id);
    return p != nullptr && model::panel_kind_is_dialog(p->kind);
  });

  // The settings window's scroll eases towards its target (the first of this window's panels).
  bool moving = false;
  for (const auto& [id, p] : w->panels) {
    auto it = app.settings_windows.find(id);
    if (it == app.settings_windows.end()) continue;
    moving = settings_scroll_ease(it->second.scroll_current, it->second.scroll_target);
    break;
  }

  // The hover guard: a popup under the pointer takes it from the panels of this window.
  const float scale = window.scale > 0 ? window.scale : 1.0f;
  OverlayWindow ow;
  ow.w = window.physical_width / scale;
  ow.h = window.physical_height / scale;
  ow.is_main = window.is_main;
  ow.has_title_bar = window.has_title_bar;
  ow.focused = window.focused;
  ow.shown = window.shown;
  ow.dim_inactive = snapshot.interface.dim_inactive;
  ow.cursor[0] = window.cursor[0];
  ow.cursor[1] = window.cursor[1];
  const auto overlays = pointer_overlay_rects(app, app, app, app, app, *ws, os_window_id, ow, entries);
  const bool popups = !overlays.empty();
  const OverlayRect* owner = overlay_owner(overlays, px, py);
  if (owner != nullptr) {
    if (guard_log().should_log(spdlog::level::trace))
      guard_log().trace("pointer: overlay {} owns ({}, {})", overlay_kind_name(owner->kind), px, py);
    clear_window_hover(app, os_window_id, *w);
  }
  const bool pointer_owned = owner != nullptr;

  const render::UiMetrics& m = app.ui_metrics;
  const kit::RoomFrame room_frame{os_window_id, *ws, *w, leaves, snapshot, m, {px, py}, pointer_owned,
                                    app.frame_text != nullptr};
  for (const RoomFrameSteps& room : room_frame_steps())
    if (room.prepare) room.prepare(app, room_frame);
  {
    auto market = app.handles.market_store->read();
    if (market.poisoned()) return poisoned_end(app, kMarketLock);
    for (const RoomFrameSteps& room : room_frame_steps())
      if (room.prepare_market) room.prepare_market(app, room_frame, *market);
  }

  const bool market_changed = market_store_has_changes(app, os_window_id);
  {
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
    ctx.settings = &snapshot;
    ctx.workspace = &*ws;
    ctx.ui_metrics = &m;
    ctx.market_store = &*market;
    ctx.instrument_rows = rows ? &**rows : nullptr;
    ctx.pointer[0] = px;
    ctx.pointer[1] = py;
    ctx.pointer_owned = pointer_owned;
    ctx.page_rename_panel = app.notes_room.page_rename ? std::optional<uint64_t>(app.notes_room.page_rename->panel) : std::nullopt;
    if (app.context_menu && app.context_menu->os_window == os_window_id && !app.context_menu->rows.empty())
      ctx.popup_rect = context_menu_frame_rect(*app.context_menu, window.cursor[0], window.cursor[1]);
    panel_frame_bind(ctx, app);

    if (render::TextContext* text = lent.text()) {
      for (const model::DockLeafRect& leaf : leaves) {
        if (!leaf.visible) continue;
        const model::PanelState* p = model::panel_by_id(w->panels, leaf.panel_id);
        if (p == nullptr) continue;  // its rect stays empty
        const render::Rect r = dock::to_rect(leaf.rect);
        if (!model::panel_kind_is_dialog(p->kind)) {
          render::draw_panel_frame(lent.main(), r, p->header_hidden ? 0.0f : dock::kPanelHeaderHeight, 0, m.header_fill,
                                   m.panel_background, m.border);
        }
        panel_content_dispatch(*p, r, ctx, app.panel_views, lent.main(), *text, overlay, popups);
      }
      dock::HeaderTickEdit edit;
      const bool editing = app.tick_group_edit && app.tick_group_edit->os_window == os_window_id;
      if (editing) edit = {app.tick_group_edit->panel_id, app.tick_group_edit->digits};
      dock::HeaderDrawInput hin{&w->panels, &snapshot.connection, &m, px, py, editing ? &edit : nullptr};
      dock::draw_panel_headers(entries, hin, lent.main(), *text);

      // The tooltip of the first header button under a resting pointer.
      if (snapshot.interface.tooltips && !popups && px >= 0) {
        for (const dock::HeaderEntry& e : entries) {
          const dock::HeaderLayout l = dock::panel_header_layout(e, w->panels, m.font_size_small, text);
          if (auto tip = dock::header_button_tooltip(l, px, py)) {
            dock::draw_tooltip(*tip, px, area, m, overlay, *text);
            break;
          }
        }
      }
    }
  }

  render::DrawList& main = app.frame_draw_list;
  dock::dock_draw_split_gaps(w->dock, dock, m.background, main);

  // Drop zones of a drag whose target lies in this window.
  if (const dock::PanelDragState& d = app.panel_views.drag;
      d.active() && d.preview_zone != dock::kNoZone && d.preview_window == *wid) {
    if (frame_log().should_log(spdlog::level::debug)) {
      frame_log().debug("panel-drag frame window={} zone={} t={}", *wid, dock::dock_zone_name(d.preview_zone),
                        texts::now_unix_ms(*app.clock));
    }
    const render::Rect& r = d.preview_rect;
    dock::draw_drop_overlay({r.x, r.y, r.w, r.h}, d.preview_zone, m, main);
  }

  // The open tab list of a tab set of two or more.
  if (app.panel_views.panel_list_open && app.frame_text) {
    for (const dock::HeaderEntry& e : entries) {
      if (e.panel_id != *app.panel_views.panel_list_open) continue;
      if (e.tabs.size() >= 2) dock::dock_tab_list_draw(e, w->panels, m, px, py, overlay, *app.frame_text);
      break;
    }
  }

  // What the rooms keep moving by themselves (a heatmap following live data).
  kit::RoomFollowUp rooms;
  rooms.now_ms = texts::now_unix_ms(*app.clock);
  for (const RoomFrameSteps& room : room_frame_steps())
    if (room.animating) room.animating(app, room_frame, rooms);
  const bool live = rooms.drawing, easing = rooms.soon;
  const std::optional<uint64_t> due_ms = rooms.due_ms;
  const uint64_t now_ms = rooms.now_ms;
  // A focused entry field's caret keeps the window drawing.
  const bool caret = kit::caret_blink_take();
  app.dock_follow_up = App::DockFollowUp{};
  app.dock_follow_up.set = true;
  app.dock_follow_up.soon = moving || easing || caret;
  if (due_ms)
    app.dock_follow_up.due = app.clock->now() + std::chrono::milliseconds(*due_ms > now_ms ? *due_ms - now_ms : 0);
  return moving || live || caret;
}

}  // namespace korvid::ui::app

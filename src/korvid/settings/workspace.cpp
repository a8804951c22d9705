#include "korvid/settings/workspace.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

const RecordDesc<AccountRef>& record_desc(const AccountRef*) {
  static const RecordDesc<AccountRef> d("AccountRef", {
                                                          field("connection", &AccountRef::connection).required(),
                                                          field("account", &AccountRef::account).required(),
                                                      });
  return d;
}

const RecordDesc<PanelSettings>& record_desc(const PanelSettings*) {
  using R = PanelSettings;
  static const RecordDesc<R> d("PanelSettings",
                               {
                                   field("id", &R::id).required(),
                                   field("kind", &R::kind).required(),
                                   field("symbol", &R::symbol).required(),
                                   field("tick_group", &R::tick_group),
                                   field("header_hidden", &R::header_hidden),
                                   field("account", &R::account),
                                   field("dom_settings", &R::dom_settings),
                                   field("tape_settings", &R::tape_settings),
                                   field("chart_settings", &R::chart_settings),
                                   field("heatmap_settings", &R::heatmap_settings),
                                   field("bubble_dom_settings", &R::bubble_dom_settings),
                                   field("trading_settings", &R::trading_settings),
                                   field("notes_text", &R::notes_text).write_if([](const auto&) { return false; }),
                               });
  return d;
}

const RecordDesc<GeomSettings>& record_desc(const GeomSettings*) {
  using R = GeomSettings;
  static const RecordDesc<R> d("GeomSettings", {
                                                   field("x", &R::x).required(),
                                                   field("y", &R::y).required(),
                                                   field("width", &R::width).required(),
                                                   field("height", &R::height).required(),
                                                   field("maximized", &R::maximized),
                                               });
  return d;
}

const RecordDesc<WindowSettings>& record_desc(const WindowSettings*) {
  using R = WindowSettings;
  static const RecordDesc<R> d("WindowSettings",
                               {
                                   field("id", &R::id).required(),
                                   field("name", &R::name),
                                   field("symbol", &R::symbol),
                                   field("kind", &R::kind),
                                   field("geom", &R::geom),
                                   field("panels", &R::panels),
                                   field("content", &R::content),
                                   field("dock_tree", &R::dock_tree),
                                   field("popped_out", &R::popped_out).write_if([](const bool& b) { return b; }),
                                   field("popped_window_x", &R::popped_window_x),
                                   field("popped_window_y", &R::popped_window_y),
                                   field("popped_window_w", &R::popped_window_w),
                                   field("popped_window_h", &R::popped_window_h),
                               });
  return d;
}

const RecordDesc<WorkspaceLayoutSettings>& record_desc(const WorkspaceLayoutSettings*) {
  using R = WorkspaceLayoutSettings;
  static const RecordDesc<R> d("WorkspaceLayoutSettings",
                               {
                                   field("name", &R::name),
                                   field("active_window", &R::active_window).alias("active_layer"),
                                   field("windows", &R::windows).alias("layers"),
                               });
  return d;
}

}  // namespace korvid::settings

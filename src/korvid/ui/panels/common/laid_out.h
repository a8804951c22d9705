// What the input of a laid-out panel reads first: the content rectangle its last frame drew in,
// and its record under the settings and workspace read locks.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "korvid/ui/dock/state.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"

namespace korvid::ui::panels::common {

// f(content, settings, workspace, panel) with both read locks held; none when the panel was not
// laid out, is gone, or a lock is poisoned.
template <class F>
auto with_laid_out_panel(kit::UiContext& ui, uint64_t panel, F&& f)
    -> std::optional<std::invoke_result_t<F, const render::Rect&, const settings::Settings&, const model::Workspace&,
                                          const model::PanelState&>> {
  const auto& layouts = ui.dock_views().layouts;
  auto lay = layouts.find(panel);
  if (lay == layouts.end()) return std::nullopt;
  const render::Rect content = lay->second.content;
  kit::UiHandles& h = ui.shared_handles();
  auto s = h.settings->read();
  if (s.poisoned()) return std::nullopt;
  auto ws = h.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel);
  if (p == nullptr) return std::nullopt;
  return f(content, *s, *ws, *p);
}

// The panels of `kind` in the workspace window an OS window shows, in id order.
inline std::vector<uint64_t> panels_of_kind_in_window(kit::UiContext& ui, uint64_t os_window, model::PanelKind kind) {
  std::vector<uint64_t> out;
  auto wid = ui.window_lookup().workspace_window_of(os_window);
  if (!wid) return out;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return out;
  if (const model::WindowState* w = ws->window_by_id(*wid))
    for (const auto& [id, p] : w->panels)
      if (p.kind == kind) out.push_back(id);
  return out;
}

inline bool panel_is_chart(kit::UiContext& ui, uint64_t panel) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return false;
  const model::PanelState* p = model::workspace_panel(*ws, panel);
  return p != nullptr && p->kind == model::PanelKind::Chart;
}

}  // namespace korvid::ui::panels::common

/*
 * Connects the dock's panels to the code that draws their bodies. panel_content_dispatch works out
 * a panel's content rectangle, bundles it with the frame's context and draw targets, and calls the
 * body bound to the panel's kind. panel_frame_bind puts the app and the frame's times into that
 * context beforehand.
 */
#include "korvid/ui/app/frame/dock_dispatch.h"

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::app {

void panel_frame_bind(PanelFrameContext& ctx, App& app) {
  ctx.ui = &app;
  // Both clocks are read once here, so bodies drawn with this context agree on the time.
  ctx.now_unix_ms = texts::now_unix_ms(*app.clock);
  ctx.now = app.clock->now();
}

render::Rect panel_content_rect(const model::PanelState& panel, const render::Rect& leaf) {
  return dock::to_rect(dock::panel_content_rect(panel, {leaf.x, leaf.y, leaf.w, leaf.h}));
}

void panel_body_fill(const render::Rect& r, const render::UiMetrics& m, render::DrawList& list) {
  // The negated tests also turn away NaN sizes.
  if (!(r.w > 0) || !(r.h > 0)) return;
  float x = r.x, y = r.y, w = r.w, h = r.h;
  // Nothing is added when the rectangle lies wholly outside the list's clip.
  if (!render::clip_to_list(list, x, y, w, h)) return;
  list.rects.push_back(render::make_rect_instance(x, y, w, h, render::rgba_to_linear(m.panel_background)));
}

void panel_placeholder_body(const PanelBody& b) {
  const render::UiMetrics& m = *b.frame.ui_metrics;
  panel_body_fill(b.content, m, b.main);
  std::string name(model::panel_kind_name(b.panel.kind));
  if (name.empty()) name = model::panel_title(b.panel);  // dialogs: their window title
  const float size = m.font_size_normal;
  render::TextRun run = render::text_run_ink_centered(b.text, name, b.content, size, 0);
  run.color = m.text_muted;
  b.text.queues.main.push_back(std::move(run));
}

void panel_content_dispatch(App* app, const model::PanelState& panel, const render::Rect& leaf,
                            const PanelFrameContext& frame, dock::DockState& dock, render::DrawList& main,
                            render::TextContext& text, render::DrawList& overlay, bool popups) {
  // Checked before room_binding, which is looked up by kind; a value out of range draws nothing.
  if (static_cast<size_t>(panel.kind) >= model::PANEL_KIND_COUNT) return;  // no such kind
  const PanelBody body{panel, panel_content_rect(panel, leaf), frame, dock, main, text, overlay, popups};
  room_binding(panel.kind).body(app, body);
}

}  // namespace korvid::ui::app

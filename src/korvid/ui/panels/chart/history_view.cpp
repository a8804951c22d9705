/*
 * Lets the history pump ask about chart views and move them by panel id, without handling
 * ChartViews itself. chart_history_view_hooks wraps four helpers as callbacks; each looks its
 * panel up anew on every call, so a panel without a view yields an empty result or false.
 */
#include "korvid/ui/panels/chart/history_view.h"

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/panels/chart/views.h"

namespace korvid::ui::panels::chart {

namespace {

// Times of the first and last bar in view, unlike first_loaded_bar, which reads all_bars. An empty
// view gives nothing, since front and back need a bar.
std::optional<std::pair<uint64_t, uint64_t>> bars_span(const ChartViews& views, uint64_t panel) {
  const ChartViewState* v = views.find(panel);
  if (v == nullptr || v->model.bars.empty()) return std::nullopt;
  return std::pair<uint64_t, uint64_t>{v->model.bars.front().time, v->model.bars.back().time};
}

std::optional<uint64_t> first_loaded_bar(const ChartViews& views, uint64_t panel) {
  const ChartViewState* v = views.find(panel);
  if (v == nullptr || v->model.all_bars.empty()) return std::nullopt;
  return v->model.all_bars.front().time;
}

std::optional<std::pair<uint64_t, uint64_t>> visible_and_offset(const ChartViews& views, uint64_t panel,
                                                                const settings::ChartSettings& cs) {
  const ChartViewState* v = views.find(panel);
  if (v == nullptr) return std::nullopt;
  // A view that follows the newest bar reports offset 0, whatever offset it has stored.
  return std::pair<uint64_t, uint64_t>{chart_visible_count(*v, cs), v->follow ? 0 : v->offset};
}

// The one helper that takes the views as non-const. It passes the panel's chart settings along
// with the target time.
bool scroll_to_time(kit::UiContext& ui, ChartViews& views, uint64_t panel, uint64_t time_sec) {
  ChartViewState* v = views.find(panel);
  if (v == nullptr) return false;
  const kit::UiHandles& hs = ui.shared_handles();
  return chart_view_scroll_to_time(*v, kit::panel_chart_settings_locked(*hs.settings, *hs.workspace, panel),
                                   time_sec);
}

}  // namespace

// The callbacks hold `views` by reference, so it must outlive them. They fill ChartViewHooks by
// position, so their order has to match its members.
history::HistoryPumpState::ChartViewHooks chart_history_view_hooks(ChartViews& views) {
  return {[&views](kit::UiContext&, uint64_t panel) { return bars_span(views, panel); },
          [&views](kit::UiContext&, uint64_t panel) { return first_loaded_bar(views, panel); },
          [&views](kit::UiContext&, uint64_t panel, const settings::ChartSettings& cs) {
            return visible_and_offset(views, panel, cs);
          },
          [&views](kit::UiContext& ui, uint64_t panel, uint64_t time_sec) {
            return scroll_to_time(ui, views, panel, time_sec);
          }};
}

}  // namespace korvid::ui::panels::chart

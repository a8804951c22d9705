#include "korvid/ui/app/frame/model_dump.h"

#include "korvid/core/history_container.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/settings_files_dump.h"

namespace korvid::ui::app {

namespace {
std::pair<uint64_t, uint64_t> store_stats(const std::filesystem::path& root, std::string_view venue,
                                          std::string_view symbol) {
  core::StoreStats s = core::history_store_stats(root, venue, symbol);
  return {s.blocks, s.unreadable};
}
// A chart panel's view as the dump reads it: its counters, and its bars checked against the
// footprint cells it holds. A panel without a view keeps the dump's defaults.
void chart_view_dump(const panels::chart::ChartViews& views, PanelDump& panel, std::vector<InvariantViolation>& out) {
  const panels::chart::ChartViewState* v = views.find(panel.id);
  if (v == nullptr) return;
  const panels::chart::ChartModel& m = v->model;
  panel.interval = m.interval;
  panel.interval_label = interval_label(m.interval);
  panel.visible = panel.columns = m.visible_slots;
  panel.offset = v->offset;
  panel.future = v->future;
  panel.candles_total = m.total;
  std::vector<ChartCandle> candles;
  candles.reserve(m.bars.size());
  for (const core::Bar& b : m.bars) candles.push_back({b.time, b.open, b.high, b.low, b.close, b.volume});
  std::vector<std::vector<uint64_t>> cells(m.footprint_columns.size());
  for (size_t i = 0; i < cells.size(); ++i)
    for (const core::FootprintCell& c : m.footprint_columns[i].cells) cells[i].push_back(c.price);
  model_dump_check_bars({candles, cells, m.tick, m.footprint_scale}, panel, out);
}

}  // namespace

uint8_t panel_venue_locked(kit::UiContext& ui, uint64_t panel_id) {
  const kit::UiHandles& h = ui.shared_handles();
  return kit::panel_account_venue_locked(*h.settings, *h.workspace, panel_id);
}

Result<std::filesystem::path> write_model_dump(kit::UiContext& ui, const panels::chart::ChartViews& charts, NoticeState& notices,
                                               const std::map<uint64_t, A11ySurfaceSnapshot>& surfaces) {
  DumpGathering g;
  g.config_path = ui.config_directory();
  g.now_ms = unix_millis(ui.time_source().system_now());
  g.venue_of = [&ui](uint64_t id) { return panel_venue_locked(ui, id); };
  g.stats = store_stats;
  for (const auto& [os, snap] : surfaces) g.accessibility.push_back(snap);
  g.chart_view = [&charts](PanelDump& p, std::vector<InvariantViolation>& out) { chart_view_dump(charts, p, out); };
  auto written = model_dump_gather_and_write(*ui.shared_handles().workspace, g);
  if (!written) return written.error();
  TimedNotice n;
  n.deadline_ms = written->notice.deadline_ms;
  n.title = std::move(written->notice.title);
  n.first = std::move(written->notice.table_lines);
  n.second = std::move(written->notice.note_lines);
  notices.notice = std::move(n);
  return std::move(written->file);
}

}  // namespace korvid::ui::app

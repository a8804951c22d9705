/*
 * Collects the inputs of a model dump from the UI context, hands them to the gatherer that writes
 * the file, and turns the result into the timed notice. Venue lookup and store statistics go in as
 * callbacks rather than as values. The notice state changes only after a successful write.
 */
#include "korvid/ui/app/frame/model_dump.h"

#include "korvid/core/history_container.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/settings_files_dump.h"

namespace korvid::ui::app {

namespace {
std::pair<uint64_t, uint64_t> store_stats(const std::filesystem::path& root, std::string_view venue,
                                          std::string_view symbol) {
  core::StoreStats s = core::history_store_stats(root, venue, symbol);
  return {s.blocks, s.unreadable};
}
}  // namespace

uint8_t panel_venue_locked(kit::UiContext& ui, uint64_t panel_id) {
  const kit::UiHandles& h = ui.shared_handles();
  return kit::panel_venue_locked(*h.settings, *h.workspace, *h.market_store, panel_id);
}

Result<std::filesystem::path> write_model_dump(kit::UiContext& ui, const PanelViewDump& view_dump, NoticeState& notices,
                                               const std::map<uint64_t, A11ySurfaceSnapshot>& surfaces) {
  DumpGathering g;
  g.config_path = ui.config_directory();
  g.now_ms = unix_millis(ui.time_source().system_now());
  // Holds `ui` by reference, which is valid because `g` is a local of this call.
  g.venue_of = [&ui](uint64_t id) { return panel_venue_locked(ui, id); };
  g.stats = store_stats;
  // The window keys are dropped; the snapshots keep the map's ascending key order.
  for (const auto& [os, snap] : surfaces) g.accessibility.push_back(snap);
  g.chart_view = view_dump;
  auto written = model_dump_gather_and_write(*ui.shared_handles().workspace, g);
  // A failed write leaves the notice already on the card in place.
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

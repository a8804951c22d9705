/*
 * Applies small edits to a bubble-DOM panel's settings record in the shared workspace and then
 * saves it to storage. The callers pass a lambda to bubble_settings_edit, which copies the global
 * values under the settings lock, releases it, and runs the lambda under the workspace write lock.
 * The two locks are never held together here, and both are free again before a save is called.
 * Working volumes take a second path as well: they write the global section and save the settings
 * before touching the panel's record.
 */
#include "korvid/ui/panels/bubble/edits.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/panels/bubble/bubble_support.h"
#include "korvid/ui/trade_entry/work_volume.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/settings/loader.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::bubble {

namespace {

spdlog::logger& input_log() { return log::get("korvid::ui::render::app::input::bubble_dom_input"); }

// Null when the window or the panel is gone. With a non-zero window id the search stays in that
// window, so a panel that has moved elsewhere is not found. The result points into `ws`, so use it
// only while the lock on the workspace is held.
model::PanelState* find_panel(model::Workspace& ws, uint64_t window_id, uint64_t panel_id) {
  if (window_id == 0) return model::workspace_panel(ws, panel_id);
  model::WindowState* w = ws.window_by_id(window_id);
  return w ? model::panel_by_id(w->panels, panel_id) : nullptr;
}

void set_shares(settings::BubbleDomSettings& b, const ZoneShares& z) {
  b.footprint_share = z.footprint;
  b.ladder_share = z.ladder;
  b.prints_share = z.prints;
  b.price_share = z.price;
}

}  // namespace

// True means the edit was made in memory, not that it reached storage. `edit` runs under the
// workspace write lock, so it must not take that lock itself.
bool bubble_settings_edit(UiContext& ui, uint64_t window_id, uint64_t panel_id,
                          const std::function<void(settings::BubbleDomSettings&)>& edit, std::string_view save_what) {
  // Copied before the workspace is locked, whether or not it is needed, so that the settings lock
  // is not taken inside the workspace lock.
  settings::BubbleDomPanelSettings global;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) return false;
    global = {s->bubble_dom, model::theme_panel_style(s->theme)};
  }
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return false;
    model::PanelState* p = find_panel(*ws, window_id, panel_id);
    // Checked under the write lock because the caller's ids come from an earlier moment: the panel
    // may have closed since.
    if (p == nullptr || p->kind != model::PanelKind::BubbleDom) return false;
    // The edit works on a copy that is stored once it returns. A panel without its own record gets
    // the whole global record plus the change, not just the changed field.
    settings::BubbleDomPanelSettings r = p->bubble_dom_settings ? *p->bubble_dom_settings : std::move(global);
    edit(r.bubble_dom);
    p->bubble_dom_settings = std::move(r);
  }
  // A failed save is logged and the edit stays in force; callers still get true.
  if (Status st = ui.save_workspace(); !st) input_log().warn("{}: {}", save_what, st.error().message);
  return true;
}

void bubble_zone_reset_1(UiContext& ui, uint64_t window_id, uint64_t panel_id) {
  bubble_settings_edit(ui, window_id, panel_id, [](settings::BubbleDomSettings& b) { set_shares(b, ZoneShares{}); });
}

void bubble_zone_reset_2(UiContext& ui, uint64_t window_id, uint64_t panel_id) {
  bubble_settings_edit(ui, window_id, panel_id, [](settings::BubbleDomSettings& b) { b.footprint_col_px = 0; });
}

void bubble_zone_reset_3(UiContext& ui, uint64_t window_id, uint64_t panel_id) {
  bubble_settings_edit(ui, window_id, panel_id, [](settings::BubbleDomSettings& b) { b.footer_h = 0; });
}

void bubble_profit_display_set(UiContext& ui, uint64_t window_id, uint64_t panel_id, uint8_t mode) {
  // The clamp keeps the cast within the three modes: 7 becomes 2, percent.
  const auto v = static_cast<settings::ProfitDisplay>(std::min<uint8_t>(mode, 2));
  bubble_settings_edit(ui, window_id, panel_id, [v](settings::BubbleDomSettings& b) { b.profit_display = v; });
}

// The new value is the opposite of `e`, the effective settings the caller passes, and not of the
// stored record. Two calls with the same `e` therefore set the same value twice instead of
// flipping back.
bool bubble_zone_toggle(UiContext& ui, uint64_t window_id, uint64_t panel_id, const settings::BubbleDomSettings& e,
                        uint8_t zone) {
  if (zone == 0) {
    const bool v = !e.collapse_footprint;
    return bubble_settings_edit(ui, window_id, panel_id, [v](settings::BubbleDomSettings& b) { b.collapse_footprint = v; });
  }
  if (zone == 1) {
    const bool v = !e.collapse_prints;
    return bubble_settings_edit(ui, window_id, panel_id, [v](settings::BubbleDomSettings& b) { b.collapse_prints = v; });
  }
  return false;
}

void bubble_zone_menu_apply(UiContext& ui, uint64_t panel_id) {
  using settings::ClusterVisibility;
  bubble_settings_edit(
      ui, 0, panel_id,
      [](settings::BubbleDomSettings& b) {
        // The value before hiding is not remembered: anything but Never becomes Never, and the
        // next call gives Auto.
        b.show_clusters = b.show_clusters == ClusterVisibility::Never ? ClusterVisibility::Auto : ClusterVisibility::Never;
      },
      "bubble clusters toggle save");
}

void bubble_share_nudge(UiContext& ui, uint64_t window_id, uint64_t panel_id, float delta, bool shift, bool narrow) {
  bubble_settings_edit(ui, window_id, panel_id, [&](settings::BubbleDomSettings& b) {
    // The step is worked out from the stored shares under the lock, so quick repeated keys add up.
    // The price share is not written back and keeps its value.
    const ZoneShares z = bubble_zone_step(shift ? 1 : 0, narrow, delta, b);
    b.footprint_share = z.footprint;
    b.prints_share = z.prints;
    b.ladder_share = z.ladder;
  });
}

void bubble_dom_volume_edit(UiContext& ui, uint64_t panel_id, uint64_t window_id, settings::VolumeChoiceUnit unit,
                            uint8_t entry) {
  auto panel = bubble_dom_panel_state(ui, panel_id);
  if (!panel) return;
  const std::string symbol = panel->symbol;
  // Volumes are kept by instrument, so a blank symbol has no key and both maps stay as they are.
  // The trim serves this test alone; the key is the symbol as it stands.
  const bool keyed = !utf8::trim(symbol).empty();
  // There are five entries, 0 to 4, so an entry of 9 is stored as 4.
  const settings::VolumeChoice choice{unit, std::min<uint8_t>(entry, 4)};
  {
    auto s = ui.shared_handles().settings->write();
    if (s.poisoned()) return;
    if (keyed) s->bubble_dom.volume_choices[symbol] = choice;
  }
  if (Status st = ui.save_settings(); !st) input_log().warn("bubble-dom: volume save failed: {}", st.error().message);
  // A panel with its own record would otherwise keep its old choice there. One without a record is
  // not given one for a volume change.
  if (panel->bubble_dom_settings) {
    bubble_settings_edit(ui, window_id, panel_id, [&](settings::BubbleDomSettings& b) {
      if (keyed) b.volume_choices[symbol] = choice;
    });
  }
}

void bubble_dom_volume_step(UiContext& ui, uint64_t panel_id, uint64_t window_id) {
  auto panel = bubble_dom_panel_state(ui, panel_id);
  if (!panel) return;
  // Declared outside the block so that the read lock ends before bubble_dom_volume_edit takes the
  // write lock on the same settings; holding both would block this thread on itself.
  settings::VolumeChoice c;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) return;
    c = trade_entry::bubble_volume_choice(bubble_effective_settings(*panel, *s).bubble_dom, panel->symbol);
  }
  const auto other = c.unit == settings::VolumeChoiceUnit::Lots ? settings::VolumeChoiceUnit::Notional
                                                                 : settings::VolumeChoiceUnit::Lots;
  bubble_dom_volume_edit(ui, panel_id, window_id, other, c.slot);
}

void bubble_zone_edit_commit(UiContext& ui, uint64_t panel_id) {
  bubble_settings_edit(
      ui, 0, panel_id, [](settings::BubbleDomSettings& b) { settings::bubble_dom_order_preset_next(b); },
      "save_workspace after order preset");
}

void bubble_dom_order_profile_save(UiContext& ui, uint64_t panel_id) {
  // Filled by the lambda, so it has a value to log only when the edit ran.
  std::string saved;
  if (!bubble_settings_edit(
          ui, 0, panel_id, [&](settings::BubbleDomSettings& b) { saved = settings::order_profile_from_current(b); },
          "save_workspace after order profile"))
    return;
  input_log().info("panel {}: профиль заявок сохранён: {}", panel_id, saved);
}

void bubble_dom_order_profile_edit(UiContext& ui, uint64_t panel_id) {
  settings::OrderProfileCycle cycled;
  if (!bubble_settings_edit(
          ui, 0, panel_id, [&](settings::BubbleDomSettings& b) { cycled = settings::cycle_order_profile(b); },
          "save_workspace after order profile"))
    return;
  // The name is logged for Applied alone; other outcomes print "нет".
  const bool applied = cycled.outcome == settings::OrderProfileCycle::Outcome::Applied;
  input_log().info("panel {}: профиль заявок -> {}", panel_id, applied ? cycled.name : std::string("нет"));
}

}  // namespace korvid::ui::panels::bubble

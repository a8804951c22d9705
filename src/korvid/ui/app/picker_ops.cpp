/*
 * Runs the two picker dialogs that give a panel its instrument and its account. Opening one
 * gathers rows from the settings and connection data, then either adds a dialog window or points
 * the open one at the new target. Clicks, keys and wheel steps edit a state object held in the
 * App, and applying a choice writes the workspace, syncs the subscriptions where needed and closes
 * the picker. Closing resets that state, so ids and choices needed later are copied out first.
 * Pruning of stale dialog states comes before the state is used.
 */
#include "korvid/ui/app/picker_ops.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/connections_dialog.h"
#include "korvid/ui/app/connections_ops.h"
#include "korvid/ui/app/lookups.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/app/subscriptions.h"
#include "korvid/ui/app/workspace_queries.h"
#include "korvid/ui/panels/account_picker/picker.h"
#include "korvid/ui/panels/connections/instrument_picker_hit.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

namespace {

using model::InstrumentPickerState;
using model::InstrumentPickerTarget;

spdlog::logger& ip_log() { return log::get("korvid::ui::render::app::instrument_picker_ops"); }
spdlog::logger& ip_click_log() { return log::get("korvid::ui::render::app::instrument_picker_click"); }
spdlog::logger& ap_log() { return log::get("korvid::ui::render::app::account_picker_ops"); }

// Covers the codes below 32, DEL and 128 to 159; they reach the search field from keys that carry
// no printable text.
bool is_control_char(uint32_t c) { return c < 32 || (c >= 127 && c <= 159); }

std::string scope_text(std::pair<bool, uint64_t> s) { return s.first ? fmt::format("Session({})", s.second) : "Any"; }

settings::ConnectionsSettings connections_copy(App& app) {
  auto s = app.handles.settings->read();
  // With the settings lock poisoned the callers carry on with a blank value, so a picker can still
  // open.
  return s.poisoned() ? settings::ConnectionsSettings{{}, 0, false} : s->connection;
}

// The result alone can't tell a missing panel from one without an account, so `found` reports the
// difference. A poisoned lock leaves `found` untouched, which is why callers start it at false.
std::optional<settings::AccountRef> panel_account(App& app, uint64_t panel_id, bool* found = nullptr) {
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (found) *found = p != nullptr;
  return p ? p->account : std::nullopt;
}

// Callers only compare this with the last value seen. Missing rows and a poisoned lock both read
// as 0.
uint64_t rows_revision(App& app) {
  if (!app.handles.instrument_rows) return 0;
  auto r = app.handles.instrument_rows->read();
  return r.poisoned() ? 0 : r->rows_revision;
}

struct PickerInputs {
  model::PickerRows rows;
  std::optional<settings::AccountRef> source;
  std::vector<model::PickerSourceRow> sources;
};

// Gathers everything a picker shows for one target. Each lock is taken and released on its own, so
// the parts may come from slightly different moments.
PickerInputs picker_inputs(App& app, const InstrumentPickerTarget& t) {
  PickerInputs in;
  in.rows = model::instrument_picker_collect_rows(app.handles.instrument_rows, app.handles.instrument_index);
  const settings::ConnectionsSettings c = connections_copy(app);
  const bool create = t.kind == InstrumentPickerTarget::Kind::New;
  bool found = false;
  std::optional<settings::AccountRef> account;
  if (create) {
    // A new market panel trades on the account of the market panel the user works in, as the
    // trading module takes it; the active connection only without one. The active connection
    // is never the demo, so a demo session would otherwise get the exchange's account.
    std::optional<uint64_t> source;
    {
      auto ws = app.handles.workspace->read();
      if (!ws.poisoned()) source = model::active_market_panel(*ws);
    }
    // The workspace was unlocked in between, so the panel may be gone by now; `found` then stays
    // false, as if there had been no source panel.
    if (source) account = panel_account(app, *source, &found);
  } else {
    account = panel_account(app, t.panel_id, &found);
  }
  // The second argument is true only in create mode with no market panel to copy from. For an
  // existing panel it is false even if the panel has vanished, and `found` carries that instead.
  in.source = model::instrument_picker_source_connection(c, create && !found, found, account);
  if (app.handles.instrument_rows) {
    auto r = app.handles.instrument_rows->read();
    if (!r.poisoned()) in.sources = model::instrument_picker_source_rows(*r, c, in.source);
  }
  return in;
}

// Pruning can drop the state, so it has to come before the state is tested. A true result means
// that the state exists and belongs to the picker in this window; the input handlers dereference
// it on that ground.
bool picker_in_window(App& app, uint64_t os_window) {
  dialog_states_prune(app);
  if (!app.instrument_picker_state) return false;
  auto p = instrument_picker_panel_in_window(app, os_window);
  return p && *p == app.instrument_picker_panel;
}

std::optional<std::pair<uint64_t, uint64_t>> find_picker(App& app) {
  return dialog_window_find(app, model::PanelKind::InstrumentPicker, ip_log(),
                            "instrument picker window not looked up: workspace lock poisoned");
}

// The state is built in a local and handed to the App only once the window exists. If the window
// can't be added, the App's picker fields stay as they were.
void open_window(App& app, const InstrumentPickerTarget& t, const std::optional<std::string>& symbol) {
  PickerInputs in = picker_inputs(app, t);
  InstrumentPickerState s;
  s.rows = std::move(in.rows);
  s.source = in.source;
  s.sources = std::move(in.sources);
  s.target = t;
  // The check settles the selection for the rows at hand; the panel's own symbol is then
  // preselected on top, so the order matters.
  model::instrument_picker_check_selection(s);
  if (symbol) model::instrument_picker_preselect(s, *symbol);
  auto id = dialog_window_add(app, instrument_picker_title(t), model::PanelKind::InstrumentPicker, ip_log(),
                              "instrument picker not opened: workspace lock poisoned");
  if (!id) return;
  // instrument_picker_tick compares against this, so the new window is not refreshed until the
  // rows change again.
  app.instrument_rows_seen = rows_revision(app);
  ip_log().info("instrument picker: window opened for {}, {} rows", model::instrument_picker_target_text(t),
                s.rows.rows.size());
  // State, panel id and dialog record describe one window and are set together; picker_in_window
  // relies on the first two agreeing.
  app.instrument_picker_state = std::move(s);
  app.instrument_picker_panel = *id;
  app.instrument_picker = DialogState{*id, std::nullopt};
  request_redraw_all_windows(app);
}

bool retarget(App& app, uint64_t picker_panel, const InstrumentPickerTarget& t) {
  PickerInputs in = picker_inputs(app, t);
  // An open window may have no state, or the state may belong to another panel; there is nothing
  // to retarget then.
  if (!app.instrument_picker_state || app.instrument_picker_panel != picker_panel) return false;
  auto& s = *app.instrument_picker_state;
  // Opening the picker again for the same target only brings in fresh rows and sources. The source
  // just computed is not used, so one picked by the user is not replaced by the panel's own.
  if (s.target == t) {
    model::instrument_picker_refresh(s, std::move(in.rows), std::move(in.sources));
    app.instrument_rows_seen = rows_revision(app);
    return true;
  }
  // For a new target the search text and the sort order carry over. Selection, filter, scroll
  // position and the open source list start from their defaults, as they belonged to the old
  // target.
  InstrumentPickerState next;
  next.source = in.source;
  next.rows = std::move(in.rows);
  next.sources = std::move(in.sources);
  next.target = t;
  next.search = s.search;
  next.ascending = s.ascending;
  next.sort_column = s.sort_column;
  model::instrument_picker_check_selection(next);
  s = std::move(next);
  app.instrument_rows_seen = rows_revision(app);
  if (auto found = find_picker(app)) dialog_window_rename(app, found->first, instrument_picker_title(t));
  return true;
}

}  // namespace

std::string instrument_picker_title(const InstrumentPickerTarget& t) {
  if (t.kind == InstrumentPickerTarget::Kind::Panel) return "Выбор инструмента";
  // Indexed by the PanelKind value that create mode stores in `new_kind`, so this order has to
  // follow the enum. A value of 2 gives "Выбор: Chart"; from 6 on, the name is left empty.
  static const char* const names[] = {"DOM", "Tape", "Chart", "Heatmap", "Bubble DOM", "Трейдер"};
  return fmt::format("Выбор: {}", t.new_kind < 6 ? names[t.new_kind] : "");
}

bool panel_has_instrument(App& app, uint64_t panel_id) {
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return false;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  // True for a market panel even while its symbol is empty, where panel_instrument_symbol gives
  // nothing. The instrument picker needs this looser test to give such a panel its first symbol.
  return p && model::panel_kind_is_market(p->kind);
}

std::optional<std::string> panel_instrument_symbol(App& app, uint64_t panel_id) {
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (!p || !model::panel_kind_is_market(p->kind) || p->symbol.empty()) return std::nullopt;
  return p->symbol;
}

std::optional<uint64_t> instrument_picker_panel_in_window(App& app, uint64_t os_window) {
  return dialog_panel_in_window(app, os_window, model::PanelKind::InstrumentPicker);
}

void instrument_picker_open_for_panel(App& app, uint64_t panel_id) {
  dialog_states_prune(app);
  if (!panel_has_instrument(app, panel_id)) {
    ip_log().warn("instrument picker: panel {} takes no instrument", panel_id);
    return;
  }
  // Asks the adapters for fresh rows without waiting. The picker opens with the rows at hand, and
  // instrument_picker_tick brings in later ones; a failed send is only logged.
  if (app.handles.adapter_commands) {
    if (Status st = app.handles.adapter_commands->try_send(
            {adapters::CommandTarget::any(), adapters::BridgeRefreshInstrumentRows{}});
        !st)
      ip_log().warn("instrument picker: RefreshInstrumentRows failed: {}", st.error().message);
  }
  const std::string symbol = panel_instrument_symbol(app, panel_id).value_or("");
  const InstrumentPickerTarget t{InstrumentPickerTarget::Kind::Panel, panel_id, 0};
  auto found = find_picker(app);
  if (!found) {
    open_window(app, t, symbol);
    return;
  }
  // The preselection follows the retarget, which sets up the selection itself and would otherwise
  // override it. It is skipped if the retarget found no state of its own.
  if (retarget(app, found->second, t) && app.instrument_picker_state)
    model::instrument_picker_preselect(*app.instrument_picker_state, symbol);
  dialog_window_raise(app, found->first);
  ip_log().info("instrument picker: raised for panel {} ({})", panel_id, symbol);
}

void instrument_picker_open_create(App& app, model::PanelKind kind) {
  dialog_states_prune(app);
  // Only market kinds carry an instrument; for the others there would be nothing to choose before
  // creating the panel.
  if (!model::panel_kind_is_market(kind)) {
    ip_log().warn("new panel: {} has no symbol, use the Window list", panel_kind_log_name(kind));
    return;
  }
  if (app.handles.adapter_commands) {
    if (Status st = app.handles.adapter_commands->try_send(
            {adapters::CommandTarget::any(), adapters::BridgeRefreshInstrumentRows{}});
        !st)
      ip_log().warn("instrument picker: RefreshInstrumentRows failed: {}", st.error().message);
  }
  // In create mode the panel id is a mere filler 0; the kind byte names what apply_choice will
  // create.
  const InstrumentPickerTarget t{InstrumentPickerTarget::Kind::New, 0, static_cast<uint8_t>(kind)};
  auto found = find_picker(app);
  if (!found) {
    open_window(app, t, std::nullopt);
    return;
  }
  // No symbol is preselected here, since there is no panel yet to take one from.
  if (retarget(app, found->second, t)) dialog_window_raise(app, found->first);
  ip_log().info("instrument picker: create mode for {}", panel_kind_log_name(kind));
}

bool instrument_picker_tick(App& app) {
  dialog_states_prune(app);
  if (!app.instrument_picker_state) return false;
  // Read before the rows are collected. If they change in between, the stored revision is already
  // out of date and the next tick refreshes once more, so no change is lost.
  const uint64_t rev = rows_revision(app);
  if (rev == app.instrument_rows_seen) return false;
  PickerInputs in = picker_inputs(app, app.instrument_picker_state->target);
  model::instrument_picker_refresh(*app.instrument_picker_state, std::move(in.rows), std::move(in.sources));
  app.instrument_rows_seen = rev;
  request_redraw_all_windows(app);
  return true;
}

void instrument_picker_close(App& app, uint64_t panel_id) {
  auto found = find_picker(app);
  // Either no picker window exists or the id belongs to another panel. The leftover state is
  // dropped and no window is closed.
  if (!found || found->second != panel_id) {
    app.instrument_picker_state.reset();
    app.instrument_picker.reset();
    return;
  }
  // If the close fails the state stays, so the window that is still open keeps working.
  if (!dialog_window_close(app, found->first, panel_id, ip_log(),
                           "instrument picker {} not closed: workspace lock poisoned", "instrument picker close"))
    return;
  if (app.instrument_picker_panel == panel_id) {
    app.instrument_picker_state.reset();
    app.instrument_picker.reset();
  }
  ip_log().info("instrument picker: window closed");
}

void instrument_picker_apply_choice(App& app) {
  if (!app.instrument_picker_state) return;
  // Copied because instrument_picker_close resets the state, and `s` below is a reference into it.
  // After each close only the copies may be used.
  const uint64_t q = app.instrument_picker_panel;
  const InstrumentPickerState& s = *app.instrument_picker_state;
  if (!s.selected) {
    ip_log().info("instrument picker: nothing selected");
    return;
  }
  const std::string symbol = *s.selected;
  // Checked against the connections as they are now, since the chosen source may have been removed
  // while the picker was open. The result may be empty.
  const auto account = model::account_ref_validate(connections_copy(app), s.source);
  if (s.target.kind == InstrumentPickerTarget::Kind::New) {
    const auto kind = static_cast<model::PanelKind>(s.target.new_kind);
    // The kind, symbol and account passed on are all copies, so nothing depends on the picker's
    // state while the panel is created.
    new_panel(app, kind, symbol, account);
    instrument_picker_close(app, q);
    request_redraw_all_windows(app);
    return;
  }
  const uint64_t p = s.target.panel_id;
  std::optional<settings::AccountRef> current;
  bool present = false;
  {
    auto ws = app.handles.workspace->read();
    const model::PanelState* panel = ws.poisoned() ? nullptr : model::workspace_panel(*ws, p);
    if (panel) current = panel->account;
    present = panel != nullptr;
  }
  // A target closed in the meantime ends the picker without applying anything; there is no panel
  // left to retry on.
  if (!present) {
    ip_log().warn("instrument picker: target panel {} is gone", p);
    instrument_picker_close(app, q);
    return;
  }
  // The old symbol and scope are read before any write, as they decide what changed and fill the
  // log line at the end.
  const std::string old = panel_instrument_symbol(app, p).value_or("");
  const auto scope_before = workspace_panel_with_lock(app, p);
  const bool account_changed = account ? current != account : current.has_value();
  const bool symbol_changed = old != symbol;
  if (symbol_changed) {
    // Taken before the workspace write lock, which is then held without the settings lock. A
    // poisoned lock falls back to the default settings, so the choice can still be applied.
    settings::Settings copy = [&] {
      auto g = app.handles.settings->read();
      return g.poisoned() ? settings::settings_default() : settings::settings_clone(*g);
    }();
    enum class Written { Yes, Poisoned, NotMarket };
    // The lambda's return releases the write lock, so the logging and later steps run without it.
    // On both failures the picker stays open and the account is left alone.
    const Written w = [&] {
      auto ws = app.handles.workspace->write();
      if (ws.poisoned()) return Written::Poisoned;
      model::PanelState* panel = model::workspace_panel(*ws, p);
      if (!panel || !model::panel_kind_is_market(panel->kind)) return Written::NotMarket;
      // A panel with its own bubble DOM settings uses their link group; otherwise the global
      // section's applies.
      const settings::BubbleDomSettings& b =
          panel->bubble_dom_settings ? panel->bubble_dom_settings->bubble_dom : copy.bubble_dom;
      // Group numbers are capped at 8, so a stored 12 is treated as 8.
      const uint8_t group = std::min<uint8_t>(b.link_group, 8);
      const auto linked = apply_instrument_to_panels(*ws, copy, p, group);
      panel->symbol = symbol;
      // The linked panels come as ids and are looked up again one by one. Those that are gone or
      // aren't market panels are skipped, and the rest take the same symbol as the target.
      for (uint64_t id : linked)
        if (model::PanelState* o = model::workspace_panel(*ws, id); o && model::panel_kind_is_market(o->kind))
          o->symbol = symbol;
      return Written::Yes;
    }();
    if (w == Written::Poisoned) {
      ip_log().warn("instrument picker: choice not applied, workspace lock poisoned");
      return;
    }
    if (w == Written::NotMarket) {
      ip_log().warn("instrument picker: panel {} does not take an instrument", p);
      return;
    }
  }
  if (symbol_changed || account_changed) {
    // Without a valid account the panel keeps the one it has. Linked panels get only the symbol;
    // the account is written to the target alone.
    if (account) {
      auto ws = app.handles.workspace->write();
      if (ws.poisoned()) {
        ip_log().warn("instrument picker: account not applied, workspace lock poisoned");
        return;
      }
      if (model::PanelState* panel = model::workspace_panel(*ws, p)) panel->account = account;
    }
    const auto scope_after = workspace_panel_with_lock(app, p);
    // Runs once, after both symbol and account are in place and with the write lock released, so
    // that the feeds are worked out from the final state.
    sync_subscriptions(app);
    ip_log().info("instrument picker: panel {} {} -> {} ({} -> {})", p, old, symbol, scope_text(scope_before),
                  scope_text(scope_after));
  }
  instrument_picker_close(app, q);
  request_redraw_all_windows(app);
}

bool instrument_picker_key_input(App& app, const KeyEvent& e, uint64_t os_window) {
  if (!picker_in_window(app, os_window)) return false;
  auto& s = *app.instrument_picker_state;
  switch (e.named) {
    case NamedKey::Escape:
      // With the source list open, Escape closes just the list and a later Escape closes the
      // picker. While the guard holds, the key is swallowed without effect in both cases.
      if (s.source_list_open) {
        if (!escape_guarded(app)) s.source_list_open = false;
        return true;
      }
      if (escape_guarded(app)) return true;
      instrument_picker_close(app, app.instrument_picker_panel);
      // Armed after the close, so that an Escape arriving right behind this one is held back by
      // escape_guarded instead of closing something else.
      escape_guard_arm(app);
      return true;
    case NamedKey::Enter: instrument_picker_apply_choice(app); return true;
    case NamedKey::Backspace: model::instrument_picker_backspace(s); return true;
    case NamedKey::Other:
      // The arrows have no named key of their own and are told apart by their code. Other such
      // keys are refused, so that further handlers can have them.
      if (e.code == "ArrowDown" || e.code == "ArrowUp") {
        model::instrument_picker_move_selection(s, e.code == "ArrowDown" ? 1 : -1);
        return true;
      }
      return false;
    case NamedKey::None: break;
    default: return false;
  }
  // The typed text is preferred; the logical key stands in when the event carries none.
  const std::string& text = e.typed.empty() ? e.logical : e.typed;
  for (size_t pos = 0; pos < text.size();) {
    // A successful decode moves `pos` past the character, which is what advances the loop. On a
    // bad sequence one byte is skipped and decoding goes on from the next.
    const auto c = utf8::decode(text, pos);
    if (!c) {
      ++pos;
      continue;
    }
    if (is_control_char(static_cast<uint32_t>(*c))) continue;
    // The text passes through a temporary field for each character, so the shared field code
    // applies the length limit.
    texts::TextField f{.text = s.search.text, .char_limit = s.search.limit};
    texts::text_field_push_char(f, *c);
    s.search.text = std::move(f.text);
  }
  // The list may now be shorter, so scrolling starts again from the top.
  s.first_row = 0;
  return true;
}

bool instrument_picker_click(App& app, uint64_t os_window, const render::Rect& panel, float px, float py) {
  if (!picker_in_window(app, os_window)) return false;
  const bool dbl = dialog_double_click(app);
  auto& s = *app.instrument_picker_state;
  using K = panels::InstrumentPickerHit::Kind;
  const panels::InstrumentPickerHit hit = panels::instrument_picker_hit(panels::dialog_layout(panel), px, py, s);
  // While the source list is open it takes every click, including those outside the dialog. A
  // click on the account box or beside the list closes it; an entry index past the end does
  // nothing.
  if (s.source_list_open) {
    ip_click_log().info("instrument picker: source list click {}", panels::instrument_picker_hit_text(hit));
    if (hit.kind == K::Account) {
      if (!s.sources.empty()) s.source_list_open = false;
    } else if (hit.kind == K::Choice) {
      if (hit.index < s.sources.size()) {
        s.source = s.sources[hit.index].id;
        s.source_list_open = false;
        // The filter and scroll position belonged to the previous source, so they are cleared
        // before the selection is checked against the new one.
        s.filter = {};
        s.first_row = 0;
        model::instrument_picker_check_selection(s);
      }
    } else {
      s.source_list_open = false;
    }
    request_redraw_all_windows(app);
    return true;
  }
  switch (hit.kind) {
    case K::Search: s.search.focused = true; break;
    case K::Account:
      if (!s.sources.empty()) s.source_list_open = true;
      break;
    case K::Choice: break;
    case K::Filter:
      s.filter = hit.filter;
      s.first_row = 0;
      break;
    case K::Header: {
      const auto c = static_cast<model::PickerColumn>(hit.index);
      // Clicking the current sort column flips the direction; another column starts ascending.
      if (c == s.sort_column) {
        s.ascending = !s.ascending;
      } else {
        s.ascending = true;
        s.sort_column = c;
      }
      s.first_row = 0;
      break;
    }
    case K::Row: {
      // The second click of a double click on the row it selected chooses it.
      const std::optional<std::string> before = s.selected;
      model::instrument_picker_select_row(s, hit.index);
      if (dbl && s.selected && before == s.selected) instrument_picker_apply_choice(app);
      break;
    }
    case K::Select: instrument_picker_apply_choice(app); break;
    case K::Cancel: instrument_picker_close(app, app.instrument_picker_panel); break;
    case K::Inside: break;
    case K::Outside: return false;
  }
  // Choosing or cancelling may have reset the picker's state by now, so `s` must not be used from
  // here on.
  request_redraw_all_windows(app);
  return true;
}

bool instrument_picker_scroll(App& app, float steps, const render::OsWindow& os, uint64_t os_window) {
  if (!picker_in_window(app, os_window)) return false;
  auto rect = panel_rect_in_window(app, os, os_window, app.instrument_picker_panel);
  if (!rect) return false;
  auto& s = *app.instrument_picker_state;
  const uint64_t room = panels::instrument_picker_room_for_height(rect->h);
  // Wheel up (positive) moves towards the top; NaN is no step.
  double d = std::isnan(steps) ? 0.0 : -std::trunc(static_cast<double>(steps));
  // Fractions were dropped above, so 0.6 of a step moves nothing. The bounds turn an infinite step
  // into a large finite one before it is added.
  d = std::clamp(d, -9.0e18, 9.0e18);
  const uint64_t n = model::instrument_picker_refilter(s).size();
  if (n == 0) {
    s.first_row = 0;
  } else {
    // Added as doubles, so scrolling above the top stops at 0 where unsigned arithmetic would wrap
    // round.
    const double moved = std::clamp(static_cast<double>(s.first_row) + d, 0.0, static_cast<double>(n - 1));
    s.first_row = static_cast<uint64_t>(moved);
  }
  // The last page stays full: with 100 rows and room for 20, the first row goes no further than
  // 80. With 10 rows it stays at 0, and a room of 0 counts as 1.
  const uint64_t last = n > std::max<uint64_t>(room, 1) ? n - std::max<uint64_t>(room, 1) : 0;
  s.first_row = std::min(s.first_row, last);
  return true;
}

bool instrument_picker_key_link(App& app, const KeyContext& k) {
  return k.event && instrument_picker_key_input(app, *k.event, k.window);
}

bool instrument_picker_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window) {
  return instrument_picker_scroll(app, steps, os, os_window);
}

// ---- account picker ----

namespace {

// The same gate as picker_in_window: the handlers below dereference the state only after this has
// returned true.
bool account_picker_in_window(App& app, uint64_t os_window) {
  dialog_states_prune(app);
  if (!app.account_picker_state) return false;
  auto p = account_picker_panel_in_window(app, os_window);
  return p && *p == app.account_picker_state->picker_panel;
}

std::optional<std::pair<uint64_t, uint64_t>> find_account_picker(App& app) {
  return dialog_window_find(app, model::PanelKind::AccountPicker, ap_log(),
                            "account picker window not looked up: workspace lock poisoned");
}

// V of the picker's window; 0 without a registered OS window or rectangle.
// `lent` is the OS window an event has taken out of the registry.
uint64_t visible_rows_of(App& app, uint64_t os_window, const render::OsWindow* lent = nullptr) {
  if (!app.account_picker_state) return 0;
  auto it = app.windows.os_windows.find(os_window);
  // The lent window comes first, because the registry has no entry for it while its event runs.
  // The workspace window is still found by id.
  const render::OsWindow* os = lent ? lent : it != app.windows.os_windows.end() ? &it->second : nullptr;
  if (!os) return 0;
  auto rect = panel_rect_in_window(app, *os, os_window, app.account_picker_state->picker_panel);
  return rect ? panels::account_picker_visible_rows(rect->h) : 0;
}

}  // namespace

std::optional<uint64_t> account_picker_panel_in_window(App& app, uint64_t os_window) {
  return dialog_panel_in_window(app, os_window, model::PanelKind::AccountPicker);
}

void account_picker_open_for_panel(App& app, uint64_t panel_id) {
  dialog_states_prune(app);
  if (!panel_instrument_symbol(app, panel_id) && !panel_has_instrument(app, panel_id)) {
    ap_log().warn("account picker: panel {} has no instrument", panel_id);
    return;
  }
  const settings::ConnectionsSettings c = connections_copy(app);
  std::vector<panels::AccountPickerRow> rows = panels::account_picker_rows(c);
  // The text is made before the branches, as both log it. `current` is what the panel now trades
  // on and decides which row gets selected.
  const auto current = panels::account_picker_current(c, panel_account(app, panel_id));
  const std::string sel_text = panels::account_picker_selection_text(current);
  if (auto found = find_account_picker(app)) {
    if (app.account_picker_state && app.account_picker_state->picker_panel == found->second) {
      auto& s = *app.account_picker_state;
      std::optional<settings::AccountRef> before;
      // The old selection is an index into the old rows, so it is turned into ids before the rows
      // are replaced. An index past the end counts as no selection.
      if (s.selection && *s.selection < s.rows.size())
        before = settings::AccountRef{s.rows[*s.selection].connection_id, s.rows[*s.selection].account_id};
      s.target_panel = panel_id;
      s.rows = std::move(rows);
      // The new target's own account is tried first, then the account selected before, then row 0.
      // With no rows the selection stays empty.
      auto sel = panels::account_picker_row_of(s.rows, current);
      if (!sel) sel = panels::account_picker_row_of(s.rows, before);
      if (!sel && !s.rows.empty()) sel = 0;
      s.selection = sel;
      panels::account_picker_reveal(s, visible_rows_of(app, found->first));
    }
    dialog_window_raise(app, found->first);
    ap_log().info("account picker: raised for panel {} ({})", panel_id, sel_text);
    return;
  }
  auto id = dialog_window_add(app, "Выбор счёта", model::PanelKind::AccountPicker, ap_log(),
                              "account picker not opened: workspace lock poisoned");
  if (!id) return;
  panels::AccountPickerState s;
  s.picker_panel = *id;
  s.target_panel = panel_id;
  // The row is looked up before the vector is moved into the state, as the moved-from vector can't
  // be searched any more.
  s.selection = panels::account_picker_row_of(rows, current);
  if (!s.selection && !rows.empty()) s.selection = 0;
  s.rows = std::move(rows);
  const size_t n = s.rows.size();
  app.account_picker_state = std::move(s);
  app.account_picker = DialogState{*id, std::nullopt};
  ap_log().info("account picker: window opened for panel {} ({}, {} rows)", panel_id, sel_text, n);
  request_redraw_all_windows(app);
}

void account_picker_close(App& app, uint64_t panel_id) {
  auto found = find_account_picker(app);
  // As with the instrument picker, an id that isn't the open picker's clears the state but closes
  // no window.
  if (!found || found->second != panel_id) {
    app.account_picker_state.reset();
    app.account_picker.reset();
    return;
  }
  if (!dialog_window_close(app, found->first, panel_id, ap_log(), "account picker {} not closed: workspace lock poisoned",
                           "account picker close"))
    return;
  if (app.account_picker_state && app.account_picker_state->picker_panel == panel_id) {
    app.account_picker_state.reset();
    app.account_picker.reset();
  }
  ap_log().info("account picker: window closed");
}

void account_picker_apply_choice(App& app) {
  if (!app.account_picker_state) return;
  const auto& s = *app.account_picker_state;
  // The index is checked against the rows, since it is used directly below. The picker stays open,
  // so the user can select a row.
  if (!s.selection || *s.selection >= s.rows.size()) {
    ap_log().info("account picker: nothing selected");
    return;
  }
  const settings::AccountRef ref{s.rows[*s.selection].connection_id, s.rows[*s.selection].account_id};
  // Copied out because closing the picker resets the state `s` refers to.
  const uint64_t picker = s.picker_panel, target = s.target_panel;
  std::optional<std::string> name;
  {
    auto g = app.handles.settings->read();
    // The rows were gathered when the picker was opened, so the account is looked up again by both
    // ids. If it has been removed, or the settings can't be read, nothing is written and the
    // picker stays open.
    if (!g.poisoned())
      for (const auto& conn : g->connection.items)
        if (conn.id == ref.connection)
          for (const auto& a : conn.accounts)
            if (a.id == ref.account) name = a.name;
  }
  if (!name) {
    ap_log().warn("account picker: account {} is no longer in the settings",
                  fmt::format("AccountRef {{ connection: {}, account: {} }}", ref.connection, ref.account));
    return;
  }
  bool found = false;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) {
      ap_log().warn("account picker: choice not applied, workspace lock poisoned");
      return;
    }
    // `found` carries the outcome out of the scope, so the picker is closed and the feeds synced
    // with the lock released.
    if (model::PanelState* p = model::workspace_panel(*ws, target)) {
      p->account = ref;
      found = true;
    }
  }
  if (!found) {
    ap_log().warn("account picker: target panel {} is gone", target);
    account_picker_close(app, picker);
    return;
  }
  ap_log().info("account picker: panel {} account -> {}", target, *name);
  account_picker_close(app, picker);
  // The panel's feed scope follows its account.
  sync_subscriptions(app);
  request_redraw_all_windows(app);
}

bool account_picker_key_input(App& app, const KeyEvent& e, uint64_t os_window, const render::OsWindow* os) {
  if (!account_picker_in_window(app, os_window)) return false;
  auto& s = *app.account_picker_state;
  // The OS window is passed along because the rows are counted from its panel's height; 0 comes
  // back if that can't be found.
  const uint64_t v = visible_rows_of(app, os_window, os);
  switch (e.named) {
    case NamedKey::Enter: account_picker_apply_choice(app); return true;
    case NamedKey::Escape:
      if (escape_guarded(app)) return true;
      account_picker_close(app, s.picker_panel);
      escape_guard_arm(app);
      return true;
    case NamedKey::None:
    case NamedKey::Other: break;
    default: return false;
  }
  using K = panels::AccountPickerKey;
  // Only these four keys move the selection. Other keys are reported as not handled.
  if (e.code == "ArrowDown") panels::account_picker_key_move(s, K::Down, v);
  else if (e.code == "ArrowUp") panels::account_picker_key_move(s, K::Up, v);
  else if (e.code == "End") panels::account_picker_key_move(s, K::End, v);
  else if (e.code == "Home") panels::account_picker_key_move(s, K::Home, v);
  else return false;
  return true;
}

bool account_picker_click(App& app, uint64_t os_window, const render::Rect& panel, float px, float py) {
  if (!account_picker_in_window(app, os_window)) return false;
  auto& s = *app.account_picker_state;
  using C = panels::AccountPickerHitCode;
  const panels::AccountPickerHit hit = panels::account_picker_hit(panels::dialog_layout(panel), px, py, s);
  switch (hit.code) {
    // The visible row count comes from the rectangle the click was tested against, so no window
    // lookup is needed.
    case C::ListRow: panels::account_picker_click_select(s, hit.row, panels::account_picker_visible_rows(panel.h)); break;
    case C::ConfirmButton: account_picker_apply_choice(app); break;
    case C::CancelButton: account_picker_close(app, s.picker_panel); break;
    case C::Nothing: break;
    // Left to the other handlers, without a redraw.
    case C::Outside: return false;
  }
  request_redraw_all_windows(app);
  return true;
}

bool account_picker_scroll(App& app, float steps, const render::OsWindow& os, uint64_t os_window) {
  if (!account_picker_in_window(app, os_window)) return false;
  auto rect = panel_rect_in_window(app, os, os_window, app.account_picker_state->picker_panel);
  if (!rect) return false;
  panels::account_picker_wheel(*app.account_picker_state, steps, panels::account_picker_visible_rows(rect->h));
  return true;
}

bool account_picker_key_link(App& app, const KeyContext& k) {
  return k.event && account_picker_key_input(app, *k.event, k.window, k.os);
}

bool dialog_lists_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window) {
  // The first list that takes the wheel ends the chain, so one wheel event scrolls one list.
  return account_picker_scroll(app, steps, os, os_window) || connections_scroll(app, steps, os, os_window) ||
         connection_settings_scroll(app, steps, os, os_window);
}

}  // namespace korvid::ui::app

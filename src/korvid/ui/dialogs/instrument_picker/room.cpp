#include "korvid/ui/dialogs/instrument_picker/room.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/settings/settings.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dialogs/common/dialog_panel.h"
#include "korvid/ui/dialogs/common/typing.h"
#include "korvid/ui/dialogs/instrument_picker/hit.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::dialogs::instrument_picker {


namespace {

using model::InstrumentPickerState;
using model::InstrumentPickerTarget;

spdlog::logger& ip_log() { return log::get("korvid::ui::render::app::instrument_picker_ops"); }
spdlog::logger& ip_click_log() { return log::get("korvid::ui::render::app::instrument_picker_click"); }

using common::connections_copy;
using common::is_control_char;
using common::panel_account;
using common::panel_has_instrument;
using common::panel_instrument_symbol;

std::string scope_text(std::pair<bool, uint64_t> s) { return s.first ? fmt::format("Session({})", s.second) : "Any"; }

uint64_t rows_revision(UiContext& ui) {
  if (!ui.shared_handles().instrument_rows) return 0;
  auto r = ui.shared_handles().instrument_rows->read();
  return r.poisoned() ? 0 : r->rows_revision;
}

struct PickerInputs {
  model::PickerRows rows;
  std::optional<settings::AccountRef> source;
  bool source_chosen = false;
  std::vector<model::PickerSourceRow> sources;
};

PickerInputs picker_inputs(UiContext& ui, const InstrumentPickerTarget& t) {
  PickerInputs in;
  in.rows = model::instrument_picker_collect_rows(ui.shared_handles().instrument_rows, ui.shared_handles().instrument_index);
  const settings::ConnectionsSettings c = connections_copy(ui);
  const bool create = t.kind == InstrumentPickerTarget::Kind::New;
  bool found = false;
  std::optional<settings::AccountRef> account;
  if (create) {
    // A new market panel trades on the account of the market panel the user works in, as the
    // trading module takes it; the active connection only without one. The active connection
    // is never the demo, so a demo session would otherwise get the exchange's account.
    std::optional<uint64_t> source;
    {
      auto ws = ui.shared_handles().workspace->read();
      if (!ws.poisoned()) source = model::active_market_panel(*ws);
    }
    if (source) account = panel_account(ui, *source, &found);
  } else {
    account = panel_account(ui, t.panel_id, &found);
  }
  in.source = model::instrument_picker_source_connection(c, create && !found, found, account);
  in.source_chosen = found && model::account_ref_validate(c, account).has_value();
  if (ui.shared_handles().instrument_rows) {
    auto r = ui.shared_handles().instrument_rows->read();
    if (!r.poisoned()) in.sources = model::instrument_picker_source_rows(*r, c, in.source);
  }
  return in;
}

bool picker_in_window(UiContext& ui, InstrumentPickerRoom& room, uint64_t os_window) {
  ui.dialog_windows().prune_dialogs();
  if (!room.state) return false;
  auto p = instrument_picker_panel_in_window(ui, os_window);
  return p && *p == room.panel;
}

std::optional<std::pair<uint64_t, uint64_t>> find_picker(UiContext& ui) {
  return ui.dialog_windows().dialog_window_find(model::PanelKind::InstrumentPicker, ip_log(),
                            "instrument picker window not looked up: workspace lock poisoned");
}

void open_window(UiContext& ui, InstrumentPickerRoom& room, const InstrumentPickerTarget& t, const std::optional<std::string>& symbol) {
  PickerInputs in = picker_inputs(ui, t);
  InstrumentPickerState s;
  s.rows = std::move(in.rows);
  s.source = in.source;
  s.source_chosen = in.source_chosen;
  s.sources = std::move(in.sources);
  s.target = t;
  model::instrument_picker_check_selection(s);
  if (symbol) model::instrument_picker_preselect(s, *symbol);
  auto id = ui.dialog_windows().dialog_window_add(instrument_picker_title(t), model::PanelKind::InstrumentPicker, ip_log(),
                              "instrument picker not opened: workspace lock poisoned");
  if (!id) return;
  room.rows_seen = rows_revision(ui);
  ip_log().info("instrument picker: window opened for {}, {} rows", model::instrument_picker_target_text(t),
                s.rows.rows.size());
  room.state = std::move(s);
  room.panel = *id;
  room.open_panel = *id;
  ui.redraw_all();
}

bool retarget(UiContext& ui, InstrumentPickerRoom& room, uint64_t picker_panel, const InstrumentPickerTarget& t) {
  PickerInputs in = picker_inputs(ui, t);
  if (!room.state || room.panel != picker_panel) return false;
  auto& s = *room.state;
  if (s.target == t) {
    model::instrument_picker_refresh(s, std::move(in.rows), std::move(in.sources));
    room.rows_seen = rows_revision(ui);
    return true;
  }
  InstrumentPickerState next;
  next.source = in.source;
  next.source_chosen = in.source_chosen;
  next.rows = std::move(in.rows);
  next.sources = std::move(in.sources);
  next.target = t;
  next.search = s.search;
  next.ascending = s.ascending;
  next.sort_column = s.sort_column;
  model::instrument_picker_check_selection(next);
  s = std::move(next);
  room.rows_seen = rows_revision(ui);
  if (auto found = find_picker(ui)) ui.dialog_windows().dialog_window_rename(found->first, instrument_picker_title(t));
  return true;
}

}  // namespace

std::vector<uint64_t> apply_instrument_to_panels(const model::Workspace& ws, const settings::Settings& s,
                                                 uint64_t panel_id, uint8_t group) {
  std::vector<uint64_t> out;
  if (group == 0) return out;
  for (const auto& w : ws.windows) {
    for (const auto& [id, p] : w.panels) {
      if (id == panel_id || p.kind != model::PanelKind::BubbleDom) continue;
      const settings::BubbleDomSettings& b = p.bubble_dom_settings ? p.bubble_dom_settings->bubble_dom : s.bubble_dom;
      if (std::min<uint8_t>(b.link_group, 8) == group) out.push_back(id);
    }
  }
  return out;
}

std::string instrument_picker_title(const InstrumentPickerTarget& t) {
  if (t.kind == InstrumentPickerTarget::Kind::Panel) return "Выбор инструмента";
  const auto k = static_cast<model::PanelKind>(t.new_kind);
  return fmt::format("Выбор: {}", model::panel_kind_is_market(k) ? model::panel_kind_name(k) : "");
}

std::optional<uint64_t> instrument_picker_panel_in_window(UiContext& ui, uint64_t os_window) {
  return ui.dialog_windows().dialog_panel_in_window(os_window, model::PanelKind::InstrumentPicker);
}

void instrument_picker_open_for_panel(UiContext& ui, InstrumentPickerRoom& room, uint64_t panel_id) {
  ui.dialog_windows().prune_dialogs();
  if (!panel_has_instrument(ui, panel_id)) {
    ip_log().warn("instrument picker: panel {} takes no instrument", panel_id);
    return;
  }
  if (ui.shared_handles().adapter_commands) {
    if (Status st = ui.shared_handles().adapter_commands->try_send(
            {adapters::CommandTarget::any(), adapters::BridgeRefreshInstrumentRows{}});
        !st)
      ip_log().warn("instrument picker: RefreshInstrumentRows failed: {}", st.error().message);
  }
  const std::string symbol = panel_instrument_symbol(ui, panel_id).value_or("");
  const InstrumentPickerTarget t{InstrumentPickerTarget::Kind::Panel, panel_id, 0};
  auto found = find_picker(ui);
  if (!found) {
    open_window(ui, room, t, symbol);
    return;
  }
  if (retarget(ui, room, found->second, t) && room.state)
    model::instrument_picker_preselect(*room.state, symbol);
  ui.dialog_windows().dialog_window_raise(found->first);
  ip_log().info("instrument picker: raised for panel {} ({})", panel_id, symbol);
}

void instrument_picker_open_create(UiContext& ui, InstrumentPickerRoom& room, model::PanelKind kind) {
  ui.dialog_windows().prune_dialogs();
  if (!model::panel_kind_is_market(kind)) {
    ip_log().warn("new panel: {} has no symbol, use the Window list", model::panel_kind_log_name(kind));
    return;
  }
  if (ui.shared_handles().adapter_commands) {
    if (Status st = ui.shared_handles().adapter_commands->try_send(
            {adapters::CommandTarget::any(), adapters::BridgeRefreshInstrumentRows{}});
        !st)
      ip_log().warn("instrument picker: RefreshInstrumentRows failed: {}", st.error().message);
  }
  const InstrumentPickerTarget t{InstrumentPickerTarget::Kind::New, 0, static_cast<uint8_t>(kind)};
  auto found = find_picker(ui);
  if (!found) {
    open_window(ui, room, t, std::nullopt);
    return;
  }
  if (retarget(ui, room, found->second, t)) ui.dialog_windows().dialog_window_raise(found->first);
  ip_log().info("instrument picker: create mode for {}", model::panel_kind_log_name(kind));
}

bool instrument_picker_tick(UiContext& ui, InstrumentPickerRoom& room) {
  ui.dialog_windows().prune_dialogs();
  if (!room.state) return false;
  const uint64_t rev = rows_revision(ui);
  if (rev == room.rows_seen) return false;
  PickerInputs in = picker_inputs(ui, room.state->target);
  model::instrument_picker_refresh(*room.state, std::move(in.rows), std::move(in.sources));
  room.rows_seen = rev;
  ui.redraw_all();
  return true;
}

void instrument_picker_close(UiContext& ui, InstrumentPickerRoom& room, uint64_t panel_id) {
  auto found = find_picker(ui);
  if (!found || found->second != panel_id) {
    room.state.reset();
    room.open_panel.reset();
    return;
  }
  if (!ui.dialog_windows().dialog_window_close(found->first, panel_id, ip_log(),
                           "instrument picker {} not closed: workspace lock poisoned", "instrument picker close"))
    return;
  if (room.panel == panel_id) {
    room.state.reset();
    room.open_panel.reset();
  }
  ip_log().info("instrument picker: window closed");
}

void instrument_picker_apply_choice(UiContext& ui, InstrumentPickerRoom& room) {
  if (!room.state) return;
  const uint64_t q = room.panel;
  const InstrumentPickerState& s = *room.state;
  if (!s.selected) {
    ip_log().info("instrument picker: nothing selected");
    return;
  }
  const std::string symbol = *s.selected;
  const settings::ConnectionsSettings connections = connections_copy(ui);
  // In demo mode the active connection's source only lists the instruments: a panel keeps its
  // own account (a new one none, so it trades on the demo's).
  const bool keep_account = !s.source_chosen && settings::connections_demo_mode(connections);
  const auto picked = model::account_ref_validate(connections, s.source);
  if (s.target.kind == InstrumentPickerTarget::Kind::New) {
    const auto account = keep_account ? std::nullopt : picked;
    const auto kind = static_cast<model::PanelKind>(s.target.new_kind);
    ui.add_market_panel(kind, symbol, account);
    instrument_picker_close(ui, room, q);
    ui.redraw_all();
    return;
  }
  const uint64_t p = s.target.panel_id;
  std::optional<settings::AccountRef> current;
  bool present = false;
  {
    auto ws = ui.shared_handles().workspace->read();
    const model::PanelState* panel = ws.poisoned() ? nullptr : model::workspace_panel(*ws, p);
    if (panel) current = panel->account;
    present = panel != nullptr;
  }
  if (!present) {
    ip_log().warn("instrument picker: target panel {} is gone", p);
    instrument_picker_close(ui, room, q);
    return;
  }
  const auto account = keep_account ? current : picked;
  const std::string old = panel_instrument_symbol(ui, p).value_or("");
  const auto scope_before = room.feed_scope(p);
  const bool account_changed = account ? current != account : current.has_value();
  const bool symbol_changed = old != symbol;
  if (symbol_changed) {
    settings::Settings copy = [&] {
      auto g = ui.shared_handles().settings->read();
      return g.poisoned() ? settings::settings_default() : settings::settings_clone(*g);
    }();
    enum class Written { Yes, Poisoned, NotMarket };
    const Written w = [&] {
      auto ws = ui.shared_handles().workspace->write();
      if (ws.poisoned()) return Written::Poisoned;
      model::PanelState* panel = model::workspace_panel(*ws, p);
      if (!panel || !model::panel_kind_is_market(panel->kind)) return Written::NotMarket;
      const settings::BubbleDomSettings& b =
          panel->bubble_dom_settings ? panel->bubble_dom_settings->bubble_dom : copy.bubble_dom;
      const uint8_t group = std::min<uint8_t>(b.link_group, 8);
      const auto linked = apply_instrument_to_panels(*ws, copy, p, group);
      panel->symbol = symbol;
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
    if (account) {
      auto ws = ui.shared_handles().workspace->write();
      if (ws.poisoned()) {
        ip_log().warn("instrument picker: account not applied, workspace lock poisoned");
        return;
      }
      if (model::PanelState* panel = model::workspace_panel(*ws, p)) panel->account = account;
    }
    const auto scope_after = room.feed_scope(p);
    ui.resubscribe();
    ip_log().info("instrument picker: panel {} {} -> {} ({} -> {})", p, old, symbol, scope_text(scope_before),
                  scope_text(scope_after));
  }
  instrument_picker_close(ui, room, q);
  ui.redraw_all();
}

bool instrument_picker_key_input(UiContext& ui, InstrumentPickerRoom& room, const KeyEvent& e, uint64_t os_window,
                                 uint32_t held_modifiers) {
  if (!picker_in_window(ui, room, os_window)) return false;
  auto& s = *room.state;
  const kit::KeyEditInput edit = kit::key_input_decode(e, held_modifiers);
  texts::TextField search{s.search.text, s.search.limit, true, false, s.search.selected};
  if (edit.select_all && kit::field_key(search, edit)) {
    s.search.selected = search.selected;
    return true;
  }
  switch (e.named) {
    case NamedKey::Escape:
      if (s.source_list_open) {
        if (!ui.dialog_windows().escape_guarded()) s.source_list_open = false;
        return true;
      }
      if (ui.dialog_windows().escape_guarded()) return true;
      instrument_picker_close(ui, room, room.panel);
      ui.dialog_windows().escape_guard_arm();
      return true;
    case NamedKey::Enter:
      // The one row the search left is the one meant, selected or not.
      if (model::instrument_picker_refilter(s).size() == 1) model::instrument_picker_select_row(s, 0);
      instrument_picker_apply_choice(ui, room);
      return true;
    case NamedKey::Backspace: model::instrument_picker_backspace(s); return true;
    case NamedKey::Other:
      if (e.code == "ArrowDown" || e.code == "ArrowUp") {
        model::instrument_picker_move_selection(s, e.code == "ArrowDown" ? 1 : -1);
        return true;
      }
      return false;
    case NamedKey::None: break;
    default: return false;
  }
  // A key held with Ctrl, Alt or Super types nothing; a text input of several characters types them all.
  if (edit.character == 0) return true;
  const std::string& text = e.typed.empty() ? e.logical : e.typed;
  for (size_t pos = 0; pos < text.size();) {
    const auto c = utf8::decode(text, pos);
    if (!c) {
      ++pos;
      continue;
    }
    if (is_control_char(static_cast<uint32_t>(*c))) continue;
    (void)kit::field_key(search, kit::KeyEditInput{.character = static_cast<uint32_t>(*c)});
  }
  s.search.text = std::move(search.text);
  s.search.selected = search.selected;
  s.first_row = 0;
  return true;
}

bool instrument_picker_click(UiContext& ui, InstrumentPickerRoom& room, uint64_t os_window, const render::Rect& panel, float px, float py) {
  if (!picker_in_window(ui, room, os_window)) return false;
  const bool dbl = ui.dialog_windows().dialog_double_click();
  auto& s = *room.state;
  using K = dialogs::instrument_picker::InstrumentPickerHit::Kind;
  const dialogs::instrument_picker::InstrumentPickerHit hit =
      dialogs::instrument_picker::instrument_picker_hit(dialogs::common::dialog_layout(panel), px, py, s);
  if (s.source_list_open) {
    ip_click_log().info("instrument picker: source list click {}",
                        dialogs::instrument_picker::instrument_picker_hit_text(hit));
    if (hit.kind == K::Account) {
      if (!s.sources.empty()) s.source_list_open = false;
    } else if (hit.kind == K::Choice) {
      if (hit.index < s.sources.size()) {
        s.source = s.sources[hit.index].id;
        s.source_chosen = true;
        s.source_list_open = false;
        s.filter = {};
        s.first_row = 0;
        model::instrument_picker_check_selection(s);
      }
    } else {
      s.source_list_open = false;
    }
    ui.redraw_all();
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
      if (dbl && s.selected && before == s.selected) instrument_picker_apply_choice(ui, room);
      break;
    }
    case K::Select: instrument_picker_apply_choice(ui, room); break;
    case K::Cancel: instrument_picker_close(ui, room, room.panel); break;
    case K::Inside: break;
    case K::Outside: return false;
  }
  ui.redraw_all();
  return true;
}

bool instrument_picker_scroll(UiContext& ui, InstrumentPickerRoom& room, float steps, const render::OsWindow& os, uint64_t os_window) {
  if (!picker_in_window(ui, room, os_window)) return false;
  auto rect = ui.panel_rect_in(os, os_window, room.panel);
  if (!rect) return false;
  auto& s = *room.state;
  const uint64_t fit = dialogs::instrument_picker::instrument_picker_room_for_height(rect->h);
  // Wheel up (positive) moves towards the top; NaN is no step.
  double d = std::isnan(steps) ? 0.0 : -std::trunc(static_cast<double>(steps));
  d = std::clamp(d, -9.0e18, 9.0e18);
  const uint64_t n = model::instrument_picker_refilter(s).size();
  if (n == 0) {
    s.first_row = 0;
  } else {
    const double moved = std::clamp(static_cast<double>(s.first_row) + d, 0.0, static_cast<double>(n - 1));
    s.first_row = static_cast<uint64_t>(moved);
  }
  const uint64_t last = n > std::max<uint64_t>(fit, 1) ? n - std::max<uint64_t>(fit, 1) : 0;
  s.first_row = std::min(s.first_row, last);
  return true;
}

void instrument_picker_prune(UiContext& ui, InstrumentPickerRoom& room) {
  if (room.state && !common::dialog_panel_exists(ui, room.panel, model::PanelKind::InstrumentPicker)) {
    room.state.reset();
    room.open_panel.reset();
  }
}

bool instrument_picker_key_link(UiContext& ui, InstrumentPickerRoom& room, const KeyContext& k) {
  return k.event && instrument_picker_key_input(ui, room, *k.event, k.window, ui.held_modifiers());
}

bool instrument_picker_wheel_link(UiContext& ui, InstrumentPickerRoom& room, float steps, render::OsWindow& os, uint64_t os_window) {
  return instrument_picker_scroll(ui, room, steps, os, os_window);
}

}  // namespace korvid::ui::dialogs::instrument_picker

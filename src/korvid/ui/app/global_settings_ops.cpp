/*
 * Runs the program settings dialog: opens and closes its window, applies its edits, and answers
 * presses, keys, wheel, drawing and the accessibility tree. The dialog's working state sits in
 * dialog_rooms(app).global_settings and is tied to one panel by id, so the handlers compare that
 * id before they act on it. A press goes from the link function to the row or tab it hit and then
 * to a setter; the setters change the shared settings through edit_settings, which locks, writes
 * and saves. The storage figures come separately: a job fills a box, and
 * global_settings_storage_take moves its result into the dialog.
 */
#include "korvid/ui/app/global_settings_ops.h"

#include <mutex>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/dialogs/global_settings/draw.h"
#include "korvid/ui/dialogs/global_settings/storage.h"
#include "korvid/ui/input/keys.h"
#include "korvid/util/log.h"
#include "korvid/ui/history/pump.h"

namespace korvid::ui::app {
namespace {

namespace gs = dialogs::global_settings;

spdlog::logger& ops_log() { return log::get("korvid::ui::render::app::global_settings_ops"); }
spdlog::logger& click_log() { return log::get("korvid::ui::render::app::global_settings_click"); }

// Names for the log texts, indexed by the setting's value. The setters clamp a value to the last
// index before the lookup, so a table and its clamp have to change together.
constexpr const char* kLanguageNames[4] = {"Ru", "En", "Zh", "Hi"};
constexpr const char* kBackendNames[5] = {"Auto", "Glow", "Vulkan", "Dx12", "Metal"};
constexpr const char* kArchiveNames[2] = {"Cache", "Fetch"};
constexpr const char* kSchemeNames[3] = {"Тёмная", "Графит", "Неизвестная"};

// A number past the action table gives "?", so a log text can be built for any byte without
// reading outside the table.
std::string_view action_name(uint8_t a) {
  return a < settings::HOTKEY_ACTION_COUNT ? settings::hotkey_actions()[a].name : std::string_view("?");
}

// One edit: the settings write lock for `write` only, then the save; the texts name it.
template <class Write>
bool edit_settings(App& app, Write&& write, const std::string& poisoned, const std::string& save_failed) {
  {
    // The lock lives only in this inner block, so the file save below runs without holding up
    // readers of the settings. A poisoned lock leaves the settings untouched and returns false.
    auto st = app.handles.settings->write();
    if (st.poisoned()) {
      click_log().warn("{}", poisoned);
      return false;
    }
    write(*st);
  }
  // A failed save is only logged: the edit already holds in memory, so the result is still true
  // and callers go on to refresh what they show.
  if (Status s = save_settings_now(app); !s) click_log().warn("{}{}", save_failed, s.error().message);
  return true;
}

// Metrics come first, so that the redraw asked for next uses values worked out from the new theme.
void theme_changed(App& app) {
  refresh_ui_metrics(app);
  request_redraw_all_windows(app);
}

std::optional<settings::HotkeysSettings> hotkeys_now(App& app) {
  auto st = app.handles.settings->read();
  if (st.poisoned()) return std::nullopt;
  return st->hotkeys;
}

// Brings the open dialog in line after a binding was changed and ends the key capture in both
// places that hold it. With a poisoned lock the dialog keeps its old copy of the hotkeys, but the
// capture still ends.
void hotkeys_changed(App& app) {
  if (!dialog_rooms(app).global_settings) return;
  if (auto h = hotkeys_now(app)) dialog_rooms(app).global_settings->current_hotkeys = *h;
  dialog_rooms(app).global_settings->capture.reset();
  if (app.global_settings_dialog) app.global_settings_dialog->capturing_action.reset();
}

// The dialog's panel in that OS window, when the dialog is open with it.
bool dialog_in_window(App& app, uint64_t os_window) {
  if (!dialog_rooms(app).global_settings) return false;
  auto p = dialog_panel_in_window(app, os_window, model::PanelKind::GlobalSettings);
  // A panel of the right kind is not enough: the state may belong to another panel id, and then
  // the dialog's input must not act on it.
  return p && *p == dialog_rooms(app).global_settings->panel;
}

// Title widths for the tab hit test and the accessibility bounds; both take them from here, so
// they agree on where a tab ends. Without a text measurer each tab counts as 60 wide.
std::array<float, 3> tab_widths(App& app) {
  std::array<float, 3> w{};
  for (size_t i = 0; i < 3; ++i)
    w[i] = app.measure_text ? render::text_width_cached(*app.measure_text, gs::kPageTitles[i], app.ui_metrics.font_size_normal)
                            : 60.0f;
  return w;
}

// Hands out a whole copy, so the caller can work on it without holding the read lock; empty when
// the lock is poisoned.
std::optional<settings::Settings> settings_copy(App& app) {
  auto st = app.handles.settings->read();
  if (st.poisoned()) return std::nullopt;
  return *st;
}

// The capture is kept twice, in the dialog's state and in app.global_settings_dialog. The dialog's
// state leads and this copies it over, so call it after a change to the capture there.
void sync_capture_mark(App& app) {
  if (app.global_settings_dialog && dialog_rooms(app).global_settings)
    app.global_settings_dialog->capturing_action = dialog_rooms(app).global_settings->capture;
}

void apply_option(App& app, gs::Dropdown d, size_t option) {
  // The option is a position in the list; the setters take the setting's own value, so it is
  // translated first.
  const uint8_t v = gs::dropdown_value(d, option);
  switch (d) {
    case gs::Dropdown::Scheme: apply_color_scheme(app, v); break;
    case gs::Dropdown::Language: set_language(app, v); break;
    case gs::Dropdown::Renderer: set_renderer(app, v); break;
    case gs::Dropdown::ArchiveMode: set_archive_mode(app, v); break;
  }
}

// Returns the slot itself and not a copy of the pointer, so callers store a new box or drop the
// old one through it.
std::shared_ptr<StorageBox>& storage_box(App& app) { return dialog_rooms(app).storage_walk; }

}  // namespace

// The storage walk's result, posted by the job thread.
struct StorageBox {
  std::mutex mutex;
  std::optional<gs::StorageSummary> result;  // guarded by mutex
  // Set before the job starts and not written by it, which is why it is read without the mutex.
  uint64_t generation = 0;
};

// ---- open and close ----

void open_global_settings(App& app) {
  // Stale dialog states are pruned before the lookup. An existing window is reused only when the
  // dialog's state belongs to that same panel; otherwise the function goes on and makes a new
  // window with new state.
  dialog_states_prune(app);
  if (auto found = dialog_window_find(app, model::PanelKind::GlobalSettings, ops_log(),
                                      "global settings window not looked up: workspace lock poisoned");
      found && dialog_rooms(app).global_settings && dialog_rooms(app).global_settings->panel == found->second) {
    refresh_storage_summary(app);
    dialog_window_raise(app, found->first);
    return;
  }
  // The settings are copied before the window is added, so a poisoned lock ends here and leaves no
  // window without state behind.
  std::optional<settings::Settings> copy = settings_copy(app);
  if (!copy) {
    ops_log().warn("global settings not opened: settings lock poisoned");
    return;
  }
  auto id = dialog_window_add(app, "Настройки программы", model::PanelKind::GlobalSettings, ops_log(),
                              "global settings not opened: workspace lock poisoned");
  if (!id) return;
  // This build draws with OpenGL whatever the choice.
  gs::GlobalSettingsState st = gs::global_settings_state_new(*copy, 1);
  // Ties the state to its panel; input, drawing and closing check this id.
  st.panel = *id;
  dialog_rooms(app).global_settings = std::move(st);
  app.global_settings_dialog = DialogState{*id, std::nullopt};
  // Has to follow the storing of the state: the refresh raises the generation inside it, and the
  // finished result is matched against that number.
  refresh_storage_summary(app);
  request_redraw_all_windows(app);
}

void open_hotkey_settings(App& app) {
  open_global_settings(app);
  // Opening can fail and leave no state, hence the check. Page 2 holds the hotkeys, and the page
  // is set only when another one is showing.
  if (dialog_rooms(app).global_settings && dialog_rooms(app).global_settings->page != 2) {
    gs::global_settings_set_page(*dialog_rooms(app).global_settings, 2);
    sync_capture_mark(app);
  }
  ops_log().info("⚙: program settings → Горячие клавиши");
}

// When the window does not close, the function stops and the state stays with it. After a close
// the state is dropped only if it belongs to this panel, and the settings are saved in either
// case.
void close_global_settings(App& app, uint64_t panel_id, uint64_t os_window) {
  if (!dialog_window_close(app, os_window, panel_id, ops_log(), "global settings panel {} not closed: workspace lock poisoned",
                           "global settings close"))
    return;
  if (dialog_rooms(app).global_settings && dialog_rooms(app).global_settings->panel == panel_id) {
    dialog_rooms(app).global_settings.reset();
    app.global_settings_dialog.reset();
  }
  if (Status s = save_settings_now(app); !s)
    ops_log().warn("save_settings_now after global settings close: {}", s.error().message);
}

// ---- edits ----

void set_language(App& app, uint8_t language) {
  // Values above 3 count as 3, both for the name and for the stored language: 9 is stored as 3 and
  // logged as "Hi".
  const char* name = kLanguageNames[std::min<uint8_t>(language, 3)];
  edit_settings(app, [&](settings::Settings& s) { s.interface.language = static_cast<settings::Language>(std::min<uint8_t>(language, 3)); },
                fmt::format("language {} not set: settings lock poisoned", name), "save_settings_now after language change: ");
}

void set_renderer(App& app, uint8_t backend) {
  const uint8_t b = std::min<uint8_t>(backend, 4);
  // The dialog's chosen_backend follows only after the setting was written, so a poisoned lock
  // leaves the dialog on the earlier choice.
  if (edit_settings(app, [&](settings::Settings& s) { s.renderer.backend = static_cast<settings::RendererBackend>(b); },
                    fmt::format("renderer {} not set: settings lock poisoned", kBackendNames[b]),
                    "save_settings_now after renderer change: ") &&
      dialog_rooms(app).global_settings)
    dialog_rooms(app).global_settings->chosen_backend = b;
}

void set_archive_mode(App& app, uint8_t mode) {
  const uint8_t m = std::min<uint8_t>(mode, 1);
  edit_settings(app, [&](settings::Settings& s) { s.data.archive_mode = static_cast<settings::ArchiveMode>(m); },
                fmt::format("archive mode {} not set: settings lock poisoned", kArchiveNames[m]),
                "save_settings_now after archive mode: ");
}

void set_global_checkbox(App& app, uint8_t check, bool on) {
  // Check 1 is the tooltips flag; any other number means dim_inactive. The windows are redrawn
  // only when the flag was written.
  if (edit_settings(app, [&](settings::Settings& s) { (check == 1 ? s.interface.tooltips : s.interface.dim_inactive) = on; },
                    fmt::format("global check {} not set: settings lock poisoned", check == 1 ? "Tooltips" : "DimInactive"),
                    "save_settings_now after global check: "))
    request_redraw_all_windows(app);
}

void step_corner_radius(App& app, int step) {
  // The new radius is worked out from the current one inside the write lock, so no other edit can
  // come between the read and the write.
  if (edit_settings(app, [&](settings::Settings& s) { s.theme.corner_radius = gs::corner_radius_step(s.theme.corner_radius, step); },
                    "corner radius not stepped: settings lock poisoned", "save_settings_now after corner radius: "))
    theme_changed(app);
}

void apply_color_scheme(App& app, uint8_t scheme) {
  const uint8_t sc = std::min<uint8_t>(scheme, 2);
  if (edit_settings(app,
                    [&](settings::Settings& s) {
                      // Only scheme 1 takes the graphite palette; 0 and 2 take the dark one. The
                      // stored number keeps the difference: a call with 7 is clamped to 2 and gets
                      // the dark colors with scheme 2.
                      settings::set_theme_colors(s.theme, sc == 1 ? settings::graphite_palette() : settings::dark_palette());
                      s.interface.scheme = static_cast<settings::ColorScheme>(sc);
                      s.interface.scheme_chosen = true;
                    },
                    fmt::format("color scheme {} not applied: settings lock poisoned", kSchemeNames[sc]),
                    fmt::format("save_settings_now after applying color scheme {}: ", kSchemeNames[sc])))
    theme_changed(app);
}

void assign_hotkey(App& app, uint8_t action, const settings::KeyCombo& combo) {
  bool set = false;
  if (edit_settings(app,
                    [&](settings::Settings& s) {
                      // The outcome leaves the lambda through `set`, because edit_settings reports
                      // only whether the lock could be used.
                      set = settings::hotkey_binding_set(s.hotkeys, static_cast<settings::HotkeyAction>(action), combo);
                    },
                    fmt::format("hotkey {} not assigned: settings lock poisoned", action_name(action)),
                    fmt::format("save_settings_now after assigning hotkey {}: ", action_name(action)))) {
    if (!set) click_log().info("hotkey {}: {} cannot be bound", action_name(action), settings::key_combo_text(combo));
    // Runs for a refused combination too, so the capture ends and the dialog stops waiting for a
    // key.
    hotkeys_changed(app);
  }
}

void clear_hotkey(App& app, uint8_t action) {
  // The removal's result is dropped on purpose: the save and the dialog's refresh follow whether
  // or not a binding was there.
  if (edit_settings(app, [&](settings::Settings& s) { (void)settings::hotkey_binding_remove(s.hotkeys, static_cast<settings::HotkeyAction>(action)); },
                    fmt::format("hotkey {} not cleared: settings lock poisoned", action_name(action)),
                    fmt::format("save_settings_now after clearing hotkey {}: ", action_name(action))))
    hotkeys_changed(app);
}

namespace {

void revert_row(App& app, const gs::GlobalRow& r) {
  // The caller must have checked that the dialog's state exists, as it is read here without a
  // test. The copy keeps the opened values steady while the setters below change the live state.
  const gs::GlobalSettingsState st = *dialog_rooms(app).global_settings;
  using K = gs::RowKind;
  switch (r.kind) {
    case K::Scheme:
      if (edit_settings(app,
                        [&](settings::Settings& s) {
                          settings::ThemeColors c{};
                          // The opened colors are kept as packed numbers, so each is split into
                          // its four channels before the theme takes them.
                          for (size_t i = 0; i < 16; ++i)
                            c[i] = {render::rgba_red(st.opened_colors[i]), render::rgba_green(st.opened_colors[i]),
                                    render::rgba_blue(st.opened_colors[i]), render::rgba_alpha(st.opened_colors[i])};
                          settings::set_theme_colors(s.theme, c);
                        },
                        "theme colors not reverted: settings lock poisoned", "save_settings_now after reverting all theme colors: "))
        theme_changed(app);
      break;
    case K::CornerRadius:
      if (edit_settings(app,
                        [&](settings::Settings& s) {
                          const float v = st.opened_corner_radius;
                          // std::clamp would let a NaN through, so the finite test comes first. An
                          // opened radius of 15 goes back as 12, a NaN as 6.
                          s.theme.corner_radius = std::isfinite(v) ? std::clamp(v, 0.0f, 12.0f) : 6.0f;
                        },
                        "corner radius not reverted: settings lock poisoned", "save_settings_now after reverting corner radius: "))
        theme_changed(app);
      break;
    case K::Check: set_global_checkbox(app, r.param, r.param == 1 ? st.opened_tooltips : st.opened_dim_inactive); break;
    case K::Language: set_language(app, st.opened_language); break;
    case K::Renderer: set_renderer(app, st.opened_backend); break;
    case K::ArchiveMode: set_archive_mode(app, st.opened_archive_mode); break;
    case K::ColorRow: {
      // There are 16 colors, so the slot is held to 15 before it indexes the opened and the
      // current ones.
      const uint8_t slot = std::min<uint8_t>(r.param, 15);
      const std::string label(gs::row_label(r, st));
      const uint32_t c = st.opened_colors[slot];
      if (edit_settings(app,
                        [&](settings::Settings& s) {
                          // Starts from the colors in use now and replaces one slot, so edits made
                          // to the other fifteen since opening stay.
                          settings::ThemeColors colors = settings::theme_colors(s.theme);
                          colors[slot] = {render::rgba_red(c), render::rgba_green(c), render::rgba_blue(c), render::rgba_alpha(c)};
                          settings::set_theme_colors(s.theme, colors);
                        },
                        fmt::format("theme color {} not reverted: settings lock poisoned", label),
                        fmt::format("save_settings_now after reverting theme color {}: ", label)))
        theme_changed(app);
      break;
    }
    // Going back for a hotkey means removing its binding, through the same path as clearing it.
    case K::Hotkey: clear_hotkey(app, r.param); break;
    default: break;
  }
}

}  // namespace

// ---- storage summary ----

void refresh_storage_summary(App& app) {
  const std::optional<std::filesystem::path> root = app.history_pump.history_root;
  // Without a history folder there is nothing to walk: the dialog shows dashes and no job starts.
  if (!root) {
    if (dialog_rooms(app).global_settings) {
      dialog_rooms(app).global_settings->storage_text = "—";
      dialog_rooms(app).global_settings->damaged_days_text = "—";
    }
    return;
  }
  auto box = std::make_shared<StorageBox>();
  // Each refresh takes the next number, so a second one started at generation 1 gets 2 and a
  // result marked 1 no longer fits. Without an open dialog the box carries 0.
  box->generation = dialog_rooms(app).global_settings ? ++dialog_rooms(app).global_settings->storage_generation : 0;
  // Replaces the box of an earlier walk. That job still holds its own box through the shared
  // pointer, so it can finish harmlessly, but nobody collects its result.
  storage_box(app) = box;
  // The job captures the box and a copy of the path and nothing of the App, so the dialog may
  // close while it runs.
  auto work = [box, path = *root] {
    gs::StorageSummary s = gs::storage_summary(path);
    // Locked only after the walk is done, so the taker never waits for the disk, just for the copy
    // of the result.
    std::lock_guard lock(box->mutex);
    box->result = s;
  };
  // With no job runner set the walk runs right here and blocks the caller; its result still waits
  // in the box for global_settings_storage_take.
  if (app.history_pump.run_off_ui) app.history_pump.run_off_ui(app.history_pump, std::move(work));
  else work();
}

// Meant to be called again and again: true only when a finished walk changed the dialog's texts.
// No box, an unfinished walk or an outdated result gives false.
bool global_settings_storage_take(App& app) {
  std::shared_ptr<StorageBox>& box = storage_box(app);
  if (!box) return false;
  std::optional<gs::StorageSummary> got;
  {
    std::lock_guard lock(box->mutex);
    got = box->result;
  }
  // The walk is not done yet, so the box stays for the next call.
  if (!got) return false;
  // Read before the reset, since `box` is the slot itself and is empty afterwards.
  const uint64_t generation = box->generation;
  box.reset();
  // Drops a result whose dialog has closed or has asked for a newer walk in the meantime, for
  // example a box marked 1 when the state already stands at 2.
  if (!dialog_rooms(app).global_settings || dialog_rooms(app).global_settings->storage_generation != generation) return false;
  dialog_rooms(app).global_settings->storage_text = gs::format_byte_size(got->bytes);
  dialog_rooms(app).global_settings->damaged_days_text = gs::damaged_days_text(got->damaged_days);
  request_redraw_all_windows(app);
  return true;
}

// ---- input ----

bool global_settings_click(App& app, const render::Rect& panel, float x, float y) {
  if (!dialog_rooms(app).global_settings) return false;
  gs::GlobalSettingsState& st = *dialog_rooms(app).global_settings;
  const gs::GlobalSettingsLayout l = gs::global_settings_layout(panel);
  // The revert box is tested before the row's control, and a hit on it ends the click, so one
  // press never both reverts a row and works its control.
  if (auto r = gs::global_revert_box_at(st, l.viewport, x, y)) {
    click_log().info("global settings: revert {}", gs::row_label(*r, st));
    revert_row(app, *r);
    return true;
  }
  auto r = gs::global_row_control_at(st, l.viewport, x, y);
  if (!r) return false;
  click_log().info("global settings: {}", gs::row_label(*r, st));
  using K = gs::RowKind;
  auto toggle = [&](gs::Dropdown d) {
    // Naming the list that is already open closes it; naming another one replaces it. Either way
    // the next list starts from its first option.
    st.open_dropdown = st.open_dropdown == d ? std::nullopt : std::optional<gs::Dropdown>(d);
    st.dropdown_first = 0;
  };
  switch (r->kind) {
    case K::Scheme: toggle(gs::Dropdown::Scheme); break;
    case K::Language: toggle(gs::Dropdown::Language); break;
    case K::Renderer: toggle(gs::Dropdown::Renderer); break;
    case K::ArchiveMode: toggle(gs::Dropdown::ArchiveMode); break;
    case K::CornerRadius:
      // A press on the row that misses both step buttons changes nothing but still counts as
      // handled.
      if (auto step = gs::corner_radius_stepper_hit(st, l.viewport, x, y)) step_corner_radius(app, *step);
      break;
    case K::Check: {
      std::optional<bool> now;
      {
        // The read lock ends with this block. set_global_checkbox takes the write lock on the same
        // settings, and would block if this one were still held.
        auto s = app.handles.settings->read();
        if (!s.poisoned()) now = r->param == 1 ? s->interface.tooltips : s->interface.dim_inactive;
      }
      if (now) set_global_checkbox(app, r->param, !*now);
      break;
    }
    case K::ColorRow:
      st.open_dropdown.reset();
      st.dropdown_first = 0;
      (void)dialogs::color_picker::open_color_picker_for_theme_color(app, app.color_picker_room, r->param);
      break;
    case K::Hotkey:
      // From here on global_settings_key_link takes the window's keys as the new binding for this
      // action, until one is assigned or Escape is pressed.
      st.capture = r->param;
      st.open_dropdown.reset();
      st.dropdown_first = 0;
      sync_capture_mark(app);
      break;
    default: return false;
  }
  return true;
}

void global_settings_set_tab(App& app, uint8_t tab) {
  if (!dialog_rooms(app).global_settings) return;
  if (tab == 1) {
    if (dialog_rooms(app).global_settings->page != 1) gs::global_settings_set_page(*dialog_rooms(app).global_settings, 1);
    // The storage page walks the folder again even when it is already showing, so pressing its tab
    // refreshes the figures.
    refresh_storage_summary(app);
  } else if (dialog_rooms(app).global_settings->page != tab) {
    gs::global_settings_set_page(*dialog_rooms(app).global_settings, tab);
  }
  sync_capture_mark(app);
  request_redraw_all_windows(app);
}

void global_settings_scroll(App& app, float delta_px) {
  if (!dialog_rooms(app).global_settings) return;
  gs::GlobalSettingsState& st = *dialog_rooms(app).global_settings;
  // The offset stops at the top: 10 with a step of -30 gives 0.
  st.scroll = std::max(st.scroll + delta_px, 0.0f);
  request_redraw_all_windows(app);
}

// True means that the press is used up by the dialog; false leaves it to the caller. The order
// matters: an open list first, then the rows, then tabs, sections and buttons.
bool global_settings_mouse_down_link(App& app, const PressContext& ctx) {
  if (!dialog_in_window(app, ctx.window)) return false;
  gs::GlobalSettingsState& st = *dialog_rooms(app).global_settings;
  auto rect = panel_rect_in_window(app, *ctx.os, ctx.window, st.panel);
  if (!rect) return false;
  const gs::GlobalSettingsLayout l = gs::global_settings_layout(*rect);
  const float x = ctx.x, y = ctx.y;
  if (st.open_dropdown) {
    // The option is looked up before the list is closed, because the lookup works from the state
    // that says which list is open. A press beside the list closes it and goes on to whatever lies
    // there.
    auto option = gs::global_dropdown_option_at(st, l, x, y);
    st.open_dropdown.reset();
    st.dropdown_first = 0;
    if (option) {
      apply_option(app, option->first, option->second);
      request_redraw_all_windows(app);
      return true;
    }
  }
  if (global_settings_click(app, *rect, x, y)) {
    request_redraw_all_windows(app);
    return true;
  }
  switch (gs::global_settings_hit(st, l, x, y, tab_widths(app))) {
    case gs::DialogHit::Tab0: global_settings_set_tab(app, 0); break;
    case gs::DialogHit::Tab1: global_settings_set_tab(app, 1); break;
    case gs::DialogHit::Tab2: global_settings_set_tab(app, 2); break;
    case gs::DialogHit::Section0: st.collapsed[0] = !st.collapsed[0]; break;
    case gs::DialogHit::Section1: st.collapsed[1] = !st.collapsed[1]; break;
    // Returns at once: closing can destroy the state that `st` refers to, so nothing may touch it
    // afterwards.
    case gs::DialogHit::Close: close_global_settings(app, st.panel, ctx.window); return true;
    case gs::DialogHit::ClearData:
      app.a11y_replay.history_clear_data(app);
      break;
    case gs::DialogHit::CheckData: app.a11y_replay.history_check_data(app); break;
    // An empty spot of the dialog still uses up the press.
    case gs::DialogHit::Inside: break;
    case gs::DialogHit::Outside: return false;
  }
  request_redraw_all_windows(app);
  return true;
}

bool global_settings_key_link(App& app, const KeyContext& ctx) {
  if (!ctx.event || !ctx.event->pressed) return false;
  auto panel = dialog_panel_in_window(app, ctx.window, model::PanelKind::GlobalSettings);
  if (!panel) return false;
  // Null when the panel has no matching state. The capture is then skipped, but Escape below still
  // closes the panel.
  gs::GlobalSettingsState* st = dialog_rooms(app).global_settings && dialog_rooms(app).global_settings->panel == *panel
                                    ? &*dialog_rooms(app).global_settings
                                    : nullptr;
  if (st && st->capture) {
    const uint8_t action = *st->capture;
    // During a capture Escape only cancels it; it takes a second Escape to close the dialog.
    if (ctx.edit.escape) {
      st->capture.reset();
      sync_capture_mark(app);
      return true;
    }
    if (action == 10 || action == 11) return true;  // bare modifiers come with the modifier events
    const KeyEvent& e = *ctx.event;
    input::LogicalKey logical{e.logical_named, e.named == NamedKey::Escape, e.logical};
    auto key = input::key_event_combo(e.code, logical);
    // A key that makes no combination is swallowed, and the capture goes on waiting.
    if (!key) return true;
    const uint32_t m = app.modifiers;
    // The modifiers come from the App's own record, not from the key event. assign_hotkey then
    // ends the capture.
    assign_hotkey(app, action,
                  input::event_combo(*key, m & kit::kModControl, m & kit::kModAlt, m & kit::kModShift, m & kit::kModSuper));
    return true;
  }
  if (ctx.edit.escape) {
    close_global_settings(app, *panel, ctx.window);
    return true;
  }
  return false;
}

bool global_settings_wheel_link(App& app, float lines, render::OsWindow& os, uint64_t window) {
  if (!dialog_in_window(app, window)) return false;
  gs::GlobalSettingsState& st = *dialog_rooms(app).global_settings;
  auto rect = panel_rect_in_window(app, os, window, st.panel);
  if (!rect) return false;
  // The step gets the cursor position along with the layout, as what the wheel moves can depend on
  // where it points. The event counts as used in any case.
  gs::global_settings_wheel_step(st, gs::global_settings_layout(*rect), lines, os.cursor[0], os.cursor[1]);
  request_redraw(app, window);
  return true;
}

void global_settings_body(const kit::PanelBody& b) {
  const App* app = app_of(b.frame);
  // Falls back to the placeholder when the state belongs to another panel or the frame carries no
  // settings, since the drawing below dereferences both.
  if (!app || !dialog_rooms(*app).global_settings || dialog_rooms(*app).global_settings->panel != b.panel.id || !b.frame.settings)
    return panel_placeholder_body(b);
  gs::global_settings_render(*dialog_rooms(*app).global_settings, *b.frame.settings, b.content, b.frame.pointer[0],
                             b.frame.pointer[1], *b.frame.ui_metrics, b.main, b.overlay, b.text);
}

std::optional<a11y::TreeUpdate> global_settings_a11y_tree(App& app, const a11y::TreeGeometry& geo, uint64_t panel_id,
                                                          const a11y::LRect& d) {
  if (!dialog_rooms(app).global_settings || dialog_rooms(app).global_settings->panel != panel_id) return std::nullopt;
  const gs::GlobalSettingsState& st = *dialog_rooms(app).global_settings;
  std::optional<settings::Settings> s = settings_copy(app);
  if (!s) return std::nullopt;
  const render::Rect panel{d.x, d.y, d.w, d.h};
  const gs::GlobalSettingsLayout l = gs::global_settings_layout(panel);
  std::vector<a11y::GlobalSettingsA11yRow> rows;
  const gs::HotkeyGroupsHeld held(st);
  for (const gs::GlobalRowRect& r : gs::global_settings_row_layout(st, l.viewport)) {
    if (!r.usable) continue;
    a11y::GlobalSettingsA11yRow row;
    row.label = gs::row_label(r.what, st);
    const auto k = r.what.kind;
    // Relies on the order of RowKind: the kinds up to and including ArchiveMode are clickable, so
    // a kind added before it becomes clickable too.
    row.clickable = k <= gs::RowKind::ArchiveMode || k == gs::RowKind::ColorRow || k == gs::RowKind::Hotkey;
    // A clickable row reports its control's rectangle, so a click aimed at the reported bounds
    // lands on the control and not on the label beside it.
    const render::Rect& shown = row.clickable ? r.control : r.row;
    row.row = {shown.x, shown.y, shown.w, shown.h};
    row.control = {r.control.x, r.control.y, r.control.w, r.control.h};
    if (auto v = gs::global_row_access_value(st, *s, r.what)) {
      row.value = v->value;
      row.dropdown = v->popup;
      row.expanded = v->expanded;
      row.toggle = v->toggle;
    }
    rows.push_back(std::move(row));
  }
  std::vector<a11y::ClickItem> options;
  if (auto p = gs::global_settings_dropdown_rect(st, l)) {
    const auto texts = gs::dropdown_choices(*st.open_dropdown);
    // Only the visible part of a scrolled list is reported, but with the options' full index: with
    // first 3, the line i = 2 is option 5, drawn 44 below the list's top. The second test stops at
    // the end of the texts.
    for (size_t i = 0; i < p->shown && p->first + i < texts.size(); ++i)
      options.push_back({texts[p->first + i], {p->list.x, p->list.y + 22 * static_cast<float>(i), p->list.w, 22}, p->first + i});
  }
  a11y::TreeUpdate u = a11y::a11y_global_settings_tree(geo, d, rows, options);
  // The tabs where the dialog's hit test finds them: each as wide as its title.
  const auto tabs = gs::global_settings_tab_rects(l, tab_widths(app));
  for (auto& [id, node] : u.nodes) {
    // The tree's nodes are matched by label, so a tab's node has to carry exactly the page title
    // to get its rectangle.
    for (size_t i = 0; i < 3; ++i)
      if (node.label == gs::kPageTitles[i])
        node.bounds = a11y::scaled_bounds({tabs[i].x, tabs[i].y, tabs[i].w, tabs[i].h}, geo.scale);
  }
  return u;
}

}  // namespace korvid::ui::app

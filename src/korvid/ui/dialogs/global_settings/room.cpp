/*
 * Runs the settings dialog: opens and closes its window, routes presses, keys and wheel turns to
 * rows, tabs and footer buttons, and writes edits to the shared settings. An edit goes through one
 * helper that holds the write lock for the change alone, then saves; what must be redrawn or
 * reloaded follows only if the write happened. The dialog's own state lives in the room and counts
 * only while its panel id matches the window's panel. Storage figures come from a background walk
 * that leaves its result in a shared box, which the UI side collects later and drops if a newer
 * walk has been numbered since.
 */
#include "korvid/ui/dialogs/global_settings/room.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "korvid/settings/settings.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dialogs/global_settings/draw.h"
#include "korvid/ui/dialogs/global_settings/storage.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"
#include "korvid/util/log.h"

namespace korvid::ui::dialogs::global_settings {

// The storage walk's result, posted by the job thread.
struct StorageBox {
  std::mutex mutex;
  std::optional<StorageSummary> result;  // guarded by mutex
  // Set before the box is handed to the job and not written again, so it is read without the
  // mutex. It stays 0 when the walk was started with no dialog open.
  uint64_t generation = 0;
};

namespace {

spdlog::logger& ops_log() { return log::get("korvid::ui::render::app::global_settings_ops"); }
spdlog::logger& click_log() { return log::get("korvid::ui::render::app::global_settings_click"); }

// These three tables serve log texts and are indexed by the stored value. The setters clamp to the
// last index (3, 4 and 2), so a table that grows needs its clamp raised with it.
constexpr const char* kLanguageNames[4] = {"Ru", "En", "Zh", "Hi"};
constexpr const char* kBackendNames[5] = {"Auto", "Glow", "Vulkan", "Dx12", "Metal"};
constexpr const char* kSchemeNames[3] = {"Тёмная", "Графит", "Неизвестная"};

std::string_view action_name(uint8_t a) {
  return a < settings::HOTKEY_ACTION_COUNT ? settings::hotkey_actions()[a].name : std::string_view("?");
}

// One edit: the settings write lock for `write` only, then the save; the texts name it.
template <class Write>
bool edit_settings(UiContext& ui, Write&& write, const std::string& poisoned, const std::string& save_failed) {
  {
    // The guard ends with this block, so the save, and callers that afterwards take the read lock
    // such as hotkeys_changed, run without the write lock held.
    auto st = ui.shared_handles().settings->write();
    // A poisoned lock means nothing is written or saved; the false result makes callers skip their
    // follow-up, so the dialog does not show an edit that did not happen.
    if (st.poisoned()) {
      click_log().warn("{}", poisoned);
      return false;
    }
    write(*st);
  }
  // A failed save is only logged and the result is still true: the value is already changed in
  // memory, so the theme, hotkeys and redraw must follow it.
  if (Status s = ui.save_settings(); !s) click_log().warn("{}{}", save_failed, s.error().message);
  return true;
}

void theme_changed(UiContext& ui) {
  ui.theme_changed();
  ui.redraw_all();
}

std::optional<settings::Settings> settings_copy(UiContext& ui) {
  auto st = ui.shared_handles().settings->read();
  if (st.poisoned()) return std::nullopt;
  return *st;
}

std::optional<settings::HotkeysSettings> hotkeys_now(UiContext& ui) {
  auto st = ui.shared_handles().settings->read();
  if (st.poisoned()) return std::nullopt;
  return st->hotkeys;
}

// Brings the dialog back in step after a binding edit. Capture ends here even if the combination
// was refused, and the hook is told, so whoever tracks the capture does not keep waiting for a
// key.
void hotkeys_changed(UiContext& ui, GlobalSettingsRoom& room) {
  if (!room.global_settings) return;
  // The assignment takes a new revision, which is what makes the conflict groups be worked out
  // again. If the lock is poisoned, the bindings shown before stay.
  if (auto h = hotkeys_now(ui)) room.global_settings->current_hotkeys = *h;
  room.global_settings->capture.reset();
  room.hooks.capture_marked(std::nullopt);
}

// The dialog's panel in that OS window, when the dialog is open with it.
bool dialog_in_window(UiContext& ui, const GlobalSettingsRoom& room, uint64_t os_window) {
  if (!room.global_settings) return false;
  auto p = ui.dialog_windows().dialog_panel_in_window(os_window, model::PanelKind::GlobalSettings);
  // The id is compared too, so state that belongs to another panel never answers for the one in
  // this window.
  return p && *p == room.global_settings->panel;
}

void sync_capture_mark(const GlobalSettingsRoom& room) {
  if (room.global_settings) room.hooks.capture_marked(room.global_settings->capture);
}

// An option's index is its place in the list, not the stored value; dropdown_value translates it
// before a setter sees it.
void apply_option(UiContext& ui, GlobalSettingsRoom& room, Dropdown d, size_t option) {
  const uint8_t v = dropdown_value(d, option);
  switch (d) {
    case Dropdown::Scheme: apply_color_scheme(ui, room, v); break;
    case Dropdown::Language: set_language(ui, room, v); break;
    case Dropdown::Renderer: set_renderer(ui, room, v); break;
    case Dropdown::ArchiveMode: set_archive_mode(ui, room, v); break;
  }
}

}  // namespace

// ---- open and close ----

void open_global_settings(UiContext& ui, GlobalSettingsRoom& room) {
  // At most one dialog state is kept. If the window found holds the panel that state belongs to,
  // it is raised with its state intact, so the values it opened with survive; otherwise a new
  // window and a new state are made.
  ui.dialog_windows().prune_dialogs();
  if (auto found = ui.dialog_windows().dialog_window_find(model::PanelKind::GlobalSettings, ops_log(),
                                         "global settings window not looked up: workspace lock poisoned");
      found && room.global_settings && room.global_settings->panel == found->second) {
    refresh_storage_summary(ui, room);
    ui.dialog_windows().dialog_window_raise(found->first);
    return;
  }
  // Copied before the window is added, so a poisoned lock leaves no new window without a state.
  // The copy also lets the state be built without holding the lock.
  std::optional<settings::Settings> copy = settings_copy(ui);
  if (!copy) {
    ops_log().warn("global settings not opened: settings lock poisoned");
    return;
  }
  auto id = ui.dialog_windows().dialog_window_add("Настройки программы", model::PanelKind::GlobalSettings, ops_log(),
                                 "global settings not opened: workspace lock poisoned");
  if (!id) return;
  // This build draws with OpenGL whatever the choice.
  GlobalSettingsState st = global_settings_state_new(*copy, 1);
  st.panel = *id;
  room.global_settings = std::move(st);
  room.hooks.marked(*id);
  // Must come after the state is placed in the room, because the refresh numbers its walk in that
  // state and writes the texts there.
  refresh_storage_summary(ui, room);
  ui.redraw_all();
}

void open_hotkey_settings(UiContext& ui, GlobalSettingsRoom& room) {
  open_global_settings(ui, room);
  // The page is set only when it differs, because setting it again would send the scroll to the
  // top and drop a running capture. The state may also be absent here, if opening failed.
  if (room.global_settings && room.global_settings->page != 2) {
    global_settings_set_page(*room.global_settings, 2);
    sync_capture_mark(room);
  }
  ops_log().info("⚙: program settings → Горячие клавиши");
}

void close_global_settings(UiContext& ui, GlobalSettingsRoom& room, uint64_t panel_id, uint64_t os_window) {
  if (!ui.dialog_windows().dialog_window_close(os_window, panel_id, ops_log(),
                              "global settings panel {} not closed: workspace lock poisoned", "global settings close"))
    return;
  // Only the state of the closed panel is dropped; state that already belongs to another panel is
  // left alone.
  if (room.global_settings && room.global_settings->panel == panel_id) {
    room.global_settings.reset();
    room.hooks.marked(std::nullopt);
  }
  // Edits save themselves, so this is one more attempt for a change whose own save failed.
  if (Status s = ui.save_settings(); !s)
    ops_log().warn("save_settings_now after global settings close: {}", s.error().message);
}

// Drops the state of a panel the caller reports as gone. No window is closed, nothing is saved and
// no hook runs here; true tells the caller that a state was dropped.
bool global_settings_drop_gone(GlobalSettingsRoom& room, const std::function<bool(uint64_t panel)>& gone) {
  if (!room.global_settings || !gone(room.global_settings->panel)) return false;
  room.global_settings.reset();
  return true;
}

// ---- edits ----

void set_language(UiContext& ui, GlobalSettingsRoom&, uint8_t language) {
  // Values past the last language are clamped in the name and in the write alike: 7 is logged and
  // stored as 3.
  const char* name = kLanguageNames[std::min<uint8_t>(language, 3)];
  edit_settings(ui, [&](settings::Settings& s) { s.interface.language = static_cast<settings::Language>(std::min<uint8_t>(language, 3)); },
                fmt::format("language {} not set: settings lock poisoned", name), "save_settings_now after language change: ");
}

// The choice is mirrored into the dialog only after the write succeeded, because the row layout is
// keyed by `chosen_backend`. The running backend is not touched.
void set_renderer(UiContext& ui, GlobalSettingsRoom& room, uint8_t backend) {
  const uint8_t b = std::min<uint8_t>(backend, 4);
  if (edit_settings(ui, [&](settings::Settings& s) { s.renderer.backend = static_cast<settings::RendererBackend>(b); },
                    fmt::format("renderer {} not set: settings lock poisoned", kBackendNames[b]),
                    "save_settings_now after renderer change: ") &&
      room.global_settings)
    room.global_settings->chosen_backend = b;
}

void set_archive_mode(UiContext& ui, GlobalSettingsRoom&, uint8_t mode) {
  const uint8_t m = std::min<uint8_t>(mode, 1);
  edit_settings(ui, [&](settings::Settings& s) { s.data.archive_mode = static_cast<settings::ArchiveMode>(m); },
                fmt::format("archive mode {} not set: settings lock poisoned", texts::debug_text(static_cast<texts::ArchiveMode>(m))),
                "save_settings_now after archive mode: ");
}

// 1 means tooltips and any other value means dimming of inactive panels. The click and the revert
// read the same mapping, so all three must change together.
void set_global_checkbox(UiContext& ui, GlobalSettingsRoom&, uint8_t check, bool on) {
  if (edit_settings(ui, [&](settings::Settings& s) { (check == 1 ? s.interface.tooltips : s.interface.dim_inactive) = on; },
                    fmt::format("global check {} not set: settings lock poisoned",
                                texts::debug_text(check == 1 ? texts::GlobalCheck::Tooltips : texts::GlobalCheck::DimInactive)),
                    "save_settings_now after global check: "))
    ui.redraw_all();
}

void step_corner_radius(UiContext& ui, GlobalSettingsRoom&, int step) {
  // The step is taken from the stored value under the write lock, not from anything the dialog
  // keeps, so quick repeated steps add up.
  if (edit_settings(ui, [&](settings::Settings& s) { s.theme.corner_radius = corner_radius_step(s.theme.corner_radius, step); },
                    "corner radius not stepped: settings lock poisoned", "save_settings_now after corner radius: "))
    theme_changed(ui);
}

void apply_color_scheme(UiContext& ui, GlobalSettingsRoom&, uint8_t scheme) {
  const uint8_t sc = std::min<uint8_t>(scheme, 2);
  if (edit_settings(ui,
                    [&](settings::Settings& s) {
                      settings::ThemeColors colors;
                      // Every slot is replaced, so colours edited one by one are overwritten too.
                      // The dialog's `opened_colors` are not touched and remain available to the
                      // revert.
                      for (uint8_t slot = 0; slot < colors.size(); ++slot)
                        colors[slot] = settings::color_scheme_color(sc, slot);
                      settings::set_theme_colors(s.theme, colors);
                      s.interface.scheme = static_cast<settings::ColorScheme>(sc);
                      s.interface.scheme_chosen = true;
                    },
                    fmt::format("color scheme {} not applied: settings lock poisoned", kSchemeNames[sc]),
                    fmt::format("save_settings_now after applying color scheme {}: ", kSchemeNames[sc])))
    theme_changed(ui);
}

// `set` carries the result out of the locked write: the edit can run and still bind nothing. That
// case is logged, and the capture ends just as for a binding that was taken.
void assign_hotkey(UiContext& ui, GlobalSettingsRoom& room, uint8_t action, const settings::KeyCombo& combo) {
  bool set = false;
  if (edit_settings(ui,
                    [&](settings::Settings& s) {
                      set = settings::hotkey_binding_set(s.hotkeys, static_cast<settings::HotkeyAction>(action), combo);
                    },
                    fmt::format("hotkey {} not assigned: settings lock poisoned", action_name(action)),
                    fmt::format("save_settings_now after assigning hotkey {}: ", action_name(action)))) {
    if (!set) click_log().info("hotkey {}: {} cannot be bound", action_name(action), settings::key_combo_text(combo));
    hotkeys_changed(ui, room);
  }
}

void clear_hotkey(UiContext& ui, GlobalSettingsRoom& room, uint8_t action) {
  if (edit_settings(ui, [&](settings::Settings& s) { (void)settings::hotkey_binding_remove(s.hotkeys, static_cast<settings::HotkeyAction>(action)); },
                    fmt::format("hotkey {} not cleared: settings lock poisoned", action_name(action)),
                    fmt::format("save_settings_now after clearing hotkey {}: ", action_name(action))))
    hotkeys_changed(ui, room);
}

namespace {

void revert_row(UiContext& ui, GlobalSettingsRoom& room, const GlobalRow& r) {
  // Expects an open dialog, which the click handler has checked. The opened values are read from a
  // copy, so the setters below may change the room's state meanwhile.
  const GlobalSettingsState st = *room.global_settings;
  using K = RowKind;
  switch (r.kind) {
    case K::Scheme:
      if (edit_settings(ui,
                        [&](settings::Settings& s) {
                          settings::ThemeColors c{};
                          for (size_t i = 0; i < 16; ++i)
                            c[i] = {render::rgba_red(st.opened_colors[i]), render::rgba_green(st.opened_colors[i]),
                                    render::rgba_blue(st.opened_colors[i]), render::rgba_alpha(st.opened_colors[i])};
                          settings::set_theme_colors(s.theme, c);
                        },
                        "theme colors not reverted: settings lock poisoned", "save_settings_now after reverting all theme colors: "))
        theme_changed(ui);
      break;
    case K::CornerRadius:
      if (edit_settings(ui,
                        [&](settings::Settings& s) {
                          const float v = st.opened_corner_radius;
                          // The finite test has to come first, because clamp would pass a NaN
                          // through. So 14 gives 12, -1 gives 0 and NaN gives 6.
                          s.theme.corner_radius = std::isfinite(v) ? std::clamp(v, 0.0f, 12.0f) : 6.0f;
                        },
                        "corner radius not reverted: settings lock poisoned", "save_settings_now after reverting corner radius: "))
        theme_changed(ui);
      break;
    case K::Check: set_global_checkbox(ui, room, r.param, r.param == 1 ? st.opened_tooltips : st.opened_dim_inactive); break;
    case K::Language: set_language(ui, room, st.opened_language); break;
    case K::Renderer: set_renderer(ui, room, st.opened_backend); break;
    case K::ArchiveMode: set_archive_mode(ui, room, st.opened_archive_mode); break;
    case K::ColorRow: {
      // Keeps the index inside the 16 opened colours.
      const uint8_t slot = std::min<uint8_t>(r.param, 15);
      const std::string label(row_label(r, st));
      const uint32_t c = st.opened_colors[slot];
      if (edit_settings(ui,
                        [&](settings::Settings& s) {
                          // Starts from the current colours and replaces one slot, so edits made
                          // to the other slots since the dialog opened are kept.
                          settings::ThemeColors colors = settings::theme_colors(s.theme);
                          colors[slot] = {render::rgba_red(c), render::rgba_green(c), render::rgba_blue(c), render::rgba_alpha(c)};
                          settings::set_theme_colors(s.theme, colors);
                        },
                        fmt::format("theme color {} not reverted: settings lock poisoned", label),
                        fmt::format("save_settings_now after reverting theme color {}: ", label)))
        theme_changed(ui);
      break;
    }
    case K::Hotkey: clear_hotkey(ui, room, r.param); break;
    default: break;
  }
}

}  // namespace

// ---- storage summary ----

void refresh_storage_summary(UiContext&, GlobalSettingsRoom& room) {
  // Without a history folder there is nothing to measure: both texts become a dash and no walk
  // starts.
  const std::optional<std::filesystem::path> root = room.hooks.history_root();
  if (!root) {
    if (room.global_settings) {
      room.global_settings->storage_text = "—";
      room.global_settings->damaged_days_text = "—";
    }
    return;
  }
  auto box = std::make_shared<StorageBox>();
  // Raising the number makes an earlier walk stale. After two refreshes in a row the state holds
  // 2, so only a box numbered 2 can fill the texts.
  box->generation = room.global_settings ? ++room.global_settings->storage_generation : 0;
  room.storage_walk = box;
  // The job owns a share of the box and its own copy of the path, and touches neither the room nor
  // the UI, so it can finish after the dialog has closed or a newer walk has replaced it.
  room.hooks.run_history_job([box, path = *root] {
    // The walk runs before the lock is taken, so the UI side waits at most for the result to be
    // stored.
    StorageSummary s = storage_summary(path);
    std::lock_guard lock(box->mutex);
    box->result = s;
  });
}

// Meant to be asked repeatedly: true comes once for a walk, when its figures have been put into
// the dialog. False covers no walk, one still running and one whose result was dropped.
bool global_settings_storage_take(UiContext& ui, GlobalSettingsRoom& room) {
  std::shared_ptr<StorageBox>& box = room.storage_walk;
  if (!box) return false;
  std::optional<StorageSummary> got;
  {
    // This block must end before the box is reset, since the reset may destroy the mutex.
    std::lock_guard lock(box->mutex);
    got = box->result;
  }
  // The box stays in place while the job runs, so a later call finds it again.
  if (!got) return false;
  const uint64_t generation = box->generation;
  box.reset();
  // The result is dropped if the dialog has closed or a newer walk has been numbered since.
  if (!room.global_settings || room.global_settings->storage_generation != generation) return false;
  room.global_settings->storage_text = format_byte_size(got->bytes);
  room.global_settings->damaged_days_text = damaged_days_text(got->damaged_days);
  ui.redraw_all();
  return true;
}

// ---- input ----

bool global_settings_click(UiContext& ui, GlobalSettingsRoom& room, const render::Rect& panel, float x, float y) {
  if (!room.global_settings) return false;
  GlobalSettingsState& st = *room.global_settings;
  const GlobalSettingsLayout l = global_settings_layout(panel);
  // Revert boxes are tried before controls. False at the end means no row took the press, and the
  // mouse handler then goes on to tabs, sections and the footer.
  if (auto r = global_revert_box_at(st, l.viewport, x, y)) {
    click_log().info("global settings: revert {}", row_label(*r, st));
    revert_row(ui, room, *r);
    return true;
  }
  auto r = global_row_control_at(st, l.viewport, x, y);
  if (!r) return false;
  click_log().info("global settings: {}", row_label(*r, st));
  using K = RowKind;
  auto toggle = [&](Dropdown d) {
    // Asking for the list that is open closes it, and asking for another replaces it, as only one
    // can be open. A list starts again from its first option.
    st.open_dropdown = st.open_dropdown == d ? std::nullopt : std::optional<Dropdown>(d);
    st.dropdown_first = 0;
  };
  switch (r->kind) {
    case K::Scheme: toggle(Dropdown::Scheme); break;
    case K::Language: toggle(Dropdown::Language); break;
    case K::Renderer: toggle(Dropdown::Renderer); break;
    case K::ArchiveMode: toggle(Dropdown::ArchiveMode); break;
    case K::CornerRadius:
      // The control's area can be hit without hitting a step button; the press is then taken but
      // changes nothing.
      if (auto step = corner_radius_stepper_hit(st, l.viewport, x, y)) step_corner_radius(ui, room, *step);
      break;
    case K::Check: {
      // The current value comes from the shared settings, and the read lock ends with the inner
      // block before set_global_checkbox takes the write lock on the same settings. If the lock is
      // poisoned, nothing is toggled.
      std::optional<bool> now;
      {
        auto s = ui.shared_handles().settings->read();
        if (!s.poisoned()) now = r->param == 1 ? s->interface.tooltips : s->interface.dim_inactive;
      }
      if (now) set_global_checkbox(ui, room, r->param, !*now);
      break;
    }
    case K::ColorRow:
      st.open_dropdown.reset();
      st.dropdown_first = 0;
      (void)room.hooks.open_theme_picker(r->param);
      break;
    case K::Hotkey:
      // From here the key handler takes every key press for this action until one is assigned or
      // Escape cancels.
      st.capture = r->param;
      st.open_dropdown.reset();
      st.dropdown_first = 0;
      sync_capture_mark(room);
      break;
    default: return false;
  }
  return true;
}

void global_settings_option_press(UiContext& ui, GlobalSettingsRoom& room, const render::Rect& dialog,
                                  uint64_t option) {
  if (!room.global_settings || !room.global_settings->open_dropdown) return;
  GlobalSettingsState& st = *room.global_settings;
  const GlobalSettingsLayout l = global_settings_layout(dialog);
  auto p = global_settings_dropdown_rect(st, l);
  // `option` counts from the start of the whole list, not from the first one shown; an option
  // scrolled out of view is refused.
  if (!p || option < p->first || option >= p->first + p->shown) return;
  // The middle of the option's 22-pixel line: with `first` 3 and option 5, that is 44 + 11 = 55
  // below the list's top. Going through the hit test keeps this path and the mouse on the same
  // mapping.
  const float y = p->list.y + 22 * static_cast<float>(option - p->first) + 11;
  auto hit = global_dropdown_option_at(st, l, p->list.x + 1, y);
  st.open_dropdown.reset();
  st.dropdown_first = 0;
  if (hit) apply_option(ui, room, hit->first, hit->second);
}

void global_settings_set_tab(UiContext& ui, GlobalSettingsRoom& room, uint8_t tab) {
  if (!room.global_settings) return;
  // This tab shows the storage figures, so they are measured again even when it is already the
  // current page. The page itself is set only on a real change, which keeps the scroll.
  if (tab == 1) {
    if (room.global_settings->page != 1) global_settings_set_page(*room.global_settings, 1);
    refresh_storage_summary(ui, room);
  } else if (room.global_settings->page != tab) {
    global_settings_set_page(*room.global_settings, tab);
  }
  sync_capture_mark(room);
  ui.redraw_all();
}

void global_settings_scroll(UiContext& ui, GlobalSettingsRoom& room, float delta_px) {
  if (!room.global_settings) return;
  GlobalSettingsState& st = *room.global_settings;
  // Scrolling stops at the top: 10 with a delta of -30 gives 0, not -20.
  st.scroll = std::max(st.scroll + delta_px, 0.0f);
  ui.redraw_all();
}

namespace {

// Deletes the stored history, then reads its size again and says what went (or that it did not).
void clear_stored_history(UiContext& ui, GlobalSettingsRoom& room) {
  // Taken before the deletion, because the refresh at the end replaces this text with the new
  // size.
  const std::string size = room.global_settings->storage_text;
  room.hooks.clear_stored_data();
  const std::optional<std::filesystem::path> root = room.hooks.history_root();
  std::error_code ec;
  // Success is judged by the folder itself: no folder configured or none on disk counts as
  // deleted, while an error during the check counts as not deleted.
  const bool gone = !root || (!std::filesystem::exists(*root, ec) && !ec);
  std::vector<std::string> lines;
  // A dash means the size was never measured, so no freed amount is claimed.
  if (gone && size != "—") lines.push_back("Освобождено: " + size);
  if (root) lines.push_back("Папка: " + root->string());
  click_log().info("global settings: stored history {}", gone ? "deleted" : "not deleted");
  ui.show_notice(gone ? "Сохранённая история свечей и сделок удалена"
                      : "Сохранённую историю свечей и сделок удалить не удалось",
                 std::move(lines), 8000);
  refresh_storage_summary(ui, room);
}

// `confirming`: the question of a first "Очистить данные" stood when this press came.
void data_button(UiContext& ui, GlobalSettingsRoom& room, bool clear, bool confirming) {
  GlobalSettingsState& st = *room.global_settings;
  // The question is withdrawn first in every case, and only a first press on the clear button
  // raises it again. A confirmed clear deletes, and the other button either checks the data or, if
  // the question stood, does no more than withdraw it.
  st.clear_confirm = false;
  if (clear && confirming) {
    clear_stored_history(ui, room);
  } else if (clear) {
    st.clear_confirm = true;
    st.clear_asked = common::destructive_ask(ui.time_source());
  } else if (!confirming) {
    room.hooks.check_stored_data();  // while the question stands it reads "Отмена"
  }
}

// A press that came with the gesture that asked: it answers nothing.
bool too_soon_for_the_question(UiContext& ui, const GlobalSettingsState& st) {
  return st.clear_confirm && !common::destructive_answer_counts(st.clear_asked, ui.time_source());
}

}  // namespace

void global_settings_data_press(UiContext& ui, GlobalSettingsRoom& room, bool clear) {
  if (!room.global_settings || too_soon_for_the_question(ui, *room.global_settings)) return;
  // The flag is passed by value, so data_button still knows that the question stood after it has
  // cleared it in the state.
  data_button(ui, room, clear, room.global_settings->clear_confirm);
  ui.redraw_all();
}

bool global_settings_mouse_down_link(UiContext& ui, GlobalSettingsRoom& room, const PressContext& ctx) {
  if (!dialog_in_window(ui, room, ctx.window)) return false;
  GlobalSettingsState& st = *room.global_settings;
  auto rect = ui.panel_rect_in(*ctx.os, ctx.window, st.panel);
  if (!rect) return false;
  const GlobalSettingsLayout l = global_settings_layout(*rect);
  const float x = ctx.x, y = ctx.y;
  // An open list gets the press first. The option is looked up before the list is closed, because
  // the lookup depends on which list is open. A press that misses the options closes the list and
  // goes on to whatever it hit.
  if (st.open_dropdown) {
    auto option = global_dropdown_option_at(st, l, x, y);
    st.open_dropdown.reset();
    st.dropdown_first = 0;
    if (option) {
      apply_option(ui, room, option->first, option->second);
      ui.redraw_all();
      return true;
    }
  }
  // The question's band takes up space over the rows, so a press on it must not reach a row
  // beneath. A press taken by a row returns early and leaves the question standing.
  const bool on_question = st.clear_confirm && clear_question_rect(l).contains(x, y);
  if (!on_question && global_settings_click(ui, room, *rect, x, y)) {
    ui.redraw_all();
    return true;
  }
  const DialogHit hit = global_settings_hit(st, l, x, y);
  // Comes before the question is withdrawn, so a press that is too early is swallowed and the
  // question stays up.
  if (hit != DialogHit::Outside && too_soon_for_the_question(ui, st)) return true;
  // The stored history goes only on "Да, удалить", after the dialog has said what goes.
  const bool confirming = std::exchange(st.clear_confirm, false);
  switch (hit) {
    case DialogHit::Tab0: global_settings_set_tab(ui, room, 0); break;
    case DialogHit::Tab1: global_settings_set_tab(ui, room, 1); break;
    case DialogHit::Tab2: global_settings_set_tab(ui, room, 2); break;
    case DialogHit::Section0: st.collapsed[0] = !st.collapsed[0]; break;
    case DialogHit::Section1: st.collapsed[1] = !st.collapsed[1]; break;
    // Returns at once, because closing can destroy the state `st` refers to. The panel id is
    // passed by value for the same reason.
    case DialogHit::Close: close_global_settings(ui, room, st.panel, ctx.window); return true;
    case DialogHit::ClearData:
    case DialogHit::CheckData:
      data_button(ui, room, hit == DialogHit::ClearData, confirming);
      break;
    case DialogHit::Inside: break;
    case DialogHit::Outside: return false;
  }
  ui.redraw_all();
  return true;
}

bool global_settings_key_link(UiContext& ui, GlobalSettingsRoom& room, const KeyContext& ctx) {
  if (!ctx.event || !ctx.event->pressed) return false;
  auto panel = ui.dialog_windows().dialog_panel_in_window(ctx.window, model::PanelKind::GlobalSettings);
  if (!panel) return false;
  // The window may hold the panel while the room has no state for it. Capture is then impossible,
  // but Escape below still closes the window.
  GlobalSettingsState* st =
      room.global_settings && room.global_settings->panel == *panel ? &*room.global_settings : nullptr;
  if (st && st->capture) {
    const uint8_t action = *st->capture;
    // During a capture Escape only cancels the capture; a second press closes the dialog.
    if (ctx.edit.escape) {
      st->capture.reset();
      sync_capture_mark(room);
      return true;
    }
    if (settings::hotkey_is_held_modifier(action)) return true;  // bare modifiers come with the modifier events
    const kit::KeyEvent& e = *ctx.event;
    input::LogicalKey logical{e.logical_named, e.named == kit::NamedKey::Escape, e.logical};
    auto key = input::key_event_combo(e.code, logical);
    // A key that gives no combination is taken without ending the capture, so it neither binds nor
    // triggers anything behind the dialog.
    if (!key) return true;
    const uint32_t m = ui.held_modifiers();
    assign_hotkey(ui, room, action,
                  input::event_combo(*key, m & kit::kModControl, m & kit::kModAlt, m & kit::kModShift, m & kit::kModSuper));
    return true;
  }
  if (ctx.edit.escape) {
    close_global_settings(ui, room, *panel, ctx.window);
    return true;
  }
  return false;
}

bool global_settings_wheel_link(UiContext& ui, GlobalSettingsRoom& room, float lines, render::OsWindow& os,
                                uint64_t window) {
  if (!dialog_in_window(ui, room, window)) return false;
  GlobalSettingsState& st = *room.global_settings;
  auto rect = ui.panel_rect_in(os, window, st.panel);
  if (!rect) return false;
  // The cursor position is passed along because the turn moves either the open list or the page,
  // depending on where it happens.
  global_settings_wheel_step(st, global_settings_layout(*rect), lines, os.cursor[0], os.cursor[1]);
  ui.redraw(window);
  return true;
}

bool global_settings_body(const kit::PanelBody& b, const GlobalSettingsRoom& room) {
  // False leaves the body undrawn: the state is absent or belongs to another panel, or the frame
  // carries no settings to show.
  if (!room.global_settings || room.global_settings->panel != b.panel.id || !b.frame.settings) return false;
  global_settings_render(*room.global_settings, *b.frame.settings, b.content, b.frame.pointer[0], b.frame.pointer[1],
                         *b.frame.ui_metrics, b.main, b.overlay, b.text);
  return true;
}

}  // namespace korvid::ui::dialogs::global_settings

/*
 * Takes OS windows down and decides when the run ends. window_close_request turns the OS id into a
 * workspace window id and picks a path: an unlinked window is just dropped, the main window goes
 * through main_window_close, which may refuse, and a child window leaves the workspace together
 * with the dialog and notes state of its panels. The state hangs off App, with the workspace
 * behind a lock that is taken in short scopes. Where the model changes, it changes first, and the
 * OS window is freed last through drop_window.
 */
#include "korvid/ui/app/windows/window_close.h"

#include <SDL.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <unordered_set>
#include <vector>

#include "korvid/common/config_dir.h"
#include "korvid/trading/trading_state.h"
#include "korvid/ui/app/frame/a11y_dump.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {
spdlog::logger& close_log() { return log::get("korvid::ui::render::app::window_close"); }

// The window's GL objects are freed with the shared context current on the device's own
// window, never on the one going away: destroying the current window leaves no context
// current, and the next window's text uploads would then go nowhere.
void drop_window(App& app, uint64_t os_id, std::optional<render::OsWindow>& window) {
  if (app.gpu) render::gpu_make_current(*app.gpu, nullptr);
  window.reset();
  forget_os_window(app, os_id);
}
}  // namespace

void drop_closed_window(App& app, uint64_t os_id, std::optional<render::OsWindow> window) {
  drop_window(app, os_id, window);
}

// The id's entries go at once although the window lives on in closing_windows.
// drop_released_windows later runs forget_os_window for the same id again, so forgetting has to
// bear being repeated.
void window_close_after_release(App& app, uint64_t os_id, render::OsWindow window) {
  forget_os_window(app, os_id);
  app.closing_windows.emplace_back(os_id, std::move(window));
}

void drop_released_windows(App& app) {
  if (app.closing_windows.empty()) return;
  auto gone = std::move(app.closing_windows);
  // A moved-from container is valid but not certain to be empty.
  app.closing_windows.clear();
  for (auto& [os_id, w] : gone) drop_closed_window(app, os_id, std::move(w));
}

// The keys are OS window ids, not workspace window ids. A new per-window map in App needs its own
// erase here, or its entry outlives the window.
void forget_os_window(App& app, uint64_t os_id) {
  window_registry_remove(app.windows, os_id);
  app.redraw_requests.erase(os_id);
  app.data_redraws.erase(os_id);
  app.built_from.erase(os_id);
  app.market_revisions_seen.erase(os_id);
  app.shown_frames.erase(os_id);
  app.force_frames.erase(os_id);
  app.frame_due.erase(os_id);
  app.wake_stamps.erase(os_id);
  app.a11y_surfaces.erase(os_id);
  app.a11y_built_at.erase(os_id);
  a11y_forget_window(app, os_id);
  app.a11y_bridges.erase(os_id);
  app.restore_rects.erase(os_id);
  app.panel_views.hovered_panel.erase(os_id);
}

std::optional<model::WindowState> workspace_take_window(model::Workspace& ws, uint64_t window_id) {
  auto idx = ws.window_index(window_id);
  if (!idx) return std::nullopt;
  // Moved out before the erase, which shifts the later windows down onto this index.
  model::WindowState out = std::move(ws.windows[*idx]);
  ws.windows.erase(ws.windows.begin() + static_cast<std::ptrdiff_t>(*idx));
  if (ws.windows.empty()) {
    ws.active = 0;
  } else if (ws.active == *idx) {
    // The window before the closed one becomes active: closing 2 while 2 is active gives 1.
    // Closing 0 keeps 0, which is now the former second window.
    ws.active = *idx == 0 ? 0 : *idx - 1;
  } else if (ws.active > *idx) {
    // The same window stays active under its shifted index: closing 1 while 3 is active gives 2.
    // An active index below the closed one needs no change.
    --ws.active;
  }
  return out;
}

// SDL is read first and the write lock taken once afterwards, so the workspace is not locked
// across the SDL calls.
void sync_window_geometry_all(App& app) {
  struct Geo {
    uint64_t window_id;
    model::WindowGeometry g;
  };
  std::vector<Geo> geos;
  for (const auto& [os_id, w] : app.windows.os_windows) {
    auto wid = window_registry_workspace_id(app.windows, os_id);
    if (!wid || !w.window) continue;
    int x = 0, y = 0, wd = 0, ht = 0;
    SDL_GetWindowPosition(w.window.get(), &x, &y);
    SDL_GetWindowSize(w.window.get(), &wd, &ht);
    // An empty size is not recorded; the workspace window keeps the geometry it had.
    if (wd <= 0 || ht <= 0) continue;
    geos.push_back(
        {*wid, {static_cast<float>(x), static_cast<float>(y), static_cast<float>(wd), static_cast<float>(ht)}});
  }
  if (geos.empty()) return;
  auto ws = app.handles.workspace->write();
  if (ws.poisoned()) return;
  for (const auto& g : geos) {
    if (model::WindowState* w = ws->window_by_id(g.window_id)) w->geometry = g.g;
  }
}

std::vector<std::string> unsaved_work(const App& app) {
  std::vector<std::string> out;
  // The order here is the order the user reads: main_window_close joins both entries into
  // "заметки, настройки".
  if (panels::notes::notes_unsaved(app.notes_room)) out.emplace_back("заметки");
  if (app.settings_save_failed) out.emplace_back("настройки");
  return out;
}

namespace {

// Where the close put what it could not save ("Текст заметок сохранён в ..."); empty when
// nothing went to a side file.
std::string side_files_line(const std::vector<std::filesystem::path>& sides) {
  if (sides.empty()) return {};
  std::vector<std::string> names;
  for (const auto& p : sides) names.push_back(p.string());
  return fmt::format("Текст заметок сохранён в {}.", fmt::join(names, ", "));
}

}  // namespace

CloseAnswer confirm_close_unsaved_box(App& app, const std::string& what) {
  // The ids 0 and 1 are what SDL hands back in `pressed`. Escape and Return both sit on the
  // keeping button, so a stray key press cannot discard work.
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Не закрывать"},
      {0, 1, "Закрыть без сохранения"},
  };
  const std::string kept = side_files_line(app.close_side_files);
  const std::string text =
      "Не сохранены: " + what + "." + (kept.empty() ? "" : " " + kept) + " Сохранение не удаётся (см. строку состояния).";
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING, nullptr, "KORVID", text.c_str(), 2, buttons, nullptr};
  // Button ids start at 0, so -1 stands for no button; below, everything but 1 keeps the window
  // open.
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) {
    close_log().warn("unsaved {}: the question cannot be shown ({})", what, SDL_GetError());
    return CloseAnswer::NotShown;
  }
  return pressed == 1 ? CloseAnswer::CloseUnsaved : CloseAnswer::Keep;
}

namespace {

// Serves both as the notice's lifetime and as the limit in second_close_after_unasked, so the
// notice asks for a second close just as long as one counts. The notice text spells out the 5 s by
// itself and has to change along with this value.
constexpr auto kUnaskedCloseWindow = std::chrono::seconds(5);

// A question that could not be asked is no answer: the window stays, its notice says why and
// what is unsaved, and a second close within the next 5 s goes on.
bool close_goes_on_unasked(App& app, const std::string& what, CloseAnswer answer) {
  // A real answer settles it here: CloseUnsaved goes on, Keep does not. Only NotShown starts the 5
  // s below.
  if (answer != CloseAnswer::NotShown) return answer == CloseAnswer::CloseUnsaved;
  app.close_unasked_at = app.clock->now();
  std::vector<std::string> lines = {"Не сохранены: " + what + "."};
  if (std::string kept = side_files_line(app.close_side_files); !kept.empty()) lines.push_back(std::move(kept));
  lines.emplace_back("Закройте окно ещё раз в течение 5 с, чтобы закрыть без сохранения.");
  timed_notice_show(app, app, "Окно не закрыто: не удалось показать вопрос о несохранённом", std::move(lines),
                    std::chrono::duration_cast<std::chrono::milliseconds>(kUnaskedCloseWindow).count());
  return false;
}

bool second_close_after_unasked(const App& app) {
  const Instant now = app.clock->now();
  // Both ends count: after a question that failed at 10 s, a close at 15 s goes on and one at 15.1
  // s asks again. A clock that reads earlier than the stamp does not count as a second close.
  return app.close_unasked_at && now >= *app.close_unasked_at && now - *app.close_unasked_at <= kUnaskedCloseWindow;
}

// The run ends: the trade journal's lines that never reached their day file go to its side file.
void end_run(App& app) {
  // Without trading state or a journal there is nothing to keep. The result is dropped on purpose
  // of the exit: a failed write does not stop the run from ending.
  if (app.trading_ui.state && app.trading_ui.state->journal)
    (void)app.trading_ui.state->journal->keep_held(unix_seconds(app.clock->system_now()),
                                                   common::data_dir_of(app.config_dir));
  app.close_unasked_at.reset();
  app.exit_requested = true;
}

}  // namespace

bool main_window_close(App& app, bool ask) {
  // Comes before save_workspace, so that the saved workspace holds the last positions and sizes.
  sync_window_geometry_all(app);
  // Notes whose save fails go to their side files here, before any question, which names them.
  app.close_side_files = panels::notes::notes_flush_all(app, app.notes_room);
  // A failed workspace save is only logged; it neither asks the user nor stops the close.
  if (Status st = save_workspace(app); !st) close_log().error("save_workspace before exit: {}", st.error().message);
  if (std::vector<std::string> left = unsaved_work(app); !left.empty()) {
    const std::string what = fmt::format("{}", fmt::join(left, ", "));
    // The order of the tests matters: without `ask`, or on a second close in time, the question is
    // not put at all. Otherwise confirm_close_unsaved runs first, and its answer is what
    // close_goes_on_unasked judges.
    if (ask && !second_close_after_unasked(app) &&
        !close_goes_on_unasked(app, what, app.confirm_close_unsaved(app, what))) {
      close_log().warn("close kept: unsaved {}", what);
      return false;
    }
    close_log().error("closing with unsaved {}", what);
  }
  end_run(app);
  return true;
}

void window_close_request(App& app, uint64_t os_id, std::optional<render::OsWindow> window) {
  auto wid = window_registry_workspace_id(app.windows, os_id);
  if (!wid) {
    drop_window(app, os_id, window);
    return;
  }
  bool main = false;
  {
    // A poisoned lock leaves `main` false, and control goes on to the child path, whose lookups
    // check the lock again before anything is changed.
    auto ws = app.handles.workspace->read();
    if (!ws.poisoned()) {
      const model::WindowState* w = ws->window_by_id(*wid);
      main = w != nullptr && !w->child;
    }
  }
  if (main) {
    // Put back before the close is tried: sync_window_geometry_all walks the registry and would
    // otherwise miss this window, and a refused close needs it there to stay open.
    if (window) window_registry_put_back(app.windows, os_id, std::move(*window));
    if (!main_window_close(app, true)) return;  // kept open: the window stays in the registry
    std::optional<render::OsWindow> gone = window_registry_take(app.windows, os_id);
    drop_window(app, os_id, gone);
    return;
  }

  // Child path. The dialog kinds whose states may live in this window, in their order.
  const model::PanelKind dialog_kinds[] = {model::PanelKind::GlobalSettings,   model::PanelKind::ConnectionSettings,
                                           model::PanelKind::InstrumentPicker, model::PanelKind::AccountPicker,
                                           model::PanelKind::OrderConfirm,     model::PanelKind::FirstRun};
  // found[k] belongs to dialog_kinds[k], and the code below picks entries by position, such as
  // found[0] for GlobalSettings and found[4] for OrderConfirm. Reordering the kinds means
  // renumbering those uses.
  std::optional<uint64_t> found[6];
  std::vector<uint64_t> notes;
  // Each lookup under a read lock of its own; false when the lock is poisoned.
  auto each_panel = [&](auto&& visit) {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    // A window id that is no longer in the workspace visits nothing and still counts as sound.
    if (const model::WindowState* w = ws->window_by_id(*wid)) {
      for (const auto& [id, p] : w->panels) {
        if (!visit(id, p)) break;
      }
    }
    return true;
  };
  for (size_t k = 0; k < 6; ++k) {
    bool sound = each_panel([&](uint64_t id, const model::PanelState& p) {
      if (p.kind != dialog_kinds[k]) return true;
      found[k] = id;
      return false;
    });
    if (!sound) {
      // With a poisoned lock only the OS window goes; the workspace is neither edited nor saved.
      drop_window(app, os_id, window);
      return;
    }
  }
  if (!each_panel([&](uint64_t id, const model::PanelState& p) {
        if (p.notes) notes.push_back(id);
        return true;
      })) {
    drop_window(app, os_id, window);
    return;
  }
  size_t left = 0;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) {
      drop_window(app, os_id, window);
      return;
    }
    // From here the panels are gone from the model; the ids looked up above are what still ties
    // them to their dialogs.
    workspace_take_window(*ws, *wid);
    left = ws->windows.size();
  }
  std::unordered_set<uint64_t> ids;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) {
      drop_window(app, os_id, window);
      return;
    }
    // Collected after the window was taken out, so an id missing from this set means the panel is
    // in no window any more. The cleanup below rests on that.
    ids = workspace_panel_ids(*ws);
  }
  std::erase_if(app.notes_room.layouts, [&](const auto& e) { return !ids.count(e.first); });
  // A settings window closed by the window manager: its state goes, the save below keeps the edits.
  for (const auto& [panel, state] : app.panel_settings_room.windows)
    if (!ids.count(panel)) close_log().info("settings: panel closed panel={} window={}", panel, *wid);
  std::erase_if(app.panel_settings_room.windows, [&](const auto& e) { return !ids.count(e.first); });
  std::erase_if(app.settings_windows, [&](const auto& e) { return !ids.count(e.first); });
  if (app.notes_room.focus_panel && !ids.count(*app.notes_room.focus_panel)) app.notes_room.focus_panel.reset();
  if (app.notes_room.page_rename && !ids.count(app.notes_room.page_rename->panel)) app.notes_room.page_rename.reset();
  // The notes files of these panels go with the notes panels' own file code.
  auto reset_if = [](std::optional<DialogState>& d, const std::optional<uint64_t>& id) {
    // The open dialog may belong to a panel in another window, so it is reset only when its panel
    // id is the one found here.
    if (id && d && d->panel_id == *id) d.reset();
  };
  reset_if(app.global_settings_dialog, found[0]);
  auto reset_mark = [](std::optional<uint64_t>& d, const std::optional<uint64_t>& id) {
    if (id && d && *d == *id) d.reset();
  };
  reset_mark(app.connection_settings_room.open_panel, found[1]);
  reset_mark(app.instrument_picker_room.open_panel, found[2]);
  reset_mark(app.account_picker_room.open_panel, found[3]);
  if (found[4]) trade_entry::trading_panel_gone(app.trading_ui, *found[4]);
  dialog_rooms_drop_gone(app, [&ids](uint64_t p) { return !ids.count(p); });
  // Saved after the window and its panel state are gone, so the closed window does not come back
  // from the saved workspace.
  if (Status st = save_workspace(app); !st)
    close_log().warn("save_workspace after child close: {}", st.error().message);
  // Closing the last workspace window ends the run even when it was a child, and here no question
  // about unsaved work is asked.
  if (left == 0) end_run(app);
  drop_window(app, os_id, window);
}

}  // namespace korvid::ui::app

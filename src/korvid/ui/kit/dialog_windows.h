// The dialogs' windows as a dialog room sees them: a popped-out window per dialog, found, raised,
// renamed and closed, the Escape guard and the double click every dialog shares. The App
// implements it; `UiContext::dialog_windows` lends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvid/ui/model/panel_kind.h"

namespace spdlog {
class logger;
}

namespace korvid::ui::kit {

class DialogWindows {
 public:
  // A popped-out window named `name` holding one new panel of `kind`; its id, none (after the
  // warning `poisoned`) on a poisoned lock. The OS window comes with the next window sync.
  virtual std::optional<uint64_t> dialog_window_add(std::string name, model::PanelKind kind, spdlog::logger& log,
                                                    std::string_view poisoned) = 0;
  // The first panel of `kind` in window order with the OS window showing it (OS window, panel);
  // none without one, and on a poisoned lock (logged with `poisoned` when given).
  virtual std::optional<std::pair<uint64_t, uint64_t>> dialog_window_find(model::PanelKind kind, spdlog::logger& log,
                                                                          std::string_view poisoned) = 0;
  // The first panel of `kind` in the workspace window that OS window shows.
  virtual std::optional<uint64_t> dialog_panel_in_window(uint64_t os_window, model::PanelKind kind) = 0;
  // Removes the OS window's workspace window (false after `poisoned`, formatted with the panel
  // id, on a poisoned lock), drops the OS window, marks it closed and saves the workspace.
  virtual bool dialog_window_close(uint64_t os_window, uint64_t panel_id, spdlog::logger& log,
                                   std::string_view poisoned, std::string_view save_label) = 0;
  // Gives an OS window the focus and asks it for a redraw.
  virtual void dialog_window_raise(uint64_t os_window) = 0;
  // Renames the workspace window the OS window shows and sets its title.
  virtual void dialog_window_rename(uint64_t os_window, const std::string& name) = 0;
  // The Escape guard every dialog shares: true (swallow the Escape) while it runs; arm starts it.
  virtual bool escape_guarded() const = 0;
  virtual void escape_guard_arm() = 0;
  // A dialog click less than 400 ms after the previous one (any dialog's); records this one.
  virtual bool dialog_double_click() = 0;
  // Drops the state of every dialog whose panel has left the workspace.
  virtual void prune_dialogs() = 0;

 protected:
  ~DialogWindows() = default;
};

}  // namespace korvid::ui::kit

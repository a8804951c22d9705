// Close requests of OS windows: the main window saves the workspace and ends the loop; a
// child window leaves the workspace with its dialogs and notes files, then the rest is saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::app {

struct App;

// The close-with-unsaved question's outcome; NotShown when it could not be put to the user.
enum class CloseAnswer : uint8_t { Keep, CloseUnsaved, NotShown };

// Removes the first window with the id, moving the active index with it.
std::optional<model::WindowState> workspace_take_window(model::Workspace& ws, uint64_t window_id);

// Drops an OS window with its links and everything the App keeps for it.
void forget_os_window(App& app, uint64_t os_id);

// Every OS window's position and size go into its workspace window.
void sync_window_geometry_all(App& app);

// The close request of OS window `os_id`, whose OsWindow the event took out of the registry
// (`window`, none when it was not there). Ends by dropping it and its links.
void window_close_request(App& app, uint64_t os_id, std::optional<render::OsWindow> window);

// An OS window closed by a press inside it. X ends the press's implicit grab when its window
// goes, so the release would never come and SDL would count the button as held and drop the
// next press: the window stays mapped, out of the registry, until a button is released.
void window_close_after_release(App& app, uint64_t os_id, render::OsWindow window);
// A button was released: the windows kept by window_close_after_release go.
void drop_released_windows(App& app);
// Frees a closed window with the shared GL context current elsewhere, and its links.
void drop_closed_window(App& app, uint64_t os_id, std::optional<render::OsWindow> window);

// The main window's close path without an OS window event (SIGINT, SIGTERM, the close button).
// With `ask`, a close that would leave notes or settings unsaved (their saves failed) asks
// first; false when the user kept the window open or the question could not be shown. Notes
// left unsaved are first written to their side files; at the end the journal's held lines too.
bool main_window_close(App& app, bool ask = false);
// What is left unsaved ("заметки", "настройки"), empty when nothing is.
std::vector<std::string> unsaved_work(const App& app);
// The question as a message box. When the box cannot be shown the window stays open with a
// notice, and a second close within 5 s closes without asking.
CloseAnswer confirm_close_unsaved_box(App& app, const std::string& what);

}  // namespace korvid::ui::app

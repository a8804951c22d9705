// Publishing a frame's accessibility tree: the snapshot store, the window's bridge adapter,
// the model dump's copy, and with KORVID_A11Y_DUMP naming a file the one writer of
// {"accessibility": [...]} (temporary name, then rename): at the first publication, then at
// most every 500 ms while more than the sequence numbers changed. A change that came too soon
// after a write keeps the writer pending, and the loop wakes for it when it is due, so the file
// is never more than 500 ms behind the windows; a closed window leaves the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/a11y/node.h"
#include "korvid/ui/settings_files_dump.h"
#include "korvid/util/clock.h"

namespace korvid::ui::render {
struct OsWindow;
}

namespace korvid::ui::app {

struct App;
struct FrameInput;

struct A11yDumpWriter {
  std::optional<std::filesystem::path> path;  // none: nothing is written
  bool path_read = false;                     // the variable is read once
  std::optional<Instant> last_write;
  std::vector<a11y::A11yWindowSnapshot> written;  // what the file holds
  uint64_t writes = 0;
  bool pending = false;  // the store may differ from the file
};

// The store's snapshots as the model dump lists them ("os" is the OS window id).
std::vector<A11ySurfaceSnapshot> a11y_surfaces_of(const std::vector<a11y::A11yWindowSnapshot>& store);

// Writes the store when it is due (or `force`, still only when it changed); true when written.
bool a11y_dump_maybe_write(A11yDumpWriter& w, Instant now, bool force = false);

// When the loop must wake to write a pending change; none when nothing waits.
std::optional<Instant> a11y_dump_due(const A11yDumpWriter& w);

// A closed window: its tree leaves the store and, at the next due write, the file.
void a11y_forget_window(App& app, uint64_t os_id);

void a11y_publish(App& app, uint64_t os_id, render::OsWindow& w, const FrameInput& in, a11y::TreeUpdate&& tree);

}  // namespace korvid::ui::app

// The launcher's window-thread state and the steps that change it: construction (theme,
// service address, release check start), the between-events step that takes worker results
// and starts the terminal or the installer, presses and keys. GL-free: the window is reached
// through WindowPort, processes through Spawner, threads and the exit through seams.
//
// Threads: everything here runs on the window thread; workers share only their queues.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "launcher/layout.h"
#include "launcher/spawn.h"
#include "launcher/theme.h"
#include "launcher/update.h"

namespace korvid::launcher {

// What the state needs of its window; absent until the window exists.
class WindowPort {
 public:
  virtual ~WindowPort() = default;
  virtual void request_redraw() = 0;
  virtual void set_inner_size(float w, float h) = 0;
};

struct LauncherSeams {
  std::shared_ptr<Spawner> spawner = std::make_shared<PosixSpawner>();
  std::function<Result<std::filesystem::path>()> self_exe = &self_exe_path;
  // Ends the process (the log flushed first); a test seam returns instead.
  std::function<void(int)> exit_process;
  // Starts a detached worker.
  std::function<void(std::function<void()>)> start_thread;
  std::optional<std::string> service_address;    // default: release_service_address()
  std::optional<std::vector<PublicKey>> keys;     // default: trusted_release_keys()
  AgentOptions check_agent = AgentOptions::release_check();
  AgentOptions download_agent = AgentOptions::download();
};
LauncherSeams default_launcher_seams();

struct LauncherState {
  std::shared_ptr<EventQueue> release_rx;   // present while the release check is awaited
  std::shared_ptr<EventQueue> download_rx;  // present while a download runs
  WindowPort* window = nullptr;
  std::filesystem::path config_dir;
  std::array<float, 2> logical_size{0, 0};
  std::optional<ReleaseInfo> offered_release;
  UpdateState update_state;
  std::optional<std::string> card_message;
  LauncherTheme theme;
  std::array<float, 2> cursor{-1, -1};
  bool busy = false;
  // The start condition: the terminal starts by itself once no check is awaited and nothing
  // is offered; with an offer, when the user asks. Each fires once.
  bool auto_start_pending = true;
  bool start_requested = false;
  // After a failed release check the card says why; the start by itself waits until then so
  // that the reason can be read (Enter or "Запустить" start at once).
  std::optional<std::chrono::steady_clock::time_point> auto_start_not_before;
  bool exited = false;  // exit_process was called (tests)
  LauncherSeams seams;
};

LauncherState new_launcher_state(std::filesystem::path config_dir, LauncherSeams seams = default_launcher_seams());

bool launcher_start_condition(const LauncherState& s);
// How long a failed check's reason stays on the card before the terminal starts by itself.
inline constexpr std::chrono::milliseconds kCheckFailedReadTime{3000};

// When the loop wakes next: at a time, or on the next event.
struct LauncherWake {
  std::optional<std::chrono::steady_clock::time_point> at;
};
LauncherWake launcher_handle_event(LauncherState& s, std::chrono::steady_clock::time_point t0);

// True when the process was ended.
bool start_terminal(LauncherState& s);
bool run_installer(LauncherState& s, const std::filesystem::path& path, const FileIdentity& identity);
void start_installer_download(LauncherState& s);

enum class LauncherAction : std::uint8_t { None, Exit, Drag };
// A left press at the cursor (logical pixels).
LauncherAction launcher_press(LauncherState& s, float x, float y);
enum class LauncherKey : std::uint8_t { Escape, Enter, Other };
LauncherAction launcher_key(LauncherState& s, LauncherKey key);
// The pointing hand over a clickable banner.
bool launcher_hand_cursor(const LauncherState& s);

// "launcher: выход из окна входа".
void log_launcher_exit();

}  // namespace korvid::launcher

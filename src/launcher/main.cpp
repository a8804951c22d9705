// KorvidLogin: finds its configuration directory, logs there, refuses to run beside a running
// terminal or a second launcher, builds its state (which starts the release check) and runs
// its window until it closes, starts the terminal or hands over to a verified installer.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "korvid/common/config_dir.h"
#include "korvid/common/instance_lock.h"
#include "korvid/common/message_box.h"
#include "korvid/util/log.h"
#include "korvid/util/log_file.h"
#include "launcher/state.h"
#include "launcher/window.h"

namespace {

using namespace korvid;

int launcher_main() {
  const std::filesystem::path dir = common::resolve_launcher_config_dir();
  log::init();
  // The folder first: on a first start the log would otherwise have nowhere to go.
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  (void)log::log_to_file((dir / "launcher.log").string());  // standard error otherwise
  auto& log = log::get("KorvidLogin");
  log.info("launcher: config {}", dir.string());
  if (made) log.warn("launcher: cannot create {}: {}", dir.string(), made.message());
  {
    auto terminal = common::instance_lock_acquire(dir, "zelk.lock");
    if (!terminal && terminal.error().kind == ErrorKind::Busy) {
      common::show_message_box(
          "KORVID уже работает.\n\nТерминал открыт в другом окне: второй вход не нужен. Переключитесь на него через "
          "панель задач.");
      return 2;
    }
    if (!terminal) log.warn("launcher: слот терминала: {}", terminal.error().message);
    // Released here: a terminal started by the launcher must be able to take it.
  }
  std::optional<common::InstanceLock> own;
  if (auto l = common::instance_lock_acquire(dir, "login.lock")) {
    log.info("launcher: слот входа {}", l->path().string());
    own = std::move(l).value();
  } else if (l.error().kind == ErrorKind::Busy) {
    common::show_message_box("Окно входа KORVID уже открыто.\n\nВторой вход не нужен.");
    return 2;
  } else {
    // Read-only storage and the like: the launcher still opens, without a lock of its own (a
    // second launcher is then not kept out).
    log.warn("launcher: слот входа: {}", l.error().message);
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "KorvidLogin: %s\n", SDL_GetError());
    return 1;
  }
  int status = 0;
  {
    launcher::LauncherState state = launcher::new_launcher_state(dir);
    status = launcher::launcher_run_loop(state);
  }
  SDL_Quit();
  return status;
}

}  // namespace

int main() { return launcher_main(); }

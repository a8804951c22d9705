/*
 * Drives the launcher as steps over one LauncherState. Presses and keys only set a request or
 * start a download; launcher_handle_event then acts on requests, takes worker results and tells
 * its caller when to call again. Workers get copies of their inputs and a sender to a queue of
 * their own, so the state stays with the calling thread. Starting the terminal or the installer
 * successfully ends the process through a seam.
 */
#include "launcher/state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "korvid/util/log.h"
#include "korvid/util/overloaded.h"
#include "launcher/download.h"

namespace korvid::launcher {
namespace stdfs = std::filesystem;
namespace {

spdlog::logger& ui_log() { return log::get("KorvidLogin::ui"); }

void redraw(LauncherState& s) {
  if (s.window) s.window->request_redraw();
}

void end_process(LauncherState& s, int status) {
  // Set before the call because a replaced exit_process may return; launcher_start_condition then
  // refuses another start.
  s.exited = true;
  s.seams.exit_process(status);
}

}  // namespace

LauncherSeams default_launcher_seams() {
  LauncherSeams s;
  // _exit runs no destructors or exit handlers, so detached workers may still be running when the
  // process ends.
  s.exit_process = [](int status) {
    // Every logger flushes each line (log.h); standard error may still hold a partial one.
    std::fflush(stderr);
    ::_exit(status);
  };
  // The thread is never joined, so f must own whatever it uses.
  s.start_thread = [](std::function<void()> f) { std::thread(std::move(f)).detach(); };
  return s;
}

LauncherState new_launcher_state(stdfs::path config_dir, LauncherSeams seams) {
  LauncherState s;
  s.seams = std::move(seams);
  s.theme = load_launcher_theme(config_dir);
  // Moved only after the theme has been loaded from it.
  s.config_dir = std::move(config_dir);
  std::string address = s.seams.service_address ? *s.seams.service_address : release_service_address();
  // With an address that is not accepted no check runs: release_rx stays empty, and an automatic
  // start does not wait for it.
  if (auto base = accept_service_base(address)) {
    s.release_rx = std::make_shared<EventQueue>();
    ReleaseCheckInputs in;
    in.base = *base;
    in.keys = s.seams.keys ? *s.seams.keys : trusted_release_keys();
    in.agent = s.seams.check_agent;
    s.seams.start_thread(
        [tx = EventSender(s.release_rx), in = std::move(in)]() mutable { release_check_worker(tx, std::move(in)); });
  }
  return s;
}

bool launcher_start_condition(const LauncherState& s) {
  if (s.busy || s.exited) return false;
  // An explicit request does not wait for the release check. An automatic start does, and is held
  // back for as long as a release is on offer.
  if (s.start_requested) return true;
  return s.auto_start_pending && !s.release_rx && !s.offered_release;
}

bool start_terminal(LauncherState& s) {
  // Both are cleared before the attempt, so a failure stays on the card instead of being retried
  // on each pass; the user has to ask again.
  s.start_requested = false;
  s.auto_start_pending = false;
  std::string text;
  auto self = s.seams.self_exe();
  if (!self) {
    text = "не найден путь программы: " + self.error().message;
  } else if (!self->has_parent_path()) {
    text = "у программы нет каталога";
  } else {
    stdfs::path terminal = self->parent_path() / "Korvid";
    struct stat st {};
    // Checked ahead of the spawn so that the message can name the path that is missing.
    if (::stat(terminal.c_str(), &st) != 0) {
      text = "рядом с лаунчером нет терминала: " + terminal.string();
    } else if (auto pid = s.seams.spawner->spawn(terminal, {}, false); !pid) {
      text = "терминал не запустился: " + pid.error().message;
    } else {
      ui_log().info("launcher: терминал запущен, pid {}", *pid);
      end_process(s, 0);
      return true;
    }
  }
  ui_log().error("launcher: {}", text);
  s.card_message = text;
  redraw(s);
  return false;
}

bool run_installer(LauncherState& s, const stdfs::path& path, const FileIdentity& identity) {
  std::string text;
  // Checked right before the spawn, against the identity recorded by the download, since the file
  // may have changed in between.
  if (!file_still_verified(path, identity)) {
    text = "установщик не запущен: файл изменён после проверки";
  } else if (auto pid = s.seams.spawner->spawn(path, {"/S"}, true); !pid) {
    text = "установщик не запущен: " + pid.error().message;
  } else {
    ui_log().info("launcher: установщик запущен ({}), вход закрывается", path.string());
    end_process(s, 0);
    return true;
  }
  ui_log().error("launcher: {}", text);
  // No step here goes back to Idle, so after a failure a press on the banner starts no second
  // download.
  s.update_state = UpdateState{UpdateStateKind::Failed, text};
  redraw(s);
  return false;
}

void start_installer_download(LauncherState& s) {
  if (!s.offered_release) return;
  if (s.busy || s.update_state.kind != UpdateStateKind::Idle) return;
  stdfs::path dir = download_dir_of(s.config_dir);
  s.update_state = UpdateState{UpdateStateKind::Downloading, {}};
  s.busy = true;
  // Created before the thread and held by q, so a result sent before download_rx is set below
  // still waits in the queue.
  auto q = std::make_shared<EventQueue>();
  // Captures copies and not s, which the worker must not touch.
  s.seams.start_thread([tx = EventSender(q), release = *s.offered_release, dir, agent = s.seams.download_agent] {
    auto r = installer_download(release, dir, agent);
    if (r) {
      tx.send(InstallerReady{r->path, r->identity});
    } else {
      tx.send(DownloadFailed{r.error().message});
    }
  });
  s.download_rx = std::move(q);
  redraw(s);
}

namespace {
bool auto_start_held(const LauncherState& s, std::chrono::steady_clock::time_point t0) {
  // Only an automatic start is held; a press on the start button overrides the delay.
  return !s.start_requested && s.auto_start_not_before && t0 < *s.auto_start_not_before;
}
}  // namespace

// A due start comes first, then the result of the check, then that of the download. An empty
// return asks for no timed wake.
LauncherWake launcher_handle_event(LauncherState& s, std::chrono::steady_clock::time_point t0) {
  if (launcher_start_condition(s) && !auto_start_held(s, t0) && start_terminal(s)) return {};
  if (s.release_rx) {
    if (auto e = s.release_rx->try_take()) {
      // The check sends one result. Dropping the queue marks it as finished, which
      // launcher_start_condition needs before an automatic start.
      s.release_rx.reset();
      std::visit(overloaded{
                     [](const UpToDate&) { ui_log().info("launcher: обновлений нет"); },
                     [&](const CheckFailed& f) {
                       ui_log().info("launcher: проверка обновлений: {}", f.text);
                       s.card_message = "проверка обновлений: " + f.text;
                       // Without this delay an automatic start would close the window before the
                       // reason could be read.
                       s.auto_start_not_before = t0 + kCheckFailedReadTime;
                       redraw(s);
                     },
                     [&](const UpdateAvailable& u) {
                       ui_log().info("launcher: доступна версия {} ({} байт)", u.release.version, u.release.size);
                       s.offered_release = u.release;
                       if (s.window) {
                         // The extra 26 pixels make room for the banner, so the card keeps its
                         // size.
                         s.window->set_inner_size(kWindowWidth, kWindowHeightWithBanner);
                         s.window->request_redraw();
                       }
                     },
                     [](const auto&) {},
                 },
                 *e);
    }
  }
  if (s.download_rx) {
    if (auto e = s.download_rx->try_take()) {
      s.download_rx.reset();
      // Cleared for either outcome, so that the terminal can still be started after a failed
      // update.
      s.busy = false;
      if (auto* f = std::get_if<DownloadFailed>(&*e)) {
        ui_log().warn("launcher: обновление: {}", f->text);
        s.update_state = UpdateState{UpdateStateKind::Failed, f->text};
        redraw(s);
      } else if (auto* r = std::get_if<InstallerReady>(&*e)) {
        if (run_installer(s, r->path, r->identity)) return {};
      }
    }
  }
  // The queues are polled: while a worker runs, the next look is 60 ms away, with a redraw each
  // time.
  if (s.busy || s.release_rx) {
    redraw(s);
    return {t0 + std::chrono::milliseconds(60)};
  }
  // A start that became due in this step runs in the next pass, right away (or once a
  // failed check's reason has been on the card long enough).
  if (launcher_start_condition(s)) return {auto_start_held(s, t0) ? *s.auto_start_not_before : t0};
  return {};
}

void log_launcher_exit() { ui_log().info("launcher: выход из окна входа"); }

LauncherAction launcher_press(LauncherState& s, float x, float y) {
  // Computed anew for each press, so it follows a resize or a banner that has just appeared.
  auto l = launcher_card_layout(s.logical_size[0], s.logical_size[1], s.offered_release.has_value());
  switch (launcher_hit(l, x, y)) {
    case LauncherHit::Close:
    case LauncherHit::Exit:
      log_launcher_exit();
      return LauncherAction::Exit;
    case LauncherHit::Title:
      return LauncherAction::Drag;
    case LauncherHit::Banner:
      start_installer_download(s);
      return LauncherAction::None;
    case LauncherHit::Start:
      // Only a request: launcher_handle_event does the start. A press during a download is
      // dropped, not remembered.
      if (!s.busy) s.start_requested = true;
      return LauncherAction::None;
    case LauncherHit::None:
      return LauncherAction::None;
  }
  return LauncherAction::None;
}

// Escape and Enter do the same as the exit and start buttons, including the refusal while busy.
LauncherAction launcher_key(LauncherState& s, LauncherKey key) {
  if (key == LauncherKey::Escape) {
    log_launcher_exit();
    return LauncherAction::Exit;
  }
  if (key == LauncherKey::Enter && !s.busy) s.start_requested = true;
  return LauncherAction::None;
}

bool launcher_hand_cursor(const LauncherState& s) {
  auto l = launcher_card_layout(s.logical_size[0], s.logical_size[1], s.offered_release.has_value());
  return s.offered_release && s.update_state.kind == UpdateStateKind::Idle && !s.busy &&
         in_banner(l, s.cursor[0], s.cursor[1]);
}

}  // namespace korvid::launcher

// The between-events step: queue order, when the loop wakes, when the terminal starts, and
// the texts of failed starts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "launcher/release_fixture.h"
#include "support/log_capture.h"

namespace korvid::launcher {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// Drives the launcher state step by step, with the time passed in by the test, so waits are
// checked without sleeping. Bench builds a state whose spawns, exits and worker threads are
// recorded instead of carried out. A test puts results into release_rx and download_rx or sends
// presses and keys, calls step, and then reads the returned wake time, the card message, the
// window requests and the recorded calls.
struct FakeWindow final : WindowPort {
  int redraws = 0;
  std::vector<std::array<float, 2>> sizes;
  void request_redraw() override { ++redraws; }
  void set_inner_size(float w, float h) override { sizes.push_back({w, h}); }
};

// A state without a release service; the test feeds the queues itself.
struct Bench {
  korvid::testing::TempDir dir;
  std::shared_ptr<RecordingSpawner> spawner = std::make_shared<RecordingSpawner>();
  std::vector<int> exits;
  // Workers are kept here and not run, so a started download stays at its first state and the test
  // decides what arrives in the queues.
  std::vector<std::function<void()>> threads;
  FakeWindow window;
  LauncherState s;
  std::filesystem::path exe;
  explicit Bench(bool terminal = true) : exe(dir / "bin" / "KorvidLogin") {
    // Without this file the launcher finds no terminal beside itself.
    if (terminal) write_file(dir / "bin" / "Korvid", "#!/bin/sh\n");
    LauncherSeams seams;
    seams.spawner = spawner;
    // Reads exe when called, not when built, so a case can still change the path after the Bench
    // exists. The captured this also means that a Bench must stay where it was made.
    seams.self_exe = [this]() -> Result<std::filesystem::path> { return exe; };
    seams.exit_process = [this](int status) { exits.push_back(status); };
    seams.start_thread = [this](std::function<void()> f) { threads.push_back(std::move(f)); };
    seams.service_address = "";
    s = new_launcher_state(dir / "base" / "config", std::move(seams));
    // Set after the assignment above, which replaces the whole state.
    s.window = &window;
  }
  LauncherWake step(Clock::time_point t) { return launcher_handle_event(s, t); }
};

const ReleaseInfo kRelease{"0.2.0", "https://127.0.0.1:1/KORVID.run", std::string(64, 'a'), 10};

TEST(LauncherEvents, RefusedAddressesStartNoCheck) {
  struct Case {
    const char* address;
    std::optional<std::string> accepted;
  };
  // The scheme is matched without regard to case but the text keeps its own, and every trailing
  // slash is dropped. Plain http is refused.
  const Case cases[] = {
      {"https://releases.example/", "https://releases.example"},
      {"https://releases.example//", "https://releases.example"},
      {"HTTPS://Releases.Example", "HTTPS://Releases.Example"},
      {"http://releases.example", std::nullopt},
      {"///", std::nullopt},
      {"", std::nullopt},
      {"https:/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(accept_service_base(c.address), c.accepted);
  }
  Bench b;
  EXPECT_FALSE(b.s.release_rx);
  EXPECT_TRUE(b.threads.empty());
  // Before the first pointer move the cursor lies outside the window, so nothing is hovered.
  EXPECT_EQ(b.s.cursor, (std::array<float, 2>{-1, -1}));
  EXPECT_EQ(b.s.logical_size, (std::array<float, 2>{0, 0}));
  EXPECT_FALSE(b.s.busy);
  EXPECT_FALSE(b.s.download_rx);
  EXPECT_FALSE(b.s.card_message);
}

TEST(LauncherEvents, ReleaseBeforeDownloadInOneStep) {
  Bench b(false);
  b.s.release_rx = std::make_shared<EventQueue>();
  b.s.download_rx = std::make_shared<EventQueue>();
  b.s.busy = true;
  // The offer keeps the launcher from trying to start a terminal, which would add its own line to
  // the log.
  b.s.offered_release = kRelease;
  // Both results wait before the step, so the order of the log lines shows the order in which the
  // queues are read.
  b.s.release_rx->send(UpToDate{});
  b.s.download_rx->send(DownloadFailed{"сбой"});
  korvid::testing::LogCapture log;
  b.step(Clock::now());
  std::vector<std::string> got;
  for (const auto& l : log.lines())
    if (l.target == "KorvidLogin::ui") got.push_back(l.text);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "launcher: обновлений нет");
  EXPECT_EQ(got[1], "launcher: обновление: сбой");
  // The failed download comes last and is logged as a warning.
  EXPECT_EQ(log.lines().back().level, spdlog::level::warn);
  EXPECT_FALSE(b.s.busy);
  EXPECT_EQ(b.s.update_state.kind, UpdateStateKind::Failed);
}

TEST(LauncherEvents, WakeTable) {
  const auto t0 = Clock::now();
  struct Case {
    const char* name;
    bool release_pending, busy;
    bool timed;
  };
  const Case cases[] = {
      {"check awaited", true, false, true},
      {"download running", false, true, true},
      {"both", true, true, true},
      {"nothing awaited", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.s.offered_release = kRelease;  // keeps the terminal from starting by itself
    // The queue stays empty: a result that is still awaited is what asks for a timed wake.
    if (c.release_pending) b.s.release_rx = std::make_shared<EventQueue>();
    if (c.busy) {
      b.s.busy = true;
      b.s.download_rx = std::make_shared<EventQueue>();
    }
    LauncherWake w = b.step(t0);
    EXPECT_EQ(w.at.has_value(), c.timed);
    if (c.timed) {
      // While something is awaited the loop looks again after 60 ms. With nothing awaited there is
      // no deadline, and only an event wakes it.
      EXPECT_EQ(*w.at, t0 + std::chrono::milliseconds(60));
      EXPECT_GE(b.window.redraws, 1);
    }
  }
}

TEST(LauncherEvents, StartCondition) {
  const auto t0 = Clock::now();
  {  // no check at all: at once
    Bench b;
    b.step(t0);
    // Without a pending check one step is enough to spawn the terminal and to exit with status 0.
    ASSERT_EQ(b.spawner->calls.size(), 1u);
    EXPECT_EQ(b.spawner->calls[0].program, b.dir / "bin" / "Korvid");
    EXPECT_TRUE(b.spawner->calls[0].args.empty());
    EXPECT_FALSE(b.spawner->calls[0].detached);
    EXPECT_EQ(b.exits, std::vector<int>{0});
  }
  {
    Bench b;
    b.s.release_rx = std::make_shared<EventQueue>();
    EXPECT_TRUE(b.step(t0).at);  // awaiting: nothing started
    EXPECT_TRUE(b.spawner->calls.empty());
    b.s.release_rx->send(UpToDate{});
    // The step that takes the result does not start the terminal itself. It returns t0 as the wake
    // time, and the next step, at the same time, does the start.
    LauncherWake w = b.step(t0);  // the result arrives; the start is due right away
    ASSERT_TRUE(w.at);
    EXPECT_EQ(*w.at, t0);
    EXPECT_TRUE(b.spawner->calls.empty());
    b.step(t0);
    EXPECT_EQ(b.spawner->calls.size(), 1u);
  }
  for (bool enter : {false, true}) {  // a failed check: the card says why before the terminal starts
    SCOPED_TRACE(enter ? "Enter" : "by itself");
    Bench b;
    b.s.release_rx = std::make_shared<EventQueue>();
    b.s.release_rx->send(CheckFailed{"подпись манифеста обновлений не сходится: ни один зашитый ключ не подписывал"});
    LauncherWake w = b.step(t0);
    EXPECT_EQ(b.s.card_message,
              "проверка обновлений: подпись манифеста обновлений не сходится: ни один зашитый ключ не подписывал");
    EXPECT_GE(b.window.redraws, 1);
    ASSERT_TRUE(w.at);
    // The deadline counts from the step that took the failure, which leaves the user time to read
    // the card.
    EXPECT_EQ(*w.at, t0 + kCheckFailedReadTime);
    // One millisecond early must still wait; the branch below then steps exactly on the deadline.
    b.step(t0 + kCheckFailedReadTime - std::chrono::milliseconds(1));
    EXPECT_TRUE(b.spawner->calls.empty());
    if (enter) {
      // Enter cuts the reading time short: a step only 10 ms after the failure already starts the
      // terminal.
      launcher_key(b.s, LauncherKey::Enter);
      b.step(t0 + std::chrono::milliseconds(10));
    } else {
      b.step(t0 + kCheckFailedReadTime);
    }
    EXPECT_EQ(b.spawner->calls.size(), 1u);
  }
  {  // an offer waits for the user; the window grows for the banner
    Bench b;
    b.s.release_rx = std::make_shared<EventQueue>();
    b.s.release_rx->send(UpdateAvailable{kRelease});
    b.step(t0);
    // The banner adds 26 to the height of 330 used without it, which makes 356.
    EXPECT_EQ(b.window.sizes, (std::vector<std::array<float, 2>>{{400, 356}}));
    // With an offer shown there is no deadline either: the launcher waits for the user without
    // limit.
    EXPECT_FALSE(b.step(t0).at);
    EXPECT_TRUE(b.spawner->calls.empty());
    // The fake window only records the new size, so the state is told by hand. Presses are
    // hit-tested against this size.
    b.s.logical_size = {400, 356};
    // "Запустить" while a download runs does nothing; Enter afterwards starts the terminal.
    b.s.busy = true;
    auto l = launcher_card_layout(400, 356, true);
    launcher_press(b.s, l.start_button.x + 5, l.start_button.y + 5);
    b.s.busy = false;
    b.s.update_state = {UpdateStateKind::Failed, "сбой"};
    b.step(t0);
    // The press made during the download was dropped, not kept for later, and a failed download
    // does not start the terminal by itself.
    EXPECT_TRUE(b.spawner->calls.empty());
    launcher_key(b.s, LauncherKey::Enter);
    b.step(t0);
    EXPECT_EQ(b.spawner->calls.size(), 1u);
  }
}

TEST(LauncherEvents, FailedStartsTellWhyAndAreNotRepeated) {
  struct Case {
    const char* name;
    std::function<void(Bench&)> arrange;
    std::string want;  // after "launcher: "
  };
  // Each case breaks a different stage of the start: finding the launcher's own path, taking its
  // directory, finding the terminal beside it, and the spawn itself.
  const std::vector<Case> cases = {
      {"no own path",
       [](Bench& b) { b.s.seams.self_exe = []() -> Result<std::filesystem::path> { return Error(ErrorKind::Io, "нет /proc"); }; },
       "не найден путь программы: нет /proc"},
      {"no directory",
       [](Bench& b) { b.exe = "KorvidLogin"; },
       "у программы нет каталога"},
      {"no terminal",
       [](Bench& b) { std::filesystem::remove(b.dir / "bin" / "Korvid"); },
       ""},
      {"spawn fails",
       [](Bench& b) {
         // The recorder passes the call on to a real spawn here, so the error text comes from the
         // system.
         b.spawner->real = std::make_shared<PosixSpawner>();
         // The file is still there but has no execute bit, so the lookup succeeds and the exec is
         // refused, even for root.
         std::filesystem::permissions(b.dir / "bin" / "Korvid", std::filesystem::perms::owner_read);
       },
       "терминал не запустился: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    c.arrange(b);
    // The path in this text lies in the temporary directory and is known only once the Bench
    // exists, so the table leaves that entry empty.
    std::string want = c.want.empty() ? "рядом с лаунчером нет терминала: " + (b.dir / "bin" / "Korvid").string() : c.want;
    korvid::testing::LogCapture log;
    b.step(Clock::now());
    EXPECT_EQ(b.s.card_message, want);
    EXPECT_TRUE(log.contains("launcher: " + want));
    EXPECT_TRUE(b.exits.empty());
    EXPECT_FALSE(b.step(Clock::now()).at);  // not repeated by itself
    // The recorder counts a call before passing it on, so the failed spawn leaves one. A second
    // would mean that the step above tried again.
    EXPECT_LE(b.spawner->calls.size(), 1u);
  }
}

TEST(LauncherEvents, InstallerThatVanishedIsNotStarted) {
  Bench b;
  b.s.offered_release = kRelease;
  b.s.busy = true;
  b.s.download_rx = std::make_shared<EventQueue>();
  // Nothing was written at this path. A missing installer gets the same message as one changed
  // after its check.
  b.s.download_rx->send(InstallerReady{b.dir / "update" / "gone.run", FileIdentity{}});
  b.step(Clock::now());
  EXPECT_FALSE(b.s.busy);
  EXPECT_EQ(b.s.update_state.text, "установщик не запущен: файл изменён после проверки");
  EXPECT_TRUE(b.spawner->calls.empty());
  EXPECT_TRUE(b.exits.empty());
}

TEST(LauncherEvents, BannerStartsOneDownloadOnly) {
  Bench b;
  b.s.offered_release = kRelease;
  b.s.logical_size = {400, 356};
  auto l = launcher_card_layout(400, 356, true);
  launcher_press(b.s, 200, l.banner_rect.y + 5);
  // The first press has set busy, so the second one starts no further worker.
  launcher_press(b.s, 200, l.banner_rect.y + 5);
  EXPECT_EQ(b.threads.size(), 1u);
  EXPECT_TRUE(b.s.busy);
  EXPECT_EQ(b.s.update_state.kind, UpdateStateKind::Downloading);
  // With busy cleared, the failed state alone must keep the banner from starting another download.
  b.s.busy = false;
  b.s.update_state = {UpdateStateKind::Failed, "x"};
  launcher_press(b.s, 200, l.banner_rect.y + 5);
  EXPECT_EQ(b.threads.size(), 1u);
  // In a window 400 wide the close mark takes the title bar from x = 356 on, so 390 closes and 350
  // drags.
  EXPECT_EQ(launcher_press(b.s, 390, 5), LauncherAction::Exit);
  EXPECT_EQ(launcher_press(b.s, 350, 5), LauncherAction::Drag);
  EXPECT_EQ(launcher_key(b.s, LauncherKey::Escape), LauncherAction::Exit);
}

TEST(LauncherEvents, VersionsAndNames) {
  // An empty part counts as 0.
  EXPECT_EQ(parse_version_parts("1..2"), (std::vector<std::uint64_t>{1, 0, 2}));
  // Reading a part stops at its first character that is no digit, so "3-beta" gives 3.
  EXPECT_EQ(parse_version_parts("2.3-beta"), (std::vector<std::uint64_t>{2, 3}));
  // Parts are compared as numbers: 10 is above 4, although "10" sorts before "4" as text.
  EXPECT_TRUE(version_greater("0.1.10", "0.1.4"));
  EXPECT_TRUE(version_greater("0.2", "0.1.4"));
  EXPECT_FALSE(version_greater("0.1.4.0", "0.1.4"));
  EXPECT_FALSE(version_text_valid("1.0/../../x"));
  EXPECT_FALSE(version_text_valid("1.2.3.4.5.6.7"));
  EXPECT_FALSE(version_text_valid("1234567890"));
  EXPECT_TRUE(version_text_valid("0.2.0"));
  // The query is cut off before the last slash is looked for, otherwise the name would be "y". The
  // spaces and the non-ASCII letter are then dropped.
  EXPECT_EQ(installer_file_name("https://h/a/KORVID setup ü.run?x=1/y", "1.0"), "KORVIDsetup.run");
  EXPECT_EQ(installer_file_name("https://h/a/", "1.0"), "KORVID-Setup-1.0.run");
  EXPECT_EQ(installer_file_name("https://h/a/x.RUN", "1.0"), "KORVID-Setup-1.0.run");
  // An extension with no name before it is not enough, so the name is built from the version.
  EXPECT_EQ(installer_file_name("https://h/a/.run", "1.0"), "KORVID-Setup-1.0.run");
  EXPECT_EQ(installer_file_name("https://h/..%2F..%2Fx.run", "1.0"), "KORVID-Setup-1.0.run");
  // Downloads go to a sibling of the config directory, not inside it.
  EXPECT_EQ(download_dir_of("/b/config"), std::filesystem::path("/b/update"));
}

}  // namespace
}  // namespace korvid::launcher

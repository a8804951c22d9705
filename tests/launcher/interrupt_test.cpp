// A download killed at 20 points of its transfer: the installed terminal is untouched, no
// unverified executable is left, and the next run's download succeeds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/release_fixture.h"

namespace korvid::launcher {
namespace {

using namespace testing;
using korvid::test::FakeResponse;

// Forks a child that downloads an installer from a slow route, kills it when the part file has
// reached a chosen size, and then checks what is left on disk. Each round ends with a full
// download from a fast route into the same directory, over whatever the kill left behind. size_of
// gives 0 for a file that does not exist yet, so polling can begin before the child has created
// it.
std::uint64_t size_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

TEST(LauncherInterrupt, KilledDownloadsLeaveTheInstalledVersionWorking) {
  ReleaseService rs;
  std::string installer = installer_script("/dev/null");
  // The filler follows the script's last newline, so the shell reads it as a comment. In pieces of
  // 8192 bytes this makes 40, with a pause of 4 ms, which leaves time to kill between them.
  installer.resize(320 * 1024, '#');
  FakeResponse slow = FakeResponse::json(installer);
  slow.piece = 8192;
  slow.pause = std::chrono::milliseconds(4);
  rs.server.route("GET", "/slow/KORVID-0.2.0.run", slow);
  rs.server.route("GET", "/fast/KORVID-0.2.0.run", FakeResponse::json(installer));
  const std::filesystem::path root = rs.dir.path();
  const std::filesystem::path terminal = root / "bin" / "Korvid";
  // The literal is split because the hex escape would otherwise take in the E as well.
  const std::string terminal_bytes = "\x7f" "ELF installed terminal 0.1.4";
  write_file(terminal, terminal_bytes);
  std::filesystem::permissions(terminal, std::filesystem::perms::owner_all);
  const std::filesystem::path dir = root / "base" / "update";
  ReleaseInfo slow_release{"0.2.0", rs.server.base() + "/slow/KORVID-0.2.0.run", sha256_hex(installer),
                           installer.size()};
  ReleaseInfo fast_release = slow_release;
  fast_release.installer_url = rs.server.base() + "/fast/KORVID-0.2.0.run";
  const std::filesystem::path part = dir / "KORVID-0.2.0.run.part";
  const std::filesystem::path final_name = dir / "KORVID-0.2.0.run";

  int killed_mid_transfer = 0;
  for (int point = 1; point <= 20; ++point) {
    SCOPED_TRACE(point);
    std::error_code ec;
    // Removed so that an installer found after the kill comes from this round's child and not from
    // an earlier round.
    std::filesystem::remove(final_name, ec);
    // Dividing by 21 keeps every point short of the end: from 15603 bytes at point 1 to 312076 of
    // 327680 at point 20.
    const std::uint64_t at = installer.size() * static_cast<std::uint64_t>(point) / 21;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto r = installer_download(slow_release, dir, AgentOptions{0, 5, 5});
      ::_exit(r ? 0 : 1);
    }
    // Killed once that much has reached the file (or when it ended first).
    for (int i = 0; i < 4000 && size_of(part) < at; ++i) {
      int st = 0;
      if (::waitpid(child, &st, WNOHANG) == child) {
        // The child is already reaped. The mark skips the kill below, which with -1 would signal
        // every process it may reach.
        child = -1;
        break;
      }
      ::usleep(500);
    }
    if (child > 0) {
      killed_mid_transfer += size_of(part) < installer.size() ? 1 : 0;
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    EXPECT_EQ(read_file(terminal), terminal_bytes);
    for (const auto& name : executables_in(dir)) {
      // Only a whole, verified installer may carry an execute bit.
      EXPECT_EQ(name, "KORVID-0.2.0.run");
      EXPECT_EQ(read_file(dir / name), installer);
    }
    auto next = installer_download(fast_release, dir, AgentOptions{0, 5, 5});
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(read_file(next->path), installer);
    EXPECT_FALSE(std::filesystem::exists(part));
  }
  EXPECT_GE(killed_mid_transfer, 15);  // the kills really cut transfers short
}

}  // namespace
}  // namespace korvid::launcher

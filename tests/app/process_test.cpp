// Runs the real program without a display: start-up log lines in order, a windowless run, a
// clean exit on SIGINT, the --symbol instrument in the fresh panels, a second instance
// refused with status 2, a QUIK bridge port that idle peers cannot starve, and an exit that a
// silent exchange cannot hold.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "support/korvid_child.h"
#include "support/silent_listener.h"
#include "korvid/settings/files.h"
#include "support/file_util.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace korvid::testing;

using Child = KorvidChild;

Child start(const std::string& config_dir, const std::string& log_path) {
  return start_korvid(KORVID_BIN, config_dir, log_path);
}

TEST(KorvidProcess, StartsInOrderStopsOnSigintAndRefusesASecondInstance) {
  korvid::testing::TempDir dir;
  Child first = start(dir.path().string(), (dir / "first.log").string());
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(wait_for_text(first.log_path, "adapter: not started (autoconnect is off)", 20s)) << slurp(first.log_path);

  Child second = start(dir.path().string(), (dir / "second.log").string());
  ASSERT_GT(second.pid, 0);
  EXPECT_EQ(wait_exit(second.pid, 20s), 2);
  EXPECT_NE(slurp(second.log_path).find("second instance refused, lock: "), std::string::npos);
  EXPECT_EQ(slurp(second.log_path).find("Zelk starting"), std::string::npos);

  kill(first.pid, SIGINT);
  EXPECT_EQ(wait_exit(first.pid, 20s), 0);

  const std::string log = slurp(first.log_path);
  const char* in_order[] = {
      "trace: on (book,feed)",
      "config: ",
      "single instance: ",
      "Zelk starting (symbol=BTCUSDT)",
      "adapter: autoconnect is off, not started",
      "Renderer backend: Авто",
      "Workspace restored: 1 window(s)",
      "Subscribe queued: BTCUSDT (Any)",
      "Initial subscriptions queued: 1",
  };
  size_t pos = 0;
  for (const char* line : in_order) {
    size_t at = log.find(line, pos);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    if (at != std::string::npos) pos = at;
  }
  EXPECT_NE(log.find("CoreEventLoop started"), std::string::npos);
  EXPECT_NE(log.find(": running without windows"), std::string::npos) << log;
  // The exit waited for the runtime thread: its supervisor stopped, nothing was left running.
  EXPECT_NE(log.find("adapter supervisor stopped"), std::string::npos) << log;
  EXPECT_EQ(log.find("left to the process's end"), std::string::npos) << log;
  // A fresh base's panels take the instrument of --symbol and keep it in the saved workspace.
  const std::string stored = slurp((dir / "config" / "workspace.toml").string());
  EXPECT_NE(stored.find("\"BTCUSDT\""), std::string::npos) << stored;
}

// A lock file that cannot be opened for writing (a directory in its place) refuses the start as a
// held lock does: a second terminal could otherwise run on the same files.
TEST(KorvidProcess, RefusesToStartWhenTheLockFileCannotBeOpened) {
  korvid::testing::TempDir dir;
  std::filesystem::create_directories(dir / "config" / "zelk.lock");
  Child child = start(dir.path().string(), (dir / "child.log").string());
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(wait_exit(child.pid, 20s), 2);
  const std::string log = slurp(child.log_path);
  EXPECT_NE(log.find("single instance lock unavailable, start refused: "), std::string::npos) << log;
  EXPECT_EQ(log.find("Zelk starting"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(dir / "config" / "workspace.toml"));
}

// ---- the QUIK bridge port under a flood of idle peers

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

uint16_t free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  socklen_t n = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// A connected socket (-1 when the connect fails within 2 s).
int connect_to(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const timeval limit{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const sockaddr_in a = loopback(port);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// One try of a bridge: hello, instrument list, ping; whether "G|777" came back within 3 s.
bool bridge_pinged(uint16_t port) {
  const int fd = connect_to(port);
  if (fd < 0) return false;
  const std::string lines = "H|5.4.2|flood-test|1.0|v20.4\nI|TQBR|SBER\nP|777\n";
  bool answered = send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(lines.size());
  std::string got;
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (answered && got.find("G|777\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) answered = false;  // refused or closed: a bridge connects again
    else got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return got.find("G|777\n") != std::string::npos;
}

// With the common desktop limit of 1,024 open files, 1,100 peers that connect and say nothing
// take no more than a few descriptors (each newcomer takes the place of the oldest of them): a
// bridge still gets its ping answered and the exit still writes the settings files.
TEST(KorvidProcess, IdlePeersOnTheBridgePortStarveNeitherTheBridgeNorTheFiles) {
  constexpr int kIdle = 1100;
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max != RLIM_INFINITY && own.rlim_max < kIdle + 200) GTEST_SKIP() << "too few descriptors for the peers";
  if (own.rlim_cur != RLIM_INFINITY && own.rlim_cur < kIdle + 200) {
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
  }
  korvid::testing::TempDir dir;
  const uint16_t port = free_loopback_port();
  ASSERT_NE(port, 0);
  put_file(dir / "config" / "connections.toml",
           "[connection]\nactive = 0\ndemo = false\n\n[[connection.items]]\nid = 1\nkind = \"quik\"\n"
           "name = \"QUIK\"\naddr = \"127.0.0.1:" + std::to_string(port) +
               "\"\nmarket = \"futures\"\nautoconnect = true\ndemo_on = false\n");
  Child child = start_korvid(KORVID_BIN, dir.path().string(), (dir / "child.log").string(), {}, 1024);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(wait_for_text(child.log_path, "QuikAdapter listening on 127.0.0.1:" + std::to_string(port), 20s))
      << slurp(child.log_path);

  // Everything below happens well inside the 15 s after which silent bridges are dropped
  // anyway: the bridge gets in and the exit saves while the idle peers are still there.
  const auto flooded = std::chrono::steady_clock::now();
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i)
    if (int fd = connect_to(port); fd >= 0) idle.push_back(fd);
  EXPECT_EQ(idle.size(), static_cast<size_t>(kIdle));
  bool pinged = false;
  while (!pinged && std::chrono::steady_clock::now() < flooded + 9s) pinged = bridge_pinged(port);
  EXPECT_TRUE(pinged) << "the bridge's P|777 got no G|777";

  std::filesystem::remove(dir / "config" / "workspace.toml");
  kill(child.pid, SIGINT);
  EXPECT_EQ(wait_exit(child.pid, 20s), 0);
  for (int fd : idle) close(fd);
  const std::string log = slurp(child.log_path);
  EXPECT_TRUE(std::filesystem::exists(dir / "config" / "workspace.toml")) << "the exit wrote no workspace.toml";
  EXPECT_EQ(log.find("Too many open files"), std::string::npos) << log;
  EXPECT_EQ(log.find("save_workspace before exit"), std::string::npos) << log;
  // The bridge got in at once, on a place the oldest idle peer gave up.
  EXPECT_NE(log.find("closed: no hello yet and every place taken"), std::string::npos) << log;
}

// ---- an exchange that takes connections and never answers

// A futures connection whose exchange is silent: its instrument list request hangs, as would
// any request and stream connect after it. The close wakes and ends them and the program is gone
// within a fraction of a second, run after run, having saved its layout and left nothing running.
TEST(KorvidProcess, TheExitDoesNotWaitOnASilentExchange) {
  SilentListener exchange;
  ASSERT_NE(exchange.port(), 0);
  const std::string host = "127.0.0.1:" + std::to_string(exchange.port());
  const std::vector<std::string> env = {"KORVID_BINANCE_FUTURES_REST=http://" + host,
                                        "KORVID_BINANCE_FUTURES_WS=ws://" + host,
                                        "KORVID_BINANCE_ARCHIVE=http://" + host,
                                        "KORVID_BINANCE_ARCHIVE_MIRROR=http://" + host};
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    korvid::testing::TempDir dir;
    put_file(dir / "config" / "connections.toml",
             "[connection]\nactive = 0\ndemo = false\n\n[[connection.items]]\nid = 1\nkind = \"binance\"\n"
             "name = \"Binance\"\nmarket = \"futures\"\nautoconnect = true\ndemo_on = false\n");
    const int before = exchange.accepted();
    Child child = start_korvid(KORVID_BIN, dir.path().string(), (dir / "child.log").string(), env);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(wait_for_text(child.log_path, "running without windows", 20s)) << slurp(child.log_path);
    const auto asked = std::chrono::steady_clock::now() + 20s;
    while (exchange.accepted() == before && std::chrono::steady_clock::now() < asked)
      std::this_thread::sleep_for(20ms);
    ASSERT_GT(exchange.accepted(), before) << "the program never asked the exchange\n" << slurp(child.log_path);
    // Past the transfer's first short timers: it sits in its 1-s wait for the answer now.
    std::this_thread::sleep_for(250ms);
    std::filesystem::remove(dir / "config" / "workspace.toml");

    const auto closed = std::chrono::steady_clock::now();
    kill(child.pid, SIGINT);
    EXPECT_EQ(wait_exit(child.pid, 30s), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closed);
    const std::string log = slurp(child.log_path);
    // Well under 0.1 s when the close wakes the request, near a second when it waits it out.
    EXPECT_LT(took.count(), 600) << log;
    EXPECT_EQ(log.find("left to the process's end"), std::string::npos) << log;
    EXPECT_EQ(log.find("not stopped in"), std::string::npos) << log;
    EXPECT_NE(log.find("adapter supervisor stopped"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(dir / "config" / "workspace.toml")) << "the exit wrote no workspace.toml";
    EXPECT_FALSE(std::filesystem::exists(dir / "config" / "workspace.toml.tmp"));
  }
}

// The program's own layout cut right after the window's `kind = "main"` (the window's panels
// and dock tree gone): the start reads what is left, keeps the bytes in a copy and says so, and
// neither the run nor the exit's save removes the DOM's own settings file.
TEST(KorvidProcess, ALayoutCutShortKeepsThePanelFilesAndACopy) {
  korvid::testing::TempDir dir;
  korvid::testing::ScopedEnv seal("KORVID_SEAL_KEY_FILE", (dir / "seal" / "master.key").c_str());
  const std::filesystem::path config = dir / "config";
  korvid::settings::Settings s = korvid::settings::settings_default();
  s.interface.scheme_chosen = true;
  korvid::settings::WindowSettings w;
  w.id = 1;
  w.name = "main";
  korvid::settings::PanelSettings dom;
  dom.id = 7;
  dom.symbol = "BTCUSDT";
  dom.tick_group = 1;
  dom.dom_settings = korvid::settings::DomPanelSettings{};
  dom.dom_settings->style.row_height = 31.0f;
  w.panels = {dom};
  w.content = korvid::settings::DockNodeSettings{korvid::settings::DockLeaf{7}};
  s.workspace.windows = {w};
  ASSERT_TRUE(korvid::settings::write_settings_files(config, s).ok());
  const std::string layout = slurp((config / "workspace.toml").string());
  const std::string panel_file = slurp((config / "panels" / "7.toml").string());
  ASSERT_NE(panel_file.find("row_height = 31.0"), std::string::npos) << panel_file;
  const std::string kind_line = "kind = \"main\"\n";
  ASSERT_NE(layout.find(kind_line), std::string::npos) << layout;
  const std::string cut = layout.substr(0, layout.find(kind_line) + kind_line.size());
  korvid::testing::put_file(config / "workspace.toml", cut);

  Child c = start(dir.path().string(), (dir / "korvid.log").string());
  ASSERT_GT(c.pid, 0);
  ASSERT_TRUE(wait_for_text(c.log_path, "adapter: not started (autoconnect is off)", 20s)) << slurp(c.log_path);
  kill(c.pid, SIGINT);
  EXPECT_EQ(wait_exit(c.pid, 20s), 0);
  const std::string log = slurp(c.log_path);
  EXPECT_NE(log.find("settings: " + (config / "workspace.toml").string() +
                     " lacks what the program writes (window 1 has no `panels`); read as it stands, its bytes kept at " +
                     (config / "workspace.toml.kept").string()),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("is not usable"), std::string::npos) << log;
  EXPECT_EQ(slurp((config / "workspace.toml.kept").string()), cut);
  EXPECT_FALSE(std::filesystem::exists(config / "workspace.toml.broken"));
  EXPECT_NE(slurp((config / "workspace.toml").string()), cut);  // the exit wrote the layout it ran
  EXPECT_EQ(slurp((config / "panels" / "7.toml").string()), panel_file);
  EXPECT_EQ(log.find("removed stale"), std::string::npos) << log;
}

// A layout written by hand with only the keys the reader requires: the DOM on SBER it names
// opens and subscribes; the file is not set aside (a copy is kept, as its marks ask).
TEST(KorvidProcess, AHandWrittenMinimalLayoutOpensItsPanels) {
  korvid::testing::TempDir dir;
  korvid::testing::ScopedEnv seal("KORVID_SEAL_KEY_FILE", (dir / "seal" / "master.key").c_str());
  const std::filesystem::path config = dir / "config";
  korvid::settings::Settings s = korvid::settings::settings_default();
  s.interface.scheme_chosen = true;
  ASSERT_TRUE(korvid::settings::write_settings_files(config, s).ok());
  const std::string minimal =
      "[workspace]\n[[workspace.windows]]\nid = 1\nname = \"main\"\nkind = \"main\"\n"
      "[[workspace.windows.panels]]\nid = 1\nkind = \"dom\"\nsymbol = \"SBER\"\n";
  korvid::testing::put_file(config / "workspace.toml", minimal);

  Child c = start(dir.path().string(), (dir / "korvid.log").string());
  ASSERT_GT(c.pid, 0);
  ASSERT_TRUE(wait_for_text(c.log_path, "Initial subscriptions queued", 20s)) << slurp(c.log_path);
  // SIGINT is the close only once the event loop is up: before it, it ends the process.
  ASSERT_TRUE(wait_for_text(c.log_path, "running without windows", 20s)) << slurp(c.log_path);
  kill(c.pid, SIGINT);
  EXPECT_EQ(wait_exit(c.pid, 20s), 0);
  const std::string log = slurp(c.log_path);
  EXPECT_NE(log.find("Subscribe queued: SBER"), std::string::npos) << log;
  EXPECT_EQ(log.find("is not usable"), std::string::npos) << log;
  EXPECT_EQ(slurp((config / "workspace.toml.kept").string()), minimal);
  EXPECT_FALSE(std::filesystem::exists(config / "workspace.toml.broken"));
  EXPECT_NE(slurp((config / "workspace.toml").string()).find("symbol = \"SBER\""), std::string::npos);
}

}  // namespace

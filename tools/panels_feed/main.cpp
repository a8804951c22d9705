// The fake Binance futures exchange the `--panels` screenshot points Korvid at: exchange
// information and a depth snapshot over REST, then depth diffs, partial books and trades over
// the split stream paths, all on loopback.
//
//   panels_feed [--seconds N] [--trades-per-second R] [--held [M]] [--own-legs TAG]
//   panels_feed --rects DUMP X Y W H
//
// Prints "rest http://127.0.0.1:P" and "ws ws://127.0.0.1:Q" on standard output once it
// listens. SIGUSR1 quiets the feed (the book stands still: its partial book once, as it stands,
// so a ladder drawn from partial books has one even when none went out yet, then only diffs that
// change nothing, twice a second, so the market stays live), SIGUSR2 lets it speak again (a
// journey compares a still book, then watches it move); SIGHUP makes the order desk forget every
// order it holds, as if they were cancelled elsewhere, and prints "forgot N"; SIGSTOP makes the
// stream silent, its sockets open; SIGTERM or SIGINT, or N seconds (default 120, at most 86400), end it. Trades go
// out at R a second (default 20/3, one every third 50 ms tick; at most 1000). With --held the order
// desk starts with a position and two open orders placed elsewhere, and M more limit orders; with
// --own-legs with a position and its stop and take left by an earlier run of the program whose
// client ids start with TAG.
// With --rects it instead prints the screenshot's rectangles as JSON, read from the
// accessibility dump DUMP for a main window at (X, Y) on the screen and W x H pixels.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "feed_book.h"
#include "feed_rest.h"
#include "rects.h"
#include "support/fake_binance_ws.h"

namespace {

std::atomic<bool> g_stop{false};
std::atomic<bool> g_quiet{false};
std::atomic<bool> g_forget{false};

void on_stop(int) { g_stop = true; }
void on_quiet(int) { g_quiet = true; }
void on_speak(int) { g_quiet = false; }
void on_forget(int) { g_forget = true; }

uint64_t unix_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string_view(argv[1]) == "--rects") {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto n = [&](int i) { return static_cast<int>(std::strtol(argv[i], nullptr, 10)); };
    const auto json = korvid::feed::panel_rects_json(dump, n(3), n(4), n(5), n(6));
    if (!json) {
      std::fprintf(stderr, "panels_feed: %s names no main window\n", argv[2]);
      return 1;
    }
    std::printf("%s\n", json->c_str());
    return 0;
  }
  long seconds = 120;
  double trades_per_second = 20.0 / 3.0;
  bool held = false;
  std::string own_legs;
  size_t more_held = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--trades-per-second" && i + 1 < argc) {
      trades_per_second = std::strtod(argv[++i], nullptr);
    } else if (a == "--held") {
      held = true;
      if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9')
        more_held = std::min<size_t>(std::strtoull(argv[++i], nullptr, 10), 1000000);
    } else if (a == "--own-legs" && i + 1 < argc) {
      own_legs = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: panels_feed [--seconds N] [--trades-per-second R] [--held [M]] [--own-legs TAG] | --rects DUMP "
                   "X Y W H\n");
      return 2;
    }
  }
  if (seconds <= 0 || seconds > 86400) seconds = 120;
  if (!(trades_per_second >= 0.0 && trades_per_second <= 1000.0)) {
    std::fprintf(stderr, "panels_feed: --trades-per-second takes 0 to 1000\n");
    return 2;
  }
  const auto life = std::chrono::seconds(seconds + 5);

  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = on_quiet;
  sigaction(SIGUSR1, &sa, nullptr);
  sa.sa_handler = on_speak;
  sigaction(SIGUSR2, &sa, nullptr);
  sa.sa_handler = on_forget;
  sigaction(SIGHUP, &sa, nullptr);

  std::mutex mutex;
  korvid::feed::FeedBook book;  // guarded by mutex
  korvid::test::FakeHttpServer rest(life);
  korvid::test::FakeWsServer ws(life);
  korvid::feed::OrderDesk desk;
  if (held) desk.hold_from_elsewhere(more_held);
  if (!own_legs.empty()) desk.hold_own_legs(own_legs);
  korvid::feed::serve_feed_rest(rest, book, mutex, desk);
  std::printf("rest %s\nws %s\n", rest.base().c_str(), ws.base().c_str());
  std::fflush(stdout);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool partial_sent_quiet = false;
  korvid::feed::TradePace pace(trades_per_second, 0.05);
  for (uint64_t tick = 0; !g_stop && std::chrono::steady_clock::now() < end; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (g_forget.exchange(false)) {
      std::printf("forgot %zu\n", desk.forget_all());
      std::fflush(stdout);
    }
    const uint64_t now = unix_ms();
    std::lock_guard lock(mutex);
    if (g_quiet) {
      if (ws.open_connections("/public/") > 0) {
        if (!partial_sent_quiet) ws.send_text(book.partial_book_json(now), "/public/");
        partial_sent_quiet = true;
        if (tick % 10 == 0) ws.send_text(book.still_diff(now), "/public/");
      }
      continue;
    }
    partial_sent_quiet = false;
    if (ws.open_connections("/public/") > 0 && tick % 2 == 0) {
      ws.send_text(book.next_diff(now, 6), "/public/");
      if (tick % 10 == 0) ws.send_text(book.partial_book_json(now), "/public/");
    }
    const bool market_open = ws.open_connections("/market/") > 0;
    for (int n = pace.next_tick(); n > 0; --n) {
      if (market_open) ws.send_text(book.next_trade(now), "/market/");
    }
  }
  return 0;
}

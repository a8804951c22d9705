// The reading side of one accepted bridge connection: frames lines of at most 65,536 bytes,
// parses them, runs the hello and readiness rules, forwards market events of a Ready
// connection, builds the control, history and account events and answers pings (through the
// connection's outbox). Ends on the stop signal, at end of input, on a read error or an
// over-long line, when no hello came within 3 s of the accept, and when its connection
// leaves the store (the socket is then closed).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

#include "korvid/adapters/quik/parser_quote.h"
#include "korvid/adapters/quik/socket.h"
#include "korvid/adapters/quik/store.h"
#include "korvid/core/events.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/time.h"
#include "korvid/runtime/watch.h"

namespace korvid::adapters::quik {

inline constexpr size_t kReadChunk = 8192;
inline constexpr size_t kMaxLineBytes = 65536;
inline constexpr size_t kLineHeadBytes = 160;
inline constexpr const char* kBridgeProtocol = "1.0";
inline constexpr std::pair<uint32_t, uint32_t> kMinBridgeVersion{20, 4};
// Account rows held while waiting for their end marker: a bridge that never sends one must
// not grow them without bound. A run past this is dropped whole, up to its end marker.
inline constexpr size_t kMaxAccountRows = 100000;
// A bridge greets at once; a peer silent past this holds a descriptor for nothing.
inline constexpr auto kHelloTimeout = std::chrono::seconds(3);

// Market events of a peer not yet ready are logged at most once per this, with the count.
inline constexpr auto kDropLogPeriod = std::chrono::seconds(1);

// At most one line per period: a flood of one warning writes a line a period, the lines held
// back in between counted into the next.
struct LogPace {
  std::optional<Instant> last;  // when the last line went
  uint64_t held = 0;            // held back since
  // When a line may go now: the number held back since the last one (0 for none).
  std::optional<uint64_t> take(Instant now, Nanos period);
};

// A line of a connection's start held out of the log (see ReaderArgs::log_held).
struct HeldLine {
  spdlog::logger* target = nullptr;
  std::string text;
};

// A logger that writes nothing: where the lines of a held connection go.
spdlog::logger& held_log();

struct ReaderArgs {
  BridgeSocket socket;
  QuikStore store;
  rt::Sender<core::AdapterEvent> events;
  rt::WatchReceiver<bool> stop;
  uint64_t connection_id = 0;
  rt::WatchReceiver<bool> alive;  // its sender goes with the connection's record
  rt::AsyncClock* clock = nullptr;
  // Held while the socket is open; the listener counts its open bridges by it.
  std::shared_ptr<void> slot;
  // Set when peers were connecting faster than the log is paced: the connection's reader
  // and writer log nothing until its hello is accepted, and then first the lines of its
  // start held back. Shared with the writer; runtime thread only.
  std::shared_ptr<bool> log_held;
  std::vector<HeldLine> held_lines;
};

rt::awaitable<void> bridge_reader_task(ReaderArgs args);

// Invalid UTF-8 sequences become U+FFFD, then trailing CR/LF go. `replaced` tells whether
// anything was replaced.
std::string decode_line_text(std::string_view bytes, bool* replaced = nullptr);
// At most 160 bytes, cut back to a character boundary.
std::string_view line_head(std::string_view line);
// Logs the accepted hello and warns about a missing or old bridge version.
void check_bridge_version(uint64_t connection_id, const Hello& hello);
void connection_set_hello(BridgeConnection& c, const Hello& hello);
void account_rows_push(core::AccountRowLists& lists, AccountRow row);

}  // namespace korvid::adapters::quik

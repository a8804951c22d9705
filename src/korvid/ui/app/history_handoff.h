// What history jobs send to the UI thread over the App's history channel, and the sink a
// footprint-window job hands its builder: each call sends a copy of all bars built so far.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "korvid/core/footprint.h"
#include "korvid/runtime/channel.h"

namespace korvid::ui::app {

// The series a footprint window belongs to; the receiver keys its cache by
// "source|symbol|interval_secs".
struct SeriesKey {
  std::string source;
  std::string symbol;
  uint64_t interval_secs = 0;
  friend bool operator==(const SeriesKey&, const SeriesKey&) = default;
};

struct FootprintPartial {
  std::optional<uint64_t> until;  // never set by the partial sink
  SeriesKey key;
  std::vector<core::FootprintBar> bars;  // ascending bar time, one bar per time
};

// One message of a history job; the history loader adds its own kinds here.
struct HistoryResult {
  uint64_t panel_id = 0;
  std::variant<std::monostate, FootprintPartial> payload;
};

using HistorySender = rt::Sender<HistoryResult>;

// A history job as start-up asks for one: kind 4 sweeps the archive cache `dir` (value: hours),
// kind 8 prunes the history root `dir` as of `now` (value: days).
struct HistoryJob {
  uint8_t kind = 0;
  std::filesystem::path dir;
  uint64_t now = 0;  // Unix s
  uint64_t value = 0;
};

// Lives on the job thread; the sender and key are the job's and outlive every call.
class FootprintPartialSink {
 public:
  FootprintPartialSink(HistorySender& sender, const SeriesKey& key) : sender_(sender), key_(key) {}
  // Copies the bars and sends them at once (the channel is unbounded); a receiver that is
  // gone drops the message without a word.
  void operator()(std::span<const core::FootprintBar> bars) const;

 private:
  HistorySender& sender_;
  const SeriesKey& key_;
};

}  // namespace korvid::ui::app

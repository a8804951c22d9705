// The depth snapshots of a fake exchange whose REST side stands behind its stream, as an
// exchange's replica does: the book's snapshot is kept each time the book moves, and a request
// gets the book as it stood `lag` before it. Not locked: the caller guards it with its book.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace korvid::test {

class LaggedSnapshots {
 public:
  explicit LaggedSnapshots(size_t keep = 300) : keep_(keep) {}

  // The book as it stands at `at_ms` (any steady millisecond count, never going back).
  void record(int64_t at_ms, std::string snapshot) {
    kept_.emplace_back(at_ms, std::move(snapshot));
    while (kept_.size() > keep_) kept_.pop_front();
  }

  // The newest kept no later than `now_ms - lag`; the oldest kept when none is that old; none
  // when nothing was kept.
  std::optional<std::string> at(int64_t now_ms, std::chrono::milliseconds lag) const {
    if (kept_.empty()) return std::nullopt;
    const int64_t want = now_ms - lag.count();
    const std::string* out = &kept_.front().second;
    for (const auto& [at, text] : kept_) {
      if (at > want) break;
      out = &text;
    }
    return *out;
  }

 private:
  size_t keep_;
  std::deque<std::pair<int64_t, std::string>> kept_;  // oldest first
};

}  // namespace korvid::test

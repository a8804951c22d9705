// Side stores the core loop fills for the UI: the order feedback list of the QUIK bridge
// (at most 4096 entries, further ones dropped and counted) and the bridge info map.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvid/core/events.h"
#include "korvid/util/shared.h"

namespace korvid::core {

inline constexpr size_t kOrderFeedbackCapacity = 4096;

struct FeedbackReply {
  std::optional<uint64_t> order_num;
  std::string trans_ref;
  std::string status_text;
  std::string message;
  uint64_t received = 0;  // Unix second the core loop took it in
  uint32_t status = 0;
  uint32_t extra = 0;
  uint64_t adapter_id = 0;  // the QUIK connection whose bridge replied
};

struct FeedbackState {
  bool has_price = false;
  double price = 0;
  std::string status_text;
  bool has_extra = false;
  uint32_t extra = 0;
  uint64_t order_num = 0;
  uint64_t received = 0;
  uint32_t filled = 0;
  uint32_t remaining = 0;
  uint64_t adapter_id = 0;  // the QUIK connection whose bridge sent it
};

struct FeedbackNotice {
  uint64_t a = 0;
  uint64_t b = 0;
  uint64_t c = 0;
  double value = 0;
  uint64_t d = 0;
};

using OrderFeedback = std::variant<FeedbackReply, FeedbackState, FeedbackNotice>;

struct OrderFeedbackList {
  std::vector<OrderFeedback> entries;
  uint64_t dropped = 0;

  // Appends when fewer than 4096 entries are held; otherwise drops and counts.
  bool offer(OrderFeedback entry) {
    if (entries.size() >= kOrderFeedbackCapacity) {
      ++dropped;
      return false;
    }
    entries.push_back(std::move(entry));
    return true;
  }
  // The trading roll takes the whole list each time.
  std::vector<OrderFeedback> take() { return std::exchange(entries, {}); }
};

struct SharedOrderFeedback {
  std::mutex mutex;
  OrderFeedbackList list;  // guarded by mutex
};
using OrderFeedbackPtr = std::shared_ptr<SharedOrderFeedback>;

using BridgeInfoMap = std::map<uint64_t, core::events::BridgeInfoRecord>;
using SharedBridgeInfo = SharedPtr<BridgeInfoMap>;

}  // namespace korvid::core

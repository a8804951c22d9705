/*
 * Hands key checks to a thread starter or the thread group and collects their answers through
 * slots shared with the running work. spawn files the slot in inflight_ and gives the work a
 * sender; take_finished polls the slots under their mutexes and erases the settled ones. A
 * connection stays in flight until its answer is taken, not merely until its thread ends.
 * inflight_ itself has no lock, so calls to spawn, in_flight and take_finished must not overlap
 * across threads.
 */
#include "korvid/adapters/binance/key_check.h"

#include <mutex>
#include <optional>

#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::adapters::binance {

namespace kb = adapters::binance;

struct KeyChecks::Slot {
  std::mutex mutex;
  std::optional<KeyCheckResult> result;  // guarded by mutex
  bool done = false;                     // guarded by mutex: the sender is gone
};

namespace {

spdlog::logger& tlog() {
  static spdlog::logger& l = log::get("korvid::ui::render::app::trading");
  return l;
}

// Text that is not valid UTF-8 passes unchanged, so utf8::trim sees only valid input.
std::string trimmed(const std::string& s) {
  return utf8::is_valid(s) ? std::string(utf8::trim(s)) : s;
}

// The sending end: whatever way the work ends, the slot learns that nothing more comes.
class SlotSender {
 public:
  explicit SlotSender(std::shared_ptr<KeyChecks::Slot> s) : slot_(std::move(s)) {}
  SlotSender(SlotSender&&) = default;
  ~SlotSender() {
    if (!slot_) return;
    std::lock_guard lock(slot_->mutex);
    slot_->done = true;
  }
  void send(KeyCheckResult r) {
    std::lock_guard lock(slot_->mutex);
    slot_->result.emplace(std::move(r));
  }

 private:
  std::shared_ptr<KeyChecks::Slot> slot_;
};

}  // namespace

bool KeyChecks::spawn(const KeyCheckRequest& request) {
  const uint64_t id = request.connection_id;
  if (in_flight(id)) return false;
  std::string key = trimmed(request.api_key);
  std::string secret = trimmed(request.api_secret);
  if (request.market == adapters::BinanceMarket::Spot) {
    tlog().warn("trading: key check refused for connection {} ({})", id, "спот не входит в этот шаг");
    return false;
  }
  if (key.empty() || secret.empty()) {
    tlog().warn("trading: key check refused for connection {} ({})", id, "ключи не заданы");
    return false;
  }
  auto slot = std::make_shared<Slot>();
  // Shared because std::function needs a copyable callable and SlotSender can only be moved; done
  // is set when the last holder lets go.
  auto sender = std::make_shared<SlotSender>(slot);
  auto client = kb::binance_client_new(request.market, std::move(key), std::move(secret), system_clock(), endpoints_);
  if (!client) {
    // A setup error travels like an answer: spawn still returns true and take_finished delivers
    // it.
    sender->send(client.error());
  } else {
    auto owned = std::make_shared<kb::BinanceClient>(std::move(client.value()));
    try {
      auto work = [sender, owned]() mutable {
        sender->send(kb::binance_account(*owned));
        owned.reset();
        sender.reset();
      };
      if (start_) {
        start_(std::move(work));
      } else {
        threads_.start("", [work = std::move(work)](const std::atomic<bool>&) mutable { work(); });
      }
    } catch (const std::exception& e) {
      tlog().warn("trading: key check of connection {} could not start: {}", id, e.what());
    }
  }
  sender.reset();  // only the thread, if one runs, still holds it
  inflight_[id] = std::move(slot);
  tlog().info("trading: key check of connection {} started", id);
  return true;
}

std::vector<std::pair<uint64_t, KeyCheckResult>> KeyChecks::take_finished() {
  std::vector<std::pair<uint64_t, KeyCheckResult>> out;
  for (auto it = inflight_.begin(); it != inflight_.end();) {
    std::optional<KeyCheckResult> r;
    {
      // The lock ends with this block, before erase can destroy the slot and its mutex.
      std::lock_guard lock(it->second->mutex);
      // Looked at before done: a sender that answered sets done too, and that must not hide the
      // answer.
      if (it->second->result) {
        r = std::move(it->second->result);
      } else if (it->second->done) {
        r.emplace(kb::BinanceError::network("проверка прервана"));
      }
    }
    if (!r) {
      ++it;
      continue;
    }
    out.emplace_back(it->first, std::move(*r));
    it = inflight_.erase(it);
  }
  return out;
}

}  // namespace korvid::adapters::binance

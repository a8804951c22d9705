// The symbols the UI asked for, on every adapter (`any`) and per connection (`sessions`), so
// a subscription outlives the adapters and is replayed to each one started later.
// Owned by the supervisor task alone.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "korvid/adapters/commands.h"

namespace korvid::adapters {

struct SubscriptionRegistry {
  std::set<std::string> any;
  std::map<uint64_t, std::set<std::string>> sessions;  // never holds an empty set
};

bool registry_wants(const SubscriptionRegistry& r, uint64_t id, const std::string& symbol);
std::set<std::string> registry_replay_set(const SubscriptionRegistry& r, uint64_t id);
void registry_insert(SubscriptionRegistry& r, const CommandTarget& target, const std::string& symbol);
void registry_remove(SubscriptionRegistry& r, const CommandTarget& target, const std::string& symbol);
// `ids`: the running adapters in ascending order. Returns those that must now be sent the command.
std::vector<uint64_t> registry_subscribe(SubscriptionRegistry& r, const CommandTarget& target,
                                         const std::string& symbol, const std::vector<uint64_t>& ids);
std::vector<uint64_t> registry_unsubscribe(SubscriptionRegistry& r, const CommandTarget& target,
                                           const std::string& symbol, const std::vector<uint64_t>& ids);
// Drops the connection's entry; returns its symbols not in `any`, ascending.
std::vector<std::string> registry_forget_session(SubscriptionRegistry& r, uint64_t id);

}  // namespace korvid::adapters

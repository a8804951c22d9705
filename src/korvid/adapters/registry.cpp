/*
 * Keeps which symbols are wanted, for all connections or for one, and works out which running
 * adapters a change affects. Subscribing and unsubscribing compare what each adapter wants before
 * and after the edit, so only real changes are sent.
 */
#include "korvid/adapters/registry.h"

#include <algorithm>

namespace korvid::adapters {

bool registry_wants(const SubscriptionRegistry& r, uint64_t id, const std::string& symbol) {
  if (r.any.count(symbol)) return true;
  auto it = r.sessions.find(id);
  return it != r.sessions.end() && it->second.count(symbol);
}

std::set<std::string> registry_replay_set(const SubscriptionRegistry& r, uint64_t id) {
  std::set<std::string> out = r.any;
  if (auto it = r.sessions.find(id); it != r.sessions.end()) out.insert(it->second.begin(), it->second.end());
  return out;
}

void registry_insert(SubscriptionRegistry& r, const CommandTarget& target, const std::string& symbol) {
  if (!target.session) {
    r.any.insert(symbol);
  } else {
    r.sessions[*target.session].insert(symbol);
  }
}

void registry_remove(SubscriptionRegistry& r, const CommandTarget& target, const std::string& symbol) {
  if (!target.session) {
    r.any.erase(symbol);
    return;
  }
  auto it = r.sessions.find(*target.session);
  if (it == r.sessions.end()) return;
  it->second.erase(symbol);
  // Dropping the emptied entry keeps the rule that sessions holds no empty set.
  if (it->second.empty()) r.sessions.erase(it);
}

std::vector<uint64_t> registry_subscribe(SubscriptionRegistry& r, const CommandTarget& target,
                                         const std::string& symbol, const std::vector<uint64_t>& ids) {
  std::vector<bool> before;
  before.reserve(ids.size());
  // Must be taken before the insert. If the symbol is already in any, a subscribe for one session
  // returns nobody, yet it is recorded and outlives a later removal from any.
  for (uint64_t id : ids) before.push_back(registry_wants(r, id, symbol));
  registry_insert(r, target, symbol);
  std::vector<uint64_t> out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (target.covers(ids[i]) && !before[i] && registry_wants(r, ids[i], symbol)) out.push_back(ids[i]);
  }
  return out;
}

std::vector<uint64_t> registry_unsubscribe(SubscriptionRegistry& r, const CommandTarget& target,
                                           const std::string& symbol, const std::vector<uint64_t>& ids) {
  std::vector<uint64_t> before;
  for (uint64_t id : ids) {
    if (registry_wants(r, id, symbol)) before.push_back(id);
  }
  registry_remove(r, target, symbol);
  std::vector<uint64_t> out;
  // With the symbol in any and also under session 2, removing it from any with ids 1 and 2 returns
  // only 1.
  for (uint64_t id : before) {
    if (!registry_wants(r, id, symbol)) out.push_back(id);
  }
  return out;
}

std::vector<std::string> registry_forget_session(SubscriptionRegistry& r, uint64_t id) {
  std::vector<std::string> out;
  auto it = r.sessions.find(id);
  if (it == r.sessions.end()) return out;
  for (const auto& s : it->second) {
    // Symbols in any are left out, since the other connections want them regardless of this one.
    if (!r.any.count(s)) out.push_back(s);
  }
  r.sessions.erase(it);
  return out;
}

}  // namespace korvid::adapters

/*
 * Records announced accounts per adapter, in a plain table or in the shared one under its lock.
 */
#include "korvid/core/trade_accounts.h"

#include <algorithm>

namespace korvid::core {

void trade_accounts_apply(TradeAccountTable& table, core::events::AccountInfo info) {
  auto& list = table[info.adapter_id];
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& a) { return a.code == info.code; });
  if (it != list.end()) {
    *it = std::move(info);
  } else {
    list.push_back(std::move(info));
  }
}

// info is moved from only once the lock is held and not poisoned; an early return leaves it
// intact.
void apply_account_info(const SharedTradeAccounts& table, core::events::AccountInfo& info) {
  if (!table) return;
  auto w = table->write();
  if (w.poisoned()) return;
  trade_accounts_apply(*w, std::move(info));
}

}  // namespace korvid::core

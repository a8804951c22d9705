// The trading accounts each QUIK connection's bridge announced (A lines), kept by the core
// loop and read by the trading side: adapter id -> accounts in arrival order, one per code.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "korvid/core/events.h"
#include "korvid/util/shared.h"

namespace korvid::core {

using TradeAccountTable = std::map<uint64_t, std::vector<core::events::AccountInfo>>;
using SharedTradeAccounts = SharedPtr<TradeAccountTable>;

// An account with a known code replaces that entry in place; a new code goes last.
void trade_accounts_apply(TradeAccountTable& table, core::events::AccountInfo info);
// Under the table's write lock; skipped when the lock is poisoned or there is no table.
void apply_account_info(const SharedTradeAccounts& table, core::events::AccountInfo& info);

}  // namespace korvid::core

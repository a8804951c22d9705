// A trading state over the given connections, with empty stores: what the trading tests start from.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvid/trading/trading_state.h"

namespace korvid::testing {

inline std::unique_ptr<korvid::trading::TradingState> trading_state_over(
    std::vector<korvid::settings::ConnectionSettings> connections, const std::string& journal_name) {
  korvid::settings::Settings settings;
  settings.connection.items = std::move(connections);
  korvid::trading::TradingHandles h;
  h.settings = korvid::make_shared_value<korvid::settings::Settings>(std::move(settings));
  h.market_store = korvid::core::market_store_new();
  h.accounts = korvid::core::account_store_new();
  h.trade_accounts = korvid::make_shared_value<korvid::core::TradeAccountTable>();
  // A directory of this state's own: the book's ids go on past what a day's journal holds, so
  // one left by another test or run would change them.
  // They go when the test program ends, after every state that writes in them.
  struct MadeDirs {
    std::vector<std::filesystem::path> dirs;
    ~MadeDirs() {
      std::error_code ec;
      for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
  };
  static MadeDirs made;
  h.journal_dir = std::filesystem::temp_directory_path() /
                  (journal_name + "-" + std::to_string(::getpid()) + "-" + std::to_string(made.dirs.size() + 1));
  std::error_code ec;
  std::filesystem::remove_all(h.journal_dir, ec);
  made.dirs.push_back(h.journal_dir);
  return std::make_unique<korvid::trading::TradingState>(std::move(h));
}

}  // namespace korvid::testing

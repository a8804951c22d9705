// Account rows of the QUIK bridge (the Z lines), as the account-state store keeps them.
// Fields are in line order; unnamed line fields are named by their position.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace korvid::core {

struct MoneyRow {
  std::string firm, client, field4, currency;  // field 5 carries the currency code
  int64_t limit_kind = 0;
  double openbal = 0, currentbal = 0, locked = 0, leverage = 0, orders_collateral = 0, positions_collateral = 0;
};

struct DepoRow {
  std::string firm, client, trdaccid, sec;
  int64_t limit_kind = 0;
  double openbal = 0, currentbal = 0, locked_buy = 0, locked_sell = 0, wa_price = 0;
  std::string field12;
};

struct FuturesRow {
  std::string firm, trdaccid, field4, field5;
  double cbplimit = 0, cbplused = 0, go_planned = 0, varmargin = 0, kgo = 0;
};

struct HoldingRow {
  std::string firm, trdaccid, sec;
  int64_t type = 0;
  double startbal = 0, currentbal = 0, wa_price = 0;
  uint64_t unix_ts = 0;
};

struct OrderRow {
  std::string firm, account, class_code, sec;
  uint64_t order_num = 0;
  uint64_t field7 = 0;
  double price = 0, qty = 0, balance = 0, value = 0;
  std::string field12, field13, field14;
  uint64_t unix_ts = 0;
};

struct TradeRow {
  std::string firm, account, class_code, sec;
  uint64_t trade_num = 0, order_num = 0;
  uint64_t flags = 0;  // bit 2 set: a sell
  double price = 0, qty = 0, value = 0, clearing = 0, exchange = 0, tech_center = 0;
  uint64_t unix_ts = 0;
};

struct MarginRow {
  std::string class_code;  // "class" in the bridge's line
  std::string sec;
  double buydepo = 0, selldepo = 0;
  uint64_t unix_ts = 0;
  friend bool operator==(const MarginRow&, const MarginRow&) = default;
};

// One row tagged by its kind; the variant index is the kind number
// (0 money, 1 depo, 2 futures, 3 holding, 4 order, 5 trade, 6 margin).
using AccountRow = std::variant<MoneyRow, DepoRow, FuturesRow, HoldingRow, OrderRow, TradeRow, MarginRow>;

// The seven lists of one account snapshot, kind by kind; the event, the store and the writer
// share this one layout.
struct AccountRowLists {
  std::vector<MoneyRow> money;
  std::vector<DepoRow> depo;
  std::vector<FuturesRow> futures;
  std::vector<HoldingRow> holdings;
  std::vector<OrderRow> orders;
  std::vector<TradeRow> trades;
  std::vector<MarginRow> margins;
};

}  // namespace korvid::core

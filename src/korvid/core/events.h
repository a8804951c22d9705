// AdapterEvent: the one message every market-data adapter sends to the core event loop.
// The variant index is the event's tag; the order of the alternatives is fixed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvid/core/account_rows.h"
#include "korvid/core/price.h"
#include "korvid/core/types.h"

namespace korvid::core::events {

struct PartialBook {
  std::string symbol;
  std::vector<DepthLevel> bids;  // best first
  std::vector<DepthLevel> asks;  // best first
  uint64_t time = 0;
  MarketSource source = MarketSource::Quik;
};

struct Trade {
  std::string symbol;
  uint64_t time = 0;  // seconds part of the trade time
  double price = 0;
  uint32_t qty = 0;
  uint16_t millis = 0;  // 0..999
  uint8_t side = 0;     // 1 buy, 0 sell
  MarketSource source = MarketSource::Quik;
};

struct Spec {
  std::string symbol;
  std::string class_code;
  std::string settle;
  double tick_size = 0;
  uint64_t lot = 0;
  double step_price = 0;  // 0 = unknown
  MarketSource source = MarketSource::Quik;
  uint8_t price_precision = 0;
  uint8_t qty_decimals = 0;
  uint8_t qty_scale = 0;
};

struct Instruments {
  std::string class_code;  // venue code of a Binance market or a QUIK class
  std::vector<std::string> symbols;
  MarketSource source = MarketSource::Quik;
};

struct InstrumentRowUpdate {
  std::optional<double> last_price;
  std::optional<double> change_pct;
  std::optional<double> quote_volume;
  std::optional<double> value4;  // defined by the QUIK sender
  std::string class_code;        // venue code
  std::string symbol;
  std::optional<std::string> display_name;
  MarketSource source = MarketSource::Quik;
};

struct InstrumentExpiry {
  std::string symbol;
  uint64_t expiry = 0;  // Unix seconds; 0 clears
  MarketSource source = MarketSource::Quik;
};

struct LevelVolumeUpdate {
  std::string symbol;
  double price = 0;
  uint64_t total = 0, sell = 0, buy = 0;
  uint32_t sell_count = 0, buy_count = 0;
  MarketSource source = MarketSource::Quik;
};

struct Candles {
  std::string symbol;
  std::vector<Bar> candles;
  uint64_t period = 0;  // seconds
  MarketSource source = MarketSource::Quik;
};

struct Kline {
  std::string symbol;
  uint64_t period = 0;
  Bar candle;
  MarketSource source = MarketSource::Quik;
};

struct EarlierPrints {
  std::string symbol;
  std::vector<TradePrint> prints;  // oldest first
  MarketSource source = MarketSource::Quik;
};

struct DepthSnapshot {
  std::string symbol;
  std::vector<DepthLevel> bids, asks;
  uint64_t time = 0;            // time of receipt
  uint64_t last_update_id = 0;  // the exchange's lastUpdateId
  MarketSource source = MarketSource::Quik;
};

struct DepthDiff {
  std::string symbol;
  std::vector<DepthLevel> bids, asks;  // qty 0 removes the price
  uint64_t time = 0;                   // time of receipt
  uint64_t event_time_ms = 0;          // exchange event time, 0 = unknown
  uint64_t first_id = 0;               // U
  uint64_t final_id = 0;               // u
  uint64_t prev_final_id = 0;          // pu (U - 1 on spot, 0 when U is 0)
  MarketSource source = MarketSource::Quik;
};

// Identification of a QUIK bridge connection, from its hello line.
struct BridgeInfoRecord {
  std::string lua;
  std::string client_id;
  std::string protocol;
  std::optional<std::string> bridge;
  std::optional<std::string> artifact;
};

struct BridgeInfo {
  BridgeInfoRecord info;
  uint64_t connection_id = 0;
};

struct AccountSnapshot : AccountRowLists {
  uint64_t connection_id = 0;
  uint64_t second_id = 0;  // also stored under it when not 0 and not the connection id
};

struct SourceAlive {
  uint64_t time = 0;
  MarketSource source = MarketSource::Quik;
};

struct SourceDown {};

// The connection that carried a book's diffs was lost: diffs may be missing, so the full book
// waits for a new snapshot.
struct BookGap {
  std::string symbol;
  MarketSource source = MarketSource::Quik;
};

// A transaction reply (R line) of the QUIK bridge.
struct TransactionReply {
  std::optional<uint64_t> order_num;
  std::string trans_ref;
  std::string status_text;
  std::string message;
  uint32_t status = 0;  // the line's status field, as the bridge adapter reads it
  uint32_t extra = 0;
  MarketSource source = MarketSource::Quik;
  uint64_t adapter_id = 0;  // the connection whose bridge sent it (0 = unknown)
};

// An order state (O line) of the QUIK bridge.
struct OrderState {
  bool has_price = false;
  double price = 0;  // valid when has_price
  std::string status_text;
  bool has_extra = false;
  uint32_t extra = 0;  // the line's sixth field, valid when has_extra
  uint64_t order_num = 0;
  uint32_t filled = 0;
  uint32_t remaining = 0;
  MarketSource source = MarketSource::Quik;
  uint64_t adapter_id = 0;  // the connection whose bridge sent it (0 = unknown)
};

// Not sent by any adapter of this program; still accepted and queued.
struct OrderNotice {
  std::string text;  // not kept
  uint64_t a = 0;
  uint64_t b = 0;
  uint64_t c = 0;
  double value = 0;
  uint64_t d = 0;
};

// One trading account a QUIK bridge announced (its A line).
struct AccountInfo {
  std::string firm;
  std::string code;  // the account code
  std::string label;
  std::vector<std::string> classes;  // class codes the account trades, in line order
  int64_t status = 0;
  uint64_t connection_id = 0;  // the bridge connection
  uint64_t adapter_id = 0;     // the connection entry whose listener accepted the bridge
};

}  // namespace korvid::core::events

namespace korvid::core {

using AdapterEvent =
    std::variant<events::PartialBook, events::Trade, events::Spec, events::Instruments, events::InstrumentRowUpdate,
                 events::InstrumentExpiry, events::LevelVolumeUpdate, events::Candles, events::Kline,
                 events::EarlierPrints, events::DepthSnapshot, events::DepthDiff, events::BridgeInfo,
                 events::AccountSnapshot, events::SourceAlive, events::SourceDown, events::TransactionReply,
                 events::OrderState, events::OrderNotice, events::AccountInfo, events::BookGap>;

static_assert(std::variant_size_v<AdapterEvent> == 21);
static_assert(std::is_same_v<std::variant_alternative_t<0, AdapterEvent>, events::PartialBook>);
static_assert(std::is_same_v<std::variant_alternative_t<11, AdapterEvent>, events::DepthDiff>);
static_assert(std::is_same_v<std::variant_alternative_t<18, AdapterEvent>, events::OrderNotice>);
static_assert(std::is_same_v<std::variant_alternative_t<19, AdapterEvent>, events::AccountInfo>);

}  // namespace korvid::core

// The inbound bridge line protocol: one text line in, one typed BridgeLine, nothing, or an
// error text out. Pure functions of the line (the quote parser only logs its repairs, to
// korvid::adapters::quik::parser_quote). Lines are "|"-separated fields without quoting; field
// 0 is the one-letter kind. Rejection texts begin with the kind and a colon.
//
// Index: records; account rows; results; dispatch; per-kind parsers; field readers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvid/core/account_rows.h"
#include "korvid/core/events.h"

namespace korvid::adapters::quik {

inline constexpr size_t kMaxLineFields = 4096;
inline constexpr uint64_t kMaxCandleInterval = 2678400;  // 31 days

// ---------------------------------------------------------------- records

// D: one earlier trade for back-fill. side: 1 buy, 0 sell, 2 unknown.
struct HistoryTrade {
  std::string symbol;
  uint64_t ts = 0;
  double price = 0;
  uint32_t qty = 0;
  uint8_t side = 2;
  friend bool operator==(const HistoryTrade&, const HistoryTrade&) = default;
};

// K: one candle; open_time is already a multiple of the interval.
struct BridgeCandle {
  std::string symbol;
  uint64_t interval = 0;  // seconds, 1..2678400
  uint64_t open_time = 0;
  double open = 0, high = 0, low = 0, close = 0;
  uint64_t volume = 0;
  friend bool operator==(const BridgeCandle&, const BridgeCandle&) = default;
};

// H: the bridge's greeting. The first three texts are taken as sent.
struct Hello {
  std::string lua;
  std::string client_id;
  std::string protocol;
  std::optional<std::string> bridge;    // trimmed version; absent when empty
  std::optional<std::string> artifact;  // trimmed; absent when empty
  friend bool operator==(const Hello&, const Hello&) = default;
};

struct BridgeError {
  std::string code;
  std::string message;
  friend bool operator==(const BridgeError&, const BridgeError&) = default;
};

struct Ping {
  uint64_t ts = 0;
  friend bool operator==(const Ping&, const Ping&) = default;
};

// I: the instruments of one class; pieces are trimmed, empty ones kept.
struct InstrumentList {
  std::string class_code;
  std::vector<std::string> symbols;
  friend bool operator==(const InstrumentList&, const InstrumentList&) = default;
};

// V: one instrument row.
struct InstrumentStats {
  std::string class_code;
  std::string symbol;
  std::optional<std::string> label;
  std::optional<double> price, change_pct, volume, volatility;
  friend bool operator==(const InstrumentStats&, const InstrumentStats&) = default;
};

// X: the maturity date of one instrument (never 0).
struct MaturityDate {
  std::string symbol;
  uint64_t mat_date = 0;
  friend bool operator==(const MaturityDate&, const MaturityDate&) = default;
};

// A: one trading account (connection ids left 0 by the parser).
using AccountInfo = core::events::AccountInfo;

// ---------------------------------------------------------------- account rows (Z)

// The end marker of a run of account rows with the counts the bridge says it sent.
struct AccountEnd {
  std::optional<uint64_t> orders, trades, margins, holdings;
  uint64_t money_rows = 0, depo_rows = 0, fut_rows = 0;
  uint64_t unix_ts = 0;
  friend bool operator==(const AccountEnd&, const AccountEnd&) = default;
};

// One Z line: a row of one of the seven kinds, or the end marker.
using AccountRow = std::variant<core::MoneyRow, core::DepoRow, core::FuturesRow, core::HoldingRow, core::OrderRow,
                                core::TradeRow, core::MarginRow, AccountEnd>;

// ---------------------------------------------------------------- results

// M, O, R, Q, T, Y are built directly as their AdapterEvent (source QUIK).
using BridgeLine = std::variant<core::AdapterEvent, HistoryTrade, BridgeCandle, Hello, BridgeError, Ping,
                                InstrumentList, InstrumentStats, MaturityDate, AccountInfo, AccountRow>;

struct ParseSkip {};  // nothing to do, nothing to log
struct ParseError {
  std::string text;
};
using ParseResult = std::variant<ParseSkip, ParseError, BridgeLine>;

// A record of one kind or its rejection text.
template <class T>
using Parsed = std::variant<T, ParseError>;

// ---------------------------------------------------------------- dispatch

ParseResult parse_bridge_line(std::string_view line);

// ---------------------------------------------------------------- per-kind parsers
// Each takes the split fields of the whole line, kind included, as the dispatch cut them: a
// line is split once.

using LineFields = std::span<const std::string_view>;

Parsed<core::events::Spec> parse_instrument_spec(LineFields f);
Parsed<core::events::OrderState> parse_order_state(LineFields f);
Parsed<core::events::TransactionReply> parse_trans_reply(LineFields f);
// Q, with its repairs (also run by the benchmark).
Parsed<core::events::PartialBook> parse_quote(LineFields f);
Parsed<core::events::Trade> parse_trade_print(LineFields f);
Parsed<core::events::LevelVolumeUpdate> parse_price_volume(LineFields f);
Parsed<HistoryTrade> parse_history_trade(LineFields f);
Parsed<BridgeCandle> parse_candle(LineFields f);
// A, E, H, I, P, V, X; none when the first field is not one of them.
std::optional<ParseResult> parse_session_line(LineFields f);
// Z; skip for a lone Z or an unknown sub-kind.
ParseResult parse_account_row(LineFields f);

// ---------------------------------------------------------------- field readers

// D side: "" or "?" 2, "B" 1, "S" 0; else none.
std::optional<uint8_t> parse_history_side(std::string_view s);
// V numbers: trimmed; empty is absent; otherwise a finite decimal or an error.
std::variant<std::optional<double>, ParseError> parse_optional_stat(std::string_view name, std::string_view field);
// K prices: above 0 and held by the price key as they are.
std::optional<double> parse_candle_price(std::string_view s);
// K volume: a finite decimal >= 0 (-0 too), rounded down; ParseError for a floor above 2^64.
std::variant<uint64_t, ParseError> parse_candle_volume(std::string_view s);

}  // namespace korvid::adapters::quik

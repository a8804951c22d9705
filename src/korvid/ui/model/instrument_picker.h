// The instrument picker's data: its rows (copied from the shared instrument tables), the
// source list, the filter tabs, search and sort rules, and the picker state with its small
// operations. Everything runs on the UI thread over the picker's own copies.
//
// Speed: each row carries its upper-cased symbol, name and class and a class index from the
// copy, and the visible list and the tabs are memoised on what they depend on, so frames,
// hits, keys and wheel steps reuse one computation per change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/core/instruments.h"
#include "korvid/settings/connections.h"
#include "korvid/settings/workspace.h"
#include "korvid/util/shared.h"

namespace korvid::ui::model {

struct InstrumentRow {
  std::optional<double> price;
  std::optional<double> change_pct;
  std::optional<double> volume;
  std::optional<double> volatility;
  std::optional<uint64_t> expiry;
  std::string symbol;
  std::string class_;
  std::optional<std::string> name;
  // Derived once at copy time.
  std::string symbol_upper;
  std::string class_upper;
  std::optional<std::string> name_upper;
  uint32_t class_index = 0;  // into PickerRows::classes
};

// The picker's copy of the rows, with each distinct class text once.
struct PickerRows {
  std::vector<InstrumentRow> rows;
  std::vector<std::string> classes;
  uint64_t revision = 0;  // raised by every replacement of the rows
};

enum class PickerColumn : uint8_t { Ticker, Name, Price, ChangePct, Volume, Volatility, Expiry, Class };

struct InstrumentFilter {
  enum class Kind : uint8_t { All, Stocks, Futures, Other };
  Kind kind = Kind::All;
  std::string class_text;  // Other only
  friend bool operator==(const InstrumentFilter&, const InstrumentFilter&) = default;
};

struct PickerSourceRow {
  std::string connection_name;
  std::string account_name;
  std::string venue_label;
  std::vector<std::string> keys;  // class texts
  settings::AccountRef id;
};

struct InstrumentPickerTarget {
  enum class Kind : uint8_t { Panel, New };
  Kind kind = Kind::Panel;
  uint64_t panel_id = 0;  // Panel
  uint8_t new_kind = 0;   // New: the market panel kind 0..5
  friend bool operator==(const InstrumentPickerTarget&, const InstrumentPickerTarget&) = default;
};
// "Panel(7)", "New(Dom)".
std::string instrument_picker_target_text(const InstrumentPickerTarget& t);

// The one-line search field: text, character limit (0 = none), focused, masked.
struct PickerSearchField {
  std::string text;
  uint32_t limit = 0;
  bool focused = true;
  bool masked = false;
  bool selected = false;  // the whole text (Ctrl+A): the next key replaces it
};

// Memo of the visible list and the tabs; valid while every input it was made from is equal.
struct PickerListMemo {
  bool valid = false;
  uint64_t revision = 0;
  std::string search;
  InstrumentFilter filter;
  bool ascending = true;
  PickerColumn column = PickerColumn::Ticker;
  bool has_keys = false;
  std::vector<std::string> keys;
  std::vector<uint32_t> visible;
  bool tabs_valid = false;
  std::vector<InstrumentFilter> tabs;
};

struct InstrumentPickerState {
  std::optional<settings::AccountRef> source;
  PickerRows rows;
  std::vector<PickerSourceRow> sources;
  PickerSearchField search;
  std::optional<std::string> selected;
  InstrumentFilter filter;
  InstrumentPickerTarget target;
  uint64_t first_row = 0;
  bool ascending = true;
  PickerColumn sort_column = PickerColumn::Ticker;
  bool source_list_open = false;
  // The source is an account the trader chose (a market panel's own, or picked in the list), not
  // the active connection's, taken only to list its instruments.
  bool source_chosen = false;
  mutable PickerListMemo memo;
};

// ---- texts -----------------------------------------------------------------------------------

// Full Unicode upper case (root locale) of UTF-8 text; invalid bytes pass through unchanged.
std::string unicode_upper(std::string_view text);

// ---- filters ---------------------------------------------------------------------------------

// At least two bytes starting "TQ", or containing "SPOT", or equal to "STOCK" (case-sensitive).
bool class_is_stock_like(std::string_view class_text);
bool instrument_filter_matches(const InstrumentFilter& f, std::string_view class_text);

// ---- building --------------------------------------------------------------------------------

// One row per catalogue entry of the table, in table order; expiry by symbol.
PickerRows instrument_picker_build_rows(const core::InstrumentRowsTable& table, const core::InstrumentExpiries& expiries);
// Copies both tables under their read locks (rows first); a poisoned lock gives no rows.
PickerRows instrument_picker_collect_rows(const core::SharedInstrumentRows& rows,
                                          const core::SharedInstrumentExpiries& expiries);

// The active connection's first account, when the active index names a connection with one.
std::optional<settings::AccountRef> active_connection_first_account(const settings::ConnectionsSettings& c);
// The reference when the connections hold that connection and account.
std::optional<settings::AccountRef> account_ref_validate(const settings::ConnectionsSettings& c,
                                                         const std::optional<settings::AccountRef>& ref);
// The source a picker starts with: in create mode the active connection's first account; for a
// panel its own reference when still valid, else the same. `panel_account` is the target
// panel's reference (none when the panel or its reference is absent).
std::optional<settings::AccountRef> instrument_picker_source_connection(
    const settings::ConnectionsSettings& c, bool create, bool panel_found,
    const std::optional<settings::AccountRef>& panel_account);

// Every (connection, account) pair in order, demo connections only for the chosen source's.
struct ConnectionAccountPair {
  const settings::ConnectionSettings* connection;
  const settings::Account* account;
};
std::vector<ConnectionAccountPair> connection_account_pairs(const std::vector<settings::ConnectionSettings>& items,
                                                            const std::optional<settings::AccountRef>& chosen);
// QUIK: the address; Binance: "Фьючерсы USDT-M" or "Спот"; demo: its balance as money in the
// first account's currency.
std::string connection_label(const settings::ConnectionSettings& c);

// The source list over a copy of the rows table (its read lock held by the caller) and the
// connections.
std::vector<PickerSourceRow> instrument_picker_source_rows(const core::InstrumentRowsTable& table,
                                                           const settings::ConnectionsSettings& c,
                                                           const std::optional<settings::AccountRef>& chosen);

// ---- lists -----------------------------------------------------------------------------------

// Never empty: All, then Stocks, Futures and each other class once, as the rows call for.
std::vector<InstrumentFilter> instrument_picker_filter_tabs(const PickerRows& rows,
                                                            const std::vector<std::string>* keys);
std::vector<uint32_t> instrument_picker_visible_rows(const PickerRows& rows, std::string_view search,
                                                     const InstrumentFilter& filter, bool ascending,
                                                     PickerColumn column, const std::vector<std::string>* keys);
// A not-a-number value counts as missing, which keeps the order strict and weak.
bool instrument_row_less(const PickerRows& rows, bool ascending, PickerColumn column, uint32_t i, uint32_t j);

// The state's visible list and tabs (memoised).
const std::vector<uint32_t>& instrument_picker_refilter(const InstrumentPickerState& s);
const std::vector<InstrumentFilter>& instrument_picker_tabs(const InstrumentPickerState& s);

// ---- state operations --------------------------------------------------------------------------

void instrument_picker_preselect(InstrumentPickerState& s, std::string_view symbol);
void instrument_picker_move_selection(InstrumentPickerState& s, int64_t step);
void instrument_picker_select_row(InstrumentPickerState& s, uint64_t index);
void instrument_picker_check_selection(InstrumentPickerState& s);
void instrument_picker_refresh(InstrumentPickerState& s, PickerRows rows, std::vector<PickerSourceRow> sources);
void instrument_picker_backspace(InstrumentPickerState& s);

}  // namespace korvid::ui::model

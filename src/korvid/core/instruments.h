// Side stores of the core loop: the instrument-rows table with its catalogue, the expiry
// table and the account-state store. Each sits behind its own Shared<> lock, never held
// together with the market store's. Lock order: rows table first, then expiries.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "korvid/core/account_rows.h"
#include "korvid/core/price.h"
#include "korvid/util/shared.h"

namespace korvid::core {

// The four optional screener values of an instrument row (Binance: last price, change in
// percent, quote volume; the fourth is the QUIK sender's) and its display name.
struct InstrumentRowValues {
  std::optional<double> values[4];
  std::optional<std::string> display_name;
  friend bool operator==(const InstrumentRowValues&, const InstrumentRowValues&) = default;
};

struct ClassSymbols {
  std::string class_code;
  MarketSource source = MarketSource::Quik;
  std::vector<std::string> symbols;  // in the adapter's order
};

struct CatalogEntry {
  std::optional<double> values[4];
  std::optional<std::string> display_name;
  std::string symbol;
  std::string class_code;
  MarketSource source = MarketSource::Quik;
};

// symbol -> expiry (Unix seconds); a symbol without an entry never expires.
struct InstrumentExpiries {
  absl::flat_hash_map<std::string, uint64_t> expiries;
};

struct InstrumentRowsTable {
  std::vector<std::string> classes;       // each class code once, in order of first announcement
  std::vector<ClassSymbols> class_lists;  // latest symbol list per class code, same order
  std::vector<CatalogEntry> catalog;      // merged catalogue, rebuilt from the above
  // symbol -> catalogue positions holding it (usually one); keeps row updates off a full scan.
  absl::flat_hash_map<std::string, absl::InlinedVector<uint32_t, 1>> catalog_index;
  // class code -> symbol -> latest screener values.
  absl::flat_hash_map<std::string, absl::flat_hash_map<std::string, InstrumentRowValues>> rows;
  uint64_t changed_at = 0;  // Unix seconds of the last rebuild or row update
  // Raised by every write, so a reader's copy knows when it went stale (seconds can repeat).
  uint64_t rows_revision = 0;
};

struct AccountState : AccountRowLists {
  uint64_t received_at = 0;
  uint64_t version = 0;  // 1 for a connection's first snapshot, +1 per snapshot after
};

struct AccountStore {
  std::map<uint64_t, AccountState> accounts;  // by connection id
};

using SharedInstrumentRows = SharedPtr<InstrumentRowsTable>;
using SharedInstrumentExpiries = SharedPtr<InstrumentExpiries>;
using SharedAccountStore = SharedPtr<AccountStore>;

// New empty tables, shared behind reader-writer locks (start-up hands them to loop and UI).
SharedInstrumentRows instrument_rows_new();
SharedInstrumentExpiries instrument_expiries_new();
SharedAccountStore account_store_new();

// ---- writers (table's write lock held; now = Unix seconds taken once per event) -------------

void instrument_catalog_update(InstrumentRowsTable& table, const InstrumentExpiries& expiries, MarketSource source,
                               std::string_view class_code, const std::vector<std::string>& symbols, uint64_t now);
void instrument_catalog_rebuild(InstrumentRowsTable& table, const InstrumentExpiries& expiries, uint64_t now);
void instrument_rows_upsert(InstrumentRowsTable& table, std::string_view class_code, std::string_view symbol,
                            const InstrumentRowValues& values, uint64_t now);

// An InstrumentExpiry event: a non-zero expiry sets the symbol's entry, 0 removes it, an empty
// symbol changes nothing. The caller then rebuilds the catalogue (rows lock, then expiries).
void instrument_expiry_apply(InstrumentExpiries& expiries, std::string_view symbol, uint64_t expiry);

// Stores the seven lists of an AccountSnapshot event under `id`, and a copy under `second_id`
// when that is not 0 and not `id`.
void account_state_store_lists(AccountStore& store, uint64_t id, uint64_t second_id, AccountRowLists lists,
                               uint64_t now);

// ---- readers (table's read lock held) --------------------------------------------------------

std::vector<std::string> instrument_catalog_symbols_of(const InstrumentRowsTable& table, MarketSource source);
std::vector<std::string> instrument_catalog_symbols(const InstrumentRowsTable& table);
std::optional<std::string> instrument_next_contract(const InstrumentExpiries& expiries, std::string_view symbol,
                                                    uint64_t now);
std::optional<MarginRow> account_margin_row(const AccountStore& store, uint64_t connection_id, std::string_view symbol);

// Root of a futures series: "SiH5" -> "Si". Drops the last two characters when the symbol has
// more than two, ends in an ASCII digit preceded by an ASCII letter and something remains.
std::string futures_root(std::string_view symbol);

}  // namespace korvid::core

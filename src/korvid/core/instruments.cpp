#include "korvid/core/instruments.h"

#include <algorithm>
#include <utility>

namespace korvid::core {

namespace {
// absl's string maps look up by absl::string_view, which is not std::string_view in this build.
absl::string_view av(std::string_view s) { return absl::string_view(s.data(), s.size()); }
}  // namespace

SharedInstrumentRows instrument_rows_new() { return make_shared_value<InstrumentRowsTable>(); }
SharedInstrumentExpiries instrument_expiries_new() { return make_shared_value<InstrumentExpiries>(); }
SharedAccountStore account_store_new() { return make_shared_value<AccountStore>(); }

namespace {

void fill_entry_values(CatalogEntry& e, const InstrumentRowValues& v) {
  for (int i = 0; i < 4; ++i) e.values[i] = v.values[i];
  e.display_name = v.display_name;
}

}  // namespace

void instrument_catalog_update(InstrumentRowsTable& table, const InstrumentExpiries& expiries, MarketSource source,
                               std::string_view class_code, const std::vector<std::string>& symbols, uint64_t now) {
  if (std::find(table.classes.begin(), table.classes.end(), class_code) == table.classes.end())
    table.classes.emplace_back(class_code);
  auto it = std::find_if(table.class_lists.begin(), table.class_lists.end(),
                         [&](const ClassSymbols& c) { return c.class_code == class_code; });
  if (it != table.class_lists.end()) {
    it->source = source;
    it->symbols = symbols;
  } else {
    table.class_lists.push_back(ClassSymbols{std::string(class_code), source, symbols});
  }
  instrument_catalog_rebuild(table, expiries, now);
}

void instrument_catalog_rebuild(InstrumentRowsTable& table, const InstrumentExpiries& expiries, uint64_t now) {
  std::vector<CatalogEntry> catalog;
  absl::flat_hash_map<std::string, absl::InlinedVector<uint32_t, 1>> index;
  for (const ClassSymbols& cls : table.class_lists) {
    auto rows_it = table.rows.find(cls.class_code);
    for (const std::string& sym : cls.symbols) {
      if (auto ex = expiries.expiries.find(sym); ex != expiries.expiries.end() && ex->second <= now) continue;
      CatalogEntry e;
      e.symbol = sym;
      e.class_code = cls.class_code;
      e.source = cls.source;
      if (rows_it != table.rows.end()) {
        if (auto r = rows_it->second.find(sym); r != rows_it->second.end()) fill_entry_values(e, r->second);
      }
      index[sym].push_back(static_cast<uint32_t>(catalog.size()));
      catalog.push_back(std::move(e));
    }
  }
  table.catalog = std::move(catalog);
  table.catalog_index = std::move(index);
  table.changed_at = now;
  ++table.rows_revision;
}

void instrument_rows_upsert(InstrumentRowsTable& table, std::string_view class_code, std::string_view symbol,
                            const InstrumentRowValues& values, uint64_t now) {
  if (auto idx = table.catalog_index.find(av(symbol)); idx != table.catalog_index.end()) {
    for (uint32_t pos : idx->second) {  // positions ascend, so the first match is the first entry
      if (pos < table.catalog.size() && table.catalog[pos].class_code == class_code) {
        fill_entry_values(table.catalog[pos], values);
        break;
      }
    }
  }
  table.rows[av(class_code)].insert_or_assign(std::string(symbol), values);
  table.changed_at = now;
  ++table.rows_revision;
}

void instrument_expiry_apply(InstrumentExpiries& expiries, std::string_view symbol, uint64_t expiry) {
  if (symbol.empty()) return;
  if (expiry == 0) {
    expiries.expiries.erase(av(symbol));
  } else {
    expiries.expiries.insert_or_assign(std::string(symbol), expiry);
  }
}

namespace {

void store_lists(AccountStore& store, uint64_t key, AccountRowLists lists, uint64_t now) {
  AccountState st;
  static_cast<AccountRowLists&>(st) = std::move(lists);
  st.received_at = now;
  auto it = store.accounts.find(key);
  st.version = it == store.accounts.end() ? 1 : it->second.version + 1;
  store.accounts.insert_or_assign(key, std::move(st));
}

}  // namespace

void account_state_store_lists(AccountStore& store, uint64_t id, uint64_t second_id, AccountRowLists lists,
                               uint64_t now) {
  if (second_id != 0 && second_id != id) {
    AccountRowLists copy = lists;
    store_lists(store, id, std::move(lists), now);
    store_lists(store, second_id, std::move(copy), now);
  } else {
    store_lists(store, id, std::move(lists), now);
  }
}

std::vector<std::string> instrument_catalog_symbols_of(const InstrumentRowsTable& table, MarketSource source) {
  std::vector<std::string> out;
  for (const ClassSymbols& c : table.class_lists)
    if (c.source == source) out.push_back(c.class_code);
  return out;
}

std::vector<std::string> instrument_catalog_symbols(const InstrumentRowsTable& table) {
  std::vector<std::string> out;
  out.reserve(table.catalog.size());
  for (const CatalogEntry& e : table.catalog) out.push_back(e.symbol);
  return out;
}

std::optional<std::string> instrument_next_contract(const InstrumentExpiries& expiries, std::string_view symbol,
                                                    uint64_t now) {
  const std::string root = futures_root(symbol);
  const std::string* best = nullptr;
  uint64_t best_expiry = 0;
  for (const auto& [s, e] : expiries.expiries) {
    if (s == symbol || e <= now) continue;
    if (best != nullptr && e >= best_expiry) continue;
    if (futures_root(s) != root) continue;
    best = &s;
    best_expiry = e;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<MarginRow> account_margin_row(const AccountStore& store, uint64_t connection_id,
                                            std::string_view symbol) {
  auto it = store.accounts.find(connection_id);
  if (it == store.accounts.end()) return std::nullopt;
  for (const MarginRow& m : it->second.margins)
    if (m.sec == symbol) return m;
  return std::nullopt;
}

std::string futures_root(std::string_view symbol) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const size_t n = symbol.size();
  // The last two characters are ASCII here, so anything before them is at least one character.
  if (n >= 3 && is_digit(symbol[n - 1]) && is_letter(symbol[n - 2])) return std::string(symbol.substr(0, n - 2));
  return std::string(symbol);
}

}  // namespace korvid::core

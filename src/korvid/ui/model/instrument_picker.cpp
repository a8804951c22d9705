/*
 * Turns the shared instrument tables into the picker's own rows and derives the tabs and the
 * sorted visible list from them. Rows are collected and built first, then
 * instrument_picker_refresh installs them in the state under a raised revision, by which the memo
 * notices the change. The visible list holds indices into the rows, so it means something only
 * together with the rows it was computed from. The selection is kept as symbol text instead, and
 * so survives sorting, filtering and a refresh.
 */
#include "korvid/ui/model/instrument_picker.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/model/panel_kind.h"
#include "korvid/texts/number_texts.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::model {
namespace {

// NaN is neither less nor greater than any number, so compare_optional would call it equal to both
// 1 and 2 although those two differ, and the sort would have no consistent order. Infinite values
// pass and compare normally.
std::optional<double> known(const std::optional<double>& v) {
  if (v && std::isnan(*v)) return std::nullopt;
  return v;
}

// A mask over PickerRows::classes of the classes a key list allows; none when no list.
std::optional<std::vector<char>> key_mask(const PickerRows& rows, const std::vector<std::string>* keys) {
  // Null and empty lists differ: null gives no mask and every row passes, while an empty list
  // gives a mask of zeros and no row does. Keys that match no class in the rows are ignored.
  if (!keys) return std::nullopt;
  std::vector<char> mask(rows.classes.size(), 0);
  for (const std::string& k : *keys)
    for (size_t i = 0; i < rows.classes.size(); ++i)
      if (rows.classes[i] == k) mask[i] = 1;
  return mask;
}

bool row_allowed(const std::optional<std::vector<char>>& mask, const InstrumentRow& r) {
  return !mask || (r.class_index < mask->size() && (*mask)[r.class_index]);
}

bool contains_fut(std::string_view c) { return c.find("FUT") != std::string_view::npos; }

int compare_optional(const std::optional<double>& a, const std::optional<double>& b) {
  // 0 equal, -1 a first regardless of direction (missing goes last), -2/2: values differ.
  if (a && b) return *a < *b ? -2 : (*a > *b ? 2 : 0);
  if (a) return -1;
  if (b) return 1;
  return 0;
}

}  // namespace

std::string instrument_picker_target_text(const InstrumentPickerTarget& t) {
  // A kind whose table row has dialog set falls through to its number. fmt prints the uint8_t as
  // an integer, not as a character.
  if (t.kind == InstrumentPickerTarget::Kind::Panel) return fmt::format("Panel({})", t.panel_id);
  if (const auto& row = settings::panel_kind_row(static_cast<PanelKind>(t.new_kind)); !row.dialog)
    return fmt::format("New({})", row.log_name);
  return fmt::format("New({})", t.new_kind);
}

// Pure ASCII text is converted in place without ICU; a single byte of 0x80 or above sends the
// whole text through ICU. The result can be longer than the input there, as "ß" becomes "SS".
std::string unicode_upper(std::string_view text) {
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  std::string out;
  if (ascii) {
    out.assign(text);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language. Turkish rules would turn
  // "i" into a dotted capital, which would disagree with the ASCII branch above.
  u.toUpper(icu::Locale::getRoot());
  u.toUTF8String(out);
  return out;
}

bool class_is_stock_like(std::string_view c) {
  return (c.size() >= 2 && c.substr(0, 2) == "TQ") || c.find("SPOT") != std::string_view::npos || c == "STOCK";
}

// Stocks and Futures do not exclude each other: a class holding both "SPOT" and "FUT" matches
// both. Other needs the exact class text.
bool instrument_filter_matches(const InstrumentFilter& f, std::string_view c) {
  switch (f.kind) {
    case InstrumentFilter::Kind::All: return true;
    case InstrumentFilter::Kind::Stocks: return class_is_stock_like(c);
    case InstrumentFilter::Kind::Futures: return contains_fut(c);
    case InstrumentFilter::Kind::Other: return c == f.class_text;
  }
  return false;
}

PickerRows instrument_picker_build_rows(const core::InstrumentRowsTable& table,
                                        const core::InstrumentExpiries& expiries) {
  PickerRows out;
  out.rows.reserve(table.catalog.size());
  for (const core::CatalogEntry& e : table.catalog) {
    InstrumentRow r;
    r.price = e.values[0];
    r.change_pct = e.values[1];
    r.volume = e.values[2];
    r.volatility = e.values[3];
    if (auto it = expiries.expiries.find(e.symbol); it != expiries.expiries.end()) r.expiry = it->second;
    r.symbol = e.symbol;
    r.class_ = e.class_code;
    r.name = e.display_name;
    r.symbol_upper = unicode_upper(r.symbol);
    r.class_upper = unicode_upper(r.class_);
    if (r.name) r.name_upper = unicode_upper(*r.name);
    // For a new class the search ends at end(), so the index equals the current size, which is the
    // slot push_back then fills: with two classes known, the third gets 2. The index must be taken
    // before push_back, which may invalidate the iterator.
    auto found = std::find(out.classes.begin(), out.classes.end(), r.class_);
    r.class_index = static_cast<uint32_t>(found - out.classes.begin());
    if (found == out.classes.end()) out.classes.push_back(r.class_);
    out.rows.push_back(std::move(r));
  }
  return out;
}

PickerRows instrument_picker_collect_rows(const core::SharedInstrumentRows& rows,
                                          const core::SharedInstrumentExpiries& expiries) {
  if (!rows || !expiries) return {};
  std::optional<core::InstrumentRowsTable> table;
  {
    // Each guard ends with its block, so the two read locks are not held together and the rows are
    // built with no lock held. The copies may therefore come from slightly different moments, and
    // a symbol without an expiry entry just keeps an empty expiry.
    auto guard = rows->read();
    if (guard.poisoned()) return {};
    table = guard.get();
  }
  std::optional<core::InstrumentExpiries> exp;
  {
    auto guard = expiries->read();
    if (guard.poisoned()) return {};
    exp = guard.get();
  }
  return instrument_picker_build_rows(*table, *exp);
}

std::optional<settings::AccountRef> active_connection_first_account(const settings::ConnectionsSettings& c) {
  // This also covers an empty list, where even index 0 is out of range.
  if (c.active >= c.items.size()) return std::nullopt;
  const settings::ConnectionSettings& conn = c.items[c.active];
  if (conn.accounts.empty()) return std::nullopt;
  return settings::AccountRef{conn.id, conn.accounts.front().id};
}

std::optional<settings::AccountRef> account_ref_validate(const settings::ConnectionsSettings& c,
                                                         const std::optional<settings::AccountRef>& ref) {
  if (!ref || !settings::find_account(c, *ref)) return std::nullopt;
  return ref;
}

std::optional<settings::AccountRef> instrument_picker_source_connection(
    const settings::ConnectionsSettings& c, bool create, bool panel_found,
    const std::optional<settings::AccountRef>& panel_account) {
  const auto active = active_connection_first_account(c);
  // Create mode is decided first, so panel_found and panel_account have no effect on it. A panel
  // that was not found gets no source at all, even when the active connection has an account.
  if (create) return active;
  if (!panel_found) return std::nullopt;
  if (auto own = account_ref_validate(c, panel_account)) return own;
  return active;
}

// The pairs point into items, so they hold only while that vector lives and is not changed. A
// connection without accounts yields no pair.
std::vector<ConnectionAccountPair> connection_account_pairs(const std::vector<settings::ConnectionSettings>& items,
                                                            const std::optional<settings::AccountRef>& chosen) {
  std::vector<ConnectionAccountPair> out;
  for (const settings::ConnectionSettings& conn : items) {
    // Only the connection id is compared, so every account of the chosen demo connection is
    // listed, not just the chosen one.
    if (conn.kind == settings::ConnectionKind::Demo && !(chosen && chosen->connection == conn.id)) continue;
    for (const settings::Account& a : conn.accounts) out.push_back({&conn, &a});
  }
  return out;
}

std::string connection_label(const settings::ConnectionSettings& c) {
  switch (c.kind) {
    case settings::ConnectionKind::Quik: return c.addr;
    case settings::ConnectionKind::Binance:
      return c.market == settings::ConnectionMarket::Futures ? "Фьючерсы USDT-M" : "Спот";
    case settings::ConnectionKind::Demo: {
      const std::string currency = c.accounts.empty() ? std::string() : c.accounts.front().currency;
      return texts::format_money_usd(c.demo_balance, currency);
    }
  }
  return {};
}

std::vector<PickerSourceRow> instrument_picker_source_rows(const core::InstrumentRowsTable& table,
                                                           const settings::ConnectionsSettings& c,
                                                           const std::optional<settings::AccountRef>& chosen) {
  std::vector<PickerSourceRow> out;
  for (const ConnectionAccountPair& p : connection_account_pairs(c.items, chosen)) {
    PickerSourceRow row;
    row.connection_name = p.connection->name;
    row.account_name = p.account->name;
    row.venue_label = connection_label(*p.connection);
    row.id = settings::AccountRef{p.connection->id, p.account->id};
    // The keys depend on the connection and not on the account, so two accounts of one connection
    // get equal lists.
    switch (p.connection->kind) {
      case settings::ConnectionKind::Quik:
        row.keys = core::instrument_catalog_symbols_of(table, core::MarketSource::Quik);
        break;
      case settings::ConnectionKind::Binance:
        row.keys = core::instrument_catalog_symbols_of(table, p.connection->market == settings::ConnectionMarket::Futures
                                                                  ? core::MarketSource::BinanceFutures
                                                                  : core::MarketSource::BinanceSpot);
        break;
      case settings::ConnectionKind::Demo: row.keys = table.classes; break;
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<InstrumentFilter> instrument_picker_filter_tabs(const PickerRows& rows,
                                                            const std::vector<std::string>* keys) {
  // The tabs depend on the rows and the source keys, not on the search text. For rows whose
  // classes appear as TQBR, CETS, SPBFUT, TQTF the result is All, Stocks, Futures, CETS.
  const auto mask = key_mask(rows, keys);
  // Decided per distinct class, in order of first appearance among the considered rows.
  std::vector<char> seen(rows.classes.size(), 0);
  std::vector<uint32_t> order;
  for (const InstrumentRow& r : rows.rows) {
    if (!row_allowed(mask, r) || seen[r.class_index]) continue;
    seen[r.class_index] = 1;
    order.push_back(r.class_index);
  }
  bool stocks = false, futures = false;
  std::vector<InstrumentFilter> others;
  for (uint32_t ci : order) {
    const std::string& c = rows.classes[ci];
    // A class can set both flags and then calls for both tabs; it gets a tab of its own only when
    // it sets neither.
    const bool s = class_is_stock_like(c), f = contains_fut(c);
    stocks |= s;
    futures |= f;
    if (!s && !f) others.push_back({InstrumentFilter::Kind::Other, c});
  }
  std::vector<InstrumentFilter> out{{InstrumentFilter::Kind::All, {}}};
  if (stocks) out.push_back({InstrumentFilter::Kind::Stocks, {}});
  if (futures) out.push_back({InstrumentFilter::Kind::Futures, {}});
  out.insert(out.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
  return out;
}

bool instrument_row_less(const PickerRows& rows, bool ascending, PickerColumn column, uint32_t i, uint32_t j) {
  const InstrumentRow& a = rows.rows[i];
  const InstrumentRow& b = rows.rows[j];
  int c = 0;  // as compare_optional
  // Upper-cased texts are compared byte by byte, which for UTF-8 is code point order and not a
  // language's alphabetical order.
  auto texts = [](std::string_view x, std::string_view y) { return x < y ? -2 : (y < x ? 2 : 0); };
  switch (column) {
    case PickerColumn::Ticker: c = texts(a.symbol_upper, b.symbol_upper); break;
    case PickerColumn::Class: c = texts(a.class_upper, b.class_upper); break;
    case PickerColumn::Name:
      if (a.name_upper && b.name_upper) c = texts(*a.name_upper, *b.name_upper);
      else if (a.name_upper) c = -1;
      else if (b.name_upper) c = 1;
      break;
    case PickerColumn::Price: c = compare_optional(known(a.price), known(b.price)); break;
    case PickerColumn::ChangePct: c = compare_optional(known(a.change_pct), known(b.change_pct)); break;
    case PickerColumn::Volume: c = compare_optional(known(a.volume), known(b.volume)); break;
    case PickerColumn::Volatility: c = compare_optional(known(a.volatility), known(b.volatility)); break;
    case PickerColumn::Expiry:
      if (a.expiry && b.expiry) c = *a.expiry < *b.expiry ? -2 : (*a.expiry > *b.expiry ? 2 : 0);
      else if (a.expiry) c = -1;
      else if (b.expiry) c = 1;
      break;
  }
  // A missing value is settled before the direction is looked at. Volumes 5, none, 9 thus sort as
  // 5, 9, none ascending and 9, 5, none descending.
  if (c == -1) return true;
  if (c == 1) return false;
  if (c == -2) return ascending;
  if (c == 2) return !ascending;
  // Ties go by ticker, ascending whatever the chosen direction. Rows equal in that too keep their
  // table order, because the caller sorts stably.
  return a.symbol_upper < b.symbol_upper;
}

std::vector<uint32_t> instrument_picker_visible_rows(const PickerRows& rows, std::string_view search,
                                                     const InstrumentFilter& filter, bool ascending,
                                                     PickerColumn column, const std::vector<std::string>* keys) {
  // The query gets the same upper-casing as the rows, which makes the search ignore case. Text
  // that is not valid UTF-8 is searched for untrimmed.
  const std::string query = unicode_upper(utf8::is_valid(search) ? utf8::trim(search) : search);
  const auto mask = key_mask(rows, keys);
  // The filter decided once per class.
  std::vector<char> class_ok(rows.classes.size());
  for (size_t i = 0; i < rows.classes.size(); ++i) class_ok[i] = instrument_filter_matches(filter, rows.classes[i]);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < rows.rows.size(); ++i) {
    const InstrumentRow& r = rows.rows[i];
    // The index is used unchecked on class_ok, so every row's class_index must lie within
    // rows.classes, as instrument_picker_build_rows ensures.
    if (!row_allowed(mask, r) || !class_ok[r.class_index]) continue;
    // An empty query keeps every row. Otherwise a match anywhere in the symbol or the name is
    // enough, and a row without a name can match by symbol only.
    if (!query.empty() && r.symbol_upper.find(query) == std::string::npos &&
        !(r.name_upper && r.name_upper->find(query) != std::string::npos))
      continue;
    out.push_back(i);
  }
  if (out.size() > 1)
    std::stable_sort(out.begin(), out.end(),
                     [&](uint32_t a, uint32_t b) { return instrument_row_less(rows, ascending, column, a, b); });
  return out;
}

namespace {
// The state's source keys: those of the source row with the chosen id; none when no source is
// chosen or no row carries it.
const std::vector<std::string>* instrument_picker_source_keys(const InstrumentPickerState& s) {
  // Null tells the callers to apply no class limit, which is not the same as a source whose key
  // list is empty.
  if (!s.source) return nullptr;
  for (const PickerSourceRow& r : s.sources)
    if (r.id == *s.source) return &r.keys;
  return nullptr;
}

// Brings the memo up to date with the state; true when the visible list was recomputed.
void memo_refresh(const InstrumentPickerState& s) {
  // The memo is mutable, so readers holding a const state can still bring it up to date.
  PickerListMemo& m = s.memo;
  const std::vector<std::string>* keys = instrument_picker_source_keys(s);
  // Keys are compared by content, since a refresh replaces the source rows and with them the
  // address of the list.
  const bool same_keys = (keys != nullptr) == m.has_keys && (!keys || *keys == m.keys);
  // The revision stands in for comparing the rows themselves. Code that edits rows in place
  // without raising it would go on getting the old list.
  const bool same_rows = m.valid && m.revision == s.rows.revision && same_keys;
  // Tabs are dropped only for new rows or keys; a change of search, filter or sort leaves them
  // valid.
  if (!same_rows) m.tabs_valid = false;
  if (same_rows && m.search == s.search.text && m.filter == s.filter && m.ascending == s.ascending &&
      m.column == s.sort_column)
    return;
  m.visible = instrument_picker_visible_rows(s.rows, s.search.text, s.filter, s.ascending, s.sort_column, keys);
  m.valid = true;
  m.revision = s.rows.revision;
  m.search = s.search.text;
  m.filter = s.filter;
  m.ascending = s.ascending;
  m.column = s.sort_column;
  m.has_keys = keys != nullptr;
  if (keys) m.keys = *keys;
  else m.keys.clear();
}

}  // namespace

// The reference points into the memo, and its contents change with the next call after a state
// change, so it should not be kept across one.
const std::vector<uint32_t>& instrument_picker_refilter(const InstrumentPickerState& s) {
  memo_refresh(s);
  return s.memo.visible;
}

const std::vector<InstrumentFilter>& instrument_picker_tabs(const InstrumentPickerState& s) {
  // This has to come first, as it is what clears tabs_valid when the rows or keys have changed.
  // The tabs are then built only when asked for.
  memo_refresh(s);
  if (!s.memo.tabs_valid) {
    s.memo.tabs = instrument_picker_filter_tabs(s.rows, instrument_picker_source_keys(s));
    s.memo.tabs_valid = true;
  }
  return s.memo.tabs;
}

// A symbol that no row carries leaves the current selection alone. Source, filter and search are
// not consulted, so the selected row may be out of view.
void instrument_picker_preselect(InstrumentPickerState& s, std::string_view symbol) {
  for (const InstrumentRow& r : s.rows.rows)
    if (r.symbol == symbol) {
      s.selected = std::string(symbol);
      return;
    }
}

void instrument_picker_move_selection(InstrumentPickerState& s, int64_t step) {
  const std::vector<uint32_t>& visible = instrument_picker_refilter(s);
  if (visible.empty()) return;
  const auto n = static_cast<int64_t>(visible.size());
  std::optional<int64_t> pos;
  if (s.selected)
    for (int64_t p = 0; p < n; ++p)
      if (s.rows.rows[visible[static_cast<size_t>(p)]].symbol == *s.selected) {
        pos = p;
        break;
      }
  int64_t next;
  if (pos) {
    // Saturating: a huge step still lands on an end.
    const int64_t room_up = n - 1 - *pos;
    // The step is compared with the room left before it is added, so the sum cannot overflow. With
    // 10 rows and position 3, a step of 100 gives 9, -5 gives 0 and 2 gives 5.
    next = step > room_up ? n - 1 : (step < -*pos ? 0 : *pos + step);
  } else {
    // With nothing selected, or the selected symbol not in the visible list, a negative step
    // starts from the last row and any other from the first.
    next = step < 0 ? n - 1 : 0;
  }
  s.selected = s.rows.rows[visible[static_cast<size_t>(next)]].symbol;
  s.first_row = static_cast<uint64_t>(next);
}

// The index counts positions in the visible list, not in the rows. One past the end leaves the
// selection as it was.
void instrument_picker_select_row(InstrumentPickerState& s, uint64_t index) {
  const std::vector<uint32_t>& visible = instrument_picker_refilter(s);
  if (index < visible.size()) s.selected = s.rows.rows[visible[index]].symbol;
}

// Only the source's classes can drop a selection that still has a row; one hidden by the search or
// a tab stays.
void instrument_picker_check_selection(InstrumentPickerState& s) {
  if (!s.selected) return;
  const std::vector<std::string>* keys = instrument_picker_source_keys(s);
  bool stays = false;
  for (const InstrumentRow& r : s.rows.rows) {
    // The scan goes on past a row of a class the source lacks, because the same symbol may appear
    // again under another class.
    if (r.symbol != *s.selected) continue;
    if (!keys || std::find(keys->begin(), keys->end(), r.class_) != keys->end()) {
      stays = true;
      break;
    }
  }
  if (!stays) s.selected.reset();
}

void instrument_picker_refresh(InstrumentPickerState& s, PickerRows rows, std::vector<PickerSourceRow> sources) {
  // Taken before the old rows are overwritten. Freshly built rows carry revision 0, which a memo
  // might already hold; with the state at 4 the new rows get 5, so the memo cannot mistake them
  // for the old ones.
  const uint64_t revision = std::max(s.rows.revision, rows.revision) + 1;
  s.rows = std::move(rows);
  s.rows.revision = revision;
  s.sources = std::move(sources);
  bool kept = false;
  if (s.source)
    for (const PickerSourceRow& r : s.sources)
      if (r.id == *s.source) kept = true;
  // When the chosen source is gone the first one takes over, and the filter and scroll position
  // start afresh because they belonged to the old list. Search text and sort order stay.
  if (!kept) {
    s.source = s.sources.empty() ? std::nullopt : std::optional<settings::AccountRef>(s.sources.front().id);
    s.filter = InstrumentFilter{};
    s.first_row = 0;
  }
  // Runs once the source is settled, since it judges the selection by that source's keys.
  instrument_picker_check_selection(s);
  const std::vector<uint32_t>& visible = instrument_picker_refilter(s);
  // The empty case is handled apart because size() - 1 would wrap around.
  if (visible.empty()) s.first_row = 0;
  else if (s.first_row >= visible.size()) s.first_row = visible.size() - 1;
}

void instrument_picker_backspace(InstrumentPickerState& s) {
  // The text is moved into a temporary field and moved back after the edit, so the state's own
  // text is not usable in between.
  texts::TextField f{std::move(s.search.text), s.search.limit, true, false, s.search.selected};
  (void)texts::text_field_backspace(f);
  s.search.text = std::move(f.text);
  s.search.selected = false;
  // The list returns to its top even when there was nothing to delete, as the call's result is
  // ignored.
  s.first_row = 0;
}

}  // namespace korvid::ui::model

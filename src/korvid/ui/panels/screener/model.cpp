#include "korvid/ui/panels/screener/model.h"

#include <algorithm>

#include "korvid/settings/app_sections.h"
#include "korvid/ui/kit/steps.h"
#include "korvid/ui/model/instrument_picker.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::screener {

namespace {

bool ascii_only(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

int bytes_cmp(std::string_view a, std::string_view b) { return a.compare(b) < 0 ? -1 : a == b ? 0 : 1; }

std::string favourite_key(uint8_t source, std::string_view symbol) {
  std::string k(source_key(source));
  k += '/';
  k += symbol;
  return k;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The full upper case; ASCII (nearly every symbol) without the Unicode tables. Reuses `out`.
void upper_into(std::string& out, std::string_view s) {
  if (!ascii_only(s)) {
    out = model::unicode_upper(s);
    return;
  }
  out.assign(s);
  for (char& c : out) c = ascii_upper(c);
}

// An entry's texts upper-cased again only when they changed since the last look.
void refresh_upper(ScreenerUpperTexts::Entry& t, std::string_view symbol, const std::optional<std::string>& name) {
  if (t.symbol != symbol) {
    t.symbol.assign(symbol);
    upper_into(t.upper, symbol);
  }
  if (t.name != name) {
    t.name = name;
    if (name) upper_into(t.name_upper, *name);
    else t.name_upper.clear();
  }
}

// The query in the upper-cased symbol, else in the upper-cased text.
bool matches(std::string_view query, const ScreenerUpperTexts::Entry& t) {
  return query.empty() || t.upper.find(query) != std::string::npos ||
         (t.name && t.name_upper.find(query) != std::string::npos);
}

// The catalogue source a section lists (255: none, the favourites are not by source).
uint8_t section_source(ScreenerSection section) {
  return section == ScreenerSection::Futures ? 1 : section == ScreenerSection::Spot ? 2 : 255;
}

// An insertion sort of `order` giving up after `budget` shifts (the order then still a
// permutation): rows kept from the last frame are nearly in order, a few moved by a row update.
template <class Less>
bool insertion_sort_within(std::vector<uint32_t>& order, Less less, size_t budget) {
  for (size_t i = 1; i < order.size(); ++i) {
    const uint32_t x = order[i];
    size_t j = i;
    for (; j > 0 && less(x, order[j - 1]); --j) {
      if (budget-- == 0) {
        order[j] = x;
        return false;
      }
      order[j] = order[j - 1];
    }
    order[j] = x;
  }
  return true;
}

template <class Less>
void sort_order(std::vector<uint32_t>& order, Less less) {
  if (!insertion_sort_within(order, less, 2 * order.size())) std::stable_sort(order.begin(), order.end(), less);
}

}  // namespace

std::string_view section_label(ScreenerSection s) {
  switch (s) {
    case ScreenerSection::Futures: return "Фьючерсы";
    case ScreenerSection::Spot: return "Спот";
    case ScreenerSection::Moex: return "MOEX";
    case ScreenerSection::Favorites: return "Избранное";
  }
  return "";
}

std::string_view section_entry(ScreenerSection s) {
  switch (s) {
    case ScreenerSection::Futures: return "Binance · Фьючерсы";
    case ScreenerSection::Spot: return "Binance · Спот";
    case ScreenerSection::Moex: return "MOEX · Московская биржа";
    case ScreenerSection::Favorites: return "Избранное";
  }
  return "";
}

std::string_view section_name(ScreenerSection s) {
  switch (s) {
    case ScreenerSection::Futures: return "Futures";
    case ScreenerSection::Spot: return "Spot";
    case ScreenerSection::Moex: return "Moex";
    case ScreenerSection::Favorites: return "Favorites";
  }
  return "";
}

std::string_view column_title(ScreenerColumn c) {
  static constexpr std::string_view kTitles[kScreenerColumns] = {"Тикер", "Цена", "% изм.", "Объём", "Биржа"};
  const auto i = static_cast<size_t>(c);
  return i < kScreenerColumns ? kTitles[i] : "";
}

std::string_view source_key(uint8_t source) {
  return source == 0 ? "quik" : source == 1 ? "binance:futures" : source == 2 ? "binance:spot" : "";
}

std::string_view source_name(uint8_t source) {
  return source == 0 ? "Quik" : source == 1 ? "BinanceFutures" : source == 2 ? "BinanceSpot" : "";
}

std::vector<std::pair<uint8_t, std::string>> favourite_pairs(const std::vector<std::string>& favorites) {
  std::vector<std::pair<uint8_t, std::string>> out;
  out.reserve(favorites.size());
  for (const auto& f : favorites)
    if (auto k = settings::parse_favorite_key(f)) out.emplace_back(k->source, std::move(k->symbol));
  return out;
}

std::string screener_query(std::string_view search) {
  if (!utf8::is_valid(search)) return model::unicode_upper(search);
  return model::unicode_upper(utf8::trim(search));
}

std::vector<ScreenerRow> screener_rows_by_market(const core::InstrumentRowsTable& table,
                                                 const std::vector<std::string>& favorites,
                                                 ScreenerSection section, std::string_view search,
                                                 ScreenerUpperTexts* upper) {
  std::vector<ScreenerRow> rows;
  const std::string query = screener_query(search);
  const auto keys = favourite_pairs(favorites);
  ScreenerUpperTexts::Entry one;  // without kept texts: each entry's in turn
  if (section == ScreenerSection::Favorites) {
    auto pos = favorites.begin();
    while (auto f = kit::favourite_rows_next(pos, favorites.end(), table.catalog, keys)) {
      refresh_upper(one, f->cells.symbol, f->text);
      if (!matches(query, one)) continue;
      rows.push_back(ScreenerRow{std::move(f->cells), f->flag, one.upper, 0});
    }
    return rows;
  }
  const uint8_t want = section_source(section);
  if (want == 255) return rows;
  if (upper) upper->entries.resize(table.catalog.size());
  // Searched first, built only when kept: a frame lists thousands of rows.
  std::vector<uint32_t> kept;
  kept.reserve(table.catalog.size());
  for (uint32_t i = 0; i < table.catalog.size(); ++i) {
    const core::CatalogEntry& e = table.catalog[i];
    if (upper) upper->entries[i].source = static_cast<uint8_t>(e.source);
    if (static_cast<uint8_t>(e.source) != want) continue;
    ScreenerUpperTexts::Entry& t = upper ? upper->entries[i] : one;
    refresh_upper(t, e.symbol, e.display_name);
    if (matches(query, t)) kept.push_back(i);
  }
  rows.reserve(kept.size());
  for (uint32_t i : kept) {
    const core::CatalogEntry& e = table.catalog[i];
    ScreenerRow& r = rows.emplace_back();
    r.cells.symbol = e.symbol;
    r.cells.market = want;
    r.cells.price = e.values[0];
    r.cells.change_pct = e.values[1];
    r.cells.volume = e.values[2];
    if (upper) r.upper = upper->entries[i].upper;
    else upper_into(r.upper, e.symbol);
    r.favorite = kit::screener_key_present(keys, want, e.symbol);
    r.entry = i;
  }
  return rows;
}

bool screener_rows_refresh(std::vector<ScreenerRow>& rows, const ScreenerUpperTexts& upper,
                           const core::InstrumentRowsTable& table, ScreenerSection section, bool ascending,
                           ScreenerColumn column) {
  const uint8_t want = section_source(section);
  const auto& catalog = table.catalog;
  if (want == 255 || upper.entries.size() != catalog.size()) return false;
  // The same entries in the section with the same texts: the same rows match the same search.
  for (size_t i = 0; i < catalog.size(); ++i) {
    const core::CatalogEntry& e = catalog[i];
    const ScreenerUpperTexts::Entry& t = upper.entries[i];
    const bool listed = static_cast<uint8_t>(e.source) == want;
    if (listed != (t.source == want)) return false;
    if (listed && (t.symbol != e.symbol || t.name != e.display_name)) return false;
  }
  for (ScreenerRow& r : rows) {
    const core::CatalogEntry& e = catalog[r.entry];
    r.cells.price = e.values[0];
    r.cells.change_pct = e.values[1];
    r.cells.volume = e.values[2];
  }
  screener_sort(rows, ascending, column);
  return true;
}

bool screener_row_cmp(bool ascending, ScreenerColumn column, const ScreenerRow& a, const ScreenerRow& b) {
  const auto tie = [&] {
    if (a.upper != b.upper) return a.upper < b.upper;
    if (a.source() != b.source()) return source_key(a.source()) < source_key(b.source());
    return a.entry < b.entry;
  };
  const auto number = [](const ScreenerRow& r, ScreenerColumn c) -> std::optional<double> {
    const auto v = c == ScreenerColumn::Price ? r.cells.price : c == ScreenerColumn::ChangePct ? r.cells.change_pct
                                                                                              : r.cells.volume;
    return v && *v == *v ? v : std::nullopt;  // NaN sorts as absent
  };
  switch (column) {
    case ScreenerColumn::Price:
    case ScreenerColumn::ChangePct:
    case ScreenerColumn::Volume: {
      const auto x = number(a, column), y = number(b, column);
      if (x && !y) return true;
      if (!x && y) return false;
      if (x && y && *x != *y) return ascending ? *x < *y : *x > *y;
      return tie();
    }
    case ScreenerColumn::Venue: {
      const int c = bytes_cmp(texts::screener_cell_text(4, a.cells), texts::screener_cell_text(4, b.cells));
      if (c != 0) return ascending ? c < 0 : c > 0;
      return tie();
    }
    case ScreenerColumn::Ticker: {
      const bool xa = ascii_only(a.symbol()), ya = ascii_only(b.symbol());
      if (xa != ya) return xa;
      const int c = bytes_cmp(a.upper, b.upper);
      if (c != 0) return ascending ? c < 0 : c > 0;
      return tie();
    }
  }
  return false;
}

void screener_sort(std::vector<ScreenerRow>& rows, bool ascending, ScreenerColumn column) {
  // Positions sorted, then the rows moved once: a row is too large to shuffle through a sort.
  std::vector<uint32_t> order(rows.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  if (column == ScreenerColumn::Price || column == ScreenerColumn::ChangePct || column == ScreenerColumn::Volume) {
    // The numbers read once into a packed array; rows are touched only on ties (the same order
    // as `screener_row_cmp`).
    std::vector<double> key(rows.size());
    std::vector<uint8_t> has(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& c = rows[i].cells;
      const auto v = column == ScreenerColumn::Price ? c.price : column == ScreenerColumn::ChangePct ? c.change_pct : c.volume;
      has[i] = v && *v == *v;
      key[i] = has[i] ? *v : 0;
    }
    sort_order(order, [&](uint32_t a, uint32_t b) {
      if (has[a] != has[b]) return has[a] > has[b];
      if (has[a] && key[a] != key[b]) return ascending ? key[a] < key[b] : key[a] > key[b];
      return screener_row_cmp(ascending, column, rows[a], rows[b]);
    });
  } else {
    sort_order(order, [&](uint32_t a, uint32_t b) { return screener_row_cmp(ascending, column, rows[a], rows[b]); });
  }
  bool moved = false;
  for (uint32_t i = 0; i < order.size() && !moved; ++i) moved = order[i] != i;
  if (!moved) return;
  std::vector<ScreenerRow> sorted;
  sorted.reserve(rows.size());
  for (uint32_t i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

void screener_key_toggle(std::vector<std::string>& favorites, uint8_t source, std::string_view symbol) {
  const std::string key = favourite_key(source, symbol);
  auto it = std::find(favorites.begin(), favorites.end(), key);
  if (it != favorites.end()) favorites.erase(it);
  else favorites.push_back(key);
}

void screener_move_selection(ScreenerState& s, const std::vector<ScreenerRow>& rows, int64_t delta, size_t page) {
  if (rows.empty()) {
    s.selection.reset();
    return;
  }
  const auto n = static_cast<int64_t>(rows.size());
  std::optional<int64_t> at;
  if (s.selection)
    for (int64_t i = 0; i < n; ++i)
      if (rows[i].source() == s.selection->source && rows[i].symbol() == s.selection->symbol) {
        at = i;
        break;
      }
  const int64_t target = !at ? (delta < 0 ? n - 1 : 0) : delta < 0 ? std::max<int64_t>(*at + delta, 0)
                                                                   : std::min<int64_t>(*at + delta, n - 1);
  s.selection = ScreenerSelection{rows[target].symbol(), rows[target].source()};
  const auto p = static_cast<int64_t>(std::max<size_t>(page, 1));
  const auto first = static_cast<int64_t>(s.first_row);
  if (target < first) s.first_row = static_cast<size_t>(target);
  else if (target >= first + p) s.first_row = static_cast<size_t>(target - p + 1);
}

namespace {
void search_reset(ScreenerState& s) {
  s.first_row = 0;
  s.selection.reset();
}
}  // namespace

void screener_search_clear(ScreenerState& s) {
  s.search.clear();
  s.search_selected = false;
  search_reset(s);
}

void screener_search_backspace(ScreenerState& s) {
  texts::TextField f{std::move(s.search), 32, true, false, s.search_selected};
  (void)texts::text_field_backspace(f);
  s.search = std::move(f.text);
  s.search_selected = false;
  search_reset(s);
}

void screener_search_push_char(ScreenerState& s, uint32_t ch) {
  texts::TextField f{std::move(s.search), 32, true, false, s.search_selected};
  const bool took = texts::text_field_push_char(f, static_cast<char32_t>(ch)) == texts::FieldRefusal::None;
  s.search = std::move(f.text);
  s.search_selected = f.selected;
  if (took) search_reset(s);
}

void screener_sort_press(ScreenerState& s, ScreenerColumn c) {
  if (s.sort == c) s.ascending = !s.ascending;
  else {
    s.ascending = c == ScreenerColumn::Ticker || c == ScreenerColumn::Venue;
    s.sort = c;
  }
  s.first_row = 0;
}

void screener_choose_section(ScreenerState& s, ScreenerSection section) {
  s.list_open = false;
  if (s.section == section) return;
  s.section = section;
  search_reset(s);
}

}  // namespace korvid::ui::panels::screener

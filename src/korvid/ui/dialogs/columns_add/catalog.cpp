/*
 * Holds three fixed tables of what can be added and wraps each in an AddCatalog, so the dialog can
 * list, describe and append entries without knowing which settings list is behind them. The id
 * ties the steps together: items() hands it out, and describe() and add() turn it back into a
 * table entry. add() writes straight into the caller's vectors and does not look for an existing
 * entry of the same kind, so adding twice gives two. The catalogues hold no state of their own.
 */
#include "korvid/ui/dialogs/columns_add/catalog.h"

#include <array>

#include "korvid/settings/enums.h"

namespace korvid::ui::dialogs::columns_add {
namespace {

using settings::DomColumnKind;
using settings::IndicatorKind;
using settings::TapeColumnKind;

// One addable column: kind and width are copied into the new settings record, while title and help
// are only for display.
template <class K>
struct Entry {
  std::string_view id, title;
  K kind;
  float width;
  std::string_view help;
};
using DomEntry = Entry<DomColumnKind>;
using TapeEntry = Entry<TapeColumnKind>;

// describe() falls back to index 2, so price has to stay third if entries are moved. Each id must
// be one that dom_column_kind_from_str turns into the kind beside it, because lookups go by kind
// and not by id.
constexpr std::array<DomEntry, 12> kDom = {{
    {"volume_session", "Volume Session", DomColumnKind::VolumeSession, 80,
     "Объём сделок на уровне за период (сессия, 30s, 1m, 5m, 15m, 30m, 1h). Период настраивается в настройках колонки."},
    {"delta", "Delta", DomColumnKind::Delta, 60,
     "Разница между покупками и продажами на уровне. Зелёный — покупатели активнее, красный — продавцы."},
    {"price", "Price", DomColumnKind::Price, 80,
     "Ценовая шкала. Показывает цену уровня, цвет — относительно середины спреда."},
    {"bid", "Bid", DomColumnKind::Bid, 60,
     "Объём лимитных заявок на покупку (биды). Показывается только в live-зоне стакана."},
    {"book_qty", "Book Qty", DomColumnKind::BookQty, 60,
     "Вся стоящая в книге ликвидность уровня: сумма бидов и асков. Зелёный — биды сильнее, красный — аски."},
    {"ask", "Ask", DomColumnKind::Ask, 60,
     "Объём лимитных заявок на продажу (аски). Показывается только в live-зоне стакана."},
    {"trades_bid", "Trades Bid", DomColumnKind::TradesBid, 80,
     "Объём и/или количество сделок по биду (агрессор продавал)."},
    {"trades_ask", "Trades Ask", DomColumnKind::TradesAsk, 80,
     "Объём и/или количество сделок по аску (агрессор покупал)."},
    {"trades", "Trades", DomColumnKind::Trades, 80,
     "Универсальная колонка сделок. Тип данных выбирается: Volume, Purchases, Sales, Count, Delta."},
    {"pnl", "PnL", DomColumnKind::Pnl, 80, "Нереализованный PnL по текущей позиции, пересчитанный на цену уровня."},
    {"note", "Note", DomColumnKind::Note, 150, "Текстовая заметка, привязанная к уровню цены. Вводится вручную."},
    {"marked", "Marked", DomColumnKind::Marked, 20, "Метка уровня. Отображается символом ●."},
}};

// Ids are matched by plain string comparison here, with no settings parser in between. Index 0
// supplies the help that describe() falls back to.
constexpr std::array<TapeEntry, 4> kTape = {{
    {"time", "Time", TapeColumnKind::Time, 90,
     "Время сделки. Опционально — с миллисекундами (галочка в специфичных настройках)."},
    {"price", "Price", TapeColumnKind::Price, 70,
     "Цена сделки. Цвет — по стороне: зелёный (покупатель), красный (продавец)."},
    {"qty", "Qty", TapeColumnKind::Qty, 50, "Объём сделки (или агрегированный объём, если включена агрегация)."},
    {"count", "Count", TapeColumnKind::Count, 40, "Количество сделок в агрегированной строке."},
}};

// There is no kind field, since the position in the table gives it. A new kind needs its entry at
// the index equal to its enum value, or describe() shows another indicator's text.
struct IndicatorEntry {
  std::string_view id, title;
  std::string_view help;
};
// Indexed by IndicatorKind.
constexpr std::array<IndicatorEntry, 12> kIndicators = {{
    {"sma", "Скользящая средняя (SMA)",
     "Средняя цена закрытия за N баров. Классическая линия тренда: чем больше период, тем глаже; запаздывает на половину "
     "периода."},
    {"ema", "Экспоненциальная (EMA)",
     "Средняя с экспоненциальными весами: новые бары весят больше старых. Реагирует быстрее SMA при том же периоде; база "
     "для MACD."},
    {"wma", "Взвешенная (WMA)", "Средняя с линейными весами 1…n: самый новый бар весит n. По гладкости между SMA и EMA."},
    {"vwap", "VWAP (по сессии)",
     "Средняя цена, взвешенная по объёму, от начала сессии. Уровень средней цены дня, сброс за сутки."},
    {"bollinger", "Полосы Боллинджера",
     "SMA(N) ± k·σ: три линии. Полосы расширяются на волатильности; отбой от полосы — типичный вход, пробой — импульс."},
    {"donchian", "Каналы Дончиана",
     "Максимум и минимум за окно N: канал пробоя. Цена на верхней границе — новый экстремум окна."},
    {"rsi", "RSI (индекс силы)",
     "Индекс относительной силы 0…100 по Уайлдеру. Выше 70 — перекупленность, ниже 30 — перепроданность."},
    {"macd", "MACD",
     "Разность быстрой и медленной EMA плюс сигнальная линия и гистограмма. Пересечение сигнала — смена краткосрочного "
     "импульса."},
    {"atr", "ATR (истинный диапазон)",
     "Средний истинный диапазон по Уайлдеру. Мера волатильности в пунктах: стопы и цели часто ставят в ATR."},
    {"stochastic", "Стохастик",
     "%K и %D в окне: где цена внутри диапазона. Выше 80 — в верхней части окна, ниже 20 — в нижней."},
    {"volume_profile", "Профиль объёма (VP)",
     "Горизонтальный профиль объёма видимых свечей. Показывает, где торговали больше всего; POC — цена максимального "
     "объёма."},
    {"volume", "Объём (по барам)",
     "Объём каждого бара отдельной панелью под графиком. Тот же объём, что в строке легенды; панель можно убрать или "
     "скрыть глазом, как любой индикатор."},
}};

// A table's entries in display order.
template <class Table>
std::vector<CatalogItem> items_of(const Table& table) {
  // The text is copied out of the table, so a caller may move the strings away, as
  // columns_add_rows does. No entry becomes a caption row.
  std::vector<CatalogItem> out;
  out.reserve(table.size());
  for (const auto& e : table) out.push_back({std::string(e.id), std::string(e.title), false});
  return out;
}

class DomCatalog final : public AddCatalog {
 public:
  std::vector<CatalogItem> items() const override { return items_of(kDom); }
  CatalogText describe(const CatalogItem& item) const override {
    const uint8_t k = settings::dom_column_kind_from_str(item.id);
    for (const auto& e : kDom)
      if (static_cast<uint8_t>(e.kind) == k) return {item.title, e.help};
    // Reached when the id's kind is in no entry; the title is still the item's own, only the help
    // is borrowed.
    return {item.title, kDom[2].help};  // price
  }
  bool add(const CatalogLists& lists, std::string_view id) const override {
    const uint8_t k = settings::dom_column_kind_from_str(id);
    if (!lists.dom_columns) return false;
    for (const auto& e : kDom)
      if (static_cast<uint8_t>(e.kind) == k) {
        // Only kind and width come from the table, for "note" a width of 150; the other fields
        // keep the record's own defaults.
        settings::ColumnConfig c;
        c.kind = e.kind;
        c.width = e.width;
        lists.dom_columns->push_back(std::move(c));
        return true;
      }
    return false;
  }
  std::string_view empty_text() const override { return "все колонки добавлены"; }
  std::string_view hint_text() const override { return "выберите колонку слева"; }
};

class TapeCatalog final : public AddCatalog {
 public:
  std::vector<CatalogItem> items() const override { return items_of(kTape); }
  CatalogText describe(const CatalogItem& item) const override {
    for (const auto& e : kTape)
      if (e.id == item.id) return {item.title, e.help};
    return {item.title, kTape[0].help};  // time
  }
  bool add(const CatalogLists& lists, std::string_view id) const override {
    if (!lists.tape_columns) return false;
    for (const auto& e : kTape)
      if (e.id == id) {
        settings::TapeColumnConfig c;
        c.kind = e.kind;
        c.width = e.width;
        // Tape columns are given centred text here; the DOM catalogue's add() sets no alignment.
        c.text_align = settings::TextAlign::Center;
        lists.tape_columns->push_back(std::move(c));
        return true;
      }
    return false;
  }
  std::string_view empty_text() const override { return "все колонки добавлены"; }
  std::string_view hint_text() const override { return "выберите колонку слева"; }
};

// Builds a new indicator's record in two passes: shared starting values first, then the kinds that
// differ overwrite theirs. For Stochastic, period goes from 20 to 14, fast from 12 to 3, slow from
// 26 to 3 and the levels from 30/70 to 20/80, while signal stays 9. The order matters, as the
// shared values would otherwise wipe out the overrides.
settings::IndicatorConfig indicator_default(IndicatorKind k) {
  settings::IndicatorConfig c;
  c.kind = k;
  c.width = 1.5f;
  c.visible = true;
  // These five kinds get a pane of their own; the others, such as SMA or the volume profile, are
  // laid over the chart.
  const bool own_pane = k == IndicatorKind::Rsi || k == IndicatorKind::Macd || k == IndicatorKind::Atr ||
                        k == IndicatorKind::Stochastic || k == IndicatorKind::Volume;
  c.pane = own_pane ? settings::IndicatorPane::Pane : settings::IndicatorPane::Overlay;
  auto& p = c.params;
  p = settings::IndicatorParams{};
  p.period = 20;
  p.std_x10 = 20;
  p.fast = 12;
  p.slow = 26;
  p.signal = 9;
  p.level_low = 30;
  p.level_high = 70;
  p.profile_scale = 1;
  p.profile_width = 25;
  p.value_area = 70;
  if (k == IndicatorKind::Rsi || k == IndicatorKind::Atr || k == IndicatorKind::Stochastic) p.period = 14;
  if (k == IndicatorKind::Stochastic) {
    p.fast = 3;
    p.slow = 3;
    p.level_low = 20;
    p.level_high = 80;
  }
  return c;
}

class IndicatorCatalog final : public AddCatalog {
 public:
  std::vector<CatalogItem> items() const override { return items_of(kIndicators); }
  CatalogText describe(const CatalogItem& item) const override {
    const uint8_t k = settings::indicator_kind_from_str(item.id);
    // An id whose kind lies past the table gets the whole first entry, title included, unlike the
    // column catalogues, which keep the item's title.
    const IndicatorEntry& e = k < kIndicators.size() ? kIndicators[k] : kIndicators[0];
    return {e.title, e.help};
  }
  bool add(const CatalogLists& lists, std::string_view id) const override {
    const uint8_t k = settings::indicator_kind_from_str(id);
    // The bound is checked before the cast, so only kinds with a table entry, 0 to 11, reach the
    // settings.
    if (!lists.indicators || k >= kIndicators.size()) return false;
    lists.indicators->push_back(indicator_default(static_cast<IndicatorKind>(k)));
    return true;
  }
  std::string_view empty_text() const override { return "нет индикаторов"; }
  std::string_view hint_text() const override { return "выберите индикатор слева"; }
};

}  // namespace

// The function-local static is built once, on the first call and thread-safely, and lives until
// the program ends, so callers may keep the reference. The same holds for the two accessors below.
const AddCatalog& dom_column_catalog() {
  static const DomCatalog c;
  return c;
}
const AddCatalog& tape_column_catalog() {
  static const TapeCatalog c;
  return c;
}
const AddCatalog& indicator_catalog() {
  static const IndicatorCatalog c;
  return c;
}
// The flag wins over the kind: (true, 1) gives the indicators, (false, 1) the tape columns and
// (false, 2) the DOM columns.
const AddCatalog& catalog_for(bool indicators, uint8_t target_kind) {
  if (indicators) return indicator_catalog();
  return target_kind == 1 ? tape_column_catalog() : dom_column_catalog();
}

}  // namespace korvid::ui::dialogs::columns_add

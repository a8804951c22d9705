// The column and indicator catalogues as the columns-add dialog lists and applies them.
#include <gtest/gtest.h>

#include "korvid/ui/dialogs/columns_add/model.h"

namespace korvid::ui::dialogs::columns_add {
namespace {

using settings::IndicatorKind;
using settings::IndicatorPane;

// Returns the ids in catalogue order. The header check is an EXPECT, so a stray header fails the
// test but the list is still built and compared.
std::vector<std::string> ids(const AddCatalog& c) {
  std::vector<std::string> out;
  for (const auto& i : c.items()) {
    EXPECT_FALSE(i.header);
    out.push_back(i.id);
  }
  return out;
}

// The order matters as well as the content, since the dialog shows rows in this order and a row's
// index picks the entry.
TEST(Catalogues, OrderAndTexts) {
  EXPECT_EQ(ids(dom_column_catalog()),
            (std::vector<std::string>{"volume_session", "delta", "price", "bid", "book_qty", "ask", "trades_bid",
                                      "trades_ask", "trades", "pnl", "note", "marked"}));
  EXPECT_EQ(ids(tape_column_catalog()), (std::vector<std::string>{"time", "price", "qty", "count"}));
  EXPECT_EQ(ids(indicator_catalog()).size(), 12u);
  EXPECT_EQ(ids(indicator_catalog())[10], "volume_profile");
  EXPECT_EQ(dom_column_catalog().empty_text(), "все колонки добавлены");
  EXPECT_EQ(tape_column_catalog().hint_text(), "выберите колонку слева");
  EXPECT_EQ(indicator_catalog().empty_text(), "нет индикаторов");
  EXPECT_EQ(indicator_catalog().hint_text(), "выберите индикатор слева");
}

// Describing never fails. Column catalogues keep the item's own title and find only the help text:
// an unknown DOM id gets the price scale's help, not that of the first entry. An unknown indicator
// id gets both title and help of the SMA.
TEST(Catalogues, DescribeFallbacks) {
  struct Case {
    const AddCatalog* c;
    CatalogItem item;
    std::string_view title, help_start;
  } cases[] = {
      {&tape_column_catalog(), {"time", "Time"}, "Time", "Время сделки."},
      {&tape_column_catalog(), {"TIME", "x"}, "x", "Время сделки."},
      {&tape_column_catalog(), {"qty", "Qty"}, "Qty", "Объём сделки"},
      {&dom_column_catalog(), {"nope", "Zz"}, "Zz", "Ценовая шкала."},
      {&dom_column_catalog(), {"marked", "Marked"}, "Marked", "Метка уровня."},
      // The indicator catalogue ignores the item's own title.
      {&indicator_catalog(), {"rsi", "ignored"}, "RSI (индекс силы)", "Индекс относительной силы"},
      {&indicator_catalog(), {"volumeprofile", "x"}, "Скользящая средняя (SMA)", "Средняя цена закрытия"},
  };
  for (const Case& k : cases) {
    const CatalogText t = k.c->describe(k.item);
    // Only the start of the help is compared, so the rest of the wording is free to change.
    EXPECT_EQ(t.title, k.title) << k.item.id;
    EXPECT_EQ(t.help.substr(0, k.help_start.size()), k.help_start) << k.item.id;
  }
}

// Adding needs an exact id, unlike describing: "Note", "Count" and "volumeprofile" are refused and
// leave the lists as they were.
TEST(Catalogues, AddAppendsDefaults) {
  settings::DomPanelSettings dom;
  settings::TapePanelSettings tape;
  settings::ChartPanelSettings chart;
  // Emptied first, so that sizes and indices below count only what this test adds.
  dom.dom.columns.clear();
  tape.tape.columns.clear();
  chart.chart.indicators.clear();
  // Holds pointers into the three settings objects; each catalogue appends to the list of its own
  // kind, and the objects must outlive it.
  const CatalogLists all{&dom.dom.columns, &tape.tape.columns, &chart.chart.indicators};

  EXPECT_TRUE(dom_column_catalog().add(all, "note"));
  EXPECT_TRUE(dom_column_catalog().add(all, "note"));  // a kind twice gives two columns
  ASSERT_EQ(dom.dom.columns.size(), 2u);
  EXPECT_EQ(dom.dom.columns[1].kind, settings::DomColumnKind::Note);
  EXPECT_EQ(dom.dom.columns[1].width, 150.0f);
  // Header and bar metric stay unset on a new column.
  EXPECT_TRUE(dom.dom.columns[1].header.empty());
  EXPECT_EQ(dom.dom.columns[1].text_align, settings::TextAlign::Center);
  EXPECT_FALSE(dom.dom.columns[1].bar_metric);
  EXPECT_FALSE(dom_column_catalog().add(all, "Note"));
  // A valid id is not enough: without a DOM list there is nowhere to add, and the tape list is not
  // used in its place.
  EXPECT_FALSE(dom_column_catalog().add(CatalogLists{nullptr, &tape.tape.columns, nullptr}, "price"));
  EXPECT_EQ(dom.dom.columns.size(), 2u);

  EXPECT_TRUE(tape_column_catalog().add(all, "count"));
  EXPECT_FALSE(tape_column_catalog().add(all, "Count"));
  // One column, because "Count" was refused.
  ASSERT_EQ(tape.tape.columns.size(), 1u);
  EXPECT_EQ(tape.tape.columns[0].kind, settings::TapeColumnKind::Count);
  EXPECT_EQ(tape.tape.columns[0].width, 40.0f);

  EXPECT_FALSE(indicator_catalog().add(all, "volumeprofile"));
  EXPECT_TRUE(indicator_catalog().add(all, "volume_profile"));
  EXPECT_TRUE(indicator_catalog().add(all, "rsi"));
  EXPECT_TRUE(indicator_catalog().add(all, "stochastic"));
  ASSERT_EQ(chart.chart.indicators.size(), 3u);
  // References into the vector are taken only after the last add; an append could reallocate it
  // and leave them dangling.
  const auto& vp = chart.chart.indicators[0];
  EXPECT_EQ(vp.kind, IndicatorKind::VolumeProfile);
  EXPECT_EQ(vp.pane, IndicatorPane::Overlay);
  // Indices follow the order of the adds: volume profile 0, RSI 1, stochastic 2. RSI gets a pane
  // of its own, where the volume profile is drawn over the chart.
  const auto& rsi = chart.chart.indicators[1];
  EXPECT_EQ(rsi.pane, IndicatorPane::Pane);
  EXPECT_EQ(rsi.params.period, 14u);
  EXPECT_EQ(rsi.params.level_low, 30u);
  EXPECT_EQ(rsi.params.level_high, 70u);
  // Stochastic shares RSI's period of 14 but has narrower outer bands, 20 and 80 instead of 30 and
  // 70, and smoothing lengths of 3.
  const auto& st = chart.chart.indicators[2];
  EXPECT_EQ(st.params.period, 14u);
  EXPECT_EQ(st.params.fast, 3u);
  EXPECT_EQ(st.params.slow, 3u);
  EXPECT_EQ(st.params.level_low, 20u);
  EXPECT_EQ(st.params.level_high, 80u);
  EXPECT_FALSE(st.color);
  EXPECT_TRUE(st.visible);
}

// The mode and the target's kind together choose the catalogue: in Columns mode, kind 1 gives the
// four tape rows and kind 0 the twelve DOM rows.
TEST(Catalogues, DialogListsTheTargetsCatalogue) {
  ColumnsAddState s;
  s.mode = ColumnsAddMode::Columns;
  s.target_kind = 1;
  EXPECT_EQ(columns_add_rows(s).size(), 4u);
  s.target_kind = 0;
  ASSERT_EQ(columns_add_rows(s).size(), 12u);
  // Row 4 matches "book_qty", the fifth id of the DOM catalogue.
  EXPECT_EQ(columns_add_rows(s)[4].title, "Book Qty");
  s.mode = ColumnsAddMode::Indicators;
  s.target_kind = 2;
  EXPECT_EQ(columns_add_rows(s)[0].title, "Скользящая средняя (SMA)");
}

}  // namespace
}  // namespace korvid::ui::dialogs::columns_add

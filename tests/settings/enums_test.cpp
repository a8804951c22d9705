/*
 * Checks the text and number forms of the settings enums, then how single setting edits are
 * applied to a trading panel draft. The enum cases turn each read into a string, so successes and
 * error messages can share one table. They cover two separate sets of accepted spellings, one for
 * settings files and one for the catalogue matchers. The edit cases build a draft, apply one edit
 * and check which template was changed and how its value was limited.
 */
#include <gtest/gtest.h>

#include "korvid/settings/enums.h"
#include "korvid/settings/kit.h"
#include "korvid/settings/setting_ids.h"

namespace korvid::settings {
namespace {

// Gives the text that would be written back for an accepted input, or "error: " and the message
// for a refused one. E appears in no parameter, so each call has to name it.
template <class E>
std::string read_text(std::string_view text) {
  Result<E> r = read_as<E>(TomlValue(std::string(text)));
  if (!r.ok()) return "error: " + r.error().message;
  return std::string(enum_text(*r));
}

// Reading may accept several texts for one value, but writing has one text per value, so an alias
// changes on the next save: "never" and "oneclick" both come back as "one_click". Matching is
// case-sensitive. For ColorScheme and ArchiveMode a text that is not recognised becomes "unknown"
// instead of an error.
TEST(SettingsEnums, AcceptedTextsReadAndWriteTheirWrittenText) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {read_text<ConfirmMode>("never"), "one_click"},
      {read_text<ConfirmMode>("oneclick"), "one_click"},
      {read_text<ConfirmMode>("always"), "always"},
      {read_text<BarMetric>("Volume5MinAsk"), "VolumeSession"},
      {read_text<BarMetric>("book_qty"), "BookQty"},
      {read_text<DomColumnKind>("Volume5Min"), "VolumeSession"},
      {read_text<DomColumnKind>("book_qty"), "BookQty"},
      {read_text<ColorScheme>("light"), "unknown"},
      {read_text<ColorScheme>("Dark"), "unknown"},
      {read_text<ArchiveMode>(""), "unknown"},
      {read_text<RendererBackend>("glow"), "glow"},
      {read_text<IndicatorKind>("volumeprofile"), "volumeprofile"},
      {read_text<VolumeUnit>("usd"), "usd"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// These enums have no fallback value, so an unrecognised text is an error. The wording depends on
// the number of accepted texts: two are joined with "or", more are listed after "one of". Aliases
// are listed too, for example `book_qty` right after `BookQty`, so adding or moving one changes
// the message.
TEST(SettingsEnums, UnknownTextErrorsListAcceptedTextsInOrder) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {read_text<ConfirmMode>(""),
       "error: unknown variant ``, expected one of `always`, `never`, `one_click`, `oneclick`"},
      {read_text<SplitAxis>("diagonal"), "error: unknown variant `diagonal`, expected `horizontal` or `vertical`"},
      {read_text<StoredPanelKind>("Dom"),
       "error: unknown variant `Dom`, expected one of `dom`, `tape`, `chart`, `heatmap`, `bubble_dom`, `trading`, "
       "`clock`, `timer`, `notes`, `journal`, `screener`"},
      {read_text<DomColumnKind>("Foo"),
       "error: unknown variant `Foo`, expected one of `Pnl`, `Volume5Min`, `VolumeSession`, `Delta`, `Price`, `Bid`, "
       "`Ask`, `BookQty`, `book_qty`, `TradesBid`, `TradesAsk`, `Note`, `Marked`, `Trades`"},
      {read_text<BarMetric>("x"),
       "error: unknown variant `x`, expected one of `Volume5Min`, `Volume5MinAsk`, `Volume5MinBid`, `VolumeSession`, "
       "`BidQty`, `AskQty`, `TradesBidVol`, `TradesAskVol`, `Delta`, `BookQty`, `book_qty`"},
      {read_text<VolumeUnit>("Raw"), "error: unknown variant `Raw`, expected `lots` or `usd`"},
      {read_text<Language>("RU"), "error: unknown variant `RU`, expected one of `ru`, `en`, `zh`, `hi`"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Besides a string, a table with the variant as its single key and an empty table as the value is
// accepted. A value of 1 under that key, a table with no key and a bare integer are refused.
TEST(SettingsEnums, TableFormAndWrongTypes) {
  TomlTable one;
  one.add("horizontal", TomlTable{});
  Result<SplitAxis> a = read_as<SplitAxis>(TomlValue(one));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, SplitAxis::Horizontal);

  TomlTable bad;
  bad.add("horizontal", int64_t{1});
  EXPECT_FALSE(read_as<SplitAxis>(TomlValue(bad)).ok());
  EXPECT_FALSE(read_as<SplitAxis>(TomlValue(TomlTable{})).ok());
  Result<SplitAxis> num = read_as<SplitAxis>(TomlValue(int64_t{1}));
  ASSERT_FALSE(num.ok());
  EXPECT_EQ(num.error().message, "invalid type: integer `1`, expected string or map");
}

// Ties enum values to their positions. Inserting an exchange anywhere but at the end shifts the
// later numbers and fails here, for example b3 at 25.
TEST(SettingsEnums, NumberingAndNames) {
  EXPECT_EQ(enum_desc(Exchange{}).size(), EXCHANGE_COUNT);
  EXPECT_EQ(enum_text(static_cast<Exchange>(0)), "moex");
  EXPECT_EQ(enum_text(static_cast<Exchange>(25)), "b3");
  EXPECT_EQ(enum_text(static_cast<Exchange>(47)), "hose");
  EXPECT_EQ(enum_text(static_cast<Exchange>(66)), "byma");
  Result<std::vector<Exchange>> ex =
      read_as<std::vector<Exchange>>(TomlValue(TomlArray{std::string("nyse"), std::string("b3")}));
  ASSERT_TRUE(ex.ok());
  EXPECT_EQ(static_cast<int>((*ex)[0]), 4);
  EXPECT_EQ(static_cast<int>((*ex)[1]), 25);
  // One unknown element makes the whole list fail; it is not skipped.
  EXPECT_FALSE(read_as<std::vector<Exchange>>(TomlValue(TomlArray{std::string("nyse"), std::string("zz")})).ok());

  EXPECT_EQ(enum_name(RendererBackend::Dx12), "Dx12");
  EXPECT_EQ(enum_name(ConfirmMode::OneClick), "OneClick");
  EXPECT_EQ(enum_name(PriceScale::Percent), "Percent");
  EXPECT_EQ(enum_name(IndicatorKind::VolumeProfile), "VolumeProfile");
  EXPECT_EQ(enum_text(static_cast<Language>(9)), "?");  // a corrupted byte never reads past the table

  // 201 is the highest id with a name, so 202 must give "?" and not read beyond the table.
  EXPECT_EQ(setting_id_name(static_cast<SettingId>(201)), "ThemeFontSizeSmall");
  EXPECT_EQ(setting_id_name(SettingId::DomRowPadding), "DomRowPadding");
  EXPECT_EQ(setting_id_name(static_cast<SettingId>(193)), "TradingProtectionEnabled");
  EXPECT_EQ(setting_id_name(static_cast<SettingId>(202)), "?");
}

// The matchers accept other spellings than the settings reader. "volume_profile" matches here
// while the reader takes "volumeprofile", and "VolumeSession" is refused here although the reader
// accepts it. They return the raw byte of the enum, or ENUM_NONE when nothing matches.
TEST(SettingsEnums, CatalogueMatchers) {
  EXPECT_EQ(indicator_kind_from_str("volume_profile"), static_cast<uint8_t>(IndicatorKind::VolumeProfile));
  EXPECT_EQ(indicator_kind_from_str("volumeprofile"), ENUM_NONE);
  EXPECT_EQ(indicator_kind_from_str("trades_bid"), ENUM_NONE);
  EXPECT_EQ(dom_column_kind_from_str("trades_bid"), static_cast<uint8_t>(DomColumnKind::TradesBid));
  EXPECT_EQ(dom_column_kind_from_str("book_qty"), static_cast<uint8_t>(DomColumnKind::BookQty));
  EXPECT_EQ(dom_column_kind_from_str("VolumeSession"), ENUM_NONE);
  EXPECT_EQ(dom_column_kind_from_str("Pnl"), ENUM_NONE);
  EXPECT_EQ(dom_column_kind_from_str("sma"), ENUM_NONE);
}

// An edit carries an id followed by a bool, an integer and a floating-point value, and the id
// decides which of them is used: the preset takes the integer, percentages and sizes the last
// value, and the enabled switch the bool.
TEST(SettingIds, TradingEditsBoundTheEditedTemplate) {
  auto draft_with = [](std::vector<ProtectionTemplate> t, uint64_t active) {
    TradingPanelSettings d;
    d.protection.templates = std::move(t);
    d.protection.active = active;
    return d;
  };
  auto spec = [](ProtectionUnit u) {
    ProtectionSpec s;
    s.unit = u;
    return s;
  };
  const std::vector<ProtectionTemplate> three = {{"a", {}}, {"b", {}}, {"c", {}}};

  TradingPanelSettings d = draft_with(three, 0);
  // Preset 7 of three templates is limited to the last index, 2. With no templates the index
  // becomes 0, and a percentage edit then has nothing to change and must not create a template.
  apply_trading_setting_edit(d, {SettingId::TradingProtectionPreset, false, 7, 0});
  EXPECT_EQ(d.protection.active, 2u);
  d = draft_with({}, 4);
  apply_trading_setting_edit(d, {SettingId::TradingProtectionPreset, false, 7, 0});
  EXPECT_EQ(d.protection.active, 0u);
  apply_trading_setting_edit(d, {SettingId::TradingSlPct, false, 0, 12.5});
  EXPECT_TRUE(d.protection.templates.empty());

  // The active index 5 is beyond the two templates, so the edit goes to the last one and leaves
  // the first untouched.
  d = draft_with({{"a", {}}, {"b", {}}}, 5);
  apply_trading_setting_edit(d, {SettingId::TradingTpPct, false, 0, 3.0});
  EXPECT_EQ(d.protection.templates[1].spec.tp_pct, 3.0);
  EXPECT_EQ(d.protection.templates[0].spec.tp_pct, 0.0);

  struct Case {
    ProtectionUnit unit;
    SettingId id;
    double value;
    double stored;
  };
  const double nan = std::nan("");
  // The upper limit depends on the unit as well as the field: a trailing value of 80 is cut to 50
  // as a percentage but kept as steps, where the limit is 500. Breakeven stops at 50 even in
  // steps. NaN and infinity are stored as 0.
  const Case cases[] = {
      {ProtectionUnit::Percent, SettingId::TradingTrailingPct, 80.0, 50.0},
      {ProtectionUnit::Steps, SettingId::TradingTrailingPct, 80.0, 80.0},
      {ProtectionUnit::Steps, SettingId::TradingTrailingPct, 900.0, 500.0},
      {ProtectionUnit::Steps, SettingId::TradingBreakevenPct, 120.0, 50.0},
      {ProtectionUnit::Percent, SettingId::TradingSlPct, nan, 0.0},
      {ProtectionUnit::Percent, SettingId::TradingSlPct, INFINITY, 0.0},
      {ProtectionUnit::Percent, SettingId::TradingSlPct, -0.0, 0.0},
  };
  for (const Case& c : cases) {
    d = draft_with({{"x", spec(c.unit)}}, 0);
    apply_trading_setting_edit(d, {c.id, false, 0, c.value});
    const ProtectionSpec& s = d.protection.templates[0].spec;
    // Picks the field that the edit wrote. An id added to the table needs its own branch here,
    // otherwise sl_pct is compared.
    double got = c.id == SettingId::TradingTrailingPct    ? s.trailing_pct
                 : c.id == SettingId::TradingBreakevenPct ? s.breakeven_pct
                                                          : s.sl_pct;
    EXPECT_EQ(got, c.stored) << c.value;
    // -0.0 equals 0.0, so the comparison above would let it pass; the sign has to be checked
    // separately.
    EXPECT_FALSE(std::signbit(got));
  }

  // Any percentage edit brings the template's other numbers into range too.
  ProtectionSpec odd;
  odd.stop_throw_steps = 800.0;
  odd.tp_pct = -3.0;
  d = draft_with({{"x", odd}}, 0);
  apply_trading_setting_edit(d, {SettingId::TradingSlPct, false, 0, 1.0});
  EXPECT_EQ(d.protection.templates[0].spec.stop_throw_steps, 500.0);
  EXPECT_EQ(d.protection.templates[0].spec.tp_pct, 0.0);

  // Style sizes are limited as well: row height to 5 at the bottom and 60 at the top, the small
  // font to 40 at the top.
  d = TradingPanelSettings{};
  apply_trading_setting_edit(d, {SettingId::ThemeRowHeight, false, 0, 3.0});
  EXPECT_EQ(d.style.row_height, 5.0f);
  apply_trading_setting_edit(d, {SettingId::ThemeRowHeight, false, 0, 75.0});
  EXPECT_EQ(d.style.row_height, 60.0f);
  apply_trading_setting_edit(d, {SettingId::ThemeFontSizeSmall, false, 0, 41.0});
  EXPECT_EQ(d.style.font_size_small, 40.0f);
  // DomRowPadding is not a trading panel setting. The edit has all its values set to something
  // non-zero, and the whole draft is compared to show that none of them is stored.
  TradingPanelSettings before = d;
  apply_trading_setting_edit(d, {SettingId::DomRowPadding, true, 3, 9.0});
  EXPECT_EQ(d, before);
  apply_trading_setting_edit(d, {SettingId::TradingProtectionEnabled, true, 0, 0});
  EXPECT_TRUE(d.protection.enabled);
}

}  // namespace
}  // namespace korvid::settings

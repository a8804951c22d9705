/*
 * Checks the model behind the panel settings window on plain drafts, without any window. A draft
 * is a variant holding one panel kind's record; steps, typed values and list choices are first
 * turned into an edit, and the draft changes only when that edit is applied. The tests follow this
 * path from stored value to shown value to edit, and compare drafts with a reference to find and
 * revert changes. They also write records as TOML and read them back. Settings are walked by kind
 * from the model's own id lists, so an id added there is covered by the round trips.
 */
#include "korvid/ui/dialogs/panel_settings/model.h"
#include "korvid/ui/dialogs/panel_settings/columns.h"
#include "korvid/ui/dialogs/panel_settings/draft_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "korvid/settings/kit.h"
#include "korvid/settings/toml_value.h"

namespace ps = korvid::ui::dialogs::panel_settings;
namespace st = korvid::settings;
using korvid::ui::model::PanelKind;
using ps::SettingsDraft;
using S = st::SettingId;
using C = st::ColorSettingId;

namespace {

SettingsDraft dom() { return SettingsDraft{st::DomPanelSettings{}}; }
SettingsDraft tape() { return SettingsDraft{st::TapePanelSettings{}}; }
SettingsDraft heatmap() { return SettingsDraft{st::HeatmapPanelSettings{}}; }
SettingsDraft chart() { return SettingsDraft{st::ChartPanelSettings{}}; }
SettingsDraft trading() { return SettingsDraft{st::TradingPanelSettings{}}; }
// The bubble record is placed by its position in the variant, so adding an alternative before
// index 4 means changing this number as well.
SettingsDraft bubble() { return SettingsDraft{std::in_place_index<4>, st::BubbleDomPanelSettings{}}; }

// A setting that has no numeric value in this draft reads as -1, which none of the table's
// expected results equals, so such a row fails instead of passing by chance.
double stored(const SettingsDraft& d, S id) { return ps::numeric_setting_value(d, id).value_or(-1); }

// A step or a typed value applied to a draft whose setting starts at `start`.
struct EditCase {
  const char* what;
  SettingsDraft draft;
  S id;
  double start;
  // Chooses the route: true sends input through the typed entry, false takes it as a signed number
  // of steps.
  bool typed;
  double input;
  double want;
};

TEST(SettingEditTable, StepsAndTypedValuesLandOnTheGridWithinTheRange) {
  // A step is not one unit everywhere: heatmap columns and candles move by 10, the price axis by
  // 4, font sizes and percentages by 0.1. A value below the range counts as the lower limit first,
  // so the axis goes from 20 to 40 + 4 = 44. Retention has a gap: 0 means no limit and is kept,
  // while -5 and 5 both give 10.
  const EditCase cases[] = {
      {"padding + from 4", dom(), S::DomRowPadding, 4, false, 1, 5},
      {"padding - at 0 stays", dom(), S::DomRowPadding, 0, false, -1, 0},
      {"padding + at 32 stays", dom(), S::DomRowPadding, 32, false, 1, 32},
      {"padding typed 2.6 rounds", dom(), S::DomRowPadding, 4, true, 2.6, 3},
      {"padding typed -5 held at 0", dom(), S::DomRowPadding, 4, true, -5, 0},
      {"digits typed 9 gives 4", dom(), S::DomDigitsAfterDecimal, 2, true, 9, 4},
      {"mid line - at 1 stays", dom(), S::DomMidLineWidth, 1, false, -1, 1},
      {"fast scroll typed 1 gives 2", dom(), S::DomScrollFastMultiplier, 10, true, 1, 2},
      {"hover alpha typed 1e12 gives 255", dom(), S::DomRowHoverAlpha, 25, true, 1e12, 255},
      {"anim typed far stays in range", dom(), S::DomRowHoverAnimMs, 150, true, 5e9, 5000},
      {"font 12.34 typed gives 12.3", dom(), S::ThemeFontSizeNormal, 13, true, 12.34, 12.3},
      {"font 3 typed gives 5", dom(), S::ThemeFontSizeNormal, 13, true, 3, 5},
      {"row height + on the 0.1 grid", dom(), S::ThemeRowHeight, 18, false, 1, 18.1},
      {"tape window typed 70000 gives 60000", tape(), S::TapeAggregateWindowMs, 10, true, 70000, 60000},
      {"tape qty typed far gives 1e6", tape(), S::TapeLargeTradeQty, 50, true, 4e9, 1000000},
      {"heatmap visible + steps 10", heatmap(), S::HeatmapVisible, 300, false, 1, 310},
      {"heatmap visible - at 8 stays", heatmap(), S::HeatmapVisible, 8, false, -1, 8},
      {"heatmap percentile typed 20 gives 50", heatmap(), S::HeatmapPercentile, 95, true, 20, 50},
      {"candles + at 598 gives 600", chart(), S::ChartVisibleCandles, 598, false, 1, 600},
      {"candles - at 8 stays", chart(), S::ChartVisibleCandles, 8, false, -1, 8},
      {"candles typed 123", chart(), S::ChartVisibleCandles, 300, true, 123, 123},
      {"candles typed 1000 gives 600", chart(), S::ChartVisibleCandles, 300, true, 1000, 600},
      {"axis + from 20 starts at 40", chart(), S::ChartPriceAxisWidth, 20, false, 1, 44},
      {"crosshair + from 0 counts 0 as 1", chart(), S::ChartCrosshairWidth, 0, false, 1, 2},
      {"imbalance - from 50 stays 100", chart(), S::ChartFootprintImbalance, 50, false, -1, 100},
      {"retention typed 5 gives 10", chart(), S::ChartFootprintRetention, 150, true, 5, 10},
      {"retention typed 0 is no limit", chart(), S::ChartFootprintRetention, 150, true, 0, 0},
      {"retention typed 2000 gives 1440", chart(), S::ChartFootprintRetention, 150, true, 2000, 1440},
      {"retention typed negative gives 10", chart(), S::ChartFootprintRetention, 150, true, -5, 10},
      {"trading sl typed 40", trading(), S::TradingSlPct, 50, true, 40, 40},
      {"trading sl + on the 0.1 grid", trading(), S::TradingSlPct, 2, false, 1, 2.1},
      {"u32 min qty typed 1e20 gives the u32 maximum", bubble(), S::BubblePrintMinQty, 0, true, 1e20, 4294967295.0},
      {"u32 min qty + at its maximum stays", bubble(), S::BubblePrintMinQty, 4294967295.0, false, 1, 4294967295.0},
      {"u32 min qty typed -5 held at 0", bubble(), S::BubblePrintMinQty, 10, true, -5, 0},
      {"u64 min usd typed 1e30 held to the i64 maximum", bubble(), S::BubblePrintMinUsd, 0, true, 1e30,
       9223372036854775807.0},
      {"print distance typed -30 gives -20", bubble(), S::BubblePrintDistance, 6, true, -30, -20},
  };
  for (const EditCase& c : cases) {
    SettingsDraft d = c.draft;
    // The start value goes in through the same function as the edit, so a start outside the range
    // may be held already at this point. Each row checks the combined result.
    ps::apply_setting_edit(d, {c.id, ps::SettingEdit::Kind::Number, false, c.start, std::nullopt, std::nullopt});
    auto e = c.typed ? ps::setting_edit_from_typed(d, c.id, c.input) : ps::setting_edit_step(d, c.id, c.input);
    ASSERT_TRUE(e) << c.what;
    ps::apply_setting_edit(d, *e);
    // Some fields are floats, which cannot hold 18.1 or 12.3 exactly, so the comparison allows a
    // small difference.
    EXPECT_NEAR(stored(d, c.id), c.want, 1e-4) << c.what;
  }
}

TEST(SettingEditTable, OpacitiesAreEditedInWholePercent) {
  SettingsDraft d = heatmap();
  std::get<st::HeatmapPanelSettings>(d).heatmap.min_opacity = 0.5f;
  auto e = ps::setting_edit_step(d, S::HeatmapMinOpacity, 1);
  ASSERT_TRUE(e);
  // The edit carries whole percent while the record stores a fraction: 0.5 is read as 50, stepped
  // to 51 and stored as 0.51.
  EXPECT_DOUBLE_EQ(e->number, 51);
  ps::apply_setting_edit(d, *e);
  EXPECT_NEAR(std::get<st::HeatmapPanelSettings>(d).heatmap.min_opacity, 0.51f, 1e-6);
  // 5 percent lies under the lowest offered opacity, so the stepper shows 10.
  std::get<st::HeatmapPanelSettings>(d).heatmap.max_opacity = 0.05f;
  EXPECT_EQ(ps::stepper_value(d, S::HeatmapMaxOpacity).value, 10);
}

TEST(SettingEditTable, HeatmapBucketSnapsTiesToTheLarger) {
  // The lengths are 1, 5, 15 and 60. The value 10 is equally far from 5 and 15 and takes 15, just
  // as 3 takes 5. Between 15 and 60 the middle is 37.5, so 37 goes down and 38 goes up.
  for (auto [in, want] : {std::pair{0.0, 1u}, {3.0, 5u}, {10.0, 15u}, {37.0, 15u}, {38.0, 60u}, {100.0, 60u}}) {
    SettingsDraft d = heatmap();
    ps::apply_setting_edit(d, {S::HeatmapBucketSec, ps::SettingEdit::Kind::Number, false, in, std::nullopt, std::nullopt});
    EXPECT_EQ(std::get<st::HeatmapPanelSettings>(d).heatmap.bucket_sec, want) << in;
  }
}

TEST(SettingEditTable, EditsOfAnotherKindChangeNothing) {
  SettingsDraft d = trading();
  const SettingsDraft before = d;
  // A foreign setting is refused at both stages: no toggle edit can be made for it, and an edit
  // built by hand is ignored when applied.
  EXPECT_FALSE(ps::setting_toggle_edit(d, S::DomAutoCenter));
  ps::apply_setting_edit(d, {S::DomRowPadding, ps::SettingEdit::Kind::Number, false, 9, std::nullopt, std::nullopt});
  EXPECT_EQ(d, before);
  // Finite values out of range are held to the limits, but NaN and infinity have no sensible limit
  // to go to and produce no edit.
  EXPECT_FALSE(ps::setting_edit_from_typed(dom(), S::DomRowPadding, std::nan("")));
  EXPECT_FALSE(ps::setting_edit_from_typed(dom(), S::DomRowPadding, std::numeric_limits<double>::infinity()));
}

TEST(SettingEditTable, ColourSlots) {
  SettingsDraft d = dom();
  // The flag tells whether the edit carries a colour. False empties a slot that may be unset, such
  // as the marked colour, and leaves a slot that must hold a colour as it was.
  ps::apply_color_edit(d, {C::DomMarked, true, st::rgba(1, 2, 3)});
  EXPECT_EQ(std::get<st::DomPanelSettings>(d).colors.marked, st::rgba(1, 2, 3));
  ps::apply_color_edit(d, {C::DomMarked, false, {}});
  EXPECT_FALSE(std::get<st::DomPanelSettings>(d).colors.marked);
  const st::Rgba bid = std::get<st::DomPanelSettings>(d).colors.bid;
  ps::apply_color_edit(d, {C::DomBid, false, st::rgba(9, 9, 9)});  // a plain colour cannot follow the theme
  EXPECT_EQ(std::get<st::DomPanelSettings>(d).colors.bid, bid);
  ps::apply_color_edit(d, {C::TapeBuy, true, st::rgba(9, 9, 9)});  // another kind's slot
  // After all four edits the draft equals a fresh one: the marked colour was cleared again, and
  // neither the plain slot nor the foreign slot left a trace.
  EXPECT_EQ(d, [] {
    SettingsDraft x = dom();
    return x;
  }());
}

TEST(KindSettingIds, CountsPerKind) {
  // These counts change on purpose when a setting is added to or taken from a kind. The round
  // trips below walk the same lists, 217 entries in total.
  EXPECT_EQ(ps::kind_setting_ids(PanelKind::Dom).size(), 19u);
  EXPECT_EQ(ps::kind_setting_ids(PanelKind::Tape).size(), 20u);
  EXPECT_EQ(ps::kind_setting_ids(PanelKind::Heatmap).size(), 12u);
  EXPECT_EQ(ps::kind_setting_ids(PanelKind::Trading).size(), 9u);
  EXPECT_EQ(ps::kind_setting_ids(PanelKind::Chart).size(), 46u);
  EXPECT_EQ(ps::kind_setting_ids(PanelKind::BubbleDom).size(), 111u);
}

// A big volume written in a unit also switches the mark's unit to it.
bool sets_big_volume_unit(S id) {
  return id == S::BubbleBigVolume1Lots || id == S::BubbleBigVolume2Lots || id == S::BubbleBigVolume1Usd ||
         id == S::BubbleBigVolume2Usd;
}

// Every setting of every kind: perturb it, it counts as changed; revert from the reference, it
// is unchanged again and the draft equals the reference.
TEST(SettingRoundTrip, PerturbThenRevertFromTheReference) {
  for (const SettingsDraft& ref : {dom(), tape(), heatmap(), trading(), chart(), bubble()}) {
    for (S id : ps::kind_setting_ids(ps::draft_kind(ref))) {
      SettingsDraft d = ref;
      // Picks an edit that suits the setting: a toggle if it has one, otherwise a step, otherwise
      // another list entry.
      std::optional<ps::SettingEdit> e = ps::setting_toggle_edit(d, id);
      if (!e) e = ps::setting_edit_step(d, id, 1);
      // Tries the step on a copy first. At the upper limit the step gives the same value, which
      // would not count as a change, so a step down is used.
      if (e && ps::setting_current_value(d, id) == ps::setting_current_value([&] {
            SettingsDraft x = d;
            ps::apply_setting_edit(x, *e);
            return x;
          }(), id))
        e = ps::setting_edit_step(d, id, -1);  // at the top of its range
      // This row offers neither a toggle nor a step and is edited with a colour, so it gets one by
      // hand.
      if (!e && id == S::TapeAlternateBackground) {
        e = ps::SettingEdit{id, ps::SettingEdit::Kind::Color, false, 0, std::nullopt, st::rgba(1, 2, 3)};
      } else if (!e) {
        auto c = ps::setting_choices(d, id);
        ASSERT_TRUE(c && c->items.size() > 1) << korvid::settings::setting_id_name(id);
        // The modulo wraps from the last entry to the first, so the chosen entry differs from the
        // selected one as long as the list has two or more.
        e = ps::setting_edit_from_choice(id, (c->selected + 1) % c->items.size());
      }
      ASSERT_TRUE(e) << korvid::settings::setting_id_name(id);
      ps::apply_setting_edit(d, *e);
      const auto changed = ps::changed_settings(d, ref);
      // Another protection template brings its own percentages along; every other edit is one change.
      if (id != S::TradingProtectionPreset && !(sets_big_volume_unit(id) && changed.size() == 2)) {
        ASSERT_EQ(changed.size(), 1u) << korvid::settings::setting_id_name(id);
      }
      EXPECT_NE(std::find(changed.begin(), changed.end(), static_cast<uint8_t>(id)), changed.end());
      // A big volume edit may have switched the unit, which is a setting of its own. Restoring
      // only the volume could leave that second change behind.
      if (sets_big_volume_unit(id)) ps::apply_setting_edit(d, *ps::setting_current_value(ref, S::BubbleBigVolumeUnit));
      ps::apply_setting_edit(d, *ps::setting_current_value(ref, id));
      EXPECT_TRUE(ps::changed_settings(d, ref).empty()) << korvid::settings::setting_id_name(id);
      // Comparing whole drafts goes further than the list of changes: it also catches an edit that
      // touched a field no setting id reports.
      EXPECT_EQ(d, ref) << korvid::settings::setting_id_name(id);
    }
  }
}

TEST(SettingRoundTrip, ColourSlotsRevert) {
  size_t slots = 0;
  // Trading is left out because it has no colour slots; the total checked at the end is reached
  // without it.
  for (const SettingsDraft& ref : {dom(), tape(), heatmap(), chart(), bubble()}) {
    for (uint8_t s = 0; s < korvid::settings::COLOR_SETTING_ID_COUNT; ++s) {
      const auto slot = static_cast<C>(s);
      // An empty result means the slot belongs to another kind. Otherwise it is the edit that puts
      // the reference colour back, and it is applied below to revert.
      auto orig = ps::draft_color_slot_edit(ref, slot);
      if (!orig) continue;
      ++slots;
      SettingsDraft d = ref;
      ps::apply_color_edit(d, {slot, true, st::rgba(7, 8, 9, 10)});
      EXPECT_EQ(ps::changed_color_settings(d, ref), std::vector<uint8_t>{s});
      // A row-background colour turns the row background on: its own row reverts it.
      if (slot == C::BubbleRowBgBuy || slot == C::BubbleRowBgSell) {
        // The side effect is a plain setting, not a colour, so restoring the colour alone would
        // leave the row background switched on.
        EXPECT_EQ(ps::changed_settings(d, ref), std::vector<uint8_t>{static_cast<uint8_t>(S::BubbleRowBackground)});
        ps::apply_setting_edit(d, *ps::setting_current_value(ref, S::BubbleRowBackground));
      }
      ps::apply_color_edit(d, *orig);
      EXPECT_TRUE(ps::changed_color_settings(d, ref).empty());
      EXPECT_EQ(d, ref);
    }
  }
  EXPECT_EQ(slots, korvid::settings::COLOR_SETTING_ID_COUNT) << "every slot belongs to one kind";
}

TEST(SettingRoundTrip, TwoNaNsAreUnchanged) {
  SettingsDraft a = dom();
  // NaN is unequal to itself, so a plain comparison would report this setting as changed even
  // against the same draft.
  std::get<st::DomPanelSettings>(a).dom.row_padding = std::nanf("");
  EXPECT_TRUE(ps::changed_settings(a, a).empty());
  // Without a reference, or with one of another kind, there is nothing to compare with, and the
  // answer is no changes.
  EXPECT_TRUE(ps::changed_settings(a, std::nullopt).empty());
  EXPECT_TRUE(ps::changed_settings(a, tape()).empty());
}

TEST(ChoiceLists, SelectionFollowsTheStoredValue) {
  SettingsDraft t = tape();
  auto& tp = std::get<st::TapePanelSettings>(t).tape;
  // Entry 0 is the session and stands for an unset period. A period that is not offered, such as
  // 120, also shows as the session.
  for (auto [period, sel] : {std::pair{std::optional<uint64_t>{}, 0u}, {120, 0u}, {900, 4u}, {30, 1u}}) {
    tp.tape_period_sec = period;
    EXPECT_EQ(ps::setting_choices(t, S::TapePeriodSec)->selected, sel);
  }
  // The tape's period row offers what a column's period does: the session, then each period.
  EXPECT_EQ(ps::setting_choices(t, S::TapePeriodSec)->items, ps::column_period_choices(std::nullopt).items);
  // The one extra entry is the session, so a period's place in the list is one more than its place
  // in kPeriodChoices.
  EXPECT_EQ(ps::column_period_choices(std::nullopt).items.size(), ps::kPeriodChoices.size() + 1);
  EXPECT_EQ(ps::setting_edit_from_choice(S::TapePeriodSec, 0)->period, std::nullopt);
  EXPECT_EQ(ps::setting_edit_from_choice(S::TapePeriodSec, 3)->period, 300u);
  EXPECT_FALSE(ps::setting_edit_from_choice(S::DomRowHoverMode, 4));
  SettingsDraft tr = trading();
  auto& p = std::get<st::TradingPanelSettings>(tr).protection;
  // A template index past the end selects the last template. With no templates left the selection
  // is 0, although the list has nothing there, and the percentages show 0.
  p.active = 99;
  auto c = ps::setting_choices(tr, S::TradingProtectionPreset);
  ASSERT_TRUE(c && !c->items.empty());
  EXPECT_EQ(c->selected, c->items.size() - 1);
  p.templates.clear();
  EXPECT_EQ(ps::setting_choices(tr, S::TradingProtectionPreset)->selected, 0u);
  EXPECT_EQ(ps::stepper_value(tr, S::TradingSlPct).value, 0);
  SettingsDraft h = heatmap();
  // A stored length of 10 shows under the same tie rule as an edit: halfway between 5 and 15, it
  // appears as 15 s.
  std::get<st::HeatmapPanelSettings>(h).heatmap.bucket_sec = 10;
  EXPECT_EQ(ps::setting_choices(h, S::HeatmapBucketSec)->items[ps::setting_choices(h, S::HeatmapBucketSec)->selected],
            "15 s");
}

TEST(ChoiceLists, ChartLists) {
  SettingsDraft c = chart();
  auto& ch = std::get<st::ChartPanelSettings>(c).chart;
  // The selected index may lie outside the list, so it is checked before use and shown as "-" in
  // that case.
  auto shown = [&](S id) {
    auto l = ps::setting_choices(c, id);
    return l->selected < l->items.size() ? l->items[l->selected] : std::string("-");
  };
  // Lengths that are not offered still select an entry: 0 and 120 show 1m, and 7000 shows 1h.
  for (auto [sec, want] : {std::pair{0ull, "1m"}, {120ull, "1m"}, {7000ull, "1h"}, {14400ull, "4h"}, {86400ull, "1D"}}) {
    ch.interval_sec = sec;
    EXPECT_EQ(shown(S::ChartIntervalSec), want) << sec;
  }
  // Drawing widths follow the rule of the indicator widths, with 1.25 going down to 1.0 and NaN
  // showing 1.5, but their largest entry is 4.0 and not 3.0.
  for (auto [w, want] : {std::pair{1.25f, "1.0"}, {5.0f, "4.0"}, {0.5f, "1.0"}, {std::nanf(""), "1.5"}}) {
    ch.drawing_defaults.width = w;
    EXPECT_EQ(shown(S::ChartDrawingWidth), want) << w;
  }
  ch.footprint.retention_min = 0;
  EXPECT_EQ(shown(S::ChartFootprintRetention), "Без ограничения");
  // A stored retention of 5 lies below the minimum, so the custom entry names the value in force,
  // 10 minutes, and not the stored one.
  ch.footprint.retention_min = 5;
  EXPECT_EQ(shown(S::ChartFootprintRetention), "Своё (10 мин)");
  ch.footprint.retention_min = 300;
  EXPECT_EQ(ps::setting_choices(c, S::ChartFootprintRetention)->items.back(), "Своё\u2026");
  EXPECT_FALSE(ps::setting_edit_from_choice(S::ChartFootprintRetention, 5)) << "the last entry types instead";
}

TEST(ChoiceLists, TabsOfEachKind) {
  // The tabs are compared in order for the heatmap, since a tab is reached by its position.
  EXPECT_EQ(ps::settings_tabs_for_kind(PanelKind::Heatmap),
            (std::vector<std::string>{"Колонки", "Общие настройки", "Шаблоны"}));
  EXPECT_EQ(ps::settings_tabs_for_kind(PanelKind::Chart).size(), 7u);
  EXPECT_EQ(ps::settings_tabs_for_kind(PanelKind::BubbleDom).front(), "Торговля");
}

}  // namespace

namespace {

// The record as the settings kit writes it, one line per key.
std::string written(const SettingsDraft& d) {
  // The visit hands over the concrete record, which is what the writer takes; it cannot write the
  // variant itself.
  return std::visit(
      [](const auto& r) {
        auto v = korvid::settings::write_as(r);
        EXPECT_TRUE(v.ok());
        return korvid::settings::toml_render(*v->as_table());
      },
      d);
}

// The lines of one text missing from the other, both ways.
std::vector<std::string> differing_lines(const std::string& a, const std::string& b) {
  // Counts each line up for the first text and down for the second, so lines present equally often
  // in both cancel out. A changed value leaves two lines, the old and the new; a key present on
  // one side only leaves one.
  std::map<std::string, int> count;
  std::string line;
  for (std::istringstream in(a); std::getline(in, line);) ++count[line];
  for (std::istringstream in(b); std::getline(in, line);) --count[line];
  std::vector<std::string> out;
  for (const auto& [l, n] : count)
    if (n != 0) out.push_back(l);
  return out;
}

// Every setting of every kind, edited once: the written record differs in that one key and
// reads back to the same draft.
// The largest money threshold a user can type is one the record's file can hold.
TEST(SettingRoundTrip, TheLargestTypedMoneyThresholdIsWritten) {
  for (S id : {S::BubblePrintMinUsd, S::BubblePrintLabelMinUsd, S::BubblePrintDeleteMinUsd}) {
    SettingsDraft d = bubble();
    // 1e30 is held to 9223372036854775807. TOML integers are signed 64-bit, so a larger unsigned
    // amount would fit the field in memory but not the file.
    ps::apply_setting_edit(d, *ps::setting_edit_from_typed(d, id, 1e30));
    const auto v = korvid::settings::write_as(std::get<st::BubbleDomPanelSettings>(d));
    EXPECT_TRUE(v.ok()) << st::setting_id_name(id) << ": " << (v.ok() ? "" : v.error().message);
    // One more step from that maximum may give no edit at all or one that is held; either way the
    // result must still be writable.
    SettingsDraft up = d;
    if (auto e = ps::setting_edit_step(up, id, 1)) ps::apply_setting_edit(up, *e);
    EXPECT_TRUE(korvid::settings::write_as(std::get<st::BubbleDomPanelSettings>(up)).ok()) << st::setting_id_name(id);
  }
}

TEST(SettingRoundTrip, TheWrittenRecordDiffersInOneKeyAndReadsBack) {
  for (const SettingsDraft& ref : {dom(), tape(), heatmap(), trading(), chart(), bubble()}) {
    const std::string before = written(ref);
    for (S id : ps::kind_setting_ids(ps::draft_kind(ref))) {
      if (id == S::TradingProtectionPreset) continue;  // another template brings its own percentages
      // The lots settings are not skipped: the default unit is lots already, so editing them
      // changes only their own key.
      if (id == S::BubbleBigVolume1Usd || id == S::BubbleBigVolume2Usd) continue;  // the unit's key changes along
      SettingsDraft d = ref;
      std::optional<ps::SettingEdit> e = ps::setting_toggle_edit(d, id);
      if (!e) e = ps::setting_edit_step(d, id, 1);
      if (!e || ps::setting_current_value(d, id) == [&] {
            SettingsDraft x = d;
            ps::apply_setting_edit(x, *e);
            return ps::setting_current_value(x, id);
          }())
        e = ps::setting_edit_step(d, id, -1);
      if (!e && id == S::TapeAlternateBackground)
        e = ps::SettingEdit{id, ps::SettingEdit::Kind::Color, false, 0, std::nullopt, st::rgba(1, 2, 3)};
      if (!e) {
        auto c = ps::setting_choices(d, id);
        ASSERT_TRUE(c && c->items.size() > 1) << st::setting_id_name(id);
        e = ps::setting_edit_from_choice(id, (c->selected + 1) % c->items.size());
      }
      ASSERT_TRUE(e) << st::setting_id_name(id);
      ps::apply_setting_edit(d, *e);
      const std::string after = written(d);
      const auto diff = differing_lines(before, after);
      // An empty difference would mean that the edit changed the draft but never reached the
      // written record, so it would be lost on saving.
      ASSERT_FALSE(diff.empty()) << st::setting_id_name(id);
      std::string key;
      // The key is the text before " = ". The first line sets it, and the others must match it,
      // which shows that the edit did not spill over into another key.
      for (const std::string& l : diff) {
        const std::string k = l.substr(0, l.find(" = "));
        if (key.empty()) key = k;
        EXPECT_EQ(k, key) << st::setting_id_name(id) << ": " << l;
      }
      // Two lines are the old and the new value of one key; a single line means that the key
      // appeared or disappeared.
      EXPECT_LE(diff.size(), 2u) << st::setting_id_name(id);
      auto table = st::toml_parse(after);
      ASSERT_TRUE(table.ok()) << after;
      std::visit(
          [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            // The record is read back as the same type that was written, taken from the visited
            // alternative. A failed ASSERT here leaves only the lambda, so the loop goes on with
            // the next setting.
            auto back = st::read_as<R>(st::TomlValue(*table));
            ASSERT_TRUE(back.ok()) << st::setting_id_name(id);
            EXPECT_TRUE(*back == r) << st::setting_id_name(id);
          },
          d);
    }
  }
}

TEST(BubbleBookRows, RowsShownValuesAndSteps) {
  const auto rows = ps::general_tab_section_row_list(2, PanelKind::BubbleDom);
  ASSERT_EQ(rows.size(), 34u);
  EXPECT_EQ(ps::general_tab_section_titles(2, PanelKind::BubbleDom), "Стакан");
  EXPECT_EQ(rows[0].control, ps::Control::Caption);
  EXPECT_EQ(rows[25].label, "АЙСБЕРГИ");
  EXPECT_EQ(ps::row_label(rows[1]), "Глубина стакана");

  SettingsDraft b = bubble();
  auto& s = std::get<st::BubbleDomPanelSettings>(b).bubble_dom;
  // The steppers and lists below show a value within the range whatever the record holds. The
  // record is set directly here, as a file could set it, and is not corrected by being shown.
  s.fixed_depth = 5000;
  EXPECT_EQ(ps::setting_choices(b, S::BubbleFixedDepth)->selected, 5u);
  // Depths between entries take a neighbour: 35 stays with the entry of 20, while 999 already
  // counts as the last one, the same as 5000 above.
  for (auto [depth, sel] : {std::pair{0u, 0u}, {20u, 1u}, {35u, 1u}, {75u, 2u}, {300u, 3u}, {750u, 4u}, {999u, 5u}}) {
    s.fixed_depth = depth;
    EXPECT_EQ(ps::setting_choices(b, S::BubbleFixedDepth)->selected, sel) << depth;
  }
  s.auto_center_delay_sec = 7200;
  EXPECT_EQ(ps::stepper_value(b, S::BubbleAutoCenterDelay).value, 3600);
  s.fast_scroll_steps = 0;
  EXPECT_EQ(ps::stepper_value(b, S::BubbleFastScroll).value, 1);
  s.fast_scroll_steps = 50;
  EXPECT_EQ(ps::stepper_value(b, S::BubbleFastScroll).value, 20);
  s.iceberg_multiple = 0;
  EXPECT_EQ(ps::stepper_value(b, S::BubbleIcebergMultiple).value, 1);
  s.iceberg_multiple = 250;
  EXPECT_EQ(ps::stepper_value(b, S::BubbleIcebergMultiple).value, 100);
  s.big_volume_1_lots = 5000000;
  EXPECT_EQ(ps::stepper_value(b, S::BubbleBigVolume1Lots).value, 1000000);
  // Zero means the block is off, and heights that are on run from 60 to 400. So 30 shows 60, while
  // -5 and NaN show as off. The fraction is dropped, not rounded: 250.7 shows 250.
  for (auto [h, shown] : {std::pair{0.0f, 0}, {30.0f, 60}, {250.7f, 250}, {1000.0f, 400}, {-5.0f, 0},
                          {std::nanf(""), 0}}) {
    s.work_block_h = h;
    EXPECT_EQ(ps::stepper_value(b, S::BubbleWorkBlockH).value, shown) << h;
  }
  // The volume block: one step down from 60 is off, one up from off is 140, typing 75 stores 75.
  s.work_block_h = 60;
  EXPECT_EQ(ps::setting_edit_step(b, S::BubbleWorkBlockH, -1)->number, 0);
  s.work_block_h = 0;
  EXPECT_EQ(ps::setting_edit_step(b, S::BubbleWorkBlockH, 1)->number, 140);
  // A typed height lands where it was typed, unlike the first step up from off, which jumps to
  // 140.
  ps::apply_setting_edit(b, *ps::setting_edit_from_typed(b, S::BubbleWorkBlockH, 75));
  EXPECT_FLOAT_EQ(s.work_block_h, 75);
  ps::apply_setting_edit(b, *ps::setting_edit_from_typed(b, S::BubbleLadderFullScale, 5e9));
  EXPECT_EQ(s.ladder_full_scale, 1000000000u);

  // Centring: unset follows the older spread flag; a set method wins.
  s.center_method.reset();
  s.center_by_spread = false;
  EXPECT_EQ(ps::setting_choices(b, S::BubbleCenterMethod)->items[ps::setting_choices(b, S::BubbleCenterMethod)->selected],
            "Цена последнего тика");
  s.center_by_spread = true;
  EXPECT_EQ(ps::setting_choices(b, S::BubbleCenterMethod)->selected, 0u);
  // Choosing an entry stores a method, and from then on the older flag no longer decides. The last
  // check shows it: BestPrices stays selected although the flag says otherwise.
  ps::apply_setting_edit(b, *ps::setting_edit_from_choice(S::BubbleCenterMethod, 1));
  EXPECT_EQ(s.center_method, st::CenterMethod::LastTrade);
  s.center_method = st::CenterMethod::BestPrices;
  s.center_by_spread = false;
  EXPECT_EQ(ps::setting_choices(b, S::BubbleCenterMethod)->selected, 0u);
  EXPECT_EQ(ps::setting_choices(b, S::BubblePriceSide)->items[1], "Слева");
}

TEST(BubbleTicksRows, ShownValuesAndLists) {
  ASSERT_EQ(ps::general_tab_section_row_list(1, PanelKind::BubbleDom).size(), 35u);
  SettingsDraft b = bubble();
  auto& s = std::get<st::BubbleDomPanelSettings>(b).bubble_dom;
  // A radius that is not a number shows 11. The fields below are held to their own limits instead:
  // the distance to -20, the tick time to 50..10000 and the line width to 1..3.
  s.print_radius_large = std::nanf("");
  EXPECT_EQ(ps::stepper_value(b, S::BubblePrintRadiusLarge).value, 11);
  s.print_distance = -25;
  EXPECT_EQ(ps::stepper_value(b, S::BubblePrintDistance).value, -20);
  s.print_tick_ms = 0;
  EXPECT_EQ(ps::stepper_value(b, S::BubblePrintTickMs).value, 50);
  s.print_tick_ms = 20000;
  EXPECT_EQ(ps::stepper_value(b, S::BubblePrintTickMs).value, 10000);
  s.print_line_width = 0;
  EXPECT_EQ(ps::stepper_value(b, S::BubblePrintLineWidth).value, 1);
  s.print_line_width = 7;
  EXPECT_EQ(ps::stepper_value(b, S::BubblePrintLineWidth).value, 3);
  // The share is stored as a fraction and shown in percent, so 0.05 would be 5 and is held to 10.
  // Infinity is not held to the upper limit but shows 55.
  s.profile_share = 0.05f;
  EXPECT_EQ(ps::stepper_value(b, S::BubbleProfileShare).value, 10);
  s.profile_share = std::numeric_limits<float>::infinity();
  EXPECT_EQ(ps::stepper_value(b, S::BubbleProfileShare).value, 55);
  s.profile_share = 0.55f;
  ps::apply_setting_edit(b, *ps::setting_edit_step(b, S::BubbleProfileShare, 1));
  EXPECT_NEAR(s.profile_share, 0.56f, 1e-6);
  // With no style set, the older polyline flag picks the entry, here index 2.
  s.print_style.reset();
  s.print_polyline = true;
  EXPECT_EQ(ps::setting_choices(b, S::BubblePrintStyle)->selected, 2u);
  // The same order of periods as on the tape: unset and unknown ones show the session, 300 is
  // entry 3, and entry 6 stores 3600.
  for (auto [period, sel] : {std::pair{std::optional<uint64_t>{}, 0u}, {120, 0u}, {300, 3u}}) {
    s.profile_period_sec = period;
    EXPECT_EQ(ps::setting_choices(b, S::BubbleProfilePeriod)->selected, sel);
  }
  ps::apply_setting_edit(b, *ps::setting_edit_from_choice(S::BubbleProfilePeriod, 6));
  EXPECT_EQ(s.profile_period_sec, 3600u);
  ps::apply_setting_edit(b, *ps::setting_edit_from_choice(S::BubbleScale, 1));
  EXPECT_EQ(s.scale, st::BubbleScale::Linear);
  EXPECT_EQ(ps::setting_choices(b, S::BubbleScale)->selected, 1u);
}

}  // namespace

namespace {

// Keeps the rows in the order the section lists them, so the comparisons below fail on a moved row
// as well as on a renamed one.
std::vector<std::string> labels_of(uint8_t section) {
  std::vector<std::string> out;
  for (const auto& r : ps::general_tab_section_row_list(section, PanelKind::BubbleDom))
    out.emplace_back(ps::row_label(r));
  return out;
}

TEST(BubbleMoreRows, SectionsTitlesAndLabelsInOrder) {
  EXPECT_EQ(ps::general_tab_section_titles(0, PanelKind::BubbleDom), "Кластеры");
  EXPECT_EQ(ps::general_tab_section_titles(3, PanelKind::BubbleDom), "Типографика");
  EXPECT_EQ(ps::general_tab_section_titles(4, PanelKind::BubbleDom), "Цвета панели");
  EXPECT_EQ(ps::general_tab_section_titles(16, PanelKind::BubbleDom), "Торговля");
  EXPECT_EQ(labels_of(0),
            (std::vector<std::string>{"Показывать кластеры", "Тело свечи", "Зона спреда: половины", "Границы спреда",
                                      "Сокращать зону спреда", "Таймфрейм кластеров", "Стиль кластеров (текст)",
                                      "Колонок кластеров (0 — авто)", "Ширина колонки, px (0 — авто)",
                                      "Заполнение кластеров при, лоты", "Стиль кластеров (цвет)", "Объём в кластере",
                                      "POC в рамке", "Отмечать имбалансы", "Порог имбаланса, ×",
                                      "Показывать числа от объёма", "Подсвечивать от объёма"}));
  EXPECT_EQ(labels_of(3), (std::vector<std::string>{
                              "Кегль зон: авто/вручную", "Группа линковки (0 — без линковки)", "Семейство шрифта",
                              "Кегль кластеров, px (0 — авто)", "Кегль ленты, px (0 — авто)",
                              "Кегль лестницы, px (0 — авто)", "Высота строки", "Кегль обычный", "Кегль малый",
                              "Жирный шрифт кластеров", "Жирный шрифт ленты", "Жирный шрифт лестницы"}));
  EXPECT_EQ(labels_of(4),
            (std::vector<std::string>{"Кластеры: покупки", "Кластеры: продажи", "Спред: аск (красный)",
                                      "Спред: бид (зелёный)", "Дельта: покупки", "Дельта: продажи", "Средняя цена",
                                      "Уровень POC", "Фон подсказки", "Рамка подсказки", "Линии уровней",
                                      "Лента: кружки покупок", "Лента: кружки продаж", "Лента: точки покупок",
                                      "Лента: точки продаж", "Лента: цифры покупок", "Лента: цифры продаж",
                                      "Лента: линия принтов", "Стакан: фон покупок", "Стакан: фон продаж"}));
  EXPECT_EQ(labels_of(16),
            (std::vector<std::string>{
                "Дальность заброса лимитных заявок", "Дальность заброса от стоп-заявок", "Стоп-лосс", "Тейк-профит",
                "Трейлинг", "Единица SL/TP", "Рыночные заявки: закрытие", "Рыночные заявки: переворот",
                "Рыночные заявки: покупка", "Рыночные заявки: продажа", "Отображение рабочих объёмов",
                "Метод цены позиции", "Рабочий объём 1, лоты", "Рабочий объём 2, лоты", "Рабочий объём 3, лоты",
                "Рабочий объём 4, лоты", "Рабочий объём 5, лоты", "Рабочий объём 1, $", "Рабочий объём 2, $",
                "Рабочий объём 3, $", "Рабочий объём 4, $", "Рабочий объём 5, $", "Отображение прибыли"}));
  // Section 4 holds the panel's colours, which none of the three controls handled below can edit,
  // so it is left out of this loop.
  for (uint8_t s : {0, 3, 16})
    for (const auto& r : ps::general_tab_section_row_list(s, PanelKind::BubbleDom)) {
      const auto id = static_cast<S>(r.id);
      const SettingsDraft b = bubble();
      // Ties each row's control to the function that serves it: a toggle row must yield a toggle
      // edit, a stepper row a step and a dropdown row a list. A row with another control fails the
      // test until it gets a case here.
      switch (r.control) {
        case ps::Control::Toggle: EXPECT_TRUE(ps::setting_toggle_edit(b, id)) << st::setting_id_name(id); break;
        case ps::Control::Stepper: EXPECT_TRUE(ps::setting_edit_step(b, id, 1)) << st::setting_id_name(id); break;
        case ps::Control::Dropdown: EXPECT_TRUE(ps::setting_choices(b, id)) << st::setting_id_name(id); break;
        default: ADD_FAILURE() << "row " << r.id;
      }
    }
}

// (what, field setter, setting, shown on the stepper)
struct ShownCase {
  const char* what;
  // A plain function pointer is enough, because the lambdas in the table capture nothing.
  void (*set)(st::BubbleDomSettings&);
  S id;
  // A whole number even for fractional lots: the value counts units of the smallest shown decimal,
  // so 2.4 is 24 and 0.01 is 1.
  int64_t shown;
};

TEST(BubbleMoreRows, ShownValuesOfTheSteppers) {
  // Unlike the volume block's height, a font size is rounded: 12.6 shows 13. The working volumes
  // are numbered from 0, so BubbleWorkUsd4 is the fifth. The order throw of 900 is shown
  // unchanged.
  const ShownCase cases[] = {
      {"imbalance 1 shows 2", [](st::BubbleDomSettings& b) { b.imbalance_ratio = 1; }, S::BubbleImbalanceRatio, 2},
      {"imbalance 15 shows 10", [](st::BubbleDomSettings& b) { b.imbalance_ratio = 15; }, S::BubbleImbalanceRatio, 10},
      {"link group 12 shows 8", [](st::BubbleDomSettings& b) { b.link_group = 12; }, S::BubbleLinkGroup, 8},
      {"columns 25 show 10", [](st::BubbleDomSettings& b) { b.footprint_columns = 25; }, S::BubbleFootprintColumns, 10},
      {"values from 5e6 show 1e6", [](st::BubbleDomSettings& b) { b.show_values_from = 5000000; },
       S::BubbleShowValuesFrom, 1000000},
      {"cluster font 12.6 shows 13", [](st::BubbleDomSettings& b) { b.cluster_font_px = 12.6f; }, S::BubbleClusterFont,
       13},
      {"work lot 2.4 shows as stored (tenths)", [](st::BubbleDomSettings& b) { b.work_volumes.lots[1] = 2.4; },
       S::BubbleWorkLot1, 24},
      {"work lot 0.01 shows as stored (hundredths)", [](st::BubbleDomSettings& b) { b.work_volumes.lots[1] = 0.01; },
       S::BubbleWorkLot1, 1},
      {"work usd 5 is the fifth", [](st::BubbleDomSettings& b) { b.work_volumes.notional[4] = 777; },
       S::BubbleWorkUsd4, 777},
      {"a throw is shown as stored", [](st::BubbleDomSettings& b) { b.order_throw_steps = 900; },
       S::BubbleOrderThrow, 900},
  };
  for (const auto& c : cases) {
    SettingsDraft d = bubble();
    c.set(std::get<st::BubbleDomPanelSettings>(d).bubble_dom);
    EXPECT_EQ(ps::stepper_value(d, c.id).value, c.shown) << c.what;
  }
  EXPECT_EQ(ps::stepper_value(bubble(), S::BubblePrintFont).suffix, " px");
  EXPECT_EQ(ps::stepper_value(bubble(), S::BubbleStopLoss).suffix, "");
}

TEST(BubbleMoreRows, ChoicesFollowTheStoredValueAndOlderFlags) {
  SettingsDraft d = bubble();
  auto& b = std::get<st::BubbleDomPanelSettings>(d).bubble_dom;
  // Footprint length: 0 counts as 1, ties go to the shorter, above 3600 counts as 3600.
  for (auto [len, sel] : {std::pair<uint64_t, size_t>{0, 0}, {180, 0}, {600, 1}, {7200, 2}, {900, 2}}) {
    // The entries are 60, 300 and 900 seconds. A length of 180 is 120 away from both 60 and 300
    // and takes 60; 600 is 300 away from both 300 and 900 and takes 300.
    b.footprint_sec = len;
    EXPECT_EQ(ps::setting_choices(d, S::BubbleFootprintSec)->selected, sel) << len;
  }
  // Steps move between list entries. 200 is 100 away from 300 and 140 from 60, so it counts as
  // 300, and its neighbours are 900 and 60.
  b.footprint_sec = 200;
  EXPECT_EQ(ps::setting_edit_step(d, S::BubbleFootprintSec, 1)->number, 900);
  EXPECT_EQ(ps::setting_edit_step(d, S::BubbleFootprintSec, -1)->number, 60);
  EXPECT_FALSE(ps::setting_edit_from_typed(d, S::BubbleFootprintSec, 120)) << "no typed entry";
  ps::apply_setting_edit(d, *ps::setting_edit_from_choice(S::BubbleFootprintSec, 2));
  EXPECT_EQ(b.footprint_sec, 900u);
  EXPECT_FALSE(ps::setting_edit_from_choice(S::BubbleFootprintSec, 3));

  // While no colour mode is set, the older flag decides: true shows the delta entry and false the
  // first one.
  b.color_by_delta = true;
  EXPECT_EQ(ps::setting_choices(d, S::BubbleClusterColor)->items[ps::setting_choices(d, S::BubbleClusterColor)->selected],
            "Дельта");
  b.color_by_delta = false;
  EXPECT_EQ(ps::setting_choices(d, S::BubbleClusterColor)->selected, 0u);
  ps::apply_setting_edit(d, *ps::setting_edit_from_choice(S::BubbleClusterColor, 2));
  EXPECT_EQ(b.cluster_color, st::ClusterColorMode::DeltaVolume);
  b.color_by_delta = true;
  EXPECT_EQ(ps::setting_choices(d, S::BubbleClusterColor)->selected, 2u) << "a set choice wins over the flag";

  // An enum value outside the known styles, as a cast can produce, still selects a valid entry,
  // index 2.
  b.footprint_style = static_cast<st::BubbleFootprintStyle>(7);
  EXPECT_EQ(ps::setting_choices(d, S::BubbleFootprintStyle)->selected, 2u);
  EXPECT_EQ(ps::setting_choices(d, S::BubbleFontFamily)->items,
            (std::vector<std::string>{"Авто", "Verdana", "Calibri", "Segoe UI", "Tahoma", "Trebuchet MS"}));
  ps::apply_setting_edit(d, *ps::setting_edit_from_choice(S::BubbleFontFamily, 5));
  EXPECT_EQ(b.font_family, st::BubbleFontFamily::TrebuchetMs);
  EXPECT_FALSE(ps::setting_edit_from_choice(S::BubbleFontFamily, 6));
  ps::apply_setting_edit(d, *ps::setting_edit_from_choice(S::BubblePositionPrice, 2));
  EXPECT_EQ(ps::setting_choices(d, S::BubblePositionPrice)->items[2], "L — последняя");
  EXPECT_EQ(b.position_price_method, st::PositionPriceMethod::Last);
}

TEST(BubbleMoreRows, NormalisingAndCouplings) {
  SettingsDraft d = bubble();
  auto& b = std::get<st::BubbleDomPanelSettings>(d).bubble_dom;
  // Builds a number edit by hand, past the limits that steps and typed entry apply. What the
  // checks below see is therefore the normalising done when an edit is applied.
  const auto num = [](S id, double v) { return ps::SettingEdit{id, ps::SettingEdit::Kind::Number, false, v, {}, {}}; };
  // Column width: 1..23 px are stored as 24, and the steps pass between 0 and 24 both ways.
  ps::apply_setting_edit(d, num(S::BubbleFootprintColPx, 5));
  EXPECT_EQ(b.footprint_col_px, 24u);
  // Zero means automatic width, and 1..23 are not used, so one step down from 24 goes straight to
  // 0. From there one step up returns to 24.
  EXPECT_EQ(ps::setting_edit_step(d, S::BubbleFootprintColPx, -1)->number, 0);
  EXPECT_EQ(ps::setting_edit_step(d, S::BubbleFootprintColPx, 1)->number, 25);
  ps::apply_setting_edit(d, num(S::BubbleFootprintColPx, 0));
  EXPECT_EQ(b.footprint_col_px, 0u);
  EXPECT_EQ(ps::setting_edit_step(d, S::BubbleFootprintColPx, 1)->number, 24);
  ps::apply_setting_edit(d, *ps::setting_edit_from_typed(d, S::BubbleFootprintColPx, 100));
  EXPECT_EQ(b.footprint_col_px, 100u) << "typed lands where typed";
  ps::apply_setting_edit(d, num(S::BubbleFootprintColPx, 900));
  EXPECT_EQ(b.footprint_col_px, 200u);

  ps::apply_setting_edit(d, num(S::BubbleLinkGroup, 12));
  EXPECT_EQ(b.link_group, 8);
  ps::apply_setting_edit(d, num(S::BubbleImbalanceRatio, 0));
  EXPECT_EQ(b.imbalance_ratio, 2u);
  ps::apply_setting_edit(d, num(S::BubbleLadderFont, 55));
  EXPECT_FLOAT_EQ(b.ladder_font_px, 40);
  // Zero is raised to 1 second and not to the first entry of the list; picking an entry for such a
  // length happens only when it is shown.
  ps::apply_setting_edit(d, num(S::BubbleFootprintSec, 0));
  EXPECT_EQ(b.footprint_sec, 1u);
  ps::apply_setting_edit(d, num(S::BubbleWorkUsd2, 1234));
  // Only the third amount changes; its four neighbours keep their defaults.
  EXPECT_EQ(b.work_volumes.notional, (std::array<double, 5>{100, 250, 1234, 1000, 2500}));
  ps::apply_setting_edit(d, *ps::setting_edit_from_typed(d, S::BubbleWorkLot0, 0));
  EXPECT_EQ(b.work_volumes.lots[0], 1) << "held to 1..1000000";

  // A big volume in dollars switches the mark's unit; a zero leaves it.
  ps::apply_setting_edit(d, num(S::BubbleBigVolume1Usd, 0));
  // Lots is the default unit, and writing a zero dollar amount must not switch it. The next edit,
  // 500, does switch it, and a later volume in lots switches it back.
  EXPECT_EQ(b.big_volume_unit, st::VolumeUnit::Lots);
  ps::apply_setting_edit(d, num(S::BubbleBigVolume1Usd, 500));
  EXPECT_EQ(b.big_volume_1_usd, 500u);
  EXPECT_EQ(b.big_volume_unit, st::VolumeUnit::Usd);
  ps::apply_setting_edit(d, num(S::BubbleBigVolume2Lots, 3));
  EXPECT_EQ(b.big_volume_unit, st::VolumeUnit::Lots);

  // The working volumes' display is written into every instrument's choice as well.
  b.volume_choices["BTCUSDT"] = {st::VolumeChoiceUnit::Lots, 9};
  b.volume_choices["ETHUSDT"] = {st::VolumeChoiceUnit::Lots, 1};
  ps::apply_setting_edit(d, *ps::setting_edit_from_choice(S::BubbleVolumeDisplay, 1));
  EXPECT_EQ(b.volume_display, st::VolumeUnit::Usd);
  // The unit changes for each instrument, and the chosen slot is kept where it exists: 1 stays 1,
  // but 9 is held to 4, the last of the five working volumes.
  EXPECT_EQ(b.volume_choices["BTCUSDT"], (st::VolumeChoice{st::VolumeChoiceUnit::Notional, 4}));
  EXPECT_EQ(b.volume_choices["ETHUSDT"], (st::VolumeChoice{st::VolumeChoiceUnit::Notional, 1}));
}

TEST(BubbleMoreRows, ColourSlotSetter) {
  SettingsDraft d = bubble();
  auto& b = std::get<st::BubbleDomPanelSettings>(d).bubble_dom;
  ps::apply_color_edit(d, {C::BubblePrintLine, true, st::rgba(1, 2, 3)});
  EXPECT_EQ(b.print_line_color, st::rgba(1, 2, 3));
  // Setting the print line's colour does not turn the row background on; only the row background
  // slots are coupled to it.
  EXPECT_FALSE(b.row_background);
  ps::apply_color_edit(d, {C::BubbleRowBgSell, true, st::rgba(4, 5, 6)});
  EXPECT_EQ(b.row_bg_sell_color, st::rgba(4, 5, 6));
  EXPECT_TRUE(b.row_background);
  ps::apply_color_edit(d, {C::BubbleRowBgSell, false, {}});
  EXPECT_FALSE(b.row_bg_sell_color);
  EXPECT_TRUE(b.row_background) << "clearing leaves the row background on";
  // Taken after the edits above, so the comparison shows only whether the two foreign slots
  // changed anything.
  const SettingsDraft before = d;
  ps::apply_color_edit(d, {C::ChartCandleUp, true, st::rgba(9, 9, 9)});
  ps::apply_color_edit(d, {C::TapeAlternate, true, st::rgba(9, 9, 9)});
  EXPECT_EQ(d, before);
  // Two levels of optional: the outer one says that this draft has the slot, the inner one that no
  // colour is set in it. A slot of another kind would leave the outer one empty.
  EXPECT_EQ(ps::draft_color_slot(d, C::BubbleRowBgBuy), std::optional<std::optional<st::Rgba>>{std::optional<st::Rgba>{}});
}

}  // namespace

// A bubble DOM lot steps on its instrument's quantity grid (three decimals for BTCUSDT, whole
// lots for QUIK): one step the least lot, "−" never raises a value, a typed lot lands on the
// grid; without a known instrument the grid is the one the stored lot needs, so a stored 0.01
// steps by 0.01 and never becomes 1.
TEST(PanelSettingsBubble, LotsStepOnTheQuantityGrid) {
  namespace d = ps::detail;
  const struct {
    double stored, steps;
    // The number of decimals sets the grid: 3 means a least lot of 0.001, and 0 means whole lots.
    uint8_t decimals;
    double after;
  } steps[] = {{0.01, 1, 3, 0.011},   {0.01, -1, 3, 0.009},   {0.001, -1, 3, 0.001}, {0.0004, -1, 3, 0.0004},
               {0.0004, 1, 3, 0.001}, {0.0025, -1, 3, 0.002}, {0.0025, 1, 3, 0.003}, {1, -1, 0, 1},
               {3, -1, 0, 2},         {2.5, 1, 0, 3},         {0, 1, 3, 0.001},      {0, -1, 3, 0}};
  // A value off the grid goes to the next grid point in the step's direction: 0.0025 gives 0.002
  // or 0.003, and 2.5 on whole lots gives 3. The least lot does not step down to 0, so 0.001
  // stays. Nor does 0.0004 move on a step down, since the nearest usable lot, 0.001, would raise
  // it. A stored 0 stays 0 on a step down.
  for (const auto& c : steps)
    EXPECT_NEAR(d::bubble_lot_stepped(c.stored, c.steps, c.decimals), c.after, 1e-12)
        << c.stored << " " << c.steps << " " << int(c.decimals);
  // A typed lot is rounded to the grid but not below the least lot: 0.00012 would round to 0 and
  // becomes 0.001. The upper limit is 1000000.
  EXPECT_NEAR(d::bubble_lot_typed(0.5, 3), 0.5, 1e-12);
  EXPECT_NEAR(d::bubble_lot_typed(0.5, 0), 1, 1e-12);
  EXPECT_NEAR(d::bubble_lot_typed(0.00012, 3), 0.001, 1e-12);
  EXPECT_NEAR(d::bubble_lot_typed(5e9, 3), 1000000, 1e-6);
  // With no known instrument the decimals come from the stored lot: 0.01 needs two, 2 needs none.
  // A known instrument decides by itself, whatever the lot needs, and 12 decimals are held to 8.
  EXPECT_EQ(d::bubble_lot_decimals(std::nullopt, 0.01), 2);
  EXPECT_EQ(d::bubble_lot_decimals(std::nullopt, 2), 0);
  EXPECT_EQ(d::bubble_lot_decimals(std::uint8_t{3}, 0.5), 3);
  EXPECT_EQ(d::bubble_lot_decimals(std::uint8_t{12}, 0.5), 8);

  // Through the window's model: a stored 0.01 and a typed 0.5 stay as they are.
  SettingsDraft draft = bubble();
  auto& b = std::get<st::BubbleDomPanelSettings>(draft).bubble_dom;
  // No instrument is given here, so 0.01 sets a grid of two decimals. It is then the least lot,
  // which is why the step down leaves it and the step up gives 0.02.
  b.work_volumes.lots[0] = 0.01;
  ps::apply_setting_edit(draft, *ps::setting_edit_step(draft, S::BubbleWorkLot0, -1));
  EXPECT_NEAR(b.work_volumes.lots[0], 0.01, 1e-12);
  ps::apply_setting_edit(draft, *ps::setting_edit_step(draft, S::BubbleWorkLot0, 1));
  EXPECT_NEAR(b.work_volumes.lots[0], 0.02, 1e-12);
  ps::apply_setting_edit(draft, *ps::setting_edit_from_typed(draft, S::BubbleWorkLot0, 0.5));
  EXPECT_NEAR(b.work_volumes.lots[0], 0.5, 1e-12);
  // Here the instrument's three decimals are passed in, so one step adds 0.001 to 0.5. From the
  // stored 0.5 alone the grid would have only one decimal.
  ps::apply_setting_edit(draft, *d::bubble_lot_edit(draft, S::BubbleWorkLot0, 1.0, 0, std::uint8_t{3}));
  EXPECT_NEAR(b.work_volumes.lots[0], 0.501, 1e-12);
}

/*
 * Maps a colour target, made of a kind, an index and a detail number, to the field that holds the
 * colour. color_picker_target_settings copies a panel's settings into a record, color_target_read
 * and color_target_write find the field in it through the slot tables, and color_record_store puts
 * the record back on the panel. Slot ids are positions: 0-13 DOM, 14-19 tape, 20-39 bubble DOM,
 * 40-64 chart and 65-66 heatmap, so reordering a table would redirect ids. Theme colours bypass
 * the record and are read and set by slot in the theme settings.
 */
#include "korvid/ui/dialogs/color_picker/targets.h"

#include "korvid/settings/settings.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::dialogs::color_picker {
namespace {

using settings::Rgba;

// A packed colour holds alpha in the top byte, then blue, green and red, so 0xFF50C8FF is red
// 0xFF, green 0xC8, blue 0x50 at full alpha.
Rgba unpack(PackedRgba c) {
  return Rgba{render::rgba_red(c), render::rgba_green(c), render::rgba_blue(c), render::rgba_alpha(c)};
}
// Replaces the alpha byte whatever it was: 0x8050C8FF becomes 0xFF50C8FF.
PackedRgba opaque(PackedRgba c) { return (c & 0x00FFFFFFu) | 0xFF000000u; }
// Sets the alpha byte and leaves the other three: 0xFF50C8FF with alpha 28 becomes 0x1C50C8FF.
PackedRgba with_alpha(PackedRgba c, uint8_t a) { return (c & 0x00FFFFFFu) | (uint32_t{a} << 24); }

// The fourteen DOM slots in ColorSettingId order; the last four are optional.
struct DomSlot {
  // Exactly one of the two pointers is set in each table entry. Readers test plain and otherwise
  // use optional unchecked, so an entry with neither would be undefined behaviour.
  Rgba settings::DomColors::*plain = nullptr;
  std::optional<Rgba> settings::DomColors::*optional = nullptr;
};
// The array position is the slot id: 0 is bid, 10 is marked. A new entry in the middle would shift
// the ids after it.
constexpr std::array<DomSlot, 14> kDomSlots = {{
    {&settings::DomColors::bid},          {&settings::DomColors::bid_bar},
    {&settings::DomColors::ask},          {&settings::DomColors::ask_bar},
    {&settings::DomColors::mid},          {&settings::DomColors::trade_buy},
    {&settings::DomColors::trade_sell},   {&settings::DomColors::text_primary},
    {&settings::DomColors::text_secondary}, {&settings::DomColors::text_muted},
    {nullptr, &settings::DomColors::marked}, {nullptr, &settings::DomColors::bars},
    {nullptr, &settings::DomColors::clear_bar}, {nullptr, &settings::DomColors::header_text},
}};
// The tape's alternate background has its own id because it is optional and sits in the tape
// settings, not among the plain tape colours. The heatmap ids follow directly on the chart range,
// 40 + 25 = 65.
constexpr uint8_t kTapeFirst = 14, kTapeAlternate = 19, kHeatmapBuy = 65, kHeatmapSell = 66;
// Ids 14 to 18, indexed by id minus kTapeFirst: id 17 gives 3, text_secondary.
constexpr std::array<Rgba settings::TapeColors::*, 5> kTapeSlots = {
    &settings::TapeColors::buy, &settings::TapeColors::sell, &settings::TapeColors::text_primary,
    &settings::TapeColors::text_secondary, &settings::TapeColors::text_muted};

// Chart slots 40-64 and bubble-DOM slots 20-39 in ColorSettingId order; all optional.
constexpr uint8_t kBubbleFirst = 20, kChartFirst = 40;
using ChartSlot = std::optional<Rgba> settings::ChartColors::*;
// Indexed by id minus kChartFirst: id 56 gives 16, drawing_default. The length also sets the upper
// bound in optional_slot, so the table must stay in step with the ids.
constexpr std::array<ChartSlot, 25> kChartSlots = {
    &settings::ChartColors::candle_up,      &settings::ChartColors::candle_down,
    &settings::ChartColors::candle_wick,    &settings::ChartColors::candle_border,
    &settings::ChartColors::volume_up,      &settings::ChartColors::volume_down,
    &settings::ChartColors::grid,           &settings::ChartColors::axis_line,
    &settings::ChartColors::axis_text,      &settings::ChartColors::crosshair,
    &settings::ChartColors::last_up,        &settings::ChartColors::last_down,
    &settings::ChartColors::legend_text,    &settings::ChartColors::legend_bg,
    &settings::ChartColors::plot_bg,        &settings::ChartColors::watermark,
    &settings::ChartColors::drawing_default, &settings::ChartColors::drawing_selected,
    &settings::ChartColors::footprint_buy,  &settings::ChartColors::footprint_sell,
    &settings::ChartColors::footprint_heat, &settings::ChartColors::footprint_poc,
    &settings::ChartColors::footprint_va,   &settings::ChartColors::imbalance,
    &settings::ChartColors::muted};
using BubbleSlot = std::optional<Rgba> settings::BubbleDomSettings::*;
// Indexed by id minus kBubbleFirst: id 26 gives 6, mid_color. A twenty-first entry would claim id
// 40, which is the first chart id.
constexpr std::array<BubbleSlot, 20> kBubbleSlots = {
    &settings::BubbleDomSettings::buy_color,            &settings::BubbleDomSettings::sell_color,
    &settings::BubbleDomSettings::spread_up_color,      &settings::BubbleDomSettings::spread_down_color,
    &settings::BubbleDomSettings::buy_text_color,       &settings::BubbleDomSettings::sell_text_color,
    &settings::BubbleDomSettings::mid_color,            &settings::BubbleDomSettings::poc_color,
    &settings::BubbleDomSettings::readout_bg,           &settings::BubbleDomSettings::readout_border,
    &settings::BubbleDomSettings::level_line_color,     &settings::BubbleDomSettings::print_buy_color,
    &settings::BubbleDomSettings::print_sell_color,     &settings::BubbleDomSettings::print_dot_buy_color,
    &settings::BubbleDomSettings::print_dot_sell_color, &settings::BubbleDomSettings::print_buy_text_color,
    &settings::BubbleDomSettings::print_sell_text_color, &settings::BubbleDomSettings::print_line_color,
    &settings::BubbleDomSettings::row_bg_buy_color,     &settings::BubbleDomSettings::row_bg_sell_color};
// The four colours of an indicator by their number: line, POC, value area high and low.
constexpr std::array<std::optional<Rgba> settings::IndicatorConfig::*, 4> kIndicatorSlots = {
    &settings::IndicatorConfig::color, &settings::IndicatorConfig::poc_color, &settings::IndicatorConfig::vah_color,
    &settings::IndicatorConfig::val_color};

// The optional colour a chart or bubble-DOM slot names in the record; none for another slot.
std::optional<Rgba>* optional_slot(settings::ChartPanelSettings& r, uint8_t id) {
  // For an id below the range the unsigned subtraction wraps to a huge value, so i is used as an
  // index only after both checks. Id 45 gives 5, volume_down; id 65 gives 25 and is refused.
  const size_t i = size_t{id} - kChartFirst;
  return id >= kChartFirst && i < kChartSlots.size() ? &(r.chart.colors.*kChartSlots[i]) : nullptr;
}
std::optional<Rgba>* optional_slot(settings::BubbleDomPanelSettings& r, uint8_t id) {
  const size_t i = size_t{id} - kBubbleFirst;
  return id >= kBubbleFirst && i < kBubbleSlots.size() ? &(r.bubble_dom.*kBubbleSlots[i]) : nullptr;
}
// The record type picks the table, so an id from another range finds nothing: 25 is a bubble-DOM
// slot, but null on a chart record. DOM, tape and heatmap records are handled by the callers.
std::optional<Rgba>* optional_slot(PanelColorRecord& r, uint8_t id) {
  if (auto* c = std::get_if<settings::ChartPanelSettings>(&r)) return optional_slot(*c, id);
  if (auto* b = std::get_if<settings::BubbleDomPanelSettings>(&r)) return optional_slot(*b, id);
  return nullptr;
}

// Colour `which` of indicator `index` of a chart record; none out of range or on another record.
std::optional<Rgba>* indicator_slot(PanelColorRecord& r, uint64_t index, uint8_t which) {
  auto* c = std::get_if<settings::ChartPanelSettings>(&r);
  // Both numbers come from the target, and the indicator list may have become shorter since the
  // target was made, so each is checked. The pointer returned refers into the record and lasts
  // only as long as the list is not changed.
  if (!c || index >= c->chart.indicators.size() || which >= kIndicatorSlots.size()) return nullptr;
  return &(c->chart.indicators[index].*kIndicatorSlots[which]);
}

// An unset colour becomes 0, which is also what a stored all-zero colour gives. Callers treat
// alpha 0 as unset.
PackedRgba read_optional(const std::optional<Rgba>& c) { return c ? c->packed() : 0; }

// The optional colour of a column by role (0 text, 1 background, 2 bar, 3 header background,
// 4 header text); none for a role the column lacks.
template <class Column>
std::optional<Rgba>* column_role(Column& c, uint8_t role) {
  switch (role) {
    case 0: return &c.text_color;
    case 1: return &c.background;
    case 2:
      // Tested at compile time, so a column type without bar_color can share this template and
      // gives null for role 2.
      if constexpr (requires { c.bar_color; }) return &c.bar_color;
      return nullptr;
    case 3: return &c.header_background;
    case 4: return &c.header_text_color;
    default: return nullptr;
  }
}

}  // namespace

// Returns a copy, so changes reach the panel only through color_record_store. None for a panel
// kind that has no colours to pick here.
std::optional<PanelColorRecord> color_picker_target_settings(const model::PanelState& panel,
                                                             const settings::Settings& s) {
  switch (panel.kind) {
    case model::PanelKind::Dom: return PanelColorRecord{model::effective_dom_settings(panel, s)};
    case model::PanelKind::Tape: return PanelColorRecord{model::effective_tape_settings(panel, s)};
    case model::PanelKind::Heatmap: return PanelColorRecord{model::effective_heatmap_settings(panel, s)};
    case model::PanelKind::Chart: return PanelColorRecord{model::effective_chart_settings(panel, s)};
    case model::PanelKind::BubbleDom: {
      // The panel's own record wins; without one it is built from the shared bubble-DOM settings
      // and the theme's panel style. The style is clamped in both cases.
      settings::BubbleDomPanelSettings r = panel.bubble_dom_settings
                                               ? *panel.bubble_dom_settings
                                               : settings::BubbleDomPanelSettings{s.bubble_dom, model::theme_panel_style(s.theme)};
      r.style = model::panel_style_clamped(r.style);
      return PanelColorRecord{std::move(r)};
    }
    default: return std::nullopt;
  }
}

// None means the record has no such slot, while 0 means the slot exists but is unset.
// open_color_picker_for_setting depends on the difference: it gives up on the first and looks for
// a default on the second.
std::optional<PackedRgba> color_target_read(const PanelColorRecord& r, const kit::ColorTarget& t) {
  using K = kit::ColorTargetKind;
  if (t.kind == K::SettingColor) {
    const uint8_t id = t.detail;
    // An id is accepted only together with its record type. Id 3 on a tape record fails every test
    // here and ends as none.
    if (const auto* d = std::get_if<settings::DomPanelSettings>(&r); d && id < kDomSlots.size()) {
      const DomSlot& slot = kDomSlots[id];
      return slot.plain ? (d->colors.*slot.plain).packed() : read_optional(d->colors.*slot.optional);
    }
    if (const auto* p = std::get_if<settings::TapePanelSettings>(&r); p && id >= kTapeFirst && id <= kTapeAlternate) {
      if (id == kTapeAlternate) return read_optional(p->tape.alternate_background);
      return (p->colors.*kTapeSlots[id - kTapeFirst]).packed();
    }
    if (const auto* h = std::get_if<settings::HeatmapPanelSettings>(&r); h && (id == kHeatmapBuy || id == kHeatmapSell))
      return read_optional(id == kHeatmapBuy ? h->heatmap.buy_color : h->heatmap.sell_color);
    // The slot helpers return mutable pointers so that the write can share them; the cast is sound
    // because the slot is only read.
    if (const auto* slot = optional_slot(const_cast<PanelColorRecord&>(r), id)) return read_optional(*slot);
    return std::nullopt;
  }
  if (t.kind == K::IndicatorColor) {
    if (const auto* slot = indicator_slot(const_cast<PanelColorRecord&>(r), t.index, t.detail))
      return read_optional(*slot);
    return std::nullopt;
  }
  if (t.kind == K::ColumnColor) {
    if (const auto* d = std::get_if<settings::DomPanelSettings>(&r)) {
      if (t.index >= d->dom.columns.size()) return std::nullopt;
      // Copied because column_role needs a mutable column and the record is const. The pointer it
      // returns refers to this local copy, so it must not outlive the block.
      auto col = d->dom.columns[t.index];
      const std::optional<Rgba>* c = column_role(col, t.detail);
      if (!c) return std::nullopt;
      // A colour set on the column comes first. Unset text and header text fall back to the
      // record's primary text and an unset bar to its bid bar, so the picker starts on a visible
      // colour; unset backgrounds give 0.
      if (*c) return (*c)->packed();
      if (t.detail == 0 || t.detail == 4) return d->colors.text_primary.packed();
      if (t.detail == 2) return d->colors.bid_bar.packed();
      return 0;
    }
    if (const auto* p = std::get_if<settings::TapePanelSettings>(&r)) {
      if (t.index >= p->tape.columns.size()) return std::nullopt;
      auto col = p->tape.columns[t.index];
      const std::optional<Rgba>* c = column_role(col, t.detail);
      if (!c) return std::nullopt;
      if (*c) return (*c)->packed();
      // Same fallback as for a DOM column, for the two text roles only.
      if (t.detail == 0 || t.detail == 4) return p->colors.text_primary.packed();
      return 0;
    }
  }
  return std::nullopt;
}

// Returns true once a slot was found and assigned; on false the record is unchanged. Whether the
// picked alpha is kept depends on the slot, so a colour can read back different from the one
// written.
bool color_target_write(PanelColorRecord& r, const kit::ColorTarget& t, PackedRgba c) {
  using K = kit::ColorTargetKind;
  if (t.kind == K::SettingColor) {
    const uint8_t id = t.detail;
    if (auto* d = std::get_if<settings::DomPanelSettings>(&r); d && id < kDomSlots.size()) {
      const DomSlot& slot = kDomSlots[id];
      // The ten plain colours keep the picked alpha, while the four optional ones are forced
      // opaque: 0x80FF0000 written to id 10 is stored as 0xFFFF0000. An optional DOM colour
      // therefore cannot be unset from here.
      if (slot.plain) d->colors.*slot.plain = unpack(c);
      else d->colors.*slot.optional = unpack(opaque(c));
      return true;
    }
    if (auto* p = std::get_if<settings::TapePanelSettings>(&r); p && id >= kTapeFirst && id <= kTapeAlternate) {
      if (id == kTapeAlternate) p->tape.alternate_background = unpack(c);
      else p->colors.*kTapeSlots[id - kTapeFirst] = unpack(c);
      return true;
    }
    // Heatmap colours are stored opaque too, so a pick with alpha 0 becomes a solid colour and
    // does not clear the slot.
    if (auto* h = std::get_if<settings::HeatmapPanelSettings>(&r); h && (id == kHeatmapBuy || id == kHeatmapSell)) {
      (id == kHeatmapBuy ? h->heatmap.buy_color : h->heatmap.sell_color) = unpack(opaque(c));
      return true;
    }
    // Chart colours are drawn opaque; a bubble-DOM colour keeps its alpha (its fills are tints).
    std::optional<Rgba>* slot = optional_slot(r, id);
    if (!slot) return false;
    *slot = unpack(std::holds_alternative<settings::ChartPanelSettings>(r) ? opaque(c) : c);
    return true;
  }
  if (t.kind == K::IndicatorColor) {
    // A transparent pick gives the colour back to the indicator's kind.
    std::optional<Rgba>* slot = indicator_slot(r, t.index, t.detail);
    if (!slot) return false;
    // Only alpha 0 resets the slot, after which it reads as 0 and the picker opens on the kind's
    // default. Alpha 1 already counts as a colour and is stored with alpha 255.
    if (render::rgba_alpha(c) == 0) slot->reset();
    else *slot = unpack(opaque(c));
    return true;
  }
  if (t.kind == K::ColumnColor) {
    // Generic because the DOM and tape column lists have different element types. The alpha is
    // stored as picked, and alpha 0 sets a transparent colour instead of unsetting the slot.
    auto write = [&](auto& columns) {
      if (t.index >= columns.size()) return false;
      std::optional<Rgba>* slot = column_role(columns[t.index], t.detail);
      if (!slot) return false;
      *slot = unpack(c);
      return true;
    };
    if (auto* d = std::get_if<settings::DomPanelSettings>(&r)) return write(d->dom.columns);
    if (auto* p = std::get_if<settings::TapePanelSettings>(&r)) return write(p->tape.columns);
  }
  return false;
}

// Follows the record's type and does not check the panel's kind, so the record must come from this
// same panel. The whole record is stored, not one colour: a bubble-DOM panel that used the shared
// settings has its own from then on, and color_picker_target_settings no longer consults the
// shared ones for it.
void color_record_store(model::PanelState& panel, const PanelColorRecord& r) {
  if (const auto* d = std::get_if<settings::DomPanelSettings>(&r)) panel.dom_settings = *d;
  else if (const auto* p = std::get_if<settings::TapePanelSettings>(&r)) panel.tape_settings = *p;
  else if (const auto* h = std::get_if<settings::HeatmapPanelSettings>(&r)) panel.heatmap_settings = *h;
  else if (const auto* c = std::get_if<settings::ChartPanelSettings>(&r)) panel.chart_settings = *c;
  else if (const auto* b = std::get_if<settings::BubbleDomPanelSettings>(&r)) panel.bubble_dom_settings = *b;
}

// The colour a slot starts from while it is unset, taken from the current theme metrics. None for
// slots without a case, such as the tape's plain colours; the caller then keeps what it read.
std::optional<PackedRgba> color_slot_theme_default(uint8_t slot, const render::UiMetrics& m) {
  using C = settings::ColorSettingId;
  switch (static_cast<C>(slot)) {
    case C::DomBid: return m.bid_color;
    case C::DomBidBar: return m.bid_bar;
    case C::DomAsk: return m.ask_color;
    case C::DomAskBar: return m.ask_bar;
    case C::DomMid: return m.mid_color;
    case C::DomTradeBuy: return m.trade_buy;
    case C::DomTradeSell: return m.trade_sell;
    case C::DomTextPrimary: return m.text_primary;
    case C::DomTextSecondary: return m.text_secondary;
    case C::DomTextMuted: return m.text_muted;
    case C::DomMarked: return m.warning;
    case C::DomBars:
    case C::DomClearBar: return m.border;
    case C::DomHeaderText: return m.text_muted;
    case C::TapeAlternate: return m.panel_background;
    // A buy trades at the ask, so the buy slots take the ask colours and the sell slots the bid
    // colours.
    case C::BubbleBuy: return m.ask_bar;
    case C::BubbleSell: return m.bid_bar;
    case C::BubbleBuyText: return m.ask_color;
    case C::BubbleSellText: return m.bid_color;
    // Alpha 28 of 255 is about 11% opacity. It replaces the theme colour's own alpha, so the tint
    // stays equally faint under any theme.
    case C::BubbleSpreadUp: return with_alpha(m.trade_sell, 28);
    case C::BubbleSpreadDown: return with_alpha(m.trade_buy, 28);
    case C::BubbleMid: return m.mid_color;
    case C::BubblePoc: return m.warning;
    case C::BubbleReadoutBg: return m.panel_background;
    case C::BubbleReadoutBorder:
    case C::BubbleLevelLine: return m.border;
    case C::BubblePrintBuy: return m.ask_bar;
    case C::BubblePrintSell: return m.bid_bar;
    case C::BubblePrintDotBuy: return m.ask_color;
    case C::BubblePrintDotSell: return m.bid_color;
    case C::BubblePrintBuyText:
    // Opaque white whatever the theme.
    case C::BubblePrintSellText: return 0xFFFFFFFFu;
    case C::BubblePrintLine: return with_alpha(m.mid_color, 70);
    case C::BubbleRowBgBuy: return with_alpha(m.ask_bar, 30);
    case C::BubbleRowBgSell: return with_alpha(m.bid_bar, 30);
    case C::ChartCandleUp:
    case C::ChartVolumeUp:
    case C::ChartLastUp:
    case C::ChartFootprintBuy:
    case C::HeatmapBuy: return m.trade_buy;
    case C::ChartCandleDown:
    case C::ChartVolumeDown:
    case C::ChartLastDown:
    case C::ChartFootprintSell:
    case C::HeatmapSell: return m.trade_sell;
    case C::ChartCandleWick: return m.text_secondary;
    case C::ChartCandleBorder:
    case C::ChartGrid:
    case C::ChartAxisLine: return m.border;
    case C::ChartAxisText:
    case C::ChartCrosshair:
    case C::ChartWatermark:
    case C::ChartFootprintVa:
    case C::ChartMuted: return m.text_muted;
    case C::ChartLegendText:
    case C::ChartDrawingSelected:
    case C::ChartImbalance: return m.text_primary;
    case C::ChartLegendBg:
    case C::ChartPlotBg: return m.panel_background;
    case C::ChartDrawingDefault: return 0xFF50C8FFu;  // #FFC850
    case C::ChartFootprintHeat:
    case C::ChartFootprintPoc: return m.warning;
    default: return std::nullopt;
  }
}

// An out-of-range slot reads slot 0, so the index stays inside the table. set_theme_color differs
// on purpose of safety in writing: it ignores such a slot, and slot 0 is not overwritten by
// mistake.
PackedRgba theme_color(const settings::ThemeSettings& t, uint8_t slot) {
  return settings::theme_colors(t)[slot < kThemeSlots ? slot : 0].packed();
}

void set_theme_color(settings::ThemeSettings& t, uint8_t slot, PackedRgba c) {
  if (slot >= kThemeSlots) return;
  // The theme takes its colours as a whole table, so the current ones are copied, one entry is
  // replaced and all are set again. The picked alpha is kept.
  settings::ThemeColors colors = settings::theme_colors(t);
  colors[slot] = unpack(c);
  settings::set_theme_colors(t, colors);
}

}  // namespace korvid::ui::dialogs::color_picker

// Index: painting; edits through the shared stores; pieces the two-pane tabs share; state; geometry;
// accessibility; the tabs' state; body; links.
#include "korvid/ui/dialogs/panel_settings/window.h"

#include "korvid/ui/dialogs/panel_settings/draft_fields.h"
#include "korvid/ui/dialogs/panel_settings/tabs.h"
#include "korvid/ui/dialogs/panel_settings/window_parts.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/core/market.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/kit/settings_tab.h"
#include "korvid/ui/kit/text_fit.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/color.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"
#include "korvid/util/utf8.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::panel_settings {
using namespace detail;
namespace {

using model::PanelKind;
using render::DrawList;
using render::PackedRgba;
using render::TextContext;
using render::UiMetrics;

constexpr float kGap = 8, kTol = 0.01f, kStrip = 28;

spdlog::logger& log_ui() { return log::get("korvid::ui::render::app::settings_click"); }

bool wholly_visible(float y, float h, float top, float bottom) { return y >= top - kTol && y + h <= bottom + kTol; }

}  // namespace
namespace detail {
std::optional<settings::BubbleDomPanelSettings> bubble_record(const model::PanelState& p, const settings::Settings& s) {
  if (p.kind != PanelKind::BubbleDom) return std::nullopt;
  settings::BubbleDomPanelSettings r =
      p.bubble_dom_settings ? *p.bubble_dom_settings
                            : settings::BubbleDomPanelSettings{s.bubble_dom, model::theme_panel_style(s.theme)};
  r.style = model::panel_style_clamped(r.style);
  return r;
}
}  // namespace detail
namespace {

}  // namespace
namespace detail {
void frame_lines(const Rect& r, PackedRgba c, DrawList& list) {
  kit::box_push(list, r.x, r.y, r.w, 1, c);
  kit::box_push(list, r.x, r.y + r.h - 1, r.w, 1, c);
  kit::box_push(list, r.x, r.y, 1, r.h, c);
  kit::box_push(list, r.x + r.w - 1, r.y, 1, r.h, c);
}
}  // namespace detail
namespace {

bool in_list(const std::vector<uint8_t>& list, uint8_t id) { return std::find(list.begin(), list.end(), id) != list.end(); }

// One placed piece of the general tab: a header or a row, with where it lies.
struct Placed {
  bool header = false;
  uint8_t section = 0;
  const SettingRow* row = nullptr;
  float y = 0;
};

// The tab's walk: headers and rows with their tops, stopping after the first section that ends
// below the viewport. Drawing, hits and accessibility all take it.
template <class F>
void walk(const GeneralTabState& st, SettingsTab tab, const Rect& vp, PanelKind kind, F&& f) {
  float y = vp.y - st.scroll_offset;
  const float bottom = vp.y + vp.h;
  for (uint8_t s : tab_sections(tab)) {
    if (s >= kSectionCount || general_tab_section_titles(s, kind).empty()) continue;
    f(Placed{true, s, nullptr, y});
    y += kRow;
    if (!st.collapsed[s]) {
      for (const SettingRow& r : general_tab_section_row_list(s, kind)) {
        f(Placed{false, s, &r, y});
        y += kRow;
      }
    }
    if (y > bottom) return;
    y += kGap;
  }
}

// What the current tab's body is.
enum class BodyKind : uint8_t { NotUsed, Placeholder, Columns, Templates, Indicators, General };

// Whether a market kind has columns and templates: a tab it lacks says it is not used. A kind of
// no row has its columns tab and a placeholder for templates.
struct KindTabs {
  PanelKind kind;
  bool columns;
  bool templates;
};
constexpr KindTabs kMarketKindTabs[] = {
    {PanelKind::Dom, true, true},       {PanelKind::Tape, true, true},       {PanelKind::Chart, false, true},
    {PanelKind::Heatmap, false, false}, {PanelKind::BubbleDom, false, true}, {PanelKind::Trading, false, false},
};

BodyKind body_kind(const SettingsWindowState& s, bool have_draft) {
  const KindTabs* row = nullptr;
  for (const KindTabs& r : kMarketKindTabs)
    if (r.kind == s.target_kind) row = &r;
  switch (s.tab) {
    case SettingsTab::Columns:
      if (row && !row->columns) return BodyKind::NotUsed;
      return have_draft ? BodyKind::Columns : BodyKind::Placeholder;
    case SettingsTab::Templates:
      if (!row) return BodyKind::Placeholder;
      return row->templates ? BodyKind::Templates : BodyKind::NotUsed;
    case SettingsTab::Indicators:
      if (s.target_kind != PanelKind::Chart) return BodyKind::NotUsed;
      return have_draft ? BodyKind::Indicators : BodyKind::Placeholder;
    default: return have_draft ? BodyKind::General : BodyKind::Placeholder;
  }
}

SettingsTab tab_at(PanelKind kind, size_t i) {
  const auto list = settings_tab_list(kind);
  return i < list.size() ? list[i] : list.front();
}

size_t highlighted(const SettingsWindowState& s) {
  const auto list = settings_tab_list(s.target_kind);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == s.tab) return i;
  return settings_tab_home(s.tab);
}

float field_radius(const UiMetrics& m) { return std::min(12.0f, std::max(0.0f, m.corner_radius * 5 / 6)); }

// ---- painting ----

}  // namespace
namespace detail {
std::string stepper_text(const StepperValue& v) { return texts::scaled_number_text(v.value, v.scale) + std::string(v.suffix); }

void stepper_draw(const Painter& p, const StepperValue& v, float x, float y) {
  const float w = 60;
  const PackedRgba fill = kit::with_alpha(p.m.control_fill, 140);
  render::rounded_rect_push_inner_border(p.list, {x, y + 2, 44 + w, 18}, field_radius(p.m), fill, p.m.border);
  const render::LinearColor hl = render::rgba_to_linear(kit::with_alpha(kit::kWhite, 10));
  dock::draw_glyph_cell(p.list, p.text, x, y + 2, "\u2212", p.m.font_size_normal, p.m.text_primary, p.px, p.py, hl);
  dock::draw_glyph_cell(p.list, p.text, x + 22 + w, y + 2, "+", p.m.font_size_normal, p.m.text_primary, p.px, p.py, hl);
  const PackedRgba sep = kit::with_alpha(p.m.border, 160);
  kit::box_push(p.list, x + 22, y + 5, 1, 12, sep);
  kit::box_push(p.list, x + 22 + w, y + 5, 1, 12, sep);
  const std::string t = stepper_text(v);
  const float tw = render::text_width_cached(p.text, t, p.m.font_size_normal);
  kit::label_push(p.text, t, x + 22 + (w - tw) / 2, y + 2 + (18 - p.m.font_size_normal) / 2, p.m.font_size_normal,
                  p.m.text_primary);
}
}  // namespace detail
namespace {

}  // namespace
namespace detail {
void dropdown_field_draw(const Painter& p, const DropdownChoices& c, float x, float y, float w) {
  const float r = field_radius(p.m);
  render::rounded_rect_push_inner_border(p.list, {x, y + 2, w, 18}, r, p.m.panel_background, p.m.border);
  if (p.px >= x && p.px < x + w && p.py >= y + 2 && p.py < y + 20)
    kit::rounded_box_push(p.list, x + 1, y + 3, std::max(w - 2, 1.0f), 16, std::max(r - 1, 0.0f),
                          kit::with_alpha(kit::kWhite, 10));
  if (c.selected < c.items.size())
    kit::label_push(p.text, c.items[c.selected], x + 8, y + 2 + (18 - p.m.font_size_normal) / 2, p.m.font_size_normal,
                    p.m.text_primary);
  const float s = std::max(9.0f, p.m.font_size_small);
  render::draw_icon_chevron_down(p.list, {x + w - s - 6, y + 2 + (18 - s) / 2, s, s}, p.m.text_secondary);
}
}  // namespace detail
namespace {

}  // namespace
namespace detail {
void popup_draw(const UiMetrics& m, const DropdownChoices& c, const Rect& field, float below, float above, float px,
                float py, DrawList& list, TextContext& text) {
  const PopupPlacement pl = dropdown_popup_rect(field, c.items.size(), below, above);
  const Rect& r = pl.rect;
  if (r.h <= 0) return;
  const float fr = field_radius(m);
  render::rounded_rect_push(list, {r.x - 1, r.y - 1, r.w + 2, r.h + 2}, fr + 1, m.border);
  render::rounded_rect_push(list, r, fr, m.panel_background);
  const size_t n = c.items.size();
  const size_t rows = std::max<size_t>(static_cast<size_t>(r.h / kRow), 1);
  const size_t first = std::min(n > rows ? n - rows : 0, c.scroll);
  for (size_t i = first; i < std::min(n, first + rows); ++i) {
    const float yi = r.y + kRow * static_cast<float>(i - first);
    const bool sel = i == c.selected;
    if (sel) {
      kit::box_push(list, r.x + 1, yi, r.w - 2, kRow, kit::with_alpha(m.accent, 26));
      kit::box_push(list, r.x + 1, yi + 2, 2, 18, m.accent);
    } else if (px >= r.x && px < r.x + r.w && py >= yi && py < yi + kRow) {
      kit::box_push(list, r.x + 1, yi, r.w - 2, kRow, kit::with_alpha(kit::kWhite, 10));
    }
    overlay_label_push(text, c.items[i], r.x + 8, yi + (kRow - m.font_size_normal) / 2, m.font_size_normal,
                            sel ? m.text_primary : m.text_secondary);
    if (i + 1 < std::min(n, first + rows) && r.w - 12 > 0) kit::box_push(list, r.x + 6, yi + 21, r.w - 12, 1, m.border);
  }
}
}  // namespace detail
namespace {

kit::SwatchValue swatch_of(const SettingsDraft& d, ColorSettingId slot, const UiMetrics& m) {
  kit::SwatchValue v;
  if (auto c = draft_color_slot(d, slot); c && *c) v.own = (*c)->packed();
  using C = ColorSettingId;
  switch (slot) {
    case C::DomMarked: v.fallback = m.warning; break;
    case C::DomBars:
    case C::DomClearBar: v.fallback = m.border; break;
    case C::DomHeaderText: v.fallback = m.text_muted; break;
    case C::TapeAlternate: v.fallback = m.panel_background; break;
    case C::HeatmapBuy:
    case C::ChartCandleUp:
    case C::ChartVolumeUp:
    case C::ChartLastUp:
    case C::ChartFootprintBuy: v.fallback = m.trade_buy; break;
    case C::HeatmapSell:
    case C::ChartCandleDown:
    case C::ChartVolumeDown:
    case C::ChartLastDown:
    case C::ChartFootprintSell: v.fallback = m.trade_sell; break;
    case C::ChartCandleWick: v.fallback = m.text_secondary; break;
    case C::ChartCandleBorder:
    case C::ChartGrid:
    case C::ChartAxisLine: v.fallback = m.border; break;
    case C::ChartAxisText:
    case C::ChartCrosshair:
    case C::ChartWatermark:
    case C::ChartFootprintVa:
    case C::ChartMuted: v.fallback = m.text_muted; break;
    case C::ChartLegendText:
    case C::ChartDrawingSelected:
    case C::ChartImbalance: v.fallback = m.text_primary; break;
    case C::ChartLegendBg:
    case C::ChartPlotBg: v.fallback = m.panel_background; break;
    case C::ChartDrawingDefault: v.fallback = settings::rgba(255, 200, 80).packed(); break;
    case C::ChartFootprintHeat:
    case C::ChartFootprintPoc: v.fallback = m.warning; break;
    // The bubble DOM draws buying in the theme's ask colours, selling in its bid colours.
    case C::BubbleBuy:
    case C::BubblePrintBuy: v.fallback = m.ask_bar; break;
    case C::BubbleSell:
    case C::BubblePrintSell: v.fallback = m.bid_bar; break;
    case C::BubbleSpreadUp: v.fallback = kit::with_alpha(m.trade_sell, 28); break;
    case C::BubbleSpreadDown: v.fallback = kit::with_alpha(m.trade_buy, 28); break;
    case C::BubbleBuyText:
    case C::BubblePrintDotBuy: v.fallback = m.ask_color; break;
    case C::BubbleSellText:
    case C::BubblePrintDotSell: v.fallback = m.bid_color; break;
    case C::BubbleMid: v.fallback = m.mid_color; break;
    case C::BubblePoc: v.fallback = m.warning; break;
    case C::BubbleReadoutBg: v.fallback = m.panel_background; break;
    case C::BubbleReadoutBorder:
    case C::BubbleLevelLine: v.fallback = m.border; break;
    case C::BubblePrintBuyText:
    case C::BubblePrintSellText: v.fallback = 0xFFFFFFFFu; break;
    case C::BubblePrintLine: v.fallback = kit::with_alpha(m.mid_color, 70); break;
    case C::BubbleRowBgBuy: v.fallback = kit::with_alpha(m.ask_bar, 30); break;
    case C::BubbleRowBgSell: v.fallback = kit::with_alpha(m.bid_bar, 30); break;
    default: break;
  }
  return v;
}

// The field of the open dropdown on this tab, when its row is wholly visible.
std::optional<Rect> open_dropdown_field(const GeneralTabState& st, SettingsTab tab, const Rect& vp, PanelKind kind) {
  if (!st.dropdown || !st.dropdown->open) return std::nullopt;
  for (const auto& h : general_tab_hit(st, tab, vp, kind, {}, {}))
    if (h.kind == HitKind::DropdownField && h.id == st.dropdown_setting) return h.rect;
  return std::nullopt;
}

void general_tab_render(const SettingsWindowState& s, const SettingsWindowLayout& L, const SettingsDraft& d,
                        const UiMetrics& m, float px, float py, DrawList& main, TextContext& text,
                        DrawList& overlay) {
  const GeneralTabState& st = s.general;
  const Rect& vp = L.content;
  const PanelKind kind = draft_kind(d);
  const std::vector<uint8_t> changed = changed_settings(d, s.reference);
  const std::vector<uint8_t> changed_colors = changed_color_settings(d, s.reference);
  const std::optional<render::ClipRect> saved = main.clip;
  main.clip = render::ClipRect{vp.x, vp.y, vp.x + vp.w, vp.y + vp.h};
  const Painter p{m, main, text, px, py, vp.y, vp.y + vp.h};
  const kit::SettingsRowPainter label_painter{&m, &text, vp.y, vp.y + vp.h};
  const float X = vp.x + 4, W = vp.w - 8;
  walk(st, s.tab, vp, kind, [&](const Placed& pl) {
    if (pl.header) {
      if (wholly_visible(pl.y, kRow, p.top, p.bottom))
        kit::draw_section_header({general_tab_section_titles(pl.section, kind), st.collapsed[pl.section]}, vp.x, pl.y,
                                 vp.w, m, px, py, main, text);
      return;
    }
    if (!wholly_visible(pl.y, kRow, p.top, p.bottom)) return;
    const SettingRow& r = *pl.row;
    const float Y = pl.y;
    if (r.control == Control::Caption) {
      kit::label_push(text, fmt::format("\u25b8 {}", r.label), X, Y + (kRow - m.font_size_small) / 2, m.font_size_small,
                      m.text_muted);
      return;
    }
    kit::settings_row_label(label_painter, row_label(r), X, Y);
    if (r.control == Control::Swatch) {
      const auto slot = static_cast<ColorSettingId>(r.id);
      kit::draw_color_swatch(swatch_of(d, slot, m), X + W - 54, Y, m, px, py, false, main, text);
      kit::draw_reset_cross(in_list(changed_colors, r.id), X + W - 24, Y, m, px, py, main);
      return;
    }
    const auto id = static_cast<SettingId>(r.id);
    switch (r.control) {
      case Control::Toggle:
        kit::draw_labelled_toggle({"", setting_flag(d, id).value_or(false)}, X + W - 46, Y + 4, m, px, py, main, text);
        break;
      case Control::Stepper: stepper_draw(p, stepper_value(d, id), X + W - 136, Y); break;
      case Control::Dropdown: {
        DropdownChoices c = setting_choices(d, id).value_or(DropdownChoices{});
        if (st.dropdown && st.dropdown_setting == r.id) c = *st.dropdown;
        dropdown_field_draw(p, c, X + W - 190, Y, 158);
        break;
      }
      default: break;
    }
    kit::draw_reset_cross(in_list(changed, r.id), X + W - 24, Y, m, px, py, main);
  });
  main.clip = saved;
  const float H = general_tab_content_height(st, s.tab, kind);
  kit::draw_vertical_scrollbar(L.rect.x + L.rect.w, vp.y + 2, vp.h - 4, H, vp.h, st.scroll_offset,
                               std::max(H - vp.h, 0.0f), m, main);
  if (auto field = open_dropdown_field(st, s.tab, vp, kind)) {
    const float below = std::max(L.body.y + L.body.h - (field->y + field->h), 0.0f);
    const float above = std::max(field->y - L.body.y, 0.0f);
    popup_draw(m, *st.dropdown, *field, below, above, px, py, overlay, text);
  }
}

void centered_text(std::string_view t, const SettingsWindowLayout& L, const UiMetrics& m, TextContext& text) {
  const float w = render::text_width_cached(text, t, m.font_size_normal);
  kit::label_push(text, t, L.content.x + (L.content.w - w) / 2, L.content.y + L.content.h / 2 - m.font_size_normal / 2,
                  m.font_size_normal, m.text_muted);
}

void tab_strip_draw(const std::vector<std::string>& titles, size_t hi, float x, float y, float w, const UiMetrics& m,
                    float px, float py, DrawList& list, TextContext& text) {
  const float s = m.font_size_normal;
  std::optional<size_t> hover;
  float left = x;
  std::vector<float> widths;
  for (size_t i = 0; i < titles.size(); ++i) {
    widths.push_back(render::text_width_cached(text, titles[i], s) + 20);
    if (!hover && py >= y && py <= y + kStrip && px >= left && px <= left + widths.back()) hover = i;
    left += widths.back();
  }
  left = x;
  for (size_t i = 0; i < titles.size(); ++i) {
    const float tw = widths[i];
    if (hover == i && i != hi)
      render::draw_hover_tint(list, {left, y, tw, 26}, std::clamp(m.corner_radius / 6 * 4, 0.0f, 12.0f), px, py);
    kit::label_push(text, titles[i], left + 10, y + (kStrip - s) / 2, s,
                    (i == hi || hover == i) ? m.text_primary : m.text_secondary);
    if (i == hi && tw - 16 > 0) kit::box_push(list, left + 8, y + 26, tw - 16, 2, m.accent);
    left += tw;
  }
  if (w > 0) kit::box_push(list, x, y + 27, w, 1, m.border);
}

void entry_overlay_draw(const TextEntry& e, const SettingsWindowLayout& L, const UiMetrics& m, DrawList& list,
                        TextContext& text) {
  const Rect& f = e.field;
  const float top = L.body.y, bottom = L.body.y + L.body.h;
  if (f.w <= 0 || f.h <= 0 || f.y + f.h < top || f.y > bottom) return;
  render::text_queue_drop_in_rect(text, f.x, f.y, f.w, f.h);
  auto mix = [](PackedRgba a, PackedRgba b, int shift) {
    const float ca = static_cast<float>((a >> shift) & 0xff), cb = static_cast<float>((b >> shift) & 0xff);
    return static_cast<uint32_t>(std::clamp(std::lround(0.54901963f * ca + 0.45098037f * cb), 0L, 255L)) << shift;
  };
  const PackedRgba fill = mix(m.control_fill, m.panel_background, 0) |
                          mix(m.control_fill, m.panel_background, 8) |
                          mix(m.control_fill, m.panel_background, 16) | 0xff000000u;
  render::rounded_rect_push_inner_border(list, {f.x - 1, f.y - 1, f.w + 2, f.h + 2},
                                         std::clamp(m.corner_radius / 6 * 5, 0.0f, 12.0f), fill,
                                         e.refused ? m.disconnected : m.accent);
  if (e.replace_on_first && !e.text.empty())
    render::fill_rect_push(list, {f.x + 2, f.y + 3, std::max(f.w - 4, 1.0f), std::max(f.h - 6, 1.0f)},
                           (m.accent & 0x00ffffffu) | 0x55000000u);
  std::string shown = e.text.empty() ? std::string(" ") : e.text;
  const float avail = std::max(f.w - 6, 1.0f);
  std::string_view tail = shown;
  while (tail.size() > 1 && render::text_width_cached(text, tail, m.font_size_normal) > avail) {
    size_t cut = 1;
    while (cut < tail.size() && (static_cast<unsigned char>(tail[cut]) & 0xc0) == 0x80) ++cut;
    tail.remove_prefix(cut);
  }
  const float tx = f.x + 3;
  kit::label_push(text, tail, tx, f.y + (f.h - m.font_size_normal) / 2, m.font_size_normal, m.text_primary,
                  render::ClipRect{f.x + 1, top, f.x + f.w - 1, bottom});
  const float cx = std::min(tx + render::text_width_cached(text, e.text.empty() ? std::string_view{} : tail,
                                                           m.font_size_normal),
                            f.x + f.w - 2);
  kit::box_push(list, cx, f.y + 2, 1, std::max(f.h - 4, 1.0f), m.text_primary);
}

// The refusal in the footer: both lines cut to the room left of "Закрыть" (the accessibility
// node carries them whole).
void refusal_draw(const TypedRefusal& r, const SettingsWindowLayout& L, const UiMetrics& m, TextContext& text) {
  const auto lines = settings_refusal_lines(L);
  const float f = m.font_size_small;
  kit::label_push(text, kit::truncate_text_to_width(text, r.title, lines[0].w, f), lines[0].x,
                  lines[0].y + (lines[0].h - f) / 2, f, m.disconnected);
  kit::label_push(text, kit::truncate_text_to_width(text, r.reason, lines[1].w, f), lines[1].x,
                  lines[1].y + (lines[1].h - f) / 2, f, m.text_secondary);
}

// ---- edits through the shared stores ----

}  // namespace
namespace detail {
bool edit_target(kit::UiContext& ui, const SettingsWindowState& s, const std::function<void(SettingsDraft&)>& change) {
  if (!s.target) return false;
  kit::UiHandles& h = ui.shared_handles();
  if (!h.settings || !h.workspace) return false;
  settings::Settings copy;
  {
    auto g = h.settings->read();
    if (g.poisoned()) return false;
    copy = *g;
  }
  {
    auto ws = h.workspace->write();
    if (ws.poisoned()) return false;
    model::PanelState* panel = model::workspace_panel(*ws, *s.target);
    if (!panel) return false;
    std::optional<SettingsDraft> d = panel_settings_snapshot(*panel, copy, bubble_record(*panel, copy));
    if (!d) return false;
    change(*d);
    panel_settings_replace(*panel, *d);
  }
  ui.redraw_all();
  return true;
}
}  // namespace detail
namespace {

}  // namespace
namespace detail {
std::optional<SettingsDraft> target_snapshot(kit::UiContext& ui, const SettingsWindowState& s) {
  if (!s.target) return std::nullopt;
  kit::UiHandles& h = ui.shared_handles();
  if (!h.settings || !h.workspace) return std::nullopt;
  settings::Settings copy;
  {
    auto g = h.settings->read();
    if (g.poisoned()) return std::nullopt;
    copy = *g;
  }
  auto ws = h.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* panel = model::workspace_panel(*ws, *s.target);
  if (!panel) return std::nullopt;
  return panel_settings_snapshot(*panel, copy, bubble_record(*panel, copy));
}
}  // namespace detail
namespace {

void apply_edit(kit::UiContext& ui, const SettingsWindowState& s, const std::optional<SettingEdit>& e) {
  if (e) edit_target(ui, s, [&](SettingsDraft& d) { apply_setting_edit(d, *e); });
}

// The quantity decimals of the target panel's instrument; none while it is not known.
std::optional<uint8_t> target_qty_decimals(kit::UiContext& ui, const SettingsWindowState& s) {
  kit::UiHandles& h = ui.shared_handles();
  if (!s.target || !h.workspace || !h.market_store) return std::nullopt;
  std::string symbol;
  {
    auto ws = h.workspace->read();
    if (ws.poisoned()) return std::nullopt;
    const model::PanelState* panel = model::workspace_panel(*ws, *s.target);
    if (!panel) return std::nullopt;
    symbol = panel->symbol;
  }
  auto m = h.market_store->read();
  if (m.poisoned()) return std::nullopt;
  const core::MarketState* market = core::market_store_resolve(*m, symbol);
  if (!market || !market->spec_received) return std::nullopt;
  return market->qty_decimals;
}

// A lot edit on the target instrument's quantity grid: `steps` presses, or a typed value.
std::optional<SettingEdit> lot_edit(kit::UiContext& ui, const SettingsWindowState& s, const SettingsDraft& d,
                                    SettingId id, std::optional<double> steps, double typed = 0) {
  return bubble_lot_edit(d, id, steps, typed, target_qty_decimals(ui, s));
}

// Why the entry refused a key, after the field's name where the window has one.
std::string refused_key_reason(const SettingsWindowState& s, const TextEntry& e) {
  std::string_view why = "введено с ошибкой, наберите заново";
  switch (e.why) {
    case texts::FieldRefusal::NotNumber: why = "только цифры"; break;
    case texts::FieldRefusal::Sign: why = "минус только первым символом"; break;
    case texts::FieldRefusal::SecondPoint: why = "только одна точка"; break;
    case texts::FieldRefusal::Full: why = "слишком длинное число"; break;
    default: break;
  }
  if (e.column) return fmt::format("Ширина: {}", why);
  if (s.tab == SettingsTab::Indicators) return std::string(why);
  return fmt::format("{}: {}", kit::setting_label(static_cast<uint8_t>(e.id)), why);
}

// A typed number not stored, said in the window's footer, where it was typed.
void refuse_typed(SettingsWindowState& s, std::string_view typed, std::string reason) {
  s.refusal = TypedRefusal{fmt::format("Значение «{}» не сохранено", typed), std::move(reason)};
  log_ui().info("settings: {}: {}", s.refusal->title, s.refusal->reason);
}

// The entry's text as a number, or why it is refused; kept as typed or not stored at all.
void commit_entry(kit::UiContext& ui, SettingsWindowState& s, std::optional<IndicatorEntry> typed = std::nullopt) {
  if (!s.entry) return;
  const TextEntry e = std::move(*s.entry);
  s.entry.reset();
  // A key was refused since the text was last typed whole: no number from part of the input;
  // the footer names what was typed, the field keeps its value.
  if (e.refused) return refuse_typed(s, e.typed, refused_key_reason(s, e));
  std::string t = e.text;
  std::replace(t.begin(), t.end(), ',', '.');
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (t.empty() || end == t.c_str()) return;
  if (s.tab == SettingsTab::Indicators) {
    if (!typed) return;
    if (auto why = indicators_commit_number(ui, s, *typed, v)) refuse_typed(s, e.text, std::move(*why));
    return;
  }
  if (e.column) {
    if (auto why = texts::number_range_refusal(v, {kColumnWidthMin, kColumnWidthMax, 0, {}}))
      return refuse_typed(s, e.text, fmt::format("Ширина: {}", *why));
    ColumnEdit w;
    w.property = ColumnProperty::Width;
    w.number = v;
    edit_target(ui, s, [&](SettingsDraft& dd) { apply_column_style_edit(dd, *e.column, w); });
    return;
  }
  auto d = target_snapshot(ui, s);
  if (!d) return;
  const std::optional<texts::NumberRange> range =
      typed_setting_range(*d, e.id, bubble_is_lot(e.id) ? target_qty_decimals(ui, s) : std::nullopt);
  if (!range) return;
  if (auto why = texts::number_range_refusal(v, *range))
    return refuse_typed(s, e.text, fmt::format("{}: {}", kit::setting_label(static_cast<uint8_t>(e.id)), *why));
  // The entry shows the stepper's unit; within the range and the field's digits the edit keeps it.
  if (bubble_is_lot(e.id)) return apply_edit(ui, s, lot_edit(ui, s, *d, e.id, std::nullopt, v));
  apply_edit(ui, s, setting_edit_from_typed(*d, e.id, v));
}

// The stored number behind a setting, whatever its control.
double numeric_value_or(const SettingsDraft& d, SettingId id, double fallback) {
  auto e = setting_current_value(d, id);
  return e && e->kind == SettingEdit::Kind::Number ? e->number : fallback;
}

bool general_press(kit::UiContext& ui, const Room& room, SettingsWindowState& s, const SettingsWindowLayout& L, float x, float y) {
  GeneralTabState& st = s.general;
  auto d = target_snapshot(ui, s);
  if (!d) return true;
  const PanelKind kind = draft_kind(*d);
  // An open dropdown takes the press: an entry chooses, anything else closes it.
  if (st.dropdown && st.dropdown->open) {
    std::optional<Rect> field = open_dropdown_field(st, s.tab, L.content, kind);
    const SettingId id = static_cast<SettingId>(st.dropdown_setting);
    std::optional<size_t> cell;
    if (field) {
      const float below = std::max(L.body.y + L.body.h - (field->y + field->h), 0.0f);
      const float above = std::max(field->y - L.body.y, 0.0f);
      cell = dropdown_popup_cells(*field, st.dropdown->items.size(), below, above, st.dropdown->scroll, x, y);
    }
    st.dropdown.reset();
    st.dropdown_setting = 255;
    if (cell && id == SettingId::ChartFootprintRetention && *cell == 5 && field) {
      // "Своё…" types the retention in minutes, starting from the current one (150 for none).
      const double cur = numeric_value_or(*d, id, 0);
      const double start = cur <= 0 ? 150 : std::clamp(cur, 10.0, 1440.0);
      s.entry = TextEntry{id, fmt::format("{}", static_cast<int64_t>(start)), *field, true, std::nullopt};
    } else if (cell) {
      apply_edit(ui, s, setting_edit_from_choice(id, *cell));
    }
    ui.redraw_all();
    return true;  // a press beside the popup only closes it
  }
  const auto hits = general_tab_hit(st, s.tab, L.content, kind, changed_settings(*d, s.reference),
                                    changed_color_settings(*d, s.reference));
  for (const GeneralTabHit& h : hits) {
    if (!contains(h.rect, x, y)) continue;
    const auto id = static_cast<SettingId>(h.id);
    switch (h.kind) {
      case HitKind::SectionHeader: st.collapsed[h.id] = !st.collapsed[h.id]; break;
      case HitKind::StepperPart:
        if (h.part == 1) {
          const StepperValue v = stepper_value(*d, id);
          s.entry = TextEntry{id, stepper_text({v.value, v.scale, {}}), h.rect, true, std::nullopt};
        } else if (bubble_is_lot(id)) {
          apply_edit(ui, s, lot_edit(ui, s, *d, id, h.part == 0 ? -1.0 : 1.0));
        } else {
          apply_edit(ui, s, setting_edit_step(*d, id, h.part == 0 ? -1 : 1));
        }
        break;
      case HitKind::Toggle: apply_edit(ui, s, setting_toggle_edit(*d, id)); break;
      case HitKind::DropdownField:
        if (auto c = setting_choices(*d, id)) {
          c->selected = c->items.empty() ? 0 : std::min(c->selected, c->items.size() - 1);
          c->scroll = 0;
          c->open = true;
          st.dropdown = std::move(*c);
          st.dropdown_setting = h.id;
        } else {
          log_ui().warn("settings: no dropdown builder for {}", settings::setting_id_name(id));
        }
        break;
      case HitKind::ColorSwatch:
        (void)room.hooks.open_picker_for_setting(
            *s.target, kit::ColorTarget{kit::ColorTargetKind::SettingColor, h.id});
        break;
      case HitKind::RevertSetting:
        if (s.reference) apply_edit(ui, s, setting_revert_value(*d, *s.reference, id));
        break;
      case HitKind::RevertColor:
        if (s.reference)
          if (auto e = draft_color_slot_edit(*s.reference, static_cast<ColorSettingId>(h.id)))
            edit_target(ui, s, [&](SettingsDraft& dd) { apply_color_edit(dd, *e); });
        break;
      case HitKind::GroupCaption: break;
    }
    ui.redraw_all();
    return true;
  }
  return true;
}

// ---- pieces the two-pane tabs share ----

}  // namespace
namespace detail {
void outlined_button(const Rect& r, std::string_view label, PackedRgba label_color, const UiMetrics& m, float px,
                     float py, DrawList& list, TextContext& text) {
  kit::box_push(list, r.x, r.y, r.w, r.h, m.panel_background);
  frame_lines(r, m.border, list);
  if (contains(r, px, py)) kit::box_push(list, r.x, r.y, r.w, r.h, m.border);
  const float w = render::text_width_cached(text, label, m.font_size_normal);
  kit::label_push(text, label, r.x + (r.w - w) / 2, r.y + (r.h - m.font_size_normal) / 2, m.font_size_normal,
                  label_color);
}
}  // namespace detail
namespace {

}  // namespace
namespace detail {
void settings_list_pane_draw(const SettingsTwoPaneLayout& L, const std::vector<std::string>& titles,
                             std::optional<size_t> selected, size_t scroll, float px, float py, const UiMetrics& m,
                             DrawList& list, TextContext& text, std::string_view empty_text) {
  const float n = m.font_size_normal;
  outlined_button(L.add_button, "+ Добавить", m.text_primary, m, px, py, list, text);
  kit::box_push(list, L.list.x, L.list.y, L.list.w, L.list.h, m.panel_background);
  frame_lines(L.list, m.border, list);
  const auto V = static_cast<size_t>(std::floor(L.list.h / kRow));
  for (size_t i = 0; i < V && scroll + i < titles.size(); ++i) {
    const size_t k = scroll + i;
    const float y = L.list.y + kRow * static_cast<float>(i);
    const bool hover = px >= L.list.x && px < L.list.x + L.list.w && py >= y && py < y + kRow;
    if ((selected == k || hover) && L.list.w - 2 > 0) kit::box_push(list, L.list.x + 1, y, L.list.w - 2, kRow, m.border);
    // A title of any length stays inside its row of the list (the scrollbar keeps its strip).
    kit::label_push(text, titles[k], L.list.x + 8, y + (kRow - n) / 2, n, selected == k ? m.text_primary : m.text_secondary,
                    render::ClipRect{L.list.x + 1, y, L.list.x + std::max(L.list.w - 6, 1.0f), y + kRow});
  }
  if (titles.size() > V && V >= 1 && L.list.h - 4 > 0) {
    const float T = L.list.h - 4, count = static_cast<float>(titles.size());
    const float th = std::max(20.0f, static_cast<float>(V) * T / count);
    const float f = std::min(1.0f, static_cast<float>(scroll) / (count - static_cast<float>(V)));
    kit::draw_scrollbar_thumb(L.list.x + L.list.w - 3, L.list.y + 2 + (T - th) * f, th, m, list);
  }
  if (titles.empty()) kit::label_push(text, empty_text, L.list.x + 8, L.list.y + 8, n, m.text_muted);
  outlined_button(L.remove_button, "\u2190 Удалить", m.text_secondary, m, px, py, list, text);
  outlined_button(L.up_button, "\u2191 Вверх", m.text_secondary, m, px, py, list, text);
  outlined_button(L.down_button, "\u2193 Вниз", m.text_secondary, m, px, py, list, text);
}
}  // namespace detail

// ---- state ----

SettingsWindowState settings_window_new(PanelKind target_kind, uint64_t target, std::optional<SettingsDraft> reference) {
  SettingsWindowState s;
  s.target_kind = target_kind;
  s.tab = settings_tab_initial(target_kind);
  s.target = target;
  s.reference = std::move(reference);
  return s;
}

void settings_window_retarget(SettingsWindowState& s, uint64_t target, std::optional<SettingsDraft> reference) {
  s.target = target;
  s.reference = std::move(reference);
  s.entry.reset();
  s.refusal.reset();
  s.general.dropdown.reset();
  s.general.dropdown_setting = 255;
  // The old target's pending title and lists would be written into the new one.
  s.columns.title_edit.reset();
  s.columns.dropdown.reset();
  s.columns.dropdown_kind = 255;
  s.columns.selected.reset();
}

// ---- geometry ----

SettingsWindowLayout settings_window_layout(const Rect& r) {
  SettingsWindowLayout L;
  L.rect = r;
  L.tab_bar = {r.x, r.y, r.w, kStrip};
  L.body = {r.x, r.y + kStrip, std::max(r.w, 1.0f), std::max(r.h - 64, 1.0f)};
  L.content = {r.x, r.y + kStrip, std::max(std::max(r.w, 1.0f) - 7, 1.0f), std::max(r.h - 64, 1.0f)};
  L.footer = dialogs::common::dialog_footer_bar(r);
  L.close_button = dialogs::common::dialog_footer_button(r, dialogs::common::kFooterConfirm);
  return L;
}

std::array<Rect, 2> settings_refusal_lines(const SettingsWindowLayout& L) {
  const float x = L.rect.x + 10, w = std::max(L.close_button.x - 10 - x, 1.0f), y = L.footer.y + 2;
  return {Rect{x, y, w, 16}, Rect{x, y + 16, w, 16}};
}

std::optional<size_t> settings_tab_bar_hit(float x, float y, PanelKind kind, float px, float py, float font_size,
                                           const TextWidth& width) {
  if (py < y || py > y + kStrip) return std::nullopt;
  float left = x;
  const auto titles = settings_tabs_for_kind(kind);
  for (size_t i = 0; i < titles.size(); ++i) {
    const float w = width(titles[i], font_size) + 20;
    if (px >= left && px <= left + w) return i;
    left += w;
  }
  return std::nullopt;
}

std::vector<GeneralTabHit> general_tab_hit(const GeneralTabState& st, SettingsTab tab, const Rect& vp, PanelKind kind,
                                           const std::vector<uint8_t>& changed,
                                           const std::vector<uint8_t>& changed_colors) {
  std::vector<GeneralTabHit> out;
  out.reserve(96);
  const float top = vp.y, bottom = vp.y + vp.h, X = vp.x + 4, W = vp.w - 8;
  walk(st, tab, vp, kind, [&](const Placed& p) {
    if (!wholly_visible(p.y, kRow, top, bottom)) return;
    if (p.header) {
      out.push_back({HitKind::SectionHeader, p.section, 0, {vp.x, p.y, vp.w, kRow}});
      return;
    }
    const SettingRow& r = *p.row;
    const float Y = p.y;
    const Rect mark{X + W - 24, Y + 3, 16, 16};
    switch (r.control) {
      case Control::Stepper:
        out.push_back({HitKind::StepperPart, r.id, 0, {X + W - 136, Y, 22, 22}});
        out.push_back({HitKind::StepperPart, r.id, 1, {X + W - 114, Y, 60, 22}});
        out.push_back({HitKind::StepperPart, r.id, 2, {X + W - 54, Y, 22, 22}});
        break;
      case Control::Toggle: out.push_back({HitKind::Toggle, r.id, 0, {X + W - 46, Y + 4, 14, 14}}); break;
      case Control::Dropdown: out.push_back({HitKind::DropdownField, r.id, 0, {X + W - 190, Y, 158, 22}}); break;
      case Control::Swatch:
        out.push_back({HitKind::ColorSwatch, r.id, 0, {X + W - 54, Y, 22, 22}});
        if (in_list(changed_colors, r.id)) out.push_back({HitKind::RevertColor, r.id, 0, mark});
        return;
      case Control::Caption: out.push_back({HitKind::GroupCaption, 0, 0, {X, Y, W, kRow}}); return;
    }
    if (in_list(changed, r.id)) out.push_back({HitKind::RevertSetting, r.id, 0, mark});
  });
  return out;
}

float general_tab_content_height(const GeneralTabState& st, SettingsTab tab, PanelKind kind) {
  float h = 0;
  for (uint8_t s : tab_sections(tab)) {
    if (s >= kSectionCount || general_tab_section_titles(s, kind).empty()) continue;
    h += kRow + kGap;
    if (!st.collapsed[s]) h += kRow * static_cast<float>(general_tab_section_rows(s, kind));
  }
  return h;
}

PopupPlacement dropdown_popup_rect(const Rect& f, size_t entries, float below, float above) {
  const float n = static_cast<float>(entries);
  const float b = std::max(below, 0.0f), a = std::max(above, 0.0f);
  if (b >= n * kRow) return {{f.x, f.y + f.h, f.w, n * kRow}, false};
  if (b < a) {
    const float k = std::min(n, std::floor(a / kRow));
    return {{f.x, f.y - k * kRow, f.w, k * kRow}, true};
  }
  const float k = std::min(n, std::floor(b / kRow));
  return {{f.x, f.y + f.h, f.w, k * kRow}, false};
}

std::optional<size_t> dropdown_popup_cells(const Rect& f, size_t entries, float below, float above, size_t scroll,
                                           float px, float py) {
  const float n = static_cast<float>(entries);
  const float b = std::max(below, 0.0f), a = std::max(above, 0.0f);
  const size_t v = (b >= n * kRow || a >= n * kRow)
                       ? entries
                       : std::min(entries, static_cast<size_t>(std::floor(std::max(b, a) / kRow)));
  if (v == 0) return std::nullopt;
  const Rect r = dropdown_popup_rect(f, entries, below, above).rect;
  if (!(r.h > 0) || px < f.x || px >= f.x + f.w || py < r.y || py >= r.y + r.h) return std::nullopt;
  const auto row = static_cast<size_t>((py - r.y) / kRow);
  if (row >= v) return std::nullopt;
  const size_t i = row + std::min(entries > v ? entries - v : 0, scroll);
  return i < entries ? std::optional{i} : std::nullopt;
}

// ---- accessibility ----

std::vector<ClickItem> settings_window_click_items(const SettingsWindowState& s, const Rect& content,
                                                   const std::optional<SettingsDraft>& draft) {
  std::vector<ClickItem> out;
  const SettingsWindowLayout L = settings_window_layout(content);

  if (draft && body_kind(s, true) == BodyKind::Columns) return columns_click_items(s, L, *draft);
  if (!draft || body_kind(s, true) != BodyKind::General) return out;
  const PanelKind kind = draft_kind(*draft);
  // The rows by id, settings and colour slots apart, looked up once per call.
  std::array<const SettingRow*, 256> setting_rows{}, color_rows{};
  for (uint8_t sec : tab_sections(s.tab))
    for (const SettingRow& r : general_tab_section_row_list(sec, kind))
      if (r.control != Control::Caption) (r.control == Control::Swatch ? color_rows : setting_rows)[r.id] = &r;
  const auto hits = general_tab_hit(s.general, s.tab, L.content, kind, changed_settings(*draft, s.reference),
                                    changed_color_settings(*draft, s.reference));
  out.reserve(hits.size() + 8);
  for (const GeneralTabHit& h : hits) {
    const SettingRow* row = h.kind == HitKind::SectionHeader ? nullptr
                            : (h.kind == HitKind::ColorSwatch || h.kind == HitKind::RevertColor) ? color_rows[h.id]
                                                                                                  : setting_rows[h.id];
    const std::string_view name = row ? row_label(*row) : std::string_view{};
    std::string_view suffix;
    switch (h.kind) {
      case HitKind::SectionHeader: break;
      case HitKind::StepperPart: suffix = h.part == 0 ? " \u2212" : h.part == 2 ? " +" : ""; break;
      case HitKind::Toggle:
      case HitKind::DropdownField: break;
      case HitKind::ColorSwatch: suffix = ": цвет"; break;
      case HitKind::RevertSetting:
      case HitKind::RevertColor: suffix = ": вернуть"; break;
      case HitKind::GroupCaption: continue;
    }
    // One allocation per label: the name and its suffix written into a string of their size.
    const std::string_view head = h.kind == HitKind::SectionHeader ? general_tab_section_titles(h.id, kind) : name;
    std::string label;
    label.reserve(head.size() + suffix.size());
    label.append(head).append(suffix);
    std::optional<std::string> value;
    if (h.kind == HitKind::StepperPart && h.part == 1) value = stepper_text(stepper_value(*draft, static_cast<SettingId>(h.id)));
    out.push_back({std::move(label), h.rect, std::move(value)});
  }
  if (s.general.dropdown && s.general.dropdown->open)
    if (auto field = open_dropdown_field(s.general, s.tab, L.content, kind)) {
      const float below = std::max(L.body.y + L.body.h - (field->y + field->h), 0.0f);
      const float above = std::max(field->y - L.body.y, 0.0f);
      const Rect r = dropdown_popup_rect(*field, s.general.dropdown->items.size(), below, above).rect;
      const size_t rows = std::max<size_t>(static_cast<size_t>(r.h / kRow), 1);
      const size_t n = s.general.dropdown->items.size();
      const size_t first = std::min(n > rows ? n - rows : 0, s.general.dropdown->scroll);
      for (size_t i = first; r.h > 0 && i < std::min(n, first + rows); ++i)
        out.push_back({s.general.dropdown->items[i], {r.x, r.y + kRow * static_cast<float>(i - first), r.w, kRow}});
    }
  return out;
}

// ---- the tabs' state ----

namespace {
std::map<uint64_t, TabsState>& tabs_store() {
  static std::map<uint64_t, TabsState> store;
  return store;
}
}  // namespace

TabsState& tabs_state(uint64_t settings_panel) { return tabs_store()[settings_panel]; }
void tabs_state_drop(uint64_t settings_panel) { tabs_store().erase(settings_panel); }
void tabs_state_retarget(uint64_t settings_panel) {
  auto it = tabs_store().find(settings_panel);
  if (it == tabs_store().end()) return;
  it->second.indicators.dropdown.reset();
  it->second.typed.reset();
}

IndicatorNames& indicator_names() {
  static IndicatorNames names;
  return names;
}

namespace {

std::vector<ClickItem> tab_items(const SettingsWindowState& s, uint64_t settings_panel, const Rect& content,
                                 const std::optional<SettingsDraft>& draft) {
  const SettingsWindowLayout L = settings_window_layout(content);
  if (draft && body_kind(s, true) == BodyKind::Indicators)
    if (const auto* c = std::get_if<settings::ChartPanelSettings>(&*draft))
      return indicators_click_items(tabs_state(settings_panel).indicators, L, *c, indicator_names());
  if (body_kind(s, true) == BodyKind::Templates)
    if (auto k = model::template_kind_for_panel(static_cast<uint8_t>(s.target_kind)))
      return templates_click_items(tabs_state(settings_panel).templates, L, *list_panel_templates(*k, &templates_list_cache(*k)),
                                   s.target.has_value());
  return settings_window_click_items(s, content, draft);
}

}  // namespace

std::vector<ClickItem> settings_window_items(const SettingsWindowState& s, uint64_t settings_panel,
                                             const Rect& content, const std::optional<SettingsDraft>& draft) {
  std::vector<ClickItem> out = tab_items(s, settings_panel, content, draft);
  // The entry is drawn over the field it types into: that field's text is the typed one.
  if (s.entry)
    for (ClickItem& c : out)
      if (c.rect == s.entry->field) c.value = s.entry->text;
  return out;
}

std::vector<ClickItem> settings_window_text_items(const SettingsWindowState& s, uint64_t settings_panel,
                                                  const Rect& content) {
  std::vector<ClickItem> out;
  const SettingsWindowLayout L = settings_window_layout(content);
  if (s.refusal) {
    const auto lines = settings_refusal_lines(L);
    out.push_back({s.refusal->title, lines[0]});
    out.push_back({s.refusal->reason, lines[1]});
  }
  if (body_kind(s, true) != BodyKind::Templates) return out;
  const TemplatesTabState& ts = tabs_state(settings_panel).templates;
  if (ts.failure) out.push_back({*ts.failure, kit::templates_tab_layout(L.content).title});
  if (ts.form && ts.form->message) out.push_back({*ts.form->message, templates_form_layout(L.content).message});
  return out;
}

// ---- body ----

void body(const kit::PanelBody& b, const Room& room) {
  const auto it = room.windows.find(b.panel.id);
  if (it == room.windows.end() || !b.frame.ui_metrics || !b.frame.settings || !b.frame.workspace) return;
  const SettingsWindowState& s = it->second;
  const UiMetrics& m = *b.frame.ui_metrics;
  const float px = b.frame.pointer[0], py = b.frame.pointer[1];
  const SettingsWindowLayout L = settings_window_layout(b.content);
  render::draw_panel_background(b.main, L.rect, m);
  tab_strip_draw(settings_tabs_for_kind(s.target_kind), highlighted(s), L.tab_bar.x, L.tab_bar.y, L.tab_bar.w, m, px,
                 py, b.main, b.text);
  std::optional<SettingsDraft> d;
  if (s.target)
    if (const model::PanelState* p = model::workspace_panel(*b.frame.workspace, *s.target))
      d = panel_settings_snapshot(*p, *b.frame.settings, bubble_record(*p, *b.frame.settings));
  switch (body_kind(s, d.has_value())) {
    case BodyKind::NotUsed:
      centered_text(fmt::format("Для панели «{}» эта вкладка не используется", model::panel_kind_name(s.target_kind)),
                    L, m, b.text);
      break;
    case BodyKind::General: general_tab_render(s, L, *d, m, px, py, b.main, b.text, b.overlay); break;
    case BodyKind::Indicators:
      if (const auto* c = std::get_if<settings::ChartPanelSettings>(&*d))
        indicators_tab_render(tabs_state(b.panel.id).indicators, L, *c, indicator_names(), m, px, py, b.main, b.text,
                              b.overlay);
      break;
    case BodyKind::Columns:
      columns_tab_render(s, L, *d, m, px, py, b.main, b.text, b.overlay, static_cast<uint64_t>(b.frame.now_unix_ms));
      if (s.columns.title_edit) kit::caret_blink_mark();
      break;
    case BodyKind::Templates:
      if (auto k = model::template_kind_for_panel(static_cast<uint8_t>(s.target_kind))) {
        const TemplatesTabState& ts = tabs_state(b.panel.id).templates;
        const TemplateList list = list_panel_templates(*k, &templates_list_cache(*k));
        templates_tab_render(ts, L, s.target_kind, *list, s.target.has_value(), m, px, py, b.main, b.text,
                             b.overlay, static_cast<uint64_t>(b.frame.now_unix_ms));
        if (ts.form) kit::caret_blink_mark();
      }
      break;
    default:
      centered_text(fmt::format("{}: эта вкладка ещё не сделана", settings_tab_title(s.tab)), L, m, b.text);
      break;
  }
  if (s.entry) entry_overlay_draw(*s.entry, L, m, b.main, b.text);
  render::draw_panel_background(b.main, L.footer, m);
  kit::box_push(b.main, L.rect.x + 1, L.rect.y + L.rect.h - 36, std::max(L.rect.w - 2, 1.0f), 1, m.border);
  kit::draw_themed_button(b.main, b.text, L.close_button, "Закрыть", kit::ButtonStyle::Secondary, m, px, py);
  if (s.refusal) refusal_draw(*s.refusal, L, m, b.text);
}

// ---- links ----

bool select_tab(kit::UiContext& ui, Room& room, uint64_t panel_id, size_t index) {
  auto it = room.windows.find(panel_id);
  if (it == room.windows.end()) return false;
  SettingsWindowState& s = it->second;
  TabsState& t = tabs_state(panel_id);
  s.tab = tab_at(s.target_kind, index);
  log_ui().info("settings: tab panel={} tab={}", panel_id, settings_tab_title(s.tab));
  commit_column_title(ui, s);
  close_column_dropdown(s.columns);
  s.general.dropdown.reset();
  s.general.dropdown_setting = 255;
  s.general.scroll_offset = 0;
  t.indicators.dropdown.reset();
  ui.redraw_all();
  return true;
}

bool press(kit::UiContext& ui, Room& room, uint64_t panel_id, const Rect& content, float x, float y,
           float font_size, const TextWidth& width) {
  auto it = room.windows.find(panel_id);
  if (it == room.windows.end()) return false;
  SettingsWindowState& s = it->second;
  TabsState& t = tabs_state(panel_id);
  const SettingsWindowLayout L = settings_window_layout(content);
  // The last refusal stands until the next press; the commit below may put a new one.
  s.refusal.reset();
  // A press anywhere but on the entry commits it.
  if (s.entry && !contains(s.entry->field, x, y)) commit_entry(ui, s, t.typed);
  ui.redraw_all();
  if (contains(L.close_button, x, y)) {
    (void)room.hooks.close(panel_id);
    return true;
  }
  if (y >= L.tab_bar.y && y <= L.tab_bar.y + kStrip) {
    if (auto i = settings_tab_bar_hit(L.tab_bar.x, L.tab_bar.y, s.target_kind, x, y, font_size, width))
      (void)select_tab(ui, room, panel_id, *i);
    return true;
  }
  const bool dropdown_open = (s.general.dropdown && s.general.dropdown->open) ||
                             (s.columns.dropdown && s.columns.dropdown->open) ||
                             (t.indicators.dropdown && t.indicators.dropdown->open);
  if (!contains(L.content, x, y) && !dropdown_open) return true;
  if (body_kind(s, true) == BodyKind::General) return general_press(ui, room, s, L, x, y);
  if (body_kind(s, true) == BodyKind::Columns) return columns_press(ui, room, panel_id, s, L, x, y);
  if (body_kind(s, true) == BodyKind::Indicators)
    return indicators_press(ui, panel_id, s, t, indicator_names(), L, x, y);
  if (body_kind(s, true) == BodyKind::Templates)
    if (auto k = model::template_kind_for_panel(static_cast<uint8_t>(s.target_kind))) {
      (void)templates_tab_click(t.templates, L.content, {s.target, *k, &ui.shared_handles()}, x, y,
                                &templates_list_cache(*k));
      ui.redraw_all();
    }
  return true;
}

bool key(kit::UiContext& ui, Room& room, uint64_t panel_id, const kit::KeyEditInput& k) {
  auto it = room.windows.find(panel_id);
  if (it == room.windows.end()) return false;
  SettingsWindowState& s = it->second;
  TabsState& t = tabs_state(panel_id);
  ui.redraw_all();
  if (s.tab == SettingsTab::Templates && t.templates.form)
    if (auto kind = model::template_kind_for_panel(static_cast<uint8_t>(s.target_kind)))
      return templates_form_key(t.templates, {s.target, *kind, &ui.shared_handles()}, k);
  if (s.entry) {
    if (k.escape) s.entry.reset();
    else if (k.enter) commit_entry(ui, s, t.typed);
    else if (k.select_all) s.entry->replace_on_first = !s.entry->text.empty();
    else if (k.backspace || k.character != 0) {
      // The kit's number field: "-" only first, one point; a refused key leaves the text and
      // marks the field until its text is typed whole again.
      TextEntry& e = *s.entry;
      texts::TextField f{e.text, kEntryChars, true, false, e.replace_on_first};
      const bool replacing = f.selected;
      // What the user typed, the refused keys too: the footer names it if Enter is refused.
      std::string typed = e.refused ? e.typed : replacing ? std::string() : e.text;
      texts::FieldRefusal r = texts::FieldRefusal::None;
      if (k.backspace) {
        (void)texts::text_field_backspace(f);
        if (replacing) typed.clear();
        else (void)utf8::pop_back(typed);
      } else {
        r = texts::number_field_push_char(f, static_cast<char32_t>(k.character), true);
        utf8::append(typed, static_cast<char32_t>(k.character));
      }
      if (r != texts::FieldRefusal::None) {
        if (!e.refused) e.why = r;
        e.refused = true;
      } else if (replacing || f.text.empty()) {
        e.refused = false;
      }
      e.text = std::move(f.text);
      e.typed = e.refused ? std::move(typed) : e.text;
      e.replace_on_first = f.selected;
    }
    return true;
  }
  if (s.columns.title_edit) {
    if (k.escape) s.columns.title_edit.reset();
    else if (k.enter) commit_column_title(ui, s);
    else {
      texts::TextField f{std::move(*s.columns.title_edit), kTitleChars, true, false, s.columns.title_selected};
      (void)kit::field_key(f, k);
      *s.columns.title_edit = std::move(f.text);
      s.columns.title_selected = f.selected;
    }
    return true;
  }
  if (s.columns.dropdown && k.escape) {
    close_column_dropdown(s.columns);
    return true;
  }
  if (t.indicators.dropdown && k.escape) {
    t.indicators.dropdown.reset();
    return true;
  }
  if (s.general.dropdown && k.escape) {
    s.general.dropdown.reset();
    s.general.dropdown_setting = 255;
    return true;
  }
  if (k.escape) {
    (void)room.hooks.close(panel_id);
    return true;
  }
  return false;
}

bool wheel(kit::UiContext& ui, Room& room, uint64_t panel_id, const Rect& content, float steps, float x, float y) {
  auto it = room.windows.find(panel_id);
  if (it == room.windows.end() || !std::isfinite(steps)) return false;
  SettingsWindowState& s = it->second;
  GeneralTabState& st = s.general;
  const SettingsWindowLayout L = settings_window_layout(content);
  ui.redraw_all();
  // A turn while a number is typed drops the typing, and nothing scrolls under it.
  if (s.entry) {
    s.entry.reset();
    return true;
  }
  if (st.dropdown && st.dropdown->open) {
    if (auto field = open_dropdown_field(st, s.tab, L.content, s.target_kind)) {
      const float below = std::max(L.body.y + L.body.h - (field->y + field->h), 0.0f);
      const float above = std::max(field->y - L.body.y, 0.0f);
      const Rect r = dropdown_popup_rect(*field, st.dropdown->items.size(), below, above).rect;
      const size_t n = st.dropdown->items.size(), rows = static_cast<size_t>(r.h / kRow);
      if (contains(r, x, y) && n > rows) {
        const size_t max = n - rows;
        if (steps > 0) st.dropdown->scroll = st.dropdown->scroll > 0 ? st.dropdown->scroll - 1 : 0;
        else if (steps < 0) st.dropdown->scroll = std::min(st.dropdown->scroll + 1, max);
        return true;
      }
    }
  }
  TabsState& t = tabs_state(panel_id);
  if (body_kind(s, true) == BodyKind::Columns) {
    if (auto d = target_snapshot(ui, s)) return columns_wheel(s, *d, L, steps, x, y);
    return true;
  }
  if (body_kind(s, true) == BodyKind::Templates) {
    const auto k = model::template_kind_for_panel(static_cast<uint8_t>(s.target_kind));
    if (!k) return false;
    const size_t n = list_panel_templates(*k, &templates_list_cache(*k))->size();
    return templates_wheel(t.templates, L, n, steps, x, y);
  }
  if (body_kind(s, true) == BodyKind::Indicators) {
    const auto d = target_snapshot(ui, s);
    if (const auto* c = d ? std::get_if<settings::ChartPanelSettings>(&*d) : nullptr)
      return indicators_wheel(t.indicators, c->chart.indicators, L, steps, x, y);
    return true;
  }
  const float H = general_tab_content_height(st, s.tab, s.target_kind);
  const float max_offset = std::max(H - L.content.h, 0.0f);
  st.scroll_offset = std::clamp(st.scroll_offset - steps * 3 * kRow, 0.0f, max_offset);
  return true;
}

}  // namespace korvid::ui::dialogs::panel_settings

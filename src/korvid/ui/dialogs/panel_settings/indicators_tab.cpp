// Index: parameters; state and hits; edits on a chart record; names; the window's links.
#include "korvid/ui/dialogs/panel_settings/indicators_tab.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/dialogs/panel_settings/columns.h"
#include "korvid/ui/dialogs/panel_settings/window_parts.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/settings_tab.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/render/color.h"
#include "korvid/util/log.h"

namespace korvid::ui::dialogs::panel_settings {
namespace {

using P = IndicatorParamId;
using settings::IndicatorConfig;
using settings::IndicatorKind;

constexpr float kRow = detail::kRow;

constexpr std::array<std::string_view, 24> kParamNames = {
    "Period",       "Fast",        "Slow",        "Signal",       "LevelLow",      "LevelHigh",
    "Deviation",    "Color",       "Width",       "Visible",      "PaneHeight",    "VolumeShare",
    "ProfileScale", "ProfileWidth", "ValueArea",  "VaAlgorithm",  "ProfileType",   "ProfileSide",
    "ProfileValues", "ProfileMode", "ProfilePeriod", "PocColor",  "VahColor",      "ValColor"};

constexpr std::array<uint32_t, 7> kPriceSteps = {1, 2, 5, 10, 20, 50, 100};
constexpr std::array<float, 4> kWidths = {1.0f, 1.5f, 2.0f, 3.0f};


uint32_t* stored_number(IndicatorConfig& c, P p) {
  auto& q = c.params;
  switch (p) {
    case P::Period: return &q.period;
    case P::Fast: return &q.fast;
    case P::Slow: return &q.slow;
    case P::Signal: return &q.signal;
    case P::LevelLow: return &q.level_low;
    case P::LevelHigh: return &q.level_high;
    case P::ProfileScale: return &q.profile_scale;
    case P::ProfileWidth: return &q.profile_width;
    case P::ValueArea: return &q.value_area;
    default: return nullptr;
  }
}

// The bounds of a whole-number parameter.
std::optional<std::pair<int64_t, int64_t>> bounds_of(P p) {
  switch (p) {
    case P::Period:
    case P::Fast:
    case P::Slow:
    case P::Signal: return std::pair<int64_t, int64_t>{2, 400};
    case P::LevelLow:
    case P::LevelHigh: return std::pair<int64_t, int64_t>{0, 100};
    case P::PaneHeight: return std::pair<int64_t, int64_t>{settings::kPaneHeightMin, settings::kPaneHeightMax};
    case P::VolumeShare: return std::pair<int64_t, int64_t>{settings::kVolumeShareMin, settings::kVolumeShareMax};
    case P::ProfileScale:
    case P::ValueArea: return std::pair<int64_t, int64_t>{1, 100};
    case P::ProfileWidth: return std::pair<int64_t, int64_t>{5, 50};
    default: return std::nullopt;
  }
}

// The chart's own rows write the chart, the others the indicator; false outside the list.
bool write_number(settings::ChartSettings& c, size_t i, P p, int64_t v) {
  const auto b = bounds_of(p);
  if (!b) return false;
  const auto held = static_cast<uint32_t>(std::clamp(v, b->first, b->second));
  if (p == P::PaneHeight) return (c.pane_height = held), true;
  if (p == P::VolumeShare) return (c.volume_share = held), true;
  if (i >= c.indicators.size()) return false;
  uint32_t* slot = stored_number(c.indicators[i], p);
  if (!slot) return false;
  *slot = held;
  return true;
}

DropdownChoices choices_of(std::vector<std::string> items, size_t selected) {
  DropdownChoices d;
  d.selected = items.empty() ? 0 : std::min(selected, items.size() - 1);
  d.items = std::move(items);
  return d;
}

size_t profile_period_entry(settings::ProfilePeriod p) {
  switch (p) {
    case settings::ProfilePeriod::Session: return 0;
    case settings::ProfilePeriod::Day: return 1;
    case settings::ProfilePeriod::Week: return 2;
    case settings::ProfilePeriod::Month: return 3;
  }
  return 1;
}

float held_width(float w) { return std::isfinite(w) ? std::clamp(w, 0.5f, 6.0f) : 1.5f; }

std::optional<settings::Rgba> own_color(const IndicatorConfig& c, P p) {
  switch (p) {
    case P::Color: return c.color;
    case P::PocColor: return c.poc_color;
    case P::VahColor: return c.vah_color;
    case P::ValColor: return c.val_color;
    default: return std::nullopt;
  }
}

}  // namespace

// ---- parameters ----

std::string_view indicator_param_name(IndicatorParamId p) {
  const auto i = static_cast<size_t>(p);
  return i < kParamNames.size() ? kParamNames[i] : "?";
}

ParamControl indicator_param_control(IndicatorParamId p) {
  switch (p) {
    case P::Deviation:
    case P::Width:
    case P::VaAlgorithm:
    case P::ProfileType:
    case P::ProfileSide:
    case P::ProfileValues:
    case P::ProfileMode:
    case P::ProfilePeriod: return ParamControl::Dropdown;
    case P::Color:
    case P::PocColor:
    case P::VahColor:
    case P::ValColor: return ParamControl::Swatch;
    case P::Visible: return ParamControl::Check;
    default: return ParamControl::Stepper;
  }
}

std::optional<IndicatorParamBounds> indicator_param_bounds(const IndicatorConfig& c, uint32_t pane_height,
                                                           uint32_t volume_share, IndicatorParamId p) {
  const auto b = bounds_of(p);
  if (!b) return std::nullopt;
  int64_t v = 0;
  if (p == P::PaneHeight) v = pane_height;
  else if (p == P::VolumeShare) v = volume_share;
  else v = *stored_number(const_cast<IndicatorConfig&>(c), p);
  return IndicatorParamBounds{std::clamp(v, b->first, b->second), b->first, b->second};
}

size_t width_choice_index(float w) {
  size_t best = 0;
  float best_d = std::isfinite(w) ? std::fabs(w - kWidths[0]) : INFINITY;
  for (size_t i = 1; i < kWidths.size(); ++i) {
    const float d = std::isfinite(w) ? std::fabs(w - kWidths[i]) : INFINITY;
    if (d < best_d) best = i, best_d = d;
  }
  return best;
}

size_t step5_choice_index(uint64_t n) {
  if (n > 45) return 9;
  if (n >= 41) return 8;
  return n < 6 ? 0 : static_cast<size_t>((n - 1) / 5);
}

std::optional<DropdownChoices> indicator_param_choices(const IndicatorConfig& c, IndicatorParamId p) {
  const auto& q = c.params;
  switch (p) {
    case P::Deviation: {
      std::vector<std::string> items;
      for (int i = 1; i <= 10; ++i) items.push_back(fmt::format("{:.1f}", 0.5 * i));
      return choices_of(std::move(items), step5_choice_index(q.std_x10));
    }
    case P::Width: {
      std::vector<std::string> items;
      for (float w : kWidths) items.push_back(fmt::format("{:.1f}", w));
      return choices_of(std::move(items), width_choice_index(held_width(c.width)));
    }
    case P::VaAlgorithm:
      return choices_of({"от POC", "от общего объёма"}, static_cast<size_t>(q.va_algorithm));
    case P::ProfileType:
      return choices_of({"Объём", "Сделки", "Дельта", "Bid × Ask"}, static_cast<size_t>(q.profile_type));
    case P::ProfileSide: return choices_of({"вправо", "влево"}, static_cast<size_t>(q.profile_side));
    case P::ProfileValues: return choices_of({"полные", "сокращённые"}, static_cast<size_t>(q.profile_values));
    case P::ProfileMode:
      return choices_of({"Период", "Диапазон"}, q.profile_mode == settings::ProfileMode::Period ? 0 : 1);
    case P::ProfilePeriod:
      return choices_of({"Сессия", "День", "Неделя", "Месяц"}, profile_period_entry(q.profile_period));
    default: return std::nullopt;
  }
}

std::optional<uint8_t> indicator_color_role(IndicatorParamId p) {
  switch (p) {
    case P::Color: return 0;
    case P::PocColor: return 1;
    case P::VahColor: return 2;
    case P::ValColor: return 3;
    default: return std::nullopt;
  }
}

// ---- state and hits ----

std::optional<size_t> clamp_selected_indicator(const IndicatorsTabState& st, size_t count) {
  if (count == 0) return std::nullopt;
  return std::min(st.selected, count - 1);
}

std::vector<IndicatorParamPlace> indicator_param_places(const IndicatorConfig& c, const Rect& detail) {
  std::vector<IndicatorParamPlace> out;
  for (const kit::IndicatorParamRow& r : kit::indicators_tab_layout(detail, &c))
    out.push_back({static_cast<P>(r.kind), r.rect});
  return out;
}

std::string indicators_hit_text(const IndicatorsTabHit& h) {
  using K = IndicatorsHitKind;
  switch (h.kind) {
    case K::Add: return "Add";
    case K::Row: return fmt::format("Row({})", h.index);
    case K::Remove: return "Remove";
    case K::Up: return "Up";
    case K::Down: return "Down";
    case K::Editor: return fmt::format("Editor({})", indicator_param_name(h.param));
    case K::NumberMinus: return fmt::format("NumberMinus({})", indicator_param_name(h.param));
    case K::NumberValue:
      return fmt::format("NumberValue({}, Rect {{ x: {}, y: {}, w: {}, h: {} }})", indicator_param_name(h.param),
                         h.field.x, h.field.y, h.field.w, h.field.h);
    case K::NumberPlus: return fmt::format("NumberPlus({})", indicator_param_name(h.param));
    case K::EditorItem: return fmt::format("EditorItem({})", h.index);
    case K::CloseEditor: return "CloseEditor";
    case K::None: return "None";
  }
  return "None";
}

std::optional<Rect> indicator_dropdown_anchor(const IndicatorsTabState& st, std::span<const IndicatorConfig> list,
                                              const Rect& content) {
  if (!st.dropdown || !st.dropdown->open) return std::nullopt;
  const auto sel = clamp_selected_indicator(st, list.size());
  if (!sel) return std::nullopt;
  for (const IndicatorParamPlace& r : indicator_param_places(list[*sel], settings_two_pane_layout(content).detail))
    if (r.param == st.dropdown_param) return Rect{r.row.x + r.row.w - 124, r.row.y, 120, kRow};
  return std::nullopt;
}

size_t indicator_first_row(const IndicatorsTabState& st, size_t count, const Rect& content) {
  const float V = settings_two_pane_layout(content).list.h;
  const auto rows = static_cast<size_t>(std::max(std::floor(V / kRow), 0.0f));
  return std::min(st.scroll, count > rows ? count - rows : 0);
}

IndicatorsTabHit indicator_params_rows(const IndicatorsTabState& st, std::span<const IndicatorConfig> list,
                                       const Rect& content, const Rect& body, float x, float y) {
  using K = IndicatorsHitKind;
  if (auto field = indicator_dropdown_anchor(st, list, content)) {
    const float below = std::max(body.y + body.h - (field->y + field->h), 0.0f);
    const float above = std::max(field->y - body.y, 0.0f);
    if (auto cell = dropdown_popup_cells(*field, st.dropdown->items.size(), below, above, st.dropdown->scroll, x, y))
      return {K::EditorItem, *cell, {}, {}};
    return {K::CloseEditor, 0, {}, {}};
  }
  const SettingsTwoPaneLayout L = settings_two_pane_layout(content);
  if (x >= L.rect.x && x < L.rect.x + L.add_button.w) {
    if (detail::contains(L.add_button, x, y)) return {K::Add, 0, {}, {}};
    if (detail::contains(L.remove_button, x, y)) return {K::Remove, 0, {}, {}};
    if (detail::contains(L.up_button, x, y)) return {K::Up, 0, {}, {}};
    if (detail::contains(L.down_button, x, y)) return {K::Down, 0, {}, {}};
    if (detail::contains(L.list, x, y) && L.list.h >= kRow) {
      const size_t i = static_cast<size_t>((y - L.list.y) / kRow) + indicator_first_row(st, list.size(), content);
      if (i < list.size()) return {K::Row, i, {}, {}};
    }
  }
  if (const auto sel = clamp_selected_indicator(st, list.size())) {
    for (const IndicatorParamPlace& r : indicator_param_places(list[*sel], L.detail)) {
      const float R = r.row.x + r.row.w, Y = r.row.y;
      switch (indicator_param_control(r.param)) {
        case ParamControl::Stepper:
          if (detail::contains({R - 108, Y, 22, kRow}, x, y)) return {K::NumberMinus, 0, r.param, {}};
          if (detail::contains({R - 86, Y, 60, kRow}, x, y)) return {K::NumberValue, 0, r.param, {R - 86, Y, 60, kRow}};
          if (detail::contains({R - 26, Y, 22, kRow}, x, y)) return {K::NumberPlus, 0, r.param, {}};
          break;
        case ParamControl::Dropdown:
          if (detail::contains({R - 124, Y, 120, kRow}, x, y)) return {K::Editor, 0, r.param, {}};
          break;
        case ParamControl::Swatch:
          if (detail::contains({R - 26, Y, 22, kRow}, x, y)) return {K::Editor, 0, r.param, {}};
          break;
        case ParamControl::Check:
          if (detail::contains({R - 18, Y + 4, 14, 14}, x, y)) return {K::Editor, 0, r.param, {}};
          break;
      }
    }
  }
  return {};
}

// ---- edits on a chart record ----

bool indicator_step_param(settings::ChartSettings& c, size_t i, IndicatorParamId p, int step) {
  if (p == P::ProfileScale) {
    if (i >= c.indicators.size()) return false;
    uint32_t& v = c.indicators[i].params.profile_scale;
    const uint32_t cur = std::clamp<uint32_t>(v, 1, 100);
    if (step > 0) {
      const auto it = std::upper_bound(kPriceSteps.begin(), kPriceSteps.end(), cur);
      v = it == kPriceSteps.end() ? 100 : *it;
    } else {
      const auto it = std::lower_bound(kPriceSteps.begin(), kPriceSteps.end(), cur);
      v = it == kPriceSteps.begin() ? 1 : *(it - 1);
    }
    return true;
  }
  if (!bounds_of(p)) return false;
  const bool chart_row = p == P::PaneHeight || p == P::VolumeShare;
  if (!chart_row && i >= c.indicators.size()) return false;
  const IndicatorConfig probe = chart_row ? IndicatorConfig{} : c.indicators[i];
  const auto b = indicator_param_bounds(probe, c.pane_height, c.volume_share, p);
  return write_number(c, i, p, b->value + step);
}

bool indicator_set_number(settings::ChartSettings& c, size_t i, IndicatorParamId p, double v) {
  if (!std::isfinite(v)) return false;
  return write_number(c, i, p, static_cast<int64_t>(std::clamp(std::round(v), -1e9, 1e9)));
}

bool indicator_set_choice(settings::ChartSettings& c, size_t i, IndicatorParamId p, size_t e) {
  if (i >= c.indicators.size()) return false;
  IndicatorConfig& ind = c.indicators[i];
  auto& q = ind.params;
  switch (p) {
    case P::Deviation:
      if (e > 9) return false;
      q.std_x10 = static_cast<uint32_t>(5 * (e + 1));
      return true;
    case P::Width:
      if (e > 3) return false;
      ind.width = kWidths[e];
      return true;
    case P::VaAlgorithm:
      if (e > 1) return false;
      q.va_algorithm = static_cast<settings::VaAlgorithm>(e);
      return true;
    case P::ProfileSide:
      if (e > 1) return false;
      q.profile_side = static_cast<settings::ProfileSide>(e);
      return true;
    case P::ProfileValues:
      if (e > 1) return false;
      q.profile_values = static_cast<settings::ProfileValues>(e);
      return true;
    case P::ProfileType:
      if (e > 3) return false;
      q.profile_type = static_cast<settings::ProfileType>(e);
      return true;
    case P::ProfileMode:
      if (e > 1) return false;
      q.profile_mode = e == 0 ? settings::ProfileMode::Period : settings::ProfileMode::Range;
      return true;
    case P::ProfilePeriod: {
      if (e > 3) return false;
      constexpr std::array<settings::ProfilePeriod, 4> kPeriods = {
          settings::ProfilePeriod::Session, settings::ProfilePeriod::Day, settings::ProfilePeriod::Week,
          settings::ProfilePeriod::Month};
      q.profile_period = kPeriods[e];
      return true;
    }
    default: return false;
  }
}

bool indicator_toggle_visible(settings::ChartSettings& c, size_t i) {
  if (i >= c.indicators.size()) return false;
  c.indicators[i].visible = !c.indicators[i].visible;
  return true;
}

size_t indicator_remove(settings::ChartSettings& c, size_t i) {
  if (i < c.indicators.size()) c.indicators.erase(c.indicators.begin() + static_cast<std::ptrdiff_t>(i));
  return c.indicators.empty() ? 0 : std::min(i, c.indicators.size() - 1);
}

size_t indicator_move(settings::ChartSettings& c, size_t i, bool up) {
  const size_t n = c.indicators.size();
  if (n == 0) return 0;
  i = std::min(i, n - 1);
  if (up && i > 0) {
    std::swap(c.indicators[i], c.indicators[i - 1]);
    return i - 1;
  }
  if (!up && i + 1 < n) {
    std::swap(c.indicators[i], c.indicators[i + 1]);
    return i + 1;
  }
  return i;
}

// ---- names ----

std::vector<std::string> indicator_list_labels(const IndicatorNames& names, std::span<const IndicatorConfig> list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const IndicatorConfig& c : list) {
    std::string t = names.label ? names.label(c) : std::string();
    if (!c.visible) t += " · скрыт";
    out.push_back(std::move(t));
  }
  return out;
}

std::string_view indicator_kind_description(IndicatorKind k) {
  switch (k) {
    case IndicatorKind::Sma: return "средняя цена за период";
    case IndicatorKind::Ema: return "средняя с весом новизны";
    case IndicatorKind::Wma: return "средняя с весами 1…n";
    case IndicatorKind::Vwap: return "средняя по объёму, сброс за сутки";
    case IndicatorKind::Bollinger: return "средняя ± k·σ, три линии";
    case IndicatorKind::Donchian: return "максимум/минимум окна";
    case IndicatorKind::Rsi: return "сила роста и падения, 0…100";
    case IndicatorKind::Macd: return "разность EMA, сигнал и гистограмма";
    case IndicatorKind::Atr: return "средний истинный диапазон";
    case IndicatorKind::Stochastic: return "%K и %D в своём окне";
    case IndicatorKind::VolumeProfile: return "объём по ценам окна, сбоку";
    case IndicatorKind::Volume: return "объём каждого бара панелью";
  }
  return "";
}

render::PackedRgba indicator_swatch_color(const IndicatorNames& names, const IndicatorConfig& c, IndicatorParamId p,
                                          const render::UiMetrics& m) {
  if (auto own = own_color(c, p)) return own->packed();
  if (c.color) return c.color->packed();
  return names.color ? names.color(c.kind, m) : m.text_secondary;
}

// ---- the window's links ----

namespace detail {
namespace {

spdlog::logger& log_click() { return log::get("korvid::ui::render::app::indicators_click"); }

const settings::ChartPanelSettings* chart_of(const std::optional<SettingsDraft>& d) {
  return d ? std::get_if<settings::ChartPanelSettings>(&*d) : nullptr;
}

// A fresh copy of the chart's settings, one change, written back; false when nothing was written.
bool edit_chart(kit::UiContext& ui, const SettingsWindowState& s,
                const std::function<bool(settings::ChartSettings&)>& change) {
  bool changed = false;
  const bool ok = edit_target(ui, s, [&](SettingsDraft& d) {
    if (auto* c = std::get_if<settings::ChartPanelSettings>(&d)) changed = change(c->chart);
  });
  return ok && changed;
}

void close_dropdown(IndicatorsTabState& st) { st.dropdown.reset(); }

// A stepper parameter's value as its stepper shows it.
StepperValue param_stepper(const IndicatorConfig& c, const settings::ChartPanelSettings& chart, IndicatorParamId p) {
  const auto b = indicator_param_bounds(c, chart.chart.pane_height, chart.chart.volume_share, p);
  return StepperValue{b ? b->value : 0, 1, {}};
}

}  // namespace

void indicators_tab_render(const IndicatorsTabState& st, const SettingsWindowLayout& WL,
                           const settings::ChartPanelSettings& chart, const IndicatorNames& names,
                           const render::UiMetrics& m, float px, float py, render::DrawList& main,
                           render::TextContext& text, render::DrawList& overlay) {
  const std::span<const IndicatorConfig> list = chart.chart.indicators;
  const SettingsTwoPaneLayout L = settings_two_pane_layout(WL.content);
  const auto sel = clamp_selected_indicator(st, list.size());
  settings_list_pane_draw(L, indicator_list_labels(names, list), sel, indicator_first_row(st, list.size(), WL.content),
                          px, py, m, main, text, "нет индикаторов");
  const float fs = m.font_size_normal;
  if (!sel) {
    constexpr std::string_view kHint = "Выберите индикатор в списке слева";
    const float w = render::text_width_cached(text, kHint, fs);
    kit::label_push(text, kHint, L.detail.x + (L.detail.w - w) / 2, L.detail.y + 44, fs, m.text_muted);
  } else {
    const IndicatorConfig& c = list[*sel];
    const std::string title = names.title ? names.title(c.kind) : std::string();
    kit::label_push(text, title, L.detail.x + 4, L.detail.y + 6, fs, m.text_primary);
    kit::label_push(text, indicator_kind_description(c.kind), L.detail.x + 4, L.detail.y + 6 + fs + 2, fs,
                    m.text_muted);
    const Painter p{m, main, text, px, py, WL.content.y, WL.content.y + WL.content.h};
    for (const IndicatorParamPlace& r : indicator_param_places(c, L.detail)) {
      const float R = r.row.x + r.row.w, Y = r.row.y;
      kit::label_push(text, kit::indicator_param_label(static_cast<uint8_t>(r.param), c.kind), r.row.x,
                      Y + (kRow - fs) / 2, fs, m.text_secondary);
      switch (indicator_param_control(r.param)) {
        case ParamControl::Stepper: stepper_draw(p, param_stepper(c, chart, r.param), R - 108, Y); break;
        case ParamControl::Dropdown: {
          DropdownChoices ch = indicator_param_choices(c, r.param).value_or(DropdownChoices{});
          if (st.dropdown && st.dropdown_param == r.param) ch.selected = st.dropdown->selected;
          dropdown_field_draw(p, ch, R - 124, Y, 120);
          break;
        }
        case ParamControl::Swatch:
          kit::draw_color_swatch({indicator_swatch_color(names, c, r.param, m), std::nullopt}, R - 24, Y, m, px, py,
                                 false, main, text);
          break;
        case ParamControl::Check:
          kit::draw_labelled_toggle({"", c.visible}, R - 18, Y + 4, m, px, py, main, text);
          break;
      }
    }
  }
  if (auto field = indicator_dropdown_anchor(st, list, WL.content)) {
    const float below = std::max(WL.body.y + WL.body.h - (field->y + field->h), 0.0f);
    const float above = std::max(field->y - WL.body.y, 0.0f);
    popup_draw(m, *st.dropdown, *field, below, above, px, py, overlay, text);
  }
}

bool indicators_press(kit::UiContext& ui, uint64_t panel_id, SettingsWindowState& s, TabsState& t,
                      const IndicatorNames& names, const SettingsWindowLayout& WL, float x, float y) {
  const render::UiMetrics* metrics = names.metrics;
  IndicatorsTabState& st = t.indicators;
  const auto d = target_snapshot(ui, s);
  const auto* chart = chart_of(d);
  if (!chart) return true;
  const std::vector<IndicatorConfig> list = chart->chart.indicators;
  const size_t n = list.size();
  const IndicatorsTabHit hit = indicator_params_rows(st, list, WL.content, WL.body, x, y);
  log_click().info("settings: indicators panel={} hit={}", panel_id, indicators_hit_text(hit));
  const size_t i = clamp_selected_indicator(st, n).value_or(0);
  using K = IndicatorsHitKind;
  switch (hit.kind) {
    case K::Add:
      if (s.target) (void)ui.open_dialog(model::PanelKind::Columns, *s.target);
      break;
    case K::Row:
      st.selected = n == 0 ? 0 : std::min(hit.index, n - 1);
      close_dropdown(st);
      break;
    case K::Remove: {
      size_t next = 0;
      edit_chart(ui, s, [&](settings::ChartSettings& c) { return next = indicator_remove(c, i), true; });
      st.selected = n < 2 ? 0 : std::min(n - 2, next);
      close_dropdown(st);
      break;
    }
    case K::Up:
    case K::Down: {
      size_t next = i;
      edit_chart(ui, s, [&](settings::ChartSettings& c) { return next = indicator_move(c, i, hit.kind == K::Up), true; });
      st.selected = n == 0 ? 0 : std::min(next, n - 1);
      break;
    }
    case K::NumberMinus:
    case K::NumberPlus:
      if (n > 0)
        edit_chart(ui, s, [&](settings::ChartSettings& c) {
          return indicator_step_param(c, i, hit.param, hit.kind == K::NumberPlus ? 1 : -1);
        });
      break;
    case K::NumberValue:
      if (n > 0)
        if (auto b = indicator_param_bounds(list[i], chart->chart.pane_height, chart->chart.volume_share, hit.param)) {
          s.entry = TextEntry{SettingId{}, fmt::format("{}", b->value), hit.field, true, std::nullopt};
          t.typed = IndicatorEntry{hit.param, i};
        }
      break;
    case K::Editor:
      if (n == 0) break;
      if (hit.param == P::Visible) {
        edit_chart(ui, s, [&](settings::ChartSettings& c) { return indicator_toggle_visible(c, i); });
      } else if (auto role = indicator_color_role(hit.param)) {
        if (s.target && metrics)
          (void)ui.open_color_picker(*s.target, kit::ColorTarget{kit::ColorTargetKind::IndicatorColor, *role, i},
                                     indicator_swatch_color(names, list[i], hit.param, *metrics));
      } else if (auto ch = indicator_param_choices(list[i], hit.param)) {
        ch->scroll = 0;
        ch->open = true;
        st.dropdown = std::move(*ch);
        st.dropdown_param = hit.param;
      }
      break;
    case K::EditorItem:
      if (n > 0 && edit_chart(ui, s, [&](settings::ChartSettings& c) {
            return indicator_set_choice(c, i, st.dropdown_param, hit.index);
          }))
        close_dropdown(st);
      break;
    case K::CloseEditor: close_dropdown(st); break;
    case K::None: break;
  }
  ui.redraw_all();
  return true;
}

std::optional<std::string> indicators_commit_number(kit::UiContext& ui, const SettingsWindowState& s,
                                                    const IndicatorEntry& e, double v) {
  std::optional<std::string> refused;
  edit_chart(ui, s, [&](settings::ChartSettings& c) {
    const bool chart_row = e.param == P::PaneHeight || e.param == P::VolumeShare;
    if (!chart_row && e.index >= c.indicators.size()) return false;
    const IndicatorConfig probe = chart_row ? IndicatorConfig{} : c.indicators[e.index];
    const auto b = indicator_param_bounds(probe, c.pane_height, c.volume_share, e.param);
    if (!b) return false;
    if (auto why = texts::number_range_refusal(v, {static_cast<double>(b->lo), static_cast<double>(b->hi), 0, {}})) {
      refused = fmt::format("{}: {}", kit::indicator_param_label(static_cast<uint8_t>(e.param), probe.kind), *why);
      return false;
    }
    return indicator_set_number(c, e.index, e.param, v);
  });
  return refused;
}

bool indicators_wheel(IndicatorsTabState& st, std::span<const IndicatorConfig> list, const SettingsWindowLayout& WL,
                      float steps, float x, float y) {
  if (auto field = indicator_dropdown_anchor(st, list, WL.content)) {
    const float below = std::max(WL.body.y + WL.body.h - (field->y + field->h), 0.0f);
    const float above = std::max(field->y - WL.body.y, 0.0f);
    const Rect r = dropdown_popup_rect(*field, st.dropdown->items.size(), below, above).rect;
    const size_t n = st.dropdown->items.size(), rows = static_cast<size_t>(std::max(r.h, 0.0f) / kRow);
    if (contains(r, x, y)) {
      if (n > rows) {
        if (steps > 0) st.dropdown->scroll = st.dropdown->scroll > 0 ? st.dropdown->scroll - 1 : 0;
        else if (steps < 0) st.dropdown->scroll = std::min(st.dropdown->scroll + 1, n - rows);
      }
      return true;
    }
  }
  const SettingsTwoPaneLayout L = settings_two_pane_layout(WL.content);
  const Rect pane{L.add_button.x, L.add_button.y, L.add_button.w, L.list.y + L.list.h - L.add_button.y};
  if (contains(pane, x, y) && steps != 0) {
    const size_t rows = static_cast<size_t>(std::max(std::floor(L.list.h / kRow), 0.0f));
    const size_t max_first = list.size() > rows ? list.size() - rows : 0;
    const size_t cur = std::min(st.scroll, max_first);
    st.scroll = steps > 0 ? (cur > 3 ? cur - 3 : 0) : std::min(cur + 3, max_first);
  }
  return true;
}

std::vector<ClickItem> indicators_click_items(const IndicatorsTabState& st, const SettingsWindowLayout& WL,
                                              const settings::ChartPanelSettings& chart, const IndicatorNames& names) {
  std::vector<ClickItem> out;
  const std::span<const IndicatorConfig> list = chart.chart.indicators;
  const SettingsTwoPaneLayout L = settings_two_pane_layout(WL.content);
  if (auto field = indicator_dropdown_anchor(st, list, WL.content)) {
    const float below = std::max(WL.body.y + WL.body.h - (field->y + field->h), 0.0f);
    const float above = std::max(field->y - WL.body.y, 0.0f);
    const Rect r = dropdown_popup_rect(*field, st.dropdown->items.size(), below, above).rect;
    const size_t rows = static_cast<size_t>(std::max(r.h, 0.0f) / kRow), n = st.dropdown->items.size();
    const size_t first = std::min(n > rows ? n - rows : 0, st.dropdown->scroll);
    for (size_t k = first; k < std::min(n, first + rows); ++k)
      out.push_back({st.dropdown->items[k], {r.x, r.y + kRow * static_cast<float>(k - first), r.w, kRow}});
    return out;  // while the list is open only its entries take presses
  }
  out.push_back({kListAddName, L.add_button});
  const auto labels = indicator_list_labels(names, list);
  const size_t first = indicator_first_row(st, list.size(), WL.content);
  const auto rows = static_cast<size_t>(std::max(std::floor(L.list.h / kRow), 0.0f));
  for (size_t k = 0; k < rows && first + k < list.size(); ++k)
    out.push_back({labels[first + k], {L.list.x, L.list.y + kRow * static_cast<float>(k), L.list.w, kRow}});
  out.push_back({"\u2190 Удалить", L.remove_button});
  out.push_back({"\u2191 Вверх", L.up_button});
  out.push_back({"\u2193 Вниз", L.down_button});
  const auto sel = clamp_selected_indicator(st, list.size());
  if (!sel) return out;
  const IndicatorConfig& c = list[*sel];
  for (const IndicatorParamPlace& r : indicator_param_places(c, L.detail)) {
    const float R = r.row.x + r.row.w, Y = r.row.y;
    const std::string name(kit::indicator_param_label(static_cast<uint8_t>(r.param), c.kind));
    switch (indicator_param_control(r.param)) {
      case ParamControl::Stepper:
        out.push_back({name + " \u2212", {R - 108, Y, 22, kRow}});
        out.push_back({name, {R - 86, Y, 60, kRow}, stepper_text(param_stepper(c, chart, r.param))});
        out.push_back({name + " +", {R - 26, Y, 22, kRow}});
        break;
      case ParamControl::Dropdown: out.push_back({name, {R - 124, Y, 120, kRow}}); break;
      case ParamControl::Swatch: out.push_back({name + ": цвет", {R - 26, Y, 22, kRow}}); break;
      case ParamControl::Check: out.push_back({name, {R - 18, Y + 4, 14, 14}}); break;
    }
  }
  return out;
}

}  // namespace detail
}  // namespace korvid::ui::dialogs::panel_settings

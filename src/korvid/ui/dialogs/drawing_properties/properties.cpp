#include "korvid/ui/dialogs/drawing_properties/properties.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/util/utf8.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::drawing_properties {

using panels::common::DrawingKind;
using panels::common::ProfileSide;

const std::array<std::string_view, kRows> kRowLabels = {
    "Цвет", "Толщина", "Линия", "Заливка", "Заблокировать", "Скрыть", "Текст", "Шаг профиля", "Сторона баров"};

namespace {

bool inside_closed(const Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

// The minus and plus zones of the stepped rows, and the zone of a click elsewhere in each row.
constexpr uint8_t kMinusZone[kRows] = {14, 1, 14, 4, 14, 14, 14, 6, 14};
constexpr uint8_t kRowZone[kRows] = {0, 14, 3, 14, 8, 9, 10, 14, 11};

}  // namespace

bool row_exists(DrawingKind kind, size_t row) {
  if (row <= 5) return true;
  if (row == 6) return kind == DrawingKind::Text;
  if (row == 7) return panels::common::is_volume_profile(kind);
  if (row == 8) return kind == DrawingKind::VolumeProfile;
  return false;
}

DrawingPropertiesLayout drawing_properties_layout(const Rect& c, DrawingKind kind) {
  DrawingPropertiesLayout l;
  const float m = std::max(c.w - 31, 1.0f);
  l.title = {c.x + 12, c.y + 12, m, 22};
  for (size_t i = 0; i < kRows; ++i) {
    const float top = c.y + 40 + 32 * static_cast<float>(i);
    const bool has = row_exists(kind, i);
    l.rows[i] = has ? Rect{c.x + 12, top, m, 26} : Rect{c.x + 12, top, 0, 0};
    l.controls[i] = has ? Rect{c.x + c.w - 169, top, 150, 26} : Rect{c.x + c.w - 169, top, 0, 0};
    if (has && (i == 1 || i == 3 || i == 7)) {
      l.minus[i] = Rect{c.x + c.w - 169, top + 2, 20, 22};
      l.plus[i] = Rect{c.x + c.w - 39, top + 2, 20, 22};
    }
  }
  l.ok = dialogs::common::dialog_footer_button(c, dialogs::common::kFooterConfirm);
  l.cancel = dialogs::common::dialog_footer_button(c, dialogs::common::kFooterSecondary);
  return l;
}

uint8_t drawing_properties_hit(const Rect& content, DrawingKind kind, float x, float y) {
  const DrawingPropertiesLayout l = drawing_properties_layout(content, kind);
  if (inside_closed(l.ok, x, y)) return kZoneOk;
  if (inside_closed(l.cancel, x, y)) return kZoneCancel;
  for (size_t i = 0; i < kRows; ++i) {
    if (!row_exists(kind, i) || !inside_closed(l.rows[i], x, y)) continue;
    if (l.minus[i] && inside_closed(*l.minus[i], x, y)) return kMinusZone[i];
    if (l.plus[i] && inside_closed(*l.plus[i], x, y)) return static_cast<uint8_t>(kMinusZone[i] + 1);
    return kRowZone[i];
  }
  return kZoneNone;
}

bool drawing_properties_text_open(std::optional<std::string>& typing, const ChartDrawing& d) {
  if (typing || !row_exists(d.kind, 6)) return false;
  texts::TextField f{{}, kTextMaxChars};
  texts::text_field_set_text(f, d.text.value_or(""));
  typing = std::move(f.text);
  return true;
}

void drawing_properties_text_apply(std::optional<std::string>& typing, ChartDrawing& d) {
  if (!typing) return;
  const std::string_view t = utf8::trim(*typing);
  if (t.empty())
    d.text.reset();
  else
    d.text = std::string(t);
  typing.reset();
}

void drawing_properties_text_key(std::optional<std::string>& typing, ChartDrawing& d, const TextKey& k) {
  if (!typing) return;
  if (k.escape) {
    typing.reset();
  } else if (k.enter) {
    drawing_properties_text_apply(typing, d);
  } else if (k.backspace) {
    (void)utf8::pop_back(*typing);
  } else if (k.character != 0) {
    texts::TextField f{std::move(*typing), kTextMaxChars};
    texts::text_field_push_char(f, static_cast<char32_t>(k.character));
    typing = std::move(f.text);
  }
}

ChartDrawing drawing_properties_edit(uint8_t zone, const ChartDrawing& d) {
  ChartDrawing e = d;
  switch (zone) {
    case 1:
      e.width = std::max(d.width - 0.5f, 1.0f);
      break;
    case 2:
      e.width = std::min(d.width + 0.5f, 6.0f);
      break;
    case 3:
      e.line = d.line == 0 ? 1 : d.line == 1 ? 2 : 0;
      break;
    case 4:
      e.fill_alpha = static_cast<uint8_t>(std::max(d.fill_alpha - 16, 0));
      break;
    case 5:
      e.fill_alpha = static_cast<uint8_t>(std::min(d.fill_alpha + 16, 255));
      break;
    case 6:
      e.profile_scale = std::max<uint32_t>(d.profile_scale, 2) - 1;
      break;
    case 7:
      e.profile_scale = std::min<uint32_t>(d.profile_scale + 1, 100);
      break;
    case 8:
      e.locked = !d.locked;
      break;
    case 9:
      e.hidden = !d.hidden;
      break;
    case 11:
      e.profile_side = d.profile_side == ProfileSide::Right ? ProfileSide::Left : ProfileSide::Right;
      break;
    default:
      break;
  }
  return e;
}

std::string drawing_properties_value(size_t row, const ChartDrawing& d) {
  switch (row) {
    case 1:
      return fmt::format("{:.1f}", d.width);
    case 2:
      return d.line == 0 ? "Сплошная" : d.line == 1 ? "Пунктир" : "Точки";
    case 3:
      return fmt::format("{} %", std::lround(d.fill_alpha * 100.0 / 255.0));
    case 4:
      return d.locked ? "да" : "нет";
    case 5:
      return d.hidden ? "да" : "нет";
    case 6:
      return d.text && !d.text->empty() ? *d.text : "—";
    case 7:
      return fmt::format("{} тик", d.profile_scale);
    case 8:
      return d.profile_side == ProfileSide::Right ? "вправо" : "влево";
    default:
      return fmt::format("#{:02x}{:02x}{:02x}", render::rgba_red(d.color), render::rgba_green(d.color),
                         render::rgba_blue(d.color));
  }
}

std::vector<PropertiesNode> drawing_properties_nodes(const Rect& content, const ChartDrawing& d) {
  std::vector<PropertiesNode> out;
  if (!drawing_properties_drawn(content)) return out;
  const DrawingPropertiesLayout l = drawing_properties_layout(content, d.kind);
  for (size_t i = 0; i < kRows; ++i) {
    if (!row_exists(d.kind, i)) continue;
    const std::string label(kRowLabels[i]);
    out.push_back({label + ": " + drawing_properties_value(i, d), l.controls[i], kZoneNone});
    out.push_back({label, l.rows[i], kRowZone[i], true});
    if (l.minus[i]) {
      out.push_back({label + ": −", *l.minus[i], kMinusZone[i]});
      out.push_back({label + ": +", *l.plus[i], static_cast<uint8_t>(kMinusZone[i] + 1)});
    }
  }
  return out;
}

void push_text_centered_in_rect(render::TextContext& text, std::string_view s, const Rect& r, float font_size,
                                render::PackedRgba color) {
  const float w = render::text_width_cached(text, s, font_size);
  render::text_queue_push_clipped(text, s, r.x + (r.w - w) / 2, r.y + (r.h - font_size) / 2, font_size, color);
}

void draw_drawing_properties(const PropertiesView& edit, const Rect& c, const render::UiMetrics& theme, float px,
                             float py, float f, int64_t unix_ms, render::DrawList& list, render::TextContext& text) {
  if (!drawing_properties_drawn(c)) return;
  const ChartDrawing& d = edit.drawing;
  const DrawingPropertiesLayout l = drawing_properties_layout(c, d.kind);
  render::draw_panel_background(list, c, theme);
  render::push_text_run_at(text, fmt::format("Свойства: {}", panels::common::drawing_kind_title(d.kind)), c.x + 12,
                           c.y + 12 + (22 - f) / 2, f, theme.text_primary, std::nullopt);
  for (size_t i = 0; i < kRows; ++i) {
    if (!row_exists(d.kind, i)) continue;
    const Rect& row = l.rows[i];
    const Rect& box = l.controls[i];
    if (i == 4 || i == 5) {
      render::rect_outline_push_rgba8(Rect{row.x, row.y + 5, 16, 16}, theme.border, list);
      if (i == 4 ? d.locked : d.hidden) kit::box_push(list, row.x + 3, row.y + 8, 10, 10, theme.warning);
    }
    render::push_text_run_at(text, kRowLabels[i], row.x + 24, row.y + (26 - f) / 2, f, theme.text_secondary,
                             std::nullopt);
    switch (i) {
      case 0: {
        const Rect sw{box.x + 4, box.y + 4, box.w - 8, box.h - 8};
        kit::box_push(list, sw.x, sw.y, sw.w, sw.h, d.color);
        render::rect_outline_push_rgba8(sw, theme.border, list);
        break;
      }
      case 1:
      case 3:
      case 7:
        render::rect_outline_push_rgba8(*l.minus[i], theme.border, list);
        push_text_centered_in_rect(text, "−", *l.minus[i], f, theme.text_primary);
        push_text_centered_in_rect(text, drawing_properties_value(i, d), box, f, theme.text_primary);
        render::rect_outline_push_rgba8(*l.plus[i], theme.border, list);
        push_text_centered_in_rect(text, "+", *l.plus[i], f, theme.text_primary);
        break;
      case 2:
      case 8:
        push_text_centered_in_rect(text, drawing_properties_value(i, d), box, f, theme.text_primary);
        break;
      case 6:
        if (edit.typing) {
          kit::draw_entry_field(Rect{box.x, row.y + 1, 150, 26}, *edit.typing, edit.focused, f, theme, unix_ms, list,
                                text, "Текст");
        } else {
          render::text_queue_push_clipped(text, drawing_properties_value(6, d), box.x + 4, row.y + (26 - f) / 2, f,
                                   theme.text_primary);
        }
        break;
      default:
        break;
    }
  }
  kit::draw_themed_button(list, text, l.ok, "ОК", kit::ButtonStyle::Primary, theme, px, py);
  kit::draw_themed_button(list, text, l.cancel, "Отмена", kit::ButtonStyle::Flat, theme, px, py);
  for (size_t i = 0; i < kRows; ++i) {
    for (const auto& slot : {l.minus[i], l.plus[i]}) {
      if (slot && slot->contains(px, py)) kit::box_push(list, slot->x, slot->y, slot->w, slot->h, theme.warning);
    }
  }
}

}  // namespace korvid::ui::dialogs::drawing_properties

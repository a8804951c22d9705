// Texts fitted to widths: cutting with "…", word wrapping, centred message lines, the
// two-line preview; popup-menu rows and their widest label.
// Every width comes from text_width_cached, so a text cut or wrapped again next frame costs
// only cache hits.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/ui/dock/menus.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/render/context_menu.h"

namespace korvid::ui::kit {

// The text when it fits max_width at font_size (a NaN width never fits), else the longest
// prefix of whole characters followed by "…" that does; "…" alone when nothing does.
std::string truncate_text_to_width(TextContext& text, std::string_view s, float max_width, float font_size);

// Words (split at any white space) packed into lines of at most max_width; a longer word
// stands alone. Empty text: no lines; max_width <= 0: the whole text as one line.
std::vector<std::string> wrap_text_lines(std::string_view s, float max_width, float font_size, TextContext& text);

// One run left at x + max((w - tw) / 2, 2), top y, no clip.
void draw_text_centered_in_width(float x, float w, std::string_view s, float y, float font_size, PackedRgba color,
                                 TextContext& text);

// ---- Menu rows ----

// The menu piece's metrics: row heights, paddings and widths.
using dock::MenuMetrics;

inline constexpr PackedRgba kMenuAccent = render::packed_rgba(91, 140, 255, 255);

// The row drawing of every menu, by variant number (0 Heading .. 5 Disabled).
void draw_menu_row_kind(const UiMetrics& m, float px, float py, std::uint8_t kind, std::string_view label,
                        bool checked, const Rect& row, const MenuMetrics& mm, DrawList& list, TextContext& text);

template <class A>
void draw_menu_row(const UiMetrics& m, float px, float py, const render::ContextMenuItem<A>& item, const Rect& row,
                   const MenuMetrics& mm, DrawList& list, TextContext& text) {
  const std::string* l = item.label();
  bool checked = false;
  if (auto* t = std::get_if<typename render::ContextMenuItem<A>::Toggle>(&item.v)) checked = t->on != 0;
  draw_menu_row_kind(m, px, py, item.kind(), l ? std::string_view(*l) : std::string_view{}, checked, row, mm, list,
                     text);
}

// The widest label over the tree (submenus included), NaN widths ignored; 0 when empty.
template <class A, class Measure>
float item_tree_max_width_by(const std::vector<render::ContextMenuItem<A>>& items, Measure&& measure) {
  float best = 0;
  for (const auto& it : items) {
    if (const std::string* l = it.label()) best = std::fmax(best, measure(*l));
    if (auto* sub = std::get_if<typename render::ContextMenuItem<A>::Submenu>(&it.v))
      best = std::fmax(best, item_tree_max_width_by(sub->children, measure));
  }
  return best;
}

// A menu of `items` (its rows of `kinds`) placed at (x, y) by the one width rule, inside a window
// of lw x lh; its labels measured by `text` (none: the rule's least width).
template <class A>
dock::MenuPlace menu_place_for(TextContext* text, const std::vector<render::ContextMenuItem<A>>& items,
                               std::span<const dock::MenuRowKind> kinds, float x, float y, float lw, float lh) {
  const MenuMetrics mm;
  std::optional<float> widest;
  if (text)
    widest = item_tree_max_width_by(items, [&](const std::string& s) { return render::text_width_cached(*text, s, mm.font_size); });
  return dock::menu_open_place(widest, kinds, x, y, lw, lh, mm);
}

}  // namespace korvid::ui::kit

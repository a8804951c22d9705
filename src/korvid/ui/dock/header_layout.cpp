/*
 * Walks a dock tree to find the header strips, picks the buttons for each from the shown panel,
 * hides buttons until the rest fit beside the title, and then places what is left. Data runs from
 * dock_header_entries through header_button_kinds and fit_header_buttons into panel_header_layout,
 * whose result header_hit_test reads. The fit works on widths alone, so the cell widths written
 * out in the layout must agree with kHeaderButtonWidths. No state is kept, so two callers get the
 * same cells only from the same entry, panels, font size and text context.
 */
#include "korvid/ui/dock/header_layout.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::dock {

using model::DockRect;
using model::PanelKind;

void dock_collect_header_entries(const model::DockNode& node, const DockRect& rect, std::vector<HeaderEntry>& out) {
  if (const auto* l = node.as_leaf()) {
    out.push_back({{}, l->panel_id, rect});
    return;
  }
  if (const auto* t = node.as_tabs()) {
    // An empty tab set has no panel to show and gives no header.
    if (t->tabs.empty()) return;
    // A set with one tab is recorded like a leaf, with an empty tab list, so it gets no count
    // badge or tab list button.
    if (t->tabs.size() == 1) {
      out.push_back({{}, t->tabs[0], rect});
    } else {
      // The active index is held to the last tab: with three tabs, an index of 7 shows the third.
      out.push_back({t->tabs, t->tabs[std::min<uint64_t>(t->active, t->tabs.size() - 1)], rect});
    }
    return;
  }
  // The geometry of the leaf walk; a tab set gives one entry instead of one per tab.
  const auto& s = *node.as_split();
  if (s.ratios.empty() || s.children.empty()) return;
  const size_t c = s.children.size();
  const bool horizontal = s.axis == model::SplitAxis::Horizontal;
  const float extent = horizontal ? rect.width : rect.height;
  // The gaps come off first and the ratios share what remains; three children lose two gaps. A
  // rectangle smaller than its gaps leaves 0, not a negative extent.
  const float free = std::max(extent - model::DOCK_SPLIT_GAP * static_cast<float>(c - 1), 0.0f);
  float pos = horizontal ? rect.x : rect.y;
  for (size_t i = 0; i < c && i < s.ratios.size(); ++i) {
    float size = s.ratios[i] * free;
    // Written as a negated test so that a NaN size becomes 0 as well as a negative one.
    if (!(size > 0)) size = 0;
    const DockRect child = horizontal ? DockRect{pos, rect.y, size, rect.height} : DockRect{rect.x, pos, rect.width, size};
    dock_collect_header_entries(s.children[i], child, out);
    pos += size + (i + 1 < c ? model::DOCK_SPLIT_GAP : 0.0f);
  }
}

std::vector<HeaderEntry> dock_header_entries(const model::DockNode& root, const DockRect& dock,
                                             const model::PanelMap& panels) {
  std::vector<HeaderEntry> out;
  dock_collect_header_entries(root, dock, out);
  if (panels.empty()) return out;
  std::erase_if(out, [&](const HeaderEntry& e) {
    const model::PanelState* p = model::panel_by_id(panels, e.panel_id);
    return p != nullptr && p->header_hidden;
  });
  return out;
}

// The order of this list matters to the fit: of two kinds with equal hide priority, the later one
// is hidden first.
std::vector<HeaderButtonKind> header_button_kinds(const HeaderEntry& entry, const model::PanelMap& panels) {
  using K = HeaderButtonKind;
  std::vector<K> out;
  if (const model::PanelState* p = model::panel_by_id(panels, entry.panel_id)) {
    if (model::panel_kind_is_market(p->kind) && !p->symbol.empty()) out.push_back(K::AccountLabel);
    if (p->kind == PanelKind::Dom) out.push_back(K::TickStepper);
    if (p->kind == PanelKind::BubbleDom) out.insert(out.end(), {K::TickStepper, K::CenterLadder, K::ZoomPair});
    if (p->kind == PanelKind::Notes) out.insert(out.end(), {K::NotesNavigator, K::NewPage, K::NoteFontPair});
  }
  if (entry.tabs.size() >= 2) out.insert(out.end(), {K::PanelCount, K::TabList});
  out.insert(out.end(), {K::InstrumentSettings, K::ClosePanel});
  return out;
}

HeaderFit fit_header_buttons(float width, float base_font, uint64_t title_chars,
                             const std::vector<HeaderButtonKind>& kinds, std::optional<float> title_em) {
  // An unusable font size becomes 9 and an unusable width 0, which keeps NaN out of the
  // comparisons that end the loop.
  const float f = std::isfinite(base_font) && base_font > 0 ? base_font : 9.0f;
  const float g = std::isfinite(width) && width >= 0 ? width : 0.0f;
  const float room = g - kHeaderTitleInset;
  const bool measured = title_em && std::isfinite(*title_em) && *title_em >= 0;
  // The title width in em, for any font size. Ten characters without a measurement give 6.02 +
  // 0.15, about 6.17 em, or about 68 px at size 11.
  const float t = (measured ? *title_em : static_cast<float>(title_chars) * kTitleEmPerChar) + kTitleEmFixed;
  HeaderFit fit;
  // Each pass rebuilds the visible list and either stops or hides one more kind, so the loop ends
  // after at most one pass more than there are kinds.
  while (true) {
    fit.visible.clear();
    float u = 0;
    for (HeaderButtonKind k : kinds) {
      if (std::find(fit.hidden.begin(), fit.hidden.end(), k) != fit.hidden.end()) continue;
      fit.visible.push_back(k);
      u += kHeaderButtonWidths[static_cast<uint8_t>(k)];
    }
    // The 1 stands for the title, which also takes part in the gaps between items.
    size_t items = 1 + fit.visible.size();
    // Once something is hidden, the "more" cell takes room itself. Hiding a single 22 px button
    // therefore frees nothing, and it takes a second one or a wider one to gain space.
    if (!fit.hidden.empty()) {
      u += kHeaderCell;
      ++items;
    }
    const float gaps = kHeaderGap * static_cast<float>(items - 1);
    const float w = room - (u + gaps);
    float G = t > 0 && w > 0 ? std::min(w / t, f) : f;
    // The title shrinks no further than 9, after which buttons have to go instead. A base font
    // already below 9 is not raised.
    if (f >= 9) G = std::max(G, 9.0f);
    fit.title_font_size = G;
    const float total = u + gaps + t * (std::isfinite(G) && G > 0 ? G : 13.0f);
    if (total + kHeaderTitleInset <= g) break;
    // The highest hide priority goes first; of equal ones the later in the list.
    std::optional<HeaderButtonKind> pick;
    for (HeaderButtonKind k : kinds) {
      if (k == HeaderButtonKind::ClosePanel) continue;
      if (std::find(fit.hidden.begin(), fit.hidden.end(), k) != fit.hidden.end()) continue;
      // A notes panel with one tab, whose kinds have priorities 5, 5, 4 and 1 before the close
      // button, loses NewPage first, then NotesNavigator, NoteFontPair and InstrumentSettings.
      if (!pick || kHeaderHidePriority[static_cast<uint8_t>(k)] >= kHeaderHidePriority[static_cast<uint8_t>(*pick)])
        pick = k;
    }
    // Only the close button is left, so the loop gives up although the title is still too wide;
    // panel_header_layout then cuts the title's rectangle.
    if (!pick) break;
    fit.hidden.push_back(*pick);
  }
  fit.title_width = t * fit.title_font_size;
  fit.any_hidden = !fit.hidden.empty();
  return fit;
}

HeaderLayout panel_header_layout(const HeaderEntry& entry, const model::PanelMap& panels, float font_size,
                                 render::TextContext* text) {
  using K = HeaderButtonKind;
  const model::PanelState* panel = model::panel_by_id(panels, entry.panel_id);
  uint64_t chars = 0;
  std::optional<float> em;
  if (panel != nullptr) {
    const std::string title = model::panel_title(*panel);
    for (size_t pos = 0; pos < title.size();) {
      // An undecodable byte is stepped over and counted as one character, so the loop moves on
      // through broken text.
      if (!utf8::decode(title, pos)) ++pos;
      ++chars;
    }
    // Measured at the base size; the title shrinks from there in proportion.
    const float base = std::isfinite(font_size) && font_size > 0 ? font_size : 9.0f;
    // Dividing by the base size turns pixels into em, the unit the fit scales with the font.
    if (text != nullptr) em = render::text_width_cached(*text, title, base) / base;
  }
  const std::vector<K> kinds = header_button_kinds(entry, panels);
  const HeaderFit fit = fit_header_buttons(entry.rect.width, font_size, chars, kinds, em);
  auto shown = [&](K k) { return std::find(fit.visible.begin(), fit.visible.end(), k) != fit.visible.end(); };

  const float x = entry.rect.x, y = entry.rect.y, w = entry.rect.width;
  auto cell = [&](float cx, float cw = kHeaderCell) { return Rect{cx, y, cw, kHeaderCell}; };
  HeaderLayout l;
  l.hidden = fit.hidden;
  l.entry_rect = Rect{x, y, w, entry.rect.height};
  l.close_rect = cell(x + w - kHeaderCell);
  l.panel_count = entry.tabs.size();
  l.title_font_size = fit.title_font_size;

  // Right side, packed leftwards from the close button.
  float c = l.close_rect.x - kHeaderGap;  // right end of the next cell
  float leftmost = l.close_rect.x;
  // Takes a cell off the right side and returns its left edge. In a strip 300 px wide at x = 0 the
  // close button starts at 278, so the first 22 px cell starts at 254 and the next one ends at
  // 252.
  auto take = [&](float width) {
    const float cx = c - width;
    c = cx - kHeaderGap;
    leftmost = cx;
    return cx;
  };
  // This cell needs its own check because the fit can end with only the close button left and
  // still be too wide. The other right-hand buttons stay visible only when the whole row fits.
  if (fit.any_hidden && c - kHeaderCell >= x) l.more_rect = cell(take(kHeaderCell));
  if (shown(K::InstrumentSettings)) l.instrument_settings_rect = cell(take(kHeaderCell));
  if (shown(K::ZoomPair)) {
    // 46 is two 22 px cells with a 2 px gap, so the second starts at 24.
    const float zx = take(46);
    l.zoom_pair = std::array<Rect, 2>{cell(zx), cell(zx + 24)};
  }
  if (shown(K::NoteFontPair)) {
    const float nx = take(46);
    l.note_font_pair = std::array<Rect, 2>{cell(nx), cell(nx + 24)};
  }
  if (shown(K::TabList)) l.tab_list_rect = cell(take(kHeaderCell));
  if (shown(K::PanelCount)) l.panel_count_rect = cell(take(24), 24);
  if (shown(K::CenterLadder)) l.center_ladder_rect = cell(take(kHeaderCell));
  if (shown(K::TickStepper)) {
    // 78 is 20 + 2 + 34 + 2 + 20, which puts the value cell at 22 and the plus at 58.
    const float tx = take(78);
    l.tick_stepper = std::array<Rect, 3>{cell(tx, 20), cell(tx + 22, 34), cell(tx + 58, 20)};
  }

  // The title, ending 2 px before the left-most right-hand cell; then the left-side cells.
  const float title_x = x + kHeaderTitleInset;
  const float title_w = std::max(std::min(fit.title_width, leftmost - kHeaderGap - title_x), 0.0f);
  l.title_rect = Rect{title_x, y, title_w, kHeaderCell};
  float a = title_x + title_w + kHeaderGap;
  // A left-side cell must also leave a gap before the right-hand group. One that does not fit gets
  // no rectangle, so it is neither drawn nor hit.
  auto fits_left = [&](float cw) { return a + cw + kHeaderGap <= leftmost; };
  if (shown(K::AccountLabel) && fits_left(72)) l.account_label_rect = cell(a, 72);
  if (shown(K::NotesNavigator) && fits_left(kHeaderCell)) {
    l.notes_navigator_rect = cell(a);
    a += kHeaderCell + kHeaderGap;
  }
  if (shown(K::NewPage) && fits_left(kHeaderCell)) l.new_page_rect = cell(a);
  return l;
}

HeaderHit header_hit_test(const HeaderLayout& l, float px, float py) {
  const Rect& e = l.entry_rect;
  // Only the top 22 px of the entry count, and the right and bottom edges are outside, so
  // neighbouring strips do not both claim a point.
  if (!(px >= e.x && px < e.x + e.w && py >= e.y && py < e.y + kHeaderCell)) return kHeaderNoHit;
  struct Candidate {
    const Rect* r;
    HeaderHit code;
  };
  auto opt = [](const std::optional<Rect>& r) { return r ? &*r : nullptr; };
  auto in = [](const auto& arr, size_t i) { return arr ? &(*arr)[i] : nullptr; };
  // The first rectangle holding the point wins, so this order decides any overlap, with the close
  // button ahead of all others. The codes are fixed numbers and do not follow the order.
  const Candidate order[] = {
      {&l.close_rect, 16},
      {opt(l.more_rect), 15},
      {opt(l.instrument_settings_rect), 14},
      {opt(l.tab_list_rect), 13},
      {opt(l.panel_count_rect), 12},
      {&l.title_rect, 0},
      {opt(l.account_label_rect), 1},
      {opt(l.notes_navigator_rect), 8},
      {opt(l.new_page_rect), 9},
      {in(l.note_font_pair, 0), 10},
      {in(l.note_font_pair, 1), 11},
      {in(l.tick_stepper, 0), 2},
      {in(l.tick_stepper, 1), 3},
      {in(l.tick_stepper, 2), 4},
      {in(l.zoom_pair, 0), 5},
      {in(l.zoom_pair, 1), 6},
      {opt(l.center_ladder_rect), 7},
  };
  for (const Candidate& c : order)
    if (c.r != nullptr && c.r->contains(px, py)) return c.code;
  return kHeaderNoHit;
}

}  // namespace korvid::ui::dock

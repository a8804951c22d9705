// Panel headers: where they are in a dock tree (one per leaf or tab set whose shown panel has
// its header), which buttons each has and which of them fit, where every button sits and
// which one a point hits. Fixed logical pixels; only the title's font shrinks to fit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/ui/model/dock.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::dock {

using render::Rect;

struct HeaderEntry {
  std::vector<uint64_t> tabs;  // all tab ids of a set of two or more; empty otherwise
  uint64_t panel_id = 0;       // the shown panel
  model::DockRect rect;        // the whole leaf or tab set; the strip is its top 22 px
  friend bool operator==(const HeaderEntry&, const HeaderEntry&) = default;
};

void dock_collect_header_entries(const model::DockNode& node, const model::DockRect& rect,
                                 std::vector<HeaderEntry>& out);
// Depth first; with a non-empty map the entries whose panel has its header hidden are dropped
// (a panel missing from the map keeps its header).
std::vector<HeaderEntry> dock_header_entries(const model::DockNode& root, const model::DockRect& dock,
                                             const model::PanelMap& panels);

enum class HeaderButtonKind : uint8_t {
  AccountLabel = 0,
  TickStepper = 1,
  CenterLadder = 2,
  ZoomPair = 3,
  NotesNavigator = 4,
  NewPage = 5,
  NoteFontPair = 6,
  PanelCount = 7,
  TabList = 8,
  InstrumentSettings = 9,
  ClosePanel = 10,
};
inline constexpr std::array<float, 11> kHeaderButtonWidths = {72, 78, 22, 46, 22, 22, 46, 24, 22, 22, 22};
inline constexpr std::array<uint8_t, 11> kHeaderHidePriority = {5, 4, 4, 4, 5, 5, 4, 3, 2, 1, 0};
inline constexpr float kHeaderCell = 22.0f;
inline constexpr float kHeaderGap = 2.0f;
inline constexpr float kHeaderTitleInset = 6.0f;
// The estimated width of one character of the title, and the fixed part, in em. The fixed
// part is also the slack added to a measured title.
inline constexpr float kTitleEmPerChar = 0.60205078f;
inline constexpr float kTitleEmFixed = 0.15384616f;

std::vector<HeaderButtonKind> header_button_kinds(const HeaderEntry& entry, const model::PanelMap& panels);

struct HeaderFit {
  std::vector<HeaderButtonKind> visible;
  std::vector<HeaderButtonKind> hidden;  // in the order they were hidden
  float title_font_size = 0;
  float title_width = 0;
  bool any_hidden = false;
};
// `title_em`: the title's measured width in em; without it the width is estimated from the
// character count (the proportional font runs wider than the estimate on short capitals).
HeaderFit fit_header_buttons(float width, float base_font, uint64_t title_chars,
                             const std::vector<HeaderButtonKind>& kinds, std::optional<float> title_em = std::nullopt);

struct HeaderLayout {
  std::vector<HeaderButtonKind> hidden;
  Rect entry_rect;
  Rect title_rect;
  Rect close_rect;
  uint64_t panel_count = 0;
  std::optional<Rect> account_label_rect;
  std::optional<std::array<Rect, 3>> tick_stepper;  // "−", value, "+"
  std::optional<std::array<Rect, 2>> zoom_pair;     // smaller, larger
  std::optional<Rect> center_ladder_rect;
  std::optional<Rect> notes_navigator_rect;
  std::optional<Rect> new_page_rect;
  std::optional<std::array<Rect, 2>> note_font_pair;  // smaller, larger
  std::optional<Rect> panel_count_rect;
  std::optional<Rect> tab_list_rect;
  std::optional<Rect> instrument_settings_rect;
  std::optional<Rect> more_rect;
  float title_font_size = 0;
};

// With `text` the title is measured in the sans font; without it (tests, no window yet) it is
// estimated. Drawing, press and tooltips pass the same context so they agree.
HeaderLayout panel_header_layout(const HeaderEntry& entry, const model::PanelMap& panels, float font_size,
                                 render::TextContext* text = nullptr);

// Hit codes: 0 title, 1 account, 2-4 tick "−"/value/"+", 5-6 zoom smaller/larger, 7 centre,
// 8 notes navigator, 9 new page, 10-11 note font smaller/larger, 12 panel count, 13 tab list,
// 14 settings, 15 more, 16 close, 255 nothing.
using HeaderHit = uint8_t;
inline constexpr HeaderHit kHeaderNoHit = 255;
HeaderHit header_hit_test(const HeaderLayout& layout, float px, float py);

}  // namespace korvid::ui::dock

#include "korvid/ui/panels/screener/input.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::screener {

namespace {

// Monotonic instants: whole milliseconds of the gap, a clock gone back as none.
bool is_double_press(Instant now, Instant before) {
  const int64_t gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - before).count();
  return input::is_double_click(static_cast<uint64_t>(std::max<int64_t>(gap, 0)), 0);
}

std::optional<size_t> selected_index(const ScreenerState& s, const ScreenerView& v) {
  if (!s.selection) return std::nullopt;
  for (size_t i = 0; i < v.rows.size(); ++i)
    if (v.rows[i].source() == s.selection->source && v.rows[i].symbol() == s.selection->symbol) return i;
  return std::nullopt;
}

// The list keys' moves; none for the other keys.
std::optional<int64_t> key_delta(ScreenerKey k, const ScreenerView& v) {
  const auto p = static_cast<int64_t>(screener_page(v.layout));
  const auto n = static_cast<int64_t>(v.rows.size());
  switch (k) {
    case ScreenerKey::Down: return 1;
    case ScreenerKey::Up: return -1;
    case ScreenerKey::PageDown: return p;
    case ScreenerKey::PageUp: return -p;
    case ScreenerKey::End: return n;
    case ScreenerKey::Home: return -n;
    default: return std::nullopt;
  }
}

}  // namespace

ScreenerOutcome screener_press(ScreenerState& s, const ScreenerView& v, const ScreenerHit& hit, float x, Instant now) {
  ScreenerOutcome out;
  out.handled = true;
  // A press anywhere but the field ends its focus: typed text goes back to the hotkeys.
  if (hit.kind != HitKind::Search && hit.kind != HitKind::ClearSearch) s.search_focused = false;
  switch (hit.kind) {
    case HitKind::ToggleMenu:
      s.list_open = !s.list_open;
      s.search_focused = false;
      break;
    case HitKind::Section: screener_choose_section(s, static_cast<ScreenerSection>(hit.value)); break;
    case HitKind::Search:
      s.list_open = false;
      s.search_focused = true;
      break;
    case HitKind::ClearSearch:
      screener_search_clear(s);
      s.list_open = false;
      s.search_focused = true;
      break;
    case HitKind::Sort: screener_sort_press(s, static_cast<ScreenerColumn>(hit.value)); break;
    case HitKind::Resize:
      s.drag_column = static_cast<ScreenerColumn>(hit.value);
      s.drag_x = x;
      s.drag_width = s.widths[hit.value % kScreenerColumns];
      break;
    case HitKind::Star:
      if (hit.row < v.rows.size()) out.toggle_favourite = hit.row;
      out.redraw = false;
      break;
    case HitKind::Row: {
      if (hit.row >= v.rows.size()) break;
      const ScreenerSelection row{v.rows[hit.row].symbol(), v.rows[hit.row].source()};
      s.selection = row;
      if (s.last_press && s.last_press->first == row && is_double_press(now, s.last_press->second)) {
        out.open_row = hit.row;
        s.last_press.reset();
      } else {
        s.last_press = std::make_pair(row, now);
      }
      break;
    }
    case HitKind::None:
      if (s.list_open) s.list_open = false;
      else out = ScreenerOutcome{false, false, std::nullopt, std::nullopt};
      break;
  }
  return out;
}

ScreenerKey screener_key_of(const kit::KeyEvent& e) {
  using N = settings::NamedKeyKind;
  if (e.named == kit::NamedKey::Enter) return ScreenerKey::Enter;
  if (e.named == kit::NamedKey::Escape) return ScreenerKey::Escape;
  if (e.named == kit::NamedKey::Backspace) return ScreenerKey::Backspace;
  if (!e.logical_named) return ScreenerKey::Other;
  switch (e.logical_named->kind) {
    case N::Enter: return ScreenerKey::Enter;
    case N::Backspace: return ScreenerKey::Backspace;
    case N::ArrowDown: return ScreenerKey::Down;
    case N::ArrowUp: return ScreenerKey::Up;
    case N::PageDown: return ScreenerKey::PageDown;
    case N::PageUp: return ScreenerKey::PageUp;
    case N::End: return ScreenerKey::End;
    case N::Home: return ScreenerKey::Home;
    default: return ScreenerKey::Other;
  }
}

ScreenerOutcome screener_key(ScreenerState& s, const ScreenerView& v, ScreenerKey key) {
  ScreenerOutcome out;
  if (auto d = key_delta(key, v)) {
    screener_move_selection(s, v.rows, *d, screener_page(v.layout));
    out.handled = true;
    return out;
  }
  if (key == ScreenerKey::Enter) {
    if (auto i = selected_index(s, v)) {
      out.handled = true;
      out.open_row = *i;
    }
  } else if (key == ScreenerKey::Escape && s.list_open) {
    s.list_open = false;
    out.handled = true;
  }
  return out;
}

ScreenerOutcome screener_text(ScreenerState& s, const ScreenerView& v, const kit::KeyEvent& e, uint32_t modifiers) {
  ScreenerOutcome out;
  const ScreenerKey key = screener_key_of(e);
  if (key_delta(key, v)) return screener_key(s, v, key);
  out.handled = true;
  switch (key) {
    case ScreenerKey::Enter: s.search_focused = false; return out;
    case ScreenerKey::Backspace: screener_search_backspace(s); return out;
    case ScreenerKey::Escape:
      screener_search_clear(s);
      s.search_focused = false;
      return out;
    default: break;
  }
  out.handled = false;
  if (const kit::KeyEditInput edit = kit::key_input_decode(e, modifiers); edit.select_all) {
    texts::TextField f{s.search, 32, true, false, s.search_selected};
    out.handled = kit::field_key(f, edit);
    s.search_selected = f.selected;
    return out;
  }
  if ((modifiers & (kit::kModControl | kit::kModAlt | kit::kModSuper)) != 0) return out;
  const std::string& src = !e.typed.empty() ? e.typed : e.named == kit::NamedKey::None ? e.logical : e.typed;
  std::vector<char32_t> chars;
  for (size_t pos = 0; pos < src.size();) {
    auto c = utf8::decode(src, pos);
    if (!c) {
      ++pos;
      continue;
    }
    if (*c < 32 || (*c >= 127 && *c <= 159)) continue;
    chars.push_back(*c);
  }
  if (chars.empty()) return out;
  for (char32_t c : chars) screener_search_push_char(s, static_cast<uint32_t>(c));
  out.handled = true;
  return out;
}

void screener_drag_to(ScreenerState& s, float x) {
  if (!s.drag_column) return;
  s.widths[static_cast<size_t>(*s.drag_column) % kScreenerColumns] = std::clamp(s.drag_width + x - s.drag_x, 44.0f, 320.0f);
}

std::optional<size_t> screener_menu_row(const ScreenerView& v, float x, float y) {
  const ScreenerHit hit = screener_hit(v.layout, x, y);
  if (hit.kind != HitKind::Row || hit.row >= v.rows.size()) return std::nullopt;
  return hit.row;
}

}  // namespace korvid::ui::panels::screener

// Panel kinds, notes and timer state, the panel-map primitives, lookups, window routines and
// the helpers shared with the panel kit.
#include "korvid/ui/model/workspace.h"

#include <algorithm>

#include "korvid/util/civil_date.h"
#include "korvid/util/numeric.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::model {

// ---- Panel kinds ----

std::string_view panel_kind_log_name(PanelKind k) { return settings::panel_kind_row(k).log_name; }

std::string_view panel_kind_name(PanelKind k) { return settings::panel_kind_row(k).name; }

// The stored kinds number the rows with a stored text, in their order.
std::optional<settings::StoredPanelKind> panel_kind_to_stored(PanelKind k) {
  if (settings::panel_kind_row(k).stored.empty()) return std::nullopt;
  // Counts the stored rows before k: rows with the texts "a", none, "b" get 0, nothing and 1. A
  // new row with a stored text shifts the numbers after it, so StoredPanelKind must keep the
  // table's order.
  uint8_t n = 0;
  for (const settings::PanelKindRow& row : settings::kPanelKinds) {
    if (row.kind == k) return static_cast<settings::StoredPanelKind>(n);
    if (!row.stored.empty()) ++n;
  }
  return std::nullopt;
}

// The inverse of panel_kind_to_stored: it skips the same rows and counts in the same order, and
// the two must change together.
PanelKind panel_kind_from_stored(settings::StoredPanelKind k) {
  uint8_t n = 0;
  for (const settings::PanelKindRow& row : settings::kPanelKinds) {
    if (row.stored.empty()) continue;
    if (n++ == static_cast<uint8_t>(k)) return row.kind;
  }
  return PanelKind::Dom;  // a byte no text reads as
}

// ---- Notes and timer state ----

bool operator==(const NotebookHistory& a, const NotebookHistory& b) {
  // The same page object is equal without a look at its contents; two null pointers are equal, a
  // null pointer and a page are not.
  const auto same_page = [](const std::shared_ptr<const NotePage>& x, const std::shared_ptr<const NotePage>& y) {
    return x == y || (x && y && *x == *y);
  };
  const auto same = [&](const NotebookSnapshot& x, const NotebookSnapshot& y) {
    return x.current == y.current && std::equal(x.pages.begin(), x.pages.end(), y.pages.begin(), y.pages.end(), same_page);
  };
  return std::equal(a.snapshots.begin(), a.snapshots.end(), b.snapshots.begin(), b.snapshots.end(), same);
}

// A notebook starts with one blank page. notebook_parse removes that page and numbers its own from
// `next_id`.
Notebook notebook_new() {
  Notebook nb;
  nb.pages.push_back(NotePage{});
  return nb;
}

void note_page_set_text(NotePage& page, std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  size_t pos = 0, n = 0;
  // The limit counts characters kept, not bytes; dropped bytes and control characters do not use
  // it up.
  const size_t limit = kNotePageMaxChars;
  while (pos < text.size() && n < limit) {
    const size_t at = pos;
    auto c = utf8::decode(text, pos);
    if (!c) {
      pos = at + 1;  // a stray byte is dropped
      continue;
    }
    // Drops the control characters below 0x20 except the line feed, and those from 0x7f to 0x9f.
    // Tabs and carriage returns go too: "a\tb\r\n" becomes "ab\n", three characters towards the
    // limit.
    if (*c != U'\n' && (*c < 0x20 || (*c >= 0x7f && *c < 0xa0))) continue;
    utf8::append(clean, *c);
    ++n;
  }
  page.doc = rich_text_from_plain(clean);
}

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Does not check its input: callers pass at most four characters that all_digits has accepted, so
// the value cannot overflow.
int parse_small(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Text that is not valid UTF-8 comes back untrimmed, so notebook_parse takes a line of spaces with
// a stray byte in it for text, not for a blank line.
std::string_view trim_text(std::string_view s) { return utf8::is_valid(s) ? utf8::trim(s) : s; }

// The first word (up to white space) and the rest with its leading white space removed.
std::pair<std::string_view, std::string_view> first_word(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t at = pos;
    auto c = utf8::decode(s, pos);
    if (!c) continue;
    if (utf8::is_space(*c)) return {s.substr(0, at), trim_text(s.substr(at))};
  }
  return {s, {}};
}

}  // namespace

std::optional<NoteDate> notes_parse_date(std::string_view w) {
  // One separator is chosen for the whole word, "-" before "." before "/". A mixed "2024-03.05"
  // splits at "-" into two parts and is refused below.
  const char sep = w.find('-') != std::string_view::npos   ? '-'
                   : w.find('.') != std::string_view::npos ? '.'
                   : w.find('/') != std::string_view::npos ? '/'
                                                           : 0;
  if (sep == 0) return std::nullopt;
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = w.find(sep, start);
    parts.push_back(w.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  std::string_view y, m, d;
  // The four-digit part tells the order: "2024-3-5" is year, month, day, and "5.3.2024" is day,
  // month, year, both 5 March 2024. The month is the middle part in both, and a two-digit year is
  // refused.
  if (parts[0].size() == 4 && all_digits(parts[0])) {
    y = parts[0], m = parts[1], d = parts[2];
  } else if (parts[2].size() == 4 && all_digits(parts[2])) {
    d = parts[0], m = parts[1], y = parts[2];
  } else {
    return std::nullopt;
  }
  auto small = [](std::string_view p) { return (p.size() == 1 || p.size() == 2) && all_digits(p); };
  if (!small(m) || !small(d)) return std::nullopt;
  const int year = parse_small(y), month = parse_small(m), day = parse_small(d);
  // The month is checked before it is handed to days_in_month, which then refuses dates such as 30
  // February.
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  if (static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month))) return std::nullopt;
  return NoteDate{year, static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
}

bool notes_ticker_token(std::string_view w) {
  if (w.size() < 2 || w.size() > 20 || !(w[0] >= 'A' && w[0] <= 'Z')) return false;
  return std::all_of(w.begin(), w.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

NotesHeader notes_parse_header_line(std::string_view line) {
  NotesHeader h;
  std::string_view rest = trim_text(line);
  // Takes a date and a ticker in either order, each once, and stops at the first other word; the
  // rest is the caption. "BTCUSDT 5.3.2024 long entry" gives the ticker, the date and "long
  // entry". A second date or ticker stays in the caption.
  for (int i = 0; i < 2 && !rest.empty(); ++i) {
    auto [word, after] = first_word(rest);
    if (!h.date) {
      if (auto d = notes_parse_date(word)) {
        h.date = d;
        rest = after;
        continue;
      }
    }
    if (!h.ticker && notes_ticker_token(word)) {
      h.ticker = std::string(word);
      rest = after;
      continue;
    }
    break;
  }
  h.caption = std::string(trim_text(rest));
  return h;
}

Notebook notebook_parse(std::string_view text, std::string_view default_ticker) {
  const std::string ticker(trim_text(default_ticker));
  Notebook nb = notebook_new();
  nb.pages.clear();
  // Blocks: runs of lines that are not blank, the line feed after the last one excluded.
  std::vector<std::string_view> blocks;
  size_t start = 0, block_start = std::string_view::npos, block_end = 0;
  // A blank line closes the open block, and the push after the loop closes one that runs to the
  // end of the text. "A\nB\n\nC" gives "A\nB" at the blank line and "C" after the loop.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    const std::string_view line = text.substr(start, end - start);
    if (trim_text(line).empty()) {
      if (block_start != std::string_view::npos) blocks.push_back(text.substr(block_start, block_end - block_start));
      block_start = std::string_view::npos;
    } else {
      if (block_start == std::string_view::npos) block_start = start;
      block_end = end;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (block_start != std::string_view::npos) blocks.push_back(text.substr(block_start, block_end - block_start));
  for (std::string_view b : blocks) {
    NotePage page;
    page.id = nb.next_id++;
    const size_t nl = b.find('\n');
    const NotesHeader h = notes_parse_header_line(b.substr(0, nl));
    // Without a date or ticker the first line is no header and stays in the text, under the
    // default ticker. Otherwise the line is used up by the header fields, and a block of that one
    // line gives a page with empty text.
    if (!h.date && !h.ticker) {
      page.ticker = ticker;
      note_page_set_text(page, b);
    } else {
      page.ticker = h.ticker.value_or(ticker);
      page.caption = h.caption;
      page.date = h.date;
      note_page_set_text(page, nl == std::string_view::npos ? std::string_view{} : b.substr(nl + 1));
    }
    nb.pages.push_back(std::move(page));
  }
  // Empty or blank input still gives one page, so a parsed notebook has a page to show.
  if (nb.pages.empty()) {
    NotePage page;
    page.id = nb.next_id++;
    page.ticker = ticker;
    nb.pages.push_back(std::move(page));
  }
  return nb;
}

// ---- Panel and window records ----

PanelState PanelState::make(uint64_t id, PanelKind kind, std::string symbol) {
  PanelState p;
  p.id = id;
  p.kind = kind;
  // Other kinds drop the symbol passed in, in keeping with panel_symbol, which returns nothing for
  // them.
  if (panel_kind_is_market(kind)) p.symbol = std::move(symbol);
  if (kind == PanelKind::Timer) p.timer_run = TimerRun{};
  if (kind == PanelKind::Notes) p.notes = notebook_new();
  return p;
}

std::optional<size_t> Workspace::window_index(uint64_t window_id) const {
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].id == window_id) return i;
  }
  return std::nullopt;
}

WindowState* Workspace::window_by_id(uint64_t window_id) {
  auto i = window_index(window_id);
  return i ? &windows[*i] : nullptr;
}

const WindowState* Workspace::window_by_id(uint64_t window_id) const {
  auto i = window_index(window_id);
  return i ? &windows[*i] : nullptr;
}

// ---- Panel-map primitives and lookups ----

const PanelState* panel_by_id(const PanelMap& panels, uint64_t panel_id) {
  auto it = panels.find(panel_id);
  return it == panels.end() ? nullptr : &it->second;
}

PanelState* panel_by_id(PanelMap& panels, uint64_t panel_id) {
  auto it = panels.find(panel_id);
  return it == panels.end() ? nullptr : &it->second;
}

std::optional<PanelState> panel_map_insert(PanelMap& panels, uint64_t& panel_id_hint, PanelState panel) {
  const uint64_t id = panel.id;
  // Keeps the hint above the ids inserted: with hint 5, id 9 raises it to 10 and id 3 leaves it.
  // The addition saturates, so the largest id does not wrap the hint to 0.
  if (id >= panel_id_hint) panel_id_hint = sat_add<uint64_t>(id, 1);
  std::optional<PanelState> replaced;
  auto it = panels.find(id);
  if (it != panels.end()) {
    replaced = std::move(it->second);
    it->second = std::move(panel);
  } else {
    panels.emplace(id, std::move(panel));
  }
  return replaced;
}

// Takes no hint and so lowers none: removing a panel does not free its id for the next new one.
std::optional<PanelState> panel_map_remove(PanelMap& panels, uint64_t panel_id) {
  auto it = panels.find(panel_id);
  if (it == panels.end()) return std::nullopt;
  PanelState out = std::move(it->second);
  panels.erase(it);
  return out;
}

const PanelState* workspace_panel(const Workspace& ws, uint64_t panel_id) {
  for (const WindowState& w : ws.windows) {
    if (const PanelState* p = panel_by_id(w.panels, panel_id)) return p;
  }
  return nullptr;
}

PanelState* workspace_panel(Workspace& ws, uint64_t panel_id) {
  for (WindowState& w : ws.windows) {
    if (PanelState* p = panel_by_id(w.panels, panel_id)) return p;
  }
  return nullptr;
}

std::optional<uint64_t> active_market_panel(const Workspace& ws) {
  if (ws.active >= ws.windows.size()) return std::nullopt;
  const WindowState& w = ws.windows[ws.active];
  auto followable = [](const PanelState* p) {
    return p != nullptr && panel_kind_is_market(p->kind) && !p->symbol.empty();
  };
  // Reads the saved layout, not the live dock, so the answer is as recent as the last snapshot. If
  // the panel it names is missing, not a market panel or without a symbol, the search below
  // decides.
  if (w.saved_layout) {
    if (auto shown = snapshot_active_panel(*w.saved_layout)) {
      if (followable(panel_by_id(w.panels, *shown))) return *shown;
    }
  }
  // Map order is unspecified; the smallest id keeps the choice stable.
  std::optional<uint64_t> best;
  for (const auto& [id, p] : w.panels) {
    if (followable(&p) && (!best || id < *best)) best = id;
  }
  return best;
}

bool panel_step_tick_group(PanelMap& panels, uint64_t panel_id, int32_t direction) {
  PanelState* p = panel_by_id(panels, panel_id);
  if (p == nullptr) return false;
  if (p->kind != PanelKind::Dom && p->kind != PanelKind::BubbleDom) return false;
  const uint32_t t = p->tick_group == 0 ? 1 : p->tick_group;
  size_t i = tick_group_step_index(t);
  if (direction > 0) {
    // Capping at the last step but one before adding keeps the index in range. A value between
    // steps counts as the next higher one: if the steps were 1, 2, 5, 10, a value of 3 would go up
    // to 10 and down to 2.
    i = std::min<size_t>(i, TICK_GROUP_STEPS.size() - 2) + 1;
  } else if (direction < 0) {
    i = i == 0 ? 0 : i - 1;
  }
  const uint32_t v = TICK_GROUP_STEPS[i];
  if (v == t) return false;
  p->tick_group = v;
  return true;
}

// ---- Window routines ----

void window_snapshot_dock(WindowState& w) { w.saved_layout = dock_snapshot_node(w.dock); }

bool window_is_composite(const WindowState& w) {
  // The main window always has its title bar; a child window of one content panel has none.
  if (!w.child && !w.popped_out) return true;
  for (const auto& [id, p] : w.panels) {
    if (panel_kind_is_dialog(p.kind)) return true;
  }
  const std::vector<uint64_t> ids = dock_node_panel_ids(w.dock);
  // One docked id with a panel behind it makes a plain window. An empty dock, several ids, or an
  // id without a panel count as composite.
  return !(ids.size() == 1 && w.panels.contains(ids[0]));
}

// Judged by the dock: a docked id without a panel does not fill the window, nor does a panel in
// the map that is not docked.
bool window_is_empty(const WindowState& w) {
  for (uint64_t id : dock_node_panel_ids(w.dock)) {
    if (w.panels.contains(id)) return false;
  }
  return true;
}

// ---- Helpers shared with the panel kit ----

size_t tick_group_step_index(uint32_t value) {
  // Finds the first step not below the value, which needs TICK_GROUP_STEPS in ascending order.
  // Values beyond the last step get the last index.
  auto it = std::lower_bound(TICK_GROUP_STEPS.begin(), TICK_GROUP_STEPS.end(), value);
  if (it == TICK_GROUP_STEPS.end()) return TICK_GROUP_STEPS.size() - 1;
  return static_cast<size_t>(it - TICK_GROUP_STEPS.begin());
}

std::string_view panel_symbol(const PanelState& panel) {
  return panel_kind_is_market(panel.kind) ? std::string_view(panel.symbol) : std::string_view{};
}

std::string panel_title(const PanelState& panel) {
  const settings::PanelKindRow& row = settings::panel_kind_row(panel.kind);
  std::string t(row.title);
  switch (row.title_tail) {
    case settings::TitleTail::None: break;
    case settings::TitleTail::Symbol:
      if (!panel.symbol.empty()) t += " " + panel.symbol;
      break;
    // Appended without a space, unlike the symbol, so a gap has to come from the row's title.
    case settings::TitleTail::TargetName: t += panel_kind_name(panel.target_kind); break;
  }
  return t;
}

uint64_t max_panel_id_plus_one(const std::vector<WindowState>& windows) {
  // Starts at 1, so windows without panels give 1; ids 3 and 7 give 8.
  uint64_t next = 1;
  for (const WindowState& w : windows) {
    for (const auto& [id, p] : w.panels) next = std::max(next, sat_add<uint64_t>(id, 1));
  }
  return next;
}

size_t remap_window_panel_ids(WindowState& w, const std::unordered_set<uint64_t>& used, uint64_t& next_panel_id) {
  // The ids are gathered first because the renumbering loop removes from and inserts into the map
  // walked here.
  std::vector<uint64_t> colliding;
  for (const auto& [id, p] : w.panels) {
    if (used.contains(id)) colliding.push_back(id);
  }
  if (colliding.empty()) return 0;
  // Map order is unspecified; sorting makes the new ids follow the order of the old ones.
  std::sort(colliding.begin(), colliding.end());
  for (uint64_t old_id : colliding) {
    // The counter may have fallen behind ids this window brings along; never hand out one
    // that is taken, or the insert below would drop a panel.
    while (used.contains(next_panel_id) || w.panels.contains(next_panel_id)) ++next_panel_id;
    // With `used` {1, 2}, window panels 2 and 3 and the counter at 3, panel 2 becomes 4, as 3 is
    // taken in the window; the counter ends at 5.
    const uint64_t new_id = next_panel_id++;
    // Has a value: old_id came from this map, and the new ids given out so far are not in `used`,
    // so they replaced no colliding panel.
    std::optional<PanelState> p = panel_map_remove(w.panels, old_id);
    p->id = new_id;
    (void)panel_map_insert(w.panels, w.panel_id_hint, std::move(*p));
    // The dock refers to panels by id and must follow, or it would name a panel the map no longer
    // has.
    dock_replace_panel_id(w.dock, old_id, new_id);
  }
  // The saved layout still holds the old ids, and active_market_panel looks panels up by it.
  window_snapshot_dock(w);
  return colliding.size();
}

settings::TradingPanelSettings sanitize_trading_panel_settings(const settings::TradingPanelSettings& record) {
  settings::TradingPanelSettings out = record;
  // Only `protection` is corrected; the other fields pass through as given.
  out.protection = settings::protection_config_sanitized(record.protection);
  return out;
}

}  // namespace korvid::ui::model

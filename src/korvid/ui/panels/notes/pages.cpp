/*
 * Turns a notebook into the list the navigator shows, changes its pages, and computes where
 * navigator rows and scrollbars lie. Listing filters page indices by the search text and then
 * sorts them, so rows are indices into `pages` and go stale once pages are added or removed.
 * Adding, renaming and deleting push a snapshot before they touch the pages, and undo pops the
 * newest one. The geometry functions share one layout value, so drawing and hit testing agree when
 * given the same row count and scroll.
 */
#include "korvid/ui/panels/notes/pages.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "korvid/texts/date_texts.h"
#include "korvid/ui/kit/records.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::notes {

namespace {

std::string date_text(const model::NotePage& p) {
  if (!p.date) return "—";
  return texts::format_date_dmy(texts::Date{p.date->year, p.date->month, p.date->day});
}

// True when a is the later date: the tuples compare year first, then month, then day.
bool date_after(const model::NoteDate& a, const model::NoteDate& b) {
  return std::tie(a.year, a.month, a.day) > std::tie(b.year, b.month, b.day);
}

}  // namespace

std::string notebook_page_title(const model::Notebook& nb, size_t index) {
  if (index >= nb.pages.size()) return "—";
  std::string t = kit::note_page_title(nb.pages[index]);
  if (!t.empty()) return t;
  return date_text(nb.pages[index]);
}

bool notebook_page_less(model::NotesSort sort, const model::Notebook& nb, size_t i, size_t j) {
  const model::NotePage& a = nb.pages[i];
  const model::NotePage& b = nb.pages[j];
  int cmp = 0;  // < 0: a first
  switch (sort) {
    case model::NotesSort::Date:
      // Newest first, and a dated page goes ahead of an undated one; with two undated pages cmp
      // stays 0 and the tie rules below decide.
      if (a.date && b.date) cmp = date_after(*a.date, *b.date) ? -1 : date_after(*b.date, *a.date) ? 1 : 0;
      else if (a.date || b.date) cmp = a.date ? -1 : 1;
      break;
    case model::NotesSort::Instrument: {
      const bool ea = utf8::trim(a.ticker).empty(), eb = utf8::trim(b.ticker).empty();
      // Pages without a ticker go after those with one; compared as plain text, the empty string
      // would come first.
      if (ea != eb) cmp = ea ? 1 : -1;
      else cmp = kit::text_lower(a.ticker).compare(kit::text_lower(b.ticker));
      break;
    }
    case model::NotesSort::Name:
      // Compares the titles as shown, so a page with no caption or text sorts by its date text.
      cmp = kit::text_lower(notebook_page_title(nb, i)).compare(kit::text_lower(notebook_page_title(nb, j)));
      break;
  }
  if (cmp != 0) return cmp < 0;
  if (a.date && b.date && !(*a.date == *b.date)) return date_after(*a.date, *b.date);
  return i < j;
}

std::vector<size_t> notebook_nav_order(const model::Notebook& nb) {
  const std::string q = kit::text_lower(utf8::trim(nb.search));
  std::vector<size_t> out = kit::matching_note_pages(nb, 0, q);
  if (!q.empty()) {
    // Adds pages whose shown date contains the query, so "03.2024" can find a page by its month.
    // The binary search and the insertion point need `out` in ascending index order, which is why
    // sorting by the chosen key comes last.
    for (size_t i = 0; i < nb.pages.size(); ++i)
      if (!std::binary_search(out.begin(), out.end(), i) && date_text(nb.pages[i]).find(q) != std::string::npos)
        out.insert(std::upper_bound(out.begin(), out.end(), i), i);
  }
  std::sort(out.begin(), out.end(), [&](size_t i, size_t j) { return notebook_page_less(nb.sort, nb, i, j); });
  return out;
}

void notebook_search_push_char(model::Notebook& nb, char32_t c) {
  // The search text is moved into a temporary field that enforces the limit and must be moved back
  // even when the character is refused, or the query would be lost.
  texts::TextField f{std::move(nb.search), kNotesSearchMaxChars};
  const bool took = texts::text_field_push_char(f, c) == texts::FieldRefusal::None;
  nb.search = std::move(f.text);
  // A refused character leaves the list as it was, so its scroll position is kept.
  if (took) nb.nav_scroll = 0;
}

void notebook_search_pop_char(model::Notebook& nb) {
  (void)utf8::pop_back(nb.search);
  nb.nav_scroll = 0;
}

// Must run before the change it makes undoable. Unchanged pages cost one shared pointer per
// snapshot: after an edit to one page of 40, the next snapshot copies that page and shares the
// other 39.
void notebook_push_history(model::Notebook& nb) {
  if (nb.pages.empty()) return;
  auto& snaps = nb.history.snapshots;
  model::NotebookSnapshot snap;
  snap.current = nb.current;
  snap.pages.reserve(nb.pages.size());
  const model::NotebookSnapshot* prev = snaps.empty() ? nullptr : &snaps.back();
  for (size_t i = 0; i < nb.pages.size(); ++i) {
    const model::NotePage& page = nb.pages[i];
    std::shared_ptr<const model::NotePage> shared;
    if (prev) {
      // Pages keep their order, so the same index (or a neighbour after an add or a delete)
      // is tried before a search.
      const auto matches = [&](const std::shared_ptr<const model::NotePage>& q) { return q->id == page.id; };
      auto it = prev->pages.end();
      // For i = 0, i - 1 wraps to the largest size_t and the bounds test rejects it.
      for (size_t j : {i, i + 1, i - 1})
        if (j < prev->pages.size() && matches(prev->pages[j])) it = prev->pages.begin() + static_cast<std::ptrdiff_t>(j);
      if (it == prev->pages.end()) it = std::find_if(prev->pages.begin(), prev->pages.end(), matches);
      // A matching id is not enough: the content must be equal too, or undo would bring back an
      // older text of the page.
      if (it != prev->pages.end() && **it == page) shared = *it;
    }
    snap.pages.push_back(shared ? std::move(shared) : std::make_shared<const model::NotePage>(page));
  }
  snaps.push_back(std::move(snap));
  while (snaps.size() > model::kNotebookHistoryLimit) snaps.pop_front();
}

bool notebook_undo(model::Notebook& nb) {
  auto& snaps = nb.history.snapshots;
  if (snaps.empty()) return false;
  model::NotebookSnapshot snap = std::move(snaps.back());
  snaps.pop_back();
  std::vector<model::NotePage> pages;
  pages.reserve(snap.pages.size());
  // Copies the pages out instead of moving them, since older snapshots may share the same const
  // objects.
  for (const auto& p : snap.pages) pages.push_back(*p);
  nb.pages = std::move(pages);
  // The subtraction cannot wrap, because notebook_push_history records no snapshot of an empty
  // notebook.
  nb.current = std::min(snap.current, nb.pages.size() - 1);
  return true;
}

void notebook_add_page(model::Notebook& nb, std::string ticker, std::string caption,
                       std::optional<model::NoteDate> date) {
  notebook_push_history(nb);
  model::NotePage page;
  page.id = nb.next_id++;
  page.ticker = std::move(ticker);
  page.caption = std::move(caption);
  page.date = date;
  nb.pages.push_back(std::move(page));
  nb.current = nb.pages.size() - 1;
}

bool notebook_rename_page(model::Notebook& nb, size_t index, std::string_view text) {
  if (index >= nb.pages.size()) return false;
  const std::string_view t = utf8::trim(text);
  // Leaves before the snapshot, so confirming an unchanged caption adds no undo step.
  if (nb.pages[index].caption == t) return false;
  notebook_push_history(nb);
  nb.pages[index].caption = std::string(t);
  return true;
}

bool notebook_delete_page(model::Notebook& nb, size_t index) {
  if (index >= nb.pages.size()) return false;
  notebook_push_history(nb);
  nb.pages.erase(nb.pages.begin() + static_cast<std::ptrdiff_t>(index));
  // The rest of the panel code indexes the current page as min(current, size - 1), which needs at
  // least one page.
  if (nb.pages.empty()) {
    model::NotePage blank;
    blank.id = nb.next_id++;
    nb.pages.push_back(std::move(blank));
    nb.current = 0;
    return true;
  }
  // Keeps the same page current when one before it goes: deleting index 1 with current 3 gives 2.
  // Deleting the current page shows the one that followed it, or the new last page if there was
  // none.
  const size_t cur = index < nb.current ? nb.current - 1 : nb.current;
  nb.current = std::min(cur, nb.pages.size() - 1);
  return true;
}

model::NotesSort notes_sort_next(model::NotesSort s) {
  switch (s) {
    case model::NotesSort::Date: return model::NotesSort::Instrument;
    case model::NotesSort::Instrument: return model::NotesSort::Name;
    case model::NotesSort::Name: return model::NotesSort::Date;
  }
  // Reached only by a value outside the enumerators; it falls back to the date sort, as the name
  // and label functions do.
  return model::NotesSort::Date;
}

std::string_view notes_sort_name(model::NotesSort s) {
  switch (s) {
    case model::NotesSort::Date: return "date";
    case model::NotesSort::Instrument: return "instrument";
    case model::NotesSort::Name: return "name";
  }
  return "date";
}

std::string_view notes_sort_label(model::NotesSort s) {
  switch (s) {
    case model::NotesSort::Date: return "По дате";
    case model::NotesSort::Instrument: return "По инструменту";
    case model::NotesSort::Name: return "По имени";
  }
  return "По дате";
}

std::string notes_nav_row_detail(const model::NotePage& page) {
  std::optional<texts::Date> date;
  if (page.date) date = texts::Date{page.date->year, page.date->month, page.date->day};
  const std::string_view ticker = utf8::trim(page.ticker);
  return texts::format_date_dmy(date) + " · " + (ticker.empty() ? std::string("—") : std::string(ticker));
}

// Holds the page by id, not index, so the rename still finds its page if others are added or
// deleted while the field is open.
std::optional<NotesRename> notes_rename_begin(const model::Notebook& nb, uint64_t panel, uint64_t page_id) {
  auto it = std::find_if(nb.pages.begin(), nb.pages.end(), [&](const model::NotePage& p) { return p.id == page_id; });
  if (it == nb.pages.end()) return std::nullopt;
  NotesRename r;
  // The limit is set before the caption is loaded, so that loading can apply it.
  r.field.char_limit = kNotesCaptionMaxChars;
  r.field.focused = true;
  texts::text_field_set_text(r.field, it->caption);
  r.panel = panel;
  r.page = page_id;
  return r;
}

// ---- geometry ----

std::optional<NotesScrollbar> notes_scrollbar(const Rect& area, uint64_t total, uint64_t visible, uint64_t first) {
  if (visible == 0 || visible >= total) return std::nullopt;
  NotesScrollbar b;
  b.total = total;
  b.visible = visible;
  b.track = Rect{area.x + area.w - 7, area.y + 2, 5, std::max(area.h - 4, 1.0f)};
  const float h = b.track.h;
  // The thumb is the visible share of the track, but at least 18 px, or the whole track if that is
  // shorter. On a 100 px track, 10 of 50 lines give 20 px, while 10 of 1000 would give 1 px and
  // are raised to 18.
  const float thumb = std::clamp(static_cast<float>(visible) / static_cast<float>(total) * h, std::min(18.0f, h), h);
  // At least 1 after the check at the top, so the division is defined. With 50 lines, 10 visible,
  // first = 20 and an 80 px free run, the thumb starts 40 px down.
  const uint64_t d = total - visible;
  const float top = b.track.y + static_cast<float>(std::min(first, d)) * std::max(h - thumb, 0.0f) / static_cast<float>(d);
  b.thumb = Rect{b.track.x, top, 5, thumb};
  return b;
}

std::optional<NotesNavigatorLayout> notes_navigator_layout(const Rect& nav, const render::UiMetrics& m, size_t rows,
                                                           size_t scroll) {
  if (nav.h - 8 <= 0 || nav.w - 15 <= 4) return std::nullopt;
  NotesNavigatorLayout l;
  // Of the 15 px, 4 are the left margin and 11 the right side, where the scrollbar takes 5 px and
  // ends 2 px from the edge.
  const float w = nav.w - 15;
  l.search = Rect{nav.x + 4, nav.y + 4, w, std::max(m.row_height, m.font_size_small + 4)};
  l.sort = Rect{nav.x + 4, l.search.y + l.search.h + 2, w, m.row_height};
  const float band_top = l.sort.y + l.sort.h + 4;
  l.band = Rect{nav.x + 4, band_top, w, std::max(nav.y + nav.h - 4 - band_top, 0.0f)};
  l.pitch = std::max(1.5f * m.row_height, m.row_height);
  // Catches a zero, negative or NaN row height, since the pitch is a divisor below and in the row
  // lookup.
  if (!(l.pitch > 0)) l.pitch = 1;
  // Counts whole rows only: a 100 px band with a 30 px pitch shows 3.
  l.visible = static_cast<size_t>(std::max(std::floor(l.band.h / l.pitch), 0.0f));
  if (l.visible > 0 && rows > l.visible) {
    const size_t first = std::min(scroll, rows - l.visible);
    l.bar = notes_scrollbar(nav, rows, l.visible, first);
  }
  return l;
}

std::optional<size_t> notes_navigator_row_at(const NotesNavigatorLayout& l, size_t rows, size_t scroll, float y) {
  if (y < l.band.y || y >= l.band.y + l.band.h) return std::nullopt;
  const auto row = static_cast<size_t>(std::floor((y - l.band.y) / l.pitch));
  // The strip under the last whole row belongs to no row: with 3 rows of 30 px in a 100 px band, a
  // press 95 px down computes row 3 and gives none.
  if (row >= l.visible || scroll + row >= rows) return std::nullopt;
  return scroll + row;
}

size_t notes_navigator_max_scroll(const NotesNavigatorLayout& l, size_t rows) {
  // A band too low for one row counts as showing one, so the last listed row remains a valid
  // scroll position.
  const size_t v = std::max<size_t>(l.visible, 1);
  return rows > v ? rows - v : 0;
}

}  // namespace korvid::ui::panels::notes

/*
 * Reads and changes the scroll record a DOM panel keeps between frames, and decides when a ladder
 * moved by the wheel is due back at its centre. A wheel turn sets the flag and its instant
 * together in `dom_view_mark_scrolled`. `dom_view_take_due` clears that pair once the wait is
 * over, while the `recenter_due_*` walk reports panels and leaves their marks standing.
 */
#include "korvid/ui/panels/dom/views.h"

#include <chrono>

namespace korvid::ui::panels::dom {

const core::PriceLevelRows* dom_rows_drawn(const DomViews& t, uint64_t panel) {
  const DomPanelView* v = t.find(panel);
  // The pointer leads into the panel's own record, so it lasts no longer than that record and its
  // `rows_drawn`.
  return v && v->rows_drawn ? &*v->rows_drawn : nullptr;
}

float dom_view_scroll(const DomViews& t, uint64_t panel) {
  const DomPanelView* v = t.find(panel);
  return v == nullptr ? 0.0f : v->ladder_scroll;
}

void dom_view_clear_transient(DomPanelView& v) {
  v.view_moved = false;
  v.view_moved_at.reset();
  v.ladder_scroll = 0.0f;
  v.ladder_anchor.reset();
}

Instant dom_view_mark_scrolled(DomViews& t, uint64_t panel, const Clock& clock) {
  DomPanelView& v = t[panel];
  const Instant now = clock.now();
  v.view_moved = true;
  v.view_moved_at = now;
  return now;
}

bool dom_view_take_due(DomViews& t, uint64_t panel, uint64_t seconds, uint32_t nanos, const Clock& clock) {
  DomPanelView* v = t.find(panel);
  if (v == nullptr || !v->view_moved || !v->view_moved_at) return false;
  const Instant now = clock.now();
  // An instant later than `now` counts as no time passed, so the unsigned casts below get no
  // negative duration.
  const auto elapsed = now > *v->view_moved_at ? now - *v->view_moved_at : Instant::duration::zero();
  // Compared as (whole seconds, nanoseconds) so a delay of any size cannot overflow.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto es = static_cast<uint64_t>(whole.count());
  const auto ens = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole).count());
  // For a delay of 2 s 500 ns, 2 s 499 ns is too early and 2 s 500 ns is due.
  if (es < seconds || (es == seconds && ens < nanos)) return false;
  v->view_moved = false;
  v->view_moved_at.reset();
  return true;
}

std::optional<uint64_t> recenter_due_next(DomViewsIt& pos, DomViewsIt end, const std::unordered_set<uint64_t>& skip,
                                          uint64_t delay_sec, Instant now) {
  // No delay: never due. A delay past what the clock can add is never due either.
  const auto max_sec = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(Instant::duration::max()).count());
  if (delay_sec == 0 || delay_sec >= max_sec) {
    pos = end;
    return std::nullopt;
  }
  const auto delay = std::chrono::seconds(delay_sec);
  for (; pos != end; ++pos) {
    const auto& [id, v] = *pos;
    if (!v.view_moved || !v.view_moved_at || skip.count(id)) continue;
    // The post-increment leaves `pos` on the entry after the reported one, so the next call
    // resumes there and does not report this panel again.
    if (*v.view_moved_at <= now && now - *v.view_moved_at >= delay) return (pos++)->first;
  }
  return std::nullopt;
}

std::vector<uint64_t> recenter_due_panels(const DomViews& t, const std::unordered_set<uint64_t>& skip,
                                          uint64_t delay_sec, Instant now) {
  std::vector<uint64_t> due;
  auto pos = t.panels.cbegin();
  while (auto id = recenter_due_next(pos, t.panels.cend(), skip, delay_sec, now)) due.push_back(*id);
  return due;
}

}  // namespace korvid::ui::panels::dom

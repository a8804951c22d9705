// The DOM room's per-panel state: the ladder's scroll cycle, the per-tick re-centre walk and the
// table going with its panels.
#include "korvid/ui/panels/dom/views.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace korvid::ui::panels::dom {
namespace {

using namespace std::chrono_literals;

// Each test gets a new fixture, so it starts with an empty table. The manual clock lets a delay be
// checked to the nanosecond without waiting.
struct Views : ::testing::Test {
  ManualClock clock;
  DomViews t;
};

TEST_F(Views, ReadersNeverCreateAndWritersCreateWithDefaults) {
  EXPECT_EQ(t.find(5), nullptr);
  // The delay is zero, so only the missing panel can make this false.
  EXPECT_FALSE(dom_view_take_due(t, 5, 0, 0, clock));
  EXPECT_TRUE(t.panels.empty());

  DomPanelView& r = t[5];
  dom_view_clear_transient(r);
  EXPECT_FALSE(r.view_moved);
  EXPECT_EQ(r.ladder_scroll, 0.0f);
  EXPECT_EQ(r.ladder_anchor, std::nullopt);
  // A second lookup must return the same entry, not a reset one.
  EXPECT_EQ(&t[5], &r);
  EXPECT_EQ(t.find(5), &r);
}

TEST_F(Views, ScrollCycleIsDueAtTheDelayOnceAndClearsBack) {
  t[1].ladder_scroll = -36.5f;
  t[1].ladder_anchor = -3;  // the anchor may lie below row 0
  EXPECT_EQ(t.find(1)->ladder_anchor, -3);
  const Instant at = dom_view_mark_scrolled(t, 1, clock);
  EXPECT_EQ(t.find(1)->view_moved_at, at);

  // This stops 1 ns short of the 60 s delay. The refused call must leave the mark set, or the call
  // after the last nanosecond would have nothing to take.
  clock.advance(59s + 999999999ns);
  EXPECT_FALSE(dom_view_take_due(t, 1, 60, 0, clock));
  EXPECT_TRUE(t.find(1)->view_moved);
  clock.advance(1ns);  // exactly the delay counts
  EXPECT_TRUE(dom_view_take_due(t, 1, 60, 0, clock));
  EXPECT_FALSE(dom_view_take_due(t, 1, 60, 0, clock));  // until the next scroll
  EXPECT_EQ(t.find(1)->view_moved_at, std::nullopt);
  EXPECT_EQ(t.find(1)->ladder_scroll, -36.5f);  // the caller re-centres

  dom_view_mark_scrolled(t, 1, clock);
  EXPECT_FALSE(dom_view_take_due(t, 1, UINT64_MAX, 999999999, clock));  // no overflow
  // The refused call above kept the mark, and a zero delay makes it due with no time passed. The
  // re-centre walk treats zero the other way, as never due.
  EXPECT_TRUE(dom_view_take_due(t, 1, 0, 0, clock));
  DomPanelView& r = t[1];
  dom_view_clear_transient(r);
  EXPECT_EQ(r.ladder_scroll, 0.0f);
  EXPECT_EQ(r.ladder_anchor, std::nullopt);
}

TEST_F(Views, RecentreIsDueAfterTheDelayExceptSkippedPanels) {
  // Panels 1 and 2 are marked at the same instant, so only the skip set can keep 2 out of the
  // result.
  dom_view_mark_scrolled(t, 1, clock);  // a DOM
  dom_view_mark_scrolled(t, 2, clock);  // a bubble DOM keeps its own
  t[3].ladder_scroll = 10;             // never marked
  const std::unordered_set<std::uint64_t> skip{2};
  clock.advance(59s);
  EXPECT_TRUE(recenter_due_panels(t, skip, 60, clock.now()).empty());
  clock.advance(1s);
  EXPECT_EQ(recenter_due_panels(t, skip, 60, clock.now()), std::vector<std::uint64_t>{1});
  EXPECT_TRUE(recenter_due_panels(t, skip, 0, clock.now()).empty());  // 0: never by the roll
  EXPECT_TRUE(recenter_due_panels(t, skip, UINT64_MAX, clock.now()).empty());
}

TEST_F(Views, RecenterWalkYieldsEachDuePanelOnce) {
  for (std::uint64_t id : {1, 2, 3, 4}) t[id];
  t[1].view_moved = true;
  t[1].view_moved_at = clock.now();
  t[2].view_moved = true;
  t[2].view_moved_at = clock.now();
  t[4].view_moved = true;  // no time: never due
  clock.advance(std::chrono::seconds(60));
  t[3].view_moved = true;
  t[3].view_moved_at = clock.now();  // just scrolled
  // The walk resumes from pos, so each call must move it past the panel it returns. Otherwise
  // panel 1 would come back forever and the loop would not end.
  auto pos = t.panels.cbegin();
  std::vector<std::uint64_t> due;
  while (auto id = recenter_due_next(pos, t.panels.cend(), {2}, 60, clock.now())) due.push_back(*id);
  EXPECT_EQ(due, (std::vector<std::uint64_t>{1}));
  // The finished walk has used up pos, so it is set back to the start. With nothing skipped,
  // panels 1 and 2 have waited 60 s, yet a zero delay still yields none.
  pos = t.panels.cbegin();
  EXPECT_EQ(recenter_due_next(pos, t.panels.cend(), {}, 0, clock.now()), std::nullopt);
}

TEST_F(Views, PruneKeepsOnlyLivePanels) {
  for (std::uint64_t id : {1, 2, 3}) t[id].ladder_scroll = 4;
  // Id 9 has no entry. Prune returns the number removed, here 1 for panel 2, and the final size of
  // 1 after forgetting panel 3 shows that 9 was not added.
  const std::vector<std::uint64_t> live{1, 3, 9};
  EXPECT_EQ(t.prune(live), 1u);
  EXPECT_TRUE(t.find(1) && t.find(3));
  EXPECT_EQ(t.find(2), nullptr);
  t.forget(3);
  EXPECT_EQ(t.panels.size(), 1u);
}

}  // namespace
}  // namespace korvid::ui::panels::dom

/*
 * Keeps the drawing list with its history and turns tool presses into finished drawings. A
 * recorded edit stores the whole previous list, drops the redo steps and raises the revision; undo
 * and redo then swap whole lists with the two stacks. A drag changes points at once but enters the
 * history only through drawings_commit_drag, which rebuilds the earlier list from the press
 * points. Tool presses collect anchors in ChartDrawingUi, and the finished drawing is returned,
 * not added to the list.
 */
#include "korvid/ui/panels/chart/drawing_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/ui/panels/chart/indicators.h"
#include "korvid/util/fnv.h"

namespace korvid::ui::panels::chart {

namespace {

// A field added to ChartDrawing must be compared here too, or an edit of that field alone counts
// as no change and gets no undo step.
bool same_drawing(const ChartDrawing& a, const ChartDrawing& b) {
  if (a.points.size() != b.points.size()) return false;
  for (size_t i = 0; i < a.points.size(); ++i)
    if (a.points[i].time != b.points[i].time || !(a.points[i].price == b.points[i].price)) return false;
  return a.kind == b.kind && a.locked == b.locked && a.hidden == b.hidden && a.profile_scale == b.profile_scale &&
         a.width == b.width && a.fill_alpha == b.fill_alpha && a.color == b.color && a.line == b.line &&
         a.text == b.text && a.profile_side == b.profile_side;
}

// The limits are tested before the addition because signed overflow is undefined: 3600 added to a
// time 10 below the maximum gives the maximum.
int64_t add_sat(int64_t a, int64_t b) {
  constexpr int64_t hi = std::numeric_limits<int64_t>::max(), lo = std::numeric_limits<int64_t>::min();
  if (b > 0 && a > hi - b) return hi;
  if (b < 0 && a < lo - b) return lo;
  return a + b;
}

int64_t sub_sat(int64_t a, int64_t b) {
  // The lowest value cannot be negated. Subtracting it from a negative `a` still fits (-1 gives
  // exactly the maximum); from zero up the result is held at the maximum.
  if (b == std::numeric_limits<int64_t>::min()) return a >= 0 ? std::numeric_limits<int64_t>::max() : a - b;
  return add_sat(a, -b);
}

// The undo stack keeps its newest steps within its limit, whoever adds one.
void undo_append(ChartDrawingSet& set, std::vector<ChartDrawing> snapshot) {
  // Leaves room for the step about to be pushed: at 50 steps the oldest goes, 49 stay and the push
  // makes 50 again.
  if (set.undo.size() >= kDrawingUndoLimit) set.undo.erase(set.undo.begin(), set.undo.end() - (kDrawingUndoLimit - 1));
  set.undo.push_back(std::move(snapshot));
}

}  // namespace

bool drawings_equal(const std::vector<ChartDrawing>& a, const std::vector<ChartDrawing>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_drawing(a[i], b[i])) return false;
  return true;
}

bool drawing_origin_holds(const DrawingOrigin& o, const ChartDrawingSet& set, const std::optional<std::string>& key) {
  if (!key || *key != o.key || o.index >= set.items.size()) return false;
  // An unchanged revision settles it without a comparison. Otherwise the contents decide: a
  // drawing appended later does no harm, while a removal before the index normally puts a
  // different drawing there and the check fails.
  return set.revision == o.revision || same_drawing(set.items[o.index], o.original);
}

// A new edit makes the undone steps unreachable. The revision is left to the caller, which must
// raise it along with its change.
void drawings_push_undo(ChartDrawingSet& set, std::vector<ChartDrawing> snapshot) {
  undo_append(set, std::move(snapshot));
  set.redo.clear();
}

void drawings_add(ChartDrawingSet& set, ChartDrawing d) {
  drawings_push_undo(set, set.items);
  set.items.push_back(std::move(d));
  ++set.revision;
}

bool drawings_commit_if_changed(ChartDrawingSet& set, std::vector<ChartDrawing> before) {
  if (drawings_equal(before, set.items)) return false;
  drawings_push_undo(set, std::move(before));
  ++set.revision;
  return true;
}

bool drawings_remove(ChartDrawingSet& set, size_t index) {
  // Checked before the snapshot, so a failed removal leaves no empty undo step and keeps the redo
  // steps.
  if (index >= set.items.size()) return false;
  drawings_push_undo(set, set.items);
  set.items.erase(set.items.begin() + static_cast<std::ptrdiff_t>(index));
  ++set.revision;
  return true;
}

std::optional<size_t> drawings_duplicate(ChartDrawingSet& set, size_t index) {
  if (index >= set.items.size()) return std::nullopt;
  ChartDrawing copy = set.items[index];
  // Without the shift the copy would cover the original exactly; an anchor at time 7200 lands at
  // 10800.
  for (DrawingPoint& p : copy.points) p.time = add_sat(p.time, 3600);
  drawings_add(set, std::move(copy));
  return set.items.size() - 1;
}

bool drawings_undo(ChartDrawingSet& set) {
  if (set.undo.empty()) return false;
  set.redo.push_back(std::move(set.items));
  set.items = std::move(set.undo.back());
  set.undo.pop_back();
  ++set.revision;
  return true;
}

bool drawings_redo(ChartDrawingSet& set) {
  if (set.redo.empty()) return false;
  // Uses undo_append because drawings_push_undo would clear the redo stack that the next line
  // reads.
  undo_append(set, std::move(set.items));
  set.items = std::move(set.redo.back());
  set.redo.pop_back();
  ++set.revision;
  return true;
}

bool drawing_drag_apply(ChartDrawingSet& set, DrawingDrag& drag, DrawingPoint at) {
  if (drag.drawing >= set.items.size()) return false;
  ChartDrawing& d = set.items[drag.drawing];
  if (d.points.size() != drag.points_at_press.size()) return false;
  // Every move starts again from the press points, so offsets do not add up. With a press at time
  // 100 and an anchor at 50, a pointer at 160 puts the anchor at 110, and a later one at 130 puts
  // it at 80.
  std::vector<DrawingPoint> next = drag.points_at_press;
  if (drag.handle) {
    if (*drag.handle >= next.size()) return false;
    next[*drag.handle] = at;
  } else {
    const int64_t dt = sub_sat(at.time, drag.press.time);
    const double dp = at.price - drag.press.price;
    // A NaN or infinite offset would spoil every anchor's price, so the move is dropped and the
    // points stay as they were.
    if (!std::isfinite(dp)) return false;
    for (DrawingPoint& p : next) {
      p.time = add_sat(p.time, dt);
      p.price += dp;
    }
  }
  if (next == d.points) return false;
  d.points = std::move(next);
  drag.moved = true;
  return true;
}

bool drawings_commit_drag(ChartDrawingSet& set, const DrawingDrag& drag) {
  if (drag.drawing >= set.items.size()) return false;
  // Only the dragged drawing's points are put back, so any other change made to the list during
  // the drag would be missing from this undo step. A drag that ends where it began compares equal
  // and adds none.
  std::vector<ChartDrawing> before = set.items;
  before[drag.drawing].points = drag.points_at_press;
  return drawings_commit_if_changed(set, std::move(before));
}

uint8_t drawing_tool_points(DrawingKind k) {
  switch (k) {
    case DrawingKind::HorizontalLine:
    case DrawingKind::VerticalLine:
    case DrawingKind::HorizontalRay:
    case DrawingKind::CrossLine:
    case DrawingKind::Text: return 1;
    case DrawingKind::ParallelChannel: return 3;
    case DrawingKind::ElliotWave: return 8;
    default: return 2;
  }
}

std::optional<ToolStep> drawing_tool_add_point(ChartDrawingUi& ui, DrawingPoint p) {
  const std::optional<DrawingKind> kind = drawing_kind_from_code(ui.active_tool);
  if (!kind) return std::nullopt;
  const size_t most = drawing_tool_points(*kind);
  if (ui.pending_points.size() >= most) return ToolStep{std::monostate{}};
  ui.pending_points.push_back(p);
  // An ElliotWave is not completed here: its anchors collect up to eight, further presses are
  // ignored and the tool stays armed.
  if (*kind == DrawingKind::ElliotWave || ui.pending_points.size() < most) return ToolStep{std::monostate{}};
  // Disarmed before the check below, so a VolumeProfileDynamic with both anchors on one spot also
  // uses up the tool and its anchors.
  ui.active_tool = kNoDrawingKind;
  std::vector<DrawingPoint> points = std::move(ui.pending_points);
  ui.pending_points.clear();
  if (*kind == DrawingKind::VolumeProfileDynamic && points[0].time == points[1].time &&
      std::fabs(points[0].price - points[1].price) < 2.220446049250313e-16)
    return std::nullopt;
  ChartDrawing d = chart_drawing_new(*kind);
  d.points = std::move(points);
  return ToolStep{std::move(d)};
}

void drawing_ui_clear_selection(ChartDrawingUi& ui) {
  ui.selected.reset();
  ui.drag.reset();
}

void drawing_ui_arm(ChartDrawingUi& ui, uint8_t tool) {
  ui.active_tool = drawing_kind_from_code(tool) ? tool : kNoDrawingKind;
  ui.pending_points.clear();
  drawing_ui_clear_selection(ui);
}

uint64_t drawing_profiles_hash(const std::vector<ChartDrawing>& drawings) {
  uint64_t h = kFnvOffset;
  for (size_t i = 0; i < drawings.size(); ++i) {
    const ChartDrawing& d = drawings[i];
    if (!is_volume_profile(d.kind)) continue;
    // The list index is mixed in because profiles are stored by position. The list size at the end
    // makes adding or removing a drawing of another kind change the hash as well.
    h = fnv1a64_u64(h, i);
    h = fnv1a64_u64(h, d.points.size());
    h = fnv1a64_u64(h, d.profile_scale);
    for (const DrawingPoint& p : d.points) h = fnv1a64_u64(h, static_cast<uint64_t>(p.time));
  }
  return fnv1a64_u64(h, drawings.size());
}

// `symbol` must not refer to ui.symbol, which the reset empties before the copy. The reset also
// drops the profiles key, so the next refresh builds them again.
void chart_view_reset_for_symbol(ChartDrawingUi& ui, const std::string& symbol) {
  std::optional<ChartDrawing> clip = std::move(ui.clipboard);
  ui = ChartDrawingUi{};
  ui.clipboard = std::move(clip);
  ui.symbol = symbol;
}

ChartDrawing drawing_with_chart_defaults(ChartDrawing d, const settings::ChartSettings& s) {
  d.color = s.colors.drawing_default ? s.colors.drawing_default->packed() : kDrawingDefaultColor;
  d.width = drawing_width_clamped(s.drawing_defaults.width);
  // Limited before narrowing: 300 becomes 255, where the bare cast would give 44.
  d.fill_alpha = static_cast<uint8_t>(std::min<uint32_t>(s.drawing_defaults.fill_alpha, 255));
  d.line = static_cast<uint8_t>(s.drawing_defaults.line);
  d.locked = false;
  d.hidden = false;
  return d;
}

}  // namespace korvid::ui::panels::chart

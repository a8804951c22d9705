/*
 * Produces one frame of the bubble DOM panel: it measures how many rows fit, asks the driver for a
 * model, lays out again for the rows that came back and passes the result to the renderer.
 * FrameBuilder joins the two sides, giving the driver its plain row and print types and feeding
 * the model build from the profile and column caches. The scroll timeout has to run before the
 * driver, which reads the scroll state. Labels, markers and ruler texts come after it, because
 * they index the model's rows.
 */
#include "korvid/ui/panels/bubble/dispatch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "korvid/core/ring_buffer.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/panels/bubble/bubble_support.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/panels/bubble/column_cache.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::bubble {

namespace {

spdlog::logger& dispatch_log() { return log::get("korvid::ui::render::panels::bubble_dom::dispatch"); }

// The driver's builder over the room's model.
struct FrameBuilder {
  using Market = core::MarketState;
  using Model = BubbleFrameModel;
  using Key = BubbleDomModelKey;
  // These are references to the frame's settings and the panel's caches, so a builder must not
  // outlive the dispatch call that makes it.
  const settings::BubbleDomSettings& s;
  core::PriceLevelView ladder;
  const settings::TapeSettings& tape;
  BubbleProfileCache& profile;
  BubbleColumnCache& columns;
  // Set by build alone, so it stays false when the driver reuses the held model. It is also true
  // when the driver drops an empty build and keeps the old rows.
  bool built = false;

  BubbleBuildInputs inputs(const ViewInputs& in, const std::map<int64_t, uint64_t>* map) const {
    return BubbleBuildInputs{s, ladder, tape, in.tick_group, in.row_offset, in.rows, in.now, in.footprint_columns,
                             in.scrollback, map};
  }
  std::optional<double> centre_price(const Market& m, bool by_spread) { return bubble_reference_price(m, by_spread); }
  double tick(const Market& m) { return m.tick_size; }
  std::optional<double> last_price(const Market& m) { return bubble_last_trade(m); }
  std::vector<BubblePrint> prints(const Market& m) {
    std::vector<BubblePrint> out;
    for (const core::RingPrint* p : core::print_ring_latest(m.prints, m.prints.len))
      out.push_back({p->time, p->millis, p->price, p->qty});
    return out;
  }
  // The key is made with a null profile map, so looking for a change does not compute the profile.
  Key view_key(const Market& m, const ViewInputs& in) { return bubble_model_key(m, inputs(in, nullptr)); }
  Model build(const Market& m, const ViewInputs& in) {
    built = true;
    // With the profile off the map pointer is null. Otherwise it points at the map the profile
    // cache returns and is used only during this build.
    const std::map<int64_t, uint64_t>* map =
        s.show_profile ? &bubble_profile_cached(profile, m, in.tick_group, s.profile_period_sec, in.now) : nullptr;
    Model out;
    out.dom = bubble_dom_build_rows(m, inputs(in, map), columns);
    const BubbleDomModel& d = out.dom;
    out.rows.reserve(d.rows.rows.size());
    // The driver reads rows, levels and icebergs by one shared index, so the rows must be copied
    // in order with none left out.
    for (const core::PriceLevelRow& r : d.rows.rows) out.rows.push_back({r.price, r.bid_qty, r.ask_qty});
    out.levels = d.big_marks;
    out.icebergs = d.iceberg_marks;
    // The driver recentres when the middle key is above first_row or below last_row, so row_keys
    // has to run from the highest key to the lowest.
    if (!d.row_keys.empty()) {
      out.first_row = d.row_keys.front();
      out.last_row = d.row_keys.back();
    }
    // The driver's first look at the prints starts 180 seconds before this time: 1000 gives a
    // cutoff of 820. Without prints the cutoff is 0.
    if (d.has_prints) out.reference_time = d.last_print_time;
    out.row_shift = d.scroll_correction;
    return out;
  }
};

// The footprint columns each panel keeps between builds, by panel id: kept here, not in the
// panel's input state, whose header the whole application includes. Every read is checked
// against the market's seconds, so an entry never serves stale columns; one unused for ten
// minutes (its panel closed) is dropped.
BubbleColumnCache& panel_column_cache(uint64_t panel_id, uint64_t now_ms) {
  struct Entry {
    std::unique_ptr<BubbleColumnCache> cache;
    uint64_t used_ms = 0;
  };
  static std::mutex mu;
  static std::unordered_map<uint64_t, Entry> caches;
  static uint64_t swept_ms = 0;
  // The lock covers the map and its times only. The caller uses the returned cache after the lock
  // is released, so frames of one panel must not overlap.
  const std::lock_guard lock(mu);
  // The sweep runs at most once a minute, so an idle entry can stay up to about a minute past its
  // limit, or longer while no panel is drawn. The times are compared by adding, because an
  // unsigned subtraction would wrap if the clock went back.
  if (now_ms >= swept_ms + 60000) {
    swept_ms = now_ms;
    std::erase_if(caches, [&](const auto& kv) { return kv.second.used_ms + 600000 < now_ms; });
  }
  Entry& e = caches[panel_id];
  if (!e.cache) e.cache = std::make_unique<BubbleColumnCache>();
  // The time is stamped after the sweep, so a panel that returns after a long pause may lose its
  // old columns and start with an empty cache.
  e.used_ms = now_ms;
  return *e.cache;
}

// Static, because the dispatch keeps a reference to it for the whole frame when the driver returns
// no model.
const BubbleDomModel& empty_model() {
  static const BubbleDomModel m;
  return m;
}

// A size of 50 becomes 40 and 2 becomes 5, while zero, negative and non-finite sizes take the
// fallback.
float clamp_font(float v, float fallback) { return std::isfinite(v) && v > 0 ? std::clamp(v, 5.0f, 40.0f) : fallback; }

}  // namespace

BubbleSummaryPrice bubble_summary_price(settings::PositionPriceMethod method, double entry,
                                        std::optional<double> last, std::optional<double> bid,
                                        std::optional<double> ask) {
  auto valid = [](std::optional<double> v) { return v && std::isfinite(*v) && *v > 0; };
  // The middle exists only when both sides are given. With entry 100, last 105, bid 103 and ask
  // 104, Fair shows 103.5, Last shows 105 and the other methods show 100.
  const std::optional<double> mid = bid && ask ? std::optional<double>((*bid + *ask) * 0.5) : std::nullopt;
  const std::optional<double> in = entry;
  std::array<std::optional<double>, 3> order{in, last, mid};
  if (method == settings::PositionPriceMethod::Fair) order = {mid, last, in};
  if (method == settings::PositionPriceMethod::Last) order = {last, mid, in};
  BubbleSummaryPrice out{0, method == settings::PositionPriceMethod::Discount ? "вход" : "цена"};
  // The first finite, positive candidate wins; if there is none, the price stays 0.
  for (const auto& v : order)
    if (valid(v)) {
      out.price = *v;
      break;
    }
  return out;
}

settings::DomPanelSettings bubble_dom_row_view(const settings::DomPanelSettings& dom, const settings::BubbleDomSettings& s,
                                               uint64_t rows) {
  settings::DomPanelSettings v{bubble_side_ladder_settings(dom.dom, rows, s.price_side == settings::ProfileSide::Left,
                                                                s.volume_align_right, s.shorten_price_zeros),
                               dom.style, dom.colors};
  // These are set after the side ladder is made, because it starts as a copy of the DOM's settings
  // and would otherwise keep the DOM's own values here.
  v.dom.volume_in_money = s.volume_in_money;
  v.dom.font_bold = s.ladder_bold;
  v.dom.volume_display = s.shorten_volumes ? settings::VolumeDisplayMode::Minimize : settings::VolumeDisplayMode::Spaced;
  return v;
}

float bubble_ladder_font(const settings::BubbleDomSettings& s, float font_normal, const BubbleDomLayout& l) {
  // The ladder's own size comes first, then the panel's normal font, then 13. The isnormal test
  // turns away zero, NaN and infinity alike.
  const float base = std::isfinite(s.ladder_font_px) && s.ladder_font_px > 0
                         ? s.ladder_font_px
                         : (std::isnormal(font_normal) && font_normal > 0 ? font_normal : 13.0f);
  float size = std::clamp(base, 5.0f, 40.0f);
  if (s.font_mode != settings::FontMode::Auto) return size;
  // The narrower of the two ladder columns holds eight characters.
  const float avail = std::max(std::min(l.volume_w, l.price_w) - 2, 1.0f);
  const std::uint64_t chars[1] = {8};
  return bubble_column_split(avail, size, chars);
}

uint64_t bubble_model_rows(uint64_t rows_fit, uint32_t fixed_depth) {
  uint64_t n = std::max<uint64_t>(rows_fit, 1);
  // A depth of 10 allows 21 rows, but if only 15 fit the result is 15. Depth 0 sets no limit. The
  // driver later caps the count at 200.
  if (fixed_depth != 0) n = std::min<uint64_t>(n, 2 * std::min<uint64_t>(fixed_depth, 1000) + 1);
  return n;
}

uint32_t bubble_columns_shown(const BubbleDomLayout& l, const settings::BubbleDomSettings& s) {
  // Zero here also reaches the driver as its footprint column count, so a hidden footprint changes
  // the model's inputs and not just the drawing.
  if (s.collapse_footprint || !l.footprint_shown || l.footprint_collapsed) return 0;
  return bubble_footprint_columns_visible(l, s.cluster_font_px, s.footprint_columns);
}

RowHoverLabel bubble_hover_label(const BubbleDomModel& m, const HoverKey& hover, uint8_t price_decimals,
                                 bool replace_selected) {
  RowHoverLabel out;
  // The hover key was stored before this frame's model was made and may point past its last row,
  // so the row is checked before it is read.
  if (hover.tag > 1 || hover.kind == 255 || hover.row >= m.rows.rows.size()) return out;
  const double price = m.rows.rows[hover.row].price;
  const std::string text = texts::zero_trim(texts::fixed_decimals(price, price_decimals));
  out.row = hover.row;
  out.side = hover.tag;
  if (replace_selected) {
    out.title = "Замена";
    out.detail = fmt::format("Замена · {}", text);
    return out;
  }
  out.title = "Маркет";
  // The percentage is measured from the middle price, or from the last trade's row when there is
  // no middle. If neither is usable, the detail holds the price alone.
  std::optional<double> ref = m.rows.mid;
  if (!ref && m.last_trade_row.found && m.last_trade_row.index < m.rows.rows.size())
    ref = m.rows.rows[m.last_trade_row.index].price;
  if (ref && *ref > 0 && std::isfinite(*ref)) {
    const double pct = (price - *ref) / *ref * 100.0;
    out.detail = fmt::format("{} · {}{:.2f} %", text, pct < 0 ? "\u2212" : "+", std::abs(pct));
  } else {
    out.detail = text;
  }
  return out;
}

void bubble_ruler_texts(RulerInfo& r, const settings::BubbleDomSettings& s, double tick_size,
                        std::optional<double> hovered_price, std::optional<double> reference) {
  // Without a tick size: the ladder's fallback step of 1000 price units.
  const double tick = std::isfinite(tick_size) && tick_size > 0 ? tick_size : 0.01;
  // Every setting other than Percent maps to 2, Off included, so a finished ruler still gets its
  // text when the mode is Off.
  const uint8_t mode = s.ruler_mode == settings::RulerMode::Percent ? 1 : 2;
  auto valid = [](double p) { return std::isfinite(p) && p > 0; };
  const BubbleRuler& k = r.ruler;
  if (k.state != BubbleRuler::State::Armed && k.state != BubbleRuler::State::Off && k.second_set &&
      valid(k.first) && valid(k.second)) {
    // Sorting the points makes the label independent of the order they were placed in, with the
    // percentage taken from the lower one. Points 105 and 100 with a tick of 0.5 give 10 ticks and
    // 5 %.
    const double lo = std::min(k.first, k.second), hi = std::max(k.first, k.second);
    r.text = texts::ruler_label((hi - lo) / tick, (hi - lo) / lo * 100.0, mode);
  }
  // Unlike the ruler's text, this distance keeps its sign: 99 hovered against a reference of 100
  // with a tick of 0.5 gives -2 ticks and -1 %.
  if (s.ruler_mode != settings::RulerMode::Off && hovered_price && reference && valid(*hovered_price) &&
      valid(*reference))
    r.hover_distance = texts::ruler_label((*hovered_price - *reference) / tick,
                                          (*hovered_price - *reference) / *reference * 100.0, mode);
}

BubbleDomFrameResult bubble_dom_panel_dispatch(const BubbleDomFrame& f, BubbleInputState& st, DrawList& main,
                                               DrawList& overlay, PanelText text) {
  const settings::BubbleDomSettings& s = f.settings.bubble_dom;
  const settings::PanelStyle& style = f.settings.style;
  BubbleRuntime& rt = st.view;
  BubbleDomFrameResult res;

  // Layout of everything that fits, then the rows asked of the model.
  const BubbleDomLayout fit = bubble_dom_layout(f.content, style.row_height, f.layout_inputs, 0);
  const uint64_t rows = bubble_model_rows(fit.rows_fit, s.fixed_depth);
  const uint32_t columns = bubble_columns_shown(fit, s);

  // Navigation: a user scroll returns to live once the delay passed away from the book.
  if (rt.scrolled_by_user && !rt.pointer_over) {
    const uint64_t delay_ms = uint64_t{std::min<uint32_t>(s.auto_center_delay_sec, 3600)} * 1000;
    // A scroll at 10000 ms with a delay of 5 seconds ends on the first frame at 15000 ms or later.
    // A delay of 0 ends it as soon as the pointer is off the book.
    if (delay_ms == 0 || f.now_ms >= st.scrolled_at_ms + delay_ms) {
      rt.scrolled_by_user = false;
      if (s.auto_center) {
        // Both values must go: with no anchor the driver takes the current middle price as the new
        // one, and the offset becomes 0. With auto-centring off, the flag is cleared but the
        // scrolled position stays.
        rt.manual_row_scroll = 0;
        rt.anchor_row.reset();
      }
      dispatch_log().debug("bubble-dom nav: panel={} scrolled=true delay={}s cleared=true pointer_over_book=false "
                           "pending=true",
                           f.panel_id, delay_ms / 1000);
    }
  }

  // Model.
  const core::PriceLevelView ladder{0, f.dom.dom.group_price_display};
  FrameBuilder b{s, ladder, f.tape, st.profile, panel_column_cache(f.panel_id, f.now_ms)};
  // The driver counts in whole seconds, so the milliseconds are divided here. The pointer it
  // returns leads into rt.model and holds only while that model is neither rebuilt nor reset.
  const BubbleFrameModel* held =
      bubble_dom_frame_model(rt, b, f.market, f.symbol, s, std::max<uint32_t>(f.tick_group, 1),
                                  static_cast<uint32_t>(rows), f.now_ms / 1000, columns);
  const BubbleDomModel& m = held ? held->dom : empty_model();
  res.built = b.built;

  // One geometry for drawing and hits: fewer model rows than fit are centred.
  const uint64_t shown = std::max<uint64_t>(std::min<uint64_t>(fit.rows_fit, m.rows.rows.size()), 1);
  // With room for 30 rows and a model of 21, the final layout is made for 21. An empty model still
  // counts as one row.
  res.layout = bubble_dom_layout(f.content, style.row_height, f.layout_inputs, shown);
  res.row_values.reserve(m.rows.rows.size());
  for (const core::PriceLevelRow& r : m.rows.rows) res.row_values.push_back(r.price);
  // The last trade's row is preferred to the best bid's; with neither, reference_row keeps its
  // initial value.
  if (m.last_trade_row.found) res.reference_row = m.last_trade_row.index;
  else if (m.best_bid_row.found) res.reference_row = m.best_bid_row.index;

  const RowHoverLabel label = bubble_hover_label(m, rt.hover_key, f.price_decimals, f.replace_selected);
  std::vector<BubbleOrderMarker> markers;
  // The callback gets the row prices in row order, so it has to run after row_values is filled.
  if (f.markers && s.show_order_bands && !m.rows.rows.empty()) markers = f.markers(res.row_values);
  RulerInfo ruler;
  // The driver stamps signals in seconds, so the current time is passed in the same unit.
  ruler.recent = texts::recent_notifications(rt.signals, static_cast<int64_t>(f.now_ms / 1000));
  ruler.ruler = rt.ruler;
  ruler.marked = rt.signal_levels;
  {
    std::optional<double> hovered, reference = m.rows.mid;
    if (rt.hover_key.kind != 255 && rt.hover_key.row < m.rows.rows.size()) hovered = m.rows.rows[rt.hover_key.row].price;
    if (!reference && m.last_trade_row.found && m.last_trade_row.index < m.rows.rows.size())
      reference = m.rows.rows[m.last_trade_row.index].price;
    bubble_ruler_texts(ruler, s, f.market ? f.market->tick_size : 0, hovered, reference);
  }

  const float small = clamp_font(style.font_size_small, 11);
  BubbleRenderInput in{m,
                             s,
                             style.row_height,
                             clamp_font(style.font_size_normal, 13),
                             small,
                             f.theme,
                             res.layout,
                             columns,
                             f.pointer_x,
                             f.pointer_y,
                             f.pointer_inside,
                             rt.hover_key,
                             f.work,
                             label,
                             markers,
                             ruler,
                             f.now_ms};
  // This takes the row count asked of the model, which can be larger than the number of rows that
  // came back.
  const settings::DomPanelSettings view = bubble_dom_row_view(f.dom, s, rows);
  // The view is passed by pointer and has to stay alive until render_bubble_dom returns.
  in.dom_view = &view;
  in.ladder_font = bubble_ladder_font(s, style.font_size_normal, res.layout);
  in.ladder_cells = &st.ladder_cells;
  in.footprint_fits = &st.footprint_fits;
  // A selection that is not being shown stays in rt.cell_selection, so a later key step continues
  // from it.
  if (st.cursor_by_key || rt.selection_shown) in.keyboard_selection = rt.cell_selection;
  in.suppress_selection = st.splitter_drag || st.column_drag || st.footer_drag || st.order_drag;
  const uint32_t drawn = render_bubble_dom(in, main, overlay, text);
  dispatch_log().debug("bubble-dom: panel={} {} rows={} cols={} prints={} max_cell={} last={} last_row={} scroll={} "
                       "shown={} drawn={}",
                       f.panel_id, f.symbol, m.rows.rows.size(), kBubbleColumns, m.bubbles.size(), m.max_cell_volume,
                       m.rows.rows.empty() ? 0.0 : m.rows.rows.front().price,
                       m.rows.rows.empty() ? 0.0 : m.rows.rows.back().price, rt.manual_row_scroll, shown, drawn);
  // Where the zones were drawn, in window pixels: the screenshot scene reads it.
  const BubbleDomLayout& l = res.layout;
  // The price and volume columns can stand in either order, so the ladder starts at the smaller x.
  const float ladder_x = std::min(l.volume_x, l.price_x);
  // The half row gives the row's centre: index 4 with a pitch of 20 and a start of 100 gives 190.
  // Without a best bid row the value is -1.
  const float bid_y =
      m.best_bid_row.found ? l.rows_start_y + (static_cast<float>(m.best_bid_row.index) + 0.5f) * l.row_pitch : -1.0f;
  dispatch_log().debug(
      "bubble-dom zones: panel={} footprint={:.0f},{:.0f},{:.0f},{:.0f} prints={:.0f},{:.0f},{:.0f},{:.0f} "
      "ladder={:.0f},{:.0f},{:.0f},{:.0f} volume={:.0f},{:.0f} work_block={:.0f},{:.0f},{:.0f},{:.0f} row_pitch={:.2f} "
      "columns_shown={} bid_y={:.0f} hover={}",
      f.panel_id, l.footprint_x, l.rows_top, l.footprint_w, l.rows_h, l.prints_x, l.rows_top, l.prints_w, l.rows_h,
      ladder_x, l.rows_top, l.volume_w + l.price_w, l.rows_h, l.volume_x, l.volume_w, l.work_block.x, l.work_block.y,
      l.work_block.w, l.work_block.h, l.row_pitch, columns, bid_y, rt.hover_key.kind);
  return res;
}

}  // namespace korvid::ui::panels::bubble

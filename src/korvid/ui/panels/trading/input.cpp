/*
 * Turns presses and keys in a trading panel into field edits, settings changes and order actions,
 * and prepares the data the panel is drawn from. Each frame `trading_frame_prepare` stores a view
 * per panel, which the body then draws. A press rebuilds the same layout from a new snapshot,
 * hit-tests it, and either handles the control at once or passes it to `run_order_action`. Field
 * focus is shared by all trading panels: `active_trading_panel` names the owner and `input_focus`
 * its field, with 2 for none. The two must be read together, since the field number alone does not
 * say whose it is.
 */
#include "korvid/ui/panels/trading/input.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/kit/keyboard_owner.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/input/clipboard.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/trading/draw.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"
#include "korvid/trading/trading_state.h"

namespace korvid::ui::panels::trading {

namespace tr = core::trading;
namespace kt = korvid::trading;
namespace tl = ui::panels::trading;
using model::PanelKind;
using namespace trade_entry;

namespace {

spdlog::logger& lg() { return log::get("korvid::ui::render::app::trading"); }

// Carries the panel's own settings, not the effective ones worked out from the shared settings.
kt::TradingPanelRef ref_of(const model::PanelState& p) {
  return kt::TradingPanelRef{p.id, static_cast<uint8_t>(p.kind), p.account, p.symbol, p.trading_settings};
}

// One static instance, returned by reference, because the frame structure holds a reference to its
// view and a temporary would be gone before drawing.
const kt::PanelTradingView& empty_view() {
  static const kt::PanelTradingView v = [] {
    kt::PanelTradingView e;
    e.price_decimals = 2;
    return e;
  }();
  return v;
}

}  // namespace

// ---- drawing ----

void trading_frame_prepare(TradingUi& t, uint64_t os_window_id, const model::WindowState& w,
                           const settings::Settings& snapshot) {
  // Set before the state check, so the window is recorded even when there is no trading state and
  // the views stay as they were.
  t.frame_os = os_window_id;
  if (!t.state) return;
  for (const auto& [id, p] : w.panels) {
    if (p.kind != PanelKind::Trading) continue;
    kt::PanelTradingSnapshot view = kt::panel_trading_snapshot(*t.state, ref_of(p), p.symbol);
    TradingPanelInput& in = trading_panel_input(t, id);
    // The default volume is filled in only when the panel's symbol differs from the one last seen.
    // Without this test each frame would overwrite what the user is typing.
    if (in.symbol_seen != p.symbol) {
      set_field_text(in, 0, tr::format_number_fixed(trading_default_volume(snapshot.trading, p.symbol), view.qty_decimals));
      in.symbol_seen = p.symbol;
    }
    // Moved last, because the volume text above still needs the view's quantity decimals.
    t.views[id] = std::move(view);
  }
}

// Only looks things up: a panel with no view yet is drawn from the empty one, and a panel with no
// input state gets blank, unlocked fields.
void trading_panel_body(const kit::PanelBody& b, const TradingUi& t) {
  const render::UiMetrics& m = *b.frame.ui_metrics;
  const uint64_t id = b.panel.id;
  const auto v = t.views.find(id);
  const auto in = t.panels.find(id);
  tl::TradingPanelFields fields;
  if (in != t.panels.end()) {
    fields.volume_text = in->second.volume_text;
    fields.price_text = in->second.price_text;
    fields.locked = in->second.locked;
    fields.selected = in->second.selected;
    fields.refused = in->second.refused;
    // An empty status leaves the notice unset, so the status line falls back to the confirmation
    // text.
    if (!in->second.status.empty()) fields.notice = in->second.status;
    fields.notice_ok = in->second.status_ok;
    fields.notice_warns = in->second.status_warns;
  }
  fields.focus = t.active_trading_panel == id ? t.input_focus : 2;
  const settings::TradingPanelSettings eff = model::effective_trading_settings(b.panel, *b.frame.settings);
  std::optional<uint32_t> selected;
  // The selected order belongs to the trading state and not to a panel, so every panel that lists
  // the order highlights it.
  if (t.state) selected = t.state->pending_modify;
  // Holds references to the local `fields` and `eff` and to the stored view, so it must not
  // outlive this call.
  const tl::TradingPanelFrame f{fields,
                                v == t.views.end() ? empty_view() : v->second,
                                eff,
                                b.frame.settings->trading.confirm == settings::ConfirmMode::OneClick,
                                selected,
                                b.frame.pointer[0],
                                b.frame.pointer[1],
                                static_cast<int64_t>(b.frame.now_unix_ms)};
  tl::trading_panel_render(f, b.content, m, b.main, b.text);
}

// ---- presses ----

namespace {

using Hit = tl::TradingPanelHit;

}  // namespace

bool trading_panel_click(UiContext& ui, TradingUi& t, uint64_t os_id, const std::optional<kit::PointerPanel>& under,
                         float x, float y) {
  if (!under || under->kind != PanelKind::Trading) return false;
  if (y < under->content.y) return false;  // its header
  return trading_panel_press(ui, t, under->panel_id, under->content, x, y, os_id);
}

namespace {

// Replaces the panel's whole settings in whichever window holds it, then saves. The inner block
// ends the write guard before the save, which is a separate step on the same workspace. A failed
// save is only logged; the change stays in memory.
void write_panel_settings(UiContext& ui, uint64_t panel_id, const settings::TradingPanelSettings& t) {
  {
    auto ws = ui.shared_handles().workspace->write();
    if (!ws.poisoned()) {
      for (auto& w : ws->windows)
        if (auto it = w.panels.find(panel_id); it != w.panels.end()) it->second.trading_settings = t;
    }
  }
  if (Status st = ui.save_workspace(); !st) lg().warn("trading: workspace save failed: {}", st.error().message);
}

// Steps by whole units whatever the decimals: "3" goes to 4 or 2, and "0.5" minus one stops at 0.
// The result also becomes the symbol's stored default when it reads back as a valid volume.
void volume_step(UiContext& ui, TradingUi& t, uint64_t panel_id, const kt::PanelTradingSnapshot& snap, const std::string& symbol, int d) {
  t.input_focus = 2;
  TradingPanelInput& in = trading_panel_input(t, panel_id);
  double v = tr::parse_decimal_text(in.volume_text).value_or(0);
  // Written as a negation so that NaN is caught along with negative numbers.
  if (!(v >= 0)) v = 0;
  const double next = std::max(v + d, 0.0);
  set_field_text(in, 0, tr::format_number_fixed(next, snap.qty_decimals));
  if (auto n = typed_volume(in.volume_text)) trading_settings_set_field(ui, symbol, *n);
}

// Moves the price field by one tick. It starts from the typed price, else the last trade, else the
// snapshot's price, so the first step works on an empty field.
void price_step(TradingUi& t, uint64_t panel_id, const kt::PanelTradingSnapshot& snap, const kt::DepthSnapshot& depth,
                int d) {
  TradingPanelInput& in = trading_panel_input(t, panel_id);
  std::optional<double> ref = typed_volume(in.price_text);
  if (!ref && depth.last_price && *depth.last_price > 0) ref = depth.last_price;
  if (!ref) ref = snap.price;
  const double tick = depth.tick_size;
  const char* fail = "Шаг цены: нет тика или последней цены";
  // Checked before the division below: a zero tick or a missing price would give a result that is
  // not a number.
  if (!(std::isfinite(tick) && tick > 0) || !ref || !(std::isfinite(*ref) && *ref > 0))
    return trading_panel_status(t, panel_id, fail, false);
  // Rounds to the tick grid before stepping, so an off-grid price comes back onto it. With tick
  // 0.5 and price 100.3, 200.6 rounds to 201, and one step up gives 202 ticks, or 101.
  const double next = tick * (std::round(*ref / tick) + d);
  // A step down from the lowest tick would reach zero; it is refused and the field keeps its text.
  if (!(std::isfinite(next) && next > 0)) return trading_panel_status(t, panel_id, fail, false);
  set_field_text(in, 1, tr::format_decimal_trimmed(next, snap.price_decimals));
  t.input_focus = 2;
}

// An order at a price; the price goes into the panel's price field.
void place_at(UiContext& ui, TradingUi& t, const kt::TradingPanelRef& panel, uint64_t control, const kt::OrderContext& ctx,
              tr::OrderSide side, double price, bool reduce_only) {
  auto& s = *t.state;
  auto built = kt::trading_place_at_price(s, panel, panel_field_number(trading_panel_input(t, panel.panel_id), 0), ctx,
                                          side, price, reduce_only);
  // Collected before the early return, so that messages left by a failed build are picked up too.
  trade_entry_take_statuses(t);
  if (!built) return;
  // The field takes the price text of the built order, not the raw `price`, so it shows what the
  // action was built with.
  set_field_text(trading_panel_input(t, panel.panel_id), 1, built->price_text);
  trade_entry_start(ui, t, panel.panel_id, control, std::move(built->action));
}

}  // namespace

// Gives each order chip its own number. Row and side add at most 7 for rows 0 to 3 and sides 0 to
// 1, which stays below the 16 between kinds, so two chips cannot share one: row 2, side 1 adds 5.
uint64_t trading_chip_control(const tl::TradingPanelHit& hit) {
  return 0x100u + static_cast<uint64_t>(hit.kind) * 16 + hit.row * 2u + hit.side;
}

namespace {

// Carries out the controls that act on orders or the position. Input is checked first, and a
// missing value ends in a status message with nothing started. Most actions go through
// `trade_entry_start` with the chip's control number.
void run_order_action(UiContext& ui, TradingUi& t, const kt::TradingPanelRef& panel, const settings::TradingPanelSettings& eff,
                      const kt::PanelTradingSnapshot& snap, const Hit& hit) {
  auto& s = *t.state;
  const uint64_t id = panel.panel_id;
  auto ctx = kt::trading_resolve_context(s, panel.account, panel.symbol);
  // Comes before the switch, so without a trading account none of the actions below run, not even
  // those on a selected order.
  if (!ctx) return trading_panel_status(t, id, "Не выбран торговый счёт", false);
  TradingPanelInput& in = trading_panel_input(t, id);
  using K = Hit::Kind;
  // Which chip: a double click on it is one gesture.
  const uint64_t control = trading_chip_control(hit);
  switch (hit.kind) {
    case K::OrderButton: {
      const tr::OrderSide side = hit.side == 0 ? tr::OrderSide::Buy : tr::OrderSide::Sell;
      const bool buy = side == tr::OrderSide::Buy;
      if (hit.row == 0) {
        // A market order needs only the volume, so an empty or bad price field does not stop it.
        auto volume = panel_field_number(in, 0);
        if (!volume) return trading_panel_status(t, id, field_missing_text(in, 0), false);
        tr::OrderRequest r;
        r.account = ctx->account;
        r.connection_id = ctx->connection_id;
        r.symbol = panel.symbol;
        r.quantity = *volume;
        r.side = side;
        r.reduce_only = eff.reduce_only;
        // Fixed for market orders; the panel's own time-in-force choice is not used here.
        r.tif = tr::TimeInForce::Ioc;
        r.kind = tr::OrderKind::Market;
        trade_entry_start(ui, t, id, control, kt::order_actions::Place{std::move(r)});
        return;
      }
      // The last row trades at the typed price and needs no order book, so it returns before the
      // depth is read.
      if (hit.row == 3) {
        auto price = panel_field_number(in, 1);
        if (!price) return trading_panel_status(t, id, field_missing_text(in, 1), false);
        return place_at(ui, t, panel, control, *ctx, side, *price, eff.reduce_only);
      }
      const kt::DepthSnapshot depth = kt::market_depth_snapshot(s, panel.symbol, ctx->connection_id);
      // Row 1 takes the opposite quote, row 2 joins the own side.
      const bool asks = (hit.row == 1) == buy;
      const auto& levels = asks ? depth.asks : depth.bids;
      // Must precede `front()`, which is undefined on an empty list.
      if (levels.empty()) return trading_panel_status(t, id, "Нет стакана для этой заявки", false);
      return place_at(ui, t, panel, control, *ctx, side, levels.front().first, eff.reduce_only);
    }
    case K::CancelSide:
      trade_entry_start(ui, t, id, control,
                        kt::order_actions::CancelSide{ctx->account, ctx->connection_id, panel.symbol,
                                                      hit.side == 0 ? tr::OrderSide::Buy : tr::OrderSide::Sell});
      return;
    case K::CancelAll: {
      auto a = kt::trading_cancel_all_action(s, panel);
      // The builder's messages are collected whether or not it returned an action; without one
      // nothing is started.
      trade_entry_take_statuses(t);
      if (a) trade_entry_start(ui, t, id, control, std::move(*a));
      return;
    }
    case K::ClosePosition:
    case K::ReversePosition: {
      auto a = hit.kind == K::ClosePosition ? kt::trading_close_position_action(s, panel)
                                            : kt::trading_reverse_position_action(s, panel);
      trade_entry_take_statuses(t);
      if (a) trade_entry_start(ui, t, id, control, std::move(*a));
      return;
    }
    case K::CancelSelected: {
      const auto pick = s.pending_modify;
      if (!pick) return trading_panel_status(t, id, "Заявка не выбрана", false);
      // Goes straight to `app_submit_order`, unlike the other actions here, and so carries no
      // control number.
      return app_submit_order(ui, t, id, kt::order_actions::Cancel{*pick});
    }
    case K::ModifySelected: {
      const auto pick = s.pending_modify;
      if (!pick) return trading_panel_status(t, id, "Заявка не выбрана", false);
      // Price is checked before volume, so when both are missing the message names the price.
      auto price = panel_field_number(in, 1);
      if (!price) return trading_panel_status(t, id, field_missing_text(in, 1), false);
      auto volume = panel_field_number(in, 0);
      if (!volume) return trading_panel_status(t, id, field_missing_text(in, 0), false);
      // The selection is only an id, so the order is looked up again before its kind is read; it
      // may have left the book since it was picked.
      const tr::Order* o = tr::book_find_order(s.book, *pick);
      if (!o) return;
      if (o->kind != tr::OrderKind::Limit)
        return trading_panel_status(t, id, "Изменить можно только лимитную заявку", false);
      trade_entry_start(ui, t, id, control, kt::order_actions::Modify{*price, *volume, *pick});
      return;
    }
    // Kinds that `trading_panel_press` handles itself do not arrive here; the cast only marks
    // `snap` as used.
    default: (void)snap; return;
  }
}

}  // namespace

namespace {

// A trading panel as it is drawn: its effective settings, trading snapshot and layout.
struct ShownTrading {
  settings::TradingPanelSettings eff;
  kt::TradingPanelRef panel;
  kt::PanelTradingSnapshot snap;
  tl::TradingPanelLayout layout;
};

// Rebuilds what the panel shows from current data instead of reusing the last frame's layout. It
// gives nothing when the panel is gone or of another kind, when a store is poisoned, or when the
// content is too small for a layout.
std::optional<ShownTrading> shown_trading(UiContext& ui, TradingUi& t, uint64_t panel_id, const render::Rect& content) {
  // A lambda returning a copy, so the workspace guard ends before the settings are read.
  auto panel_state = [&]() -> std::optional<model::PanelState> {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return std::nullopt;
    const model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (!p || p->kind != PanelKind::Trading) return std::nullopt;
    return *p;
  }();
  if (!panel_state) return std::nullopt;
  std::optional<settings::Settings> st;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) return std::nullopt;
    st = *s;
  }
  const settings::TradingPanelSettings eff = model::effective_trading_settings(*panel_state, *st);
  const kt::TradingPanelRef panel = ref_of(*panel_state);
  kt::PanelTradingSnapshot snap = kt::panel_trading_snapshot(*t.state, panel, panel.symbol);
  const auto metrics = tl::trading_panel_metrics(eff.style, content.w);
  const auto in = t.panels.find(panel_id);
  // A view into the stored status, so that status must not change before the layout call below has
  // used it.
  const std::string_view notice = in == t.panels.end() ? std::string_view{} : std::string_view(in->second.status);
  // Row count and notice match those the renderer passes. A status that wraps to more lines moves
  // the controls, and leaving it out here would shift the hit boxes away from the picture.
  auto layout =
      tl::trading_panel_layout_with_notice(content, metrics, snap.order_count, notice, ui.text_layer());
  if (!layout) return std::nullopt;
  return ShownTrading{eff, panel, std::move(snap), std::move(*layout)};
}

}  // namespace

// Lists the controls in reading order from the same layout that presses use. A panel that cannot
// be laid out gives an empty list.
std::vector<a11y::LabelItem> trading_panel_a11y_items(UiContext& ui, TradingUi& t, uint64_t panel_id, const render::Rect& content) {
  std::vector<a11y::LabelItem> out;
  const auto shown = shown_trading(ui, t, panel_id, content);
  if (!shown) return out;
  const tl::TradingPanelLayout& l = shown->layout;
  const auto add = [&](std::string label, const render::Rect& r, std::optional<std::string> value = std::nullopt) {
    // Controls the layout gave no area are left out, so a reader does not land on something
    // invisible.
    if (r.w > 0 && r.h > 0) out.push_back({std::move(label), {r.x, r.y, r.w, r.h}, std::move(value)});
  };
  // The names the panel draws beside or on each control; a field's node carries its text.
  const auto in = t.panels.find(panel_id);
  add("Поле «Объём»", l.volume_field, in == t.panels.end() ? "" : in->second.volume_text);
  add("Объём −", l.volume_minus);
  add("Объём +", l.volume_plus);
  add("Поле «Цена»", l.price_field, in == t.panels.end() ? "" : in->second.price_text);
  add("Цена −", l.price_minus);
  add("Цена +", l.price_plus);
  add("Только уменьшение", l.reduce_only_button);
  add("Замок", l.lock_button);
  for (size_t r = 0; r < 4; ++r)
    for (size_t side = 0; side < 2; ++side) add(tl::kOrderButtonLabels[r][side], l.order_buttons[r][side]);
  add("Отм. покупки", l.cancel_buys);
  add("Отм. продажи", l.cancel_sells);
  add("Отменить всё", l.cancel_all);
  add("Защита", l.protection_button);
  // The line under it, as drawn: the pair, or the earlier run's legs nothing manages.
  if (auto v = t.views.find(panel_id); v != t.views.end())
    add(tl::protection_line(v->second, shown->eff.protection), l.position_line);
  add("Закрыть позицию", l.close_position);
  add("Развернуть", l.reverse_position);
  add("Снять выбранную", l.cancel_selected);
  add("Заменить выбранную", l.modify_selected);
  add("Торговля в один клик", l.confirm_mode_button);
  // The label carries the order's local id and not its row number, so it still names the same
  // order after the list shifts.
  for (size_t i = 0; i < l.order_rows.size() && i < shown->snap.orders.size(); ++i)
    add(fmt::format("Заявка #{}", shown->snap.orders[i].local_id), l.order_rows[i]);
  // The position box's lines in the rows they are drawn in, for a reader to find in order.
  const render::Rect row{l.info_box.x, l.info_box.y, l.info_box.w, l.info_box.h / 4};
  if (auto v = t.views.find(panel_id); v != t.views.end()) add(tl::position_box_line(v->second), row);
  // The limit is the third line of the box, hence two rows down: in a box 80 high each row is 20
  // and this one starts 40 below the top.
  add(kt::money_limit_line(shown->snap), {row.x, row.y + 2 * row.h, row.w, row.h});
  if (in != t.panels.end() && !in->second.status.empty()) add("Состояние: " + in->second.status, l.status_line);
  return out;
}

// Handles a press in order: rebuild the layout, find the control, make the panel active, then act.
// It returns false only when there is no layout or no control under the pointer; after that the
// press counts as taken.
bool trading_panel_press(UiContext& ui, TradingUi& t, uint64_t panel_id, const render::Rect& content, float x, float y,
                         std::optional<uint64_t> os_id) {
  auto shown = shown_trading(ui, t, panel_id, content);
  if (!shown) return false;
  const settings::TradingPanelSettings& eff = shown->eff;
  const kt::TradingPanelRef& panel = shown->panel;
  const kt::PanelTradingSnapshot& snap = shown->snap;
  // Only the layout member is moved out, so the references above to its sibling members stay
  // valid.
  const std::optional<tl::TradingPanelLayout> layout = std::move(shown->layout);
  const Hit hit = tl::trading_panel_hit(*layout, x, y);
  if (hit.kind == Hit::Kind::None) return false;
  t.active_trading_panel = panel_id;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) {
      // The press is still taken when the settings are poisoned, but nothing is changed or sent.
      ui.redraw_all();
      return true;
    }
  }
  using K = Hit::Kind;
  TradingPanelInput& in = trading_panel_input(t, panel_id);
  // Starts from the effective settings, so a write stores that whole set on the panel, not just
  // the one value toggled.
  settings::TradingPanelSettings changed = eff;
  bool write = false;
  switch (hit.kind) {
    case K::VolumeField:
    case K::PriceField:
      trading_field_press(ui, t, panel_id, hit.kind == K::VolumeField ? 0 : 1,
                  hit.kind == K::VolumeField ? layout->volume_field : layout->price_field, os_id);
      break;
    case K::VolumeMinus:
    case K::VolumePlus: volume_step(ui, t, panel_id, snap, panel.symbol, hit.kind == K::VolumePlus ? 1 : -1); break;
    case K::PriceMinus:
    case K::PricePlus:
      // Connection 0 is passed when the snapshot has no trading context.
      price_step(t, panel_id, snap, kt::market_depth_snapshot(*t.state, panel.symbol, snap.context ? snap.context->connection_id : 0),
                 hit.kind == K::PricePlus ? 1 : -1);
      break;
    case K::TifButton:
      // Cycles Gtc, Ioc, Day and back to Gtc; any other value also returns to Gtc.
      changed.tif = eff.tif == tr::TimeInForce::Gtc   ? tr::TimeInForce::Ioc
                    : eff.tif == tr::TimeInForce::Ioc ? tr::TimeInForce::Day
                                                      : tr::TimeInForce::Gtc;
      write = true;
      break;
    case K::ReduceOnlyButton:
      changed.reduce_only = !eff.reduce_only;
      write = true;
      break;
    case K::ProtectionButton:
      changed.protection.enabled = !eff.protection.enabled;
      write = true;
      break;
    case K::TemplateButton:
      // Wraps after the last template: with 3 of them, index 2 goes to 0. The emptiness test
      // prevents a remainder by zero.
      if (!eff.protection.templates.empty())
        changed.protection.active = (eff.protection.active + 1) % eff.protection.templates.size();
      write = true;
      break;
    case K::LockButton:
      // The lock is part of the panel's input state and not of its settings, so `write` stays
      // false and it is not saved with the workspace here.
      in.locked = !in.locked;
      trading_panel_status(t, panel_id, in.locked ? "Замок включён" : "Замок снят", true);
      break;
    case K::ConfirmModeButton: trading_settings_save(ui); break;
    case K::OrderRow:
      // A press on a row with no order behind it clears the selection, so an earlier pick is not
      // left active by accident.
      if (hit.index < snap.orders.size())
        t.state->pending_modify = snap.orders[hit.index].local_id;
      else
        t.state->pending_modify.reset();
      break;
    default: run_order_action(ui, t, panel, eff, snap, hit); break;
  }
  if (write) write_panel_settings(ui, panel_id, changed);
  ui.redraw_all();
  return true;
}

// ---- the trading panel's fields ----

namespace {

constexpr uint64_t kFieldChars = 16;
// Matched by key position: on a Russian layout the Comma key types "б", yet it still enters a
// decimal point here.
constexpr std::array<std::string_view, 4> kSeparatorCodes = {"Comma", "Period", "NumpadComma", "NumpadDecimal"};
// Indexed by field number. Taking and dropping the keyboard must use the same name, or the drop
// would not refer to the owner that was taken.
constexpr std::array<std::string_view, 2> kFieldNames = {"trading_volume", "trading_price"};


// The kit's number field over one of the panel's two texts.
template <class F>
texts::FieldRefusal edit_field(TradingPanelInput& in, uint8_t field, F&& edit) {
  // The stored text is moved into the temporary field and moved back after the edit, so `edit`
  // must work on its argument and not read the panel's text.
  texts::TextField f{std::move(field_text(in, field)), kFieldChars, true, false, in.selected[field]};
  // Read before the edit, which can clear the selection; afterwards there would be no telling that
  // the old text was typed over.
  const bool replaced = f.selected;
  const texts::FieldRefusal r = edit(f);
  field_text(in, field) = std::move(f.text);
  in.selected[field] = f.selected;
  // A text typed whole again (over a selection, or from empty) is no longer a refused one.
  if (r == texts::FieldRefusal::None && (replaced || field_text(in, field).empty())) in.refused[field] = false;
  return r;
}

// Sets the field's refused mark along with the message. The mark outlasts the message and keeps
// `field_end` from storing the volume until the text is typed whole again.
void refuse(TradingUi& t, uint64_t panel, uint8_t field, std::string_view what, texts::FieldRefusal r) {
  trading_panel_input(t, panel).refused[field] = true;
  trading_panel_status(t, panel,
                       fmt::format("{}: «{}» не принято — {}", trading_field_label(field), what, texts::field_refusal_text(r)),
                       false);
}

// The key's one character: a decimal separator key by its place, else what it typed.
std::optional<char32_t> key_char(const KeyEvent& e) {
  if (std::find(kSeparatorCodes.begin(), kSeparatorCodes.end(), e.code) != kSeparatorCodes.end()) return U'.';
  const std::string_view k = !e.typed.empty() ? std::string_view(e.typed) : std::string_view(e.logical);
  // Only the first character is decoded, even if the key produced several.
  size_t pos = 0;
  return k.empty() ? std::nullopt : utf8::decode(k, pos);
}

// Ends the editing of the focused field; `commit` stores a typed volume as the symbol's
// default, as Enter does.
void field_end(UiContext& ui, TradingUi& t, uint64_t panel, bool commit) {
  // An end that arrives when another panel is active or no field has focus changes nothing, so
  // calling this twice is harmless.
  if (t.active_trading_panel != panel || t.input_focus > 1) return;
  TradingPanelInput& in = trading_panel_input(t, panel);
  // A refused volume is not stored: with a character left out, the text may be a different number
  // from the one the user meant.
  if (commit && t.input_focus == 0 && !in.refused[0]) {
    auto v = tr::parse_decimal_text(in.volume_text);
    // Text that does not parse, zero and negative numbers leave the stored default alone.
    if (v && *v > 0) {
      std::string symbol;
      if (auto ref = trading_panel_ref(ui, panel)) symbol = ref->symbol;
      trading_settings_set_field(ui, symbol, *v);
    }
  }
  in.selected = {};
  t.input_focus = 2;
  ui.redraw_all();
}

}  // namespace

void trading_field_press(UiContext& ui, TradingUi& t, uint64_t panel, uint8_t field, const render::Rect& rect,
                 std::optional<uint64_t> os_id) {
  TradingPanelInput& in = trading_panel_input(t, panel);
  const uint64_t now = unix_millis(ui.time_source().system_now());
  // The press counts as a repeat only on the same field of the same panel and within the
  // double-click time.
  const bool again = t.field_press && t.field_press->panel == panel && t.field_press->field == field &&
                     input::is_double_click(now, t.field_press->ms, {.at_400_ms = true, .clock_back = false});
  // Quick presses count 1, 2, 3 and then stay at 3.
  const int presses = again ? std::min(t.field_press->presses + 1, 3) : 1;
  t.field_press = TradingUi::FieldPress{panel, field, now, presses};
  // Must be read before the next line sets the focus, or every press would look like one in a
  // focused field.
  const bool had_focus = t.active_trading_panel == panel && t.input_focus == field;
  t.input_focus = field;
  // A press that gives the field the keyboard selects its text, as a double click (its one
  // word: a number has no spaces) and a triple click do; a single press in the focused field
  // puts the caret back at its end.
  in.selected[field] = !field_text(in, field).empty() && (!had_focus || presses >= 2);
  in.selected[1 - field] = false;
  // Without a window the focus is set, but no keyboard owner is registered.
  if (!os_id) return;
  // The callback commits, so losing the keyboard to another control stores the volume just as
  // Enter does. It holds `t` by reference, which must therefore outlive the registration, and the
  // panel id by value.
  ui.keyboard_owners().take(ui, *os_id,
                            kit::KeyboardOwner{kFieldNames[field], panel, rect, [&t, panel](UiContext& u) {
                              field_end(u, t, panel, true);
                            }});
}

// Returns true for nearly everything once a field of this window has focus, even for keys that
// change nothing, so that typing does not set off shortcuts elsewhere.
bool trading_field_key(UiContext& ui, TradingUi& t, const KeyEvent& e, uint64_t os_id, uint32_t mods) {
  if (t.input_focus > 1) return false;
  auto panel = window_trading_panel(ui, t, os_id);
  // Focus is one value for all windows, so a key in a window whose trading panel is not the active
  // one is passed on.
  if (!panel || t.active_trading_panel != panel) return false;
  // Key releases are taken as well, so no other handler sees the second half of a keystroke typed
  // here.
  if (!e.pressed) return true;
  // Copied, because `field_end` resets the focus to 2 while the drop after it still needs the
  // field's name.
  const uint8_t field = t.input_focus;
  TradingPanelInput& in = trading_panel_input(t, *panel);
  const bool ctrl = (mods & kit::kModControl) != 0;
  switch (e.named) {
    case kit::NamedKey::Enter:
    case kit::NamedKey::Escape:
      // Enter commits and Escape does not. Ending before the drop leaves no focused field, so a
      // further `field_end` stops at its guard and cannot turn Escape into a commit.
      field_end(ui, t, *panel, e.named == kit::NamedKey::Enter);
      ui.keyboard_owners().drop(os_id, kFieldNames[field]);
      return true;
    case kit::NamedKey::Backspace:
      (void)edit_field(in, field, [](texts::TextField& f) {
        (void)texts::text_field_backspace(f);
        // Reporting no refusal lets `edit_field` clear the refused mark when the deletion empties
        // the field or removes a selection.
        return texts::FieldRefusal::None;
      });
      return true;
    default: break;
  }
  if (ctrl && e.code == "KeyA") {
    in.selected[field] = !field_text(in, field).empty();
    return true;
  }
  // Tests the physical key, so pasting also works on a layout where that key types another letter.
  if (ctrl && e.physical_v) {
    const std::optional<std::string> pasted = ui.text_clipboard().read_text();
    // An unreadable clipboard changes nothing, but the key is still taken.
    if (!pasted) return true;
    // An empty paste gives a message only. Any other refusal also marks the field and quotes the
    // pasted text, or the word "вставка" when it is longer than 24 characters.
    const texts::FieldRefusal r =
        edit_field(in, field, [&](texts::TextField& f) { return texts::number_field_paste(f, *pasted, false); });
    // Nothing to paste changes nothing: the field stays as it was, marked or not.
    if (r == texts::FieldRefusal::Empty)
      trading_panel_status(t, *panel, fmt::format("{}: {}", trading_field_label(field), texts::field_refusal_text(r)), false);
    else if (r != texts::FieldRefusal::None)
      refuse(t, *panel, field, utf8::char_count(*pasted) > 24 ? "вставка" : *pasted, r);
    return true;
  }
  // The field holds the keyboard: other shortcuts and named keys type nothing and go nowhere.
  if ((mods & (kit::kModControl | kit::kModAlt | kit::kModSuper)) != 0) return true;
  if (e.named != kit::NamedKey::None) return true;
  const std::optional<char32_t> c = key_char(e);
  // A key that yields no character is taken without a message.
  if (!c) return true;
  const texts::FieldRefusal r =
      edit_field(in, field, [&](texts::TextField& f) { return texts::number_field_push_char(f, *c, false); });
  if (r != texts::FieldRefusal::None) {
    std::string shown;
    utf8::append(shown, *c);
    // A space is named in words, because between the quotes of the message it could not be seen.
    refuse(t, *panel, field, *c == U' ' ? "пробел" : shown, r);
  }
  return true;
}

// ---- links ----

bool trading_field_key_link(UiContext& ui, TradingUi& t, const KeyContext& k) {
  // A context without a key event is passed on, and the test must come first because the event is
  // dereferenced right after it.
  return k.event && trading_field_key(ui, t, *k.event, k.window, ui.held_modifiers());
}

bool trading_panel_press_link(UiContext& ui, TradingUi& t, const PressContext& p) {
  return trading_panel_click(ui, t, p.window, p.panel, p.x, p.y);
}

}  // namespace korvid::ui::panels::trading

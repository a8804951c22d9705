#include "korvid/ui/app/frame/dock_dispatch.h"

#include "korvid/ui/dialogs/drawing_properties/room.h"
#include "korvid/ui/panels/dom/body.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/panels/journal/panel.h"
#include "korvid/ui/panels/screener/panel.h"
#include "korvid/ui/panels/timer/panel.h"
#include "korvid/ui/panels/notes/panel.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/dialogs/panel_settings/room.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/ui/panels/trading/input.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/kit/bubble_support.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/bubble/dispatch.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/panels/bubble/orders.h"
#include "korvid/ui/panels/chart/dispatch.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/panels/heatmap/body.h"
#include "korvid/ui/panels/tape/body.h"
#include "korvid/ui/panels/text_measure.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/history/pump.h"

namespace korvid::ui::app {

using namespace trade_entry;
using namespace panels::dom;

namespace {

using kit::body_market;
using kit::market_body_ready;
using kit::market_source_of;

}  // namespace

void panel_caches_retain(PanelCaches& caches, const std::unordered_set<uint64_t>& live) {
  panels::heatmap_cache_retain(caches.heatmap, live);
  std::erase_if(caches.rows.dom_last_key, [&](const auto& e) { return !live.contains(e.first); });
}

const core::PriceLevelRows* dom_rows_shown(PanelCaches& caches, uint64_t panel_id) {
  auto it = caches.rows.dom_last_key.find(panel_id);
  return it == caches.rows.dom_last_key.end() ? nullptr : caches.rows.dom.get(it->second);
}

namespace {

// The position line of the work block in three widths, else the plain working-volume line.
panels::bubble::SummaryLine summary_line(const std::vector<trading::SummarySegment>& segs) {
  panels::bubble::SummaryLine out;
  for (const auto& s : segs) out.push_back({s.text, s.role});
  return out;
}

std::array<panels::bubble::SummaryLine, 3> summary_of(const trading::PositionSummary& s) {
  return {summary_line(s.full), summary_line(s.medium), summary_line(s.short_)};
}

void bubble_body(const PanelBody& b) {
  namespace bb = panels::bubble;
  if (!market_body_ready(b) || b.frame.bubble_views == nullptr) return panel_placeholder_body(b);
  const PanelFrameContext& f = b.frame;
  const settings::BubbleDomPanelSettings s = bb::bubble_effective_settings(b.panel, *f.settings);
  const settings::DomPanelSettings dom = model::effective_dom_settings(b.panel, *f.settings);
  const core::MarketState* market = body_market(b);
  PanelRuntime& rt = b.dock.runtime[b.panel.id];
  bb::BubblePanelView& own = (*f.bubble_views)[b.panel.id];
  const App* app = app_of(f);
  const trading::PanelTradingView* view = bb::bubble_trading_view_in(app ? &app->bubble_trading_views : nullptr, b.panel.id);
  const std::optional<uint32_t> picked = dom_picked_order(app ? &app->trading_ui : nullptr);

  bb::WorkBlockInfo work;
  // Each lot button shows the quantity a press sends (the trading volume for an unusable lot).
  work.volumes = kit::bubble_work_values(s.bubble_dom, market ? market->qty_decimals : 0,
                                         trading_default_volume(f.settings->trading, b.panel.symbol));
  const settings::VolumeChoice choice = kit::bubble_volume_choice(s.bubble_dom, b.panel.symbol);
  work.money = choice.unit == settings::VolumeChoiceUnit::Notional;
  work.selected = choice.slot;
  work.notice = rt.notice;
  work.notice_ok = rt.notice_info;
  double vals[10];
  std::copy(work.volumes.begin(), work.volumes.end(), vals);
  const std::string volume = texts::volume_choice_label(vals, std::min<size_t>(choice.slot, 4) + (work.money ? 5 : 0));
  std::optional<trading::PositionSummary> summary;
  if (view) {
    // The view's own price wins over the last print's.
    std::optional<double> last = view->price;
    if (!last && market) last = bb::bubble_last_trade(*market);
    const auto best = market ? bb::bubble_best_prices(*market) : decltype(bb::bubble_best_prices(*market)){};
    const bb::BubbleSummaryPrice at = bb::bubble_summary_price(s.bubble_dom.position_price_method,
                                                               view->position.avg_price, last, best.first, best.second);
    const auto mode = static_cast<trading::PnlDisplayMode>(s.bubble_dom.profit_display);
    const double pnl = view->unrealized.value_or(0);
    summary = trading::position_summary_segments(
        *view, at.price, at.label,
        trading::pnl_display_text(pnl, view->position.quantity, view->position.avg_price, mode, view->price_decimals));
  }
  work.summary = summary_of(summary ? *summary : trading::flat_summary_segments(volume));

  bb::BubbleDomFrame frame{b.panel.id, b.panel.symbol, std::max<uint32_t>(b.panel.tick_group, 1), b.content, s,
                           dom, f.settings->tape, market, *f.ui_metrics,
                           bb::bubble_layout_inputs(s.bubble_dom, &own.input),
                           f.pointer[0], f.pointer[1], false, 0, 2, false, {}, {}};
  frame.pointer_inside = f.pointer[0] >= b.content.x && f.pointer[0] < b.content.x + b.content.w &&
                         f.pointer[1] >= b.content.y && f.pointer[1] < b.content.y + b.content.h;
  frame.now_ms = static_cast<uint64_t>(f.now_unix_ms);
  frame.price_decimals = market ? market->price_precision : 2;
  frame.replace_selected = picked.has_value();
  if (view) {
    const double tick = market ? market->tick_size : 0;
    frame.markers = [view, tick, group = b.panel.tick_group, picked](const std::vector<double>& rows) {
      return bb::bubble_markers_of_view(rows, tick, group, *view, picked);
    };
  }
  frame.work = std::move(work);
  const panels::TextMeasure measure = panels::text_measure_of(b.text);
  bb::BubbleDomFrameResult res =
      bb::bubble_dom_panel_dispatch(frame, own.input, b.main, b.overlay, panels::PanelText{b.text, measure});
  own.row_values = std::move(res.row_values);
  own.input.reference_row = res.reference_row;
  kit::panel_layout_cache_put(b.dock, b.panel.id, b.content, {});
}

// The chart: the history loading's window, state, job and go-to input by the chart's keys.
void chart_body(const PanelBody& b) {
  if (!market_body_ready(b) || b.frame.chart_views == nullptr) return panel_placeholder_body(b);
  const PanelFrameContext& f = b.frame;
  const settings::ChartPanelSettings s = model::effective_chart_settings(b.panel, *f.settings);
  const core::MarketState* market = body_market(b);
  const uint8_t source = kit::panel_market_source(f.settings->connection.items, f.workspace->windows, *f.market_store,
                                                  b.panel.id);
  panels::chart::ChartViewState& view = (*f.chart_views)[b.panel.id];
  panels::chart::ChartDispatchInput in{b.panel.id, b.panel.symbol, b.content, s, market, source,
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                                       *f.ui_metrics, {f.pointer[0], f.pointer[1]}, 0};
  in.now = static_cast<uint64_t>(f.now_unix_ms / 1000);
  if (const App* app = app_of(f)) {
    const chart_history::HistoryPumpState& h = app->history_pump;
    if (auto key = panels::chart::chart_data_key(source, b.panel.symbol, s.chart)) {
      if (auto it = h.footprint_lines.find(*key); it != h.footprint_lines.end())
        in.window = panels::chart::ChartPrintWindow{&it->second.bars, it->second.start_sec, it->second.revision,
                                                    it->second.updated_sec, it->second.source};
      if (h.footprint_jobs.contains(*key)) {
        auto p = h.footprint_progress.find(*key);
        in.job_state = p != h.footprint_progress.end() && p->second ? p->second->load() : uint8_t{0};
      }
    }
    const std::string_view text = panels::chart::chart_source_text(source);
    if (!text.empty()) {
      const uint64_t interval = texts::snap_interval_sec(std::max<uint64_t>(s.chart.interval_sec, 1));
      const uint64_t period = source == 0 ? (market ? std::max<uint64_t>(market->bars.period, 1) : 60) : interval;
      if (auto it = h.page_states.find(history::series_key_new(text, b.panel.symbol, period)); it != h.page_states.end())
        in.history_state = static_cast<uint8_t>(it->second);
    }
    if (h.go_to_input && h.go_to_panel == b.panel.id) {
      in.goto_text = h.go_to_input->text;
      in.goto_error = h.go_to_not_found;
    }
  }
  const panels::TextMeasure measure = panels::text_measure_of(b.text);
  panels::chart::chart_panel_dispatch(in, view, b.main, panels::PanelText{b.text, measure});
  kit::panel_layout_cache_put(b.dock, b.panel.id, b.content, {});
}

}  // namespace

void panel_frame_bind(PanelFrameContext& ctx, App& app) {
  ctx.caches = &app.panel_caches;
  ctx.ui = &app;
  ctx.dom_views = &app.dom_views;
  ctx.tape_views = &app.tape_views;
  ctx.bubble_views = &app.bubble_views;
  ctx.heatmap_views = &app.heatmap_views;
  ctx.chart_views = &app.chart_views;
  ctx.now_unix_ms = texts::now_unix_ms(*app.clock);
  ctx.now = app.clock->now();
}

render::RasterMap panel_raster_map(const panels::HeatmapRenderCache& cache, const render::DrawList& list) {
  render::RasterMap out;
  for (const render::ImageDraw& img : list.images) {
    auto it = cache.rasters.find(img.image_key);
    if (it == cache.rasters.end()) continue;
    const panels::HeatmapRaster& r = it->second;
    out[img.image_key] = render::RasterImage{r.pixels, r.width, r.height};
  }
  return out;
}

render::Rect panel_content_rect(const model::PanelState& panel, const render::Rect& leaf) {
  return dock::to_rect(dock::panel_content_rect(panel, {leaf.x, leaf.y, leaf.w, leaf.h}));
}

void panel_body_fill(const render::Rect& r, const render::UiMetrics& m, render::DrawList& list) {
  if (!(r.w > 0) || !(r.h > 0)) return;
  float x = r.x, y = r.y, w = r.w, h = r.h;
  if (!render::clip_to_list(list, x, y, w, h)) return;
  list.rects.push_back(render::make_rect_instance(x, y, w, h, render::rgba_to_linear(m.panel_background)));
}

void panel_placeholder_body(const PanelBody& b) {
  const render::UiMetrics& m = *b.frame.ui_metrics;
  panel_body_fill(b.content, m, b.main);
  std::string name(model::panel_kind_name(b.panel.kind));
  if (name.empty()) name = model::panel_title(b.panel);  // dialogs: their window title
  const float size = m.font_size_normal;
  render::TextRun run = render::text_run_ink_centered(b.text, name, b.content, size, 0);
  run.color = m.text_muted;
  b.text.queues.main.push_back(std::move(run));
}

namespace {

void clock_body(const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::clock::clock_panel_body(b);
}

void clock_page_body(const PanelBody& b) {
  if (!panels::clock::clock_timer_page_body(b)) panel_placeholder_body(b);
}

void timer_body(const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::timer::timer_panel_body(b);
}

// A bare frame (no App) draws from a scratch room.
void screener_body(const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings || !b.frame.instrument_rows) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  const App* app = app_of(b.frame);
  const panels::screener::ScreenerRoom scratch;
  panels::screener::screener_panel_body(b, app ? app->screener_room : scratch);
}

void journal_body(const PanelBody& b) {
  const App* app = app_of(b.frame);
  if (!app || !b.frame.ui_metrics) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::journal::journal_panel_body(b, *app, app->journal);
}

void notes_body(const PanelBody& b) {
  const App* app = app_of(b.frame);
  if (!app || !panels::notes::notes_panel_body(b, app->notes_room)) panel_placeholder_body(b);
}

// The trading panel and the order-confirm dialog draw over the trade entry's state.
void trading_body(const PanelBody& b) {
  const App* app = app_of(b.frame);
  if (!app || !b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::trading::trading_panel_body(b, app->trading_ui);
}

void order_confirm_body(const PanelBody& b) {
  const App* app = app_of(b.frame);
  if (!app || !b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  const TradingUi& t = app->trading_ui;
  if (!t.pending_order || t.confirm_panel != b.panel.id) return panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  dialogs::order_confirm::trade_confirm_body(b, t);
}

}  // namespace

const PanelRendererTable& default_panel_renderers() {
  static const PanelRendererTable table = [] {
    PanelRendererTable t;
    t.fill(&panel_placeholder_body);
    t[static_cast<size_t>(model::PanelKind::Dom)] = [](const PanelBody& b) {
      if (!panels::dom::dom_body(b)) panel_placeholder_body(b);
    };
    t[static_cast<size_t>(model::PanelKind::Tape)] = [](const PanelBody& b) {
      if (!panels::tape::tape_body(b)) panel_placeholder_body(b);
    };
    t[static_cast<size_t>(model::PanelKind::Heatmap)] = [](const PanelBody& b) {
      if (!panels::heatmap::heatmap_body(b)) panel_placeholder_body(b);
    };
    t[static_cast<size_t>(model::PanelKind::BubbleDom)] = &bubble_body;
    t[static_cast<size_t>(model::PanelKind::Chart)] = &chart_body;
    for (auto k : {model::PanelKind::Connections, model::PanelKind::ConnectionSettings,
                   model::PanelKind::InstrumentPicker, model::PanelKind::AccountPicker})
      t[static_cast<size_t>(k)] = [](const PanelBody& b) {
        const App* app = app_of(b.frame);
        if (!app) return panel_placeholder_body(b);
        connections_dialog_body(b, *app, app->handles, dialog_rooms(*app));
      };
    t[static_cast<size_t>(model::PanelKind::Trading)] = &trading_body;
    t[static_cast<size_t>(model::PanelKind::Journal)] = &journal_body;
    t[static_cast<size_t>(model::PanelKind::Clock)] = &clock_body;
    t[static_cast<size_t>(model::PanelKind::Timer)] = &timer_body;
    t[static_cast<size_t>(model::PanelKind::Screener)] = &screener_body;
    t[static_cast<size_t>(model::PanelKind::Columns)] = [](const PanelBody& b) {
      const App* app = app_of(b.frame);
      if (!app || !dialogs::columns_add::columns_add_body(b, columns_add_room(*app))) panel_placeholder_body(b);
    };
    t[static_cast<size_t>(model::PanelKind::OrderConfirm)] = &order_confirm_body;
    t[static_cast<size_t>(model::PanelKind::Notes)] = &notes_body;
    t[static_cast<size_t>(model::PanelKind::PanelSettings)] = [](const PanelBody& b) {
      const App* app = app_of(b.frame);
      if (!app || !dialogs::panel_settings::panel_settings_body(b, app->panel_settings_room)) panel_placeholder_body(b);
    };
    t[static_cast<size_t>(model::PanelKind::ColorPicker)] = [](const PanelBody& b) {
      const App* app = app_of(b.frame);
      if (!app || !dialogs::color_picker::color_picker_body(b, app->color_picker_room)) panel_placeholder_body(b);
    };
    t[static_cast<size_t>(model::PanelKind::GlobalSettings)] = [](const PanelBody& b) {
      const App* app = app_of(b.frame);
      if (!app || !dialogs::global_settings::global_settings_body(b, dialog_rooms(*app))) panel_placeholder_body(b);
    };
    t[static_cast<size_t>(model::PanelKind::FirstRun)] = [](const PanelBody& b) {
      const App* app = app_of(b.frame);
      if (!app || !dialogs::first_run::first_run_body(b, app->first_run_room)) panel_placeholder_body(b);
    };
    t[static_cast<size_t>(model::PanelKind::DrawingProperties)] = [](const PanelBody& b) {
      if (!dialogs::drawing_properties::drawing_properties_body(b)) panel_placeholder_body(b);
    };
    return t;
  }();
  return table;
}

void panel_content_dispatch(const model::PanelState& panel, const render::Rect& leaf, const PanelFrameContext& frame,
                            dock::DockState& dock, render::DrawList& main, render::TextContext& text,
                            render::DrawList& overlay, bool popups, const PanelRendererTable& table) {
  const auto kind = static_cast<size_t>(panel.kind);
  if (kind >= table.size()) return;  // no such kind
  PanelRenderer r = table[kind] != nullptr ? table[kind] : &panel_placeholder_body;
  // A clock's or timer's settings are a page of their own, not the settings window's tabs.
  if (panel.kind == model::PanelKind::PanelSettings &&
      (panel.target_kind == model::PanelKind::Clock || panel.target_kind == model::PanelKind::Timer))
    r = &clock_page_body;
  r(PanelBody{panel, panel_content_rect(panel, leaf), frame, dock, main, text, overlay, popups});
}

}  // namespace korvid::ui::app

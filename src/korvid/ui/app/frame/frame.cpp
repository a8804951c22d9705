/*
 * Builds one window's picture as rectangles and text runs, and separately describes the same
 * window as an accessibility tree. build_window_frame clears the App's main list and text queues,
 * draws the title, fills a second list with the overlay layers, lets the dock frame add the
 * panels, then adds the status bar and border and hands the overlay rectangles to the App.
 * frame_a11y_tree takes the first that applies of an open popup, a dialog and the panel tree. Both
 * sides largely use the same layout helpers and the same cursor, so a change to where something is
 * drawn has to reach the tree as well.
 */
#include "korvid/ui/panels/dom/price_note_input.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/panels/journal/panel.h"
#include "korvid/ui/panels/screener/panel.h"
#include "korvid/ui/panels/timer/panel.h"
#include "korvid/ui/panels/notes/panel.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/dialogs/first_run/a11y.h"
#include "korvid/ui/app/room_bindings.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "korvid/ui/app/a11y_dialogs.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/panels/chart/a11y.h"
#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/panels/trading/input.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/title_bar.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/kit/status_bar_draw.h"
#include "korvid/ui/kit/widgets.h"

namespace korvid::ui::app {

using namespace trade_entry;
using namespace panels::dom;

using render::Rect;

namespace {

// Centres a line in a box, counting the line as 1.25 times the font size. For the rename field (y
// 1, height 26, size 13) the line is 16.25 high, so the text starts at 1 + 9.75 / 2 = 5.875. Text
// taller than the box starts above its top.
float text_top(float box_y, float box_h, float size) { return box_y + (box_h - size * 1.25f) * 0.5f; }

// Queues a run among the overlay texts, apart from the main queue that the title uses. Fields not
// set here, such as clip and max_width, keep the run's defaults.
void overlay_text(render::TextQueues& q, std::string text, float x, float y, float size, PackedRgba color,
                  bool monospace = false, bool bold = false) {
  render::TextRun run;
  run.text = std::move(text);
  run.x = x;
  run.y = y;
  run.size = size;
  run.color = color;
  run.monospace = monospace;
  run.bold = bold;
  q.overlay.push_back(std::move(run));
}

// The row a popup's hover state lights.
std::optional<size_t> hover_lit(const input::MenuHover& h) {
  // State 1 alone lights a row; in any other state h.row is ignored, whatever it still holds.
  return h.state == 1 ? std::optional<size_t>(h.row) : std::nullopt;
}

}  // namespace

// Finds the entry by its id, not its place, so the toolbar can be reordered freely. The first
// match wins, and a toolbar without that id gives nullopt.
std::optional<size_t> window_entry_index(const StatusBarState& bar) {
  for (size_t i = 0; i < bar.status_bar.toolbar.items.size(); ++i) {
    if (bar.status_bar.toolbar.items[i].id == 1) return i;
  }
  return std::nullopt;
}

bool window_menu_open(const MenuState& menus) { return menus.window_menu_open; }

namespace {

a11y::LRect lr(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

// Keeps the order of dock_leaf_rects and leaves out hidden leaves. A leaf whose id has no panel
// state still gets a frame, titled for example "Panel 7", so a caller that needs the state must
// look it up and test it again. The caller must keep w alive and unchanged during the call.
std::vector<PanelFrame> window_panel_frames(const model::WindowState& w, Rect area) {
  std::vector<PanelFrame> out;
  for (const auto& leaf : dock::dock_leaf_rects(w.dock, {area.x, area.y, area.w, area.h})) {
    if (!leaf.visible) continue;
    PanelFrame f;
    f.panel_id = leaf.panel_id;
    f.rect = Rect{leaf.rect.x, leaf.rect.y, leaf.rect.width, leaf.rect.height};
    const model::PanelState* p = model::panel_by_id(w.panels, leaf.panel_id);
    f.title = p ? model::panel_title(*p) : "Panel " + std::to_string(leaf.panel_id);
    out.push_back(std::move(f));
  }
  return out;
}

// The title and close controls are present in any header, the rest only when the layout gave them
// a rectangle. Numbers belong to the control, not to its place in the list: a header with just a
// zoom pair yields 1, 3, 4, 5.
std::vector<a11y::PanelHeaderControl> panel_header_controls(const dock::HeaderLayout& l) {
  std::vector<a11y::PanelHeaderControl> out = {{1, lr(l.title_rect)}};
  if (l.instrument_settings_rect) out.push_back({2, lr(*l.instrument_settings_rect)});
  out.push_back({3, lr(l.close_rect)});
  if (l.zoom_pair) {
    out.push_back({4, lr((*l.zoom_pair)[0])});
    out.push_back({5, lr((*l.zoom_pair)[1])});
  }
  // The stepper has three cells; the outer two become controls and the middle one gets none.
  if (l.tick_stepper) {
    out.push_back({6, lr((*l.tick_stepper)[0])});
    out.push_back({7, lr((*l.tick_stepper)[2])});
  }
  if (l.account_label_rect) out.push_back({8, lr(*l.account_label_rect)});
  if (l.tab_list_rect) out.push_back({9, lr(*l.tab_list_rect)});
  if (l.more_rect) out.push_back({10, lr(*l.more_rect)});
  return out;
}

// The null test must come first, because callers pass the result of window_by_id straight in. A
// popped-out window with an empty name reads "KORVID" even when it holds a dialog panel.
std::string frame_title_text(const model::WindowState* w) {
  if (!w || !w->child || w->name.empty()) return "KORVID";
  for (const auto& [id, p] : w->panels) {
    if (model::panel_kind_is_dialog(p.kind)) return "KORVID — " + w->name;
  }
  return w->name;
}

// draw_overlay_layers paints in the order pushed here, so a later entry covers an earlier one. The
// conditions also guard the drawing: the menu and tour cases dereference the text context, and
// cases 2 and 3 their menu, without testing again. The veil and the card can be listed without a
// text context, since the veil has no text and the card tests for it itself.
std::vector<uint8_t> frame_overlay_layers(App& app, uint64_t window_id, const FrameInput& in) {
  std::vector<uint8_t> out;
  bool text = app.frame_text != nullptr;
  if (in.is_main && text && window_menu_open(app)) out.push_back(0);
  if (text && panel_menu_shown_in_window(app, app, window_id, in.width, in.height)) out.push_back(1);
  if (text && app.header_more_menu && app.header_more_menu->os_window == in.os_id &&
      !app.header_more_menu->items.empty())
    out.push_back(3);
  if (text && app.context_menu && app.context_menu->os_window == in.os_id && !app.context_menu->rows.empty())
    out.push_back(2);
  if (text && dialogs::first_run::first_run_tour_hit(app, app.first_run_room, in.os_id)) out.push_back(7);
  if (in.veil) out.push_back(8);
  if (in.is_main && timed_notice_current(app, app)) out.push_back(10);
  return out;
}

// The steps of build_window_frame, in its order.

// The title bar (or the group's rename field) and, in the main window, the menu row.
static void draw_title_and_menu(App& app, uint64_t window_id, const FrameInput& in, render::DrawList& list,
                                render::TextQueues& text, const UiMetrics& m, float W) {
  // This default stands when the workspace lock is poisoned. The title is copied out as a string,
  // so nothing points into the workspace once the block ends.
  std::string title = "KORVID";
  {
    auto ws = app.handles.workspace->read();
    if (!ws.poisoned()) title = frame_title_text(ws->window_by_id(window_id));
  }  // released: the dock frame below takes the lock itself

  // The main window gets its title bar even when has_title_bar is false; window_a11y_tree applies
  // the same rule.
  if (in.has_title_bar || in.is_main) {
    dock::draw_title_bar(list, W, m, in.maximized);
    if (app.window_rename && app.window_rename->window_id == window_id) {
      // The strip covers the title bar up to 132 px from the right edge and the field sits 8 px
      // inside it on both sides. At W = 800 the strip ends at 668 and the field runs from 8 to
      // 660. In a narrow window the field stops shrinking at 60 px, and the strip is skipped once
      // its width would not be positive.
      if (W - 132 > 0) render::fill_rect_push(list, Rect{0, 0, W - 132, 28}, m.panel_background);
      Rect box{8, 1, std::max(W - 148, 60.0f), 26};
      render::rounded_rect_push_inner_border(list, box, 3, m.control_fill, m.border);
      const std::string& t = app.window_rename->text;
      // The selection is measured at size 13, the size the text is queued with, so the two must
      // change together. It is 2 px wider than the text and capped so that it ends at least 5 px
      // before the field's right edge. Measuring needs the text context.
      if (app.window_rename->selected && !t.empty() && app.frame_text)
        render::fill_rect_push(list, Rect{box.x + 5, box.y + 4, std::min(render::text_width_cached(*app.frame_text, t, 13) + 2, box.w - 10), box.h - 8},
                               kit::with_alpha(m.accent, 0x66));
      render::text_queue_push_clipped(text, t.empty() ? "Имя группы" : t, box.x + 6, text_top(box.y, box.h, 13), 13,
                               t.empty() ? m.text_muted : m.text_primary);
    } else {
      render::text_queue_push_clipped(text, title, 12, 6, 14, m.text_secondary);
    }
  }
  if (in.is_main && app.frame_text)
    kit::draw_main_toolbar(app.status_bar.toolbar.items, m, in.cursor[0], in.cursor[1], list, *app.frame_text);
}

// The popups, tours, dimming and notices over the window, bottom to top.
static void draw_overlay_layers(App& app, uint64_t window_id, const FrameInput& in, render::DrawList& ov,
                                render::TextQueues& text, const UiMetrics& m, float W, float H) {
  // Rectangles go to ov and texts to the overlay queue, so neither mixes with the main list. A
  // layer number must be handled both here and in frame_overlay_layers; an unknown one is passed
  // over silently.
  for (uint8_t layer : frame_overlay_layers(app, window_id, in)) {
    switch (layer) {
      case 0:
        dock::window_type_list_render(m, in.cursor[0], in.cursor[1], window_menu_frame_rect(app), ov, *app.frame_text);
        break;
      case 1:
        // W and H are the same width and height frame_overlay_layers asked with; the menu is
        // looked up again to get its rectangle and view.
        if (auto pm = panel_menu_shown_in_window(app, app, window_id, W, H))
          dock::panel_menu_render(m, in.cursor[0], in.cursor[1], pm->rect, pm->view, ov, *app.frame_text);
        break;
      case 2: {
        // Bordered, lit by the hover the cursor steps keep, not by the pointer; the labels right
        // of the check marks' column, at the size the openers measured them.
        const MenuPopup& cm = *app.context_menu;
        const dock::MenuMetrics& mm = cm.metrics;
        dock::MenuLook look;
        look.frame = dock::MenuLook::Frame::Bordered;
        look.lit = dock::MenuLook::Lit::Fill;
        look.font_size = mm.font_size;
        look.label_x = mm.pad_left + mm.label_indent;
        dock::menu_draw(look, context_menu_frame_rect(cm, in.cursor[0], in.cursor[1]), cm.rows,
                        context_menu_rows(cm, in.cursor[0], in.cursor[1]), hover_lit(cm.hover), in.cursor[0],
                        in.cursor[1], m, ov, *app.frame_text);
        // The open submenu beside its row, lit at the row a press there takes.
        if (auto sub = context_submenu_rect(cm, in.cursor[0], in.cursor[1], W, H)) {
          // submenu_row indexes cm.rows without a range check, so it is read only after
          // context_submenu_rect has returned a rectangle.
          const auto rects = context_submenu_rows(cm, *sub);
          dock::menu_draw(look, *sub, cm.rows[cm.hover.submenu_row].children, rects,
                          dock::menu_row_at(rects, in.cursor[0], in.cursor[1]), in.cursor[0], in.cursor[1], m, ov,
                          *app.frame_text);
        }
        break;
      }
      case 3: {
        // The header buttons that did not fit: a row per button, a plain label muted.
        const App::HeaderMoreMenu& hm = *app.header_more_menu;
        // Rows are built one per item and in item order, so rectangle i from menu_row_rects
        // belongs to item i; popup_a11y_tree pairs them the same way. Action 255 marks an item as
        // a heading.
        std::vector<dock::MenuLabelRow> rows;
        for (const auto& [label, action] : hm.items)
          rows.push_back(dock::menu_label_row(action == 255 ? dock::MenuRowKind::Heading : dock::MenuRowKind::Action, label, action == 255));
        dock::menu_draw(dock::MenuLook{}, hm.rect, rows, dock::menu_row_rects(hm.rect, rows.size()), std::nullopt,
                        in.cursor[0], in.cursor[1], m, ov, *app.frame_text);
        break;
      }
      case 7:
        if (auto t = dialogs::first_run::first_run_tour_hit(app, app.first_run_room, in.os_id))
          dialogs::first_run::draw_tour_overlay(*t, m, in.cursor[0], in.cursor[1], ov, *app.frame_text);
        break;
      case 8:
        if (in.veil) render::fill_rect_push_linear(ov, *in.veil, render::LinearColor{0, 0, 0, 0.35f});
        break;
      case 10: {
        auto n = timed_notice_current(app, app);
        Rect box = render::notice_box_rect(W, H, n->rows.size(), n->lines.size());
        // The border is what remains of a full fill after a second fill inset by 1 px, so the
        // order of the two matters.
        render::fill_rect_push(ov, box, m.border);
        render::fill_rect_push(ov, Rect{box.x + 1, box.y + 1, std::max(box.w - 2, 1.0f), std::max(box.h - 2, 1.0f)},
                               m.panel_background);
        log::get("korvid::ui::render::app::model_dump")
            .debug("model dump: card at ({}, {}, {}, {}) — {} table row(s), {} line(s)", box.x, box.y, box.w, box.h,
                   n->rows.size(), n->lines.size());
        // Leaves the switch, not the loop: without a text context the card is an empty box and any
        // further layers are still drawn.
        if (!app.frame_text) break;
        // Lines are 16 px apart, starting 10 px below the card's top. With three rows and one line
        // the title is at 10, the rows at 26, 42 and 58, and the line at 74. a11y_status_bar
        // computes the same heights, so the step and the margin must be changed in both.
        float y = box.y + 10;
        overlay_text(text, n->title, box.x + 10, y, 12, m.text_primary, false, true);
        for (size_t i = 0; i < n->rows.size(); ++i) {
          y += 16;
          // The rule is drawn just above the second row, setting off the first as the table's
          // head; a table of one row has no rule.
          if (i == 1) render::fill_rect_push(ov, Rect{box.x + 10, y - 3, box.w - 20, 1}, m.border);
          overlay_text(text, n->rows[i], box.x + 10, y, 12, i == 0 ? m.text_secondary : m.text_primary, true);
        }
        for (const auto& line : n->lines) {
          y += 16;
          // A leading "!" selects the warning colour and stays in the text shown. An empty line
          // takes the normal colour.
          overlay_text(text, line, box.x + 10, y, 12, !line.empty() && line[0] == '!' ? m.warning : m.text_primary);
        }
        break;
      }
      default: break;
    }
  }
}

// The kit draws the bar from the chips where the press handler's layout put them.
static void draw_status_bar(App& app, render::DrawList& list, const UiMetrics& m, float W, float H,
                            const FrameInput& in) {
  if (!app.frame_text) return;
  const float y0 = status_bar_top(H);
  // Each slot refers to its chip by index, so the layout and the drawing must be given this same
  // chip list.
  const auto chips = status_bar_chips(app);
  const auto slots = status_bar_layout(app, app, W, H, chips);
  kit::draw_status_bar(chips, slots, Rect{0, y0, W, std::max(H - y0, 1.0f)}, {app.status_bar.status_text},
                       m.font_size_normal, m, in.cursor[0], in.cursor[1], *app.frame_text, list);
}

// Two ids are in play. window_id finds the workspace window, its rename field and its panel menu;
// in.os_id is matched against the context menu, the more menu and the tour, and goes to the dock
// frame. Swapping them would show popups in the wrong window or not at all.
bool build_window_frame(App& app, uint64_t window_id, const FrameInput& in) {
  // The dock frame draws into the App's lists too, so the frame uses no others.
  render::DrawList& list = app.frame_draw_list;
  render::TextQueues discarded;  // without a text context no text is queued anywhere
  render::TextQueues& text = app.frame_text ? app.frame_text->queues : discarded;
  const UiMetrics& m = app.ui_metrics;
  const float W = in.width, H = in.height;
  list.reset(W, H);
  // A frame equal to the one on screen skips text preparation, the step that empties these queues,
  // so its runs could still be here. Without clearing they would be added to this frame's.
  text.main.clear();
  text.overlay.clear();
  // A list of its own lets the overlays be collected before the dock is drawn and still stay apart
  // from the panels beneath them.
  render::DrawList ov;
  ov.reset(W, H);
  render::fill_rect_push(list, Rect{0, 0, W, H}, m.background);

  draw_title_and_menu(app, window_id, in, list, text, m, W);

  draw_overlay_layers(app, window_id, in, ov, text, m, W, H);
  app.notice_shown = in.is_main && timed_notice_current(app, app).has_value();
  // Reported only when the card's layer was part of this frame, as both depend on the same
  // condition.
  if (app.notice_shown) timed_notice_drawn(app);

  DockFrameWindow dw;
  // The dock frame is told its size in physical pixels, while the rest of this function works in
  // logical ones: 1280 wide at scale 1.5 becomes 1920. The cursor and the veil are passed on as
  // they are.
  dw.physical_width = static_cast<float>(W * in.scale);
  dw.physical_height = static_cast<float>(H * in.scale);
  dw.scale = static_cast<float>(in.scale);
  dw.is_main = in.is_main;
  dw.has_title_bar = in.has_title_bar;
  dw.cursor[0] = in.cursor[0];
  dw.cursor[1] = in.cursor[1];
  dw.focused = in.focused;
  dw.shown = in.first_frame_done;
  dw.veil = in.veil;
  const bool wants = render_dock_frame(app, in.os_id, dw, ov);

  // The bar follows the dock into the same list, so it comes after anything the dock frame put
  // there.
  if (in.is_main) draw_status_bar(app, list, m, W, H, in);
  // Pushed last into ov, so no popup, veil or dock overlay in that list comes after the border.
  render::window_border_push(ov, W, H, render::rgba_to_linear(m.border));
  // Swapping hands over this frame's rectangles without a copy; the App's previous ones leave with
  // ov when the function returns.
  app.overlay_rects.swap(ov.rects);
  return wants;
}

// The steps of frame_a11y_tree, in its order.

// An open popup menu of this window is the whole tree.
static std::optional<a11y::TreeUpdate> popup_a11y_tree(App& app, uint64_t window_id, const FrameInput& in,
                                                       const a11y::TreeGeometry& geo) {
  // The popups are tried in a fixed order and the first one open is the one described, even if
  // another is open too. Each test matches its layer's in frame_overlay_layers, except that no
  // text context is required.
  if (in.is_main && window_menu_open(app)) {
    std::vector<a11y::LabelItem> items;
    const auto rows = dock::window_type_list_rows(window_menu_frame_rect(app));
    for (size_t k = 0; k < rows.size(); ++k) items.push_back({std::string(dock::window_type_list_label(k)), lr(rows[k])});
    return a11y::a11y_popup_menu_tree(geo, "Меню «Окно»", items, true);
  }
  if (auto pm = panel_menu_shown_in_window(app, app, window_id, in.width, in.height)) {
    const auto entries = dock::panel_menu_entries(pm->view);
    const auto rows = dock::panel_menu_rows(pm->rect, entries.size());
    // The first row holds the two zoom cells, so entry i takes rows[i + 1]. Three entries need
    // four rectangles: the zoom cells come from rows[0] and the entries from rows[1] to rows[3].
    const auto zoom = dock::menu_zoom_cells(rows[0]);
    std::vector<a11y::LabelItem> items = {{"Масштаб −", lr(zoom[0])}, {"Масштаб +", lr(zoom[1])}};
    for (size_t i = 0; i < entries.size(); ++i) items.push_back({dock::panel_menu_label(entries[i], pm->view), lr(rows[i + 1])});
    return a11y::a11y_popup_menu_tree(geo, "Меню панели", items, false);
  }
  if (app.context_menu && app.context_menu->os_window == in.os_id && !app.context_menu->rows.empty()) {
    const MenuPopup& cm = *app.context_menu;
    std::vector<a11y::LabelItem> items;
    std::vector<size_t> titles;
    // Where the menu is drawn: at its placement, else at the pointer; then the open submenu's
    // rows beside it. Separators have no item; a heading is the menu's title, not a command.
    auto add = [&](const std::vector<dock::MenuLabelRow>& rows, const std::vector<Rect>& rects) {
      for (size_t i = 0; i < rows.size() && i < rects.size(); ++i) {
        if (rows[i].kind == dock::MenuRowKind::Separator) continue;
        // The title index counts items, not rows, and must be noted before the item is pushed. For
        // heading, separator, command, heading the items are 0, 1, 2 and the titles 0 and 2.
        // Submenu rows are appended to the same lists, so their indices simply continue.
        if (rows[i].kind == dock::MenuRowKind::Heading) titles.push_back(items.size());
        items.push_back({rows[i].label, lr(rects[i])});
      }
    };
    add(cm.rows, context_menu_rows(cm, in.cursor[0], in.cursor[1]));
    if (auto sub = context_submenu_rect(cm, in.cursor[0], in.cursor[1], in.width, in.height))
      add(cm.rows[cm.hover.submenu_row].children, context_submenu_rows(cm, *sub));
    return a11y::a11y_header_menu_tree(geo, items, titles);
  }
  // The header's more menu, its rows where the drawing puts them.
  if (app.header_more_menu && app.header_more_menu->os_window == in.os_id && !app.header_more_menu->items.empty()) {
    const App::HeaderMoreMenu& hm = *app.header_more_menu;
    const auto rows = dock::menu_row_rects(hm.rect, hm.items.size());
    std::vector<a11y::LabelItem> items;
    for (size_t i = 0; i < rows.size(); ++i) items.push_back({hm.items[i].first, lr(rows[i])});
    return a11y::a11y_header_menu_tree(geo, items);
  }
  return std::nullopt;
}

// The window's panels as leaves, and the panels whose items are named after the read. False without the window.
static bool a11y_window_panels(App& app, uint64_t window_id, const FrameInput& in, a11y::WorkspaceTreeInput& t,
    std::vector<RoomA11yPanel>& shown) {
  // The read lock is held until the function returns, which keeps w and the dock nodes below
  // valid. What leaves through t and shown is copied, so it can be used after the lock is
  // released.
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return false;
  const model::WindowState* w = ws->window_by_id(window_id);
  if (!w) return false;
  const Rect area = render::dock_area_rect(in.width, in.height, in.is_main, in.has_title_bar);
  const auto entries = frame_header_entries(*w, {area.x, area.y, area.w, area.h});
  for (const auto& f : window_panel_frames(*w, area)) {
    a11y::PanelLeaf leaf;
    leaf.panel_id = f.panel_id;
    leaf.rect = lr(f.rect);
    // A leaf without panel state stays in the tree with its rectangle but gets no title, and is
    // not added to shown, so no room is asked about it.
    if (const model::PanelState* p = model::panel_by_id(w->panels, f.panel_id)) {
      leaf.title = f.title;
      shown.push_back({*p, f.rect, window_id});
    }
    // The buttons of the header this panel shows, where the dock frame draws them.
    for (const dock::HeaderEntry& e : entries) {
      // Entries are matched by panel id, and the first match is enough. A panel with no entry of
      // its own ends up without header controls.
      if (e.panel_id != f.panel_id) continue;
      const dock::HeaderLayout hl =
          dock::panel_header_layout(e, w->panels, app.ui_metrics.font_size_small, header_text_context(app));
      leaf.controls = panel_header_controls(hl);
      // The notes panel's two header buttons, named as their tooltips name them.
      if (hl.notes_navigator_rect) t.loose_texts.push_back({"Список страниц", lr(*hl.notes_navigator_rect)});
      if (hl.new_page_rect) t.loose_texts.push_back({"Новая страница", lr(*hl.new_page_rect)});
      break;
    }
    if (auto loc = model::dock_find_path(w->dock, f.panel_id); loc && loc->kind == model::DockLocation::Kind::Tab) {
      const model::DockNode* n = &w->dock;
      // Walks from the root by child index: path {1, 0} means the root's second child, then that
      // one's first. Every node stepped through must be a split and the last one a tab group,
      // because neither is tested; an empty path means the root itself is the group.
      for (size_t i : loc->path) n = &n->as_split()->children[i];
      for (uint64_t id : n->as_tabs()->tabs) {
        const model::PanelState* p = model::panel_by_id(w->panels, id);
        // Lists the group's tabs in their order, including ids that have no panel state, which get
        // the numbered fallback name.
        leaf.tabs.emplace_back(id, p ? model::panel_title(*p) : "Panel " + std::to_string(id));
      }
    }
    t.panels.push_back(std::move(leaf));
  }
  return true;
}

static void a11y_status_bar(App& app, const FrameInput& in, a11y::WorkspaceTreeInput& t) {
  const auto& items = app.status_bar.toolbar.items;
  for (size_t i = 0; i < items.size(); ++i) {
    const Rect r = kit::main_toolbar_button_rect(i);
    t.header_buttons.push_back({items[i].label, items[i].id, {r.x, r.y, r.w, r.h}});
  }
  auto chips = status_bar_chips(app);
  for (const auto& s : status_bar_layout(app, app, in.width, in.height, chips)) {
    // The chip is found through the slot's index, not the slot's own position in the layout.
    const StatusChip& c = chips[s.index];
    t.status_chips.push_back({c.label + " — " + chip_state_text(c.state), {s.x, s.y, s.w, s.h}});
  }
  if (auto n = timed_notice_current(app, app)) {
    Rect box = render::notice_box_rect(in.width, in.height, n->rows.size(), n->lines.size());
    // Joined in the order the card is drawn, so one running index gives each text its height:
    // after a title and three rows, the first line has index 4 and lies at 10 + 64 = 74.
    std::vector<std::string> all = {n->title};
    all.insert(all.end(), n->rows.begin(), n->rows.end());
    all.insert(all.end(), n->lines.begin(), n->lines.end());
    for (size_t i = 0; i < all.size(); ++i)
      t.loose_texts.push_back({all[i], {box.x + 10, box.y + 10 + 16 * static_cast<float>(i), box.w - 20, 16}});
  }
}

// Every tree's root is named as the window's X title names it, whatever the tree shows.
static std::optional<a11y::TreeUpdate> named_as_window(std::optional<a11y::TreeUpdate> u, const FrameInput& in) {
  // The first node is taken to be the root. An empty window title leaves the label the tree was
  // built with.
  if (u && !u->nodes.empty() && !in.title.empty()) u->nodes.front().second.label = in.title;
  return u;
}

static std::optional<a11y::TreeUpdate> window_a11y_tree(App& app, uint64_t window_id, const FrameInput& in) {
  // The size is converted to physical pixels here, while item rectangles stay logical; the scale
  // is handed over alongside them.
  a11y::TreeGeometry geo{static_cast<double>(in.width) * in.scale, static_cast<double>(in.height) * in.scale, in.scale,
                         a11y::WindowKey{1, in.os_id}};
  // An open popup replaces the whole tree, so it must be tried before the dialog and the panels.
  if (auto popup = popup_a11y_tree(app, window_id, in, geo)) return popup;
  // A dialog window describes its dialog; one without controls shows its panels.
  if (auto dialog = a11y_dialog_window_tree(app, app, app.trading_ui, window_id, in)) return dialog;
  a11y::WorkspaceTreeInput t;
  t.geo = geo;
  t.is_main = in.is_main;
  t.has_title_bar = in.has_title_bar || in.is_main;
  std::vector<RoomA11yPanel> shown;  // copies: the rooms read them after the lock
  if (!a11y_window_panels(app, window_id, in, t, shown)) return std::nullopt;
  if (in.is_main) a11y_status_bar(app, in, t);
  // The tour's card over the window, read as it is drawn.
  if (auto tour = dialogs::first_run::first_run_tour_hit(app, app.first_run_room, in.os_id))
    for (a11y::LabelItem& l : dialogs::first_run::first_run_tour_a11y_texts(*tour)) t.loose_texts.push_back(std::move(l));
  // Must follow a11y_window_panels, which fills shown and has released its read lock by now.
  room_a11y_items(app, shown, t);
  t.panel_list_open = app.panel_views.panel_list_open;
  return a11y::a11y_build_tree(t);
}

// Naming the root in this wrapper covers popup, dialog and panel trees alike; a missing tree
// passes through as nullopt.
std::optional<a11y::TreeUpdate> frame_a11y_tree(App& app, uint64_t window_id, const FrameInput& in) {
  return named_as_window(window_a11y_tree(app, window_id, in), in);
}

}  // namespace korvid::ui::app

/*
 * Builds the texts and rectangles of the wizard's pages and of the tour's callouts, resolves a
 * click to a hit code, and edits the connections for a chosen source. wizard_layout takes its
 * texts from wizard_page, and wizard_hit reads only the finished layout, so a click has to be
 * resolved against a layout made from the same content rectangle, page and source as the drawing.
 * For the tour, tour_steps lists the places, tour_shown picks one and tour_callout_layout puts the
 * card beside it. No state is kept between calls; connections_select_source alone writes, into the
 * section it is given.
 */
#include "korvid/ui/dialogs/first_run/wizard.h"

#include <algorithm>

#include <fmt/format.h>

#include "korvid/util/utf8.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::first_run {
namespace {

// The right and bottom edges are outside, so rectangles that touch never both claim a point and a
// rectangle of zero size claims none.
bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Only for display: a missing QUIK entry or a blank address shows the fallback, and nothing is
// written back to the settings.
std::string quik_address(const std::vector<settings::ConnectionSettings>& items) {
  if (const settings::ConnectionSettings* c = wizard_quik_connection(items)) {
    const std::string_view a = utf8::trim(c->addr);
    if (!a.empty()) return std::string(a);
  }
  return "127.0.0.1:9001";
}

// One above the highest id, so gaps are not refilled: ids 1 and 4 give 5, and an empty list gives
// 1.
uint64_t next_free_id(const settings::ConnectionsSettings& c) {
  uint64_t top = 0;
  for (const auto& e : c.items) top = std::max(top, e.id);
  return top + 1;
}

}  // namespace

std::string_view source_name(uint8_t source) {
  switch (source) {
    case 0: return "Demo";
    case 1: return "Quik";
    case 2: return "Binance";
    default: return "?";
  }
}

// The order is the source number: wizard_hit returns a card's index, 0 to 2, and source_name and
// wizard_page give those numbers the same meaning.
const std::array<CardText, 3> kCards = {{
    {"Демо (Sim)", "Виртуальные заявки; рынок без подключения"},
    {"QUIK (мост)", "Живые данные MOEX-фьючерсов через Lua-мост"},
    {"Binance", "Крипто-фьючерсы USDT-M; данные публичные"},
}};

// The pointer goes into `items`, so it is good only until that vector grows or is destroyed.
const settings::ConnectionSettings* wizard_quik_connection(const std::vector<settings::ConnectionSettings>& items) {
  for (const auto& c : items)
    if (c.kind == settings::ConnectionKind::Quik) return &c;
  return nullptr;
}

// Page numbers above 1 get the tour offer, and on page 1 a source other than 1 or 2 gets the demo
// text, so the function has an answer for any input.
WizardPage wizard_page(uint8_t page, uint8_t source, const std::vector<settings::ConnectionSettings>& items,
                       std::string_view bridge_failure) {
  WizardPage p;
  if (page == 0) {
    p.title = "Откуда брать данные?";
    p.subtitle = "Источник можно сменить в окне «Подключения».";
    p.forward = "Далее";
  } else if (page == 1) {
    p.forward = "Далее";
    if (source == 1) {
      p.title = "QUIK (мост)";
      p.lines = {"Адрес моста: " + quik_address(items), "Мост — loader.lua в QUIK; адрес меняется в «Подключениях».",
                 "Торговля начнётся в демо-режиме: заявки виртуальные."};
      // A listener that could not open its address would leave the bridge waiting without a word.
      if (!bridge_failure.empty())
        p.lines.push_back(fmt::format("Адрес не открыт (порт занят?): {} — смените его в «Подключениях».",
                                      bridge_failure));
    } else if (source == 2) {
      p.title = "Binance";
      p.lines = {"Рынок: фьючерсы USDT-M, данные публичные.",
                 "Ключи API нужны только для торговли — вводятся в «Подключениях».",
                 "Торговля начнётся в демо-режиме: заявки виртуальные."};
    } else {
      p.title = "Демо (Sim)";
      p.lines = {"Демо-счёт: 100 000 USD виртуально.", "Заявки не уходят брокеру — можно пробовать смело.",
                 "Панели оживут, когда появится источник данных."};
    }
  } else {
    p.title = "Короткий тур по панелям";
    p.lines = {"Покажем четыре места: стакан, ленту, кнопку «Window» и полосу подключений.",
               "Переход — «Далее», выход в любой момент — Esc."};
    p.forward = "Начать тур";
  }
  return p;
}

std::optional<WizardLayout> wizard_layout(const Rect& c, uint8_t page, uint8_t source,
                                          const std::vector<settings::ConnectionSettings>& items,
                                          std::string_view bridge_failure) {
  if (c.w < 520 || c.h < 360) return std::nullopt;
  WizardLayout l;
  l.page = std::min<uint8_t>(page, 2);
  l.texts = wizard_page(l.page, source, items, bridge_failure);
  // The width left after 7 for the right side and 48 for two margins of 24: a content 520 wide
  // gives 465.
  const float A = std::max(std::max(std::max(c.w, 1.0f) - 7, 1.0f) - 48, 1.0f);
  const float x = c.x + 24;
  l.title = {x, c.y + 24, A, 28};
  l.subtitle = l.page == 0 ? Rect{x, c.y + 52, A, 20} : Rect{x, c.y + 52, 0, 0};
  if (l.page == 0) {
    // Cards are 68 high with a gap of 10. The last one ends at 84 + 156 + 68 = 308, which leaves
    // 52 of the smallest content height for the footer.
    for (size_t i = 0; i < 3; ++i) l.cards[i] = {x, c.y + 84 + 78 * static_cast<float>(i), A, 68};
  } else {
    // The rows follow the number of lines, and so does the connections button below them: three
    // lines put it at 64 + 66 + 12 = 142, and the bridge failure's fourth line moves it to 164.
    for (size_t i = 0; i < l.texts.lines.size(); ++i) l.rows.push_back({x, c.y + 64 + 22 * static_cast<float>(i), A, 22});
    if (l.page == 1)
      l.connections = Rect{x, c.y + 64 + 22 * static_cast<float>(l.texts.lines.size()) + 12, std::min(A, 240.0f), 26};
    l.back = dialogs::common::dialog_footer_button(c, dialogs::common::kFooterSecondary);
  }
  l.skip = dialogs::common::dialog_footer_left_button(c, 10, 110);
  l.forward = dialogs::common::dialog_footer_button(c, dialogs::common::kFooterConfirm);
  return l;
}

uint8_t wizard_hit(const WizardLayout& l, float x, float y) {
  if (inside(l.forward, x, y)) return kHitForward;
  if (l.back && inside(*l.back, x, y)) return kHitBack;
  if (inside(l.skip, x, y)) return kHitSkip;
  if (l.connections && inside(*l.connections, x, y)) return kHitConnections;
  // Cards are laid out on page 0 only. Their indices 0 to 2 are returned as they are, which is why
  // the named hit codes start at 3.
  if (l.page != 0) return kHitNone;
  for (uint8_t i = 0; i < 3; ++i)
    if (inside(l.cards[i], x, y)) return i;
  return kHitNone;
}

std::optional<size_t> connections_select_source(settings::ConnectionsSettings& c, uint8_t source) {
  using K = settings::ConnectionKind;
  // The demo entry is made sure of for every source, since trading starts in demo mode whichever
  // card was chosen.
  auto demo = std::find_if(c.items.begin(), c.items.end(), [](const auto& e) { return e.kind == K::Demo; });
  if (demo != c.items.end()) {
    demo->demo_on = true;
  } else {
    settings::ConnectionSettings d = settings::default_connection_entry(K::Demo, settings::ConnectionMarket::Futures);
    d.id = next_free_id(c);
    d.demo_on = true;
    c.items.push_back(std::move(d));
  }
  // For the demo source the other entries only lose their autoconnect; `active` keeps its value.
  if (source != 1 && source != 2) {
    for (auto& e : c.items)
      if (e.kind != K::Demo) e.autoconnect = false;
    return std::nullopt;
  }
  // A QUIK entry matches whatever its market, while a Binance entry has to be on futures, so a
  // Binance entry of another market does not stop a futures one from being added.
  auto wanted = [&](const settings::ConnectionSettings& e) {
    return source == 1 ? e.kind == K::Quik : e.kind == K::Binance && e.market == settings::ConnectionMarket::Futures;
  };
  auto it = std::find_if(c.items.begin(), c.items.end(), wanted);
  size_t chosen = 0;
  if (it != c.items.end()) {
    chosen = static_cast<size_t>(it - c.items.begin());
  } else {
    settings::ConnectionSettings e =
        settings::default_connection_entry(source == 1 ? K::Quik : K::Binance, settings::ConnectionMarket::Futures);
    // The id is taken after the demo entry may have been added, so the two cannot collide: with a
    // highest id of 4 and both missing, demo gets 5 and this one 6.
    e.id = next_free_id(c);
    c.items.push_back(std::move(e));
    chosen = c.items.size() - 1;
  }
  // Exactly one entry that is not demo keeps autoconnect, even when several match the source. Demo
  // entries are passed over, so their flag stays as it was.
  for (size_t i = 0; i < c.items.size(); ++i)
    if (c.items[i].kind != K::Demo) c.items[i].autoconnect = i == chosen;
  c.active = chosen;
  return chosen;
}

std::vector<TourStep> tour_steps(std::optional<Rect> dom, std::optional<Rect> tape, bool main_window, float w, float h,
                                 size_t window_button) {
  std::vector<TourStep> out;
  if (dom)
    out.push_back({0, *dom, {"Стакан (DOM)", "Цены и объёмы по уровням — ядро рабочего места.",
                             "Клик по заголовку панели открывает меню."}});
  if (tape)
    out.push_back({1, *tape, {"Лента сделок", "Каждая сделка рынка — в реальном времени.", "Крупные сделки подсвечиваются."}});
  if (main_window) {
    // Both of these stops exist in the main window only; another window's tour has at most its DOM
    // and tape.
    out.push_back({2, kit::main_toolbar_button_rect(window_button),
                   {"Кнопка «Window»", "Добавить панель: график, карту, сделки, журнал.", "Часы, таймер и заметки создаются сразу."}});
    // The strip is the bottom 24 of the window: a height of 800 gives a top of 776. The lower
    // bound of 28 keeps the strip from rising higher in a very low window.
    const float top = std::max(h - 24, 28.0f);
    out.push_back({3, {0, top, w, std::max(h - top, 1.0f)},
                   {"Полоса подключений", "Статус источников и демо-режим — внизу окна.", "Клик по чипу открывает «Подключения»."}});
  }
  return out;
}

std::optional<TourCallout> tour_callout_layout(const Rect& win, const Rect& target) {
  const float x = win.x, y = win.y, w = win.w, h = win.h;
  // The card is 340 x 132 and keeps 8 free on each side, hence 356 and 148.
  if (w < 356 || h < 148) return std::nullopt;
  // The target is cut to the window first, so the highlight, the dimming and the card's place all
  // follow its visible part.
  const float cx = std::max(target.x, x), cy = std::max(target.y, y);
  const float cw = std::min(target.x + target.w, x + w) - cx, ch = std::min(target.y + target.h, y + h) - cy;
  // Written as a negation so that a NaN size is refused along with zero and negative ones.
  if (!(cw > 0) || !(ch > 0)) return std::nullopt;
  const float lo_x = x + 8, hi_x = std::max(x + w - 348, lo_x);
  const float lo_y = y + 8, hi_y = std::max(y + h - 140, lo_y);
  const float dx = std::clamp(cx + 16, lo_x, hi_x), dy = std::clamp(cy, lo_y, hi_y);
  float kx, ky;
  // The card goes below the target if it fits there, then above, to the right or to the left, with
  // a gap of 10. In a 1000 x 800 window the status strip at 776 has no room below (660 < 810), so
  // the card goes above at 776 - 142 = 634 and ends at 766. When no side has room it is pushed
  // back inside the window and may cover the target.
  if (y + h - 140 >= cy + ch + 10) {
    kx = dx, ky = cy + ch + 10;
  } else if (cy - 142 >= lo_y) {
    kx = dx, ky = cy - 142;
  } else if (x + w - 8 >= cx + cw + 350) {
    kx = cx + cw + 10, ky = dy;
  } else if (cx - 350 >= lo_x) {
    kx = cx - 350, ky = dy;
  } else {
    kx = dx, ky = std::clamp(cy + ch + 10, lo_y, hi_y);
  }
  TourCallout t;
  t.highlight = {cx, cy, cw, ch};
  t.card = {kx, ky, 340, 132};
  t.title = t.title_again = {kx + 14, ky + 14, 312, 22};
  t.body_lines = {{kx + 14, ky + 42, 312, 18}, {kx + 14, ky + 60, 312, 18}};
  t.forward = {kx + 230, ky + 94, 96, 24};
  t.back = {kx + 126, ky + 94, 96, 24};
  auto nn = [](float v) { return std::max(v, 0.0f); };
  // The strips above and below span the whole window, and the side ones only the target's height,
  // so no area is dimmed twice.
  t.dim_above = {x, y, w, nn(cy - y)};
  t.dim_below = {x, cy + ch, w, nn(y + h - cy - ch)};
  t.dim_left = {x, cy, nn(cx - x), ch};
  t.dim_right = {cx + cw, cy, nn(x + w - cx - cw), ch};
  return t;
}

std::optional<TourShown> tour_shown(const std::vector<TourStep>& steps, uint64_t step, float w, float h) {
  if (steps.empty()) return std::nullopt;
  // The list is rebuilt from what is visible, so it can be shorter than the stored step expects; a
  // step past the end shows the last stop.
  const size_t i = std::min<size_t>(step, steps.size() - 1);
  auto overlay = tour_callout_layout({0, 0, w, h}, steps[i].target);
  if (!overlay) return std::nullopt;
  return TourShown{*overlay, steps[i], i, steps.size()};
}

}  // namespace korvid::ui::dialogs::first_run

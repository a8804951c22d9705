#include "korvid/ui/dialogs/first_run/a11y.h"

#include <string>

#include "korvid/settings/settings.h"
#include "korvid/ui/kit/ui_handles.h"

namespace korvid::ui::dialogs::first_run {
namespace {

a11y::LRect lrect(const render::Rect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

WizardA11y first_run_a11y_nodes(const WizardState& w, const a11y::LRect& d,
                                const std::vector<settings::ConnectionSettings>& items, std::string_view bridge_failure) {
  WizardA11y out;
  auto l = wizard_layout({d.x, d.y, d.w, d.h}, w.page, w.source, items, bridge_failure);
  if (!l) return out;
  out.buttons.push_back({l->texts.forward, lrect(l->forward), 0});
  if (l->back) out.buttons.push_back({"Назад", lrect(*l->back), 1});
  out.buttons.push_back({"Пропустить", lrect(l->skip), 2});
  if (l->connections) out.buttons.push_back({"Открыть «Подключения»…", lrect(*l->connections), 3});
  if (l->page == 0) {
    for (uint32_t k = 0; k < 3; ++k)
      out.buttons.push_back({std::string(kCards[k].label) + (w.source == k ? " (выбрано)" : ""), lrect(l->cards[k]), 4 + k});
  }
  out.labels.push_back({l->texts.title, lrect(l->title)});
  // What the page says, line by line where it is drawn.
  if (!l->texts.subtitle.empty()) out.labels.push_back({l->texts.subtitle, lrect(l->subtitle)});
  if (l->page == 0)
    for (uint32_t k = 0; k < 3; ++k) out.labels.push_back({std::string(kCards[k].description), lrect(l->cards[k])});
  for (size_t i = 0; i < l->texts.lines.size() && i < l->rows.size(); ++i)
    out.labels.push_back({l->texts.lines[i], lrect(l->rows[i])});
  return out;
}

std::vector<a11y::LabelItem> first_run_tour_a11y_texts(const TourShown& t) {
  const TourCallout& o = t.overlay;
  std::vector<a11y::LabelItem> out;
  out.push_back({std::string(t.step.texts[0]), lrect(o.title)});
  out.push_back({std::to_string(t.index + 1) + " / " + std::to_string(t.count), lrect(o.title_again)});
  for (size_t i = 0; i < 2 && i < o.body_lines.size(); ++i)
    out.push_back({std::string(t.step.texts[i + 1]), lrect(o.body_lines[i])});
  out.push_back({std::string(tour_forward_label(t)), lrect(o.forward)});
  out.push_back({std::string(kTourSkipLabel), lrect(o.back)});
  return out;
}

std::optional<dialogs::common::DialogControls> first_run_dialog_controls(
    UiContext& ui, const FirstRunRoom& room, const std::vector<dialogs::common::ShownDialog>& shown) {
  const WizardState& w = room.wizard;
  if (!w.open()) return std::nullopt;
  const dialogs::common::ShownDialog* s = nullptr;
  for (const auto& d : shown)
    if (d.kind == model::PanelKind::FirstRun && d.panel_id == w.panel) s = &d;
  if (!s) return std::nullopt;
  std::vector<settings::ConnectionSettings> items;
  {
    auto st = ui.shared_handles().settings->read();
    if (!st.poisoned()) items = st->connection.items;
  }
  dialogs::common::DialogControls c{7, "KORVID — Первый запуск", "первый запуск", s->rect, {}, {}};
  auto nodes = first_run_a11y_nodes(w, s->rect, items, first_run_bridge_failure(room, items));
  c.buttons = std::move(nodes.buttons);
  c.labels = std::move(nodes.labels);
  return c;
}

}  // namespace korvid::ui::dialogs::first_run

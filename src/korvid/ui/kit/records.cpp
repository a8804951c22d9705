#include "korvid/ui/kit/records.h"

#include <algorithm>
#include <system_error>

#include "korvid/util/utf8.h"

namespace korvid::ui::kit {

std::string text_lower(std::string_view s) {
  std::string out;
  size_t pos = 0;
  while (pos < s.size()) {
    auto c = utf8::decode(s, pos);
    if (!c) {
      out += s[pos++];
      continue;
    }
    char32_t v = *c;
    if (v >= U'A' && v <= U'Z') v += 32;
    else if (v >= U'А' && v <= U'Я') v += 32;
    else if (v == U'Ё') v = U'ё';
    utf8::append(out, v);
  }
  return out;
}

std::optional<settings::PanelSettings> panel_settings_from_state(const model::PanelState& p) {
  auto kind = model::panel_kind_to_stored(p.kind);
  if (!kind || model::panel_kind_is_dialog(p.kind)) return std::nullopt;
  settings::PanelSettings s;
  s.id = p.id;
  s.kind = *kind;
  if (model::panel_kind_is_market(p.kind)) s.symbol = p.symbol;
  s.tick_group = p.tick_group;
  s.header_hidden = p.header_hidden;
  s.account = p.account;
  s.dom_settings = p.dom_settings;
  s.tape_settings = p.tape_settings;
  s.chart_settings = p.chart_settings;
  s.heatmap_settings = p.heatmap_settings;
  s.bubble_dom_settings = p.bubble_dom_settings;
  s.trading_settings = p.trading_settings;
  return s;
}

std::vector<std::size_t> matching_note_pages(const model::Notebook& notes, std::size_t start, std::string_view search) {
  std::vector<std::size_t> out;
  for (std::size_t i = start; i < notes.pages.size(); ++i) {
    const auto& p = notes.pages[i];
    if (search.empty() || text_lower(p.ticker).find(search) != std::string::npos ||
        text_lower(p.caption).find(search) != std::string::npos || text_lower(p.doc.text).find(search) != std::string::npos)
      out.push_back(i);
  }
  return out;
}

std::vector<std::uint64_t> all_panel_ids(const std::vector<model::WindowState>& windows) {
  std::vector<std::uint64_t> out;
  for (const auto& w : windows)
    for (const auto& [id, p] : w.panels) out.push_back(id);
  return out;
}

std::vector<std::uint64_t> notebook_panel_ids(const std::vector<model::WindowState>& windows) {
  std::vector<std::uint64_t> out;
  for (const auto& w : windows)
    for (const auto& [id, p] : w.panels)
      if (p.notes) out.push_back(id);
  return out;
}

namespace {
std::string_view trimmed(std::string_view s) { return utf8::is_valid(s) ? utf8::trim(s) : s; }
}  // namespace

std::string note_page_title(const model::NotePage& page) {
  if (!trimmed(page.caption).empty()) return std::string(trimmed(page.caption));
  std::string_view text = page.doc.text;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, nl));
    if (!line.empty()) return std::string(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return {};
}

std::vector<render::ContextMenuItem<std::uint8_t>> notes_page_menu(std::string_view title) {
  using Item = render::ContextMenuItem<std::uint8_t>;
  const std::string_view t = trimmed(title);
  return {Item{Item::Heading{t.empty() ? std::string("—") : std::string(t), 0}}, Item{Item::Separator{}},
          Item{Item::Action{"Переименовать", 0}}, Item{Item::Action{"Удалить страницу", 1}}};
}

}  // namespace korvid::ui::kit

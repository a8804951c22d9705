// The page text a notes frame pushes: each visible line's runs, their bytes found from the
// run index, from the first visible line on, with multi-byte text and styled stretches.
#include <gtest/gtest.h>

#include <algorithm>

#include "korvid/ui/panels/notes/draw.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/theme_values.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::notes {
namespace {

float fixed(std::string_view s, const model::NoteStyle&, float px) {
  return static_cast<float>(utf8::char_count(s)) * px * 0.6f;
}

TEST(NotesDraw, VisibleLinesPushTheirRunsWithTheirBytes) {
  const render::UiMetrics m = render::derive_header_style(theme_values(settings::ThemeSettings{}));
  model::Notebook nb = model::notebook_new();
  std::string text;
  for (int p = 0; p < 30; ++p) text += "абв " + std::to_string(p) + " где\n";
  text += "конец";
  model::RichText& doc = nb.pages[0].doc;
  doc = model::rich_text_from_plain(text);
  input::TextEditState ed;
  // Bold over a stretch that crosses paragraphs 11 and 12, in characters.
  const size_t p11 = utf8::char_count(text.substr(0, text.find("абв 11")));
  ed.selecting = true;
  ed.anchor = p11 + 4;
  ed.caret = p11 + 14;
  input::RichEdit bold;
  bold.kind = input::RichEdit::Kind::ToggleBold;
  ASSERT_TRUE(input::rich_text_apply_edit(doc, ed, bold));
  ed.selecting = false;
  ed.scroll_line = 10;

  const NotesBodyGeometry g = notes_body_geometry({0, 0, 600, 400}, 13, m, false);
  const PageLayout layout = rich_text_layout(doc, g.inner_w, g.font, fixed);
  ASSERT_GT(layout.lines.size(), 20u);
  auto ctx = render::text_measure_context_new();
  render::DrawList list;
  list.reset(600, 400);
  notes_panel_render(NotesPanelFrame{nb, g, layout, ed, false, std::nullopt, -1, -1, std::nullopt}, m, list, *ctx);

  // What the page should show from line 10: each line's spans cut from the text by code points.
  std::vector<std::pair<std::string, bool>> want;
  for (size_t li = 10; li < layout.lines.size(); ++li) {
    const LayoutLine& ln = layout.lines[li];
    if (g.origin_y + ln.top - layout.lines[10].top > g.text.y + g.text.h) break;
    for (const auto& sp : model::rich_text_style_spans(doc, ln.start, ln.end)) {
      const size_t a = model::char_to_byte_offset(doc.text, sp.start), b = model::char_to_byte_offset(doc.text, sp.end);
      std::string s = doc.text.substr(a, b - a);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      if (!s.empty()) want.emplace_back(s, sp.style.bold);
    }
  }
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& r : ctx->queues.main)
    if (r.clip && r.clip->x0 == g.text.x) got.emplace_back(r.text, r.bold);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.front().first, "абв 10 где");
  EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const auto& p) { return p.second; }));  // the bold stretch
  EXPECT_GT(std::count_if(got.begin(), got.end(), [](const auto& p) { return !p.second; }), 2);
}

}  // namespace
}  // namespace korvid::ui::panels::notes

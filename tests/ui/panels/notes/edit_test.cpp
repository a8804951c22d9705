// The page editor under a fixed-seed random walk of edits, and the page layout on a measure of
// fixed character widths.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "korvid/ui/input/text_edit.h"
#include "korvid/ui/panels/notes/layout.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::notes {
namespace {

using input::RichEdit;
using input::RichTextEditor;
using input::TextEditCommand;
using K = TextEditCommand::Kind;

class MemClipboard : public input::Clipboard {
 public:
  std::optional<std::string> text;
  bool copy_text(std::string_view t) override {
    text = std::string(t);
    return true;
  }
  std::optional<std::string> read_text() override { return text; }
};

TextEditCommand cmd(K k, std::string text = {}) { return TextEditCommand{k, std::move(text), false, false}; }

void check_invariants(const RichTextEditor& ed) {
  const model::RichText& d = ed.doc;
  std::string joined;
  for (const auto& r : d.runs) joined += r.text;
  ASSERT_EQ(joined, d.text);
  ASSERT_FALSE(d.runs.empty());
  if (d.text.empty()) {
    ASSERT_EQ(d.runs.size(), 1u);
  } else {
    for (const auto& r : d.runs) ASSERT_FALSE(r.text.empty());
  }
  for (size_t i = 1; i < d.runs.size(); ++i) ASSERT_FALSE(d.runs[i].style == d.runs[i - 1].style);
  ASSERT_EQ(d.paras.size(), static_cast<size_t>(std::count(d.text.begin(), d.text.end(), '\n')) + 1);
  ASSERT_TRUE(utf8::is_valid(d.text));
  ASSERT_LE(ed.caret, utf8::char_count(d.text));
  ASSERT_LE(ed.undo.size(), input::kHistoryLimit);
}

TEST(RichTextRandomEdits, InvariantsHoldAfterEveryStep) {
  std::mt19937 rng(20240501);
  RichTextEditor ed;
  MemClipboard clip;
  input::RichClipboard rich;
  const std::vector<std::string> words = {"а", "ё", "Вход", " ", "101.5", "€", "😀", "x", "\n"};
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const int op = static_cast<int>(rng() % 14);
    const size_t n = input::rich_text_length(ed.doc);
    auto pick = [&] { return n == 0 ? size_t{0} : rng() % (n + 1); };
    switch (op) {
      case 0:
      case 1: (void)input::text_edit_key(ed.doc, ed, cmd(K::Insert, words[rng() % words.size()]), &rich, clip); break;
      case 2: (void)input::text_edit_key(ed.doc, ed, cmd(K::Enter), &rich, clip); break;
      case 3: (void)input::text_edit_key(ed.doc, ed, cmd(K::Backspace), &rich, clip); break;
      case 4: (void)input::text_edit_key(ed.doc, ed, cmd(K::Delete), &rich, clip); break;
      case 5:
        ed.caret = pick();
        ed.anchor = pick();
        ed.selecting = true;
        break;
      case 6: (void)input::text_edit_key(ed.doc, ed, cmd(K::Copy), &rich, clip); break;
      case 7: (void)input::text_edit_key(ed.doc, ed, cmd(K::Paste), &rich, clip); break;
      case 8: (void)input::text_edit_key(ed.doc, ed, cmd(K::Cut), &rich, clip); break;
      case 9: {
        RichEdit e;
        e.kind = static_cast<RichEdit::Kind>(rng() % 3);
        (void)input::rich_text_apply_edit(ed.doc, ed, e);
        break;
      }
      case 10: {
        RichEdit e;
        e.kind = rng() % 2 ? RichEdit::Kind::ToggleList : RichEdit::Kind::SetAlign;
        e.list = rng() % 2 ? model::ListKind::Bullet : model::ListKind::Numbered;
        e.align = static_cast<model::ParaAlign>(rng() % 4);
        (void)input::rich_text_apply_edit(ed.doc, ed, e);
        break;
      }
      case 11: {
        // Undo then redo lands on the same document.
        const model::RichText before = ed.doc;
        const bool undone = input::text_edit_key(ed.doc, ed, cmd(K::Undo), &rich, clip);
        check_invariants(ed);
        if (undone) {
          ASSERT_TRUE(input::rich_text_redo(ed.doc, ed));
          ASSERT_EQ(ed.doc, before);
        }
        break;
      }
      case 12: (void)input::text_edit_key(ed.doc, ed, cmd(K::Undo), &rich, clip); break;
      default: input::text_edit_caret_step(ed.doc, ed, rng() % 2 == 0, rng() % 2 == 0); break;
    }
    check_invariants(ed);
  }
}

TEST(RichTextEdits, StylesListsAndLimits) {
  RichTextEditor ed;
  MemClipboard clip;
  ASSERT_TRUE(input::text_edit_key(ed.doc, ed, cmd(K::Insert, "Вход"), nullptr, clip));
  RichEdit bold;
  bold.kind = RichEdit::Kind::ToggleBold;
  EXPECT_FALSE(input::rich_text_apply_edit(ed.doc, ed, bold));  // a bare caret: what is typed next
  ASSERT_TRUE(input::text_edit_key(ed.doc, ed, cmd(K::Insert, " стоп"), nullptr, clip));
  ASSERT_EQ(ed.doc.runs.size(), 2u);
  EXPECT_TRUE(ed.doc.runs[1].style.bold);
  input::text_edit_caret_step(ed.doc, ed, false, false);  // a caret move drops the pending style
  input::text_edit_caret_step(ed.doc, ed, false, true);
  ASSERT_TRUE(input::text_edit_key(ed.doc, ed, cmd(K::Insert, "!"), nullptr, clip));
  EXPECT_TRUE(ed.doc.runs.back().style.bold);  // the style at the caret: after a bold character
  // Selecting all of a bold run and toggling clears it.
  ed.anchor = 4;
  ed.caret = 10;
  ed.selecting = true;
  ASSERT_TRUE(input::rich_text_apply_edit(ed.doc, ed, bold));
  EXPECT_EQ(ed.doc.runs.size(), 1u);
  // The same list twice removes it.
  RichEdit list;
  list.kind = RichEdit::Kind::ToggleList;
  list.list = model::ListKind::Bullet;
  ASSERT_TRUE(input::rich_text_apply_edit(ed.doc, ed, list));
  EXPECT_EQ(ed.doc.paras[0].list, model::ListKind::Bullet);
  ASSERT_TRUE(input::rich_text_apply_edit(ed.doc, ed, list));
  EXPECT_EQ(ed.doc.paras[0].list, model::ListKind::None);
  // The character limit cuts what is typed or pasted.
  RichTextEditor small;
  small.max_chars = 5;
  ASSERT_TRUE(input::text_edit_key(small.doc, small, cmd(K::Insert, "абвгдеж"), nullptr, clip));
  EXPECT_EQ(small.doc.text, "абвгд");
  EXPECT_FALSE(input::text_edit_key(small.doc, small, cmd(K::Insert, "x"), nullptr, clip));
  // Undo keeps at most its bound.
  RichTextEditor many;
  for (int i = 0; i < 300; ++i) (void)input::text_edit_key(many.doc, many, cmd(K::Insert, "a"), nullptr, clip);
  EXPECT_EQ(many.undo.size(), input::kHistoryLimit);
}

NotesMeasure fixed(float w) {
  return [w](std::string_view s, const model::NoteStyle&, float) { return w * static_cast<float>(utf8::char_count(s)); };
}

TEST(PageLayout, WrapsAlignsAndPlacesTheCaret) {
  model::RichText doc = model::rich_text_from_plain("aaaa bbbb cccc\nx\n");
  doc.paras[1].align = model::ParaAlign::Center;
  const PageLayout l = rich_text_layout(doc, 100, 10, fixed(10));
  // "aaaa bbbb " fits 100 px, "cccc" wraps; "x" centred; the empty last paragraph has a line.
  ASSERT_EQ(l.lines.size(), 4u);
  EXPECT_EQ(l.lines[0].start, 0u);
  EXPECT_EQ(l.lines[0].end, 10u);
  EXPECT_EQ(l.lines[1].start, 10u);
  EXPECT_EQ(l.lines[1].end, 14u);
  EXPECT_FLOAT_EQ(l.lines[2].x, 45.0f);
  EXPECT_EQ(l.lines[3].start, l.lines[3].end);
  EXPECT_FLOAT_EQ(l.height, 48.0f);  // four lines of 1.2 × 10
  // A caret at a paragraph's end stays on its last line; at a wrap it starts the next.
  EXPECT_EQ(layout_line_of(l, 14), 1u);
  EXPECT_EQ(layout_line_of(l, 10), 1u);
  EXPECT_EQ(layout_line_of(l, 16), 2u);
  EXPECT_EQ(layout_line_of(l, 17), 3u);
  EXPECT_FLOAT_EQ(layout_caret_x(l, doc, 12, fixed(10)), 20.0f);
  EXPECT_EQ(layout_char_at(l, doc, 24, 20, fixed(10)), 12u);
  EXPECT_EQ(layout_char_at(l, doc, 999, 1, fixed(10)), 9u);  // before the wrapped line's blank
  // A word longer than the line is cut.
  const PageLayout cut = rich_text_layout(model::rich_text_from_plain(std::string(25, 'z')), 100, 10, fixed(10));
  EXPECT_EQ(cut.lines.size(), 3u);
}

// A line is 1.2 times its largest text high, never below the base size (an empty one keeps the
// base whatever its line feed's style); a list paragraph sits 1.8 base sizes in and wraps that
// much narrower; a line over its width by less than 0.01 px stays whole.
TEST(PageLayout, LineHeightsAndListIndentFollowTheBaseSize) {
  auto sized = [](const char* text, size_t from, size_t to, float size) {
    model::RichText doc = model::rich_text_from_plain(text);
    input::TextEditState ed;
    ed.selecting = true;
    ed.anchor = from;
    ed.caret = to;
    input::RichEdit e;
    e.kind = input::RichEdit::Kind::SetSize;
    e.size = size;
    (void)input::rich_text_apply_edit(doc, ed, e);
    return doc;
  };
  struct Case {
    const char* what;
    model::RichText doc;
    std::vector<float> heights;
  } const cases[] = {
      {"an empty page", model::rich_text_from_plain(""), {12}},
      {"a line holding a run at size 2", sized("ab\ncd", 0, 1, 2), {24, 12}},
      {"small text keeps the base", sized("ab\ncd", 0, 5, 0.5f), {12, 12}},
      {"an empty paragraph after a large line feed", sized("ab\n\ncd", 0, 4, 3), {36, 12, 12}},
      {"a size beyond the bounds is held to 4", sized("ab", 0, 2, 9), {48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageLayout l = rich_text_layout(c.doc, 100, 10, fixed(10));
    std::vector<float> got;
    float sum = 0;
    for (const LayoutLine& ln : l.lines) {
      got.push_back(ln.height);
      EXPECT_FLOAT_EQ(ln.top, sum);
      sum += ln.height;
    }
    EXPECT_EQ(got, c.heights);
    EXPECT_FLOAT_EQ(l.height, sum);
  }
  // 10 px a character: a bullet line has 100 − 18 px, so eight characters fit and the ninth wraps.
  model::RichText list = model::rich_text_from_plain("aaaaaaaaa\nbbbbbbbbb");
  list.paras[0].list = model::ListKind::Bullet;
  const PageLayout l = rich_text_layout(list, 100, 10, fixed(10));
  ASSERT_EQ(l.lines.size(), 3u);
  EXPECT_FLOAT_EQ(l.lines[0].x, 18.0f);
  EXPECT_FLOAT_EQ(l.lines[1].x, 18.0f);
  EXPECT_EQ(l.lines[0].end, 8u);
  EXPECT_FLOAT_EQ(l.lines[2].x, 0.0f);
  EXPECT_EQ(l.lines[2].end - l.lines[2].start, 9u) << "the plain paragraph takes the whole width";
  // Within the tolerance a line stays whole; past it the last character wraps.
  for (auto [w, lines] : {std::pair{99.995f, 1u}, {99.98f, 2u}})
    EXPECT_EQ(rich_text_layout(model::rich_text_from_plain("aaaaaaaaaa"), w, 10, fixed(10)).lines.size(), lines) << w;
  // Sizes that are no numbers: width 1 (a character a line), base 13.
  const PageLayout odd = rich_text_layout(model::rich_text_from_plain("ab"), NAN, INFINITY, fixed(10));
  EXPECT_EQ(odd.lines.size(), 2u);
  EXPECT_FLOAT_EQ(odd.font, 13.0f);
  EXPECT_FLOAT_EQ(odd.lines[0].height, 1.2f * 13);
}

TEST(PageLayout, JustifiedLinesSpreadTheirFreeWidthOverTheirSpaces) {
  // 10 px a character on 100 px: "aaaa bb " (80 px, two spaces) wraps before "cc".
  struct Case {
    const char* text;
    model::ParaAlign align;
    std::vector<float> extra;  // per line
  };
  const Case cases[] = {
      {"aaaa bb cc dddd", model::ParaAlign::Justify, {10, 0}},  // the last line stays left
      {"aaaa bb cc dddd", model::ParaAlign::Left, {0, 0}},
      {"zzzzzzzzzzzz", model::ParaAlign::Justify, {0, 0}},  // a cut word has no space to widen
      {"aaaaaaaaa b", model::ParaAlign::Justify, {0, 0}},  // one line fits whole: it is the last
      {"aaaa bbbb cccc dd", model::ParaAlign::Justify, {0, 0}},  // "aaaa bbbb " fills the line: no free width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    model::RichText doc = model::rich_text_from_plain(c.text);
    doc.paras[0].align = c.align;
    const PageLayout l = rich_text_layout(doc, 100, 10, fixed(10));
    std::vector<float> got;
    for (const LayoutLine& ln : l.lines) got.push_back(ln.space_extra);
    EXPECT_EQ(got, c.extra);
    for (const LayoutLine& ln : l.lines) EXPECT_FLOAT_EQ(ln.x, 0.0f);
  }
  // Carets and hits walk the widened spaces.
  model::RichText doc = model::rich_text_from_plain("aaaa bb cc dddd\nee ff");
  doc.paras[0].align = model::ParaAlign::Justify;
  doc.paras[1].align = model::ParaAlign::Justify;
  const PageLayout l = rich_text_layout(doc, 100, 10, fixed(10));
  ASSERT_EQ(l.lines.size(), 3u);
  EXPECT_EQ(l.lines[2].space_extra, 0.0f);  // a paragraph's only line is its last
  EXPECT_FLOAT_EQ(layout_caret_x(l, doc, 5, fixed(10)), 60.0f);  // after "aaaa " and its 10 px
  EXPECT_FLOAT_EQ(layout_caret_x(l, doc, 7, fixed(10)), 80.0f);
  EXPECT_EQ(layout_char_at(l, doc, 64, 1, fixed(10)), 5u);
  EXPECT_EQ(layout_char_at(l, doc, 66, 1, fixed(10)), 6u);
}

TEST(PageLayout, ScrollKeepsTheCaretInView) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line\n";
  input::RichTextEditor ed = input::rich_text_editor_new(model::rich_text_from_plain(text));
  const PageLayout l = rich_text_layout(ed.doc, 100, 10, fixed(5));
  ASSERT_EQ(l.lines.size(), 21u);
  ed.caret = utf8::char_count(text);  // the last, empty line
  rich_text_scroll_to_caret(ed, l, 50);
  EXPECT_EQ(ed.scroll_line, 16u);
  ed.caret = 0;
  rich_text_scroll_to_caret(ed, l, 50);
  EXPECT_EQ(ed.scroll_line, 0u);
  rich_text_scroll_to_caret(ed, l, 0);  // a viewport of height 0 changes nothing
  EXPECT_EQ(ed.scroll_line, 0u);
  const PageLayout small = rich_text_layout(model::rich_text_from_plain("a"), 100, 10, fixed(5));
  ed.scroll_line = 5;
  rich_text_scroll_to_caret(ed, small, 50);
  EXPECT_EQ(ed.scroll_line, 0u);
}

TEST(NotesToolbar, RowsAndGeometry) {
  EXPECT_EQ(notes_toolbar_layout(1000).size(), 1u);
  const auto narrow = notes_toolbar_layout(100);
  size_t total = 0;
  for (const auto& r : narrow) total += r.size();
  EXPECT_EQ(total, 13u);
  EXPECT_GT(narrow.size(), 1u);
  EXPECT_EQ(notes_toolbar_layout(1).size(), 13u);  // one button per row at any width
  render::UiMetrics m{};
  m.font_size_normal = 13;
  m.row_height = 18;
  const NotesBodyGeometry g = notes_body_geometry({0, 0, 600, 800}, 13, m, false);
  EXPECT_EQ(g.placement, NotesPlacement::Plain);
  EXPECT_FLOAT_EQ(g.toolbar.h, 24.0f);
  EXPECT_FLOAT_EQ(g.band.y, 24.0f);
  EXPECT_FLOAT_EQ(g.text.y, 42.0f);
  EXPECT_FLOAT_EQ(g.inner_w, 581.0f);
  EXPECT_FLOAT_EQ(g.line_height, 15.6f);
  EXPECT_EQ(notes_body_geometry({0, 0, 600, 40}, 13, m, false).placement, NotesPlacement::TooSmall);
  EXPECT_EQ(notes_body_geometry({0, 0, 600, 800}, 13, m, true).placement, NotesPlacement::WithNavigator);
}

}  // namespace
}  // namespace korvid::ui::panels::notes

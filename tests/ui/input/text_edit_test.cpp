// Editing commands over a rich-text editor with a fake clipboard: copy, cut and paste with the
// rich fragment, the refusals, selection moves, undo and redo.
#include "korvid/ui/input/text_edit.h"

#include <gtest/gtest.h>

#include "korvid/util/utf8.h"
#include "support/log_capture.h"

namespace korvid::ui::input {
namespace {

using K = TextEditCommand::Kind;

struct FakeClipboard : Clipboard {
  std::optional<std::string> text;
  bool refuse = false;
  std::optional<std::string> read_text() override { return text; }
  bool copy_text(std::string_view t) override {
    if (refuse) return false;
    text = std::string(t);
    return true;
  }
};

RichTextEditor editor(std::string_view text, size_t caret) {
  RichTextEditor ed;
  ed.doc = model::rich_text_from_plain(text);
  ed.caret = caret;
  return ed;
}
TextEditCommand cmd(K k, bool extend = false, bool document = false) { return {k, {}, document, extend}; }

void select(RichTextEditor& ed, size_t a, size_t b) {
  ed.selecting = true;
  ed.anchor = a;
  ed.caret = b;
}

TEST(TextEdit, CopyCutPasteWithTheRichClipboard) {
  FakeClipboard clip;
  RichClipboard rich;
  RichTextEditor ed = editor("привет мир", 0);
  // No selection: nothing copied anywhere.
  EXPECT_FALSE(text_edit_key(ed.doc, ed, cmd(K::Copy), &rich, clip));
  EXPECT_FALSE(clip.text);
  EXPECT_FALSE(rich);

  select(ed, 0, 6);
  ed.doc.runs.front().style.bold = true;  // the whole text bold: the fragment carries it
  EXPECT_FALSE(text_edit_key(ed.doc, ed, cmd(K::Copy), &rich, clip));
  EXPECT_EQ(clip.text, "привет");
  ASSERT_TRUE(rich);

  RichTextEditor other = editor("x", 1);
  EXPECT_TRUE(text_edit_key(other.doc, other, cmd(K::Paste), &rich, clip));
  EXPECT_EQ(other.doc.text, "xпривет");
  EXPECT_TRUE(model::rich_text_style_at(other.doc, 3).bold);  // styles came back
  // Another program changed the clipboard: its plain text, unstyled.
  clip.text = "пока";
  RichTextEditor plain = editor("", 0);
  EXPECT_TRUE(text_edit_key(plain.doc, plain, cmd(K::Paste), &rich, clip));
  EXPECT_EQ(plain.doc.text, "пока");
  EXPECT_FALSE(model::rich_text_style_at(plain.doc, 1).bold);

  select(ed, 6, 10);
  EXPECT_TRUE(text_edit_key(ed.doc, ed, cmd(K::Cut), &rich, clip));
  EXPECT_EQ(ed.doc.text, "привет");
  EXPECT_EQ(clip.text, " мир");
  // Undo brings the cut text back; Ctrl+Shift+Z and Ctrl+Y both redo.
  EXPECT_TRUE(text_edit_key(ed.doc, ed, cmd(K::Undo), &rich, clip));
  EXPECT_EQ(ed.doc.text, "привет мир");
  EXPECT_TRUE(text_edit_key(ed.doc, ed, cmd(K::Redo), &rich, clip));
  EXPECT_EQ(ed.doc.text, "привет");
}

TEST(TextEdit, ARefusedCutKeepsTheText) {
  korvid::testing::LogCapture logs;
  FakeClipboard clip;
  clip.refuse = true;
  RichTextEditor ed = editor("abc", 0);
  select(ed, 0, 3);
  EXPECT_FALSE(text_edit_key(ed.doc, ed, cmd(K::Cut), nullptr, clip));
  EXPECT_EQ(ed.doc.text, "abc");
  EXPECT_TRUE(logs.contains("clipboard: cut refused"));
  EXPECT_FALSE(text_edit_key(ed.doc, ed, cmd(K::Copy), nullptr, clip));
  EXPECT_TRUE(logs.contains("clipboard: copy refused"));
  // An empty clipboard pastes nothing.
  clip.text.reset();
  EXPECT_FALSE(text_edit_key(ed.doc, ed, cmd(K::Paste), nullptr, clip));
  EXPECT_EQ(ed.doc.text, "abc");
}

// Every paste and every whole-text set is cleaned first: carriage returns go, a line feed stays
// in a page and is a space in a one-line editor, tabs and control characters go (C1 included),
// everything else passes; the limit is counted on what is left.
TEST(TextEdit, PastesAndWholeTextsAreCleanedForTheirEditor) {
  struct Case {
    std::string_view in;
    bool multiline;
    std::string_view want;
  };
  for (const Case& c : {Case{"a\r\nb\r\n", true, "a\nb\n"}, Case{"a\r\nb", false, "a b"}, Case{"a\rb", true, "ab"},
                        Case{"\tx\x01\x1f\x7fy", true, "xy"}, Case{"\xc2\x85\xc2\x9fz\xc2\xa0", true, "z\xc2\xa0"},
                        Case{"уровень\nстоп", false, "уровень стоп"}, Case{"", true, ""}}) {
    TextEditState st;
    st.multiline = c.multiline;
    EXPECT_EQ(rich_text_normalize_input(st, c.in), c.want) << c.in;
    // The paste a user makes with Ctrl+V: what lands in the page is the cleaned text.
    FakeClipboard clip;
    clip.text = std::string(c.in);
    RichTextEditor ed = editor("", 0);
    ed.multiline = c.multiline;
    (void)text_edit_key(ed.doc, ed, cmd(K::Paste), nullptr, clip);
    EXPECT_EQ(ed.doc.text, c.want) << c.in;
  }
  // Five characters of room take "a\r\nb\r\nc" whole: it is five once cleaned.
  RichTextEditor small = editor("", 0);
  small.max_chars = 5;
  EXPECT_TRUE(rich_text_paste_text(small.doc, small, "a\r\nb\r\nc"));
  EXPECT_EQ(small.doc.text, "a\nb\nc");
  // A whole-text set: cleaned, cut to the limit, caret and histories reset.
  RichTextEditor one = editor("old", 3);
  one.multiline = false;
  one.max_chars = 4;
  one.undo.push_back({one.doc, 1});
  rich_text_set_text(one, "x\r\ny\tzw");
  EXPECT_EQ(one.doc.text, "x yz");
  EXPECT_EQ(one.caret, 0u);
  EXPECT_TRUE(one.undo.empty());
}

TEST(TextEdit, CaretMovesAndSelection) {
  FakeClipboard clip;
  struct Case {
    const char* name;
    size_t caret;
    TextEditCommand c;
    size_t want_caret;
    std::pair<size_t, size_t> want_sel;
  } cases[] = {
      {"left at 0 drops the selection", 0, cmd(K::Left), 0, {0, 0}},
      {"shift+right extends", 2, cmd(K::Right, true), 3, {2, 3}},
      {"right stops at the end", 7, cmd(K::Right), 7, {7, 7}},
      {"home of the second line", 5, cmd(K::Home), 4, {4, 4}},
      {"end of the first line", 1, cmd(K::End), 3, {3, 3}},
      {"ctrl+end, shift", 1, cmd(K::End, true, true), 7, {1, 7}},
      {"ctrl+home", 5, cmd(K::Home, false, true), 0, {0, 0}},
      {"up without a layout", 5, cmd(K::Up), 5, {5, 5}},
  };
  for (const Case& c : cases) {
    RichTextEditor ed = editor("abc\ndef", c.caret);
    const uint64_t marks = ed.marks_reset;
    EXPECT_FALSE(text_edit_key(ed.doc, ed, c.c, nullptr, clip)) << c.name;
    EXPECT_EQ(ed.caret, c.want_caret) << c.name;
    if (c.c.kind != K::Up) {
      EXPECT_GT(ed.marks_reset, marks) << c.name;
      EXPECT_EQ(rich_text_selection(ed.doc, ed).first, std::min(c.want_sel.first, c.want_sel.second)) << c.name;
    }
  }
  RichTextEditor ed = editor("abc", 1);
  text_edit_key(ed.doc, ed, cmd(K::SelectAll), nullptr, clip);
  EXPECT_EQ(rich_text_selection(ed.doc, ed), (std::pair<size_t, size_t>{0, 3}));
  TextEditCommand typed{K::Insert, "ж\x01", false, false};
  EXPECT_TRUE(text_edit_key(ed.doc, ed, typed, nullptr, clip));  // replaces the selection
  EXPECT_EQ(ed.doc.text, "ж\x01");
}

TEST(Clipboard, BrokenUtf8BecomesReplacement) {
  EXPECT_EQ(utf8::repaired("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8::repaired("ок"), "ок");
}

}  // namespace
}  // namespace korvid::ui::input

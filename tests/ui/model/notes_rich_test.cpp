/*
 * Exercises the rich text document behind notes: one string, styled runs that cut the same string
 * into pieces, and one attribute record per paragraph. Inserting, deleting, slicing and splitting
 * must keep the three in agreement, which expect_sound checks after most edits. Positions count
 * characters, not bytes, and out-of-range ones are clamped.
 */
#include "korvid/ui/model/notes_rich.h"

#include <gtest/gtest.h>

#include "korvid/util/utf8.h"

#include <algorithm>
#include <limits>

namespace korvid::ui::model {
namespace {

// This style and the red one differ from the default and from each other, so their runs cannot
// merge with neighbours of another style.
NoteStyle bold() {
  NoteStyle s;
  s.bold = true;
  return s;
}
NoteStyle red() {
  NoteStyle s;
  s.color = Rgba8{255, 0, 0, 255};
  return s;
}

// Checks the invariants every normalised document keeps.
void expect_sound(const RichText& d) {
  // The text is held twice, whole and in runs, so an edit has to change both copies alike.
  std::string joined;
  for (const RichRun& r : d.runs) joined += r.text;
  EXPECT_EQ(joined, d.text);
  ASSERT_FALSE(d.runs.empty());
  // An empty document still has one empty, unstyled run, so runs is never empty.
  if (d.text.empty()) {
    EXPECT_EQ(d.runs.size(), 1u);
    EXPECT_EQ(d.runs[0].style, NoteStyle{});
  }
  for (size_t i = 0; i < d.runs.size(); ++i) {
    if (!d.text.empty()) {
      EXPECT_FALSE(d.runs[i].text.empty());
    }
    // Equal neighbours must be merged, or documents that look the same would compare unequal.
    if (i) {
      EXPECT_FALSE(d.runs[i].style == d.runs[i - 1].style);
    }
  }
  // Each line feed starts a paragraph, so "a\nb\n" has three, the last one empty.
  EXPECT_EQ(d.paras.size(), static_cast<size_t>(std::count(d.text.begin(), d.text.end(), '\n')) + 1);
}

TEST(RichText, NewAndPlain) {
  const RichText d = rich_text_new();
  expect_sound(d);
  for (size_t p : {0u, 3u, 100u}) EXPECT_EQ(rich_text_style_at(d, p), NoteStyle{});
  const RichText p = rich_text_from_plain("a\nb\n");
  expect_sound(p);
  EXPECT_EQ(p.paras.size(), 3u);
  EXPECT_EQ(rich_text_from_plain(""), rich_text_new());
  NoteStyle nan;
  nan.size = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(nan == nan);
}

TEST(RichText, InsertSplitsOrMerges) {
  RichText d = rich_text_from_plain("ab");
  rich_text_insert(d, 1, "x", NoteStyle{});
  expect_sound(d);
  EXPECT_EQ(d.runs.size(), 1u);
  EXPECT_EQ(d.text, "axb");
  // Bold text cannot join the plain run, so "axb" is cut into "a", "Ж" and "xb".
  rich_text_insert(d, 1, "Ж", bold());
  expect_sound(d);
  ASSERT_EQ(d.runs.size(), 3u);
  EXPECT_EQ(d.runs[1].text, "Ж");
  EXPECT_EQ(d.text, "aЖxb");
  // Clamped past the end; an empty text changes nothing.
  rich_text_insert(d, 1000, "z", bold());
  EXPECT_EQ(d.text, "aЖxbz");
  const RichText before = d;
  rich_text_insert(d, 2, "", red());
  EXPECT_EQ(d, before);
}

TEST(RichText, ParagraphAttributesFollowTheirParagraphs) {
  RichText d = rich_text_from_plain("one\ntwo\nthree");
  d.paras[1] = {ListKind::Bullet, ParaAlign::Center};
  d.paras[2] = {ListKind::Numbered, ParaAlign::Right};
  // Position 5 lies after the "t" of "two". The insertion makes "tx", "y" and "wo", which all
  // inherit the bullet, and "three" moves from index 2 to 4 with its own attributes.
  rich_text_insert(d, 5, "x\ny\n", NoteStyle{});  // inside "two"
  expect_sound(d);
  ASSERT_EQ(d.paras.size(), 5u);
  for (size_t i : {1u, 2u, 3u}) EXPECT_EQ(d.paras[i], (ParaAttrs{ListKind::Bullet, ParaAlign::Center})) << i;
  EXPECT_EQ(d.paras[4], (ParaAttrs{ListKind::Numbered, ParaAlign::Right}));

  RichText e = rich_text_from_plain("num\nleft");
  e.paras[0] = {ListKind::Numbered, ParaAlign::Left};
  // Removes "m\nle". The joined paragraph keeps the attributes of the first one.
  rich_text_delete(e, 2, 6);  // from "num" into "left"
  expect_sound(e);
  EXPECT_EQ(e.text, "nuft");
  ASSERT_EQ(e.paras.size(), 1u);
  EXPECT_EQ(e.paras[0].list, ListKind::Numbered);
}

TEST(RichText, DeleteClampsAndEmpties) {
  RichText d = rich_text_from_plain("0123456789");
  rich_text_insert(d, 3, "B", bold());
  rich_text_delete(d, 5, 1000);
  expect_sound(d);
  EXPECT_EQ(d.text, "012B3");
  const RichText before = d;
  // Empty and reversed ranges change nothing.
  rich_text_delete(d, 3, 3);
  rich_text_delete(d, 4, 2);
  EXPECT_EQ(d, before);
  rich_text_delete(d, 0, 100);
  EXPECT_EQ(d, rich_text_new());
}

TEST(RichText, SplitAt) {
  RichText d = rich_text_from_plain("abc");
  // The result is the index of the run that starts at the position. Splitting at 0 leaves an empty
  // run in front, so the document needs normalize before it is sound again; splitting at the end
  // gives runs.size().
  EXPECT_EQ(rich_text_split_at(d, 0), 1u);
  EXPECT_EQ(d.runs.size(), 2u);
  EXPECT_TRUE(d.runs[0].text.empty());
  rich_text_normalize(d);
  EXPECT_EQ(rich_text_split_at(d, 3), d.runs.size());
  EXPECT_EQ(rich_text_split_at(d, 2), 1u);
  EXPECT_EQ(d.runs[0].text, "ab");
  EXPECT_EQ(d.runs[1].text, "c");
}

TEST(RichText, SliceAndFragment) {
  RichText d = rich_text_from_plain("ab\ncd");
  d.paras[0].list = ListKind::Bullet;
  rich_text_insert(d, 1, "R", red());
  const RichText s = rich_text_slice(d, 0, 4);
  expect_sound(s);
  EXPECT_EQ(s.text, "aRb\n");
  // A slice keeps character styles but drops paragraph attributes, here the bullet.
  for (const ParaAttrs& p : s.paras) EXPECT_EQ(p, ParaAttrs{});
  EXPECT_EQ(rich_text_slice(d, 3, 1), rich_text_new());

  RichText frag = rich_text_new();
  frag.runs = {{"x", bold()}, {"yz", red()}, {"w", NoteStyle{}}};
  rich_text_normalize(frag);
  RichText t = rich_text_from_plain("--");
  // Returns the position after the inserted text: 1 plus 4 characters.
  EXPECT_EQ(rich_text_insert_fragment(t, 1, frag), 5u);
  expect_sound(t);
  EXPECT_EQ(t.text, "-xyzw-");
  // Inside a paragraph the style comes from the character before the position: "x" for 2, "z" for
  // 4.
  EXPECT_EQ(rich_text_style_at(t, 2), bold());
  EXPECT_EQ(rich_text_style_at(t, 4), red());
}

TEST(RichText, StyleAtAroundLineFeeds) {
  RichText d = rich_text_new();
  rich_text_insert(d, 0, "a", NoteStyle{});
  rich_text_insert(d, 1, "\n", red());
  rich_text_insert(d, 2, "b", bold());
  rich_text_insert(d, 3, "\n", red());
  expect_sound(d);  // "a" "\n"(red) "b"(bold) "\n"(red)
  EXPECT_EQ(rich_text_style_at(d, 0), NoteStyle{});
  EXPECT_EQ(rich_text_style_at(d, 2), bold());  // paragraph with text: its first character
  EXPECT_EQ(rich_text_style_at(d, 4), red());   // empty last paragraph: the line feed
  EXPECT_EQ(rich_text_style_at(d, 3), bold());
  // Spans are cut to the range, so "a" at position 0 is left out.
  const auto spans = rich_text_style_spans(d, 1, 3);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0], (StyleSpan{1, 2, red()}));
  EXPECT_EQ(spans[1], (StyleSpan{2, 3, bold()}));
}

TEST(RichText, FamilyNames) {
  // Case and surrounding spaces are ignored, but the name must match whole: "mono" is known,
  // "monospace" is not.
  struct Case {
    const char* name;
    std::optional<FontFamilyKind> want;
  } cases[] = {{" Ubuntu ", FontFamilyKind::Proportional},
               {"HACK", FontFamilyKind::Mono},
               {"mono", FontFamilyKind::Mono},
               {"prop", FontFamilyKind::Proportional},
               {"monospace", std::nullopt},
               {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(font_family_kind_parse(c.name), c.want) << c.name;
}

TEST(RichText, PositionsCountCharacters) {
  EXPECT_EQ(utf8::char_count("жёлтый"), 6u);
  // Both letters take two bytes; an index past the end gives the byte length, 4.
  EXPECT_EQ(char_to_byte_offset("жё", 1), 2u);
  EXPECT_EQ(char_to_byte_offset("жё", 9), 4u);
}

}  // namespace
}  // namespace korvid::ui::model

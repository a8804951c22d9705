// The quick notebook reader against the TOML one: what the writer writes both read alike, every
// other file is left to the TOML reader, whose pages and error texts the open keeps.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "korvid/ui/panels/notes/book.h"

namespace korvid::ui::panels::notes {
namespace {

using model::Notebook;
using model::NotePage;
using model::NoteStyle;
using model::RichRun;
using model::RichText;

// Fills in the runs alone and relies on rich_text_normalize to bring the rest of the document into
// line with them. Callers index doc.paras straight afterwards, so the normalize step has to come
// before the page is returned.
NotePage page_of_runs(uint64_t id, std::vector<RichRun> runs) {
  NotePage p;
  p.id = id;
  RichText doc;
  doc.runs = std::move(runs);
  model::rich_text_normalize(doc);
  p.doc = std::move(doc);
  return p;
}

NotePage plain_page(uint64_t id, std::string text) { return page_of_runs(id, {RichRun{std::move(text), {}}}); }

// The pages replace those of the new notebook, but next_id stays as notebook_new set it and may
// not fit the ids given here. For that reason the tests compare one reader's notebook with
// another's, or page fields with page fields, and not a whole read notebook with this one.
Notebook book_of(std::vector<NotePage> pages) {
  Notebook nb = model::notebook_new();
  nb.pages = std::move(pages);
  return nb;
}

// Every control character, as the writer escapes them.
std::string controls() {
  std::string s;
  // The line feed is left out because it separates paragraphs; cases that want one add it
  // themselves.
  for (char c = 1; c < 0x20; ++c)
    if (c != '\n') s += c;
  s += '\x7f';
  // The length is given explicitly because appending "\0" as a C string would add nothing.
  s += std::string("\0", 1);
  return s;
}

// The notebook is not const: the test fills in missing captions, tickers and dates before writing
// it.
struct WrittenCase {
  const char* name;
  Notebook nb;
};

std::vector<WrittenCase> written_cases() {
  NoteStyle bold;
  bold.bold = true;
  NoteStyle every;
  every.family = model::FontFamilyKind::Proportional;
  every.size = 1.25f;
  every.bold = every.italic = every.underline = true;
  every.color = model::Rgba8{0xC0, 0x10, 0x20, 0x80};
  every.highlight = model::Rgba8{0, 0xff, 0, 0xff};
  NoteStyle small;
  small.size = 0.6f;
  NoteStyle no_size;  // a NaN size writes an empty style table
  no_size.size = std::numeric_limits<float>::quiet_NaN();
  NoteStyle huge;
  // The largest finite float, so the written number has to stay in range and come back as the same
  // value in both readers.
  huge.size = 3.4028235e38f;

  NotePage styled = page_of_runs(3, {{"Вход ", {}}, {"жирный", bold}, {"\nцентр\n", every}, {"пункт\nконец", small}});
  // The runs join into four lines, so paras 0 to 3 exist. Paragraph 0 keeps its defaults, which
  // puts a plain paragraph ahead of those with attributes.
  styled.doc.paras[1].align = model::ParaAlign::Center;
  styled.doc.paras[2].list = model::ListKind::Bullet;
  styled.doc.paras[3].align = model::ParaAlign::Justify;
  styled.doc.paras[3].list = model::ListKind::Numbered;
  styled.ticker = "SBER";
  styled.caption = "План \"на\" день";
  styled.date = model::NoteDate{2024, 5, 1};

  NotePage paras_only = plain_page(4, "a\nb\nc");
  paras_only.doc.paras[2].align = model::ParaAlign::Right;

  NotePage odd_ids_a = plain_page(0, "renumbered");
  // TOML integers are signed 64-bit, so this is the largest id a file can carry. The next number
  // up is among the files the quick reader declines.
  NotePage odd_ids_b = plain_page(uint64_t{INT64_MAX}, "largest");

  return {
      {"empty notebook", book_of({})},
      {"one blank page", model::notebook_new()},
      {"styled page", book_of({styled, plain_page(9, "x")})},
      {"paragraph attributes alone", book_of({paras_only})},
      {"Cyrillic, four-byte and C1 characters",
       book_of({plain_page(1, "Привет 😀 \u0085 \u00a0 \ufeff ∑"), plain_page(2, "ёЁ\nЙй")})},
      {"quotes, backslashes and lines like TOML",
       book_of({plain_page(1, "\"\"\" \\\" \\ '\n[[page]]\nid = 5\n# not a comment\n\"\"\""),
                plain_page(2, "\\\\\"\"\"\"")})},
      {"control characters", book_of({plain_page(1, controls()), plain_page(2, controls() + "\n" + controls())})},
      {"line feeds at the edges", book_of({plain_page(1, "\n"), plain_page(2, "\n\nx\n\n"), plain_page(3, "")})},
      {"empty and odd styles",
       book_of({page_of_runs(1, {{"a", no_size}, {"b", huge}, {"c", every}}), page_of_runs(2, {{"", bold}})})},
      {"ids 0 and the largest", book_of({odd_ids_a, odd_ids_b})},
  };
}

// The two readers are compared with each other and not with the notebook that was written, since
// some cases do not come back as they were: a NaN size leaves an empty style table, for one. The
// ASSERTs keep the dereferences below from running on a failed read.
void expect_same_read(const std::string& text) {
  auto quick = notebook_parse_written(text);
  auto toml = notebook_parse_toml(text);
  ASSERT_TRUE(quick) << text;
  ASSERT_TRUE(toml) << toml.error().message << "\n" << text;
  EXPECT_EQ(*quick, *toml) << text;
}

TEST(NotebookQuickRead, WriterOutputReadsAsTheTomlReaderReadsIt) {
  for (WrittenCase& c : written_cases()) {
    SCOPED_TRACE(c.name);
    // Captions, tickers and dates on every page, so every key of a page is in the file.
    for (size_t i = 0; i < c.nb.pages.size(); ++i) {
      if (!c.nb.pages[i].caption.empty()) continue;
      // Pages without a caption alternate. Odd ones get a caption whose tab and quote need
      // escaping, a ticker and a date; even ones keep empty strings and no date, so both forms get
      // written.
      c.nb.pages[i].caption = i % 2 ? "Страница \t\"" : "";
      c.nb.pages[i].ticker = i % 2 ? "BTCUSDT" : "";
      if (i % 2) c.nb.pages[i].date = model::NoteDate{2023, 12, 31};
    }
    const std::string text = notebook_format(c.nb);
    expect_same_read(text);
    // The path used for opening a file must give the same notebook as the quick reader it may go
    // through.
    auto opened = notebook_parse_file(text);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, *notebook_parse_written(text));
  }
}

TEST(NotebookQuickRead, HeaderAloneAndEscapesTheWriterCouldWrite) {
  const std::string h = std::string(kNotebookHeader) + "\n";
  // The first text is a file with no pages at all. In the last one the body ends in four quotes:
  // the first is escaped and belongs to the text, and the other three close the string.
  for (const std::string& text : {h, h + "\n[[page]]\nid = 1\nticker = \"\"\ncaption = \"\"\nbody = \"\\u00e9\\U0001F600\\b\\f\"\n",
                                  h + "[[page]]\nid = 2\nticker = \"\"\ncaption = \"\"\nbody = \"\"\"\n\\n\\u0000\\\"\"\"\"\n"}) {
    SCOPED_TRACE(text);
    expect_same_read(text);
  }
}

// A writer's file edited by hand: the quick reader declines, and the open reads what TOML reads,
// pages or error alike.
TEST(NotebookQuickRead, AnyOtherFileIsLeftToTheTomlReader) {
  const std::string h = std::string(kNotebookHeader) + "\n";
  const std::string keys = "ticker = \"T\"\ncaption = \"C\"\nbody = \"ab\"\n";
  const std::string page = "\n[[page]]\nid = 5\n" + keys;
  // Ends inside the style table, so a case appends just the style line it is about. The run's text
  // repeats the body in keys.
  const std::string run = "\n[[page.run]]\ntext = \"ab\"\n[page.run.style]\n";
  // One page of the writer's keys, each value as given.
  auto one = [&](std::string_view id, std::string_view ticker, std::string_view body) {
    // Values go in raw, with their own quotes, so a case can pass a broken string or, as "a key
    // twice" does, smuggle in a second line.
    return h + "\n[[page]]\nid = " + std::string(id) + "\nticker = " + std::string(ticker) + "\ncaption = \"C\"\nbody = " +
           std::string(body) + "\n";
  };
  struct Case {
    const char* name;
    std::string text;
    // Whether the TOML reader accepts the text. The quick reader has to decline in both cases.
    bool ok;
  } cases[] = {
      // Valid TOML the writer never writes.
      {"no header", page, true},
      {"a comment line", h + "# mine\n" + page, true},
      {"a comment after a value", h + "\n[[page]]\nid = 5 # five\n" + keys, true},
      {"CRLF line ends", h + "\r\n[[page]]\r\nid = 5\r\n", true},
      {"other key order", h + "\n[[page]]\nticker = \"T\"\nid = 5\ncaption = \"C\"\nbody = \"ab\"\n", true},
      {"a key left out", h + "\n[[page]]\nid = 5\nbody = \"ab\"\n", true},
      {"an unknown key", h + page + "mood = \"good\"\n", true},
      {"spaces around =", h + "\n[[page]]\nid=5\n" + keys, true},
      {"a trailing space", h + "\n[[page]]\nid = 5 \n" + keys, true},
      {"literal string", one("5", "'T'", "\"ab\""), true},
      {"multi-line on one line", one("5", "\"T\"", "\"\"\"ab\"\"\""), true},
      {"multi-line literal", one("5", "\"T\"", "'''\nab'''"), true},
      {"line-ending backslash", one("5", "\"T\"", "\"\"\"\na\\\n  b\"\"\""), true},
      {"quotes before the close", one("5", "\"T\"", "\"\"\"\nab\"\"\"\"\""), true},
      {"raw tab in a string", one("5", "\"\tT\"", "\"ab\""), true},
      {"dotted key", h + page + "\n[[page.run]]\ntext = \"ab\"\nstyle.bold = true\n", true},
      {"inline style", h + page + "\n[[page.run]]\ntext = \"ab\"\nstyle = {bold = true}\n", true},
      {"integer size", h + page + run + "size = 2\n", true},
      {"size with +", h + page + run + "size = +1.5\n", true},
      {"size 1_5.0", h + page + run + "size = 1_5.0\n", true},
      {"id with +", h + "\n[[page]]\nid = +5\n" + keys, true},
      {"hex id", h + "\n[[page]]\nid = 0x10\n" + keys, true},
      {"id 1_000", h + "\n[[page]]\nid = 1_000\n" + keys, true},
      {"id past 63 bits", h + "\n[[page]]\nid = 9223372036854775808\n" + keys, true},
      {"bold as written elsewhere", h + page + run + "italic = true\nbold = true\n", true},
      {"paragraph before a run", h + page + "\n[[page.para]]\n\n[[page.run]]\ntext = \"ab\"\n", true},
      {"no final line feed", h + "\n[[page]]\nid = 5\nticker = \"T\"\ncaption = \"C\"\nbody = \"ab\"", true},
      {"an empty page table", h + "\n[[page]]\n", true},
      {"empty array then a page", h + "page = []\n" + page, false},
      {"upper-case header", "# ZELK notebook v1\n" + page, true},
      // Broken files: the TOML reader's error texts.
      {"bad UTF-8 in a string", one("5", "\"\xff\"", "\"ab\""), false},
      {"bad UTF-8 in a multi-line string", one("5", "\"T\"", "\"\"\"\na\xc3\"\"\""), false},
      {"surrogate escape", one("5", "\"\\uD800\"", "\"ab\""), false},
      {"escape past U+10FFFF", one("5", "\"\\U00110000\"", "\"ab\""), false},
      {"short escape", one("5", "\"\\u00\"", "\"ab\""), false},
      {"escape \\e", one("5", "\"\\e\"", "\"ab\""), false},
      {"unclosed string", one("5", "\"T", "\"ab\""), false},
      {"unclosed multi-line string", one("5", "\"T\"", "\"\"\"\nab"), false},
      {"raw control character", one("5", "\"\x01\"", "\"ab\""), false},
      {"a key twice", one("5", "\"T\"\nticker = \"T\"", "\"ab\""), false},
      {"leading zero", h + "\n[[page]]\nid = 05\n" + keys, false},
      {"bold misspelt", h + page + run + "bold = tru\n", false},
      {"size 1.", h + page + run + "size = 1.\n", false},
      {"id too large for TOML", h + "\n[[page]]\nid = 99999999999999999999x\n" + keys, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(notebook_parse_written(c.text)) << c.text;
    auto toml = notebook_parse_toml(c.text);
    auto opened = notebook_parse_file(c.text);
    // The outcome is settled first because the branches below read either the value or the error,
    // and each exists in just one of the two outcomes.
    ASSERT_EQ(toml.ok(), c.ok) << (toml ? "" : toml.error().message);
    ASSERT_EQ(opened.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*opened, *toml);
    } else {
      EXPECT_EQ(opened.error().message, toml.error().message);
      EXPECT_EQ(opened.error().kind, ErrorKind::Invalid);
      // The message has to keep its position in the file, so that someone who edited it by hand
      // can find the spot.
      EXPECT_NE(opened.error().message.find(" at line "), std::string::npos) << opened.error().message;
    }
  }
}

// ---- random notebooks ----

std::string random_text(std::mt19937& g, size_t max_chars) {
  // Pieces are added whole, so a multi-byte character is never split and the text stays valid
  // UTF-8. Some only look like syntax: "\\n" is a backslash and an n, and must come back as those
  // two characters, not as a line feed.
  static const char* pieces[] = {"a", "Z", " ", "\n", "\t", "\"", "\\", "'", "#", "=", "[", "]", "{", "ж", "Ё",
                                 "😀", "\u0085", "\x01", "\x7f", "\"\"\"", "\\n", "\\u0041", "\r", "1.5", "true"};
  std::string s;
  // Counts pieces, not characters, and may be 0. A limit of 12 can give a longer text, as one
  // piece may hold six characters.
  const size_t n = g() % (max_chars + 1);
  for (size_t i = 0; i < n; ++i) s += pieces[g() % std::size(pieces)];
  return s;
}

NoteStyle random_style(std::mt19937& g) {
  static const float sizes[] = {1.0f, 0.5f, 0.75f, 1.1f, 1.25f, 1.5f, 2.0f, 3.3333333f, 4.0f};
  NoteStyle s;
  // About half the runs keep the default style, so styled and plain runs end up next to each
  // other.
  if (g() % 2) return s;
  s.family = g() % 2 ? model::FontFamilyKind::Proportional : model::FontFamilyKind::Mono;
  s.size = sizes[g() % std::size(sizes)];
  s.bold = g() % 2;
  s.italic = g() % 3 == 0;
  s.underline = g() % 4 == 0;
  // Each cast keeps the low 8 bits of a draw. Inside braces the draws happen from left to right,
  // so a seed gives the same colour with every compiler; arguments in an ordinary call would have
  // no fixed order.
  auto colour = [&] { return model::Rgba8{uint8_t(g()), uint8_t(g()), uint8_t(g()), uint8_t(g())}; };
  if (g() % 3 == 0) s.color = colour();
  if (g() % 4 == 0) s.highlight = colour();
  return s;
}

NotePage random_page(std::mt19937& g, uint64_t id) {
  std::vector<RichRun> runs(g() % 6);
  // Braces again fix the order: the text is drawn before the style.
  for (RichRun& r : runs) r = RichRun{random_text(g, 12), random_style(g)};
  NotePage p = page_of_runs(id, std::move(runs));
  for (model::ParaAttrs& a : p.doc.paras) {
    // Two paragraphs in three keep their defaults, which leaves gaps between those that have
    // attributes to write.
    if (g() % 3) continue;
    // The divisors must not exceed the number of values in each enum, or the cast would make one
    // that has no name.
    a.align = static_cast<model::ParaAlign>(g() % 4);
    a.list = static_cast<model::ListKind>(g() % 3);
  }
  p.ticker = random_text(g, 3);
  p.caption = random_text(g, 6);
  // Days stop at 28 so that the date exists in every month, February included. Years run from 2000
  // to 2039.
  if (g() % 2) p.date = model::NoteDate{2000 + int(g() % 40), uint8_t(1 + g() % 12), uint8_t(1 + g() % 28)};
  return p;
}

TEST(NotebookQuickRead, RandomNotebooksReadBackWhole) {
  // The seed is fixed, so a failing round comes up again on the next run.
  std::mt19937 g(20261219);
  for (int round = 0; round < 300; ++round) {
    std::vector<NotePage> pages(g() % 5);
    // Adds 0, 10 or 20 to the position, counted from 1. With at most four pages the last digits
    // differ, so ids cannot clash, yet they have gaps and may fall out of order, as in 21, 2, 13.
    for (size_t i = 0; i < pages.size(); ++i) pages[i] = random_page(g, i + 1 + g() % 3 * 10);
    const Notebook nb = book_of(pages);
    const std::string text = notebook_format(nb);
    SCOPED_TRACE(text);
    auto quick = notebook_parse_written(text);
    ASSERT_TRUE(quick);
    auto toml = notebook_parse_toml(text);
    ASSERT_TRUE(toml) << toml.error().message;
    EXPECT_EQ(*quick, *toml);
    // A notebook written with no pages reads back with one, so the loop below goes by the source
    // pages.
    ASSERT_EQ(quick->pages.size(), std::max<size_t>(pages.size(), 1));
    for (size_t i = 0; i < pages.size(); ++i) {
      // Here the result is held against the source pages, which also catches something the writer
      // lost and both readers therefore agree on.
      EXPECT_EQ(quick->pages[i].doc, pages[i].doc) << i;
      EXPECT_EQ(quick->pages[i].ticker, pages[i].ticker);
      EXPECT_EQ(quick->pages[i].caption, pages[i].caption);
      EXPECT_EQ(quick->pages[i].date, pages[i].date);
    }
  }
}

// Whatever one changed byte makes of a writer's file, the quick reader either declines or reads
// what TOML reads.
TEST(NotebookQuickRead, AChangedByteNeverReadsOtherwiseThanToml) {
  std::mt19937 g(7);
  const std::string base = notebook_format(book_of({random_page(g, 1), random_page(g, 2), random_page(g, 3)}));
  // Mostly characters that mean something in TOML strings, numbers and tables, plus control
  // characters and bytes that break UTF-8 where they stand alone, such as a lead byte with nothing
  // after it.
  static const char bytes[] = {'"', '\\', '\n', ' ', '\'', '#', '=', '[', ']', '.', 'u', 'U', '0', '9', '-', '+',
                               'e', 'x', '\r', '\t', '\x01', '\x7f', '\x80', '\xd0', '\xff'};
  for (int i = 0; i < 3000; ++i) {
    // Every round starts from the untouched text, so changes do not pile up and a failure comes
    // from a single one.
    std::string text = base;
    const size_t at = g() % text.size();
    // Replaces a byte, inserts one, or erases one to three; erase stops at the end of the text
    // when fewer remain.
    switch (g() % 3) {
      case 0: text[at] = bytes[g() % std::size(bytes)]; break;
      case 1: text.insert(at, 1, bytes[g() % std::size(bytes)]); break;
      default: text.erase(at, 1 + g() % 3);
    }
    auto quick = notebook_parse_written(text);
    // Declining is a correct answer, since the open then turns to the TOML reader. What must not
    // happen is that the quick reader accepts a text which TOML refuses or reads differently.
    if (!quick) continue;
    auto toml = notebook_parse_toml(text);
    ASSERT_TRUE(toml) << toml.error().message << "\n" << text;
    ASSERT_EQ(*quick, *toml) << text;
  }
}

}  // namespace
}  // namespace korvid::ui::panels::notes

/*
 * Checks how notebook_parse turns plain text with no page markup into pages, along with
 * notes_ticker_token and notes_parse_date on their own. A blank or whitespace-only line ends a
 * block and each block becomes a page. The first line of a block may give date, ticker and
 * caption, and the rest is the body.
 */
#include <gtest/gtest.h>

#include "korvid/ui/model/workspace.h"

namespace korvid::ui::model {
namespace {

TEST(LegacyNotes, BlocksBecomePages) {
  const Notebook nb = notebook_parse("один\n\nдва\n  \nтри", "");
  ASSERT_EQ(nb.pages.size(), 3u);
  // Ids start at 2 here and follow block order, so three blocks take 2, 3 and 4 and leave 5 as the
  // next.
  EXPECT_EQ(nb.pages[0].id, 2u);
  EXPECT_EQ(nb.pages[2].id, 4u);
  EXPECT_EQ(nb.next_id, 5u);
  EXPECT_EQ(nb.pages[1].doc.text, "два");
}

TEST(LegacyNotes, HeaderLines) {
  struct Case {
    const char* text;
    std::optional<NoteDate> date;
    const char* ticker;
    const char* caption;
    const char* body;
  };
  const NoteDate may1{2024, 5, 1};
  const Case cases[] = {
      {"01.05.2024 SBER Buy zone\nline 1\nline 2", may1, "SBER", "Buy zone", "line 1\nline 2"},
      {"SBER 01.05.2024 Buy zone\nline 1", may1, "SBER", "Buy zone", "line 1"},
      {"Просто текст\nещё", std::nullopt, "DEF", "", "Просто текст\nещё"},
      {"2024-05-01 SBER", may1, "SBER", "", ""},
      {"31.04.2024 SBER x", std::nullopt, "DEF", "", "31.04.2024 SBER x"},
      {"SBER 31.04.2024 x", std::nullopt, "SBER", "31.04.2024 x", ""},
      {"1.5.202 x", std::nullopt, "DEF", "", "1.5.202 x"},
      {"a\r\nb\tc", std::nullopt, "DEF", "", "a\nbc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The padded default ticker is trimmed and used when the first line names none. A refused date
    // such as 31.04 (April has 30 days) stays in the text or, after a ticker, in the caption.
    const Notebook nb = notebook_parse(c.text, " DEF ");
    ASSERT_EQ(nb.pages.size(), 1u);
    const NotePage& p = nb.pages[0];
    EXPECT_EQ(p.date, c.date);
    EXPECT_EQ(p.ticker, c.ticker);
    EXPECT_EQ(p.caption, c.caption);
    EXPECT_EQ(p.doc.text, c.body);
  }
}

TEST(LegacyNotes, WordsAndLimits) {
  EXPECT_FALSE(notes_ticker_token("S"));
  EXPECT_FALSE(notes_ticker_token(std::string(21, 'A')));
  EXPECT_FALSE(notes_ticker_token("Sber"));
  EXPECT_TRUE(notes_ticker_token("SI2U4"));
  EXPECT_EQ(notes_parse_date("29/2/2024"), (NoteDate{2024, 2, 29}));
  EXPECT_FALSE(notes_parse_date("29.02.2023"));
  const Notebook empty = notebook_parse("  \n\n", "BTC");
  ASSERT_EQ(empty.pages.size(), 1u);
  EXPECT_EQ(empty.pages[0].ticker, "BTC");
  const Notebook big = notebook_parse(std::string(150000, 'x'), "");
  EXPECT_EQ(big.pages[0].doc.text.size(), 100000u);
}

}  // namespace
}  // namespace korvid::ui::model

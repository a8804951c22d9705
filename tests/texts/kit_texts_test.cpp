/*
 * Checks the editing rules of text and number fields and the short texts of table cells, rulers,
 * notifications and hotkey groups. Field tests drive a TextField through push, paste, select and
 * backspace calls, then look at its text, its selection and the FieldRefusal that came back. The
 * shared rule is that a refused paste changes nothing, while a refused key keeps the text but ends
 * the selection. The remaining tests compare fixed inputs with literal texts.
 */
#include "korvid/texts/kit_texts.h"

#include <gtest/gtest.h>

#include "korvid/util/utf8.h"

namespace korvid::texts {
namespace {

TEST(KitTexts, TypedCharactersAndLimitsCountCharactersNotBytes) {
  TextField f;
  // Control characters, C1 ones such as U+0085 included, are dropped without a trace; the no-break
  // space is above that range and is kept as two bytes.
  for (char32_t c : {U'\t', U'\n', U'\x85', U'\x7f'}) text_field_push_char(f, c);
  EXPECT_EQ(f.text, "");
  text_field_push_char(f, U'\xa0');
  EXPECT_EQ(f.text, "\xc2\xa0");

  // Three Cyrillic letters are six bytes but fill the limit of 3 exactly, so the fourth letter is
  // not added.
  TextField lim{"абв", 3};
  text_field_push_char(lim, U'г');
  EXPECT_EQ(lim.text, "абв");
  TextField emoji{"аб", 3};
  // The emoji takes four bytes yet counts as one character, so it still fits; after it the field
  // is full.
  text_field_push_char(emoji, U'\U0001F600');
  EXPECT_EQ(utf8::char_count(emoji.text), 3u);
  EXPECT_EQ(text_field_paste(emoji, "x"), FieldRefusal::Full);
  EXPECT_EQ(utf8::char_count(emoji.text), 3u);

  // No value means that nothing printable was left, which also holds for empty input.
  EXPECT_EQ(filter_printable_text("\t\n"), std::nullopt);
  EXPECT_EQ(filter_printable_text(""), std::nullopt);
  EXPECT_EQ(filter_printable_text("a\u0085b"), "ab");
}

TEST(KitTexts, NumberInputText) {
  // The text is value divided by scale, written from the integers without trailing zeros: 105 over
  // 100 is 1.05. A scale of zero or less acts as 1. INT64_MIN over 10 must keep all its digits,
  // which a double could not.
  struct Case {
    int64_t value, scale;
    const char* text;
  } cases[] = {{1, 1000, "0.001"}, {1000, 1000, "1"}, {-5, 10, "-0.5"}, {-15, 10, "-1.5"},
               {105, 100, "1.05"}, {7, 0, "7"},       {-7, -3, "-7"},   {INT64_MIN, 10, "-922337203685477580.8"}};
  for (const auto& c : cases) {
    NumberInput in;
    in.value = c.value;
    in.scale = c.scale;
    EXPECT_EQ(number_input_text(in), c.text) << c.value << "/" << c.scale;
  }
  // The default scale leaves the value as it is, and the suffix is added with no space of its own.
  NumberInput px{" px", 12};
  EXPECT_EQ(number_input_text(px), "12 px");
}

// Typed one key at a time and pasted whole: the text the field then holds, or a refusal that
// leaves it as it was.
TEST(KitTexts, NumberFieldsRefuseWhatIsNoNumberAndNeverKeepPartOfIt) {
  // A comma becomes a point, and so does the Cyrillic letter that shares the point's key on a
  // Russian keyboard. A minus is taken only with signed_ok, and only once. Pasting checks the
  // whole text, so 1e20 is refused outright although typing keeps its 1.
  struct Case {
    const char* input;
    bool signed_ok;
    const char* typed;  // what typing keeps: the characters before the first refused one
    bool typed_refused;
    const char* pasted;  // nullptr: the paste is refused whole
  } cases[] = {
      {"1e20", false, "1", true, nullptr},
      {"1e-3", true, "1", true, nullptr},
      {"1,5", false, "1.5", false, "1.5"},
      {"0.01", false, "0.01", false, "0.01"},
      {"12abc", false, "12", true, nullptr},
      {"--1", true, "-", true, nullptr},
      {"--1", false, "", true, nullptr},
      {"", false, "", false, nullptr},
      {"999999999999", false, "999999999999", false, "999999999999"},
      {"1.2.3", false, "1.2", true, nullptr},
      {"2ю5", false, "2.5", false, "2.5"},
      {" 12 5 ", false, "", true, "125"},
  };
  for (const auto& c : cases) {
    TextField typed{"", 16};
    bool refused = false;
    const std::string in = c.input;
    for (size_t pos = 0; pos < in.size();) {
      // decode moves pos past the character and the loop has no other step, so it must run before
      // the check that skips the rest.
      const char32_t ch = *utf8::decode(in, pos);
      if (refused) continue;  // the first refusal is what the user sees; the rest is not typed
      // A typed space is counted as refused by the test itself and never reaches the field, while
      // a paste drops spaces: " 12 5 " pastes as 125.
      if (ch == U' ') {
        refused = true;
        continue;
      }
      refused = number_field_push_char(typed, ch, c.signed_ok) != FieldRefusal::None;
    }
    EXPECT_EQ(typed.text, c.typed) << c.input;
    EXPECT_EQ(refused, c.typed_refused) << c.input;
    // The field starts with its 7 selected, so an accepted paste replaces it (1.5, not 71.5), and
    // a refused one must leave both the 7 and the selection.
    TextField pasted{"7", 16, true, false, true};
    const FieldRefusal r = number_field_paste(pasted, c.input, c.signed_ok);
    if (c.pasted) {
      EXPECT_EQ(r, FieldRefusal::None) << c.input;
      EXPECT_EQ(pasted.text, c.pasted) << c.input;
    } else {
      EXPECT_NE(r, FieldRefusal::None) << c.input;
      EXPECT_EQ(pasted.text, "7") << c.input;
      EXPECT_TRUE(pasted.selected) << c.input;
    }
  }
  EXPECT_FALSE(field_refusal_text(FieldRefusal::NotNumber).empty());
}

TEST(KitTexts, SelectionIsReplacedByTypingPastingAndBackspace) {
  TextField f{"10", 16};
  EXPECT_EQ(number_field_push_char(f, U'0', false), FieldRefusal::None);
  EXPECT_EQ(f.text, "100");  // no selection: typing appends
  text_field_select_all(f);
  // The first key replaces the selected 100 and ends the selection; the other three are appended.
  for (char32_t c : {U'0', U'.', U'0', U'1'}) EXPECT_EQ(number_field_push_char(f, c, false), FieldRefusal::None);
  EXPECT_EQ(f.text, "0.01");
  text_field_select_all(f);
  EXPECT_EQ(number_field_push_char(f, U'x', false), FieldRefusal::NotNumber);
  EXPECT_FALSE(f.selected);  // a refused key ends the selection: the next key goes after it
  EXPECT_EQ(number_field_push_char(f, U'5', false), FieldRefusal::None);
  EXPECT_EQ(f.text, "0.015");
  text_field_select_all(f);
  // With a selection, one backspace clears the whole text, not just the last character.
  EXPECT_TRUE(text_field_backspace(f));
  EXPECT_EQ(f.text, "");

  TextField name{"Старое", 40};
  text_field_select_all(name);
  // Outer blanks and the line break go before the text lands.
  EXPECT_EQ(text_field_paste(name, "  ключ\n"), FieldRefusal::None);
  EXPECT_EQ(name.text, "ключ");
  // 4 characters plus 37 make 41, one over the limit of 40. The paste is refused whole, not cut to
  // fit.
  EXPECT_EQ(text_field_paste(name, std::string(37, 'x')), FieldRefusal::Full);
  EXPECT_EQ(name.text, "ключ");
  // Control characters inside a paste go; the rest lands.
  const struct {
    const char* pasted;
    const char* kept;
  } cleaned[] = {{"ab\r\ncd", "ключabcd"}, {"a\tb", "ключab"}, {"x\x7f\xc2\x85y", "ключxy"}};
  for (const auto& c : cleaned) {
    TextField f{"ключ", 40};
    EXPECT_EQ(text_field_paste(f, c.pasted), FieldRefusal::None) << c.pasted;
    EXPECT_EQ(f.text, c.kept) << c.pasted;
  }
  TextField only{"ключ", 40};
  // When cleaning leaves nothing, the paste is refused as Empty, which is told apart from Full.
  EXPECT_EQ(text_field_paste(only, "\r\n\t"), FieldRefusal::Empty);
  EXPECT_EQ(only.text, "ключ");
  TextField empty;
  // There is nothing to select in an empty field, so the flag stays off.
  text_field_select_all(empty);
  EXPECT_FALSE(empty.selected);
}

TEST(KitTexts, CellTexts) {
  InstrumentPickerRow r;
  r.symbol = "SiZ5";
  r.name = "  ";
  r.price = 0.012300;
  r.market_class = "FUT";
  EXPECT_EQ(instrument_picker_cell_text(0, r), "SiZ5");
  // A name of blanks counts as missing and shows the dash, as does the change that is not set yet.
  EXPECT_EQ(instrument_picker_cell_text(1, r), "—");
  EXPECT_EQ(instrument_picker_cell_text(2, r), "0.0123");
  EXPECT_EQ(instrument_picker_cell_text(3, r), "—");
  r.price = 1234.5;
  r.change_pct = 1.25;
  r.volume = 1234567.4;
  EXPECT_EQ(instrument_picker_cell_text(2, r), "1234.5");
  EXPECT_EQ(instrument_picker_cell_text(3, r), "+1.25%");
  EXPECT_EQ(instrument_picker_cell_text(4, r), "1 234 567");

  ScreenerRow s;
  // The number of decimals depends on the size of the price: three for 12.3456, five for 0.000123.
  // Trailing zeros are dropped, so 5 has no point.
  struct Case {
    std::optional<double> price;
    const char* text;
  } prices[] = {{1234.5, "1234.5"}, {12.3456, "12.346"}, {0.000123, "0.00012"}, {5, "5"}, {std::nullopt, "—"}};
  for (const auto& c : prices) {
    s.price = c.price;
    EXPECT_EQ(screener_cell_text(1, s), c.text);
  }
  s.change_pct = -0.4;
  EXPECT_EQ(screener_cell_text(2, s), "-0.40%");
  s.market = 1;
  EXPECT_EQ(screener_cell_text(4, s), "Фьючерсы");
  EXPECT_EQ(currency_symbol("RUR"), "₽");
  // The code is matched by case, and one that does not match comes back unchanged.
  EXPECT_EQ(currency_symbol("usd"), "usd");
}

TEST(KitTexts, StepsAndGroups) {
  settings::TimerSettings t;
  t.candle_sec = 240;
  EXPECT_TRUE(timer_candle_step(t, +1));  // 240 snaps to 180 (tie goes shorter), then 300
  EXPECT_EQ(t.candle_sec, 300u);
  t.candle_sec = 86400;
  EXPECT_FALSE(timer_candle_step(t, +1));
  // 100 is 40 away from 60 and 80 away from 180, so it snaps to 60.
  t.candle_sec = 100;
  EXPECT_TRUE(timer_candle_step(t, 0));  // snapping alone counts as a change
  EXPECT_EQ(t.candle_sec, 60u);

  const auto a = hotkey_group_actions(false);
  EXPECT_EQ(a, (std::vector<uint8_t>{0, 1, 2, 7, 9, 10, 11}));
  const auto b = hotkey_group_actions(true);
  // The two groups share out 43 actions: 7 in the first and 36 in the second, which begins at 3
  // because 0 to 2 are taken.
  EXPECT_EQ(b.size(), 43u - 7u);
  EXPECT_EQ(b.front(), 3);
  EXPECT_EQ(b.back(), 42);
}

TEST(KitTexts, BubbleTextsAndDebugNames) {
  // The last argument picks the order: 1 puts the percentage first, 2 the points, and 0 gives no
  // label.
  EXPECT_EQ(ruler_label(3, 1.25, 1), "1.25 % · 3.0 п.");
  EXPECT_EQ(ruler_label(3, 1.25, 2), "3.0 п. · 1.25 %");
  EXPECT_EQ(ruler_label(3, 1.25, 0), "");
  EXPECT_EQ(notification_text({65000.5, 12, 0, 2}, 1), "Айсберг · 65000.50 · 12");
  // This kind shows no quantity, although 12 is passed.
  EXPECT_EQ(notification_text({1.5, 12, 0, 3}, 3), "Сигнал · 1.500");

  std::vector<RibbonNotification> e;
  for (int64_t t : {0, 79, 80, 90, 95, 99}) e.push_back({1, 1, t, 0});
  // This entry is as new as the newest one but must take no place: with it among the four, the
  // last would be at 90, not 80.
  e.push_back({1, 1, 99, 255});
  const auto recent = recent_notifications(e, 100);
  ASSERT_EQ(recent.size(), 4u);  // 21 s old is gone, 20 s stays, but only four are kept
  EXPECT_EQ(recent[0].time, 99);
  EXPECT_EQ(recent[3].time, 80);

  // Only the member that belongs to the kind is printed: the column for Sort, the index for Row.
  EXPECT_EQ(debug_text(ScreenerHit{ScreenerHit::Kind::Sort, {}, ScreenerColumn::Price}), "Sort(Price)");
  EXPECT_EQ(debug_text(ScreenerHit{ScreenerHit::Kind::Row, {}, {}, 3}), "Row(3)");
  EXPECT_EQ(debug_text(ScreenerHit{}), "None");
  EXPECT_EQ(format_amount_unsigned_plus(1234.5).front(), '1');
  EXPECT_EQ(format_amount_unsigned_plus(-7).front(), '-');
}

}  // namespace
}  // namespace korvid::texts

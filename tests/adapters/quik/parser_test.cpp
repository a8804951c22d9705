// The inbound line protocol: field readers, each kind's records and rejection texts, the
// dispatcher's limits and the quote repairs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "korvid/adapters/quik/fields.h"
#include "korvid/adapters/quik/parser_quote.h"
#include "korvid/texts/bridge_lines.h"
#include "support/log_capture.h"

namespace korvid::adapters::quik {
namespace {

namespace ev = core::events;

// Reduces a parse result to one string, so a table can expect a rejection text, a skip or a record
// in the same column. The angle brackets keep the last two apart from the rejection texts used
// here.
std::string error_of(std::string_view line) {
  auto r = parse_bridge_line(line);
  if (auto* e = std::get_if<ParseError>(&r)) return e->text;
  return std::holds_alternative<ParseSkip>(r) ? "<skip>" : "<record>";
}

// Parses a line that must yield a record of type T. On a wrong outcome it records a test failure
// and returns a default T, so the calling test runs on and its later checks may fail too. A parse
// error is reported twice, first with its text and then as "no record".
template <class T>
T record_of(std::string_view line) {
  auto r = parse_bridge_line(line);
  if (auto* e = std::get_if<ParseError>(&r)) ADD_FAILURE() << line << ": " << e->text;
  auto* bl = std::get_if<BridgeLine>(&r);
  if (!bl) {
    ADD_FAILURE() << line << ": no record";
    return T{};
  }
  // The types listed here are direct alternatives of BridgeLine; the others sit one level deeper,
  // inside core::AdapterEvent. A new direct alternative has to be added to this list before
  // record_of can fetch it, or it is looked for among the events.
  if constexpr (std::is_same_v<T, AccountRow> || std::is_same_v<T, Hello> || std::is_same_v<T, HistoryTrade> ||
                std::is_same_v<T, BridgeCandle> || std::is_same_v<T, Ping> || std::is_same_v<T, InstrumentList> ||
                std::is_same_v<T, InstrumentStats> || std::is_same_v<T, MaturityDate> ||
                std::is_same_v<T, AccountInfo> || std::is_same_v<T, BridgeError>) {
    auto* v = std::get_if<T>(bl);
    if (!v) {
      ADD_FAILURE() << line << ": other record";
      return T{};
    }
    return *v;
  } else {
    // This local ev hides the namespace alias of the same name until the end of the branch.
    auto* ev = std::get_if<core::AdapterEvent>(bl);
    auto* v = ev ? std::get_if<T>(ev) : nullptr;
    if (!v) {
      ADD_FAILURE() << line << ": other record";
      return T{};
    }
    return *v;
  }
}

// Account rows are nested variants: record_of unwraps the line to an AccountRow, and this picks
// the row kind out of it, with the same rule of failing the test and returning a default.
template <class Row>
Row row_of(std::string_view line) {
  auto r = record_of<AccountRow>(line);
  auto* row = std::get_if<Row>(&r);
  if (!row) {
    ADD_FAILURE() << line << ": other row kind";
    return Row{};
  }
  return *row;
}

// ---------------------------------------------------------------- field readers

TEST(QuikFields, NumberReaders) {
  // One leading plus is allowed, and the largest 64-bit value must pass while the next one gives
  // nullopt instead of wrapping round to 0.
  EXPECT_EQ(parse_unsigned_u64("+18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parse_unsigned_u64("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_unsigned_u32("4294967296"), std::nullopt);
  for (const char* bad : {"", "+", "-1", " 1", "1 ", "1.0", "0x1"})
    EXPECT_EQ(parse_unsigned_u64(bad), std::nullopt) << bad;
  EXPECT_EQ(parse_signed_i32("-2147483648"), INT32_MIN);
  EXPECT_EQ(parse_signed_i32("2147483648"), std::nullopt);
  EXPECT_EQ(parse_signed_i64("-"), std::nullopt);
  EXPECT_EQ(parse_decimal("+1.5e1"), 15.0);
  EXPECT_EQ(parse_decimal("-.5"), -0.5);
  // The decimal reader itself lets infinity and NaN through, so the record parsers have to refuse
  // them; see "bad tick_size: inf" and "bad price: nan" in the tables below.
  EXPECT_TRUE(std::isinf(*parse_decimal("INFINITY")));
  EXPECT_TRUE(std::isnan(*parse_decimal("NaN")));
  // The whole text must be a number: surrounding spaces, a decimal comma, a hex form or an
  // exponent without digits all give nullopt.
  for (const char* bad : {"", "+", "+-1", " 1", "1 ", "1,5", "0x10", "1e"})
    EXPECT_EQ(parse_decimal(bad), std::nullopt) << bad;
}

TEST(QuikFields, LenientCount) {
  // Counts may arrive as decimals and are rounded to the nearest whole number, halves up: 5.5
  // gives 6 and 5.4 gives 5. The range is judged after rounding, so 4294967294.6 still fits as
  // 4294967295, while 4294967295.5 would round to 4294967296 and is refused. "-0" counts as 0, but
  // -1 is refused.
  struct Case {
    const char* in;
    std::optional<uint32_t> want;
  } cases[] = {{"12", 12},           {"+12", 12},         {"12.0", 12},
               {"11.6", 12},         {"1.2e1", 12},       {"5.5", 6},
               {"5.4", 5},           {"-0", 0},           {"4294967294.6", 4294967295u},
               {"-1", {}},           {"nan", {}},         {"abc", {}},
               {"4294967295.5", {}}, {"4294967296.0", {}}};
  for (const auto& c : cases) EXPECT_EQ(parse_lenient_count(c.in), c.want) << c.in;
}

TEST(QuikFields, SplitTrimVersion) {
  // Empty fields are kept, also after a trailing bar, so "a||b|" is four fields. The record
  // parsers depend on this, since they find values by position and check the field count.
  EXPECT_EQ(split_collect_strs("a||b|", '|'), (std::vector<std::string_view>{"a", "", "b", ""}));
  EXPECT_EQ(trim_ws("\xE2\x80\x83 x y\t\xC2\xA0"), "x y");  // em space, no-break space
  EXPECT_EQ(trim_ws("\xFF x \xFF"), "\xFF x \xFF");         // not UTF-8: kept
  // The hello's bridge version is read with the bridge lines' parser.
  EXPECT_EQ(texts::parse_bridge_version(" v20.4 "), std::pair(20u, 4u));
  // Repeated leading letters v are skipped, and a missing minor part reads as 0.
  EXPECT_EQ(texts::parse_bridge_version("VV21"), std::pair(21u, 0u));
  // A third part is ignored, but a dot with nothing after it, as in "20.", makes the version
  // unreadable.
  EXPECT_EQ(texts::parse_bridge_version("20.10.3"), std::pair(20u, 10u));
  for (const char* bad : {"", "v", "20.", "x20", "20.x"})
    EXPECT_EQ(texts::parse_bridge_version(bad), std::nullopt) << bad;
}

TEST(QuikFields, OutboundFieldChecker) {
  EXPECT_EQ(outbound_field_problem("symbol", "SBER"), std::nullopt);
  // The limit of 64 bytes is inclusive; 65 is the first length refused below.
  EXPECT_EQ(outbound_field_problem("symbol", std::string(64, 'A')), std::nullopt);
  // A bar would add a field to the outgoing line and a line break would split it in two, so both
  // are refused, as are a tab and the DEL character.
  for (std::string bad : {std::string(65, 'A'), std::string("SB|ER"), std::string("SBER\r"), std::string("SB\nER"),
                          std::string("S\tB"), std::string("S\x7F")}) {
    EXPECT_NE(outbound_field_problem("symbol", bad), std::nullopt) << bad;
  }
}

// ---------------------------------------------------------------- rejection texts

TEST(QuikParser, RejectionTexts) {
  // The kind letter counts as a field, so "M|SBER" has two. A field count that is too small is
  // reported before any value is looked at. For some fields a second check follows the first: a
  // qty_scale of 10.6 is read as a lenient count, becomes 11 and is then refused as too large, and
  // the text shows the rounded number.
  struct Case {
    // The line is a std::string because the over-long case is built at run time: 4096 bars make
    // 4097 fields, one past the limit.
    std::string line, text;
  } cases[] = {
      // dispatch
      {"W|1", "unknown prefix: 'W'"},
      {"MM|x", "unknown prefix: 'MM'"},
      {"m|x", "unknown prefix: 'm'"},
      {"|x", "unknown prefix: ''"},
      {std::string("T") + std::string(4096, '|'), "too many fields: 4097"},
      // M
      {"M|SBER", "M: expected >= 3 fields, got 2"},
      {"M||0.01", "M: empty symbol"},
      {"M|SBER|x", "M: bad tick_size: x"},
      {"M|SBER|-0.01", "M: bad tick_size: -0.01"},
      {"M|SBER|inf", "M: bad tick_size: inf"},
      {"M|SBER|0.01|z", "M: bad price_precision: z"},
      {"M|SBER|0.01|11", "M: price_precision too large: 11"},
      {"M|SBER|0.01|2|TQBR|x", "M: bad lot_size: x"},
      {"M|SBER|0.01|2|TQBR|1|x", "M: bad step_price: x"},
      {"M|SBER|0.01|2|TQBR|1|1|RUB|x", "M: bad qty_scale: x"},
      {"M|SBER|0.01|2|TQBR|1|1|RUB|10.6", "M: qty_scale too large: 11"},
      // O
      {"O|1|ok|0", "O: expected 5 fields, got 4"},
      {"O|x|ok|0|1", "O: bad order_num: x"},
      {"O|1|ok|-1|1", "O: bad filled: -1"},
      {"O|1|ok|0|q", "O: bad remaining: q"},
      // R
      {"R|7", "R: expected >= 3 fields, got 2"},
      // Q
      {"Q|SBER|1", "Q: too few fields: 3"},
      {"Q|SBER|x|0", "Q: bad ts: x"},
      {"Q|SBER|1|-1", "Q: bad bid_count: -1"},
      {"Q|SBER|1|1", "Q: no valid levels: 0 pairs, symbol=SBER"},
      {"Q|SBER|1|1|x|1", "Q: no valid levels: 1 pairs, symbol=SBER"},
      // T
      {"T|SBER|1|250|1", "T: expected 6 fields, got 5"},
      {"T|SBER|x|250|1|B", "T: bad ts: x"},
      {"T|SBER|1|abc|1|B", "T: bad price: abc"},
      {"T|SBER|1|0|1|B", "T: bad price: 0"},
      {"T|SBER|1|nan|1|B", "T: bad price: nan"},
      {"T|SBER|1|250|-1|B", "T: bad qty: -1"},
      {"T|SBER|1|250|1|b", "T: unknown side: b"},
      // Y
      {"Y|SBER|1|1|1|1|1", "Y: expected >= 8 fields, got 7"},
      {"Y||1|1|1|1|1|1", "Y: empty symbol"},
      {"Y|SBER|p|1|1|1|1|1", "Y: bad price: p"},
      {"Y|SBER|0|1|1|1|1|1", "Y: price <= 0: 0"},
      {"Y|SBER|1|x|1|1|1|1", "Y: bad vol: x"},
      {"Y|SBER|1|1|x|1|1|1", "Y: bad bid_vol: x"},
      {"Y|SBER|1|1|1|x|1|1", "Y: bad ask_vol: x"},
      {"Y|SBER|1|1|1|1|x|1", "Y: bad bid_cnt: x"},
      {"Y|SBER|1|1|1|1|1|4294967296", "Y: bad ask_cnt: 4294967296"},
      // D
      {"D|SBER|1|1|1", "D: expected >= 6 fields, got 5"},
      {"D||1|1|1|B", "D: empty symbol"},
      {"D|SBER|t|1|1|B", "D: bad ts: t"},
      {"D|SBER|1|-2|1|B", "D: price <= 0: -2"},
      {"D|SBER|1|1|0|B", "D: qty <= 0: 0"},
      {"D|SBER|1|1|2.0|B", "D: bad qty: 2.0"},
      {"D|SBER|1|1|1|X", "D: unknown side: X"},
      // K
      {"K|SBER|60|1|1|1|1", "K: expected >= 9 fields, got 7"},
      {"K||60|1|1|1|1|1|1", "K: empty symbol"},
      {"K|SBER||1|1|1|1|1|1", "K: bad interval: "},
      {"K|SBER|0|1|1|1|1|1|1", "K: interval out of range: 0"},
      {"K|SBER|2678401|1|1|1|1|1|1", "K: interval out of range: 2678401"},
      {"K|SBER|60|x|1|1|1|1|1", "K: bad ts: x"},
      {"K|SBER|60|1|0|1|1|1|1", "K: bad open: 0"},
      {"K|SBER|60|1|1|inf|1|1|1", "K: bad high: inf"},
      {"K|SBER|60|1|1|2|3|2|1", "K: high 2 < low 3"},
      {"K|SBER|60|1|1|2|1|2|-1", "K: bad volume: -1"},
      {"K|SBER|60|1|1|2|1|2|1e30", "K: volume too big: 1e30"},
      // H E P I V X A
      {"H|lua|c", "H: expected 4 fields, got 3"},
      {"E|1", "E: expected 3 fields, got 2"},
      {"P", "P: expected 2 fields, got 1"},
      {"P|", "P: bad ts: "},
      {"I|TQBR", "I: expected 3 fields, got 2"},
      {"V|TQBR|SBER|x|1|2|3", "V: expected 8 fields, got 7"},
      {"V| |SBER|x|1|2|3|4", "V: empty class"},
      {"V|TQBR| |x|1|2|3|4", "V: empty symbol"},
      {"V|TQBR|SBER|x|inf|2|3|4", "V: bad price: inf"},
      {"V|TQBR|SBER|x|1|2|3|z", "V: bad volatility: z"},
      {"X|SBER", "X: expected 3 fields, got 2"},
      {"X| |1", "X: empty symbol"},
      {"X|SBER| 1", "X: bad mat_date:  1"},
      {"X| SiZ5 |0", "X: zero mat_date for SiZ5"},
      {"A|F|C|L|||SPBFUT", "A: expected 8 fields, got 7"},
      {"A|   |C|L|||SPBFUT|0", "A: empty firm or code"},
      {"A|F|C|L|||SPBFUT|x", "A: bad status: x"},
  };
  // Texts are compared whole and quote the value as it came: the mat_date case keeps the space
  // before its 1, while the symbol in the zero mat_date case is shown trimmed.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.line), c.text) << c.line;
}

// Finite values the price key cannot hold as they are would fill every DOM row with the
// saturated key (1e308) or give every row the same price (a tick of 1e-300): they are bad
// values of their field. A tick of 0 says nothing and stays accepted.
TEST(QuikParser, ValuesThePriceKeyCannotHoldAreRefused) {
  testing::LogCapture log;
  // The pairs of neighbouring cases pin the limits. A tick of 0.00001 passes, while 0.000001 and
  // 0.000015 do not, as neither is a whole multiple of 0.00001. At the top, 90071992547 passes and
  // 90071992548 does not: multiplied by 100000, the first stays below 2^53 and the second goes
  // above it.
  struct Case {
    std::string line, text;  // text "" = accepted
  } cases[] = {
      {"M|SBER|1e-300", "M: bad tick_size: 1e-300"},
      {"M|SBER|1e308", "M: bad tick_size: 1e308"},
      {"M|SBER|0.000001", "M: bad tick_size: 0.000001"},
      {"M|SBER|0.000015", "M: bad tick_size: 0.000015"},
      {"M|SBER|0", ""},
      {"M|SBER|0.00001", ""},
      {"M|SiZ5|1", ""},
      {"T|SBER|1|1e308|5|B", "T: bad price: 1e308"},
      {"T|SBER|1|1e-300|5|B", "T: bad price: 1e-300"},
      {"T|SBER|1|250.000001|5|B", "T: bad price: 250.000001"},
      {"T|SBER|1|90071992548|5|B", "T: bad price: 90071992548"},
      {"T|SBER|1|90071992547|5|B", ""},
      {"T|SBER|1|250.01|5|B", ""},
      {"T|SBER|1|0.00001|5|B", ""},
      {"Y|SBER|1e308|1|1|1|1|1", "Y: bad price: 1e308"},
      {"Y|SBER|1e-300|1|1|1|1|1", "Y: bad price: 1e-300"},
      {"D|SBER|1|1e308|1|B", "D: bad price: 1e308"},
      {"D|SBER|1|1e-300|1|B", "D: bad price: 1e-300"},
      {"K|SBER|60|1|1|1e308|1|1|1", "K: bad high: 1e308"},
      {"K|SBER|60|1|1|2|1e-300|2|1", "K: bad low: 1e-300"},
      {"Q|S|1|1|1e308|5", "Q: no valid levels: 1 pairs, symbol=S"},
  };
  // An empty expected text is turned into "<record>", the string error_of returns for an accepted
  // line.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.line), c.text.empty() ? "<record>" : c.text) << c.line;
  EXPECT_EQ(record_of<ev::Trade>("T|SBER|1|250.01|5|B").price, 250.01);

  // The last case of the table also carries a price of 1e308 for symbol S; without clearing, its
  // warning could satisfy the check below.
  log.clear();
  // Sides are assigned before bad levels are dropped. The bid count of 2 takes the pairs 1e308 and
  // 250.01, the other two are asks, and then each side loses its bad one. Dropping first would
  // move 250.02 over to the bids.
  auto b = record_of<ev::PartialBook>("Q|S|1|2|1e308|5|250.01|4|1e-300|2|250.02|3");
  EXPECT_EQ(b.bids, (std::vector<core::DepthLevel>{{250.01, 4}}));
  EXPECT_EQ(b.asks, (std::vector<core::DepthLevel>{{250.02, 3}}));
  EXPECT_TRUE(log.contains("Q: bad price: 1e308 (symbol=S) — level dropped"));
  EXPECT_TRUE(log.contains("Q: bad price: 1e-300 (symbol=S) — level dropped"));
  // An order price the key cannot hold is as good as none.
  EXPECT_FALSE(record_of<ev::OrderState>("O|1|x|0|0|1e308").has_price);
  EXPECT_FALSE(record_of<ev::OrderState>("O|1|x|0|0|1e-300").has_price);
}

// Lines that are skipped are not errors: an empty line, a "y" line and a Z line of an unknown kind
// give no text at all, unlike an unknown prefix. The Z kind is compared exactly, so "end" followed
// by spaces is an unknown kind and not a malformed end marker.
TEST(QuikParser, FieldLimitAndSkips) {
  EXPECT_EQ(error_of(std::string("T") + std::string(4095, '|')), "T: bad ts: ");  // 4096 fields reach T
  for (const char* skip : {"", "\r\n\n\r", "y", "y|1|2", "Z", "Z|ab", "Z|toolong", "Z|cash", "Z|end  "}) {
    EXPECT_EQ(error_of(skip), "<skip>") << skip;
  }
}

// ---------------------------------------------------------------- market records

TEST(QuikParser, InstrumentSpec) {
  auto s = record_of<ev::Spec>("M|SBER|0.01\r\n");
  EXPECT_EQ(s.symbol, "SBER");
  EXPECT_EQ(s.tick_size, 0.01);
  EXPECT_EQ(s.price_precision, 2);
  EXPECT_EQ(s.lot, 1u);
  EXPECT_EQ(s.step_price, 0);
  EXPECT_EQ(s.qty_scale, 0);
  EXPECT_EQ(s.class_code, "");
  EXPECT_EQ(s.settle, "");
  EXPECT_EQ(s.source, core::MarketSource::Quik);

  // Out-of-range extras are repaired instead of refusing the record: a lot of 0 becomes 1 and a
  // negative step price becomes 0. Text that is not a number is still an error, as the rejection
  // table shows.
  s = record_of<ev::Spec>("M|SiZ5|1|0|SPBFUT|0|-5|RUB|3");
  EXPECT_EQ(s.price_precision, 0);
  EXPECT_EQ(s.class_code, "SPBFUT");
  EXPECT_EQ(s.lot, 1u);  // 0 becomes 1
  EXPECT_EQ(s.step_price, 0);
  EXPECT_EQ(s.settle, "RUB");
  // One field of the line fills both qty_scale and qty_decimals.
  EXPECT_EQ(s.qty_scale, 3);
  EXPECT_EQ(s.qty_decimals, 3);
}

// Order lines tolerate a bad optional price: the record is kept with has_price false, and the
// field after it is still read. For replies the number of fields decides the layout. With five or
// six, the fifth is the message and a sixth is ignored; with seven, the fifth and sixth are status
// and extra and the seventh is the message.
TEST(QuikParser, OrderStateAndTransReply) {
  auto o = record_of<ev::OrderState>("O|123|active|1|2");
  EXPECT_EQ(o.order_num, 123u);
  EXPECT_EQ(o.status_text, "active");
  EXPECT_FALSE(o.has_price);
  EXPECT_FALSE(o.has_extra);
  // The filled amount goes through the lenient count, so 5.5 becomes 6.
  o = record_of<ev::OrderState>("O|123|filled|5.5|0|abc|7");
  EXPECT_EQ(o.filled, 6u);
  EXPECT_FALSE(o.has_price);
  EXPECT_TRUE(o.has_extra);
  EXPECT_EQ(o.extra, 7u);
  EXPECT_FALSE(record_of<ev::OrderState>("O|1|x|0|0|inf").has_price);
  EXPECT_EQ(record_of<ev::OrderState>("O|1|x|0|0|250.5").price, 250.5);

  struct Case {
    const char* line;
    // An order number that is absent or unreadable stays empty, so it cannot be confused with an
    // order numbered 0.
    std::optional<uint64_t> num;
    int32_t status;
    uint32_t extra;
    const char* message;
  } cases[] = {
      {"R|7|ok", {}, 0, 0, ""},
      {"R|7|ok|x", {}, 0, 0, ""},
      {"R|7|ok|55", 55, 0, 0, ""},
      {"R|7|ok|55|the message", 55, 0, 0, "the message"},
      {"R|7|ok|55|the message|ignored", 55, 0, 0, "the message"},
      {"R|7|ok|55|-3|9|long message", 55, -3, 9, "long message"},
      {"R|7|ok|55|z|z|m", 55, 0, 0, "m"},
  };
  for (const auto& c : cases) {
    auto r = record_of<ev::TransactionReply>(c.line);
    EXPECT_EQ(r.trans_ref, "7") << c.line;
    EXPECT_EQ(r.status_text, "ok") << c.line;
    EXPECT_EQ(r.order_num, c.num) << c.line;
    // The cast brings the status back to a signed value, so that -3 can be compared as it was
    // sent.
    EXPECT_EQ(static_cast<int32_t>(r.status), c.status) << c.line;
    EXPECT_EQ(r.extra, c.extra) << c.line;
    EXPECT_EQ(r.message, c.message) << c.line;
  }
}

// A quote with damaged parts is repaired where possible and each repair is logged. Order matters:
// a bid count of 3 with two pairs is cut to 2, which makes both pairs bids and leaves no asks.
// Levels in the wrong order are reported but kept as received, and a quantity of 0 is a valid
// level.
TEST(QuikParser, QuoteRepairs) {
  testing::LogCapture log;
  using L = std::vector<core::DepthLevel>;
  struct Case {
    const char* line;
    L bids, asks;
    const char* warning;  // a line the repair logs, or ""
  } cases[] = {
      {"Q|S|1|2|100.5|10|100.4|5|100.6|7", {{100.5, 10}, {100.4, 5}}, {{100.6, 7}}, ""},
      {"Q|S|1|0", {}, {}, ""},
      {"Q|S|1|1|10|5|11", {{10, 5}}, {}, "Q: odd number of fields: 3 (symbol=S) — tail dropped"},
      {"Q|S|1|2|10|x|9|3|11|4", {{9, 3}}, {{11, 4}}, "Q: bad qty: x (symbol=S) — level dropped"},
      {"Q|S|1|1|10|-1|11|4", {}, {{11, 4}}, "Q: bad qty: -1 (symbol=S) — level dropped"},
      {"Q|S|1|1|-5|1|11|4", {}, {{11, 4}}, "Q: bad price: -5 (symbol=S) — level dropped"},
      {"Q|S|1|1|nan|1|11|4", {}, {{11, 4}}, "Q: bad price: nan (symbol=S) — level dropped"},
      {"Q|S|1|3|10|5.5|11|5.4", {{10, 6}, {11, 5}}, {}, "Q: bid_count 3 > total pairs 2 (symbol=S) — truncated"},
      {"Q|S|1|2|10|1|11|0", {{10, 1}, {11, 0}}, {}, "Q: bids not sorted desc: 10 < 11 (symbol=S)"},
      {"Q|S|1|0|12|1|11|1", {}, {{12, 1}, {11, 1}}, "Q: asks not sorted asc: 12 > 11 (symbol=S)"},
  };
  for (const auto& c : cases) {
    // Cases share symbol S, so the log is emptied each time to stop an earlier warning from
    // counting for a later line.
    log.clear();
    auto b = record_of<ev::PartialBook>(c.line);
    EXPECT_EQ(b.symbol, "S");
    EXPECT_EQ(b.time, 1u);
    EXPECT_EQ(b.bids, c.bids) << c.line;
    EXPECT_EQ(b.asks, c.asks) << c.line;
    if (*c.warning) {
      EXPECT_TRUE(log.contains(c.warning)) << c.line;
    } else {
      // A case without a warning must log no quote line at all, not just none of the expected
      // ones.
      EXPECT_EQ(log.count("Q: "), 0u) << c.line;
    }
  }
  log.clear();
  // A bid count of 0 with no pairs is an accepted empty book, but a count of 1 promises a level
  // that is not there, so the line is refused. The truncation warning is still logged first.
  EXPECT_EQ(error_of("Q|S|1|1"), "Q: no valid levels: 0 pairs, symbol=S");
  EXPECT_TRUE(log.contains("Q: bid_count 1 > total pairs 0 (symbol=S) — truncated"));
}

TEST(QuikParser, TradeAndPriceVolume) {
  // Trade quantities are rounded, 11.6 to 12, and fields after the sixth are ignored.
  auto t = record_of<ev::Trade>("T|SBER|1700000000|250.5|11.6|S|extra");
  EXPECT_EQ(t.symbol, "SBER");
  EXPECT_EQ(t.time, 1700000000u);
  EXPECT_EQ(t.price, 250.5);
  EXPECT_EQ(t.qty, 12u);
  // Sides are numbers: 0 for S and 1 for B, with 2 used for history trades of unknown side.
  EXPECT_EQ(t.side, 0);
  EXPECT_EQ(record_of<ev::Trade>("T|SBER|1|1|1|B").side, 1);

  // The field the error texts call bid_vol lands in sell and ask_vol in buy, and the two counts
  // follow the same crossing. Swapping them would still parse, so the distinct numbers 10, 20, 3
  // and 4 are what catch it.
  auto y = record_of<ev::LevelVolumeUpdate>("Y|SBER|250.5|30|10|20|3|4");
  EXPECT_EQ(y.price, 250.5);
  EXPECT_EQ(y.total, 30u);
  EXPECT_EQ(y.sell, 10u);
  EXPECT_EQ(y.buy, 20u);
  EXPECT_EQ(y.sell_count, 3u);
  EXPECT_EQ(y.buy_count, 4u);
}

TEST(QuikParser, HistoryTradeAndCandle) {
  // History trades accept an empty side or a question mark as side 2. Any other letter, such as X,
  // is refused, and a live T line has no such fallback in these cases.
  EXPECT_EQ(record_of<HistoryTrade>("D|SBER|5|250|3|").side, 2);
  EXPECT_EQ(record_of<HistoryTrade>("D|SBER|5|250|3|?").side, 2);
  EXPECT_EQ(record_of<HistoryTrade>("D|SBER|5|250|3|S"), (HistoryTrade{"SBER", 5, 250, 3, 0}));

  // The open time is floored to a multiple of the interval: 125 with 60 seconds gives 120. Volume
  // is cut to a whole number, 12.9 to 12, unlike the rounding of trade quantities.
  auto k = record_of<BridgeCandle>("K|SBER|60|125|1|2|0.5|1.5|12.9");
  EXPECT_EQ(k.interval, 60u);
  EXPECT_EQ(k.open_time, 120u);
  EXPECT_EQ(k.volume, 12u);
  EXPECT_EQ(record_of<BridgeCandle>("K|SBER|2678400|125|1|2|0.5|1.5|-0").volume, 0u);
  // This volume is 2^64, one more than the type holds; it is clamped to the maximum, whereas 1e30
  // in the rejection table is refused as too big.
  EXPECT_EQ(record_of<BridgeCandle>("K|SBER|1|5|1|1|1|1|18446744073709551616").volume, UINT64_MAX);
}

// ---------------------------------------------------------------- session records

TEST(QuikParser, SessionRecords) {
  // The first three fields of a hello are kept byte for byte, spaces included. This matters for
  // the protocol field, where "1.0 " must stay different from "1.0".
  auto h = record_of<Hello>("H|5.4| id |1.0");
  EXPECT_EQ(h, (Hello{"5.4", " id ", "1.0", std::nullopt, std::nullopt}));
  // The two optional fields are trimmed, and one that holds nothing but spaces counts as absent.
  h = record_of<Hello>("H|5.4|id|1.0|  v20.4 |   ");
  EXPECT_EQ(h.bridge, "v20.4");
  EXPECT_EQ(h.artifact, std::nullopt);

  EXPECT_EQ(record_of<BridgeError>("E|42|no such class"), (BridgeError{"42", "no such class"}));
  EXPECT_EQ(record_of<Ping>("P|1700000000").ts, 1700000000u);

  // Names are trimmed but an empty place between commas is kept as an empty string. A wholly empty
  // list gives no entries, not one empty entry.
  EXPECT_EQ(record_of<InstrumentList>("I|TQBR|AB, ,CD").symbols, (std::vector<std::string>{"AB", "", "CD"}));
  EXPECT_TRUE(record_of<InstrumentList>("I|TQBR|").symbols.empty());

  // Blank statistics stay absent instead of becoming 0, so a reader can tell "not sent" from a
  // real zero. The class and symbol are trimmed and must not be blank.
  auto v = record_of<InstrumentStats>("V| TQBR | SBER ||||||");
  EXPECT_EQ(v, (InstrumentStats{"TQBR", "SBER", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  v = record_of<InstrumentStats>("V|TQBR|SBER| Сбербанк |250.5| -1.5 |1e6|0.3");
  EXPECT_EQ(v.label, "Сбербанк");
  EXPECT_EQ(v.change_pct, -1.5);
  EXPECT_EQ(v.volume, 1e6);

  EXPECT_EQ(record_of<MaturityDate>("X| SiZ5 |1765929600"), (MaturityDate{"SiZ5", 1765929600}));

  // Unlike the instrument list, the class list drops its blank entries, so "AB, ,CD ," gives two.
  // A blank status reads as 0, and the fifth and sixth fields have no effect on the values checked
  // here.
  auto a = record_of<AccountInfo>("A| F1 | C1 | Main |x|y| AB, ,CD ,|  ");
  EXPECT_EQ(a.firm, "F1");
  EXPECT_EQ(a.code, "C1");
  EXPECT_EQ(a.label, "Main");
  EXPECT_EQ(a.classes, (std::vector<std::string>{"AB", "CD"}));
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(record_of<AccountInfo>("A|F|C||||| -2 ").status, -2);
  EXPECT_TRUE(record_of<AccountInfo>("A|F|C|||| |1").classes.empty());
}

// ---------------------------------------------------------------- account rows

TEST(QuikParser, AccountRowTexts) {
  // Counts in these texts include the Z and the row kind. Fields are checked from left to right
  // and the first failure is reported: an empty firm hides the bad number further along.
  struct Case {
    std::string line, text;
  } cases[] = {
      {"Z|money|F|C|x|SUR|0|1|2|3|4|5", "Z: expected 13 fields, got 12"},
      {"Z|money|F| |x|SUR|0|1|2|3|4|5|6", "Z: empty client"},
      {"Z|money||C|x|SUR|0|bad|2|3|4|5|6", "Z: empty firm"},  // the first failing field wins
      {"Z|money|F|C|x|SUR|1.5|1|2|3|4|5|6", "Z: bad limit_kind: 1.5"},
      {"Z|depo|F|C|T|SBER|0|inf|2|3|4|5|", "Z: bad openbal: inf"},
      {"Z|depo|F|C|T|SBER|0|nan|2|3|4|5|", "Z: bad openbal: nan"},
      {"Z|fut|F|T|x|y|1|2|3|4", "Z: expected 11 fields, got 10"},
      {"Z|fut|F|T|x|y|1|2|3|4|k", "Z: bad kgo: k"},
      {"Z|fhold|F|T|SiZ5|0|1|2|3|-1", "Z: bad unix_ts: -1"},
      {"Z|order|F|A|TQBR|SBER|x|0|1|2|3|4|a|b|c|5", "Z: bad order_num: x"},
      {"Z|trade|F|A|TQBR|SBER|1|2|0|1|2|3|4|5|6", "Z: expected 16 fields, got 15"},
      {"Z|margin| |SiZ5|1|2|3", "Z: empty class"},
      {"Z|end|1|2|3", "Z: expected 6, 8, 9 or 10 fields, got 5"},
      {"Z|end|1|2|3|", "Z: bad unix_ts: "},
      {"Z|end|1|2|x|5|6|7", "Z: bad fut_rows: x"},
      {"Z|end|1|2|3|o|6|7", "Z: bad orders: o"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.line), c.text) << c.line;
}

TEST(QuikParser, AccountRows) {
  // The numbers 1 to 6 are all different, so a shifted field would show up in the last one,
  // positions_collateral.
  auto m = row_of<core::MoneyRow>("Z|money| F | C |x| SUR |-1|1|2|3|4|5|6");
  EXPECT_EQ(m.firm, "F");
  EXPECT_EQ(m.currency, "SUR");
  EXPECT_EQ(m.limit_kind, -1);
  EXPECT_EQ(m.positions_collateral, 6);
  // The last field of a depo row is not read as a number: "z" does not refuse the row, and the
  // rejection table leaves it empty without a complaint about it.
  EXPECT_EQ(row_of<core::DepoRow>("Z|depo|F|C|T|SBER|0|1|-2|3|4|5|z").currentbal, -2);
  EXPECT_EQ(row_of<core::HoldingRow>("Z|fhold|F|T|SiZ5|-1|1|2|3|4").type, -1);
  // In an order row the eighth field of the line after the kind falls back to 0 when it is blank
  // or not a number, while field12 is kept as text, so "12.5" comes through unchanged.
  auto o = row_of<core::OrderRow>("Z|order|F|A|TQBR|SBER|77||250|3|1|750|12.5|b|c|9");
  EXPECT_EQ(o.field7, 0u);
  EXPECT_EQ(o.field12, "12.5");
  EXPECT_EQ(row_of<core::OrderRow>("Z|order|F|A|TQBR|SBER|77|x|250|3|1|750|1|b|c|9").field7, 0u);
  auto t = row_of<core::TradeRow>("Z|trade|F|A|TQBR|SBER|5|77|4|250|3|750|0.1|0.2|0.3|9");
  EXPECT_EQ(t.flags, 4u);
  EXPECT_EQ(t.tech_center, 0.3);
  EXPECT_EQ(row_of<core::MarginRow>("Z|margin|SPBFUT|SiZ5|1|2|3"), (core::MarginRow{"SPBFUT", "SiZ5", 1, 2, 3}));

  // The number of fields selects the form of the end marker. The first three numbers keep their
  // places and the time stamp is the last one read; forms of 8, 9 and 10 fields add two, three or
  // four optional counts between them. Seven fields are read as the six-field form and an eleventh
  // is ignored. Counts a form does not carry stay empty, not 0.
  struct End {
    const char* line;
    AccountEnd want;
  } ends[] = {
      {"Z|end|1|2|3|100", {{}, {}, {}, {}, 1, 2, 3, 100}},
      {"Z|end|1|2|3|100|ignored", {{}, {}, {}, {}, 1, 2, 3, 100}},
      {"Z|end|1|2|3|4|5|100", {4, 5, {}, {}, 1, 2, 3, 100}},
      {"Z|end|1|2|3|4|5|6|100", {4, 5, 6, {}, 1, 2, 3, 100}},
      {"Z|end| 1 |2|3|4|5|6|7|100|x", {4, 5, 6, 7, 1, 2, 3, 100}},
  };
  for (const auto& e : ends) EXPECT_EQ(row_of<AccountEnd>(e.line), e.want) << e.line;
}

}  // namespace
}  // namespace korvid::adapters::quik

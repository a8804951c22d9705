// Z lines: the seven account-row kinds and the end marker. Every field is trimmed before it
// is read; rejection texts show the field as sent.
#include <fmt/format.h>

#include <cmath>

#include "korvid/adapters/quik/fields.h"
#include "korvid/adapters/quik/parser_detail.h"

namespace korvid::adapters::quik {

namespace detail {

// The field list is reused for each line on a thread, which saves an allocation per line. The
// result is therefore good only until the next call on the same thread, and its views only as long
// as the bytes of line.
Fields& split_line(std::string_view line) {
  thread_local Fields fields;
  split_collect_strs(strip_line_ends(line), '|', fields);
  return fields;
}

}  // namespace detail

namespace {

// Reads fields in order and keeps the first failure; later reads are skipped.
class RowReader {
 public:
  explicit RowReader(LineFields f) : f_(f) {}

  bool failed() const { return error_.has_value(); }
  // Call only after failed() is true, since the optional is read without a test; the text is moved
  // out, so take it once.
  ParseError take_error() { return ParseError{std::move(*error_)}; }

  // A field of white space alone counts as empty and fails the row. Use text() for a field that
  // may be blank.
  std::string name(size_t i, const char* what) {
    if (failed()) return {};
    std::string_view t = trim_ws(f_[i]);
    if (t.empty()) fail(fmt::format("Z: empty {}", what));
    return std::string(t);
  }
  std::string text(size_t i) {
    if (failed()) return {};
    return std::string(trim_ws(f_[i]));
  }
  double number(size_t i, const char* what) {
    if (failed()) return 0;
    auto v = parse_decimal(trim_ws(f_[i]));
    // parse_decimal accepts inf and nan and turns 1e999 into infinity, so the finite test is what
    // keeps such values out of the rows.
    if (!v || !std::isfinite(*v)) {
      bad(i, what);
      return 0;
    }
    return *v;
  }
  uint64_t whole(size_t i, const char* what) {
    if (failed()) return 0;
    auto v = parse_unsigned_u64(trim_ws(f_[i]));
    if (!v) bad(i, what);
    return v.value_or(0);
  }
  int64_t whole_signed(size_t i, const char* what) {
    if (failed()) return 0;
    auto v = parse_signed_i64(trim_ws(f_[i]));
    if (!v) bad(i, what);
    return v.value_or(0);
  }
  // An unreadable field gives 0 here and the row survives, unlike whole(), which rejects the row.
  // It still returns 0 early once another field has failed.
  uint64_t count_or_zero(size_t i) {
    if (failed()) return 0;
    return parse_unsigned_u64(trim_ws(f_[i])).value_or(0);
  }

 private:
  void bad(size_t i, const char* what) { fail(fmt::format("Z: bad {}: {}", what, f_[i])); }
  void fail(std::string t) {
    if (!error_) error_ = std::move(t);
  }
  LineFields f_;
  std::optional<std::string> error_;
};

// The row builders end here. They read all fields without testing in between, because after a
// failure the reader only hands out empty values; this one test then discards the half-filled row
// and returns the first error.
template <class Row>
ParseResult done(RowReader& r, Row&& row) {
  if (r.failed()) return r.take_error();
  return BridgeLine(AccountRow(std::forward<Row>(row)));
}

ParseResult count_error(size_t need, size_t n) {
  return ParseError{fmt::format("Z: expected {} fields, got {}", need, n)};
}

ParseResult money_row(LineFields f) {
  // The reader indexes fields without a bounds check, so the count must cover the highest index
  // used: 12 here, hence 13. Extra fields at the end are ignored. The other row parsers follow the
  // same rule, so reading one more field means raising the minimum too.
  if (f.size() < 13) return count_error(13, f.size());
  RowReader r(f);
  core::MoneyRow m;
  m.firm = r.name(2, "firm");
  m.client = r.name(3, "client");
  m.field4 = r.text(4);
  m.currency = r.text(5);
  m.limit_kind = r.whole_signed(6, "limit_kind");
  m.openbal = r.number(7, "openbal");
  m.currentbal = r.number(8, "currentbal");
  m.locked = r.number(9, "locked");
  m.leverage = r.number(10, "leverage");
  m.orders_collateral = r.number(11, "orders_collateral");
  m.positions_collateral = r.number(12, "positions_collateral");
  return done(r, std::move(m));
}

// Same length as a money row but stricter in the middle: fields 4 and 5 must not be blank here,
// while field 12 is free text instead of a number.
ParseResult depo_row(LineFields f) {
  if (f.size() < 13) return count_error(13, f.size());
  RowReader r(f);
  core::DepoRow d;
  d.firm = r.name(2, "firm");
  d.client = r.name(3, "client");
  d.trdaccid = r.name(4, "trdaccid");
  d.sec = r.name(5, "sec");
  d.limit_kind = r.whole_signed(6, "limit_kind");
  d.openbal = r.number(7, "openbal");
  d.currentbal = r.number(8, "currentbal");
  d.locked_buy = r.number(9, "locked_buy");
  d.locked_sell = r.number(10, "locked_sell");
  d.wa_price = r.number(11, "wa_price");
  d.field12 = r.text(12);
  return done(r, std::move(d));
}

}  // namespace

ParseResult parse_futures_row(LineFields f) {
  if (f.size() < 11) return count_error(11, f.size());
  RowReader r(f);
  core::FuturesRow x;
  x.firm = r.name(2, "firm");
  x.trdaccid = r.name(3, "trdaccid");
  // Fields 4 and 5 may be blank; the names before them and the numbers after them may not.
  x.field4 = r.text(4);
  x.field5 = r.text(5);
  x.cbplimit = r.number(6, "cbplimit");
  x.cbplused = r.number(7, "cbplused");
  x.go_planned = r.number(8, "go_planned");
  x.varmargin = r.number(9, "varmargin");
  x.kgo = r.number(10, "kgo");
  return done(r, std::move(x));
}

ParseResult parse_holding_row(LineFields f) {
  if (f.size() < 10) return count_error(10, f.size());
  RowReader r(f);
  core::HoldingRow h;
  h.firm = r.name(2, "firm");
  h.trdaccid = r.name(3, "trdaccid");
  h.sec = r.name(4, "sec");
  // Read as signed, so a negative type is accepted, while unix_ts below refuses a minus.
  h.type = r.whole_signed(5, "type");
  h.startbal = r.number(6, "startbal");
  h.currentbal = r.number(7, "currentbal");
  h.wa_price = r.number(8, "wa_price");
  h.unix_ts = r.whole(9, "unix_ts");
  return done(r, std::move(h));
}

ParseResult parse_order_row(LineFields f) {
  if (f.size() < 16) return count_error(16, f.size());
  RowReader r(f);
  core::OrderRow o;
  o.firm = r.name(2, "firm");
  o.account = r.name(3, "account");
  o.class_code = r.name(4, "class");
  o.sec = r.name(5, "sec");
  o.order_num = r.whole(6, "order_num");
  // A blank or malformed field 7 becomes 0, whereas a bad order_num just above rejects the whole
  // row.
  o.field7 = r.count_or_zero(7);
  o.price = r.number(8, "price");
  o.qty = r.number(9, "qty");
  o.balance = r.number(10, "balance");
  o.value = r.number(11, "value");
  o.field12 = r.text(12);
  o.field13 = r.text(13);
  o.field14 = r.text(14);
  o.unix_ts = r.whole(15, "unix_ts");
  return done(r, std::move(o));
}

ParseResult parse_trade_row(LineFields f) {
  if (f.size() < 16) return count_error(16, f.size());
  RowReader r(f);
  core::TradeRow t;
  t.firm = r.name(2, "firm");
  t.account = r.name(3, "account");
  t.class_code = r.name(4, "class");
  t.sec = r.name(5, "sec");
  t.trade_num = r.whole(6, "trade_num");
  t.order_num = r.whole(7, "order_num");
  // Flags are lenient in the same way: abc is stored as 0, and the trade is kept. Both numbers
  // before it must be whole and unsigned.
  t.flags = r.count_or_zero(8);
  t.price = r.number(9, "price");
  t.qty = r.number(10, "qty");
  t.value = r.number(11, "value");
  t.clearing = r.number(12, "clearing");
  t.exchange = r.number(13, "exchange");
  t.tech_center = r.number(14, "tech_center");
  t.unix_ts = r.whole(15, "unix_ts");
  return done(r, std::move(t));
}

ParseResult parse_margin_row(LineFields f) {
  if (f.size() < 7) return count_error(7, f.size());
  RowReader r(f);
  core::MarginRow m;
  m.class_code = r.name(2, "class");
  m.sec = r.name(3, "sec");
  m.buydepo = r.number(4, "buydepo");
  m.selldepo = r.number(5, "selldepo");
  m.unix_ts = r.whole(6, "unix_ts");
  return done(r, std::move(m));
}

// The time stamp is the last field of each form, and longer forms insert counts before it. With 6
// fields it is field 5. With 8, orders and trades take 5 and 6 and it moves to 7; with 9, margins
// take 7 and it is 8; with 10, holdings take 8 and it is 9. Counts that a shorter form lacks keep
// the defaults of AccountEnd.
ParseResult parse_account_end(LineFields f) {
  const size_t n = f.size();
  if (n < 6) return ParseError{fmt::format("Z: expected 6, 8, 9 or 10 fields, got {}", n)};
  RowReader r(f);
  AccountEnd e;
  size_t ts_field = 5;
  // These tests build on each other and must stay in ascending order, since each one overwrites
  // ts_field. A 10-field line passes all three and ends with 9.
  if (n >= 8) {
    e.orders = r.whole(5, "orders");
    e.trades = r.whole(6, "trades");
    ts_field = 7;
  }
  if (n >= 9) {
    e.margins = r.whole(7, "margins");
    ts_field = 8;
  }
  if (n >= 10) {
    e.holdings = r.whole(8, "holdings");
    ts_field = 9;
  }
  // Read after the optional counts, so when orders and money_rows are both bad the error names
  // orders.
  e.money_rows = r.whole(2, "money_rows");
  e.depo_rows = r.whole(3, "depo_rows");
  e.fut_rows = r.whole(4, "fut_rows");
  e.unix_ts = r.whole(ts_field, "unix_ts");
  return done(r, std::move(e));
}

ParseResult parse_account_row(LineFields f) {
  // A line too short to name its kind, or with a kind not listed below, is skipped; a known kind
  // with bad content gives an error instead.
  if (f.size() < 2) return ParseSkip{};
  const std::string_view sub = f[1];
  // The known kinds run from 3 letters (fut, end) to 6 (margin), so a kind outside that range
  // needs these bounds widened as well as a branch below. The comparison takes the field as sent,
  // case and spaces included.
  if (sub.size() < 3 || sub.size() > 6) return ParseSkip{};
  if (sub == "money") return money_row(f);
  if (sub == "depo") return depo_row(f);
  if (sub == "fut") return parse_futures_row(f);
  if (sub == "fhold") return parse_holding_row(f);
  if (sub == "order") return parse_order_row(f);
  if (sub == "trade") return parse_trade_row(f);
  if (sub == "margin") return parse_margin_row(f);
  if (sub == "end") return parse_account_end(f);
  return ParseSkip{};
}

}  // namespace korvid::adapters::quik

/*
 * Turns the one-byte settings enumerations into text and back through one descriptor per
 * enumeration. An EnumDesc flattens its value list into tables indexed by position. Writing and
 * logging index those tables by the byte, while parse() searches the accepted texts and either
 * returns a position, falls back to the open value or builds the unknown-variant error. Each
 * enum_desc() overload builds its descriptor on the first call and then hands out the same object.
 * The two catalogue matchers at the end bypass the descriptors: they keep id lists of their own,
 * whose order must also follow the enumerators.
 */
#include "korvid/settings/enums.h"

#include <vector>

#include <fmt/format.h>

#include "korvid/settings/panel_kinds.h"

namespace korvid::settings {

// ---- The facility ----

namespace {

// Drops each underscore and raises the letter after it, so "trebuchet_ms" gives "TrebuchetMs".
// Text that is already in camel form, such as "VolumeSession", comes out unchanged, and an empty
// text stays empty.
std::string camel_name(std::string_view written) {
  std::string out;
  bool up = true;
  for (char c : written) {
    // The flag stays set across several underscores in a row, so "a__b" gives "AB"; a trailing
    // underscore just disappears.
    if (c == '_') {
      up = true;
      continue;
    }
    // The explicit ASCII range keeps the result independent of the locale and passes digits
    // through: "dx12" becomes "Dx12".
    out += (up && c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    up = false;
  }
  return out;
}

}  // namespace

// The type name, the written texts and the accepted texts are kept as views, so the characters
// behind them must outlive the descriptor; string literals do. Only the log names are copied into
// strings, because camel_name() builds new text. The `values` array itself is not needed after
// construction.
EnumDesc::EnumDesc(std::string_view type_name, std::span<const EnumValueSpec> values,
                   std::optional<uint8_t> open_value)
    : type_name_(type_name), open_value_(open_value) {
  // The position in the list becomes the stored byte, so the list must follow the enumerators of
  // enums.h exactly. One byte numbers at most 256 values.
  uint8_t v = 0;
  for (const EnumValueSpec& s : values) {
    written_.push_back(s.written);
    names_.push_back(s.name.empty() ? camel_name(s.written) : std::string(s.name));
    // A given accepted list replaces the default instead of adding to it. The written text must
    // therefore be repeated in that list, or a saved value would not read back.
    if (s.accepted.empty()) {
      accepted_.emplace_back(s.written, v);
    } else {
      // Several texts may share one value: the ConfirmMode list yields ("always", 0), ("never",
      // 1), ("one_click", 1), ("oneclick", 1). That makes accepted_ longer than written_, so an
      // index into it is not a value.
      for (std::string_view a : s.accepted) accepted_.emplace_back(a, v);
    }
    ++v;
  }
}

// Both arms are string views here: the table already holds views, and the literal lives for the
// whole program.
std::string_view EnumDesc::written(uint8_t v) const { return v < written_.size() ? written_[v] : "?"; }

// The returned view points into names_ and is valid only as long as the descriptor, which for the
// static ones below is until program exit.
std::string_view EnumDesc::name(uint8_t v) const {
  // Both arms are converted explicitly. With a std::string on one side and a literal on the other,
  // the conditional would create a temporary string and the returned view would dangle.
  return v < names_.size() ? std::string_view(names_[v]) : std::string_view("?");
}

// A linear scan in listing order; if a text were listed under two values, the first would win.
Result<uint8_t> EnumDesc::parse(std::string_view text) const {
  for (const auto& [t, v] : accepted_)
    if (t == text) return v;
  // Tested after the scan, so known texts keep their own value. For ColorScheme "graphite" gives 1
  // and "neon" gives 2. The value does not carry the unmatched text, so saving it again writes
  // "unknown".
  if (open_value_) return *open_value_;
  return Error(ErrorKind::Invalid, unknown_variant(text));
}

// Lists accepted texts, not values, so alternative spellings show up too. For ConfirmMode and the
// text "x" the message ends in "expected one of `always`, `never`, `one_click`, `oneclick`", four
// texts for two values.
std::string EnumDesc::unknown_variant(std::string_view text) const {
  std::vector<std::string_view> list;
  list.reserve(accepted_.size());
  for (const auto& a : accepted_) list.push_back(a.first);
  return unknown_variant_text(text, list);
}

// The number of accepted texts picks the wording: none, one, a pair joined by "or", or a comma
// list from three on. The offending text is inserted as it is, without escaping.
std::string unknown_variant_text(std::string_view text, const std::vector<std::string_view>& accepted) {
  std::string out = fmt::format("unknown variant `{}`, expected ", text);
  if (accepted.empty()) {
    out += "nothing";
  } else if (accepted.size() == 1) {
    out += fmt::format("`{}`", accepted[0]);
  } else if (accepted.size() == 2) {
    out += fmt::format("`{}` or `{}`", accepted[0], accepted[1]);
  } else {
    out += "one of ";
    for (size_t i = 0; i < accepted.size(); ++i) {
      if (i) out += ", ";
      out += fmt::format("`{}`", accepted[i]);
    }
  }
  return out;
}

// ---- The enumerations ----

#define KORVID_ENUM(E, ...)                   \
  const EnumDesc& enum_desc(E) {              \
    static const EnumDesc d(#E, __VA_ARGS__); \
    return d;                                 \
  }

// In these lists the order carries the value and the text carries the stored form. Reordering one
// needs the same change in enums.h; changing a written text makes files that hold the old one fail
// to read, unless it stays among the accepted texts. For an open enumeration the trailing number
// is the index of its "unknown" entry and must move with it.
KORVID_ENUM(Language, {{"ru"}, {"en"}, {"zh"}, {"hi"}})
KORVID_ENUM(ColorScheme, {{"dark"}, {"graphite"}, {"unknown"}}, uint8_t{2})
KORVID_ENUM(RendererBackend, {{"auto"}, {"glow"}, {"vulkan"}, {"dx12"}, {"metal"}})
KORVID_ENUM(ArchiveMode, {{"cache"}, {"fetch"}, {"unknown"}}, uint8_t{2})

// The kinds' stored texts, in the order of the kinds (dialogs have none).
const EnumDesc& enum_desc(StoredPanelKind) {
  // The lambda runs once, on the first call, because the value list has to be collected in a loop
  // before the descriptor can be built.
  static const EnumDesc d = [] {
    std::vector<EnumValueSpec> values;
    // Rows without a stored text use up no number: the value is the position among the stored
    // rows, not the row index in kPanelKinds. StoredPanelKind must list the same kinds in the same
    // order.
    for (const PanelKindRow& row : kPanelKinds)
      if (!row.stored.empty()) values.push_back({.written = row.stored, .name = row.log_name});
    // The vector ends with the lambda, which is fine since the descriptor copies the entries; the
    // characters of the stored texts must still live on with the table.
    return EnumDesc("StoredPanelKind", values);
  }();
  return d;
}
// Entries with a second list read several spellings and save one: a ConfirmMode stored as "never"
// reads as OneClick and is written back as "one_click". An empty second list, as for
// "volumeprofile", keeps the written text as the only accepted one and merely makes room for an
// explicit log name, since the derived one would be "Volumeprofile".
KORVID_ENUM(DockNodeType, {{"leaf"}, {"tabs"}, {"split"}})
KORVID_ENUM(SplitAxis, {{"horizontal"}, {"vertical"}})
KORVID_ENUM(ConnectionKind, {{"quik"}, {"binance"}, {"demo"}})
KORVID_ENUM(ConnectionMarket, {{"futures"}, {"spot"}})
KORVID_ENUM(ConfirmMode, {{"always"}, {"one_click", {"never", "one_click", "oneclick"}}})
KORVID_ENUM(TimeInForce, {{"gtc"}, {"ioc"}, {"day"}})
KORVID_ENUM(ProtectionUnit, {{"percent"}, {"steps"}})
KORVID_ENUM(OrderProfilePreset, {{"qscalp"}, {"vataga"}, {"cscalp"}, {"simple"}})

KORVID_ENUM(DomColumnKind, {{"Pnl"},
                            {"VolumeSession", {"Volume5Min", "VolumeSession"}},
                            {"Delta"},
                            {"Price"},
                            {"Bid"},
                            {"Ask"},
                            {"BookQty", {"BookQty", "book_qty"}},
                            {"TradesBid"},
                            {"TradesAsk"},
                            {"Note"},
                            {"Marked"},
                            {"Trades"}})
KORVID_ENUM(BarMetric, {{"VolumeSession", {"Volume5Min", "Volume5MinAsk", "Volume5MinBid", "VolumeSession"}},
                        {"BidQty"},
                        {"AskQty"},
                        {"TradesBidVol"},
                        {"TradesAskVol"},
                        {"Delta"},
                        {"BookQty", {"BookQty", "book_qty"}}})
KORVID_ENUM(ColumnDataType, {{"Volume"}, {"Purchases"}, {"Sales"}, {"Count"}, {"Delta"}})
KORVID_ENUM(TradesDisplay, {{"Volume"}, {"Count"}, {"Both"}})
KORVID_ENUM(TradesSign, {{"NoSign"}, {"WithSign"}})
KORVID_ENUM(SideFilter, {{"Both"}, {"BidOnly"}, {"AskOnly"}})
KORVID_ENUM(BarDirection, {{"LeftToRight"}, {"RightToLeft"}})
KORVID_ENUM(TextAlign, {{"Left"}, {"Center"}, {"Right"}})
KORVID_ENUM(RowHoverMode, {{"None"}, {"Full"}, {"Cell"}, {"LeftEdge"}})
KORVID_ENUM(VolumeDisplayMode, {{"Raw"}, {"Minimize"}, {"Spaced"}})
KORVID_ENUM(GroupPriceDisplay, {{"Lower"}, {"Upper"}, {"Middle"}})
KORVID_ENUM(ClickTradesAction, {{"off"}, {"set_price"}, {"place_limit"}})
KORVID_ENUM(TapeColumnKind, {{"Time"}, {"Price"}, {"Qty"}, {"Count"}})
KORVID_ENUM(TapeFilterMode, {{"Raw"}, {"Aggregated"}})

KORVID_ENUM(BubbleScale, {{"linear"}, {"sqrt"}})
KORVID_ENUM(BubbleFontFamily, {{"auto"}, {"verdana"}, {"calibri"}, {"segoe_ui"}, {"tahoma"}, {"trebuchet_ms"}})
KORVID_ENUM(FontMode, {{"auto"}, {"manual"}})
KORVID_ENUM(PrintStyle, {{"dots"}, {"lines"}, {"both"}})
KORVID_ENUM(PrintMarker, {{"ellipse"}, {"rectangle"}})
KORVID_ENUM(PrintSizeBase, {{"relative"}, {"absolute"}})
KORVID_ENUM(CenterMethod, {{"best_prices"}, {"last_trade"}})
KORVID_ENUM(ClusterColorMode, {{"volume"}, {"delta"}, {"delta_volume"}})
KORVID_ENUM(ClusterVisibility, {{"auto"}, {"always"}, {"never"}})
KORVID_ENUM(BubbleFootprintStyle, {{"delta"}, {"sum"}, {"bid_ask"}})
KORVID_ENUM(ProfileSide, {{"right"}, {"left"}})
KORVID_ENUM(ProfileDigits, {{"off"}, {"full"}, {"short"}})
KORVID_ENUM(OrderRuler, {{"off"}, {"position"}, {"orders"}})
KORVID_ENUM(RulerMode, {{"off"}, {"percent"}, {"points"}})
KORVID_ENUM(BigVolumeMark, {{"cap"}, {"bar_color"}})
KORVID_ENUM(VolumeUnit, {{"lots"}, {"usd"}})
KORVID_ENUM(StopDistanceMode, {{"steps"}, {"percent"}})
KORVID_ENUM(PositionPriceMethod, {{"discount"}, {"fair"}, {"last"}})
KORVID_ENUM(ProfitDisplay, {{"money"}, {"points"}, {"percent"}})

KORVID_ENUM(ChartType, {{"candles"}, {"bars"}, {"line"}, {"area"}, {"footprint"}})
KORVID_ENUM(PriceScale, {{"regular"}, {"log"}, {"percent"}})
KORVID_ENUM(ChartTimeFormat, {{"datetime"}, {"clock"}})
KORVID_ENUM(CrosshairStyle, {{"line"}, {"dashed"}, {"dots"}})
KORVID_ENUM(GridStyle, {{"lines"}, {"dots"}})
KORVID_ENUM(MaKind, {{"sma"}, {"ema"}})
KORVID_ENUM(LineStyle, {{"solid"}, {"dash"}, {"dot"}})
KORVID_ENUM(FootprintMode, {{"full_row"},
                            {"bid_ask_profile"},
                            {"volume_profile"},
                            {"trades_profile"},
                            {"delta_profile"},
                            {"bid_ask_ladder"},
                            {"pos_neg_delta_profile"}})
KORVID_ENUM(FootprintColorScheme, {{"solid"},
                                   {"volume_proportion"},
                                   {"trades_proportion"},
                                   {"bid_ask_volume_proportion"},
                                   {"heatmap_volume"},
                                   {"heatmap_trades"},
                                   {"heatmap_delta"},
                                   {"none"}})
KORVID_ENUM(FootprintContent, {{"volume"},
                               {"trades"},
                               {"volume_trades"},
                               {"volume_delta"},
                               {"delta"},
                               {"delta_centered"},
                               {"bid_ask"},
                               {"bid_ask_centered"},
                               {"none"}})
KORVID_ENUM(IndicatorKind, {{"sma"},
                            {"ema"},
                            {"wma"},
                            {"vwap"},
                            {"bollinger"},
                            {"donchian"},
                            {"rsi"},
                            {"macd"},
                            {"atr"},
                            {"stochastic"},
                            {"volumeprofile", {}, "VolumeProfile"},
                            {"volume"}})
KORVID_ENUM(IndicatorPane, {{"overlay"}, {"pane"}})
KORVID_ENUM(ProfilePeriod, {{"day"}, {"week"}, {"month"}, {"session"}})
KORVID_ENUM(ProfileMode, {{"range"}, {"period"}})
KORVID_ENUM(ProfileType, {{"volume"}, {"trades"}, {"delta"}, {"bidask"}})
KORVID_ENUM(ProfileValues, {{"full"}, {"short"}})
KORVID_ENUM(ValueAreaAlgorithm, {{"poc"}, {"total"}})

KORVID_ENUM(ClockMode, {{"time"}, {"sessions"}})
KORVID_ENUM(ClockLook, {{"tiles"}, {"dials"}})
KORVID_ENUM(TimerMode, {{"interval"}, {"candle"}})
KORVID_ENUM(Exchange, {{"moex"},
                       {"binance"},
                       {"bybit"},
                       {"okx"},
                       {"nyse"},
                       {"nasdaq"},
                       {"cboe"},
                       {"tsx"},
                       {"lse"},
                       {"euronext"},
                       {"xetra"},
                       {"six"},
                       {"borsa_italiana"},
                       {"bme"},
                       {"nordic"},
                       {"eurex"},
                       {"cme"},
                       {"hkex"},
                       {"sse"},
                       {"szse"},
                       {"tse"},
                       {"krx"},
                       {"sgx"},
                       {"asx"},
                       {"nzx"},
                       {"b3"},
                       {"nse"},
                       {"bse"},
                       {"twse"},
                       {"tadawul"},
                       {"jse"},
                       {"cbot"},
                       {"nymex"},
                       {"comex"},
                       {"gpw"},
                       {"ase"},
                       {"cse"},
                       {"budapest"},
                       {"bist"},
                       {"dfm"},
                       {"adx"},
                       {"set"},
                       {"idx"},
                       {"bmv"},
                       {"ice"},
                       {"lme"},
                       {"eex"},
                       {"hose"},
                       {"psx"},
                       {"bvb"},
                       {"coinbase"},
                       {"kraken"},
                       {"bitget"},
                       {"gate_io"},
                       {"ku_coin"},
                       {"mexc"},
                       {"htx"},
                       {"deribit"},
                       {"bursa_malaysia"},
                       {"philippine"},
                       {"qatar"},
                       {"kuwait"},
                       {"casablanca"},
                       {"nigeria"},
                       {"prague"},
                       {"oslo"},
                       {"byma"}})

#undef KORVID_ENUM

// ---- Catalogue matchers ----

namespace {

// Returns the position of the exact, case-sensitive match. A list must stay below 256 ids, because
// position 255 could not be told from ENUM_NONE.
uint8_t match(std::string_view id, std::initializer_list<std::string_view> ids) {
  uint8_t v = 0;
  for (std::string_view s : ids) {
    if (s == id) return v;
    ++v;
  }
  // An empty id ends here as well, as neither list contains one.
  return ENUM_NONE;
}

}  // namespace

// Positions must equal DomColumnKind: "pnl" is 0, "book_qty" is 6, "trades" is 11. The stored
// spelling "VolumeSession" is not an id and gives ENUM_NONE. Callers must test for ENUM_NONE
// before casting to the enumeration.
uint8_t dom_column_kind_from_str(std::string_view id) {
  return match(id, {"pnl", "volume_session", "delta", "price", "bid", "ask", "book_qty", "trades_bid", "trades_ask",
                    "note", "marked", "trades"});
}

// Positions must equal IndicatorKind. The ids match the stored texts except at position 10, where
// the id is "volume_profile" and the stored text "volumeprofile"; each is rejected where the other
// is expected.
uint8_t indicator_kind_from_str(std::string_view id) {
  return match(id, {"sma", "ema", "wma", "vwap", "bollinger", "donchian", "rsi", "macd", "atr", "stochastic",
                    "volume_profile", "volume"});
}

}  // namespace korvid::settings

/*
 * Maps the DOM ladder's records to their stored keys and builds the default set of columns. The
 * tables nest: a panel record contains the ladder settings, which contain a list of column
 * records, while the colours have a table of their own beside them. Each table is a local static
 * made on first use and returned by reference, so all callers share one instance. The tables say
 * which keys must be present but set no numeric limits, so an odd width or zoom goes through to
 * the code that uses it.
 */
#include "korvid/settings/dom.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

// The kind is the one key a column can't do without: a stored column with nothing else is valid
// and takes the initial values of ColumnConfig for the rest, such as a width of 60 and no bar.
const RecordDesc<ColumnConfig>& record_desc(const ColumnConfig*) {
  using R = ColumnConfig;
  // The order matters as well as the names, since read_record also accepts a record as an array of
  // its values. Moving a field would make such an array land in the wrong members, so new ones
  // belong at the end.
  static const RecordDesc<R> d("ColumnConfig", {
                                                   field("kind", &R::kind).required(),
                                                   field("width", &R::width),
                                                   field("show_bar", &R::show_bar),
                                                   field("bar_direction", &R::bar_direction),
                                                   field("bar_metric", &R::bar_metric),
                                                   field("text_align", &R::text_align),
                                                   field("text_inset", &R::text_inset),
                                                   field("text_color", &R::text_color),
                                                   field("background", &R::background),
                                                   field("bar_color", &R::bar_color),
                                                   field("trades_display", &R::trades_display),
                                                   field("trades_sign", &R::trades_sign),
                                                   field("header", &R::header),
                                                   field("header_background", &R::header_background),
                                                   field("header_text_color", &R::header_text_color),
                                                   field("price_digits", &R::price_digits),
                                                   field("shorten_price_zeros", &R::shorten_price_zeros),
                                                   field("data_type", &R::data_type),
                                                   field("period_sec", &R::period_sec),
                                                   field("load_history", &R::load_history),
                                                   field("side_filter", &R::side_filter),
                                                   field("show_unavailable_rows", &R::show_unavailable_rows),
                                               });
  return d;
}

// Also serves as the initial value of DomSettings::columns, so each new DomSettings gets its own
// copy, which can be edited without touching the defaults.
std::vector<ColumnConfig> dom_columns_default() {
  // Sets just the four properties in which the default columns differ. The rest stay at
  // ColumnConfig's initial values, so the optional overrides are unset and the ladder-wide trade
  // display applies.
  auto col = [](DomColumnKind kind, float width, bool bar, BarDirection dir = BarDirection::LeftToRight) {
    ColumnConfig c;
    c.kind = kind;
    c.width = width;
    c.show_bar = bar;
    c.bar_direction = dir;
    return c;
  };
  // The list order is the column order, and the widths add up to 80 + 80 + 60 + 80 + 80 + 60 + 60
  // = 500 px. Bid alone passes a direction, so its bars run right to left, mirroring those of Ask;
  // Price is the one column without bars.
  return {
      col(DomColumnKind::VolumeSession, 80.0f, true),
      col(DomColumnKind::Price, 80.0f, false),
      col(DomColumnKind::Bid, 60.0f, true, BarDirection::RightToLeft),
      col(DomColumnKind::TradesBid, 80.0f, true),
      col(DomColumnKind::TradesAsk, 80.0f, true),
      col(DomColumnKind::Ask, 60.0f, true),
      col(DomColumnKind::Delta, 60.0f, true),
  };
}

// No key is required, so a section that holds only zoom is valid and everything else takes the
// initial values in DomSettings, including the seven default columns.
const RecordDesc<DomSettings>& record_desc(const DomSettings*) {
  using R = DomSettings;
  // A new setting needs both a member in DomSettings and a line here. With the member alone it
  // would compile, but would be neither read nor written, and so return to its default after each
  // load. The keys trades_display and trades_sign also exist in ColumnConfig, where they are
  // optional and override these for one column.
  static const RecordDesc<R> d("DomSettings", {
                                                  field("columns", &R::columns),
                                                  field("row_padding", &R::row_padding),
                                                  field("max_levels", &R::max_levels),
                                                  field("trades_display", &R::trades_display),
                                                  field("trades_sign", &R::trades_sign),
                                                  field("show_column_lines", &R::show_column_lines),
                                                  field("show_row_lines", &R::show_row_lines),
                                                  field("row_hover_mode", &R::row_hover_mode),
                                                  field("row_hover_alpha", &R::row_hover_alpha),
                                                  field("row_hover_anim_ms", &R::row_hover_anim_ms),
                                                  field("tick_group", &R::tick_group),
                                                  field("group_price_display", &R::group_price_display),
                                                  field("scroll_fast_multiplier", &R::scroll_fast_multiplier),
                                                  field("show_mid_line", &R::show_mid_line),
                                                  field("auto_center", &R::auto_center),
                                                  field("auto_center_delay_sec", &R::auto_center_delay_sec),
                                                  field("mid_line_width", &R::mid_line_width),
                                                  field("volume_display", &R::volume_display),
                                                  field("volume_in_money", &R::volume_in_money),
                                                  field("digits_after_decimal", &R::digits_after_decimal),
                                                  field("zoom", &R::zoom),
                                                  field("font_bold", &R::font_bold),
                                                  field("show_clear_bar", &R::show_clear_bar),
                                                  field("show_order_bands", &R::show_order_bands),
                                                  field("click_trades", &R::click_trades),
                                              });
  return d;
}

// The first ten colours must all be present: a table without mid fails to read and does not fall
// back to the factory colour in DomColors. The last four may be missing and then stay unset, so
// the panel can tell "not chosen" from a chosen colour.
const RecordDesc<DomColors>& record_desc(const DomColors*) {
  using R = DomColors;
  // A colour added later should not be marked required, or tables saved before it existed would no
  // longer read.
  static const RecordDesc<R> d("DomColors", {
                                                field("bid", &R::bid).required(),
                                                field("bid_bar", &R::bid_bar).required(),
                                                field("ask", &R::ask).required(),
                                                field("ask_bar", &R::ask_bar).required(),
                                                field("mid", &R::mid).required(),
                                                field("trade_buy", &R::trade_buy).required(),
                                                field("trade_sell", &R::trade_sell).required(),
                                                field("text_primary", &R::text_primary).required(),
                                                field("text_secondary", &R::text_secondary).required(),
                                                field("text_muted", &R::text_muted).required(),
                                                field("marked", &R::marked),
                                                field("bars", &R::bars),
                                                field("clear_bar", &R::clear_bar),
                                                field("header_text", &R::header_text),
                                            });
  return d;
}

// The three parts are required as a whole, but each follows its own table inside. An empty dom
// table is therefore enough, while colors must still bring its ten colours; one missing there
// makes the whole panel record fail.
const RecordDesc<DomPanelSettings>& record_desc(const DomPanelSettings*) {
  using R = DomPanelSettings;
  static const RecordDesc<R> d("DomPanelSettings", {
                                                       field("dom", &R::dom).required(),
                                                       field("style", &R::style).required(),
                                                       field("colors", &R::colors).required(),
                                                   });
  return d;
}

}  // namespace korvid::settings

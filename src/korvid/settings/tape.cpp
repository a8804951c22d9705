/*
 * Maps the tape's records to their stored keys and supplies the factory columns. Each descriptor
 * is a function-local static, built on the first call and then shared, so the returned references
 * stay valid for the rest of the run. The strings are the stored names and the member pointers say
 * where each value lives; renaming a member is harmless, but changing a string changes the file
 * format. The descriptors bound no values, and the records nest: a panel holds tape settings,
 * which hold columns.
 */
#include "korvid/settings/tape.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

const RecordDesc<TapeColumnConfig>& record_desc(const TapeColumnConfig*) {
  using R = TapeColumnConfig;
  // Only kind is required, since it alone says what the column shows. A bare TapeColumnConfig is
  // 60 px wide and centred, which differs from the factory columns below: the Time column there is
  // 90 px and left-aligned.
  static const RecordDesc<R> d("TapeColumnConfig", {
                                                       field("kind", &R::kind).required(),
                                                       field("width", &R::width),
                                                       field("text_align", &R::text_align),
                                                       field("text_color", &R::text_color),
                                                       field("background", &R::background),
                                                       field("header", &R::header),
                                                       field("header_background", &R::header_background),
                                                       field("header_text_color", &R::header_text_color),
                                                       field("show_milliseconds", &R::show_milliseconds),
                                                   });
  return d;
}

// Runs as the initializer of TapeSettings::columns, so every new TapeSettings gets its own vector
// and can edit it freely. The vector's order is the column order, and the four widths add up to
// 250 px.
std::vector<TapeColumnConfig> default_tape_columns() {
  auto col = [](TapeColumnKind kind, float width, TextAlign align) {
    // Fields not set here keep the struct's initializers: no colours of their own, an empty header
    // and no milliseconds.
    TapeColumnConfig c;
    c.kind = kind;
    c.width = width;
    c.text_align = align;
    return c;
  };
  return {
      col(TapeColumnKind::Time, 90.0f, TextAlign::Left),
      col(TapeColumnKind::Price, 70.0f, TextAlign::Left),
      col(TapeColumnKind::Qty, 50.0f, TextAlign::Left),
      col(TapeColumnKind::Count, 40.0f, TextAlign::Center),
  };
}

const RecordDesc<TapeSettings>& record_desc(const TapeSettings*) {
  using R = TapeSettings;
  // No key is required, so an empty table is a valid tape section. window_version is the one key
  // whose missing value differs from its initializer: a table holding aggregate_window_ms = 500
  // and no window_version reads as 500 and 0, while a fresh TapeSettings holds 10 and 1. Nothing
  // here converts the 500; the 0 only marks the record for the loader.
  static const RecordDesc<R> d("TapeSettings", {
                                                   field("columns", &R::columns),
                                                   field("tape_period_sec", &R::tape_period_sec),
                                                   field("show_column_lines", &R::show_column_lines),
                                                   field("show_bar", &R::show_bar),
                                                   field("bar_direction", &R::bar_direction),
                                                   field("bar_alpha", &R::bar_alpha),
                                                   field("aggregate_enabled", &R::aggregate_enabled),
                                                   field("aggregate_window_ms", &R::aggregate_window_ms),
                                                   field("window_version", &R::window_version).absent(0),
                                                   field("large_trade_enabled", &R::large_trade_enabled),
                                                   field("large_trade_qty", &R::large_trade_qty),
                                                   field("large_trade_alpha", &R::large_trade_alpha),
                                                   field("time_separator_enabled", &R::time_separator_enabled),
                                                   field("time_separator_sec", &R::time_separator_sec),
                                                   field("min_qty_filter", &R::min_qty_filter),
                                                   field("filter_mode", &R::filter_mode),
                                                   field("tape_visible", &R::tape_visible),
                                                   field("alternate_background", &R::alternate_background),
                                                   field("volume_display", &R::volume_display),
                                                   field("digits_after_decimal", &R::digits_after_decimal),
                                                   field("zoom", &R::zoom),
                                               });
  return d;
}

const RecordDesc<TapeColors>& record_desc(const TapeColors*) {
  using R = TapeColors;
  // The initializers in TapeColors do not stand in for a missing key. A further colour marked
  // required would also make stored tables without that colour unreadable.
  static const RecordDesc<R> d("TapeColors", {
                                                 field("buy", &R::buy).required(),
                                                 field("sell", &R::sell).required(),
                                                 field("bar_buy", &R::bar_buy).required(),
                                                 field("bar_sell", &R::bar_sell).required(),
                                                 field("text_primary", &R::text_primary).required(),
                                                 field("text_secondary", &R::text_secondary).required(),
                                                 field("text_muted", &R::text_muted).required(),
                                             });
  return d;
}

const RecordDesc<TapePanelSettings>& record_desc(const TapePanelSettings*) {
  using R = TapePanelSettings;
  // Required covers the presence of the three tables, not what is inside them. An empty tape table
  // is enough, because TapeSettings requires no key, whereas an empty colors table still lacks its
  // seven colours.
  static const RecordDesc<R> d("TapePanelSettings", {
                                                        field("tape", &R::tape).required(),
                                                        field("style", &R::style).required(),
                                                        field("colors", &R::colors).required(),
                                                    });
  return d;
}

}  // namespace korvid::settings

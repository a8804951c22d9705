/*
 * Builds the tables that tie each stored key of a chart's settings to the struct member it fills,
 * and makes the indicator a new chart starts with. Each record_desc overload is chosen by the type
 * of its pointer argument, which is unnamed and never read, so a typed null pointer is enough. The
 * tables are function-local statics: the first call builds one and later calls return the same
 * object. Smaller records, such as legend, colours and footprint, have tables of their own, and
 * the chart table names only the member that holds them. Keys fall back to the member initializers
 * in chart.h unless a field here is marked required or given its own absent value.
 */
#include "korvid/settings/chart.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

// ---- Colours, legend and drawing defaults ----

const RecordDesc<ChartColors>& record_desc(const ChartColors*) {
  using R = ChartColors;
  // The quoted keys are the stored names and the member pointers say where values go, so renaming
  // a member leaves saved files readable, while changing a string cuts off values saved under the
  // old key. A member added to the struct needs a line here too: the defaulted operator== would
  // compare it at once, but this table would not carry it.
  static const RecordDesc<R> d("ChartColors", {
                                                  field("candle_up", &R::candle_up),
                                                  field("candle_down", &R::candle_down),
                                                  field("candle_wick", &R::candle_wick),
                                                  field("candle_border", &R::candle_border),
                                                  field("volume_up", &R::volume_up),
                                                  field("volume_down", &R::volume_down),
                                                  field("grid", &R::grid),
                                                  field("axis_line", &R::axis_line),
                                                  field("axis_text", &R::axis_text),
                                                  field("crosshair", &R::crosshair),
                                                  field("last_up", &R::last_up),
                                                  field("last_down", &R::last_down),
                                                  field("legend_text", &R::legend_text),
                                                  field("legend_bg", &R::legend_bg),
                                                  field("plot_bg", &R::plot_bg),
                                                  field("watermark", &R::watermark),
                                                  field("drawing_default", &R::drawing_default),
                                                  field("drawing_selected", &R::drawing_selected),
                                                  field("footprint_buy", &R::footprint_buy),
                                                  field("footprint_sell", &R::footprint_sell),
                                                  field("footprint_heat", &R::footprint_heat),
                                                  field("footprint_poc", &R::footprint_poc),
                                                  field("footprint_va", &R::footprint_va),
                                                  field("imbalance", &R::imbalance),
                                                  field("muted", &R::muted),
                                              });
  // The reference stays good after the call because d is static. C++ also guarantees that when
  // several threads make the first call together, one builds the table and the others wait for it.
  return d;
}

// The legend's switches fall back one by one, not as a group. A legend table holding only volume =
// false still reads symbol, interval, ohlc and change as true, and time as false, because time is
// the one member that starts off.
const RecordDesc<LegendFields>& record_desc(const LegendFields*) {
  using R = LegendFields;
  static const RecordDesc<R> d("LegendFields", {
                                                   field("symbol", &R::symbol),
                                                   field("interval", &R::interval),
                                                   field("ohlc", &R::ohlc),
                                                   field("volume", &R::volume),
                                                   field("change", &R::change),
                                                   field("time", &R::time),
                                               });
  return d;
}

const RecordDesc<DrawingDefaults>& record_desc(const DrawingDefaults*) {
  using R = DrawingDefaults;
  // No range is attached to these fields, so the record can hold more than a drawing will use. A
  // stored width of 9.0 stays 9.0 here and a new drawing takes 6.0; a stored fill_alpha of 300
  // stays 300 and the drawing takes 255. Code that reads the record directly has to apply the same
  // limits.
  static const RecordDesc<R> d("DrawingDefaults", {
                                                      field("width", &R::width),
                                                      field("line", &R::line),
                                                      field("fill_alpha", &R::fill_alpha),
                                                  });
  return d;
}

// ---- Footprint ----

const RecordDesc<FootprintSettings>& record_desc(const FootprintSettings*) {
  using R = FootprintSettings;
  // For scale and retention_min, a missing key and a stored zero mean different things. Without
  // the keys they read as 1 tick per row and 150 minutes; a stored 0 asks for automatic rows and
  // for no time limit. Dropping zeros as if they were empty would therefore change the chart.
  static const RecordDesc<R> d("FootprintSettings", {
                                                        field("content", &R::content),
                                                        field("mode", &R::mode),
                                                        field("color_scheme", &R::color_scheme),
                                                        field("scale", &R::scale),
                                                        field("value_area_percent", &R::value_area_percent),
                                                        field("imbalance_percent", &R::imbalance_percent),
                                                        field("volume_filter", &R::volume_filter),
                                                        field("min_difference", &R::min_difference),
                                                        field("show_footer", &R::show_footer),
                                                        field("retention_min", &R::retention_min),
                                                    });
  return d;
}

// ---- Indicators ----

const RecordDesc<IndicatorParams>& record_desc(const IndicatorParams*) {
  using R = IndicatorParams;
  // std_x10 carries one decimal place in an integer: 20 stands for 2.0 standard deviations and 25
  // for 2.5, so a reader divides by ten. The value_area key here belongs to one indicator and is
  // separate from the footprint's value_area_percent; both start at 70, but changing one leaves
  // the other alone.
  static const RecordDesc<R> d("IndicatorParams", {
                                                      field("period", &R::period),
                                                      field("std_x10", &R::std_x10),
                                                      field("fast", &R::fast),
                                                      field("slow", &R::slow),
                                                      field("signal", &R::signal),
                                                      field("level_low", &R::level_low),
                                                      field("level_high", &R::level_high),
                                                      field("profile_scale", &R::profile_scale),
                                                      field("profile_width", &R::profile_width),
                                                      field("value_area", &R::value_area),
                                                      field("profile_mode", &R::profile_mode),
                                                      field("profile_period", &R::profile_period),
                                                      field("va_algorithm", &R::va_algorithm),
                                                      field("profile_type", &R::profile_type),
                                                      field("profile_side", &R::profile_side),
                                                      field("profile_values", &R::profile_values),
                                                  });
  return d;
}

// Describes one entry of the chart's indicator list. The calculation parameters sit one level down
// under params, while colours, width, visibility and pane belong to the entry itself.
const RecordDesc<IndicatorConfig>& record_desc(const IndicatorConfig*) {
  using R = IndicatorConfig;
  // kind is required because every other field only makes sense once the kind is known. Its
  // initializer, Sma, serves records made in code; without the mark, an entry that lost its kind
  // would quietly turn into a moving average. The four colours are optional members, so a missing
  // one stays absent and does not become a fixed colour.
  static const RecordDesc<R> d("IndicatorConfig", {
                                                      field("kind", &R::kind).required(),
                                                      field("params", &R::params),
                                                      field("color", &R::color),
                                                      field("poc_color", &R::poc_color),
                                                      field("vah_color", &R::vah_color),
                                                      field("val_color", &R::val_color),
                                                      field("width", &R::width),
                                                      field("visible", &R::visible),
                                                      field("pane", &R::pane),
                                                  });
  return d;
}

// Called by the member initializer of ChartSettings::indicators, so each default-made chart record
// gets its own copy, returned by value. Changing the result changes what every new chart starts
// with, and also what a record must hold to compare equal to the default.
IndicatorConfig volume_indicator_default() {
  IndicatorConfig c;
  // Both assignments are needed, since a plain IndicatorConfig is an Sma drawn as an overlay. The
  // rest keeps its initializers: width 1.5, visible, no colour set, and the standard parameters.
  c.kind = IndicatorKind::Volume;
  c.pane = IndicatorPane::Pane;
  return c;
}

// ---- The chart record ----

const RecordDesc<ChartSettings>& record_desc(const ChartSettings*) {
  using R = ChartSettings;
  // The two absent values work as a pair and differ from the initializers on purpose. A file with
  // neither key reads as show_volume true with an empty list, which the loader's conversion can
  // turn into a volume indicator; a record made in code has show_volume false and that indicator
  // already in the list. Without absent({}), an old file would seem to hold an indicator it never
  // stored. show_ma needs no such mark, as its initializer is already false.
  static const RecordDesc<R> d("ChartSettings", {
                                                    field("interval_sec", &R::interval_sec),
                                                    field("visible_candles", &R::visible_candles),
                                                    field("show_volume", &R::show_volume).absent(true),
                                                    field("volume_share", &R::volume_share),
                                                    field("pane_height", &R::pane_height),
                                                    field("show_grid", &R::show_grid),
                                                    field("show_crosshair", &R::show_crosshair),
                                                    field("chart_type", &R::chart_type),
                                                    field("show_ma", &R::show_ma),
                                                    field("ma_fast", &R::ma_fast),
                                                    field("ma_slow", &R::ma_slow),
                                                    field("ma_kind", &R::ma_kind),
                                                    field("indicators", &R::indicators).absent({}),
                                                    field("candle_body_px", &R::candle_body_px),
                                                    field("candle_border", &R::candle_border),
                                                    field("legend", &R::legend),
                                                    field("show_countdown", &R::show_countdown),
                                                    field("time_format", &R::time_format),
                                                    field("price_scale", &R::price_scale),
                                                    field("invert_scale", &R::invert_scale),
                                                    field("show_price_labels", &R::show_price_labels),
                                                    field("price_axis_px", &R::price_axis_px),
                                                    field("show_last_price", &R::show_last_price),
                                                    field("price_margin_top", &R::price_margin_top),
                                                    field("price_margin_bottom", &R::price_margin_bottom),
                                                    field("lock_price", &R::lock_price),
                                                    field("grid_style", &R::grid_style),
                                                    field("crosshair_style", &R::crosshair_style),
                                                    field("crosshair_width", &R::crosshair_width),
                                                    field("show_watermark", &R::show_watermark),
                                                    field("show_pane_separator", &R::show_pane_separator),
                                                    field("colors", &R::colors),
                                                    field("drawing_defaults", &R::drawing_defaults),
                                                    field("drawing_magnet", &R::drawing_magnet),
                                                    field("drawing_keep", &R::drawing_keep),
                                                    field("drawing_rail_hidden", &R::drawing_rail_hidden),
                                                    field("footprint", &R::footprint),
                                                });
  return d;
}

const RecordDesc<ChartPanelSettings>& record_desc(const ChartPanelSettings*) {
  using R = ChartPanelSettings;
  // A panel must bring both tables, unlike the bubble DOM panel, whose two parts take defaults
  // when absent. The mark covers only the presence of chart and style: no field directly inside
  // chart is required, so those still fall back singly.
  static const RecordDesc<R> d("ChartPanelSettings", {
                                                         field("chart", &R::chart).required(),
                                                         field("style", &R::style).required(),
                                                     });
  return d;
}

}  // namespace korvid::settings

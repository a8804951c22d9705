// The panel records: DOM, tape, bubble DOM, chart, heatmap, clock and timer, their written
// defaults, reading rules and error texts, the stored enumeration texts, and the whole
// default settings record.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "korvid/settings/kit.h"
#include "korvid/settings/settings.h"
#include "settings/all_sections.h"

namespace korvid::settings {
namespace {

// ---- Helpers: one record as the table `x` of a document ----

template <class R>
std::string text_of(const R& r) {
  // Writing under the path `x` and storing the value under the key `x` makes the record's own keys
  // appear below `[x]` and its sub-tables as `[x.name]`. The expected texts and the line scans
  // further down count on these exact headers.
  Result<TomlValue> v = write_as(r, "x");
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error().message);
  // The write error is already recorded by the EXPECT above; leaving here keeps `*v` from being
  // taken out of a failed result. The caller then compares against an empty string and fails a
  // second time.
  if (!v.ok()) return {};
  TomlTable t;
  // The value is moved into the table, so `v` must not be read after this line.
  t.add("x", std::move(*v));
  return toml_render(t);
}

// Parses a whole document and reads the value of its key `x` as an R. That value can be a table
// (`[x]`), an array (`x = [[1, 2, 3, 4], ...]`) or a plain value (`x = 1`), so one helper serves
// the table form, the positional form and the wrong-type cases. The path passed to `read_as` is
// why reading errors begin with `x:` or `x.`.
template <class R>
Result<R> parse_x(std::string_view text) {
  Result<TomlTable> t = toml_parse(text);
  // A syntax error is handed on as it is. In an error case it would show up as a text without the
  // expected path, which tells a malformed test input from a rejected value.
  if (!t.ok()) return t.error();
  const TomlValue* v = t->find("x");
  // A text holding only `[x.style]` still gets past this check, since in TOML such a header
  // creates `x` as well. Only a text that defines no `x`, for example an empty one, ends here.
  if (!v) return Error(ErrorKind::Invalid, "no table x");
  return read_as<R>(*v, "x");
}

// Reads text that has to be accepted. The function returns a value, so it cannot use the ASSERT
// macros, which need a void function; it records the failure with its message and the input and
// falls back to `R{}`. R must therefore be default constructible, and after such a failure later
// checks in the same test look at a default record.
template <class R>
R read_ok(std::string_view text) {
  Result<R> r = parse_x<R>(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message) << "\n" << text;
  return r.ok() ? *r : R{};
}

// Yields the message of a reading that has to fail. An input that is accepted by mistake gives
// `<no error>`, so the comparison fails with a readable difference and the other cases still run.
template <class R>
std::string read_error(std::string_view text) {
  Result<R> r = parse_x<R>(text);
  return r.ok() ? "<no error>" : r.error().message;
}

// Writes the record and reads the text back. Both halves record their own failures: if writing
// fails, the empty text then also fails in `parse_x` with `no table x`. A field that is written
// but not read, or the reverse, shows as an inequality against the original, provided it holds a
// value other than the one an absent key gives.
template <class R>
R roundtrip(const R& r) {
  return read_ok<R>(text_of(r));
}

// The counterpart of `text_of` for a whole file: headers carry the section's real name, such as
// `[dom]`, and sections left unset in `f` leave no trace in the text. A test can thus fill one
// section and compare the complete output.
std::string section_text(const SettingsFile& f) {
  Result<std::string> t = settings_file_text(f);
  EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().message);
  return t.ok() ? *t : "";
}

// The eleven keys every DOM column writes.
std::string dom_column(std::string_view table, std::string_view kind, std::string_view width, bool bar,
                       std::string_view dir = "LeftToRight") {
  // The leading newline is the blank line that stands before each table header. Widths are passed
  // as text so that the written form, `80.0` and not `80`, is part of the check. Optional keys
  // such as `bar_metric` or `text_color` are left out here because a column that does not set them
  // does not write them.
  return "\n[[" + std::string(table) + "]]\nkind = \"" + std::string(kind) + "\"\nwidth = " + std::string(width) +
         "\nshow_bar = " + (bar ? "true" : "false") + "\nbar_direction = \"" + std::string(dir) +
         "\"\ntext_align = \"Center\"\ntext_inset = 0.0\nheader = \"\"\nshorten_price_zeros = false\n"
         "load_history = false\nside_filter = \"Both\"\nshow_unavailable_rows = false\n";
}

// `align` is a parameter because the default columns differ in it: Time, Price and Qty are written
// with `Left`, Count with `Center`.
std::string tape_column(std::string_view table, std::string_view kind, std::string_view width, std::string_view align) {
  return "\n[[" + std::string(table) + "]]\nkind = \"" + std::string(kind) + "\"\nwidth = " + std::string(width) +
         "\ntext_align = \"" + std::string(align) + "\"\nheader = \"\"\nshow_milliseconds = false\n";
}

// ---- Golden files of the written defaults ----

TEST(PanelRecordsGolden, DomSection) {
  // Only `dom` is given a value, so the expected text can be the complete file: a stray key from
  // another section would break the equality.
  SettingsFile f;
  f.dom = settings_default().dom;
  // The plain keys come first and the column tables last. TOML assigns each key to the latest
  // header above it, so a plain `[dom]` key written after `[[dom.columns]]` would belong to that
  // column instead.
  EXPECT_EQ(
      section_text(f),
      "[dom]\nrow_padding = 4.0\nmax_levels = 50\ntrades_display = \"Volume\"\ntrades_sign = \"NoSign\"\n"
      "show_column_lines = true\nshow_row_lines = true\nrow_hover_mode = \"Full\"\nrow_hover_alpha = 25\n"
      "row_hover_anim_ms = 150\ntick_group = 1\ngroup_price_display = \"Lower\"\nscroll_fast_multiplier = 10\n"
      "show_mid_line = true\nauto_center = false\nauto_center_delay_sec = 60\nmid_line_width = 1.0\n"
      "volume_display = \"Raw\"\nvolume_in_money = false\ndigits_after_decimal = 2\nzoom = 1.0\n"
      "font_bold = false\nshow_clear_bar = true\nshow_order_bands = true\nclick_trades = \"off\"\n" +
          dom_column("dom.columns", "VolumeSession", "80.0", true) + dom_column("dom.columns", "Price", "80.0", false) +
          dom_column("dom.columns", "Bid", "60.0", true, "RightToLeft") +
          dom_column("dom.columns", "TradesBid", "80.0", true) + dom_column("dom.columns", "TradesAsk", "80.0", true) +
          dom_column("dom.columns", "Ask", "60.0", true) + dom_column("dom.columns", "Delta", "60.0", true));
}

// Sets a good part of a column's optional fields and replaces the default column list, so the
// expected text fixes where each optional key stands among the plain ones, for example
// `bar_metric` between `bar_direction` and `text_align`.
TEST(PanelRecordsGolden, DomPanelWithColoursAndColumnOverrides) {
  DomPanelSettings p;
  // Fields not set below show the defaults of the column type itself: the expected text has width
  // 60.0 and no bar, while the first of the default DOM columns has 80.0 and a bar.
  ColumnConfig c;
  c.kind = DomColumnKind::Trades;
  c.bar_metric = BarMetric::BookQty;
  c.text_color = rgba(1, 2, 3);
  c.trades_sign = TradesSign::WithSign;
  c.header = "Сделки";
  c.price_digits = 3;
  c.data_type = ColumnDataType::Purchases;
  c.period_sec = 300;
  p.dom.columns = {c};
  // Alpha 0 is a set colour, not an absent one: it is written in full as `[9, 9, 9, 0]`. The other
  // optional colours (`marked`, `bars`, `clear_bar`) stay unset and do not appear.
  p.colors.header_text = rgba(9, 9, 9, 0);
  std::string text = text_of(p);
  // The same keys and values as in the `[dom]` section above: a panel stores a complete DOM record
  // of its own, and only its column list differs here. A changed DOM default has to be updated in
  // both places.
  const std::string dom_keys =
      "row_padding = 4.0\nmax_levels = 50\ntrades_display = \"Volume\"\ntrades_sign = \"NoSign\"\n"
      "show_column_lines = true\nshow_row_lines = true\nrow_hover_mode = \"Full\"\nrow_hover_alpha = 25\n"
      "row_hover_anim_ms = 150\ntick_group = 1\ngroup_price_display = \"Lower\"\nscroll_fast_multiplier = 10\n"
      "show_mid_line = true\nauto_center = false\nauto_center_delay_sec = 60\nmid_line_width = 1.0\n"
      "volume_display = \"Raw\"\nvolume_in_money = false\ndigits_after_decimal = 2\nzoom = 1.0\n"
      "font_bold = false\nshow_clear_bar = true\nshow_order_bands = true\nclick_trades = \"off\"\n";
  // `[x]` has no lines of its own because the panel's members are all tables: `dom`, `style` and
  // `colors`, in that order. The column table comes straight after the DOM keys and before
  // `[x.style]`.
  EXPECT_EQ(
      text,
      "[x]\n\n[x.dom]\n" + dom_keys +
          "\n[[x.dom.columns]]\nkind = \"Trades\"\nwidth = 60.0\nshow_bar = false\nbar_direction = \"LeftToRight\"\n"
          "bar_metric = \"BookQty\"\ntext_align = \"Center\"\ntext_inset = 0.0\ntext_color = [1, 2, 3, 255]\n"
          "trades_sign = \"WithSign\"\nheader = \"Сделки\"\nprice_digits = 3\nshorten_price_zeros = false\n"
          "data_type = \"Purchases\"\nperiod_sec = 300\nload_history = false\nside_filter = \"Both\"\n"
          "show_unavailable_rows = false\n"
          "\n[x.style]\nrow_height = 18.0\nfont_size_normal = 13.0\nfont_size_small = 11.0\n"
          "\n[x.colors]\nbid = [90, 170, 255, 255]\nbid_bar = [40, 80, 130, 255]\nask = [255, 130, 90, 255]\n"
          "ask_bar = [130, 60, 40, 255]\nmid = [200, 200, 210, 255]\ntrade_buy = [80, 220, 130, 255]\n"
          "trade_sell = [255, 90, 90, 255]\ntext_primary = [230, 233, 239, 255]\n"
          "text_secondary = [167, 174, 187, 255]\ntext_muted = [107, 115, 130, 255]\n"
          "header_text = [9, 9, 9, 0]\n");
  // The comparison above covers writing only. Reading the same record back also covers the
  // non-ASCII header text and the optional fields, which must come back set to the same values.
  EXPECT_EQ(roundtrip(p), p);
}

TEST(PanelRecordsGolden, TapeSectionAndPanel) {
  SettingsFile f;
  f.tape = settings_default().tape;
  // Shared by the section and the panel check below. It begins after the place of `columns` and
  // `tape_period_sec`, so either can be put in front of it.
  const std::string keys =
      "show_column_lines = true\nshow_bar = true\nbar_direction = \"LeftToRight\"\nbar_alpha = 40\n"
      "aggregate_enabled = true\naggregate_window_ms = 10\nwindow_version = 1\nlarge_trade_enabled = true\n"
      "large_trade_qty = 50\nlarge_trade_alpha = 60\ntime_separator_enabled = true\ntime_separator_sec = 60\n"
      "min_qty_filter = 0\nfilter_mode = \"Aggregated\"\ntape_visible = true\nvolume_display = \"Raw\"\n"
      "digits_after_decimal = 2\nzoom = 1.0\n";
  // The column list is the first field of the record, yet it is written after the plain keys as
  // soon as it has entries, because it then takes the form of array tables.
  EXPECT_EQ(section_text(f), "[tape]\n" + keys + tape_column("tape.columns", "Time", "90.0", "Left") +
                                 tape_column("tape.columns", "Price", "70.0", "Left") +
                                 tape_column("tape.columns", "Qty", "50.0", "Left") +
                                 tape_column("tape.columns", "Count", "40.0", "Center"));

  // An empty column list is the first line; set optionals take their places.
  TapePanelSettings p;
  // An empty list has no array-table form, so it is written as the plain key `columns = []`. The
  // key is needed: a tape table without it reads back with the four default columns, and the
  // user's empty list would be lost.
  p.tape.columns.clear();
  // Zero in an optional is a value of its own and is written as `tape_period_sec = 0`. The default
  // section above, where the field is unset, has no such line.
  p.tape.tape_period_sec = 0;
  p.tape.alternate_background = rgba(10, 20, 30, 40);
  std::string set_keys = keys;
  // A replace of length 0 is an insertion: the new line goes in right before `volume_display`,
  // behind `tape_visible = true`. The search text has to stay in `keys`, since with no match
  // `find` returns npos and `replace` throws.
  set_keys.replace(set_keys.find("volume_display"), 0, "alternate_background = [10, 20, 30, 40]\n");
  // `tape_period_sec` follows `columns` directly and precedes `show_column_lines`, so both
  // optionals of this record land in the middle of the text and not at its end.
  EXPECT_EQ(text_of(p), "[x]\n\n[x.tape]\ncolumns = []\ntape_period_sec = 0\n" + set_keys +
                            "\n[x.style]\nrow_height = 18.0\nfont_size_normal = 13.0\nfont_size_small = 11.0\n"
                            "\n[x.colors]\nbuy = [80, 220, 130, 255]\nsell = [255, 90, 90, 255]\n"
                            "bar_buy = [80, 220, 130, 255]\nbar_sell = [255, 90, 90, 255]\n"
                            "text_primary = [230, 233, 239, 255]\ntext_secondary = [167, 174, 187, 255]\n"
                            "text_muted = [107, 115, 130, 255]\n");
  EXPECT_EQ(roundtrip(p), p);
}

TEST(PanelRecordsGolden, ChartSection) {
  SettingsFile f;
  // The default chart carries its volume as an entry of the indicator list, and `show_volume` is
  // false. In the text the `[chart.indicators.params]` table belongs to the `[[chart.indicators]]`
  // entry just above it, and `[chart.colors]` is a bare header because no chart colour is set.
  f.chart = settings_default().chart;
  EXPECT_EQ(section_text(f),
            "[chart]\ninterval_sec = 60\nvisible_candles = 80\nshow_volume = false\nvolume_share = 20\n"
            "pane_height = 72\nshow_grid = true\nshow_crosshair = true\nchart_type = \"candles\"\nshow_ma = false\n"
            "ma_fast = 9\nma_slow = 21\nma_kind = \"sma\"\ncandle_body_px = 0\ncandle_border = false\n"
            "show_countdown = false\ntime_format = \"datetime\"\nprice_scale = \"regular\"\ninvert_scale = false\n"
            "show_price_labels = true\nprice_axis_px = 64\nshow_last_price = true\nprice_margin_top = 5\n"
            "price_margin_bottom = 5\nlock_price = false\ngrid_style = \"lines\"\ncrosshair_style = \"line\"\n"
            "crosshair_width = 1\nshow_watermark = false\nshow_pane_separator = true\ndrawing_magnet = true\n"
            "drawing_keep = false\ndrawing_rail_hidden = false\n"
            "\n[[chart.indicators]]\nkind = \"volume\"\nwidth = 1.5\nvisible = true\npane = \"pane\"\n"
            "\n[chart.indicators.params]\nperiod = 20\nstd_x10 = 20\nfast = 12\nslow = 26\nsignal = 9\n"
            "level_low = 30\nlevel_high = 70\nprofile_scale = 1\nprofile_width = 25\nvalue_area = 70\n"
            "profile_mode = \"period\"\nprofile_period = \"day\"\nva_algorithm = \"poc\"\nprofile_type = \"volume\"\n"
            "profile_side = \"left\"\nprofile_values = \"full\"\n"
            "\n[chart.legend]\nsymbol = true\ninterval = true\nohlc = true\nvolume = true\nchange = true\n"
            "time = false\n"
            "\n[chart.colors]\n"
            "\n[chart.drawing_defaults]\nwidth = 1.5\nline = \"solid\"\nfill_alpha = 32\n"
            "\n[chart.footprint]\ncontent = \"volume\"\nmode = \"full_row\"\ncolor_scheme = \"solid\"\nscale = 1\n"
            "value_area_percent = 70\nimbalance_percent = 150\nvolume_filter = 0\nmin_difference = 0\n"
            "show_footer = false\nretention_min = 150\n");

  // An empty indicator list stays a plain key between ma_kind and candle_body_px.
  ChartSettings c;
  // Removes the volume indicator that a default record starts with, so that the list is written in
  // its empty, plain-key form.
  c.indicators.clear();
  // With three arguments the colour is opaque, hence the fourth number 255 in the expected line.
  // The key now appears under a header that is bare in the default text.
  c.colors.grid = rgba(40, 40, 40);
  std::string text = text_of(c);
  // The neighbours are part of the searched text, so the check pins the position as well as the
  // presence of the key. With entries in the list this spot stays bare and the tables come after
  // the plain keys.
  EXPECT_NE(text.find("ma_kind = \"sma\"\nindicators = []\ncandle_body_px = 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[x.colors]\ngrid = [40, 40, 40, 255]\n\n[x.drawing_defaults]"), std::string::npos) << text;
}

// Three sections in one file also fix the order in which sections are written and the single blank
// line between them. Optional fields left unset, such as the heatmap colours and the clock's
// `zone_minutes`, have no line.
TEST(PanelRecordsGolden, SmallSections) {
  Settings d = settings_default();
  SettingsFile f;
  f.heatmap = d.heatmap;
  f.clock = d.clock;
  f.timer = d.timer;
  EXPECT_EQ(section_text(f),
            "[heatmap]\nbucket_sec = 1\nvisible_buckets = 300\npercentile = 95.0\nprice_group = 1\n"
            "pause_on_open = false\nshow_grid = true\nshow_crosshair = true\nmin_opacity = 0.15\nmax_opacity = 1.0\n"
            "\n[clock]\nmode = \"time\"\nlook = \"tiles\"\nsize = 100\npad = 8\n"
            "exchanges = [\"moex\", \"binance\", \"nyse\", \"lse\", \"cme\", \"hkex\", \"tse\"]\nuse_24h = true\n"
            "show_seconds = true\nshow_date = true\n"
            "\n[timer]\nmode = \"interval\"\ninterval_sec = 300\ncandle_sec = 300\nflash_sec = 0\n");
}

// The literal is the full default section. Unset optionals (`center_method`, `active_profile`, the
// colours) are absent. The two empty collections differ: the empty `order_profiles` list is
// written as `[]`, while the empty `volume_choices` map leaves nothing at all. `work_volumes`
// comes last because it is a table.
TEST(PanelRecordsGolden, BubbleDomSectionAllKeysInOrder) {
  SettingsFile f;
  f.bubble_dom = settings_default().bubble_dom;
  EXPECT_EQ(section_text(f),
            "[bubble_dom]\n"
            "scale = \"sqrt\"\n"
            "print_radius_large = 11.0\n"
            "print_radius_medium = 7.0\n"
            "print_radius_small = 4.0\n"
            "print_size_base = \"relative\"\n"
            "print_size_2 = 10\n"
            "print_size_3 = 20\n"
            "print_aggregate_enabled = true\n"
            "print_aggregate_ms = 10\n"
            "print_marker = \"ellipse\"\n"
            "print_merge_small = true\n"
            "show_volume = true\n"
            "ring_spread = true\n"
            "footprint_sec = 300\n"
            "footprint_style = \"sum\"\n"
            "footprint_columns = 0\n"
            "footprint_col_px = 0\n"
            "color_by_delta = true\n"
            "show_poc = true\n"
            "show_profile = true\n"
            "profile_share = 0.55\n"
            "profile_digits = \"short\"\n"
            "profile_digits_inside = false\n"
            "show_clusters = \"auto\"\n"
            "show_candle_body = false\n"
            "spread_paint = true\n"
            "spread_borders = false\n"
            "spread_shorten = false\n"
            "show_notification_ribbon = false\n"
            "link_group = 0\n"
            "print_distance = -3.0\n"
            "print_blank_shift = 4.0\n"
            "print_tick_ms = 750\n"
            "print_drift = false\n"
            "print_min_qty = 0\n"
            "print_min_usd = 0\n"
            "print_label_min_qty = 0\n"
            "print_label_min_usd = 0\n"
            "print_delete_min_qty = 0\n"
            "print_delete_min_usd = 0\n"
            "print_dim_filtered = false\n"
            "print_numbers_from = 0\n"
            "print_big_qty = 0\n"
            "print_full_scale = 0\n"
            "print_numbers = true\n"
            "print_polyline = false\n"
            "print_line_width = 1\n"
            "full_scale_volume = 0\n"
            "footprint_share = 0.42\n"
            "ladder_share = 0.27\n"
            "prints_share = 0.38\n"
            "price_share = 0.42\n"
            "collapse_footprint = false\n"
            "collapse_prints = false\n"
            "fixed_depth = 0\n"
            "show_imbalance = true\n"
            "imbalance_ratio = 3\n"
            "show_values_from = 0\n"
            "mark_values_from = 0\n"
            "price_side = \"right\"\n"
            "work_block_h = 0.0\n"
            "footer_h = 0.0\n"
            "show_order_bands = true\n"
            "auto_center = true\n"
            "auto_center_delay_sec = 60\n"
            "center_by_spread = false\n"
            "fast_scroll_steps = 5\n"
            "order_ruler = \"off\"\n"
            "order_throw_steps = 0\n"
            "stop_throw_steps = 0\n"
            "stop_loss_steps = 0\n"
            "take_profit_steps = 0\n"
            "trailing_steps = 0\n"
            "stop_distance_mode = \"steps\"\n"
            "volume_display = \"lots\"\n"
            "position_price_method = \"discount\"\n"
            "profit_display = \"points\"\n"
            "market_close = true\n"
            "market_reverse = true\n"
            "market_buy = true\n"
            "market_sell = true\n"
            "market_switches_version = 1\n"
            "order_preset = \"qscalp\"\n"
            "order_profiles = []\n"
            "level_line_minor = 0\n"
            "level_line_major = 0\n"
            "cluster_font_px = 0.0\n"
            "print_font_px = 0.0\n"
            "ladder_font_px = 0.0\n"
            "font_mode = \"auto\"\n"
            "big_volume_1_lots = 0\n"
            "big_volume_1_usd = 0\n"
            "big_volume_2_lots = 0\n"
            "big_volume_2_usd = 0\n"
            "big_volume_unit = \"lots\"\n"
            "big_volume_mark = \"cap\"\n"
            "ladder_full_scale = 0\n"
            "ladder_min_visible = 0\n"
            "shorten_volumes = true\n"
            "volume_in_money = false\n"
            "volume_align_right = true\n"
            "shorten_price_zeros = false\n"
            "font_family = \"auto\"\n"
            "cluster_bold = false\n"
            "print_bold = false\n"
            "ladder_bold = false\n"
            "row_background = false\n"
            "iceberg_detect = false\n"
            "iceberg_min_visible = 0\n"
            "iceberg_multiple = 5\n"
            "ruler_mode = \"off\"\n"
            "\n[bubble_dom.work_volumes]\n"
            "lots = [1.0, 2.0, 5.0, 10.0, 25.0]\n"
            "notional = [100.0, 250.0, 500.0, 1000.0, 2500.0]\n");
}

// Complements the default golden text above: here each optional field is given a value, so the
// record writes all its keys, and only the key names and their order are compared, not the values.
TEST(PanelRecordsGolden, BubbleDomEveryKeyInOrder) {
  // The index of the record, in written order.
  static const char* const kKeys[] = {
      "scale",
      "print_radius_large",
      "print_radius_medium",
      "print_radius_small",
      "print_size_base",
      "print_size_2",
      "print_size_3",
      "print_aggregate_enabled",
      "print_aggregate_ms",
      "print_marker",
      "print_merge_small",
      "show_volume",
      "ring_spread",
      "footprint_sec",
      "footprint_style",
      "footprint_columns",
      "footprint_col_px",
      "color_by_delta",
      "cluster_color",
      "show_poc",
      "show_profile",
      "profile_share",
      "profile_period_sec",
      "profile_digits",
      "profile_digits_inside",
      "show_clusters",
      "show_candle_body",
      "spread_paint",
      "spread_borders",
      "spread_shorten",
      "show_notification_ribbon",
      "link_group",
      "print_distance",
      "print_blank_shift",
      "print_tick_ms",
      "print_drift",
      "print_min_qty",
      "print_min_usd",
      "print_label_min_qty",
      "print_label_min_usd",
      "print_delete_min_qty",
      "print_delete_min_usd",
      "print_dim_filtered",
      "print_numbers_from",
      "print_big_qty",
      "print_full_scale",
      "print_numbers",
      "print_polyline",
      "print_style",
      "print_line_width",
      "full_scale_volume",
      "footprint_share",
      "ladder_share",
      "prints_share",
      "price_share",
      "collapse_footprint",
      "collapse_prints",
      "fixed_depth",
      "show_imbalance",
      "imbalance_ratio",
      "show_values_from",
      "mark_values_from",
      "price_side",
      "work_volumes",
      "work_block_h",
      "footer_h",
      "show_order_bands",
      "volume_choices",
      "auto_center",
      "auto_center_delay_sec",
      "center_by_spread",
      "center_method",
      "fast_scroll_steps",
      "order_ruler",
      "order_throw_steps",
      "stop_throw_steps",
      "stop_loss_steps",
      "take_profit_steps",
      "trailing_steps",
      "stop_distance_mode",
      "volume_display",
      "position_price_method",
      "profit_display",
      "market_close",
      "market_reverse",
      "market_buy",
      "market_sell",
      "market_switches_version",
      "order_preset",
      "order_profiles",
      "active_profile",
      "level_line_minor",
      "level_line_major",
      "cluster_font_px",
      "print_font_px",
      "ladder_font_px",
      "font_mode",
      "big_volume_1_lots",
      "big_volume_1_usd",
      "big_volume_2_lots",
      "big_volume_2_usd",
      "big_volume_unit",
      "big_volume_mark",
      "ladder_full_scale",
      "ladder_min_visible",
      "shorten_volumes",
      "volume_in_money",
      "volume_align_right",
      "shorten_price_zeros",
      "font_family",
      "cluster_bold",
      "print_bold",
      "ladder_bold",
      "row_background",
      "iceberg_detect",
      "iceberg_min_visible",
      "iceberg_multiple",
      "ruler_mode",
      "buy_color",
      "sell_color",
      "spread_up_color",
      "spread_down_color",
      "buy_text_color",
      "sell_text_color",
      "mid_color",
      "poc_color",
      "readout_bg",
      "readout_border",
      "level_line_color",
      "print_buy_color",
      "print_sell_color",
      "print_dot_buy_color",
      "print_dot_sell_color",
      "print_buy_text_color",
      "print_sell_text_color",
      "print_line_color",
      "row_bg_buy_color",
      "row_bg_sell_color",
  };
  // Catches a key dropped from or added to the list by accident at compile time. A new field of
  // the record needs its name in the list, this number raised and, if the field is optional, a
  // value set below.
  static_assert(std::size(kKeys) == 138);
  BubbleDomSettings b;
  b.cluster_color = ClusterColorMode::DeltaVolume;
  b.profile_period_sec = 0;
  b.print_style = PrintStyle::Both;
  b.center_method = CenterMethod::LastTrade;
  // An empty name is still a set optional, so the key is written as an empty string and has to
  // come back as one, not as an absent profile.
  b.active_profile = "";
  // One entry is enough to make the map's table appear; as an empty map it would be left out of
  // the text and the comparison would miss `[x.volume_choices]`.
  b.volume_choices["SiZ4"] = {VolumeChoiceUnit::Lots, 1};
  // The optional colours are set through pointers to avoid twenty assignments. A colour that is in
  // `kKeys` but not in this list stays unset, is not written, and makes the comparison below fail.
  for (std::optional<Rgba>* c : {&b.buy_color,
                                 &b.sell_color,
                                 &b.spread_up_color,
                                 &b.spread_down_color,
                                 &b.buy_text_color,
                                 &b.sell_text_color,
                                 &b.mid_color,
                                 &b.poc_color,
                                 &b.readout_bg,
                                 &b.readout_border,
                                 &b.level_line_color,
                                 &b.print_buy_color,
                                 &b.print_sell_color,
                                 &b.print_dot_buy_color,
                                 &b.print_dot_sell_color,
                                 &b.print_buy_text_color,
                                 &b.print_sell_text_color,
                                 &b.print_line_color,
                                 &b.row_bg_buy_color,
                                 &b.row_bg_sell_color})
    *c = rgba(1, 2, 3, 4);
  std::string text = text_of(b);
  // Plain keys in index order, then the two sub-tables in the order their keys come.
  std::vector<std::string> got;
  // Reduces the text to key names line by line: `scale = "sqrt"` becomes `scale`, and a sub-table
  // contributes just its header.
  size_t pos = 0;
  // The walk relies on each line ending in a newline, the last one included, as in the golden
  // texts above. `end` is then a real position and `pos` finishes exactly at `text.size()`.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Blank lines only separate tables, and `[x]` is the record's own header; neither stands for a
    // field.
    if (line.empty() || line == "[x]") continue;
    // Once a sub-table header has been collected, `got.back()` begins with `[x.`, so the lines
    // after it, such as `lots = [...]`, fail the condition below and are skipped. A plain key
    // written after a sub-table would also be skipped here and then be missing from `got`, so
    // wrong nesting is noticed.
    if (line.rfind("[x.", 0) == 0) got.push_back(line);
    else if (got.empty() || got.back().rfind("[x.", 0) != 0) got.push_back(line.substr(0, line.find(" = ")));
  }
  std::vector<std::string> want;
  // Two of the 138 fields are written as tables, so they are taken out of the plain sequence,
  // which leaves 136 names. `order_profiles` stays in it, because its list is empty here and is
  // written as a plain key.
  for (const char* k : kKeys)
    if (std::string_view(k) != "work_volumes" && std::string_view(k) != "volume_choices") want.emplace_back(k);
  // The two headers follow in the order of their fields: `work_volumes` precedes `volume_choices`
  // in the list above.
  want.emplace_back("[x.work_volumes]");
  want.emplace_back("[x.volume_choices]");
  EXPECT_EQ(got, want);
  // The scan above ignores values; this comparison covers them, and it would show a key that is
  // written under one name and read under another.
  EXPECT_EQ(roundtrip(b), b);
}

// Looks at the text in pieces instead of as a whole: optional keys between their neighbours, then
// the order of the sub-tables once both the choices map and the profile list have entries.
TEST(PanelRecordsGolden, BubbleDomPanelLayout) {
  BubbleDomPanelSettings p;
  BubbleDomSettings& b = p.bubble_dom;
  b.center_method = CenterMethod::BestPrices;
  b.active_profile = "A";
  b.poc_color = rgba(1, 2, 3, 4);
  // The entries are given as `b`, `A`, but the expected text has `A` first: the map's key order
  // decides, and capitals sort before small letters. Slot 7 is deliberately past the last of the
  // five slots, 0 to 4, and is written as `notional:4`.
  b.volume_choices = {{"b", {VolumeChoiceUnit::Lots, 0}}, {"A", {VolumeChoiceUnit::Notional, 7}}};
  // Both profiles start from the profile type's defaults. Only the second gets another preset, so
  // the search for `name = "B"` followed by `preset = "simple"` shows that each table holds the
  // data of its own entry.
  b.order_profiles.resize(2);
  b.order_profiles[0].name = "A";
  b.order_profiles[1].name = "B";
  b.order_profiles[1].preset = OrderProfilePreset::Simple;
  std::string text = text_of(p);
  // Optional keys at their places; no plain order_profiles key when the list has entries.
  EXPECT_NE(text.find("center_by_spread = false\ncenter_method = \"best_prices\"\nfast_scroll_steps = 5\n"),
            std::string::npos);
  // The profile name follows `order_preset` directly. With an empty list the line `order_profiles
  // = []` would stand between the two.
  EXPECT_NE(text.find("order_preset = \"qscalp\"\nactive_profile = \"A\"\nlevel_line_minor = 0\n"), std::string::npos);
  EXPECT_NE(text.find("ruler_mode = \"off\"\npoc_color = [1, 2, 3, 4]\n\n[x.bubble_dom.work_volumes]"),
            std::string::npos);
  // Sub-tables in the order their keys come, style last.
  size_t wv = text.find("\n[x.bubble_dom.work_volumes]\n");
  // Both entries have to follow the header in this exact form, so one search covers the key order,
  // the `unit:slot` text and the limited slot.
  size_t vc = text.find("\n[x.bubble_dom.volume_choices]\nA = \"notional:4\"\nb = \"lots:0\"\n");
  size_t op1 = text.find("\n[[x.bubble_dom.order_profiles]]\nname = \"A\"\n");
  size_t op2 = text.find("\n[[x.bubble_dom.order_profiles]]\nname = \"B\"\npreset = \"simple\"\n");
  size_t st = text.find("\n[x.style]\nrow_height = 18.0\n");
  // Only the last position needs its own check. npos is the largest `size_t`, so if one of the
  // earlier searches found nothing, its `<` in the chain below is false.
  ASSERT_NE(st, std::string::npos) << text;
  EXPECT_TRUE(wv < vc && vc < op1 && op1 < op2 && op2 < st) << text;
  // The key and the array tables must not both be written: TOML does not allow one name to be
  // defined twice in a table, and the text could not be read back.
  EXPECT_EQ(text.find("order_profiles = "), std::string::npos);

  // The round trip has to run before `p` is adjusted on the next line. The adjustment changes the
  // one field in which the text differs from the record by design (slot 7 became 4), so the
  // comparison stays strict for the rest.
  BubbleDomPanelSettings back = roundtrip(p);
  p.bubble_dom.volume_choices["A"].slot = 4;  // written limited to the five slots
  EXPECT_EQ(back, p);
}

// ---- Reading rules ----

TEST(PanelRecordsReading, DomAndColumns) {
  // A table that is present but empty gives a complete default record, including the default
  // column list; no DOM key is required.
  DomSettings empty = read_ok<DomSettings>("[x]\n");
  EXPECT_EQ(empty, DomSettings{});
  EXPECT_EQ(empty.columns, dom_columns_default());

  // One input with several leniencies: older texts for a column kind and a bar metric, unknown
  // keys called `later` both in a column and in the record, and a last column given by position as
  // kind, width, show_bar.
  DomSettings d = read_ok<DomSettings>(
      "[x]\nzoom = 5.0\ncolumns = [{ kind = \"Volume5Min\", bar_metric = \"Volume5MinBid\" },"
      " { kind = \"book_qty\", bar_metric = \"book_qty\" }, { kind = \"Pnl\", price_digits = 3, later = [1] },"
      " [\"Price\", 0.0, true]]\nlater = { a = 1 }\n");
  EXPECT_EQ(d.zoom, 5.0f);
  ASSERT_EQ(d.columns.size(), 4u);
  // `Volume5Min` and `Volume5MinBid` are both read as `VolumeSession`, and `book_qty` as
  // `BookQty`. The older texts are accepted on input, while the value in memory is the current
  // one.
  EXPECT_EQ(d.columns[0].kind, DomColumnKind::VolumeSession);
  EXPECT_EQ(d.columns[0].bar_metric, BarMetric::VolumeSession);
  EXPECT_EQ(d.columns[1].kind, DomColumnKind::BookQty);
  EXPECT_EQ(d.columns[1].bar_metric, BarMetric::BookQty);
  EXPECT_EQ(d.columns[2].price_digits, std::optional<uint8_t>(3));
  // The array gives three of the 22 elements. The fields after them take their defaults, as
  // `text_align` shows below; only the kind is required, which is why `[]` is an error in the list
  // of error texts.
  EXPECT_EQ(d.columns[3].width, 0.0f);  // positional form, nothing clamped
  EXPECT_TRUE(d.columns[3].show_bar);
  EXPECT_EQ(d.columns[3].text_align, TextAlign::Center);
  // Saving cleans the file up: the current names replace the older ones, and the unknown keys are
  // gone, since the record has no place to keep them.
  std::string text = text_of(d);
  EXPECT_NE(text.find("kind = \"VolumeSession\"\n"), std::string::npos);
  EXPECT_NE(text.find("kind = \"BookQty\"\n"), std::string::npos);
  EXPECT_EQ(text.find("Volume5Min"), std::string::npos);
  EXPECT_EQ(text.find("book_qty"), std::string::npos);
  EXPECT_EQ(text.find("later"), std::string::npos);
  EXPECT_EQ(roundtrip(d), d);

  // A present empty list stays empty.
  DomSettings none = read_ok<DomSettings>("[x]\ncolumns = []\n");
  // An absent key and an empty list mean different things: the first gives the default columns,
  // the second no columns. Writing `columns = []` keeps the difference on the next save.
  EXPECT_TRUE(none.columns.empty());
  EXPECT_NE(text_of(none).find("[x]\ncolumns = []\nrow_padding"), std::string::npos);

  // Ten colours for a type of 14 elements are accepted because the last four are optional; a
  // single colour is rejected, as the error texts show. The first colour has five numbers, of
  // which the first four are taken.
  DomColors c = read_ok<DomColors>(
      "x = [[1, 2, 3, 4, 5], [0, 0, 0, 0], [1, 1, 1, 1], [2, 2, 2, 2], [3, 3, 3, 3], [4, 4, 4, 4], [5, 5, 5, 5],"
      " [6, 6, 6, 6], [7, 7, 7, 7], [8, 8, 8, 8]]\n");
  EXPECT_EQ(c.bid, rgba(1, 2, 3, 4));
  EXPECT_EQ(c.bid_bar, rgba(0, 0, 0, 0));
  // The four optional colours at the end of the record have to be unset, not filled with a
  // transparent or default value.
  EXPECT_FALSE(c.marked || c.bars || c.clear_bar || c.header_text);
}

TEST(PanelRecordsReading, Tape) {
  TapeSettings empty = read_ok<TapeSettings>("[x]\n");
  // A fresh record carries `window_version` 1, so it equals what is read only after this field is
  // lowered. The difference is what the upgrade acts on: version 0 with a window of 500 ms becomes
  // 10 ms, while 500 ms at version 1 is left alone.
  TapeSettings want;
  want.window_version = 0;  // an old record: the loader moves its window to the new default
  EXPECT_EQ(empty, want);
  EXPECT_EQ(empty.columns, default_tape_columns());

  // `large_trade_qty` is the largest value a u32 holds; one more is among the error texts. `zoom =
  // 3` is an integer given for a float field, which is accepted and written back as `3.0`.
  TapeSettings t = read_ok<TapeSettings>(
      "[x]\ncolumns = [{ kind = \"Qty\" }]\ntape_period_sec = 0\nzoom = 3\nlarge_trade_qty = 4294967295\n"
      "aggregate_window_ms = 500\n");
  ASSERT_EQ(t.columns.size(), 1u);
  // A column with nothing but its kind takes the defaults of the column type, 60.0 and centred,
  // and not those of the Qty column in the default list, which is 50.0 wide and aligned left.
  EXPECT_EQ(t.columns[0].width, 60.0f);
  EXPECT_EQ(t.columns[0].text_align, TextAlign::Center);
  EXPECT_EQ(t.tape_period_sec, std::optional<uint64_t>(0));
  EXPECT_EQ(t.zoom, 3.0f);
  // Reading alone changes nothing: the old window stays 500 with version 0. The upgrade is a
  // separate step of loading, so a record parsed directly still shows what the file said.
  EXPECT_EQ(t.aggregate_window_ms, 500u);
  EXPECT_EQ(t.window_version, 0u);
  std::string text = text_of(t);
  EXPECT_NE(text.find("zoom = 3.0\n"), std::string::npos);
  EXPECT_NE(text.find("tape_period_sec = 0\n"), std::string::npos);
  EXPECT_NE(
      text.find("kind = \"Qty\"\nwidth = 60.0\ntext_align = \"Center\"\nheader = \"\"\nshow_milliseconds = false\n"),
      std::string::npos);
  EXPECT_EQ(roundtrip(t), t);

  // `nan` is a valid TOML float and is neither rejected nor replaced on reading.
  TapeSettings nan = read_ok<TapeSettings>("[x]\nzoom = nan\n");
  EXPECT_TRUE(std::isnan(nan.zoom));
  // NaN compares unequal to itself, so comparing the whole record after a round trip would fail
  // even when it works; the one field is tested instead.
  EXPECT_TRUE(std::isnan(roundtrip(nan).zoom));

  // Each colour repeats its own place, counted from 1, in its numbers, so a mix-up of fields is
  // visible. The fourth element landing in `bar_sell` fixes the order buy, sell, bar_buy,
  // bar_sell, and the seventh is `text_muted`.
  TapeColors arr = read_ok<TapeColors>(
      "x = [[1, 1, 1, 1], [2, 2, 2, 2], [3, 3, 3, 3], [4, 4, 4, 4], [5, 5, 5, 5], [6, 6, 6, 6], [7, 7, 7, 7]]\n");
  EXPECT_EQ(arr.bar_sell, rgba(4, 4, 4, 4));
  EXPECT_EQ(arr.text_muted, rgba(7, 7, 7, 7));
}

TEST(PanelRecordsReading, BubbleDom) {
  // A table without the version key reads as version 0, whereas a fresh record has 1. The upgrade
  // at load uses this to switch the four market buttons on once; at version 1 the user's own
  // choice is kept.
  BubbleDomSettings empty = read_ok<BubbleDomSettings>("[x]\n");
  BubbleDomSettings want;
  want.market_switches_version = 0;  // a record from before the key existed
  EXPECT_EQ(empty, want);
  // A panel without the table holds the default record.
  BubbleDomPanelSettings style_only = read_ok<BubbleDomPanelSettings>("[x.style]\nrow_height = 20\n");
  EXPECT_EQ(style_only.bubble_dom, BubbleDomSettings{});
  // No `bubble_dom` table at all is a different case from an empty one: the panel gets a fresh
  // record with version 1, and the upgrade has nothing to do.
  EXPECT_EQ(style_only.bubble_dom.market_switches_version, 1u);
  EXPECT_EQ(style_only.style.row_height, 20.0f);
  // This panel also does without its `style` table. The DOM, tape, chart and heatmap panels do
  // not: there a missing `style` is an error.
  EXPECT_EQ(read_ok<BubbleDomPanelSettings>("[x.bubble_dom]\nscale = \"linear\"\n").style, PanelStyle{});

  // The first lines use older key names: `max_radius`, `cluster_sec` and `print_separate`.
  // `Print_drift` differs from the real key only in its capital letter; it counts as an unknown
  // key, so it neither overrides `print_drift` nor is reported as a duplicate of it. The choices
  // `A` to `J` run through the forms a `unit:slot` text can take.
  BubbleDomSettings b = read_ok<BubbleDomSettings>(
      "[x]\nmax_radius = 9\ncluster_sec = 60\nprint_separate = true\nPrint_drift = false\nprofile_period_sec = 0\n"
      "print_aggregate_ms = 10000000000\nprint_distance = -3\nlink_group = 255\nactive_profile = \"\"\n"
      "order_profiles = []\nmid_color = [0, 0, 0, 0]\nodd = { deep = [1, { a = 2 }] }\n"
      "work_volumes = { notional = [1, 2, 3, 4, 5, 6], extra = true }\n"
      "[x.volume_choices]\nA = \"Notional:3\"\nB = \"lots:9\"\nC = \"lots:+2\"\nD = \"lots:-1\"\nE = \"lots\"\n"
      "F = \"lots:\"\nG = \"usd:1\"\nH = \"lots:99999999999999999999\"\nI = \"lots:2x\"\nJ = \" notional: 2\"\n");
  EXPECT_EQ(b.print_radius_large, 9.0f);
  EXPECT_EQ(b.footprint_sec, 60u);
  // True comes from `print_separate = true`. Had `Print_drift = false` been matched without regard
  // to case, the input would have been a duplicate or the value false.
  EXPECT_TRUE(b.print_drift);
  EXPECT_EQ(b.profile_period_sec, std::optional<uint64_t>(0));
  // Ten thousand million does not fit into 32 bits, so this shows that the field is read at 64-bit
  // width.
  EXPECT_EQ(b.print_aggregate_ms, 10000000000u);
  EXPECT_EQ(b.print_distance, -3.0f);
  EXPECT_EQ(b.link_group, 255u);
  EXPECT_EQ(b.active_profile, std::optional<std::string>(""));
  EXPECT_EQ(b.mid_color, std::optional<Rgba>(rgba(0, 0, 0, 0)));
  // The inline table names only `notional`, so `lots` keeps its defaults. Of the six numbers given
  // for `notional` the first five are used; four numbers would be an error.
  EXPECT_EQ(b.work_volumes.lots, (std::array<double, 5>{1, 2, 5, 10, 25}));
  EXPECT_EQ(b.work_volumes.notional, (std::array<double, 5>{1, 2, 3, 4, 5}));
  using U = VolumeChoiceUnit;
  // A choice text never fails the record. The unit is matched without regard to case or
  // surrounding spaces (`A`, `J`). A slot above 4 is limited to 4 (`B`) and a plus sign is
  // accepted (`C`). A negative, missing, non-numeric or overflowing slot gives 0 (`D`, `E`, `F`,
  // `H`, `I`), so the huge number in `H` ends at 0 and not at 4. An unknown unit gives lots with
  // slot 0 and drops the number (`G`).
  const std::map<std::string, VolumeChoice> choices = {
      {"A", {U::Notional, 3}}, {"B", {U::Lots, 4}}, {"C", {U::Lots, 2}}, {"D", {U::Lots, 0}}, {"E", {U::Lots, 0}},
      {"F", {U::Lots, 0}},     {"G", {U::Lots, 0}}, {"H", {U::Lots, 0}}, {"I", {U::Lots, 0}},
      {"J", {U::Notional, 2}}};
  EXPECT_EQ(b.volume_choices, choices);
  std::string text = text_of(b);
  // These are plain substring searches over the whole text, so none of the words may occur inside
  // another key name or value either.
  for (const char* gone : {"max_radius", "cluster_sec", "print_separate", "Print_drift", "odd", "extra"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  EXPECT_NE(text.find("print_radius_large = 9.0\n"), std::string::npos);
  EXPECT_NE(text.find("A = \"notional:3\"\n"), std::string::npos);
  // What was read is already in its final form, with slots limited and older names resolved, so
  // unlike the panel with slot 7 above it survives a round trip without adjustment.
  EXPECT_EQ(roundtrip(b), b);

  // Positional work volumes: an absent element takes its default.
  EXPECT_EQ(read_ok<WorkVolumes>("x = [[5, 4, 3, 2, 1]]\n").notional, WorkVolumes{}.notional);
}

TEST(PanelRecordsReading, ChartHeatmapClockTimer) {
  // An old chart file: the volume key on and no list; the loader turns them into an indicator.
  ChartSettings empty = read_ok<ChartSettings>("[x]\n");
  // Compared field by field because the result does not equal `ChartSettings{}`: a fresh record
  // has `show_volume` false and one volume indicator, and an empty `[x]` table gives the opposite
  // of both.
  EXPECT_TRUE(empty.show_volume);
  EXPECT_TRUE(empty.indicators.empty());
  EXPECT_EQ(empty.footprint, FootprintSettings{});
  EXPECT_EQ(empty.legend, LegendFields{});

  // Reading checks types, not sensible ranges: an interval of 0, a crosshair width of 4000000000
  // (which still fits a u32) and a `fill_alpha` of 300 are all kept. The three indicators show a
  // table with only a kind, a table with nested parameters and unknown keys, and the positional
  // form.
  ChartSettings c = read_ok<ChartSettings>(
      "[x]\ninterval_sec = 0\ncrosshair_width = 4000000000\n"
      "indicators = [{ kind = \"rsi\" }, { kind = \"volumeprofile\", params = { period = 14 }, width = 2,"
      " poc_color = [1, 2, 3, 4, 5], later = 1 }, [\"sma\"]]\n"
      "legend = { time = true }\ndrawing_defaults = { width = 10, fill_alpha = 300 }\n"
      "footprint = { mode = \"bid_ask_ladder\", content = \"bid_ask_centered\", scale = 0,"
      " imbalance_percent = 5000 }\n");
  EXPECT_EQ(c.interval_sec, 0u);
  EXPECT_EQ(c.crosshair_width, 4000000000u);
  ASSERT_EQ(c.indicators.size(), 3u);
  EXPECT_EQ(c.indicators[0].kind, IndicatorKind::Rsi);
  EXPECT_EQ(c.indicators[0].params, IndicatorParams{});
  // The default pane does not depend on the kind: an RSI that names no pane is read as an overlay.
  EXPECT_EQ(c.indicators[0].pane, IndicatorPane::Overlay);
  EXPECT_EQ(c.indicators[1].kind, IndicatorKind::VolumeProfile);
  EXPECT_EQ(c.indicators[1].params.period, 14u);
  // Giving `period` alone leaves the other parameters at their defaults; a partial `params` table
  // does not reset or require them.
  EXPECT_EQ(c.indicators[1].params.profile_side, ProfileSide::Left);
  EXPECT_EQ(c.indicators[1].params.profile_mode, ProfileMode::Period);
  EXPECT_EQ(c.indicators[1].poc_color, std::optional<Rgba>(rgba(1, 2, 3, 4)));
  EXPECT_EQ(c.indicators[1].width, 2.0f);
  EXPECT_EQ(c.indicators[2].kind, IndicatorKind::Sma);
  // The partial `legend` table turns `time` on, while `symbol`, which it does not mention, keeps
  // its default of true.
  EXPECT_TRUE(c.legend.time && c.legend.symbol);
  EXPECT_EQ(c.drawing_defaults.width, 10.0f);
  EXPECT_EQ(c.drawing_defaults.fill_alpha, 300u);
  EXPECT_EQ(c.footprint.mode, FootprintMode::BidAskLadder);
  EXPECT_EQ(c.footprint.content, FootprintContent::BidAskCentered);
  EXPECT_EQ(c.footprint.imbalance_percent, 5000u);
  std::string text = text_of(c);
  // The input gave `width` before `poc_color`, yet the text has them the other way round: the
  // writer follows the order of the fields and not that of the file. The fifth colour number is
  // gone and the width has become a float.
  EXPECT_NE(text.find("poc_color = [1, 2, 3, 4]\nwidth = 2.0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("mode = \"bid_ask_ladder\"\n"), std::string::npos);
  EXPECT_EQ(text.find("later"), std::string::npos);
  EXPECT_EQ(roundtrip(c), c);

  // The integer 95 is accepted for the float `percentile`. The colour given as 0, 200, 0, 255
  // equals the three-argument `rgba`, since its alpha is 255.
  HeatmapSettings h = read_ok<HeatmapSettings>("[x]\npercentile = 95\nbucket_sec = 7\nbuy_color = [0, 200, 0, 255]\n");
  EXPECT_EQ(h.percentile, 95.0f);
  EXPECT_EQ(h.bucket_sec, 7u);
  EXPECT_EQ(h.buy_color, std::optional<Rgba>(rgba(0, 200, 0)));
  EXPECT_FALSE(h.sell_color.has_value());
  EXPECT_EQ(roundtrip(h), h);
  // Both tables are required, but each may be empty; an unknown table beside them is skipped.
  // Leaving either one out is among the error texts.
  EXPECT_EQ(read_ok<HeatmapPanelSettings>("[x.heatmap]\n[x.style]\n[x.later]\n"), HeatmapPanelSettings{});

  ClockSettings k = read_ok<ClockSettings>(
      "[x]\nexchanges = [\"nyse\", \"byma\", \"nyse\"]\nzone_minutes = -300\n"
      "size = 0\n");
  // An exchange's number is its place in the list of names, counted from 0, as the long error text
  // below gives it: `nyse` is 4 and `byma`, the last, is 66. The order of the list and the
  // repeated `nyse` are kept as written.
  EXPECT_EQ(k.exchanges, (std::vector<Exchange>{Exchange{4}, Exchange{66}, Exchange{4}}));
  EXPECT_EQ(k.zone_minutes, std::optional<int32_t>(-300));
  EXPECT_EQ(k.size, 0u);
  EXPECT_EQ(roundtrip(k), k);
  // The absent key would give the default exchanges; an empty list is respected and stays empty.
  EXPECT_TRUE(read_ok<ClockSettings>("[x]\nexchanges = []\n").exchanges.empty());
  ClockSettings utc;
  utc.zone_minutes = 0;
  // An offset of 0 is a set value and is written, whereas the default record, with no offset, has
  // no `zone_minutes` line.
  EXPECT_NE(text_of(utc).find("show_date = true\nzone_minutes = 0\n"), std::string::npos);
  EXPECT_EQ(read_ok<ClockSettings>("[x]\n"), ClockSettings{});

  // The two lengths are given in the reverse of their field order and beside a mode that is not
  // the default, so each has to reach its own field by name.
  TimerSettings t = read_ok<TimerSettings>("[x]\ncandle_sec = 120\ninterval_sec = 100000\nmode = \"candle\"\n");
  EXPECT_EQ(t.candle_sec, 120u);
  EXPECT_EQ(t.interval_sec, 100000u);
  EXPECT_EQ(t.mode, TimerMode::Candle);
  EXPECT_EQ(roundtrip(t), t);
}

// Each failing input once; every one fails its whole record.
TEST(PanelRecordsReading, ErrorTexts) {
  // `got` is an owned string because the readings run while the table is being built; the loop at
  // the end only compares the results.
  struct Case {
    std::string got;
    const char* want;
  };
  // A message starts with the path of the offending value, with list positions counted from 0: in
  // two columns of which the second lacks its kind, the error is at `x.columns[1]`. A missing or
  // duplicate field is reported at the record that owns it. Two variants are joined by `or`, three
  // or more are listed after `one of`. A key given under both its older and its current name, such
  // as `max_radius` and `print_radius_large`, is a duplicate reported under the current name.
  const Case cases[] = {
      // DOM
      {read_error<DomSettings>("[x]\nrow_hover_alpha = 300"),
       "x.row_hover_alpha: invalid value: integer `300`, expected u8"},
      {read_error<DomSettings>("[x]\nmax_levels = -1"), "x.max_levels: invalid value: integer `-1`, expected u64"},
      {read_error<DomSettings>("[x]\ntrades_display = \"volume\""),
       "x.trades_display: unknown variant `volume`, expected one of `Volume`, `Count`, `Both`"},
      {read_error<DomSettings>("[x]\nclick_trades = \"Off\""),
       "x.click_trades: unknown variant `Off`, expected one of `off`, `set_price`, `place_limit`"},
      {read_error<DomSettings>("[x]\ncolumns = [{ kind = \"Price\" }, { width = 5 }]"),
       "x.columns[1]: missing field `kind`"},
      {read_error<DomSettings>("[x]\ncolumns = [[]]"),
       "x.columns[0]: invalid length 0, expected struct ColumnConfig with 22 elements"},
      {read_error<DomSettings>("[x]\ncolumns = [{ kind = \"volume_session\" }]"),
       "x.columns[0].kind: unknown variant `volume_session`, expected one of `Pnl`, `Volume5Min`, `VolumeSession`, "
       "`Delta`, `Price`, `Bid`, `Ask`, `BookQty`, `book_qty`, `TradesBid`, `TradesAsk`, `Note`, `Marked`, `Trades`"},
      {read_error<DomSettings>("[x]\ncolumns = [{ kind = \"Price\", price_digits = 256 }]"),
       "x.columns[0].price_digits: invalid value: integer `256`, expected u8"},
      {read_error<DomSettings>("[x]\ncolumns = [{ kind = \"Trades\", period_sec = -60 }]"),
       "x.columns[0].period_sec: invalid value: integer `-60`, expected u64"},
      {read_error<DomSettings>("[x]\ncolumns = [{ kind = \"Trades\", trades_sign = \"Signed\" }]"),
       "x.columns[0].trades_sign: unknown variant `Signed`, expected `NoSign` or `WithSign`"},
      {read_error<DomSettings>("[x]\nvolume_display = \"lots\""),
       "x.volume_display: unknown variant `lots`, expected one of `Raw`, `Minimize`, `Spaced`"},
      {read_error<DomPanelSettings>("x = { dom = {} }"), "x: missing field `style`"},
      {read_error<DomPanelSettings>("x = { dom = {}, style = {} }"), "x: missing field `colors`"},
      {read_error<DomPanelSettings>("x = [{}, {}]"),
       "x: invalid length 2, expected struct DomPanelSettings with 3 elements"},
      {read_error<DomColors>("x = { bid = [1, 2, 3] }"), "x.bid: invalid length 3, expected an array of 4 integers"},
      {read_error<DomColors>("x = { bid = [1, 2, 3, 256] }"), "x.bid[3]: invalid value: integer `256`, expected u8"},
      {read_error<DomColors>("x = [[1, 1, 1, 1]]"), "x: invalid length 1, expected struct DomColors with 14 elements"},
      // Tape
      {read_error<TapeSettings>("[x]\nbar_alpha = 256"), "x.bar_alpha: invalid value: integer `256`, expected u8"},
      {read_error<TapeSettings>("[x]\nlarge_trade_qty = 4294967296"),
       "x.large_trade_qty: invalid value: integer `4294967296`, expected u32"},
      {read_error<TapeSettings>("[x]\nlarge_trade_qty = -1"),
       "x.large_trade_qty: invalid value: integer `-1`, expected u32"},
      {read_error<TapeSettings>("[x]\nfilter_mode = \"aggregated\""),
       "x.filter_mode: unknown variant `aggregated`, expected `Raw` or `Aggregated`"},
      {read_error<TapeSettings>("[x]\nbar_direction = \"left_to_right\""),
       "x.bar_direction: unknown variant `left_to_right`, expected `LeftToRight` or `RightToLeft`"},
      {read_error<TapeSettings>("[x]\nalternate_background = [1, 2, 3]"),
       "x.alternate_background: invalid length 3, expected an array of 4 integers"},
      {read_error<TapeSettings>("[x]\ncolumns = [{ kind = \"qty\" }]"),
       "x.columns[0].kind: unknown variant `qty`, expected one of `Time`, `Price`, `Qty`, `Count`"},
      {read_error<TapeSettings>("x = \"tape\""), "x: invalid type: string \"tape\", expected struct TapeSettings"},
      {read_error<TapePanelSettings>("x = { tape = {} }"), "x: missing field `style`"},
      {read_error<TapeColors>(
           "x = { buy = [1, 1, 1, 1], sell = [1, 1, 1, 1], bar_buy = [1, 1, 1, 1],"
           " text_primary = [1, 1, 1, 1], text_secondary = [1, 1, 1, 1], text_muted = [1, 1, 1, 1] }"),
       "x: missing field `bar_sell`"},
      {read_error<TapeColumnConfig>("x = []"), "x: invalid length 0, expected struct TapeColumnConfig with 9 elements"},
      // Bubble DOM
      {read_error<BubbleDomSettings>("[x]\nmax_radius = 9\nprint_radius_large = 9"),
       "x: duplicate field `print_radius_large`"},
      {read_error<BubbleDomSettings>("[x]\ncluster_columns = 1\nfootprint_columns = 1"),
       "x: duplicate field `footprint_columns`"},
      {read_error<BubbleDomSettings>("[x]\nprint_drift = true\nprint_separate = true"),
       "x: duplicate field `print_drift`"},
      {read_error<BubbleDomSettings>("[x]\nprint_tick_ms = 7.5"),
       "x.print_tick_ms: invalid type: floating point `7.5`, expected u32"},
      {read_error<BubbleDomSettings>("[x]\nimbalance_ratio = 2.5"),
       "x.imbalance_ratio: invalid type: floating point `2.5`, expected u32"},
      {read_error<BubbleDomSettings>("[x]\nlink_group = 256"),
       "x.link_group: invalid value: integer `256`, expected u8"},
      {read_error<BubbleDomSettings>("[x]\nprint_line_width = -1"),
       "x.print_line_width: invalid value: integer `-1`, expected u8"},
      {read_error<BubbleDomSettings>("[x]\nprint_min_usd = -1"),
       "x.print_min_usd: invalid value: integer `-1`, expected u64"},
      {read_error<BubbleDomSettings>("[x]\nscale = \"log\""),
       "x.scale: unknown variant `log`, expected `linear` or `sqrt`"},
      {read_error<BubbleDomSettings>("[x]\nprint_style = \"Dots\""),
       "x.print_style: unknown variant `Dots`, expected one of `dots`, `lines`, `both`"},
      {read_error<BubbleDomSettings>("[x]\nvolume_display = \"Spaced\""),
       "x.volume_display: unknown variant `Spaced`, expected `lots` or `usd`"},
      {read_error<BubbleDomSettings>("[x]\nfont_family = \"Segoe UI\""),
       "x.font_family: unknown variant `Segoe UI`, expected one of `auto`, `verdana`, `calibri`, `segoe_ui`, `tahoma`, "
       "`trebuchet_ms`"},
      {read_error<BubbleDomSettings>("[x]\norder_preset = \"Cscalp\""),
       "x.order_preset: unknown variant `Cscalp`, expected one of `qscalp`, `vataga`, `cscalp`, `simple`"},
      {read_error<BubbleDomSettings>("[x]\npoc_color = [1, 2, 3]"),
       "x.poc_color: invalid length 3, expected an array of 4 integers"},
      {read_error<BubbleDomSettings>("[x]\nreadout_bg = \"red\""),
       "x.readout_bg: invalid type: string \"red\", expected an array of 4 integers"},
      {read_error<BubbleDomSettings>("[x]\nvolume_choices = { SiZ4 = 2 }"),
       "x.volume_choices.SiZ4: invalid type: integer `2`, expected a string"},
      {read_error<BubbleDomSettings>("[x]\nwork_volumes = { lots = [1, 2, 3, 4] }"),
       "x.work_volumes.lots: invalid length 4, expected an array of length 5"},
      {read_error<BubbleDomSettings>("[x]\nwork_volumes = { lots = [1, 2, 3, 4, \"5\"] }"),
       "x.work_volumes.lots[4]: invalid type: string \"5\", expected f64"},
      {read_error<BubbleDomSettings>("[x]\nwork_volumes = 5"),
       "x.work_volumes: invalid type: integer `5`, expected struct WorkVolumes"},
      {read_error<BubbleDomSettings>("[x]\norder_profiles = [{ name = \"A\" }]"),
       "x.order_profiles[0]: missing field `preset`"},
      {read_error<BubbleDomPanelSettings>("x = 1"),
       "x: invalid type: integer `1`, expected struct BubbleDomPanelSettings"},
      // Chart
      {read_error<ChartSettings>("[x]\nma_kind = \"wma\""),
       "x.ma_kind: unknown variant `wma`, expected `sma` or `ema`"},
      {read_error<ChartSettings>("[x]\ntime_format = \"time\""),
       "x.time_format: unknown variant `time`, expected `datetime` or `clock`"},
      {read_error<ChartSettings>("[x]\ngrid_style = \"line\""),
       "x.grid_style: unknown variant `line`, expected `lines` or `dots`"},
      {read_error<ChartSettings>("[x]\ncrosshair_style = \"lines\""),
       "x.crosshair_style: unknown variant `lines`, expected one of `line`, `dashed`, `dots`"},
      {read_error<ChartSettings>("[x]\nvisible_candles = -1"),
       "x.visible_candles: invalid value: integer `-1`, expected u32"},
      {read_error<ChartSettings>("[x]\nvisible_candles = 80.0"),
       "x.visible_candles: invalid type: floating point `80.0`, expected u32"},
      {read_error<ChartSettings>("[x]\ncolors = { candle_up = [256, 0, 0, 255] }"),
       "x.colors.candle_up[0]: invalid value: integer `256`, expected u8"},
      {read_error<ChartSettings>("[x]\ndrawing_defaults = { line = \"dashdot\" }"),
       "x.drawing_defaults.line: unknown variant `dashdot`, expected one of `solid`, `dash`, `dot`"},
      {read_error<ChartSettings>("[x]\nlegend = { ohlc = 1 }"),
       "x.legend.ohlc: invalid type: integer `1`, expected a boolean"},
      {read_error<ChartSettings>("[x]\nindicators = [{ kind = \"rsi\" }, { width = 1.0 }]"),
       "x.indicators[1]: missing field `kind`"},
      {read_error<ChartSettings>("[x]\nindicators = [{ kind = \"RSI\" }]"),
       "x.indicators[0].kind: unknown variant `RSI`, expected one of `sma`, `ema`, `wma`, `vwap`, `bollinger`, "
       "`donchian`, `rsi`, `macd`, `atr`, `stochastic`, `volumeprofile`, `volume`"},
      {read_error<ChartSettings>("[x]\nindicators = [{ kind = \"sma\", pane = \"Pane\" }]"),
       "x.indicators[0].pane: unknown variant `Pane`, expected `overlay` or `pane`"},
      {read_error<ChartSettings>("[x]\nindicators = [{ kind = \"sma\", params = { period = \"14\" } }]"),
       "x.indicators[0].params.period: invalid type: string \"14\", expected u32"},
      {read_error<ChartSettings>("[x]\nindicators = [{ kind = \"sma\", visible = 1.0 }]"),
       "x.indicators[0].visible: invalid type: floating point `1.0`, expected a boolean"},
      {read_error<ChartSettings>("[x]\nindicators = [{ kind = \"sma\", color = [1, 2, 3] }]"),
       "x.indicators[0].color: invalid length 3, expected an array of 4 integers"},
      {read_error<ChartSettings>("[x]\nindicators = [[]]"),
       "x.indicators[0]: invalid length 0, expected struct IndicatorConfig with 9 elements"},
      {read_error<ChartSettings>("[x]\nfootprint = { content = \"Volume\" }"),
       "x.footprint.content: unknown variant `Volume`, expected one of `volume`, `trades`, `volume_trades`, "
       "`volume_delta`, `delta`, `delta_centered`, `bid_ask`, `bid_ask_centered`, `none`"},
      {read_error<ChartSettings>("[x]\nfootprint = { retention_min = -1 }"),
       "x.footprint.retention_min: invalid value: integer `-1`, expected u32"},
      {read_error<ChartSettings>("[x]\nfootprint = { show_footer = \"yes\" }"),
       "x.footprint.show_footer: invalid type: string \"yes\", expected a boolean"},
      {read_error<ChartPanelSettings>("[x.chart]\n"), "x: missing field `style`"},
      // Heatmap, clock, timer
      {read_error<HeatmapSettings>("[x]\npercentile = \"95\""),
       "x.percentile: invalid type: string \"95\", expected f32"},
      {read_error<HeatmapSettings>("[x]\nbuy_color = [0, 200, 0]"),
       "x.buy_color: invalid length 3, expected an array of 4 integers"},
      {read_error<HeatmapSettings>("[x]\nsell_color = [0, 200, 0, 255, 1]"),
       "x.sell_color: invalid length 5, expected an array of 4 integers"},
      {read_error<HeatmapSettings>("[x]\nbuy_color = [0, 256, 0, 255]"),
       "x.buy_color[1]: invalid value: integer `256`, expected u8"},
      {read_error<HeatmapPanelSettings>("[x.style]\n"), "x: missing field `heatmap`"},
      {read_error<HeatmapPanelSettings>("[x.later]\n"), "x: missing field `heatmap`"},
      {read_error<HeatmapPanelSettings>("[x.heatmap]\n"), "x: missing field `style`"},
      {read_error<HeatmapPanelSettings>("x = [{}]"),
       "x: invalid length 1, expected struct HeatmapPanelSettings with 2 elements"},
      {read_error<ClockSettings>("[x]\nexchanges = [\"moex\", \"MOEX\"]"),
       "x.exchanges[1]: unknown variant `MOEX`, expected one of `moex`, `binance`, `bybit`, `okx`, `nyse`, `nasdaq`, "
       "`cboe`, `tsx`, `lse`, `euronext`, `xetra`, `six`, `borsa_italiana`, `bme`, `nordic`, `eurex`, `cme`, `hkex`, "
       "`sse`, `szse`, `tse`, `krx`, `sgx`, `asx`, `nzx`, `b3`, `nse`, `bse`, `twse`, `tadawul`, `jse`, `cbot`, "
       "`nymex`, `comex`, `gpw`, `ase`, `cse`, `budapest`, `bist`, `dfm`, `adx`, `set`, `idx`, `bmv`, `ice`, `lme`, "
       "`eex`, `hose`, `psx`, `bvb`, `coinbase`, `kraken`, `bitget`, `gate_io`, `ku_coin`, `mexc`, `htx`, `deribit`, "
       "`bursa_malaysia`, `philippine`, `qatar`, `kuwait`, `casablanca`, `nigeria`, `prague`, `oslo`, `byma`"},
      {read_error<ClockSettings>("[x]\nexchanges = [4]"),
       "x.exchanges[0]: invalid type: integer `4`, expected string or map"},
      {read_error<ClockSettings>("[x]\nsize = 70000"), "x.size: invalid value: integer `70000`, expected u16"},
      {read_error<ClockSettings>("[x]\npad = -1"), "x.pad: invalid value: integer `-1`, expected u16"},
      {read_error<ClockSettings>("[x]\nzone_minutes = 2147483648"),
       "x.zone_minutes: invalid value: integer `2147483648`, expected i32"},
      {read_error<ClockSettings>("[x]\nlook = \"Dials\""),
       "x.look: unknown variant `Dials`, expected `tiles` or `dials`"},
      {read_error<TimerSettings>("[x]\nmode = \"Candle\""),
       "x.mode: unknown variant `Candle`, expected `interval` or `candle`"},
      {read_error<TimerSettings>("[x]\nmode = \"minutes\""),
       "x.mode: unknown variant `minutes`, expected `interval` or `candle`"},
      {read_error<TimerSettings>("[x]\ninterval_sec = -5"),
       "x.interval_sec: invalid value: integer `-5`, expected u32"},
  };
  // The expected text holds the path and the reason, so a mismatch identifies its case without a
  // separate label. EXPECT lets the remaining cases run.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// ---- Stored enumeration texts ----

template <class E>
std::vector<std::string> written_texts() {
  // Goes through the indices from 0 up to the size of the description and casts each one to the
  // enumeration, so the enumerators must be numbered from 0 without gaps. The counter is a
  // `uint8_t`, which holds as long as an enumeration has at most 255 entries.
  std::vector<std::string> out;
  for (uint8_t i = 0; i < enum_desc(E{}).size(); ++i) out.emplace_back(enum_text(static_cast<E>(i)));
  return out;
}

// Collects each text the reader accepts, in the order of the description. For an enumeration with
// older spellings this list is longer than the written one.
template <class E>
std::vector<std::string> accepted_texts() {
  std::vector<std::string> out;
  for (const auto& a : enum_desc(E{}).accepted()) out.emplace_back(a.first);
  return out;
}

using Texts = std::vector<std::string>;

// These texts are stored in users' files, so renaming one makes existing files unreadable unless
// the old text stays accepted. The order matters too, as the lists are compared element by
// element.
TEST(PanelRecordsEnums, StoredTextsInIndexOrder) {
  // One `want` serves both lists, so the table suits only enumerations that accept exactly what
  // they write. One that gains an older spelling has to be moved out of it and checked separately,
  // as `BarMetric` is below.
  struct Case {
    const char* name;
    Texts written;
    Texts accepted;
    Texts want;
  };
  const Case cases[] = {
      {"BubbleScale", written_texts<BubbleScale>(), accepted_texts<BubbleScale>(), {"linear", "sqrt"}},
      {"PrintStyle", written_texts<PrintStyle>(), accepted_texts<PrintStyle>(), {"dots", "lines", "both"}},
      {"CenterMethod", written_texts<CenterMethod>(), accepted_texts<CenterMethod>(), {"best_prices", "last_trade"}},
      {"ClusterColorMode",
       written_texts<ClusterColorMode>(),
       accepted_texts<ClusterColorMode>(),
       {"volume", "delta", "delta_volume"}},
      {"ProfileSide", written_texts<ProfileSide>(), accepted_texts<ProfileSide>(), {"right", "left"}},
      {"OrderRuler", written_texts<OrderRuler>(), accepted_texts<OrderRuler>(), {"off", "position", "orders"}},
      {"FontMode", written_texts<FontMode>(), accepted_texts<FontMode>(), {"auto", "manual"}},
      {"BigVolumeMark", written_texts<BigVolumeMark>(), accepted_texts<BigVolumeMark>(), {"cap", "bar_color"}},
      {"VolumeUnit", written_texts<VolumeUnit>(), accepted_texts<VolumeUnit>(), {"lots", "usd"}},
      {"PrintSizeBase", written_texts<PrintSizeBase>(), accepted_texts<PrintSizeBase>(), {"relative", "absolute"}},
      {"ProfileDigits", written_texts<ProfileDigits>(), accepted_texts<ProfileDigits>(), {"off", "full", "short"}},
      {"ProfitDisplay",
       written_texts<ProfitDisplay>(),
       accepted_texts<ProfitDisplay>(),
       {"money", "points", "percent"}},
      {"FootprintStyle",
       written_texts<FootprintStyle>(),
       accepted_texts<FootprintStyle>(),
       {"delta", "sum", "bid_ask"}},
      {"ClusterVisibility",
       written_texts<ClusterVisibility>(),
       accepted_texts<ClusterVisibility>(),
       {"auto", "always", "never"}},
      {"BubbleFontFamily",
       written_texts<BubbleFontFamily>(),
       accepted_texts<BubbleFontFamily>(),
       {"auto", "verdana", "calibri", "segoe_ui", "tahoma", "trebuchet_ms"}},
      {"PrintMarker", written_texts<PrintMarker>(), accepted_texts<PrintMarker>(), {"ellipse", "rectangle"}},
      {"StopDistanceMode", written_texts<StopDistanceMode>(), accepted_texts<StopDistanceMode>(), {"steps", "percent"}},
      {"PositionPriceMethod",
       written_texts<PositionPriceMethod>(),
       accepted_texts<PositionPriceMethod>(),
       {"discount", "fair", "last"}},
      {"RulerMode", written_texts<RulerMode>(), accepted_texts<RulerMode>(), {"off", "percent", "points"}},
      {"OrderPreset",
       written_texts<OrderPreset>(),
       accepted_texts<OrderPreset>(),
       {"qscalp", "vataga", "cscalp", "simple"}},
      {"TradesSign", written_texts<TradesSign>(), accepted_texts<TradesSign>(), {"NoSign", "WithSign"}},
      {"TradesDisplay", written_texts<TradesDisplay>(), accepted_texts<TradesDisplay>(), {"Volume", "Count", "Both"}},
      {"ColumnDataType",
       written_texts<ColumnDataType>(),
       accepted_texts<ColumnDataType>(),
       {"Volume", "Purchases", "Sales", "Count", "Delta"}},
      {"SideFilter", written_texts<SideFilter>(), accepted_texts<SideFilter>(), {"Both", "BidOnly", "AskOnly"}},
      {"BarDirection", written_texts<BarDirection>(), accepted_texts<BarDirection>(), {"LeftToRight", "RightToLeft"}},
      {"TextAlign", written_texts<TextAlign>(), accepted_texts<TextAlign>(), {"Left", "Center", "Right"}},
      {"RowHoverMode",
       written_texts<RowHoverMode>(),
       accepted_texts<RowHoverMode>(),
       {"None", "Full", "Cell", "LeftEdge"}},
      {"VolumeDisplayMode",
       written_texts<VolumeDisplayMode>(),
       accepted_texts<VolumeDisplayMode>(),
       {"Raw", "Minimize", "Spaced"}},
      {"ClickTradesMode",
       written_texts<ClickTradesMode>(),
       accepted_texts<ClickTradesMode>(),
       {"off", "set_price", "place_limit"}},
      {"GroupPriceDisplay",
       written_texts<GroupPriceDisplay>(),
       accepted_texts<GroupPriceDisplay>(),
       {"Lower", "Upper", "Middle"}},
      {"TapeFilterMode", written_texts<TapeFilterMode>(), accepted_texts<TapeFilterMode>(), {"Raw", "Aggregated"}},
      {"TapeColumnKind",
       written_texts<TapeColumnKind>(),
       accepted_texts<TapeColumnKind>(),
       {"Time", "Price", "Qty", "Count"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.written, c.want) << c.name;
    EXPECT_EQ(c.accepted, c.want) << c.name << ": no second texts";
  }
  // The one DOM enumeration with older texts that are read and never written.
  EXPECT_EQ(written_texts<BarMetric>(),
            (Texts{"VolumeSession", "BidQty", "AskQty", "TradesBidVol", "TradesAskVol", "Delta", "BookQty"}));
  // Eleven accepted texts stand against seven written ones. The four extra, the three `Volume5Min`
  // texts and `book_qty`, explain how the DOM column test above can read `Volume5MinBid` and write
  // `VolumeSession`.
  EXPECT_EQ(accepted_texts<BarMetric>(),
            (Texts{"Volume5Min", "Volume5MinAsk", "Volume5MinBid", "VolumeSession", "BidQty", "AskQty", "TradesBidVol",
                   "TradesAskVol", "Delta", "BookQty", "book_qty"}));
}

// ---- Profile cycling on the record ----

TEST(PanelRecordsProfiles, CycleRunsThroughTheListThenClears) {
  // A fresh record has no profiles, so the first call has nothing to apply and reports `Empty`.
  BubbleDomSettings b;
  using O = OrderProfileCycle::Outcome;
  EXPECT_EQ(cycle_order_profile(b).outcome, O::Empty);
  b.active_profile = "gone";
  EXPECT_EQ(cycle_order_profile(b).outcome, O::Empty);
  // With an empty list the stored name is left alone, even though it matches no profile. It stays
  // in place for the steps below.
  EXPECT_EQ(b.active_profile, std::optional<std::string>("gone"));

  b.order_profiles.resize(2);
  b.order_profiles[0].name = "A";
  // The two throw values lie on either side of the limit of 500: 750 has to be cut when the
  // profile is applied, 499 has to pass unchanged.
  b.order_profiles[0].order_throw_steps = 750;
  b.order_profiles[0].preset = OrderProfilePreset::Vataga;
  b.order_profiles[1].name = "B";
  b.order_profiles[1].order_throw_steps = 499;
  b.order_profiles[1].market_buy = false;
  // `gone` matches neither profile, so the cycle starts at the first one. It then moves on to B,
  // clears the active profile after the last entry, and starts again at A. A cleared step carries
  // an empty name.
  const OrderProfileCycle want[] = {{O::Applied, "A"}, {O::Applied, "B"}, {O::Cleared, ""}, {O::Applied, "A"}};
  // The third value is still 499: clearing removes only the active name, while the order settings
  // of the last applied profile stay in effect. The 500 values are A's 750 after the limit.
  uint32_t throws[] = {500, 499, 499, 500};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cycle_order_profile(b), want[i]) << i;
    EXPECT_EQ(b.order_throw_steps, throws[i]) << i;
  }
  // The fourth call applied A again, so its preset and its name have to be back after the cleared
  // step.
  EXPECT_EQ(b.order_preset, OrderProfilePreset::Vataga);
  EXPECT_EQ(b.active_profile, std::optional<std::string>("A"));
}

// ---- The whole default record ----

TEST(PanelRecordsDefault, WrittenAndReadBackEqual) {
  // The default record must already be in the upgraded state: both version markers at 1, the
  // volume held as an indicator and `show_volume` off. Otherwise the one-shot upgrades at load
  // would change a record that was only just created.
  Settings d = settings_default();
  EXPECT_EQ(d.tape.window_version, 1u);
  EXPECT_EQ(d.bubble_dom.market_switches_version, 1u);
  EXPECT_EQ(d.hotkeys.bindings.size(), 36u);
  ASSERT_EQ(d.chart.indicators.size(), 1u);
  EXPECT_FALSE(d.chart.show_volume);

  Result<std::string> text = settings_file_text(all_sections(d));
  // ASSERT, because the lines below dereference the result.
  ASSERT_TRUE(text.ok()) << text.error().message;
  EXPECT_EQ(text->find("main_window"), std::string::npos);
  EXPECT_EQ(text->find("zone_minutes"), std::string::npos);
  // First and last occurrence at the same position means the header does not appear twice.
  // Together with the count of one indicator checked above, this stands for exactly one table.
  EXPECT_EQ(text->find("[[chart.indicators]]"), text->rfind("[[chart.indicators]]"));
  // The newline after the header is part of the search, so `bubble_manual_ruler` has to be the
  // first key of the hotkeys section.
  EXPECT_NE(text->find("\n[hotkeys]\nbubble_manual_ruler = \"G\"\n"), std::string::npos);

  // Read back as the files and as the legacy single file: every section equal.
  Result<SettingsFile> back = parse_settings_file(*text);
  // This reader gives the sections as a file holds them, so the result is compared with
  // `all_sections(d)` and not with the record itself.
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, all_sections(d));
  Result<Settings> legacy = parse_settings_ui_toml(*text);
  ASSERT_TRUE(legacy.ok()) << legacy.error().message;
  // The same text goes through the single-file reader, which returns a complete `Settings`. Both
  // readers therefore have to agree with the one writer.
  EXPECT_EQ(*legacy, d);
  // And each section alone from a file that holds nothing else of it.
  Result<Settings> bare = parse_settings_ui_toml("first_run_done = false\n");
  ASSERT_TRUE(bare.ok());
  // A section that is absent takes its fresh default, which differs from a section that is present
  // but empty: an empty chart table would read with `show_volume` on and no indicators, and an
  // empty tape table with window version 0. Equality with `d` shows that absent sections are not
  // taken for old ones.
  EXPECT_EQ(*bare, d);
}

}  // namespace
}  // namespace korvid::settings

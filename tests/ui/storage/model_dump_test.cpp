/*
 * Checks the model dump from the pieces it is built from to the file on disk: JSON text, kind,
 * venue and interval names, the candle check, the text card and the store counts. Data flows from
 * a locked workspace to a panel list, then to one PanelDump per panel, which the bar check and the
 * store lookup extend. The finished ModelDump is then printed as JSON, as card lines or as a
 * notice. Tests compare whole strings, so a change in key order, spacing or wording shows up here.
 * The recorded calls of the fake store lookup are the one state kept outside the tests, and the
 * test that reads them clears them first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/settings_files_dump.h"
#include "support/temp_dir.h"

namespace korvid::ui {
namespace {

namespace stdfs = std::filesystem;
using testing::LogCapture;
using testing::TempDir;

// Uses EXPECT because the fatal ASSERT macros return without a value and so cannot be used in a
// function that returns a string. After a failure the caller still compares whatever text was
// written.
std::string json_of(const ModelDump& d) {
  std::string out;
  EXPECT_TRUE(model_dump_json(d, out).ok());
  return out;
}

// Empty lists print as [] on the key's own line and stay in the output, and no newline follows the
// closing brace.
TEST(ModelDumpJson, EmptyWorkspace) {
  ModelDump d;
  d.generated_at = 1700000000;
  d.config = "/home/u/.local/share/korvid/config/ui.toml";
  EXPECT_EQ(json_of(d),
            "{\n"
            "  \"generated_at\": 1700000000,\n"
            "  \"config\": \"/home/u/.local/share/korvid/config/ui.toml\",\n"
            "  \"windows\": 0,\n"
            "  \"panels\": [],\n"
            "  \"store\": [],\n"
            "  \"invariants\": [],\n"
            "  \"accessibility\": []\n"
            "}");
}

// Absent values are written in two ways: an unset venue, loading or cell_lo prints null, while an
// accessibility node without a value drops the key altogether.
TEST(ModelDumpJson, PanelBarAndAccessibilityShapes) {
  ModelDump d;
  d.windows = 1;
  PanelDump p;
  p.id = 7;
  p.window = "main \"w\"";
  p.kind = "chart";
  p.symbol = "Сбер";
  // The renderer path comes from this byte and not from the kind text, so a panel whose kind says
  // chart prints the clock's file here. Kind 6 has no layers, which gives the empty list.
  p.code = model_dump_panel_code(6);
  BarDump b;
  b.ts = 60;
  // JSON has no number for NaN or infinity, so both must come out as null; the infinite last bound
  // of the node below covers the other case.
  b.o = std::nan("");
  b.h = 2.5;
  b.l = 1;
  b.c = 2;
  b.v = 3;
  p.bars.push_back(b);
  d.panels.push_back(p);
  A11ySurfaceSnapshot s;
  s.surface = "main";
  s.os = 1;
  s.seq = 9;
  A11yNodeSnapshot n1;
  n1.role = "button";
  n1.label = "OK";
  n1.bounds = {1, 2, 3, INFINITY};
  A11yNodeSnapshot n2 = n1;
  // A value that is set but empty still prints as "value": "". The copy n1, where it was never
  // set, has no such key, so the two nodes tell unset from empty.
  n2.value = "";
  n2.pressable = true;
  s.nodes = {n1, n2};
  d.accessibility.push_back(s);
  EXPECT_EQ(json_of(d),
            "{\n"
            "  \"generated_at\": 0,\n"
            "  \"config\": \"\",\n"
            "  \"windows\": 1,\n"
            "  \"panels\": [\n"
            "    {\n"
            "      \"id\": 7,\n"
            "      \"window\": \"main \\\"w\\\"\",\n"
            "      \"kind\": \"chart\",\n"
            "      \"symbol\": \"Сбер\",\n"
            "      \"venue\": null,\n"
            "      \"interval\": 0,\n"
            "      \"interval_label\": \"—\",\n"
            "      \"visible\": 0,\n"
            "      \"offset\": 0,\n"
            "      \"future\": 0,\n"
            "      \"columns\": 0,\n"
            "      \"candles_total\": 0,\n"
            "      \"loading\": null,\n"
            "      \"bars\": [\n"
            "        {\n"
            "          \"ts\": 60,\n"
            "          \"o\": null,\n"
            "          \"h\": 2.5,\n"
            "          \"l\": 1,\n"
            "          \"c\": 2,\n"
            "          \"v\": 3,\n"
            "          \"cells\": 0,\n"
            "          \"cell_lo\": null,\n"
            "          \"cell_hi\": null,\n"
            "          \"outside\": 0\n"
            "        }\n"
            "      ],\n"
            "      \"code\": {\n"
            "        \"render\": \"src/ui/render/panels/clock/mod\",\n"
            "        \"layers\": []\n"
            "      }\n"
            "    }\n"
            "  ],\n"
            "  \"store\": [],\n"
            "  \"invariants\": [],\n"
            "  \"accessibility\": [\n"
            "    {\n"
            "      \"surface\": \"main\",\n"
            "      \"os\": 1,\n"
            "      \"nodes\": [\n"
            "        {\n"
            "          \"role\": \"button\",\n"
            "          \"label\": \"OK\",\n"
            "          \"pressable\": false,\n"
            "          \"bounds\": [\n"
            "            1,\n"
            "            2,\n"
            "            3,\n"
            "            null\n"
            "          ]\n"
            "        },\n"
            "        {\n"
            "          \"role\": \"button\",\n"
            "          \"label\": \"OK\",\n"
            "          \"value\": \"\",\n"
            "          \"pressable\": true,\n"
            "          \"bounds\": [\n"
            "            1,\n"
            "            2,\n"
            "            3,\n"
            "            null\n"
            "          ]\n"
            "        }\n"
            "      ],\n"
            "      \"seq\": 9\n"
            "    }\n"
            "  ]\n"
            "}");
}

// Every kind's text and renderer file as the dump names them; a kind added later that the dump
// does not name fails here.
TEST(ModelDumpPieces, EveryKindsTextAndRendererFile) {
  // The position of a row is the kind byte it describes, so the rows must stay in the order of the
  // kinds: chart is row 2 and clock is row 6.
  struct Row {
    std::string_view text, render;
  } rows[] = {
      {"dom", "src/ui/render/panels/dom/mod"},
      {"tape", "src/ui/render/panels/tape/mod"},
      {"chart", "src/ui/render/panels/chart/render"},
      {"heatmap", "src/ui/render/panels/heatmap/mod"},
      {"bubble-dom", "src/ui/render/panels/bubble_dom/mod"},
      {"trading", "src/ui/render/panels/trading/mod"},
      {"clock", "src/ui/render/panels/clock/mod"},
      {"timer", "src/ui/render/panels/timer/mod"},
      {"notes", "src/ui/render/panels/notes/mod"},
      {"journal", "src/ui/render/panels/journal/mod"},
      {"screener", "src/ui/render/panels/screener/mod"},
      {"dialog", "src/ui/render/panels/settings/mod"},
      {"dialog", "src/ui/render/panels/columns_add/mod"},
      {"dialog", "src/ui/render/panels/color_picker/mod"},
      {"dialog", "src/ui/render/panels/global_settings/mod"},
      {"dialog", "src/ui/render/panels/connections/mod"},
      {"dialog", "src/ui/render/panels/connection_settings/mod"},
      {"dialog", "src/ui/render/panels/instrument_picker/mod"},
      {"dialog", "src/ui/render/panels/account_picker/mod"},
      {"dialog", "src/ui/render/panels/trade_confirm/mod"},
      {"dialog", "src/ui/render/panels/drawing_properties/mod"},
      {"dialog", "src/ui/render/panels/first_run/mod"},
  };
  // Fatal on purpose: the loop below indexes by kind, and a table of another length would pair
  // kinds with the wrong rows or leave some unchecked.
  ASSERT_EQ(std::size(rows), model::PANEL_KIND_COUNT);
  for (uint8_t k = 0; k < std::size(rows); ++k) {
    // int{k} makes a failure print the kind as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(model_dump_kind_text(k), rows[k].text) << int{k};
    EXPECT_EQ(model_dump_panel_code(k).render, rows[k].render) << int{k};
    // Chart, kind 2, is the one kind that lists layer files besides its renderer.
    EXPECT_EQ(model_dump_panel_code(k).layers.empty(), k != 2) << int{k};
  }
  // A byte past the kinds (a corrupted one) reads as a dialog drawn as a settings panel.
  EXPECT_EQ(model_dump_kind_text(model::PANEL_KIND_COUNT), "dialog");
  EXPECT_EQ(model_dump_panel_code(255).render, "src/ui/render/panels/settings/mod");
}

// Spot checks at the edges: 10 is the last kind with a text of its own, and 11 to 21 all read as
// dialog. Venue byte 255 gives no venue at all instead of a placeholder text.
TEST(ModelDumpPieces, KindsVenuesAndIntervals) {
  EXPECT_EQ(model_dump_kind_text(4), "bubble-dom");
  EXPECT_EQ(model_dump_kind_text(10), "screener");
  EXPECT_EQ(model_dump_kind_text(11), "dialog");
  EXPECT_EQ(model_dump_kind_text(21), "dialog");
  EXPECT_EQ(model_dump_panel_code(2).layers.size(), 6u);
  EXPECT_EQ(model_dump_panel_code(2).layers[1].file, "src/ui/render/panels/chart/footprint");
  EXPECT_EQ(model_dump_panel_code(19).render, "src/ui/render/panels/trade_confirm/mod");
  EXPECT_EQ(model_dump_venue_text(1), std::optional<std::string_view>("binance:futures"));
  EXPECT_EQ(model_dump_venue_text(255), std::nullopt);
  // A label uses the largest unit that divides the seconds exactly. 14400 is 4 × 3600 and gives
  // 4h, while 5400 is one and a half hours and falls to 90m, and 90 falls to 90s. Days are the
  // largest unit seen here, so a week is 7d, and zero gives a dash.
  struct Row {
    uint64_t n;
    const char* label;
  } rows[] = {{0, "—"}, {60, "1m"}, {14400, "4h"}, {5400, "90m"}, {90, "90s"}, {86400 * 7, "7d"}, {1, "1s"}};
  for (const auto& r : rows) EXPECT_EQ(interval_label(r.n), r.label) << r.n;
}

// Floats print as the shortest plain decimal and never with an exponent, even at 1e20 or 1e-7, and
// a whole number carries no ".0".
TEST(ModelDumpPieces, FloatTexts) {
  struct Row {
    double v;
    const char* text;
  } rows[] = {{100, "100"},        {0.1, "0.1"},    {101.5, "101.5"}, {1e20, "100000000000000000000"},
              {1e-7, "0.0000001"}, {-2.25, "-2.25"}};
  for (const auto& r : rows) EXPECT_EQ(dump_float_text(r.v), r.text);
}

// Cells in units of 1e-5.
uint64_t px(double p) { return static_cast<uint64_t>(std::llround(p * 100000)); }

TEST(ModelDumpBarCheck, CellSpansAgainstTheCandle) {
  // The numbers that matter are the time 120, the high 101 and the low 100; the rows below are
  // placed around that range.
  ChartCandle candle{120, 100.5, 101, 100, 100.5, 10};
  struct Row {
    const char* name;
    double step;
    uint32_t mult;
    std::vector<double> cells;
    uint64_t outside;
    // Read just for rows with outside cells; the zero in the other rows is a filler.
    double worst;
  } rows[] = {
      {"span below low is outside", 0.5, 0, {99.5, 100.5}, 1, 99.5},
      {"above high wins as worst", 0.5, 0, {99.5, 100.5, 101.5}, 2, 101.5},
      {"span reaching above low is inside", 0.5, 1, {99.75, 100}, 0, 0},
      {"no height: ends are inside", 0, 0, {100, 101}, 0, 0},
      {"no height: below low is outside", 0, 3, {99.99999}, 1, 99.99999},
      {"multiplier widens the span", 0.25, 4, {99.5}, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::vector<uint64_t>> fp(1);
    // Prices are rounded to whole units, not cut off: 99.99999 has to become 9999999, exactly one
    // unit under the low of 10000000, for its row to test the edge.
    for (double c : r.cells) fp[0].push_back(px(c));
    PanelDump panel;
    panel.id = 3;
    panel.window = "w";
    std::vector<InvariantViolation> v;
    // Candles and footprint columns are paired by index. The call appends one bar per candle to
    // the panel, and takes the panel's id and window for any violation it reports, so both are set
    // beforehand.
    model_dump_check_bars({std::span(&candle, 1), fp, r.step, r.mult}, panel, v);
    ASSERT_EQ(panel.bars.size(), 1u);
    EXPECT_EQ(panel.bars[0].cells, r.cells.size());
    EXPECT_EQ(panel.bars[0].outside, r.outside);
    // A bar gives at most one violation however many cells stray: the row with 99.5 and 101.5
    // outside yields a single entry with a count of 2. The fatal check also guards the v[0] reads
    // below.
    ASSERT_EQ(v.size(), r.outside ? 1u : 0u);
    if (r.outside) {
      EXPECT_EQ(v[0].cells, r.outside);
      // Cells 99.5 and 101.5 both lie 0.5 past the candle, and the one above the high is the one
      // reported.
      EXPECT_DOUBLE_EQ(v[0].worst, r.worst);
      EXPECT_EQ(v[0].panel, 3u);
      EXPECT_EQ(v[0].window, "w");
      EXPECT_EQ(v[0].ts, 120u);
    }
  }
  // More candles than footprint columns: the extra bars have no cells.
  ChartCandle two[2] = {candle, candle};
  std::vector<std::vector<uint64_t>> fp(1, std::vector<uint64_t>{px(100)});
  PanelDump panel;
  std::vector<InvariantViolation> v;
  model_dump_check_bars({two, fp, 0.5, 1}, panel, v);
  ASSERT_EQ(panel.bars.size(), 2u);
  EXPECT_EQ(panel.bars[1].cells, 0u);
  // Without cells the low and high cell prices stay unset, which the JSON shows as null, and not
  // as a price of zero.
  EXPECT_FALSE(panel.bars[1].cell_lo.has_value());
}

// The card is built from the dump alone. Bar and cell totals are summed over the panels, but the
// violation total is the length of the invariants list, so the two may differ, as they do here
// with 2 outside cells and 6 violations.
TEST(ModelDumpCard, SummaryTableAndNotes) {
  ModelDump d;
  EXPECT_EQ(model_dump_summary(d), "model: 0 panel(s), 0 bars, 0 cells, 0 violation(s)");
  // With no panels the header still prints, and its columns are as wide as their titles.
  EXPECT_EQ(model_dump_table_lines(d), std::vector<std::string>{"#  тип  символ  инт  площадка  баров  клеток  вне"});
  EXPECT_TRUE(model_dump_note_lines(d).empty());

  PanelDump a;
  a.id = 12;
  a.kind = "chart";
  a.symbol = "BTCUSDT";
  a.venue = "binance:futures";
  a.interval_label = "1m";
  a.loading = 40;
  BarDump b;
  b.cells = 3;
  b.outside = 1;
  // The same bar twice makes 2 bars, 3 + 3 = 6 cells and 1 + 1 = 2 outside, the figures in row
  // #12.
  a.bars = {b, b};
  PanelDump c;
  c.id = 5;
  c.kind = "clock";
  d.panels = {a, c};
  d.store.push_back({"binance:futures", "BTCUSDT", 4, 0});
  d.store.push_back({"quik", "SBER", 2, 1});
  // Six violations, more than the notes will show, while the summary still counts all of them.
  for (int i = 0; i < 6; ++i) d.invariants.push_back({"cell-outside-candle", 12, "w", uint64_t(i), 100, 101.5, 1, 0});
  EXPECT_EQ(model_dump_summary(d), "model: 2 panel(s), 2 bars, 6 cells, 6 violation(s)");
  // Columns are padded to their widest entry, counted in characters and not bytes, or the Cyrillic
  // titles would shift the rows. An unset venue prints "-", and an empty symbol leaves its column
  // blank.
  EXPECT_EQ(model_dump_table_lines(d), (std::vector<std::string>{
                                           "#    тип    символ   инт  площадка         баров  клеток  вне",
                                           "#12  chart  BTCUSDT  1m   binance:futures  2      6       2",
                                           "#5   clock           —    -                0      0       0",
                                       }));
  auto notes = model_dump_note_lines(d);
  // Two store lines, one line for the panel that is loading, and the first four of the six
  // violations, in that order.
  ASSERT_EQ(notes.size(), 2u + 1u + 4u);
  EXPECT_EQ(notes[0], "store binance:futures/BTCUSDT: 4 candle block(s), 0 bad (ok)");
  EXPECT_EQ(notes[1], "store quik/SBER: 2 candle block(s), 1 bad (bad)");
  EXPECT_EQ(notes[2], "#12 chart BTCUSDT: window fetch 40 %");
  EXPECT_EQ(notes[3], "! cells outside candle ts=0 [100, 101.5] ×1");
  EXPECT_EQ(notes[6], "! cells outside candle ts=3 [100, 101.5] ×1");
}

// The dump goes to debug/model.json under the parent of the config directory. The test creates
// neither directory, so the writer has to make debug itself, and the config path is used for its
// parts alone.
TEST(ModelDumpFile, WritesBesideTheConfigDirectory) {
  TempDir tmp;
  ModelDump d;
  // Has to exist before the write, because the log line checked below is produced during that
  // call.
  LogCapture cap;
  auto path = write_model_dump_file(tmp.path() / "config" / "ui.toml", d);
  ASSERT_TRUE(path.ok()) << path.error().message;
  EXPECT_EQ(*path, tmp.path() / "debug" / "model.json");
  std::string text;
  ASSERT_TRUE(model_dump_json(d, text).ok());
  // The file holds exactly the JSON text with nothing added, which is why the logged size can be
  // compared with text.size().
  EXPECT_EQ(korvid::testing::slurp(*path), text);
  EXPECT_TRUE(cap.contains("model dump: " + std::to_string(text.size()) + " byte(s) in " + path->string() +
                           " — model: 0 panel(s), 0 bars, 0 cells, 0 violation(s)"));

  // A bare file name has no directory two levels up, so the write is refused with a message of its
  // own.
  auto none = write_model_dump_file("ui.toml", d);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "no user root above the config file");

  // A read-only model.json fails with the system's error.
  stdfs::permissions(*path, stdfs::perms::owner_read);
  if (::access(path->c_str(), W_OK) != 0) {  // root ignores the bits
    EXPECT_FALSE(write_model_dump_file(tmp.path() / "config" / "ui.toml", d).ok());
  }
}

// Sets the two fields the gather test needs and leaves the rest of the panel at its defaults.
model::PanelState panel_state(model::PanelKind kind, std::string symbol) {
  model::PanelState p;
  p.kind = kind;
  p.symbol = std::move(symbol);
  return p;
}

// Gathering has two steps: a short list is copied out of the workspace, then each entry is turned
// into a PanelDump without touching the workspace again.
TEST(ModelDumpGather, PanelListUnderTheReadLock) {
  Shared<model::Workspace> ws;
  {
    // The inner block ends the write guard before the list is taken; the listing needs the lock
    // itself.
    auto w = ws.write();
    model::WindowState a;
    a.name = "main";
    a.panels.emplace(5, panel_state(model::PanelKind::Chart, "BTCUSDT"));
    model::WindowState b;
    b.name = "second";
    b.panels.emplace(9, panel_state(model::PanelKind::Clock, "IGNORED"));
    w->windows = {a, b};
  }
  DumpPanelList list = model_dump_panel_list(ws);
  EXPECT_EQ(list.windows, 2u);
  ASSERT_EQ(list.panels.size(), 2u);
  EXPECT_EQ(list.panels[0].window, "main");
  EXPECT_EQ(list.panels[0].id, 5u);
  // The list carries the kind as its raw byte; 6 is the clock's row in the kind table above.
  EXPECT_EQ(list.panels[1].kind, 6u);

  PanelDump clock = model_dump_panel(list.panels[1], 255);
  EXPECT_EQ(clock.symbol, "");  // kinds from the clock on show no symbol
  EXPECT_EQ(clock.kind, "clock");
  EXPECT_FALSE(clock.venue.has_value());
  EXPECT_EQ(clock.interval_label, "—");
  PanelDump chart = model_dump_panel(list.panels[0], 1);
  EXPECT_EQ(chart.symbol, "BTCUSDT");
  EXPECT_EQ(chart.venue, std::optional<std::string>("binance:futures"));

  try {
    auto w = ws.write();
    // The exception leaves while the write guard is held, which marks the workspace as poisoned.
    // Listing it afterwards gives zero windows and no panels instead of throwing, so a dump can
    // still be made after a failed writer.
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  DumpPanelList poisoned = model_dump_panel_list(ws);
  EXPECT_EQ(poisoned.windows, 0u);
  EXPECT_TRUE(poisoned.panels.empty());
}

// Kept at namespace scope because the lookup is passed as a plain function, which has no object to
// record its calls in.
std::vector<std::string> g_stats_calls;
// Returns 4 blocks, 1 of them bad, for any instrument, and records its arguments so that a test
// can see how often and with what root it was asked.
std::pair<uint64_t, uint64_t> fake_stats(const stdfs::path& root, std::string_view venue, std::string_view symbol) {
  g_stats_calls.push_back(root.string() + "|" + std::string(venue) + "|" + std::string(symbol));
  return {4, 1};
}

TEST(ModelDumpGather, OneStoreEntryPerInstrument) {
  // The list outlives a test, so calls left from an earlier run would break the exact comparison
  // below.
  g_stats_calls.clear();
  ModelDump d;
  // The first two panels differ in id alone, so they share one venue and symbol and must share one
  // store entry.
  PanelDump a = model_dump_panel({"w", 2, "BTCUSDT", 1}, 1);
  PanelDump b = model_dump_panel({"w", 2, "BTCUSDT", 2}, 1);
  PanelDump no_venue = model_dump_panel({"w", 0, "SBER", 3}, 255);
  PanelDump no_symbol = model_dump_panel({"w", 0, "", 4}, 0);
  // A panel without a venue or with an empty symbol names no stored instrument; it adds no entry
  // and does not reach the lookup.
  for (const auto* p : {&a, &b, &no_venue, &no_symbol}) model_dump_add_store(d, *p, "/base/config/ui.toml", fake_stats);
  ASSERT_EQ(d.store.size(), 1u);
  EXPECT_EQ(d.store[0].blocks, 4u);
  EXPECT_EQ(d.store[0].bad, 1u);
  // One call for four panels: the duplicate is noticed before the lookup. The root is the history
  // directory next to the config file.
  EXPECT_EQ(g_stats_calls, std::vector<std::string>{"/base/config/history|binance:futures|BTCUSDT"});

  d.panels = {a};
  DumpNotice n = model_dump_notice(d, 1000);
  // The notice stays for 60000 ms from the given time: 1000 + 60000 = 61000.
  EXPECT_EQ(n.deadline_ms, 61000u);
  EXPECT_EQ(n.title, "model: 1 panel(s), 0 bars, 0 cells, 0 violation(s)");
  EXPECT_EQ(n.table_lines.size(), 2u);
  EXPECT_EQ(n.note_lines, std::vector<std::string>{"store binance:futures/BTCUSDT: 4 candle block(s), 1 bad (bad)"});
}

}  // namespace
}  // namespace korvid::ui

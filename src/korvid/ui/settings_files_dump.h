// The diagnostic model dump: its records, their pretty JSON ("model.json"), and the pieces of
// the dump that need no application object (bar check, interval labels, the card's lines and
// the file write). Gathering from the live application joins these with the App.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/util/result.h"
#include "korvid/util/shared.h"

namespace korvid::ui::model {
struct Workspace;
}  // namespace korvid::ui::model

namespace korvid::ui {

struct CodeLayer {
  std::string part;
  std::string file;
};

struct PanelCode {
  std::string render;
  std::vector<CodeLayer> layers;  // only the chart has layers
};

struct BarDump {
  uint64_t ts = 0;
  double o = 0, h = 0, l = 0, c = 0;
  uint64_t v = 0;
  uint64_t cells = 0;
  std::optional<double> cell_lo;  // absent when cells == 0
  std::optional<double> cell_hi;
  uint64_t outside = 0;
};

struct PanelDump {
  uint64_t id = 0;
  std::string window;
  std::string kind;
  std::string symbol;
  std::optional<std::string> venue;
  uint64_t interval = 0;
  std::string interval_label = "—";
  uint32_t visible = 0, offset = 0, future = 0, columns = 0;
  uint64_t candles_total = 0;
  std::optional<uint8_t> loading;
  std::vector<BarDump> bars;
  PanelCode code;
};

struct StoreDump {
  std::string venue;
  std::string symbol;
  uint64_t blocks = 0;
  uint64_t bad = 0;
};

struct InvariantViolation {
  std::string kind = "cell-outside-candle";
  uint64_t panel = 0;
  std::string window;
  uint64_t ts = 0;
  double low = 0, high = 0;
  uint64_t cells = 0;
  double worst = 0;
};

// As the accessibility layer publishes them.
struct A11yNodeSnapshot {
  std::string role;
  std::string label;
  std::optional<std::string> value;  // key left out when absent
  std::array<double, 4> bounds{};
  bool pressable = false;
};

struct A11ySurfaceSnapshot {
  std::string surface;
  uint64_t os = 0;
  std::vector<A11yNodeSnapshot> nodes;
  uint64_t seq = 0;
};

struct ModelDump {
  uint64_t generated_at = 0;
  std::string config;
  uint64_t windows = 0;
  std::vector<PanelDump> panels;
  std::vector<StoreDump> store;
  std::vector<InvariantViolation> invariants;
  std::vector<A11ySurfaceSnapshot> accessibility;
};

// Appends the pretty JSON document (two-space indent, no final newline) to `out`.
Status model_dump_json(const ModelDump& dump, std::string& out);
// {"accessibility": [...]} with each surface as the model dump writes it.
Status a11y_dump_json(const std::vector<A11ySurfaceSnapshot>& surfaces, std::string& out);

// ---- Pieces of the dump ----

// The kind's stored text with '-' for '_' ("bubble-dom"); "dialog" for every dialog kind.
std::string model_dump_kind_text(uint8_t panel_kind);
PanelCode model_dump_panel_code(uint8_t panel_kind);
// 0 "quik", 1 "binance:futures", 2 "binance:spot"; anything else none.
std::optional<std::string_view> model_dump_venue_text(uint8_t market_source);
// 0 -> "—"; else the largest whole unit: 1d, 4h, 90m, 90s.
std::string interval_label(uint64_t seconds);

// What the bar check reads of a chart view.
struct ChartCandle {
  uint64_t time = 0;
  double open = 0, high = 0, low = 0, close = 0;
  uint64_t volume = 0;
};
struct ChartViewInput {
  std::span<const ChartCandle> candles;
  std::span<const std::vector<uint64_t>> footprint;  // per column, cell prices in 1e-5 units
  double price_step = 0;
  uint32_t tick_multiplier = 0;  // 0 counts as 1
};

// Fills `panel.bars` and appends a violation per bar with cells outside it.
void model_dump_check_bars(const ChartViewInput& view, PanelDump& panel, std::vector<InvariantViolation>& out);

// "model: {} panel(s), {} bars, {} cells, {} violation(s)".
std::string model_dump_summary(const ModelDump& dump);
// The card's table: header then one line per panel, columns padded to their widest cell.
std::vector<std::string> model_dump_table_lines(const ModelDump& dump);
// Store lines, fetch lines, then at most four violation lines.
std::vector<std::string> model_dump_note_lines(const ModelDump& dump);

// Shortest decimal that reads back the same, never with an exponent; whole values without ".0".
std::string dump_float_text(double v);

// ---- Gathering ----

// One panel of the workspace as the dump walks it.
struct DumpPanelRef {
  std::string window;
  uint8_t kind = 0;
  std::string symbol;
  uint64_t id = 0;
};
struct DumpPanelList {
  uint64_t windows = 0;
  std::vector<DumpPanelRef> panels;  // windows in order, each window's panel map in its own order
};

// Takes the workspace read lock only for the walk; a poisoned lock gives no panels, 0 windows.
DumpPanelList model_dump_panel_list(const Shared<model::Workspace>& workspace);

// The panel's record without a chart view: venue text of `market_source` (255 none), the
// symbol for kinds 0..5 only, kind text and renderer files.
PanelDump model_dump_panel(const DumpPanelRef& ref, uint8_t market_source);

// Appends the store entry of (venue, symbol) unless it is there already or either is missing;
// `stats` gives the candle-block and bad-block counts for the history root.
using HistoryStatsFn = std::pair<uint64_t, uint64_t> (*)(const std::filesystem::path& history_root,
                                                         std::string_view venue, std::string_view symbol);
void model_dump_add_store(ModelDump& dump, const PanelDump& panel, const std::filesystem::path& config_path,
                          HistoryStatsFn stats);

// What the card on the main window shows for 60 seconds.
struct DumpNotice {
  uint64_t deadline_ms = 0;  // milliseconds since 1970
  std::string title;
  std::vector<std::string> table_lines;
  std::vector<std::string> note_lines;
};
DumpNotice model_dump_notice(const ModelDump& dump, uint64_t now_ms);

// Writes "model.json" into "debug" beside the configuration directory (the config path's
// grandparent) and returns its path. Logs the info line with the size and summary.
Result<std::filesystem::path> write_model_dump_file(const std::filesystem::path& config_path, const ModelDump& dump);

// ---- The whole dump ----

// What the live application lends the dump.
struct DumpGathering {
  std::filesystem::path config_path;                   // base / "config" / "ui.toml"
  uint64_t now_ms = 0;                                 // milliseconds since 1970
  std::function<uint8_t(uint64_t panel_id)> venue_of;  // the panel's market source, 255 none
  HistoryStatsFn stats = nullptr;
  std::vector<A11ySurfaceSnapshot> accessibility;
  // Fills a panel's chart view figures and bars (a panel with a chart view) and appends its
  // violations; none: no panel has one.
  std::function<void(PanelDump& panel, std::vector<InvariantViolation>& out)> chart_view;
};

struct WrittenDump {
  std::filesystem::path file;
  DumpNotice notice;
};

// Walks the workspace (its read lock only for the walk), builds every panel's record and the
// store entries, writes "model.json" and gives the card's notice.
Result<WrittenDump> model_dump_gather_and_write(const Shared<model::Workspace>& workspace, const DumpGathering& g);

}  // namespace korvid::ui

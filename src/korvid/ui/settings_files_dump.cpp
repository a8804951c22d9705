/*
 * Takes a diagnostic snapshot of the open panels, writes it as JSON to debug/model.json and
 * prepares a short notice with the same figures. model_dump_gather_and_write drives it: it lists
 * the panels from the workspace, builds a PanelDump for each, hands that to the chart callback,
 * records the panel's history store, and only then writes the file and builds the notice. JsonOut
 * does the layout, and the write_ helpers fix the order of members. Checks on footprint cells end
 * up as invariant entries in the dump, not as errors.
 */
#include "korvid/ui/settings_files_dump.h"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>
#include <fmt/format.h>

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "korvid/core/price.h"
#include "korvid/settings/panel_kinds.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/fileio.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui {
namespace stdfs = std::filesystem;

namespace {

// ---- Pretty JSON ----

class JsonOut {
 public:
  // Appends to the caller's string, which must outlive this object; text already in it stays in
  // front.
  explicit JsonOut(std::string& out) : out_(out) {}

  // Each open container has one flag in first_, true until its first member is written. The depth
  // of that stack is also the indentation, so every open needs its matching close.
  void open(char bracket) {
    out_ += bracket;
    first_.push_back(true);
  }
  void close(char bracket) {
    // The level is popped before indenting, which puts the closing bracket in line with its
    // parent. An empty container gets no line break and comes out as [] or {}.
    bool empty = first_.back();
    first_.pop_back();
    if (!empty) {
      out_ += '\n';
      indent();
    }
    out_ += bracket;
  }
  // Starts a member of the current object.
  void key(std::string_view k) {
    next();
    str(k);
    out_ += ": ";
  }
  // Starts an element of the current array.
  void elem() { next(); }

  // The library adds the quotes and escapes the content.
  void str(std::string_view s) { out_ += boost::json::serialize(boost::json::string(s)); }
  void u64(uint64_t v) { out_ += std::to_string(v); }
  void num(double v) {
    // JSON has no notation for NaN or infinity, so both become null.
    if (!std::isfinite(v)) {
      out_ += "null";
      return;
    }
    out_ += fmt::format("{}", v);
  }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void null() { out_ += "null"; }

 private:
  // Writes the separator before an item instead of after it, so no trailing comma can appear. It
  // needs an open container, since it reads the top of first_.
  void next() {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
    out_ += '\n';
    indent();
  }
  void indent() { out_.append(2 * first_.size(), ' '); }

  std::string& out_;
  std::vector<bool> first_;
};

// The callback must write exactly one value per item, because elem() has already written the
// comma, line break and indentation for it.
template <class T, class F>
void list(JsonOut& j, const std::vector<T>& items, F each) {
  j.open('[');
  for (const auto& item : items) {
    j.elem();
    each(item);
  }
  j.close(']');
}

void write_bar(JsonOut& j, const BarDump& b) {
  j.open('{');
  j.key("ts");
  j.u64(b.ts);
  j.key("o");
  j.num(b.o);
  j.key("h");
  j.num(b.h);
  j.key("l");
  j.num(b.l);
  j.key("c");
  j.num(b.c);
  j.key("v");
  j.u64(b.v);
  j.key("cells");
  j.u64(b.cells);
  j.key("cell_lo");
  // Both bounds are null for a bar without footprint cells, which tells it apart from one whose
  // cells sit at price 0.
  b.cell_lo ? j.num(*b.cell_lo) : j.null();
  j.key("cell_hi");
  b.cell_hi ? j.num(*b.cell_hi) : j.null();
  j.key("outside");
  j.u64(b.outside);
  j.close('}');
}

void write_panel(JsonOut& j, const PanelDump& p) {
  j.open('{');
  j.key("id");
  j.u64(p.id);
  j.key("window");
  j.str(p.window);
  j.key("kind");
  j.str(p.kind);
  j.key("symbol");
  j.str(p.symbol);
  j.key("venue");
  p.venue ? j.str(*p.venue) : j.null();
  j.key("interval");
  j.u64(p.interval);
  j.key("interval_label");
  j.str(p.interval_label);
  j.key("visible");
  j.u64(p.visible);
  j.key("offset");
  j.u64(p.offset);
  j.key("future");
  j.u64(p.future);
  j.key("columns");
  j.u64(p.columns);
  j.key("candles_total");
  j.u64(p.candles_total);
  j.key("loading");
  p.loading ? j.u64(*p.loading) : j.null();
  j.key("bars");
  list(j, p.bars, [&](const BarDump& b) { write_bar(j, b); });
  j.key("code");
  j.open('{');
  j.key("render");
  j.str(p.code.render);
  j.key("layers");
  list(j, p.code.layers, [&](const CodeLayer& l) {
    j.open('{');
    j.key("part");
    j.str(l.part);
    j.key("file");
    j.str(l.file);
    j.close('}');
  });
  j.close('}');
  j.close('}');
}

void write_surface(JsonOut& j, const A11ySurfaceSnapshot& s) {
  j.open('{');
  j.key("surface");
  j.str(s.surface);
  j.key("os");
  j.u64(s.os);
  j.key("nodes");
  list(j, s.nodes, [&](const A11yNodeSnapshot& n) {
    j.open('{');
    j.key("role");
    j.str(n.role);
    j.key("label");
    j.str(n.label);
    // A node without a value has no such member at all, unlike a panel's venue or loading, which
    // are written as null.
    if (n.value) {
      j.key("value");
      j.str(*n.value);
    }
    j.key("pressable");
    j.boolean(n.pressable);
    j.key("bounds");
    j.open('[');
    for (double b : n.bounds) {
      j.elem();
      j.num(b);
    }
    j.close(']');
    j.close('}');
  });
  j.key("seq");
  j.u64(s.seq);
  j.close('}');
}

// The parent of a relative single name is the empty path; only "" and "/" have none.
std::optional<stdfs::path> parent_of(const stdfs::path& p) {
  if (p.empty() || p == p.root_path()) return std::nullopt;
  return p.parent_path();
}

// Counts code points by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. "тип" is 6
// bytes long and counts as 3.
size_t scalar_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// By kind; a byte past the kinds is drawn as a settings panel is.
constexpr std::string_view kRenderFiles[] = {
    "src/ui/render/panels/dom/mod",
    "src/ui/render/panels/tape/mod",
    "src/ui/render/panels/chart/render",
    "src/ui/render/panels/heatmap/mod",
    "src/ui/render/panels/bubble_dom/mod",
    "src/ui/render/panels/trading/mod",
    "src/ui/render/panels/clock/mod",
    "src/ui/render/panels/timer/mod",
    "src/ui/render/panels/notes/mod",
    "src/ui/render/panels/journal/mod",
    "src/ui/render/panels/screener/mod",
    "src/ui/render/panels/settings/mod",
    "src/ui/render/panels/columns_add/mod",
    "src/ui/render/panels/color_picker/mod",
    "src/ui/render/panels/global_settings/mod",
    "src/ui/render/panels/connections/mod",
    "src/ui/render/panels/connection_settings/mod",
    "src/ui/render/panels/instrument_picker/mod",
    "src/ui/render/panels/account_picker/mod",
    "src/ui/render/panels/trade_confirm/mod",
    "src/ui/render/panels/drawing_properties/mod",
    "src/ui/render/panels/first_run/mod",
};
// Only the number of entries is checked. The table is indexed by kind, so a new or moved kind
// needs its row at the same position.
static_assert(std::size(kRenderFiles) == settings::PANEL_KIND_COUNT, "a renderer file for every panel kind");

}  // namespace

// Appends to out and reports success in every case; the members appear in the order of the calls.
Status model_dump_json(const ModelDump& d, std::string& out) {
  JsonOut j(out);
  j.open('{');
  j.key("generated_at");
  j.u64(d.generated_at);
  j.key("config");
  j.str(d.config);
  j.key("windows");
  j.u64(d.windows);
  j.key("panels");
  list(j, d.panels, [&](const PanelDump& p) { write_panel(j, p); });
  j.key("store");
  list(j, d.store, [&](const StoreDump& s) {
    j.open('{');
    j.key("venue");
    j.str(s.venue);
    j.key("symbol");
    j.str(s.symbol);
    j.key("blocks");
    j.u64(s.blocks);
    j.key("bad");
    j.u64(s.bad);
    j.close('}');
  });
  j.key("invariants");
  list(j, d.invariants, [&](const InvariantViolation& v) {
    j.open('{');
    j.key("kind");
    j.str(v.kind);
    j.key("panel");
    j.u64(v.panel);
    j.key("window");
    j.str(v.window);
    j.key("ts");
    j.u64(v.ts);
    j.key("low");
    j.num(v.low);
    j.key("high");
    j.num(v.high);
    j.key("cells");
    j.u64(v.cells);
    j.key("worst");
    j.num(v.worst);
    j.close('}');
  });
  j.key("accessibility");
  list(j, d.accessibility, [&](const A11ySurfaceSnapshot& s) { write_surface(j, s); });
  j.close('}');
  return {};
}

Status a11y_dump_json(const std::vector<A11ySurfaceSnapshot>& surfaces, std::string& out) {
  JsonOut j(out);
  j.open('{');
  j.key("accessibility");
  list(j, surfaces, [&](const A11ySurfaceSnapshot& s) { write_surface(j, s); });
  j.close('}');
  return {};
}

// Every dialog kind shares the one word "dialog". The others use their stored name with dashes, so
// a_b becomes a-b.
std::string model_dump_kind_text(uint8_t kind) {
  const settings::PanelKindRow& row = settings::panel_kind_row(static_cast<settings::PanelKind>(kind));
  if (row.dialog) return "dialog";
  std::string text(row.stored);
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

PanelCode model_dump_panel_code(uint8_t kind) {
  PanelCode code;
  constexpr auto kSettings = static_cast<size_t>(settings::PanelKind::PanelSettings);
  // The bound is checked before indexing because the kind arrives as a raw byte.
  code.render = std::string(kind < std::size(kRenderFiles) ? kRenderFiles[kind] : kRenderFiles[kSettings]);
  if (kind == static_cast<uint8_t>(settings::PanelKind::Chart)) {
    code.layers = {
        {"candles", "src/ui/render/panels/chart/render"},  {"footprint", "src/ui/render/panels/chart/footprint"},
        {"axes", "src/ui/render/panels/chart/axes"},       {"legend", "src/ui/render/panels/chart/legend"},
        {"toolbar", "src/ui/render/panels/chart/toolbar"}, {"drawings", "src/ui/render/panels/chart/drawings"}};
  }
  return code;
}

// An unknown source gives no venue, which shows as null in the JSON and "-" in the table, and
// keeps the panel out of the store list.
std::optional<std::string_view> model_dump_venue_text(uint8_t source) {
  switch (source) {
    case 0: return "quik";
    case 1: return "binance:futures";
    case 2: return "binance:spot";
    default: return std::nullopt;
  }
}

std::string interval_label(uint64_t n) {
  // Has to come first: zero divides evenly by 86400 and would read "0d".
  if (n == 0) return "—";
  // Picks the largest unit that divides evenly: 86400 gives 1d, 5400 is no whole number of hours
  // and gives 90m, and 90 gives 90s.
  if (n % 86400 == 0) return std::to_string(n / 86400) + "d";
  if (n % 3600 == 0) return std::to_string(n / 3600) + "h";
  if (n % 60 == 0) return std::to_string(n / 60) + "m";
  return std::to_string(n) + "s";
}

// Appends one bar per candle to the panel and at most one violation per candle to out, however
// many of its cells lie outside.
void model_dump_check_bars(const ChartViewInput& view, PanelDump& panel, std::vector<InvariantViolation>& out) {
  double mult = view.tick_multiplier == 0 ? 1.0 : static_cast<double>(view.tick_multiplier);
  // The height of one footprint cell: a step of 0.5 with a multiplier of 4 gives 2. A multiplier
  // of 0 counts as 1.
  double h = view.price_step * mult;
  // Written as a negation so that NaN lands here as well. With h at 0 the test below treats a cell
  // as a single price.
  if (!(std::isfinite(h) && h > 0)) h = 0;
  for (size_t i = 0; i < view.candles.size(); ++i) {
    const ChartCandle& c = view.candles[i];
    BarDump b;
    b.ts = c.time;
    b.o = c.open;
    b.h = c.high;
    b.l = c.low;
    b.c = c.close;
    b.v = c.volume;
    // The footprint may be shorter than the candles; bars past its end keep no cell bounds.
    if (i < view.footprint.size() && !view.footprint[i].empty()) {
      const auto& cells = view.footprint[i];
      double lo = 0, hi = 0;
      for (size_t k = 0; k < cells.size(); ++k) {
        double price = core::key_price(cells[k]);
        // The first cell sets both bounds, so the starting zeros do not leak into the result.
        if (k == 0 || price < lo) lo = price;
        if (k == 0 || price > hi) hi = price;
        // A cell covers prices from its own up to, but not including, price + h. With h = 2 and a
        // candle from 101 to 105, the cell at 100 reaches into the candle and passes, the one at
        // 98 ends at 100 and is outside, and the one at 106 starts above the high.
        bool outside = h == 0 ? (price < c.low || price > c.high) : (price > c.high || price + h <= c.low);
        b.outside += outside;
      }
      b.cells = cells.size();
      b.cell_lo = lo;
      b.cell_hi = hi;
      if (b.outside > 0) {
        InvariantViolation v;
        v.panel = panel.id;
        v.window = panel.window;
        v.ts = c.time;
        v.low = c.low;
        v.high = c.high;
        v.cells = b.outside;
        // If cells stick out on both sides, the upper one is reported. With nothing above the
        // high, the outside cells are all below, so the lowest is the worst.
        v.worst = hi > c.high ? hi : lo;
        out.push_back(std::move(v));
      }
    }
    panel.bars.push_back(b);
  }
}

std::string model_dump_summary(const ModelDump& d) {
  uint64_t bars = 0, cells = 0;
  for (const auto& p : d.panels) {
    bars += p.bars.size();
    for (const auto& b : p.bars) cells += b.cells;
  }
  return fmt::format("model: {} panel(s), {} bars, {} cells, {} violation(s)", d.panels.size(), bars, cells,
                     d.invariants.size());
}

std::vector<std::string> model_dump_table_lines(const ModelDump& d) {
  std::vector<std::array<std::string, 8>> rows;
  rows.push_back({"#", "тип", "символ", "инт", "площадка", "баров", "клеток", "вне"});
  for (const auto& p : d.panels) {
    uint64_t cells = 0, outside = 0;
    for (const auto& b : p.bars) {
      cells += b.cells;
      outside += b.outside;
    }
    rows.push_back({"#" + std::to_string(p.id), p.kind, p.symbol, p.interval_label, p.venue ? *p.venue : "-",
                    std::to_string(p.bars.size()), std::to_string(cells), std::to_string(outside)});
  }
  std::array<size_t, 8> width{};
  for (const auto& r : rows) {
    // Widths are counted in code points, not bytes, or the Cyrillic headings would push the
    // columns apart.
    for (size_t k = 0; k < 8; ++k) width[k] = std::max(width[k], scalar_count(r[k]));
  }
  std::vector<std::string> lines;
  for (const auto& r : rows) {
    std::string line;
    for (size_t k = 0; k < 8; ++k) {
      if (k) line += "  ";
      line += r[k];
      // Every row took part in the maximum, so the subtraction cannot go below zero. The last
      // column is not padded, which avoids trailing spaces.
      if (k < 7) line.append(width[k] - scalar_count(r[k]), ' ');
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string dump_float_text(double v) {
  if (!std::isfinite(v)) return fmt::format("{}", v);
  // Fixed notation avoids exponents, so 1e-7 reads 0.0000001. The largest double has 309 digits
  // before the point and the smallest needs 324 after it, so the buffer holds them.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", v);
  return std::string(buf, end);
}

std::vector<std::string> model_dump_note_lines(const ModelDump& d) {
  std::vector<std::string> lines;
  for (const auto& s : d.store) {
    lines.push_back(fmt::format("store {}/{}: {} candle block(s), {} bad ({})", s.venue, s.symbol, s.blocks, s.bad,
                                s.bad == 0 ? "ok" : "bad"));
  }
  for (const auto& p : d.panels) {
    if (p.loading) lines.push_back(fmt::format("#{} {} {}: window fetch {} %", p.id, p.kind, p.symbol, *p.loading));
  }
  // At most four violations are spelled out; the full count is in the summary used as the notice's
  // title.
  for (size_t i = 0; i < d.invariants.size() && i < 4; ++i) {
    const auto& v = d.invariants[i];
    lines.push_back(fmt::format("! cells outside candle ts={} [{}, {}] ×{}", v.ts, dump_float_text(v.low),
                                dump_float_text(v.high), v.cells));
  }
  return lines;
}

// The guard lives only for this walk, and the later steps work from the returned list. A poisoned
// workspace gives an empty list, so the dump is still written, without panels.
DumpPanelList model_dump_panel_list(const Shared<model::Workspace>& workspace) {
  DumpPanelList out;
  auto guard = workspace.read();
  if (guard.poisoned()) return out;
  out.windows = guard->windows.size();
  for (const auto& w : guard->windows) {
    for (const auto& [id, panel] : w.panels) {
      out.panels.push_back({w.name, static_cast<uint8_t>(panel.kind), panel.symbol, id});
    }
  }
  return out;
}

PanelDump model_dump_panel(const DumpPanelRef& ref, uint8_t market_source) {
  PanelDump p;
  p.id = ref.id;
  p.window = ref.window;
  if (auto v = model_dump_venue_text(market_source)) p.venue = std::string(*v);
  // Only the first six kinds, dom to trading in the order of kRenderFiles, carry a symbol. The
  // rest keep it empty, and model_dump_add_store then skips them.
  if (ref.kind <= 5) p.symbol = ref.symbol;
  p.kind = std::string(model_dump_kind_text(ref.kind));
  p.code = model_dump_panel_code(ref.kind);
  return p;
}

void model_dump_add_store(ModelDump& dump, const PanelDump& panel, const stdfs::path& config_path,
                          HistoryStatsFn stats) {
  if (!panel.venue || panel.symbol.empty()) return;
  // Several panels on the same venue and symbol share one entry, so the statistics are asked for
  // once per pair.
  for (const auto& s : dump.store) {
    if (s.venue == *panel.venue && s.symbol == panel.symbol) return;
  }
  StoreDump entry{*panel.venue, panel.symbol, 0, 0};
  auto config_dir = parent_of(config_path);
  // Without a config directory or a statistics callback the entry is still added, with both counts
  // at zero.
  if (config_dir && stats) {
    auto [blocks, bad] = stats(*config_dir / "history", entry.venue, entry.symbol);
    entry.blocks = blocks;
    entry.bad = bad;
  }
  dump.store.push_back(std::move(entry));
}

DumpNotice model_dump_notice(const ModelDump& dump, uint64_t now_ms) {
  DumpNotice n;
  // The notice expires one minute after now_ms, which is in milliseconds.
  n.deadline_ms = now_ms + 60000;
  n.title = model_dump_summary(dump);
  n.table_lines = model_dump_table_lines(dump);
  n.note_lines = model_dump_note_lines(dump);
  return n;
}

Result<stdfs::path> write_model_dump_file(const stdfs::path& config_path, const ModelDump& dump) {
  auto config_dir = parent_of(config_path);
  // Two levels up from the config file: /u/config/ui.toml gives /u, and the dump goes to
  // /u/debug/model.json. A bare ui.toml has the empty path as its parent and nothing above that,
  // so it ends in NotFound.
  auto base = config_dir ? parent_of(*config_dir) : std::nullopt;
  if (!base) return Error(ErrorKind::NotFound, "no user root above the config file");
  stdfs::path dir = *base / "debug";
  std::error_code ec;
  stdfs::create_directories(dir, ec);
  if (ec) return Error(ErrorKind::Io, dir.string() + ": " + ec.message());
  std::string buf;
  // The whole text is built in memory before the file is opened and truncated.
  if (auto st = model_dump_json(dump, buf); !st) return Error(ErrorKind::Io, st.error().message);
  stdfs::path file = dir / "model.json";
  // A diagnostic: written in place, a failed write may leave it truncated.
  auto fd = fs::real_file_ops().open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!fd) return fd.error();
  Status st = fs::write_all(fs::real_file_ops(), *fd, buf);
  // Closes before looking at the write's result, so the descriptor is released after a failed
  // write too. If both fail, the write error is the one returned.
  Status cl = fs::real_file_ops().close(*fd);
  if (!st) return st.error();
  if (!cl) return cl.error();
  auto& lg = log::get("korvid::ui::render::app::model_dump");
  // The size lookup and the summary serve only this log line, and a failed lookup is logged as 0
  // instead of failing the dump.
  if (lg.should_log(spdlog::level::info)) {
    uintmax_t size = stdfs::file_size(file, ec);
    if (ec) size = 0;
    lg.info("model dump: {} byte(s) in {} — {}", size, file.string(), model_dump_summary(dump));
  }
  return file;
}

Result<WrittenDump> model_dump_gather_and_write(const Shared<model::Workspace>& workspace, const DumpGathering& g) {
  ModelDump dump;
  // Milliseconds to whole seconds: 1700000000123 becomes 1700000000.
  dump.generated_at = g.now_ms / 1000;
  dump.config = g.config_path.string();
  DumpPanelList list = model_dump_panel_list(workspace);
  dump.windows = list.windows;
  for (const auto& ref : list.panels) {
    // With no callback the source is 255, which model_dump_venue_text maps to no venue.
    PanelDump panel = model_dump_panel(ref, g.venue_of ? g.venue_of(ref.id) : 255);
    if (g.chart_view) g.chart_view(panel, dump.invariants);
    // Has to run before the panel is moved into the dump below, since it reads the panel's venue
    // and symbol.
    model_dump_add_store(dump, panel, g.config_path, g.stats);
    dump.panels.push_back(std::move(panel));
  }
  dump.accessibility = g.accessibility;
  auto file = write_model_dump_file(g.config_path, dump);
  // A failed write also means no notice: the caller gets the error alone.
  if (!file) return file.error();
  return WrittenDump{std::move(file).value(), model_dump_notice(dump, g.now_ms)};
}

}  // namespace korvid::ui

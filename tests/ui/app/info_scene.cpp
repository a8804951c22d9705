// The info scene: a main window with a journal, a screener, a timer and a clock over journal day
// files of the current UTC month (written by the journal writer, two connections) and 3000
// instrument rows. Through the event handling it selects a day and deselects it, exports the
// month, searches the screener and stars BTCUSDT, starts the timer, sets the clock to sessions
// on dials one size up from its settings page and adds Nasdaq from the exchange picker:
//   info DIR  ->  DIR/journal.png, screener.png, timer.png, clock_settings.png, clock.png,
//                 exchange_picker.png, a11y.json, and the files under DIR/base
// Standard error is the scene's log (the script keeps it as DIR/scene.log). Exits 1 naming each
// check that failed.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>

#include <SDL2/SDL.h>
#include <boost/json.hpp>

#include "korvid/core/trading/journal.h"
#include "korvid/core/trading/journal_read.h"
#include "korvid/ui/app/roll/roll_steps.h"
#include "korvid/ui/panels/journal/layout.h"
#include "korvid/util/civil_date.h"
#include "korvid/util/log.h"
#include "scene_driver.h"
#include "scenes.h"

namespace korvid::ui::app::scene {
namespace {

namespace fs = std::filesystem;
namespace tr = core::trading;
using model::PanelKind;

constexpr uint64_t kJournal = 1, kScreener = 2, kTimer = 3, kClock = 4;
constexpr std::string_view kPage = "KORVID — Настройки: Часы", kPicker = "KORVID — Биржи: Часы";
const std::string kNote = "стоп, \"рыночный\"\nвыход";

// One connection's instrument on one account, as the trading core books it.
struct Book {
  uint64_t conn;
  std::string account, symbol;
  double qty = 0, avg = 0, realized = 0, fees = 0;

  // The position after a fill (average price, realized profit on the closed part).
  void fill(tr::OrderSide side, double q, double price, double fee) {
    const double signed_q = side == tr::OrderSide::Buy ? q : -q;
    fees += fee;
    if (qty == 0 || (qty > 0) == (signed_q > 0)) {
      avg = (avg * std::fabs(qty) + price * q) / (std::fabs(qty) + q);
      qty += signed_q;
      return;
    }
    const double closed = std::min(q, std::fabs(qty));
    realized += (qty > 0 ? price - avg : avg - price) * closed;
    qty += signed_q;
    if (std::fabs(qty) < 1e-12) qty = 0, avg = 0;
    else if (closed < q) avg = price;  // flipped: the rest opens at the fill's price
  }
};

struct Fill {
  size_t book;
  tr::OrderSide side;
  double qty, price;
};

// ≥ 12 fills over two connections: BTCUSDT goes flat and reopens, ETHUSDT flips from short to long.
const Fill kFills[] = {
    {0, tr::OrderSide::Buy, 2, 100},  {0, tr::OrderSide::Sell, 2, 110}, {0, tr::OrderSide::Buy, 1, 105},
    {0, tr::OrderSide::Buy, 1, 107},  {0, tr::OrderSide::Sell, 1, 104}, {1, tr::OrderSide::Sell, 3, 2000},
    {1, tr::OrderSide::Buy, 1, 1990}, {1, tr::OrderSide::Buy, 4, 1980}, {1, tr::OrderSide::Sell, 2, 1995},
    {2, tr::OrderSide::Buy, 10, 1.5}, {2, tr::OrderSide::Sell, 4, 1.6}, {2, tr::OrderSide::Sell, 6, 1.45},
    {0, tr::OrderSide::Sell, 1, 106},
};

// The day files of the month so far, written by the journal writer as the trading core writes
// them: per fill its order line, the fill line and the position after it. The writer gives a
// fill no note, so the last fill's line carrying one (comma, quote, LF) is appended as another
// writer would leave it, then its position line is written again by the writer.
std::vector<Book> write_journal(const fs::path& dir, uint64_t now) {
  std::vector<Book> books = {{1, "=1+2", "BTCUSDT"}, {2, "A2", "ETHUSDT"}, {2, "A2", "XRPUSDT"}};
  const uint64_t month_start =
      static_cast<uint64_t>(days_from_civil(civil_from_days(static_cast<int64_t>(now / 86400)).year,
                                            civil_from_days(static_cast<int64_t>(now / 86400)).month, 1)) *
      86400;
  const uint64_t first = std::max(month_start + 3600, now > 4 * 86400 ? now - 4 * 86400 : month_start + 3600);
  const uint64_t n = std::size(kFills);
  const uint64_t step = now > first ? (now - first) / (n + 1) : 1;
  auto writer = [&](const Book& b, uint64_t t) {
    auto w = tr::journal_open_day_file(dir, b.account, b.conn, tr::journal_day_text(t));
    if (!w) fail("journal: " + w.error().message);
    return std::move(*w);
  };
  for (uint64_t i = 0; i < n; ++i) {
    const Fill& f = kFills[i];
    Book& b = books[f.book];
    const uint64_t t = first + (i + 1) * step;
    const auto id = static_cast<uint32_t>(100 + i);
    const double fee = std::round(f.qty * f.price * 0.0004 * 1e4) / 1e4;
    b.fill(f.side, f.qty, f.price, fee);
    const tr::JournalPosition pos{t, b.conn, b.account, b.symbol, b.qty, b.avg, b.realized, b.fees};
    tr::JournalOrder o;
    o.time = t;
    o.connection_id = b.conn;
    o.account = b.account;
    o.symbol = b.symbol;
    o.local_id = id;
    o.side = f.side;
    o.kind = i % 3 == 0 ? tr::OrderKind::Limit : tr::OrderKind::Market;
    if (o.kind == tr::OrderKind::Limit) o.price = f.price;
    o.quantity = o.filled = f.qty;
    o.status = "FILLED";
    const tr::JournalFill fill{t, b.conn, b.account, b.symbol, id, f.side, f.qty, f.price, fee};
    {
      auto w = writer(b, t);
      if (!tr::journal_write_event(w, o)) fail("journal: a line was not written");
      if (i + 1 < n) {
        if (!tr::journal_write_event(w, fill) || !tr::journal_write_event(w, pos))
          fail("journal: a line was not written");
        continue;
      }
    }
    std::ofstream(dir / tr::journal_file_name(b.conn, b.account, tr::journal_day_text(t)), std::ios::app)
        << tr::journal_record_text(fill) << tr::journal_escape(kNote) << "\n";
    auto w = writer(b, t);
    if (!tr::journal_write_event(w, pos)) fail("journal: a line was not written");
  }
  return books;
}

// 3000 rows: Binance futures and spot symbols, BTCUSDT and a few other "BTC" ones among them.
void fill_instruments(core::InstrumentRowsTable& t) {
  auto add = [&](std::string symbol, core::MarketSource source, double price, double change, double volume) {
    core::CatalogEntry e;
    e.symbol = std::move(symbol);
    e.source = source;
    e.values[0] = price;
    e.values[1] = change;
    e.values[2] = volume;
    t.catalog.push_back(std::move(e));
  };
  add("BTCUSDT", core::MarketSource::BinanceFutures, 50000, 1.8, 9e9);
  add("ETHUSDT", core::MarketSource::BinanceFutures, 3000, -0.7, 5e9);
  add("WBTCUSDT", core::MarketSource::BinanceFutures, 49990, 1.7, 2e7);
  add("BTCDOMUSDT", core::MarketSource::BinanceFutures, 1500, 0.2, 4e6);
  add("BTCUSDT", core::MarketSource::BinanceSpot, 50010, 1.9, 3e9);
  for (int i = static_cast<int>(t.catalog.size()); i < 3000; ++i) {
    const auto src = i % 3 == 0 ? core::MarketSource::BinanceSpot : core::MarketSource::BinanceFutures;
    add(fmt::format("{}{}{}USDT", char('A' + i % 26), char('A' + i / 26 % 26), i), src, 0.5 + i % 700,
        (i % 17 - 8) * 0.41, 1e5 * (i % 90 + 1));
  }
  ++t.rows_revision;
}

settings::Settings scene_settings() {
  auto s = settings::settings_default();
  s.first_run_done = true;
  s.main_window = settings::MainWindowGeometry{0, 0, 1280, 860, false};
  return s;
}

model::Workspace scene_workspace() {
  model::WindowState w;
  for (auto [id, kind] : {std::pair{kJournal, PanelKind::Journal},
                          {kScreener, PanelKind::Screener},
                          {kTimer, PanelKind::Timer},
                          {kClock, PanelKind::Clock}})
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(id, kind, ""));
  w.dock =
      model::DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.27f, 0.23f},
                             {model::DockNode::leaf(kJournal), model::DockNode::leaf(kScreener),
                              model::DockNode::split(model::SplitAxis::Vertical, {0.3f, 0.7f},
                                                     {model::DockNode::leaf(kTimer), model::DockNode::leaf(kClock)})});
  return one_window_workspace("info", std::move(w));
}

std::vector<std::string> csv_fields(std::string_view line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += '"', ++i;
      else if (c == '"') quoted = false;
      else out.back() += c;
    } else if (c == '"') quoted = true;
    else if (c == ',') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// The CSV's records (a quoted field may hold LFs), the header first.
std::vector<std::vector<std::string>> csv_records(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::vector<std::string>> out;
  std::string record;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == '\n' && !quoted) {
      out.push_back(csv_fields(record));
      record.clear();
    } else {
      record += c;
    }
  }
  return out;
}

void check_export(const fs::path& journal, const std::vector<Book>& books, Checks& c) {
  std::vector<fs::path> exports;
  for (const auto& e : fs::directory_iterator(journal))
    if (e.path().filename().string().starts_with("export-")) exports.push_back(e.path());
  c.expect(exports.size() == 1, fmt::format("{} export files, not one", exports.size()));
  if (exports.empty()) return;
  const std::string text = read_file(exports[0]);
  c.contains(text, ",\"'=1+2\",", "the export (the account as text, not a formula)");
  c.contains(text, "\"стоп, \"\"рыночный\"\"\nвыход\"", "the export (the note quoted with its LF)");
  const auto rows = csv_records(text);
  c.expect(rows.size() == std::size(kFills) + 1,
           fmt::format("the export holds {} rows, not {}", rows.size() - 1, std::size(kFills)));
  // Realized per connection, account and symbol sums to the last position line's.
  std::map<std::string, double> sums;
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].size() < 15) {
      c.expect(false, fmt::format("export row {} has {} fields", i, rows[i].size()));
      continue;
    }
    std::string account = rows[i][3];
    if (account.starts_with("'")) account.erase(0, 1);
    sums[rows[i][2] + "/" + account + "/" + rows[i][4]] += std::stod(rows[i][9]);
  }
  for (const Book& b : books) {
    const double sum = sums[fmt::format("{}/{}/{}", b.conn, b.account, b.symbol)];
    c.expect(std::fabs(sum - b.realized) < 1e-6,
             fmt::format("{} {}: realized sums to {}, the last position line says {}", b.account, b.symbol, sum,
                         b.realized));
  }
}

void run(Driver& d, const fs::path& dir, const std::vector<Book>& books, Checks& c) {
  d.start();
  const uint64_t os = d.main();
  // The journal: a day with fills pressed twice (selected, then the month again), the export.
  {
    const auto& v = d.app->journal.views.at(kJournal);
    const auto r = d.panel_pixels(os, kJournal);
    const render::Rect content{(*r)[0], (*r)[1], (*r)[2], (*r)[3]};
    namespace jp = panels::journal;
    const auto l =
        jp::journal_layout(content, jp::journal_month_grid(v), jp::journal_fit(content.w, d.app->ui_metrics));
    if (!l) fail("the journal is not laid out");
    const auto today = static_cast<unsigned>(civil_from_days(static_cast<int64_t>(std::time(nullptr) / 86400)).day);
    size_t cell = l->cells.size();
    for (size_t k = 0; k < l->cells.size(); ++k)
      if (l->cells[k] == today) cell = k;
    if (cell == l->cells.size()) fail("today has no calendar cell");
    const render::Rect& day = l->cell_rects[cell];
    const std::pair<int, int> at{static_cast<int>(day.x + day.w / 2), static_cast<int>(day.y + day.h / 2)};
    d.click(os, at);
    c.expect(d.app->journal.views.at(kJournal).selected_day.has_value(), "the day press selected no day");
    d.click(os, at);
    c.expect(!d.app->journal.views.at(kJournal).selected_day.has_value(), "the second press kept the day");
  }
  d.press_on_panel(kJournal, "Экспорт CSV");
  d.panel_node(kJournal, "Экспорт: ", Match::Prefix);
  d.capture(os, dir / "journal.png");

  // The screener: the search field, "btc", BTCUSDT's star.
  d.press_on_panel(kScreener, "Поиск", Match::Prefix);
  d.type(os, "btc");
  d.press_on_panel(kScreener, "☆ BTCUSDT", Match::Prefix);
  d.capture(os, dir / "screener.png");

  d.press_on_panel(kTimer, "Старт");
  d.panel_node(kTimer, "Пауза");
  d.run_for(1200);
  d.capture(os, dir / "timer.png");

  // The clock's page from its panel menu: sessions, dials, one size up.
  d.press_on_panel(kClock, "Panel menu");
  d.press_on_panel(kClock, "Настройки…");
  d.wait_surface(kPage);
  for (std::string_view label : {"Биржи", "Круг", "Размер +"}) d.press(kPage, label);
  d.capture(kPage, dir / "clock_settings.png");
  d.turn(2);
  d.capture(os, dir / "clock.png");

  // "Биржи часов": the picker wheeled down to Nasdaq, Nasdaq, "Добавить".
  d.press(kPage, "Биржи часов");
  const uint64_t picker = d.wait_surface(kPicker);
  const auto spot = d.centre(picker, d.wait_node(kPicker, "Европа"));
  for (int i = 0; i < 20 && d.find(kPicker, "Nasdaq").empty(); ++i) {
    const korvid::testing::SdlEvents ev{static_cast<uint32_t>(picker)};
    ev.motion(spot.first, spot.second);
    ev.wheel(-1);
    d.turn(1);
  }
  d.press(kPicker, "Nasdaq");
  d.press(kPicker, "Добавить");
  d.wait_node(kPicker, "Убрать");
  d.capture(picker, dir / "exchange_picker.png");
  d.dump();
  check_export(journal_dir(d.app->config_dir), books, c);
}

}  // namespace

int info_scene(const fs::path& dir, const render::GpuContext& gpu) {
  Checks c{"info scene"};
  const fs::path base = dir / "base", config = base / "config";
  fs::remove_all(base);
  const std::string logs = run_logged(c, [&] {
    const auto books = write_journal(journal_dir(config / "ui.toml"), static_cast<uint64_t>(std::time(nullptr)));
    AppHandles h;
    h.market_store = core::market_store_new();
    h.settings = make_shared_value<settings::Settings>(scene_settings());
    h.workspace = make_shared_value<model::Workspace>(scene_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.accounts_by_connection = core::account_store_new();
    h.instrument_rows = core::instrument_rows_new();
    fill_instruments(*h.instrument_rows->write());
    h.instrument_index = core::instrument_expiries_new();
    Driver d("info scene", gpu);
    d.open(std::move(h), config / "ui.toml");
    run(d, dir, books, c);
  });
  for (std::string_view line :
       {"journal: click panel=", "journal: exported ", "clock-timer: setting ModeSessions applied",
        "clock-timer: setting SizePlus applied", "clock-exchanges: nasdaq toggled",
        "screener: favourite BTCUSDT BinanceFutures toggled"})
    c.contains(logs, line, "the log");
  c.contains(read_file(config / "app.toml"), "\"binance:futures/BTCUSDT\"", "app.toml");
  const std::string clock = read_file(config / "panels" / "clock.toml");
  for (std::string_view part : {"\"sessions\"", "\"dials\"", "110", "\"nasdaq\""})
    c.contains(clock, part, "clock.toml");
  // The dialogs' trees as the dump wrote them.
  try {
    const boost::json::value dump = boost::json::parse(read_file(dir / "a11y.json"));
    auto labels_of = [&](std::string_view title) {
      std::vector<std::string> out;
      for (const auto& s : dump.at("accessibility").as_array())
        if (s.at("surface").as_string() == title)
          for (const auto& n : s.at("nodes").as_array()) out.emplace_back(n.at("label").as_string());
      return out;
    };
    auto has = [](const std::vector<std::string>& v, std::string_view l) {
      return std::find(v.begin(), v.end(), l) != v.end();
    };
    const auto page = labels_of(kPage), picker = labels_of(kPicker);
    for (std::string_view l : {"Время", "Биржи", "Плитки", "Круг", "Биржи часов", "Размер −", "Размер +", "Закрыть"})
      c.expect(has(page, l), fmt::format("a11y.json: \"{}\" lacks \"{}\"", kPage, l));
    for (std::string_view l : {"Убрать", "Отмена", "Nasdaq"})
      c.expect(has(picker, l), fmt::format("a11y.json: \"{}\" lacks \"{}\"", kPicker, l));
  } catch (const std::exception& e) {
    c.expect(false, fmt::format("a11y.json: {}", e.what()));
  }
  return c.failed ? 1 : 0;
}

}  // namespace korvid::ui::app::scene

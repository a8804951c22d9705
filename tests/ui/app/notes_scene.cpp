// The notes scene: a 1200 x 760 main window with two notes panels over notebook files on disk
// (panel 1's three pages, panel 2's damaged) and a DOM of TEST with its note column. Through
// the event handling it types and formats a line on panel 1's first page, adds a price note
// by a double click on the ladder, quits as SIGTERM does, then starts again on the same base:
//   notes DIR  ->  DIR/notes.png, DIR/notes.json, DIR/notes-restart.png, DIR/notes.log,
//                  DIR/fixture/ (the notebook files it started from), DIR/config/notes,
//                  DIR/config/price_notes (what the runs left)
// Exits 1 naming each check that failed.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <SDL2/SDL.h>
#include <boost/json.hpp>

#include "korvid/core/price.h"
#include "korvid/ui/panels/notes/book.h"
#include "korvid/util/log.h"
#include "scene_driver.h"
#include "scenes.h"

namespace korvid::ui::app::scene {
namespace {

namespace fs = std::filesystem;
namespace nt = panels::notes;
using model::PanelKind;

constexpr uint64_t kNotes1 = 1, kNotes2 = 2, kDom = 3, kDemo = 1;
constexpr std::string_view kTitle = "KORVID";

// Page 1: a bold and a coloured word, a centred paragraph, a bullet list, a plain last paragraph.
std::string notebook_fixture() {
  return std::string(nt::kNotebookHeader) + R"(

[[page]]
id = 1
ticker = "TEST"
caption = "Утро"
body = "Рынок открылся ростом, объём выше обычного.\nУровни дня\nСопротивление 100.20\nПоддержка 99.40\nЖдать пробоя, без спешки."

[[page.run]]
text = "Рынок открылся "

[[page.run]]
text = "ростом"
[page.run.style]
bold = true

[[page.run]]
text = ", "

[[page.run]]
text = "объём"
[page.run.style]
color = "#E0A030FF"

[[page.run]]
text = " выше обычного.\nУровни дня\nСопротивление 100.20\nПоддержка 99.40\nЖдать пробоя, без спешки."

[[page.para]]

[[page.para]]
align = "center"

[[page.para]]
list = "bullet"

[[page.para]]
list = "bullet"

[[page.para]]

[[page]]
id = 2
ticker = "TEST"
caption = "Вторник"
body = "Спокойный день."

[[page]]
id = 3
caption = "Идеи"
body = "Проверить объёмы на открытии."
)";
}

// A run without its text.
std::string damaged_fixture() {
  return std::string(nt::kNotebookHeader) + R"(

[[page]]
id = 1
caption = "Черновик"
body = "Текст"

[[page.run]]
[page.run.style]
bold = true
)";
}

settings::Settings scene_settings() {
  auto s = settings::settings_default();
  s.first_run_done = true;
  s.main_window = settings::MainWindowGeometry{0, 0, 1200, 760, false};
  auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
  demo.id = kDemo;
  s.connection.items = {demo};
  s.connection.active = 0;
  s.dom.columns.clear();
  for (auto [k, w] : {std::pair{settings::DomColumnKind::Price, 70.0f},
                      {settings::DomColumnKind::Bid, 50.0f},
                      {settings::DomColumnKind::Ask, 50.0f},
                      {settings::DomColumnKind::Note, 120.0f}}) {
    settings::ColumnConfig c;
    c.kind = k;
    c.width = w;
    s.dom.columns.push_back(c);
  }
  return s;
}

model::Workspace scene_workspace() {
  model::WindowState w;
  model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kNotes1, PanelKind::Notes, "TEST"));
  model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kNotes2, PanelKind::Notes, "TEST"));
  auto dom = model::PanelState::make(kDom, PanelKind::Dom, "TEST");
  dom.account = settings::AccountRef{kDemo, 1};
  model::panel_map_insert(w.panels, w.panel_id_hint, std::move(dom));
  w.dock = model::DockNode::split(
      model::SplitAxis::Horizontal, {0.4f, 0.28f, 0.32f},
      {model::DockNode::leaf(kNotes1), model::DockNode::leaf(kNotes2), model::DockNode::leaf(kDom)});
  return one_window_workspace("notes", std::move(w));
}

AppHandles scene_handles() {
  AppHandles h;
  h.market_store = core::market_store_new();
  h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "TEST"},
                                           trade_scene_market("TEST"));
  h.settings = make_shared_value<settings::Settings>(scene_settings());
  h.workspace = make_shared_value<model::Workspace>(scene_workspace());
  h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
  h.accounts_by_connection = core::account_store_new();
  return h;
}

// A note cell of the ladder, wheeled down until the cell is in the DOM's upper half (the book
// centres on 100.00).
A11yNodeSnapshot note_cell(Driver& d, std::string_view label, Match m) {
  const uint64_t os = d.main();
  for (int i = 0; i < 60; ++i) {
    const auto r = d.panel_pixels(os, kDom);
    if (!r) fail("the DOM is not laid out");
    for (const auto& n : d.find(kTitle, label, m))
      if (Driver::inside(n, *r) && n.bounds[1] < (*r)[1] + (*r)[3] / 2) return n;
    const korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
    ev.motion(static_cast<int>((*r)[0] + (*r)[2] / 2), static_cast<int>((*r)[1] + (*r)[3] / 2));
    ev.wheel(-1);
    d.turn(1);
  }
  fail(fmt::format("\"{}\" is not on the ladder", label));
}

void first_run(Driver& d, const fs::path& dir, Checks& c) {
  d.start();
  const uint64_t os = d.main();
  d.panel_node(kNotes2, "Файл заметок повреждён, копия: panel-2.notebook.toml.broken");
  // A press below page 1's text, right of its last line's end: the caret at the text's end.
  const auto r1 = *d.panel_pixels(os, kNotes1);
  d.click(os, {static_cast<int>(r1[0] + r1[2] * 0.85f), static_cast<int>(r1[1] + r1[3] - 30)});
  if (d.app->notes_room.focus_panel != kNotes1) fail("the press below page 1's text did not focus panel 1");
  d.key(os, SDL_SCANCODE_RETURN, SDLK_RETURN);
  d.type(os, "Вход 101.5");
  d.key(os, SDL_SCANCODE_B, SDLK_b, KMOD_LCTRL);
  d.type(os, " стоп");
  d.key(os, SDL_SCANCODE_RETURN, SDLK_RETURN);
  d.click(os, d.centre(os, d.panel_node(kNotes1, "Маркированный список")));
  d.type(os, "план");
  d.panel_node(kNotes1, "Вход 101.5 стоп");
  d.panel_node(kNotes1, "план", Match::Contains);

  // A double click on the note cell of 99.50, a word, Enter.
  const auto cell = d.centre(os, note_cell(d, "Заметка 99.5", Match::Exact));
  const korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
  ev.motion(cell.first, cell.second);
  ev.click(cell.first, cell.second);
  d.turn(1);
  ev.click(cell.first, cell.second);
  d.turn(2);
  if (!d.app->price_notes.editor) fail("the double click on 99.50's note cell opened no editor");
  d.type(os, "уровень");
  d.key(os, SDL_SCANCODE_RETURN, SDLK_RETURN);
  d.panel_node(kDom, "Заметка 99.5: уровень");

  d.run_for(1500);
  d.capture(os, dir / "notes.png");
  boost::json::object j;
  const render::OsWindow& w = d.app->windows.os_windows.at(os);
  j["window"] = boost::json::array{0, 0, w.config.width, w.config.height};
  boost::json::array panels;
  for (auto [id, kind] : {std::pair{kNotes1, "Notes"}, {kNotes2, "Notes"}, {kDom, "DOM"}}) {
    auto r = d.panel_pixels(os, id);
    if (!r) fail(fmt::format("panel {} is not laid out", id));
    panels.push_back(boost::json::object{{"kind", kind},
                                         {"id", id},
                                         {"rect", boost::json::array{std::lround((*r)[0]), std::lround((*r)[1]),
                                                                     std::lround((*r)[2]), std::lround((*r)[3])}}});
  }
  j["panels"] = std::move(panels);
  put_file(dir / "notes.json", boost::json::serialize(j) + "\n");
  std::printf("%s\n", (dir / "notes.json").c_str());
  c.expect(d.quit(), "SDL_QUIT did not end the run");
}

void second_run(Driver& d, const fs::path& dir, Checks& c) {
  d.start();
  const uint64_t os = d.main();
  d.panel_node(kNotes1, "Вход 101.5 стоп");  // the typed line is back
  note_cell(d, "Заметка 99.5: уровень", Match::Exact);
  d.turn(4);
  d.capture(os, dir / "notes-restart.png");
  c.expect(d.quit(), "SDL_QUIT did not end the second run");
}

}  // namespace

int notes_scene(const fs::path& dir, const render::GpuContext& gpu) {
  Checks c{"notes scene"};
  const fs::path base = dir / "base", config = base / "config";
  fs::remove_all(base);
  fs::remove_all(dir / "config");
  const fs::path notes = config / "notes", prices = config / "price_notes";
  const std::pair<fs::path, std::string> fixtures[] = {{nt::notebook_path(notes, kNotes1), notebook_fixture()},
                                                       {nt::notebook_path(notes, kNotes2), damaged_fixture()}};
  for (const auto& [path, text] : fixtures) {
    put_file(path, text);
    put_file(dir / "fixture" / path.filename(), text);
  }
  const std::string log_text = run_logged(c, [&] {
    {
      Driver d("notes scene", gpu);
      d.open(scene_handles(), config / "ui.toml");
      first_run(d, dir, c);
    }
    const std::string book = read_file(nt::notebook_path(notes, kNotes1));
    for (std::string_view part : {"Вход 101.5", "list = \"bullet\"", "план", "align = \"center\"", "ростом"})
      c.contains(book, part, "panel 1's notebook after SDL_QUIT");
    // The run typed after Ctrl+B (" стоп" opens a line of the run's text) is bold.
    const size_t run = book.find("\n стоп");
    const size_t next = run == std::string::npos ? run : book.find("[[page", run);
    c.expect(run != std::string::npos && book.substr(run, next - run).find("bold = true") != std::string::npos,
             "panel 1's notebook lacks the bold run \" стоп\"");
    c.contains(read_file(nt::price_notes_path(prices, "TEST")), "\t0\tуровень\n", "price-TEST.txt");
    c.expect(read_file(notes / "panel-2.notebook.toml.broken") == damaged_fixture(),
             "panel 2's damaged file is not kept as it was");
    c.expect(!fs::exists(nt::notebook_path(notes, kNotes2)), "panel 2's notebook was written though never edited");
    {
      Driver d("notes scene", gpu);
      d.open(scene_handles(), config / "ui.toml");
      second_run(d, dir, c);
    }
  });
  put_file(dir / "notes.log", log_text);
  c.contains(log_text, "notes-files: panel 2: unreadable notebook kept as ", "notes.log");
  c.contains(log_text, "price note: TEST loaded 1 entries", "notes.log");
  for (const fs::path& from : {notes, prices}) {
    std::error_code ec;
    fs::create_directories(dir / "config" / from.filename(), ec);
    fs::copy(from, dir / "config" / from.filename(), fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             ec);
    c.expect(!ec, fmt::format("{} not copied: {}", from.filename().string(), ec.message()));
  }
  return c.failed ? 1 : 0;
}

}  // namespace korvid::ui::app::scene

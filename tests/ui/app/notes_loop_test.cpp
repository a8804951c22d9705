// A notes panel behind the real event loop: synthetic SDL presses and key events typed into a
// main window that holds a notes panel beside a DOM, and the autosave of the loop's tick writing
// what was typed to the panel's notebook file one second after the last key.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <map>

#include "a11y_lookup.h"
#include "gl_env.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/panels/notes/book.h"
#include "korvid/ui/panels/notes/draw.h"
#include "korvid/ui/panels/notes/layout.h"
#include "korvid/ui/panels/notes/ops.h"
#include "korvid/ui/panels/notes/pages.h"
#include "korvid/ui/render/geometry.h"
#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/sdl_events.h"
#include "support/temp_dir.h"
#include "support/manual_clock.h"
#include "korvid/util/utf8.h"
#include "mem_clipboard.h"

namespace korvid::ui::app {
namespace {

using namespace std::chrono_literals;
using model::PanelKind;
namespace nt = panels::notes;

model::Workspace notes_workspace() {
  model::WindowState w;
  model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(1, PanelKind::Dom, "BTCUSDT"));
  model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(2, PanelKind::Notes));
  w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.4f, 0.6f},
                                  {model::DockNode::leaf(1), model::DockNode::leaf(2)});
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "notes";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

class NotesLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gpu = render::testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    auto s = settings::settings_default();
    s.main_window = settings::MainWindowGeometry{0, 0, 1200, 800, false};
    AppHandles h;
    h.market_store = core::market_store_new();
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(notes_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    app = app_new(0, std::move(h), tmp.path() / "config" / "ui.toml");
    app->clock = &clock;
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    app->gpu = *gpu;
    sync_os_windows(*app, *app);
    ASSERT_EQ(app->windows.os_windows.size(), 1u);
    os_id = app->windows.os_windows.begin()->first;
    ev.window = static_cast<uint32_t>(os_id);
    frame();
  }
  void TearDown() override {
    if (!app) return;
    app->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }
  void frame() {
    korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, 0); });
    flush_pending_key(*app);
    for (auto& [id, w] : app->windows.os_windows) {
      app->force_frames.insert(id);
      redraw(*app, id);
    }
  }
  // Every character as the keyboard sends it: a key press, then the text it typed.
  void type(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
      const size_t at = pos;
      (void)utf8::decode(s, pos);
      const std::string c(s.substr(at, pos - at));
      if (c == " ") {
        ev.key(SDL_SCANCODE_SPACE, SDLK_SPACE, " ");
      } else if (c.size() == 1) {
        const auto sym = static_cast<SDL_Keycode>(c[0] >= 'A' && c[0] <= 'Z' ? c[0] - 'A' + 'a' : c[0]);
        ev.key(SDL_GetScancodeFromKey(sym), sym, c);
      } else {
        ev.key(SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, c);  // a key of another layout: text only
      }
    }
    frame();
  }
  std::optional<model::Notebook> on_disk() {
    auto nb = nt::notebook_read(tmp.path() / "config" / "notes", 2);
    if (!nb || !*nb) return std::nullopt;
    return **nb;
  }
  render::Rect notes_content() { return app->notes_room.layouts.at(2).content; }
  model::Notebook notebook() { return *model::workspace_panel(*app->handles.workspace->read(), 2)->notes; }
  // The first page's caret, selection and first line, as the notes room keeps them.
  input::TextEditState first_page_editor() {
    return nt::notes_page_editor(std::as_const(app->notes_room), 2, notebook().pages[0].id);
  }
  void edit_notebook(const std::function<void(model::Notebook&)>& f) {
    f(*model::workspace_panel(*app->handles.workspace->write(), 2)->notes);
    frame();
  }
  nt::NotesBodyGeometry geometry() {
    const render::Rect c = notes_content();
    const model::Notebook nb = notebook();
    return nt::notes_body_geometry(c, nt::notes_page_font_px(c.w, nb.nav_open, nb.zoom, app->ui_metrics),
                                   app->ui_metrics, nb.nav_open);
  }
  void click_at(float x, float y) {
    ev.click(static_cast<int>(x), static_cast<int>(y));
    frame();
  }
  // The runs of the frame the window shows now.
  const std::vector<render::TextRun>& shown_runs() { return app->shown_frames[os_id].text; }
  const render::TextRun* shown(std::string_view text) {
    for (const auto& r : shown_runs())
      if (r.text == text) return &r;
    return nullptr;
  }
  const nt::PlacedToolButton& tool(nt::NotesTool kind, uint8_t arg) {
    static std::vector<nt::PlacedToolButton> buttons;
    buttons = nt::notes_toolbar_buttons(geometry().toolbar);
    auto it = std::find_if(buttons.begin(), buttons.end(),
                           [&](const nt::PlacedToolButton& b) { return b.kind == kind && b.arg == arg; });
    EXPECT_NE(it, buttons.end());
    return *it;
  }

  korvid::testing::TempDir tmp;
  ManualClock clock;
  const render::GpuContext* gpu = nullptr;
  std::unique_ptr<App> app;
  uint64_t os_id = 0;
  korvid::testing::SdlEvents ev;
};

TEST_F(NotesLoop, TypedTextIsOnDiskAfterTheAutosave) {
  const render::Rect c = notes_content();
  ev.click(static_cast<int>(c.x + c.w / 2), static_cast<int>(c.y + c.h - 30));
  frame();
  ASSERT_EQ(app->notes_room.focus_panel, 2u);
  type("Вход 101.5");
  ev.key(SDL_SCANCODE_RETURN, SDLK_RETURN, "");
  ev.key(SDL_SCANCODE_B, SDLK_b, "", KMOD_LCTRL);
  type(" стоп");
  // The bullet button of the toolbar makes the line a list item.
  const auto buttons = nt::notes_toolbar_buttons(nt::notes_body_geometry(
      c, nt::notes_page_font_px(c.w, false, 1.0f, app->ui_metrics), app->ui_metrics, false).toolbar);
  const auto bullet = std::find_if(buttons.begin(), buttons.end(), [](const nt::PlacedToolButton& b) {
    return b.kind == nt::NotesTool::List && b.arg == 1;
  });
  ASSERT_NE(bullet, buttons.end());
  ev.click(static_cast<int>(bullet->rect.x + 5), static_cast<int>(bullet->rect.y + 5));
  frame();

  clock.advance(999ms);
  roll(*app, WakeKind::Tick);
  EXPECT_FALSE(on_disk());  // not before a whole second
  clock.advance(1ms);
  roll(*app, WakeKind::Tick);
  auto nb = on_disk();
  ASSERT_TRUE(nb);
  const model::RichText& doc = nb->pages[0].doc;
  EXPECT_EQ(doc.text, "Вход 101.5\n стоп");
  ASSERT_EQ(doc.runs.size(), 2u);
  EXPECT_FALSE(doc.runs[0].style.bold);
  EXPECT_TRUE(doc.runs[1].style.bold);
  EXPECT_EQ(doc.runs[1].text, " стоп");
  ASSERT_EQ(doc.paras.size(), 2u);
  EXPECT_EQ(doc.paras[1].list, model::ListKind::Bullet);
  // The caret's place came back too.
  auto state = nt::notes_state_read(tmp.path() / "config" / "notes", 2);
  ASSERT_TRUE(state && *state);
  EXPECT_EQ((*state)->caret, utf8::char_count(doc.text));
}

TEST_F(NotesLoop, SdlQuitWritesAtOnce) {
  const render::Rect c = notes_content();
  ev.click(static_cast<int>(c.x + c.w / 2), static_cast<int>(c.y + c.h - 30));
  type("план");
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  frame();
  EXPECT_TRUE(app->exit_requested);
  auto nb = on_disk();
  ASSERT_TRUE(nb);
  EXPECT_EQ(nb->pages[0].doc.text, "план");
}

// Typing that never pauses for a second is still saved: when its oldest unwritten key is five
// seconds old, then five seconds after the first key that followed, so a crash loses at most
// the last five seconds.
TEST_F(NotesLoop, SteadyTypingIsOnDiskWithinFiveSeconds) {
  const render::Rect c = notes_content();
  click_at(c.x + c.w / 2, c.y + c.h - 30);
  std::string typed;
  std::map<int, std::string> on_disk_after;  // key index -> the page on disk after its tick
  for (int i = 0; i < 34; ++i) {  // a key every 300 ms
    const std::string k(1, static_cast<char>('a' + i % 26));
    type(k);
    typed += k;
    clock.advance(300ms);
    roll(*app, WakeKind::Tick);
    auto nb = on_disk();
    on_disk_after[i] = nb ? nb->pages[0].doc.text : "";
  }
  EXPECT_EQ(on_disk_after[15], "") << "4.8 s after the first key";
  EXPECT_EQ(on_disk_after[16], typed.substr(0, 17)) << "5.1 s after the first key";
  EXPECT_EQ(on_disk_after[32], typed.substr(0, 17)) << "4.8 s after the first key not on disk";
  EXPECT_EQ(on_disk_after[33], typed) << "5.1 s after the first key not on disk";
}

// A close whose question cannot be shown is no answer: the window stays, its notice says so
// and names what is unsaved, and the notes are already in their side file (in the data folder,
// the notes folder taking nothing). A second close within 5 s closes; a later one asks again.
TEST_F(NotesLoop, ACloseWhoseQuestionCannotBeShownKeepsTheWindowUntilASecondClose) {
  const std::filesystem::path notes = tmp.path() / "config" / "notes";
  std::filesystem::remove_all(notes);
  std::filesystem::create_directories(notes.parent_path());
  std::ofstream(notes) << "x";  // a file where the notes folder goes: every save fails
  const render::Rect c = notes_content();
  click_at(c.x + c.w / 2, c.y + c.h - 30);
  type("план");
  static std::vector<std::string> asked;
  asked.clear();
  app->confirm_close_unsaved = [](App&, const std::string& what) {
    asked.push_back(what);
    return CloseAnswer::NotShown;
  };
  auto side_text = [&]() -> std::optional<std::string> {
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
      if (!e.path().filename().string().starts_with("panel-2.notebook.toml.unsaved-")) continue;
      auto nb = nt::notebook_parse_file(korvid::testing::slurp(e.path()));
      if (nb) return nb->pages[0].doc.text;
    }
    return std::nullopt;
  };

  ev.close();
  frame();
  EXPECT_EQ(asked, std::vector<std::string>{"заметки"});
  EXPECT_FALSE(app->exit_requested);
  EXPECT_EQ(app->windows.os_windows.count(os_id), 1u) << "the window closed on a question never shown";
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "Окно не закрыто: не удалось показать вопрос о несохранённом");
  EXPECT_EQ(app->notice->second.at(0), "Не сохранены: заметки.");
  // Where the text went, the notes folder taking nothing: the side file in the data folder.
  ASSERT_EQ(app->notice->second.size(), 3u);
  const std::string kept = "Текст заметок сохранён в " + (tmp.path() / "panel-2.notebook.toml.unsaved-").string();
  EXPECT_EQ(app->notice->second.at(1).rfind(kept, 0), 0u) << app->notice->second.at(1);
  EXPECT_TRUE(app->notice_shown) << "the window's frame does not show the notice";
  EXPECT_EQ(side_text(), "план");

  clock.advance(6s);  // too late to count as the second press: asked again
  type(" б");
  ev.close();
  frame();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(app->exit_requested);
  EXPECT_EQ(side_text(), "план б");

  clock.advance(4s);
  ev.close();
  frame();
  EXPECT_EQ(asked.size(), 2u) << "the second close within 5 s asks nothing";
  EXPECT_TRUE(app->exit_requested);
  EXPECT_EQ(app->windows.os_windows.count(os_id), 0u);
  EXPECT_EQ(side_text(), "план б");
}

TEST_F(NotesLoop, TitlePressRenamesThePageAndEscapeKeepsTheOldName) {
  nt::NotesBodyGeometry g = geometry();
  click_at(g.band.x + 20, g.band.y + g.band.h / 2);
  ASSERT_TRUE(app->notes_room.page_rename);
  type("План  ");
  ev.key(SDL_SCANCODE_RETURN, SDLK_RETURN, "");
  frame();
  EXPECT_FALSE(app->notes_room.page_rename);
  EXPECT_EQ(notebook().pages[0].caption, "План");
  click_at(g.band.x + 20, g.band.y + g.band.h / 2);
  type("x");
  ev.key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "");
  frame();
  EXPECT_FALSE(app->notes_room.page_rename);
  EXPECT_EQ(notebook().pages[0].caption, "План");
  // The rename is a change like any other: on disk a second later.
  clock.advance(1s);
  roll(*app, WakeKind::Tick);
  auto nb = on_disk();
  ASSERT_TRUE(nb);
  EXPECT_EQ(nb->pages[0].caption, "План");
}

// A key held with Alt types nothing into the page that has the keyboard: Alt+H reaches its
// hotkey. Ctrl+A in the page's rename field selects its text, and the next key replaces it.
TEST_F(NotesLoop, AltKeysReachTheHotkeysAndCtrlASelectsTheRenameField) {
  const render::Rect c = notes_content();
  click_at(c.x + c.w / 2, c.y + c.h - 30);
  ASSERT_EQ(app->notes_room.focus_panel, 2u);
  type("ab");
  {
    korvid::testing::LogCapture logs;
    ev.key(SDL_SCANCODE_LALT, SDLK_LALT, "", KMOD_LALT);
    ev.key(SDL_SCANCODE_H, SDLK_h, "h", KMOD_LALT);
    ev.key_up(SDL_SCANCODE_LALT, SDLK_LALT);
    frame();
    EXPECT_EQ(notebook().pages[0].doc.text, "ab");
    EXPECT_TRUE(logs.contains("-> ChartToolHorizontal")) << "Alt+H did not reach its hotkey";
  }
  type("c");
  EXPECT_EQ(notebook().pages[0].doc.text, "abc");

  nt::NotesBodyGeometry g = geometry();
  click_at(g.band.x + 20, g.band.y + g.band.h / 2);
  ASSERT_TRUE(app->notes_room.page_rename);
  type("План");
  ev.key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, "", KMOD_LCTRL);
  ev.key(SDL_SCANCODE_A, SDLK_a, "a", KMOD_LCTRL);
  ev.key_up(SDL_SCANCODE_LCTRL, SDLK_LCTRL);
  frame();
  EXPECT_TRUE(app->notes_room.page_rename->field.text.ends_with("План"));
  EXPECT_TRUE(app->notes_room.page_rename->field.selected);
  type("Итог");
  EXPECT_EQ(app->notes_room.page_rename->field.text, "Итог");
}

TEST_F(NotesLoop, DeletedPageComesBackWithCtrlZ) {
  const render::Rect c = notes_content();
  click_at(c.x + c.w / 2, c.y + c.h - 30);
  type("план");
  const uint64_t id = notebook().pages[0].id;
  ASSERT_EQ(first_page_editor().caret, 4u);
  // The page menu of the title band: its title, a separator, "Переименовать", "Удалить страницу".
  nt::NotesBodyGeometry g = geometry();
  const int x = static_cast<int>(g.band.x + 20), y = static_cast<int>(g.band.y + g.band.h / 2);
  ev.motion(x, y);
  ev.button(x, y, true, SDL_BUTTON_RIGHT);
  ev.button(x, y, false, SDL_BUTTON_RIGHT);
  frame();
  ASSERT_TRUE(app->context_menu);
  ASSERT_EQ(app->context_menu->rows.size(), 4u);
  EXPECT_EQ(app->context_menu->rows[0].kind, dock::MenuRowKind::Heading);
  EXPECT_EQ(app->context_menu->rows[3].label, "Удалить страницу");
  {
    // In the tree the menu's title is read, not pressed; its commands are pressed.
    auto bridge = testing::a11y_publish(*app, os_id);
    const a11y::TreeUpdate tree = bridge->current_tree();
    const std::string& title = app->context_menu->rows[0].label;
    const auto named = std::find_if(tree.nodes.begin(), tree.nodes.end(), [&](const auto& e) { return e.second.label == title; });
    ASSERT_NE(named, tree.nodes.end());
    EXPECT_EQ(named->second.role, a11y::Role::Label);
    EXPECT_FALSE(testing::a11y_pressable(*bridge, title)) << "the menu's title is no command";
    EXPECT_TRUE(testing::a11y_pressable(*bridge, "Удалить страницу"));
  }
  const render::Rect r = *app->context_menu->placed;
  click_at(r.x + 20, r.y + 22 * 2 + 7 + 11);  // rows of 22 px, the separator 7
  ASSERT_EQ(notebook().pages.size(), 1u);
  EXPECT_NE(notebook().pages[0].id, id);
  EXPECT_EQ(notebook().pages[0].doc.text, "");
  EXPECT_FALSE(app->notes_room.editors.count({2, id})) << "the deleted page's editor goes with it";
  // The blank page has no text to undo: Ctrl+Z undoes the delete.
  ev.key(SDL_SCANCODE_Z, SDLK_z, "", KMOD_LCTRL);
  frame();
  ASSERT_EQ(notebook().pages.size(), 1u);
  EXPECT_EQ(notebook().pages[0].id, id);
  EXPECT_EQ(notebook().pages[0].doc.text, "план");
  EXPECT_EQ(first_page_editor().caret, 4u) << "the restored page brings back its caret";
  // Then the text's own history again: the next Ctrl+Z takes the typing back.
  ev.key(SDL_SCANCODE_Z, SDLK_z, "", KMOD_LCTRL);
  frame();
  EXPECT_EQ(notebook().pages[0].id, id);
  EXPECT_NE(notebook().pages[0].doc.text, "план");
  clock.advance(1s);
  roll(*app, WakeKind::Tick);
  auto nb = on_disk();
  ASSERT_TRUE(nb);
  ASSERT_EQ(nb->pages.size(), 1u);
  EXPECT_EQ(nb->pages[0].id, id);
}

TEST_F(NotesLoop, AGonePanelTakesItsPageEditorsWithIt) {
  const render::Rect c = notes_content();
  click_at(c.x + c.w / 2, c.y + c.h - 30);
  type("план");
  ASSERT_EQ(first_page_editor().caret, 4u);
  forget_panel_state(*app, 2);
  EXPECT_TRUE(app->notes_room.editors.empty());
}

TEST_F(NotesLoop, NavigatorSearchSortAndRowPress) {
  edit_notebook([](model::Notebook& nb) {
    for (const char* cap : {"Зима", "План", "Итоги"}) {
      model::NotePage p;
      p.id = nb.next_id++;
      p.caption = cap;
      nb.pages.push_back(std::move(p));
    }
    nb.nav_open = true;
  });
  nt::NotesBodyGeometry g = geometry();
  ASSERT_EQ(g.placement, nt::NotesPlacement::WithNavigator);
  auto l = nt::notes_navigator_layout(g.navigator, app->ui_metrics, 4, 0);
  ASSERT_TRUE(l);
  // The sort line cycles the order; by name "Зима" < "Итоги" < "План" < "—".
  click_at(l->sort.x + 10, l->sort.y + l->sort.h / 2);
  click_at(l->sort.x + 10, l->sort.y + l->sort.h / 2);
  EXPECT_EQ(notebook().sort, model::NotesSort::Name);
  click_at(l->band.x + 10, l->band.y + l->pitch * 1.5f);
  EXPECT_EQ(notebook().pages[notebook().current].caption, "Итоги");
  // The search field takes the keys; Enter opens the first match.
  click_at(l->search.x + 10, l->search.y + l->search.h / 2);
  EXPECT_TRUE(notebook().search_focus);
  type("пЛа");
  EXPECT_EQ(notebook().search, "пЛа");
  ev.key(SDL_SCANCODE_RETURN, SDLK_RETURN, "");
  frame();
  EXPECT_EQ(notebook().pages[notebook().current].caption, "План");
  EXPECT_FALSE(notebook().search_focus);
  auto state = nt::notes_state_read(tmp.path() / "config" / "notes", 2);
  ASSERT_TRUE(state && *state);
  EXPECT_EQ((*state)->sort, model::NotesSort::Name);
}

TEST_F(NotesLoop, DragSelectsAndThePickedColourStylesTheSelection) {
  edit_notebook([](model::Notebook& nb) { model::note_page_set_text(nb.pages[0], "альфа бета гамма"); });
  nt::NotesBodyGeometry g = geometry();
  const float y = g.origin_y + g.line_height / 2;
  ASSERT_TRUE(ev.left_drag(static_cast<int>(g.origin_x + 1), static_cast<int>(y), static_cast<int>(g.origin_x + 400),
                           static_cast<int>(y)));
  frame();
  const auto [a, b] = input::rich_text_selection(notebook().pages[0].doc, first_page_editor());
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 16u);
  EXPECT_FALSE(app->notes_room.select_drag);
  nt::notes_apply_picked_color(*app, app->notes_room, 2, 0, render::packed_rgba(200, 10, 20, 255));
  const model::RichText doc = notebook().pages[0].doc;
  ASSERT_EQ(doc.runs.size(), 1u);
  EXPECT_EQ(doc.runs[0].style.color, (model::Rgba8{200, 10, 20, 255}));
  EXPECT_TRUE(app->notes_room.pending.count(2));
}

// As drawn, the page's lines stand 1.2 base sizes apart, and the paragraph the bullet button
// lists starts 1.8 base sizes in, its marker inside that indent.
TEST_F(NotesLoop, LinesAreSpacedAndListsIndentedByThePageSize) {
  edit_notebook([](model::Notebook& nb) { model::note_page_set_text(nb.pages[0], "альфа\nбета\nгамма"); });
  const nt::NotesBodyGeometry g = geometry();
  click_at(g.origin_x + 5, g.origin_y + 1.5f * g.line_height);  // the caret into "бета"
  const nt::PlacedToolButton& bullet = tool(nt::NotesTool::List, 1);
  click_at(bullet.rect.x + bullet.rect.w / 2, bullet.rect.y + bullet.rect.h / 2);
  ASSERT_EQ(notebook().pages[0].doc.paras[1].list, model::ListKind::Bullet);
  const render::TextRun *a = shown("альфа"), *b = shown("бета"), *c = shown("гамма"), *mark = shown("•");
  ASSERT_TRUE(a && b && c && mark);
  EXPECT_NEAR(b->y - a->y, 1.2f * g.font, 0.01f);
  EXPECT_NEAR(c->y - b->y, 1.2f * g.font, 0.01f);
  EXPECT_NEAR(b->x - a->x, 1.8f * g.font, 0.01f);
  EXPECT_NEAR(c->x, a->x, 0.01f);
  EXPECT_GT(mark->x, a->x - 0.01f);
  EXPECT_LT(mark->x, b->x);
}

TEST_F(NotesLoop, PageScrollbarJumpsAndTheWheelScrolls) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "строка " + std::to_string(i) + "\n";
  edit_notebook([&](model::Notebook& nb) { model::note_page_set_text(nb.pages[0], text); });
  nt::NotesBodyGeometry g = geometry();
  const float track_x = g.text.x + g.text.w - 5;
  click_at(track_x, g.text.y + g.text.h - 4);  // the track's bottom: the last lines
  const size_t bottom = first_page_editor().scroll_line;
  EXPECT_GT(bottom, 150u);
  EXPECT_EQ(first_page_editor().caret, 0u);  // the bar scrolls, it places no caret
  ev.motion(static_cast<int>(g.origin_x + 50), static_cast<int>(g.origin_y + 50));
  ev.wheel(2);
  frame();
  EXPECT_EQ(first_page_editor().scroll_line, bottom - 6);
}

TEST_F(NotesLoop, TheJustifyButtonSpreadsEveryLineButTheLastWordByWord) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "слово" + std::to_string(i) + " ab ";
  text += "конец";
  edit_notebook([&](model::Notebook& nb) { model::note_page_set_text(nb.pages[0], text); });
  const nt::PlacedToolButton& justify = tool(nt::NotesTool::Align, 3);
  click_at(justify.rect.x + justify.rect.w / 2, justify.rect.y + justify.rect.h / 2);
  ASSERT_EQ(notebook().pages[0].doc.paras[0].align, model::ParaAlign::Justify);
  const nt::NotesBodyGeometry g = geometry();
  const nt::NotesMeasure measure = nt::notes_text_measure(*app->text_layer());
  const nt::PageLayout l =
      nt::rich_text_layout(notebook().pages[0].doc, g.inner_w, g.font, measure);
  ASSERT_GE(l.lines.size(), 2u);
  EXPECT_EQ(l.lines.back().space_extra, 0.0f);  // the paragraph's last line stays ragged
  const float extra = l.lines[0].space_extra;
  ASSERT_GT(extra, 0.5f);
  // The first line's words each have a run of their own; every gap is a space and the extra.
  std::vector<const render::TextRun*> first;
  for (const auto& r : shown_runs())
    if (r.clip && std::fabs(r.y - shown("слово0")->y) < 0.01f && r.text.find(' ') == std::string::npos) first.push_back(&r);
  ASSERT_GE(first.size(), 3u);
  std::sort(first.begin(), first.end(), [](auto* a, auto* b) { return a->x < b->x; });
  EXPECT_FLOAT_EQ(first[0]->x, g.origin_x);
  model::NoteStyle st;
  for (size_t k = 1; k < first.size(); ++k) {
    const float gap = first[k]->x - first[k - 1]->x - measure(first[k - 1]->text, st, first[k - 1]->size);
    EXPECT_NEAR(gap, measure(" ", st, first[k]->size) + extra, 0.01f) << first[k]->text;
  }
  // The caret at the end of the first line's last word sits where that word's run ends.
  const size_t end_of_word = l.lines[0].end - 1;
  const float caret_x = g.origin_x + nt::layout_caret_x(l, notebook().pages[0].doc, end_of_word, measure);
  EXPECT_NEAR(caret_x, first.back()->x + measure(first.back()->text, st, first.back()->size), 0.01f);
}

TEST_F(NotesLoop, EmptyPageNavigatorAndToolbarTexts) {
  // A blank page: the placeholder, the toolbar's family and size, no letters for the buttons.
  ASSERT_TRUE(shown("Кликните и печатайте…"));
  EXPECT_TRUE(shown("Hack"));
  const std::string size = std::to_string(static_cast<int>(std::round(geometry().font)));
  EXPECT_TRUE(shown(size)) << size;
  size_t bold = 0;
  for (const auto& r : shown_runs()) bold += r.text == "B";
  EXPECT_EQ(bold, 2u);  // drawn twice, 0.7 px apart
  for (const char* letter : {"Шр", "Aa", "I", "H", "⇤", "↔", "⇥", "≡"}) EXPECT_FALSE(shown(letter)) << letter;

  // The navigator: the search placeholder, the sort line and each row's date and ticker.
  edit_notebook([](model::Notebook& nb) {
    nb.pages[0].ticker = " BTCUSDT ";
    nb.pages[0].date = model::NoteDate{2026, 12, 19};
    model::NotePage p;
    p.id = nb.next_id++;
    p.caption = "План";
    nb.pages.push_back(std::move(p));
    nb.nav_open = true;
  });
  EXPECT_TRUE(shown("Поиск…"));
  EXPECT_TRUE(shown("По дате"));
  EXPECT_TRUE(shown("▼"));
  EXPECT_TRUE(shown("19.12.2026 · BTCUSDT"));
  EXPECT_TRUE(shown("— · —"));
  EXPECT_FALSE(shown("Заметок нет"));
  // A search nothing matches lists no rows.
  const auto l = nt::notes_navigator_layout(geometry().navigator, app->ui_metrics, 2, 0);
  ASSERT_TRUE(l);
  click_at(l->search.x + 10, l->search.y + l->search.h / 2);
  type("zz");
  EXPECT_TRUE(shown("Заметок нет"));
  EXPECT_FALSE(shown("Поиск…"));
}

TEST_F(NotesLoop, ThePageCaretBlinksOnTheWallClock) {
  const render::Rect c = notes_content();
  click_at(c.x + c.w / 2, c.y + c.h - 30);
  type("абв");
  const nt::NotesBodyGeometry g = geometry();
  auto caret_rects = [&] {
    size_t n = 0;
    for (const auto& r : app->shown_frames[os_id].rects)
      if (std::fabs(r.size[0] - 1.0f) < 0.01f && r.pos[1] >= g.text.y && r.pos[1] < g.text.y + g.text.h &&
          r.pos[0] > g.origin_x)
        ++n;
    return n;
  };
  // 530 ms on, 530 ms off.
  clock.set_system(SystemTime(std::chrono::milliseconds(1060 * 1000000LL)));
  frame();
  EXPECT_EQ(caret_rects(), 1u);
  clock.set_system(SystemTime(std::chrono::milliseconds(1060 * 1000000LL + 600)));
  frame();
  EXPECT_EQ(caret_rects(), 0u);
}


// Up and Down go by the lines as laid out, keeping the column where the first press started
// across a short line; PageDown goes by the lines in view, held to the last line.
TEST_F(NotesLoop, ArrowsAndPagesMoveByLaidOutLines) {
  std::string text;
  for (int i = 0; i < 120; ++i) text += (i == 1 ? "ab" : "abcdefghijklmnop") + std::string("\n");
  edit_notebook([&](model::Notebook& nb) { model::note_page_set_text(nb.pages[0], text); });
  const nt::NotesBodyGeometry g = geometry();
  click_at(g.origin_x + 1, g.origin_y + 2);  // the caret before the first line's "a"
  ASSERT_EQ(app->notes_room.focus_panel, 2u);
  auto caret = [&] { return first_page_editor().caret; };
  for (int i = 0; i < 6; ++i) ev.key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, "");
  frame();
  ASSERT_EQ(caret(), 6u);
  ev.key(SDL_SCANCODE_DOWN, SDLK_DOWN, "");
  frame();
  EXPECT_EQ(caret(), 17u + 2) << "the short second line: its end";
  ev.key(SDL_SCANCODE_DOWN, SDLK_DOWN, "");
  frame();
  EXPECT_EQ(caret(), 17u + 3 + 6) << "the third line at the first press's column";
  ev.key(SDL_SCANCODE_UP, SDLK_UP, "", KMOD_LSHIFT);
  ev.key(SDL_SCANCODE_UP, SDLK_UP, "", KMOD_LSHIFT);
  frame();
  EXPECT_EQ(caret(), 6u);
  EXPECT_TRUE(first_page_editor().selecting) << "Shift extends";
  ev.key(SDL_SCANCODE_UP, SDLK_UP, "");
  frame();
  EXPECT_EQ(caret(), 0u) << "above the first line: the text's start";
  ev.key(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, "");
  frame();
  const auto& shown = app->notes_room.layout_cache.at(2).layout;
  const size_t page = nt::layout_visible_lines(shown, 0, g.inner_h);
  ASSERT_GT(page, 3u);
  EXPECT_EQ(nt::layout_line_of(shown, caret()), page);
  for (int i = 0; i < 10; ++i) ev.key(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, "");
  frame();
  EXPECT_EQ(nt::layout_line_of(shown, caret()), shown.lines.size() - 1) << "a page move stops on the last line";
  EXPECT_GT(first_page_editor().scroll_line, 0u) << "the caret stays in view";
}

// A paste from another program arrives whole when the page has room for it; beyond the page's
// limit what fits arrives and a notice says how much was left out.
TEST_F(NotesLoop, LargePastesArriveWholeOrCutToTheRoomNamingWhatWasLeftOut) {
  auto clip = std::make_shared<testing::MemClipboard>();
  app->clipboard = clip;
  const render::Rect c = notes_content();
  click_at(c.x + c.w / 2, c.y + c.h - 30);
  ASSERT_EQ(app->notes_room.focus_panel, 2u);
  std::string big;
  while (big.size() < 60000) big += "цена 101.5 стоп 99.0 ";
  clip->text = big;
  ev.key(SDL_SCANCODE_V, SDLK_v, "", KMOD_LCTRL);
  frame();
  EXPECT_EQ(notebook().pages[0].doc.text, big) << "a 60 kB text arrives whole";
  EXPECT_FALSE(app->notice);
  const std::string before = notebook().pages[0].doc.text;
  const size_t had = utf8::char_count(before);
  clip->text = std::string(size_t{1} << 20, 'x');  // 1 MB
  ev.key(SDL_SCANCODE_V, SDLK_v, "", KMOD_LCTRL);
  frame();
  const std::string now = notebook().pages[0].doc.text;
  ASSERT_EQ(utf8::char_count(now), 100000u) << "the page filled to its limit";
  EXPECT_EQ(now, before + std::string(100000 - had, 'x'));
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "Вставка сокращена");
  ASSERT_EQ(app->notice->second.size(), 1u);
  EXPECT_EQ(app->notice->second[0], fmt::format("Не поместилось символов: {} из {} (предел страницы 100000 символов)",
                                                (size_t{1} << 20) - (100000 - had), size_t{1} << 20));
  // A full page takes nothing more, and says the whole paste was left out.
  app->notice.reset();
  clip->text = "abc";
  ev.key(SDL_SCANCODE_V, SDLK_v, "", KMOD_LCTRL);
  frame();
  EXPECT_EQ(utf8::char_count(notebook().pages[0].doc.text), 100000u);
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->second[0], "Не поместилось символов: 3 из 3 (предел страницы 100000 символов)");
}

}  // namespace
}  // namespace korvid::ui::app

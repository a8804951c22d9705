// The notes panels' files in the application: the per-panel autosave on a manual clock, the
// flush at exit, closing a panel, and the start-up load of damaged and legacy files.
#include <gtest/gtest.h>

#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/roll/roll_steps.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/panels/notes/book.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/util/utf8.h"
#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "ui/app/fixture.h"

namespace korvid::ui::app {
namespace {

using namespace std::chrono_literals;
using model::PanelKind;
using testing::panel;
using testing::window_of;
using testing::workspace_of;
namespace nt = panels::notes;

struct NotesScene {
  korvid::testing::TempDir tmp;
  testing::Fixture f{workspace_of({window_of({panel(1, PanelKind::Notes), panel(2, PanelKind::Notes),
                                              panel(3, PanelKind::Dom, "TEST")})})};
  std::filesystem::path dir = tmp.path() / "config" / "notes";

  NotesScene() { f.app->config_dir = tmp.path() / "config" / "ui.toml"; }

  void type(uint64_t id, std::string_view text) {
    {
      auto ws = f.app->handles.workspace->write();
      model::PanelState* p = model::workspace_panel(*ws, id);
      input::TextEditState& ed = nt::notes_page_editor(f.app->notes_room, id, p->notes->pages[0].id);
      model::rich_text_insert(p->notes->pages[0].doc, ed.caret, text, {});
      ed.caret += utf8::char_count(text);
    }
    nt::notes_mark_dirty(*f.app, f.app->notes_room, id);
  }
  // The first page's text of the notes file whose name starts with `prefix`.
  std::optional<std::string> kept_text(std::string_view prefix) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (!e.path().filename().string().starts_with(prefix)) continue;
      auto nb = nt::notebook_parse_file(korvid::testing::slurp(e.path()));
      if (nb) return nb->pages[0].doc.text;
    }
    return std::nullopt;
  }
  std::optional<std::string> on_disk(uint64_t id) {
    auto nb = nt::notebook_read(dir, id);
    if (!nb || !*nb) return std::nullopt;
    return (*nb)->pages[0].doc.text;
  }
};

TEST(NotesAutosave, OneSecondAfterTheLastEdit) {
  NotesScene s;
  s.type(1, "Вход");
  s.f.clock.advance(999ms);
  room_roll_steps(*s.f.app);
  EXPECT_FALSE(s.on_disk(1));
  s.f.clock.advance(1ms);
  room_roll_steps(*s.f.app);
  EXPECT_EQ(s.on_disk(1), "Вход");
  EXPECT_TRUE(s.f.app->notes_room.pending.empty());
  EXPECT_TRUE(std::filesystem::exists(nt::notes_state_path(s.dir, 1)));
  // Typing keeps moving the write.
  s.type(1, " 101");
  s.f.clock.advance(600ms);
  s.type(1, ".5");
  s.f.clock.advance(600ms);
  room_roll_steps(*s.f.app);
  EXPECT_EQ(s.on_disk(1), "Вход");
  s.f.clock.advance(400ms);
  room_roll_steps(*s.f.app);
  EXPECT_EQ(s.on_disk(1), "Вход 101.5");
}

TEST(NotesAutosave, AFailureRetriesEverySecond) {
  NotesScene s;
  // A file where the notes directory should be: every write fails.
  std::filesystem::create_directories(s.dir.parent_path());
  ASSERT_TRUE(fs::write_file_atomic(s.dir, "x"));
  korvid::testing::LogCapture logs;
  s.type(1, "текст");
  s.f.clock.advance(1s);
  room_roll_steps(*s.f.app);
  s.f.clock.advance(500ms);
  room_roll_steps(*s.f.app);  // not yet: the failure restamped the time
  s.f.clock.advance(500ms);
  room_roll_steps(*s.f.app);
  EXPECT_EQ(logs.count("notes-files: save panel 1: "), 2u);
  EXPECT_TRUE(s.f.app->notes_room.pending.count(1));
  // While it fails the page and the status bar say so.
  auto warning = nt::notes_page_warning(s.f.app->notes_room, 1);
  ASSERT_TRUE(warning);
  EXPECT_TRUE(warning->starts_with("Заметки не сохраняются: ")) << *warning;
  EXPECT_EQ(storage_failure_text(*s.f.app), "Заметки не сохраняются");
  std::filesystem::remove(s.dir);
  s.f.clock.advance(1s);
  room_roll_steps(*s.f.app);
  EXPECT_EQ(s.on_disk(1), "текст");
  EXPECT_FALSE(nt::notes_page_warning(s.f.app->notes_room, 1));
  EXPECT_EQ(storage_failure_text(*s.f.app), "");
}

// Closing the window with notes that cannot be saved asks first; kept open, nothing is lost.
TEST(NotesAutosave, ClosingWithUnsavedNotesAsksFirst) {
  NotesScene s;
  std::filesystem::create_directories(s.dir.parent_path());
  ASSERT_TRUE(fs::write_file_atomic(s.dir, "x"));
  s.type(1, "несохранённое");
  static std::vector<std::string> asked;
  asked.clear();
  s.f.app->confirm_close_unsaved = [](App&, const std::string& what) {
    asked.push_back(what);
    return CloseAnswer::Keep;
  };
  EXPECT_FALSE(main_window_close(*s.f.app, true));
  EXPECT_EQ(asked, std::vector<std::string>{"заметки"});
  EXPECT_FALSE(s.f.app->exit_requested);
  std::filesystem::remove(s.dir);  // the user frees the place; the next close saves and goes
  EXPECT_TRUE(main_window_close(*s.f.app, true));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(s.on_disk(1), "несохранённое");
  EXPECT_TRUE(s.f.app->exit_requested);
}

// A closed panel writes nothing more, and its kept copy holds the edits of its last second.
TEST(NotesAutosave, AClosedPendingPanelWritesNothingAndItsCopyHoldsTheLastEdits) {
  NotesScene s;
  s.type(1, "старое");
  s.f.clock.advance(1s);
  room_roll_steps(*s.f.app);
  s.type(1, " и новое");
  s.f.app->windows.workspace_of[100] = 1;
  close_panel(*s.f.app, 1, 100);
  s.f.clock.advance(2s);
  room_roll_steps(*s.f.app);
  main_window_close(*s.f.app);
  EXPECT_FALSE(std::filesystem::exists(nt::notebook_path(s.dir, 1)));
  EXPECT_EQ(s.kept_text("panel-1.notebook.toml.closed-"), "старое и новое");
}

// A panel closed, or the program ended, while its notebook cannot be written: the text is kept
// in the side file.
TEST(NotesAutosave, APanelClosedWhileItsSaveFailsKeepsItsTextInTheSideFile) {
  NotesScene s;
  s.type(1, "последнее");
  std::filesystem::create_directories(nt::notebook_path(s.dir, 1) / "inside");  // no rename over it
  s.f.app->windows.workspace_of[100] = 1;
  close_panel(*s.f.app, 1, 100);
  EXPECT_EQ(s.kept_text("panel-1.notebook.toml.unsaved-"), "последнее");
  // The same at the program's end (a signal asks nothing): the side file holds the text.
  s.type(2, "на выходе");
  std::filesystem::create_directories(nt::notebook_path(s.dir, 2) / "inside");
  main_window_close(*s.f.app);
  EXPECT_EQ(s.kept_text("panel-2.notebook.toml.unsaved-"), "на выходе");
}

// However a close goes on without saving, the notes are first written to their side file: in
// the data folder when the notes folder cannot take it; the log names it.
TEST(NotesAutosave, ACloseWithoutSavingKeepsTheNotesInTheDataFolderWhenTheNotesFolderTakesNothing) {
  struct Way {
    const char* name;
    bool (*close)(App&);
  } ways[] = {
      {"SIGTERM", [](App& a) { return main_window_close(a); }},
      {"\"Закрыть без сохранения\"",
       [](App& a) {
         a.confirm_close_unsaved = [](App&, const std::string&) { return CloseAnswer::CloseUnsaved; };
         return main_window_close(a, true);
       }},
      {"a second close after a question that could not be shown",
       [](App& a) {
         a.confirm_close_unsaved = [](App&, const std::string&) { return CloseAnswer::NotShown; };
         return !main_window_close(a, true) && main_window_close(a, true);
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    NotesScene s;
    std::filesystem::create_directories(s.dir.parent_path());
    ASSERT_TRUE(fs::write_file_atomic(s.dir, "x"));  // a file where the notes folder goes
    s.type(1, "не потерять");
    korvid::testing::LogCapture logs;
    EXPECT_TRUE(w.close(*s.f.app));
    EXPECT_TRUE(s.f.app->exit_requested);
    const std::filesystem::path side = s.tmp.path() / s.f.app->notes_room.side_files.at(1);
    auto nb = nt::notebook_parse_file(korvid::testing::slurp(side));
    ASSERT_TRUE(nb) << nb.error().message;
    EXPECT_EQ(nb->pages[0].doc.text, "не потерять");
    EXPECT_TRUE(logs.contains("notes-files: panel 1 not saved; its text kept in " + side.string()));
  }
}

// A close that could not ask kept the text in a side file and the window stayed; once the
// notes folder takes the notebook again, the page no longer says the text goes elsewhere.
TEST(NotesAutosave, ASideFileOfAStayedCloseIsNoLongerNamedOnceTheNotebookSaves) {
  NotesScene s;
  std::filesystem::create_directories(s.dir.parent_path());
  ASSERT_TRUE(fs::write_file_atomic(s.dir, "x"));  // a file where the notes folder goes
  s.type(1, "не потерять");
  s.f.app->confirm_close_unsaved = [](App&, const std::string&) { return CloseAnswer::NotShown; };
  ASSERT_FALSE(main_window_close(*s.f.app, true)) << "the window stays";
  ASSERT_TRUE(s.f.app->notes_room.side_files.count(1)) << "the text went to a side file";
  std::filesystem::remove(s.dir);  // the folder comes back
  s.f.clock.advance(6s);
  room_roll_steps(*s.f.app);
  EXPECT_EQ(s.on_disk(1), "не потерять");
  const auto warning = nt::notes_page_warning(s.f.app->notes_room, 1);
  EXPECT_FALSE(warning) << *warning;
}

// The autosave under steady typing: due five seconds after the oldest unwritten edit; a save
// that fails then comes again five seconds later, not at every tick.
TEST(NotesAutosave, SteadyTypingSavesEveryFiveSecondsAndAFailureWaitsAsLong) {
  NotesScene s;
  korvid::testing::LogCapture logs;
  for (int i = 0; i < 10; ++i) {  // an edit every 500 ms: never a pause of a second
    s.type(1, "ab");
    s.f.clock.advance(500ms);
    room_roll_steps(*s.f.app);
  }
  EXPECT_EQ(s.on_disk(1), "abababababababababab");
  std::filesystem::remove_all(s.dir);
  ASSERT_TRUE(fs::write_file_atomic(s.dir, "x"));
  for (int i = 0; i < 20; ++i) {
    s.type(1, "c");
    s.f.clock.advance(500ms);
    room_roll_steps(*s.f.app);
  }
  EXPECT_EQ(logs.count("notes-files: save panel 1: "), 2u) << "10 s of typing onto a failing folder";
}

TEST(NotesStartup, DamagedFileKeptAndWarned) {
  korvid::testing::TempDir tmp;
  const auto dir = tmp.path() / "config" / "notes";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(fs::write_file_atomic(nt::notebook_path(dir, 1), "[[page]]\nbody = \"a\"\n[[page.run]]\nstyle = {bold = true}\n"));
  ASSERT_TRUE(fs::write_file_atomic(nt::notebook_path(dir, 1).string() + ".tmp", "torn"));
  testing::Fixture f(workspace_of({window_of({panel(1, PanelKind::Notes)})}));
  f.app->config_dir = tmp.path() / "config" / "ui.toml";
  korvid::testing::LogCapture logs;
  nt::notes_startup_load(*f.app, f.app->notes_room);
  EXPECT_TRUE(logs.contains("notes-files: panel 1 load " + nt::notebook_path(dir, 1).string() + ": missing field `text`"));
  EXPECT_TRUE(logs.contains("notes-files: panel 1: unreadable notebook kept as "));
  EXPECT_EQ(f.app->notes_room.damaged.at(1), "panel-1.notebook.toml.broken");
  EXPECT_FALSE(std::filesystem::exists(nt::notebook_path(dir, 1).string() + ".tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir / "panel-1.notebook.toml.broken"));
  // Its first save writes a fresh file and drops the warning.
  nt::notes_mark_dirty(*f.app, f.app->notes_room, 1);
  nt::notes_flush_all(*f.app, f.app->notes_room);
  EXPECT_TRUE(f.app->notes_room.damaged.empty());
  auto nb = nt::notebook_read(dir, 1);
  ASSERT_TRUE(nb && *nb);
}

// A notebook that cannot be read (a directory in its place) is never written over: the page
// warns and names the side file the session's text goes to, which holds it after the exit.
TEST(NotesStartup, UnreadableNotebookKeepsTheSessionInASideFile) {
  korvid::testing::TempDir tmp;
  const auto dir = tmp.path() / "config" / "notes";
  std::filesystem::create_directories(nt::notebook_path(dir, 1) / "inside");
  testing::Fixture f(workspace_of({window_of({panel(1, PanelKind::Notes)})}));
  f.app->config_dir = tmp.path() / "config" / "ui.toml";
  nt::notes_startup_load(*f.app, f.app->notes_room);
  auto warning = nt::notes_page_warning(f.app->notes_room, 1);
  ASSERT_TRUE(warning);
  const std::string side = f.app->notes_room.side_files.at(1);
  EXPECT_TRUE(side.starts_with("panel-1.notebook.toml.unsaved-")) << side;
  EXPECT_EQ(*warning, "Файл заметок не читается; текст сохраняется в " + side);
  {
    auto ws = f.app->handles.workspace->write();
    model::NotePage& page = model::workspace_panel(*ws, 1)->notes->pages[0];
    model::rich_text_insert(page.doc, nt::notes_page_editor(f.app->notes_room, 1, page.id).caret, "сделка 1", {});
  }
  nt::notes_mark_dirty(*f.app, f.app->notes_room, 1);
  EXPECT_TRUE(main_window_close(*f.app, true));
  auto nb = nt::notebook_parse_file(korvid::testing::slurp(dir / side));
  ASSERT_TRUE(nb) << nb.error().message;
  EXPECT_EQ(nb->pages[0].doc.text, "сделка 1");
  EXPECT_TRUE(std::filesystem::is_directory(nt::notebook_path(dir, 1) / "inside"));
}

}  // namespace
}  // namespace korvid::ui::app

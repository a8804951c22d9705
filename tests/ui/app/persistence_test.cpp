#include "korvid/ui/app/roll/persistence.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>

#include "fixture.h"
#include "korvid/settings/files.h"
#include "korvid/settings/loader.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/app/windows/window_close.h"
#include "support/file_util.h"
#include "support/same_bytes.h"
#include "support/scoped_env.h"

namespace korvid::ui::app {
namespace {

using model::DockNode;
using model::PanelKind;
using namespace testing;

std::vector<uint64_t> ids_of(const settings::WindowSettings& w) {
  std::vector<uint64_t> out;
  for (const auto& p : w.panels) out.push_back(p.id);
  return out;
}

TEST(WorkspaceToLayout, SkipsDialogWindowsAndMapsTheActivePosition) {
  auto ws =
      workspace_of({window_of({panel(1, PanelKind::Dom, "A")}), window_of({panel(2, PanelKind::GlobalSettings)}, true),
                    window_of({panel(3, PanelKind::Tape, "B")}, true)});
  struct Case {
    size_t active;
    uint64_t saved_active;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}};
  for (const auto& c : cases) {
    ws.active = c.active;
    auto out = workspace_to_layout_settings(ws);
    ASSERT_EQ(out.windows.size(), 2u);
    EXPECT_EQ(out.windows[0].id, 1u);
    EXPECT_EQ(out.windows[1].id, 3u);
    EXPECT_EQ(out.active_window, c.saved_active) << c.active;
  }

  auto dialogs_only = workspace_of({window_of({panel(1, PanelKind::GlobalSettings)})});
  auto out = workspace_to_layout_settings(dialogs_only);
  EXPECT_TRUE(out.windows.empty());
  EXPECT_EQ(out.active_window, 0u);
}

TEST(WorkspaceToLayout, WindowFieldsPanelsOrderAndPrunedContent) {
  auto main = window_of({panel(7, PanelKind::Dom, "SiH6"), panel(3, PanelKind::Tape, "SiH6")});
  main.geometry = model::WindowGeometry{-10, 20, 800, 600};
  // The tree also names panels the map does not hold.
  main.dock = DockNode::split(model::SplitAxis::Horizontal, {0.25f, 0.25f, 0.25f, 0.25f},
                              {DockNode::leaf(7), DockNode::leaf(3), DockNode::leaf(5), DockNode::leaf(42)});
  auto empty = window_of({}, true);
  auto ws = workspace_of({main, empty});
  ws.windows[0].panels.at(7).notes = model::notebook_new();  // never stored as text

  auto out = workspace_to_layout_settings(ws);
  ASSERT_EQ(out.windows.size(), 2u);
  const auto& w = out.windows[0];
  EXPECT_EQ(w.kind, "main");
  EXPECT_EQ(w.name, "Main");
  EXPECT_EQ(w.symbol, "SiH6");
  ASSERT_TRUE(w.geom);
  EXPECT_EQ(*w.geom, (settings::GeomSettings{-10, 20, 800, 600, false}));
  EXPECT_EQ(ids_of(w), (std::vector<uint64_t>{3, 7}));
  EXPECT_FALSE(w.panels[1].notes_text);
  ASSERT_TRUE(w.content);

  model::DockNode got = model::dock_from_settings(*w.content);
  EXPECT_EQ(model::dock_node_panel_ids(got), (std::vector<uint64_t>{7, 3}));
  EXPECT_FALSE(w.dock_tree);
  EXPECT_FALSE(w.popped_out);

  const auto& e = out.windows[1];
  EXPECT_EQ(e.kind, "child");
  EXPECT_TRUE(e.symbol.empty());
  EXPECT_TRUE(e.panels.empty());
  EXPECT_FALSE(e.content);
  EXPECT_FALSE(e.geom);
}

TEST(WorkspaceToLayout, ContentIsAbsentWhenOnlyUnsavedPanelsAreDocked) {
  auto w = window_of({panel(1, PanelKind::Connections)}, true);
  w.panels.emplace(2, panel(2, PanelKind::Clock));  // keeps the window a saved one
  w.dock = DockNode::tabs({1, 1, 9});
  auto out = workspace_to_layout_settings(workspace_of({w}));
  ASSERT_EQ(out.windows.size(), 1u);
  EXPECT_FALSE(out.windows[0].content);
  EXPECT_EQ(ids_of(out.windows[0]), (std::vector<uint64_t>{2}));
  EXPECT_TRUE(out.windows[0].panels[0].symbol.empty());
}

TEST(SaveWorkspace, ReplacesTheSectionAndRefusesPoisonedLocks) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A")})}));
  f.app->handles.settings->write()->workspace.windows.resize(5);
  ASSERT_TRUE(save_workspace(*f.app));
  EXPECT_EQ(Fixture::saves(), 1);
  EXPECT_EQ(f.app->handles.settings->read()->workspace.windows.size(), 1u);
  ASSERT_TRUE(save_settings_now(*f.app));
  EXPECT_EQ(Fixture::saves(), 2);

  try {
    auto w = f.app->handles.workspace->write();
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  Status st = save_workspace(*f.app);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "workspace lock poisoned before save");
  EXPECT_EQ(Fixture::saves(), 2);
}

TEST(SaveWorkspace, SettingsPoisonedAndWriterFailure) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A")})}));
  f.app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status {
    return Error(ErrorKind::Io, "disk full");
  };
  Status st = save_workspace(*f.app);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "disk full");
  // The section in memory is replaced even though the files were not written.
  EXPECT_EQ(f.app->handles.settings->read()->workspace.windows.size(), 1u);

  try {
    auto w = f.app->handles.settings->write();
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(save_workspace(*f.app).error().message, "settings lock poisoned before save");
  EXPECT_EQ(save_settings_now(*f.app).error().message, "settings lock poisoned before global save");
}

// Whoever reads a poisoned settings lock works on defaults; none of the App's operations that
// save may carry them to the files, which would put factory settings over the user's own.
TEST(SaveWorkspace, NoOperationSavesSettingsBehindAPoisonedLock) {
  const std::pair<const char*, std::function<void(App&)>> ops[] = {
      {"tick group", [](App& a) { (void)set_panel_tick_group(a, 1, 100, true); }},
      {"zoom", [](App& a) { set_panel_zoom(a, a.notes_room, a.panel_ops, 1, 1.1f); }},
      {"close panel", [](App& a) { close_panel(a, 2, 100); }},
      {"new panel", [](App& a) { new_panel(a, PanelKind::Tape, "B", std::nullopt); }},
      {"main window close", [](App& a) { main_window_close(a); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    model::Workspace ws = workspace_of({window_of({panel(1, PanelKind::Dom, "A"), panel(2, PanelKind::Tape, "A")})});
    ws.windows[0].panels.at(1).dom_settings = settings::DomPanelSettings{};
    Fixture f(std::move(ws));
    f.app->windows.workspace_of[100] = 1;
    try {
      auto w = f.app->handles.settings->write();
      throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    op(*f.app);
    EXPECT_EQ(Fixture::saves(), 0);
  }
}

// Sizes every layout of a panel asks: the theme's row height, scaled by the panel's zoom.
TEST(PanelSizes, FontSizeFollowsTheZoomAndRowMetricsPreferTheLastLayout) {
  struct Case {
    const char* what;
    float base;
    std::optional<float> dom_zoom;  // none: no own settings
    PanelKind kind;
    float size, zoom;
  };
  const Case cases[] = {
      {"no own settings", 18, std::nullopt, PanelKind::Dom, 18, 1},
      {"zoomed in", 18, 1.25f, PanelKind::Dom, 22.5f, 1.25f},
      {"zoomed out is at least 12", 18, 0.5f, PanelKind::Dom, 12, 0.5f},
      {"unzoomed keeps a small theme", 10, 1.0f, PanelKind::Dom, 10, 1},
      {"a kind without zoom", 16, std::nullopt, PanelKind::Clock, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::Workspace ws = workspace_of({window_of({panel(1, c.kind, "A")})});
    if (c.dom_zoom) {
      ws.windows[0].panels.at(1).dom_settings = settings::DomPanelSettings{};
      ws.windows[0].panels.at(1).dom_settings->dom.zoom = *c.dom_zoom;
    }
    Fixture f(std::move(ws));
    f.app->ui_metrics.row_height = c.base;
    EXPECT_EQ(panel_font_size(*f.app, 1), std::make_pair(c.size, c.zoom));
  }
}

TEST(WorkspaceRepair, RepeatedWindowIdsAndAMissingMainWindow) {
  model::Workspace ws = workspace_of({window_of({}, true), window_of({}, true), window_of({}, true)});
  ws.windows[1].id = 1;  // repeats the first
  ws.windows[2].id = 0;
  ws.next_window_id = 2;
  EXPECT_EQ(workspace_repair_windows(ws), 3u);
  EXPECT_EQ(ws.windows[0].id, 1u);
  EXPECT_EQ(ws.windows[1].id, 2u);
  EXPECT_EQ(ws.windows[2].id, 3u);
  EXPECT_EQ(ws.next_window_id, 4u);
  EXPECT_FALSE(ws.windows[0].child);
  EXPECT_TRUE(ws.windows[1].child);
  EXPECT_EQ(workspace_repair_windows(ws), 0u);  // sound now
}

// ---- A layout cut short ----

// Every regular file under `dir` by its relative path.
std::map<std::filesystem::path, std::string> files_under(const std::filesystem::path& dir) {
  std::map<std::filesystem::path, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[std::filesystem::relative(e.path(), dir)] = korvid::testing::slurp(e.path());
  }
  return out;
}

// The main window: a DOM with settings of its own beside a tape and a notes panel in tabs; a
// child window: a DOM with settings of its own.
model::Workspace user_layout() {
  auto main = window_of({panel(7, PanelKind::Dom, "BTCUSDT"), panel(8, PanelKind::Tape, "BTCUSDT"),
                         panel(9, PanelKind::Notes)});
  main.dock = DockNode::split(model::SplitAxis::Horizontal, {0.6f, 0.4f}, {DockNode::leaf(7), DockNode::tabs({8, 9}, 1)});
  main.geometry = model::WindowGeometry{40, 30, 1200, 800};
  auto child = window_of({panel(10, PanelKind::Dom, "ETHUSDT")}, true);
  child.geometry = model::WindowGeometry{300, 200, 500, 700};
  model::Workspace ws = workspace_of({main, child});
  for (uint64_t id : {7u, 10u}) {
    model::PanelState* p = model::workspace_panel(ws, id);
    p->dom_settings = settings::DomPanelSettings{};
    p->dom_settings->style.row_height = 24.0f + static_cast<float>(id);
  }
  return ws;
}

// The real writer without flushes to the disk, which only a power cut would need: the table
// below saves some hundred times.
Status save_unflushed(const std::filesystem::path& config_path, const settings::Settings& s) {
  struct NoSync : fs::FileOps {
    Status fsync(int) override { return {}; }
    Status fsync_dir(const std::filesystem::path&) override { return {}; }
  };
  static NoSync ops;
  return settings::save_connection_secrets(config_path, s, ops);
}

// A layout cut at any line end, or inside a number at its end, as a crash or a full disk leaves
// it, is read by the start as far as it goes: the run's saves remove no panel's own settings
// file, and every cut (also one between the two windows, which the window count shows) keeps a
// copy of the bytes that the start notice names.
TEST(LayoutCutShort, NoCutRemovesAPanelFileAndEachDamagedOneIsNamedAtStart) {
  korvid::testing::TempDir seal;
  korvid::testing::ScopedEnv seal_env("KORVID_SEAL_KEY_FILE", (seal.path() / "master.key").c_str());
  std::map<std::filesystem::path, std::string> saved;
  {
    Fixture writer(user_layout());
    writer.app->settings_writer = save_unflushed;
    ASSERT_TRUE(save_workspace(*writer.app).ok());
    saved = files_under(writer.app->config_dir.parent_path());
  }
  const std::vector<std::filesystem::path> own = {"panels/7.toml", "panels/10.toml"};
  for (const auto& p : own) ASSERT_TRUE(saved.count(p)) << p;
  const std::string layout = saved.at("workspace.toml");
  const std::string window_header = "[[workspace.windows]]";
  ASSERT_NE(layout.find(window_header, layout.find(window_header) + 1), std::string::npos) << layout;
  ASSERT_NE(layout.find("panel_id = 10\n"), std::string::npos) << layout;

  std::vector<size_t> cuts;  // the bytes kept
  for (size_t end = layout.find('\n'); end != std::string::npos; end = layout.find('\n', end + 1)) {
    cuts.push_back(end + 1);
    const bool number = end >= 2 && std::isdigit(static_cast<unsigned char>(layout[end - 1])) &&
                        std::isdigit(static_cast<unsigned char>(layout[end - 2]));
    if (number) cuts.push_back(end - 1);  // `panel_id = 10` cut to `panel_id = 1`
  }
  size_t damaged = 0;
  for (size_t cut : cuts) {
    const std::string text = layout.substr(0, cut);
    const bool whole = layout.find_first_not_of('\n', cut) == std::string::npos;
    SCOPED_TRACE("cut after byte " + std::to_string(cut) + ", its last line \"" +
                 korvid::testing::line_around(text, text.rfind('\n', cut >= 2 ? cut - 2 : 0) + 1) + "\"");
    settings::clear_protected_files();
    Fixture f;
    f.app->settings_writer = save_unflushed;
    const std::filesystem::path config = f.app->config_dir.parent_path();
    for (const auto& [name, bytes] : saved) korvid::testing::put_file(config / name, bytes);
    korvid::testing::put_file(config / "workspace.toml", text);

    // The start: the settings, the workspace built from them, the first frame's notice.
    settings::Settings loaded = settings::load_settings(f.app->config_dir);
    *f.app->handles.workspace->write() = restore_workspace(loaded.workspace, "BTCUSDT");
    *f.app->handles.settings->write() = std::move(loaded);
    resume_after_windows(*f.app);
    const std::string read =
        "workspace.toml: раскладка окон неполная, открыта как есть; копия сохранена: workspace.toml.kept";
    const std::string reset = "workspace.toml: раскладка окон сброшена → копия workspace.toml.broken";
    auto on_notice = [&](const std::string& line) {
      return f.app->notice && std::find(f.app->notice->second.begin(), f.app->notice->second.end(), line) !=
                                  f.app->notice->second.end();
    };
    const bool was_read = on_notice(read);
    EXPECT_EQ(was_read || on_notice(reset), !whole);
    const std::filesystem::path copy = config / (was_read ? "workspace.toml.kept" : "workspace.toml.broken");
    EXPECT_EQ(std::filesystem::exists(copy), !whole);
    if (!whole) {
      ++damaged;
      EXPECT_TRUE(korvid::testing::same_bytes(korvid::testing::slurp(copy), text));
    }
    // A change and the exit: two saves of the run.
    ASSERT_TRUE(save_workspace(*f.app).ok());
    ASSERT_TRUE(save_workspace(*f.app).ok());
    for (const auto& p : own)
      EXPECT_TRUE(korvid::testing::same_bytes(korvid::testing::slurp(config / p), saved.at(p))) << p;
    EXPECT_TRUE(korvid::testing::same_bytes(korvid::testing::slurp(copy), whole ? "" : text)) << "a copy replaced";
  }
  EXPECT_GT(damaged, 40u);
  settings::clear_protected_files();
}

}  // namespace
}  // namespace korvid::ui::app

#include "korvid/ui/app/roll/persistence.h"

#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/app/windows/window_close.h"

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

}  // namespace
}  // namespace korvid::ui::app

// The templates tab driven through the window's press, key and wheel links, on template files
// in a configuration directory of its own and a workspace shared as the program shares it.
#include "korvid/ui/dialogs/panel_settings/templates_tab.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "fake_ui.h"
#include "korvid/ui/dialogs/panel_settings/tabs.h"
#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/kit/settings_tab.h"
#include "korvid/util/fileio.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ps = korvid::ui::dialogs::panel_settings;
namespace st = korvid::settings;
namespace model = korvid::ui::model;
namespace stdfs = std::filesystem;
using korvid::ui::model::TemplateKind;
using korvid::ui::render::Rect;
using model::PanelKind;

namespace {

constexpr uint64_t kSettingsPanel = 90, kDom = 5;
const Rect kWindow{0, 0, 560, 900};
constexpr std::string_view kNotSlug = "только латиница, цифры, _ и -";

float width(std::string_view t, float size) { return static_cast<float>(t.size()) * size * 0.5f; }

// Each test gets an empty configuration directory and one order-book panel without settings of its
// own. tmp comes before base, which reads its path. The window's state lives in room, but the
// tab's form, selection and failure are kept apart from it under the panel id.
struct TemplatesTab : ::testing::Test {
  korvid::testing::TempDir tmp;
  korvid::testing::ScopedEnv zelk{"ZELK_CONFIG_DIR", nullptr};
  korvid::testing::ScopedEnv base{"KORVID_CONFIG_DIR", tmp.path().c_str()};
  korvid::test::FakeSettingsUi ui;
  ps::Room room = ui.bound_room();

  void SetUp() override {
    model::Workspace ws;
    model::WindowState w;
    w.name = "main";
    (void)model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kDom, PanelKind::Dom, "BTCUSDT"));
    ws.add_window("main", std::move(w));
    ui.handles.settings = korvid::make_shared_value<st::Settings>(st::Settings{});
    ui.handles.workspace = korvid::make_shared_value<model::Workspace>(std::move(ws));
    // The tab's state is not part of room and each test uses the same id, so a form or selection
    // left by one test would show up in the next.
    ps::tabs_state_drop(kSettingsPanel);
    ps::templates_lists_forget();  // each test has its own configuration directory
    room.windows[kSettingsPanel] = ps::settings_window_new(PanelKind::Dom, kDom, std::nullopt);
    state().tab = ps::SettingsTab::Templates;
  }
  ps::SettingsWindowState& state() { return room.windows[kSettingsPanel]; }
  ps::TabsState& tabs() { return ps::tabs_state(kSettingsPanel); }
  stdfs::path dir() { return *korvid::ui::model::templates_dir(TemplateKind::Dom); }
  ps::TemplateTarget target() { return {kDom, TemplateKind::Dom, &ui.handles}; }
  // Looks among the items that can be pressed now. A button that is off has no item, so an empty
  // result also serves to check that it is off.
  std::optional<Rect> find(const std::string& label) {
    for (const auto& c : ps::settings_window_items(state(), kSettingsPanel, kWindow, std::nullopt))
      if (c.label == label) return c.rect;
    return std::nullopt;
  }
  void press(const std::string& label) {
    const auto r = find(label);
    ASSERT_TRUE(r) << "no item " << label;
    ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, r->x + r->w / 2, r->y + r->h / 2, 13, width));
  }
  // Returns whether the window took the key.
  bool key(uint32_t c, bool backspace = false, bool escape = false, bool enter = false) {
    return ps::key(ui, room, kSettingsPanel, {c, backspace, escape, enter});
  }
  // Decodes UTF-8 by hand, because the window takes whole code points. The text must be well
  // formed.
  void type(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
      const auto b = static_cast<unsigned char>(text[i]);
      // The lead byte gives the length, and the mask on the next line strips its length bits. The
      // Cyrillic "с" is D1 81: n is 2, D1 & 1F = 11, then 11 << 6 | 01 = 441 in hex.
      const size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
      uint32_t c = n == 1 ? b : b & (0xff >> (n + 1));
      for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
      key(c);
      i += n;
    }
  }
  // Tells three states apart: "closed" without a form, empty for a form with nothing to complain
  // of, otherwise the form's message.
  std::optional<std::string> message() { return tabs().templates.form ? tabs().templates.form->message : "closed"; }
  uint32_t row_padding() {
    auto ws = ui.handles.workspace->read();
    auto s = ui.handles.settings->read();
    auto d = ps::panel_settings_snapshot(*model::workspace_panel(*ws, kDom), *s, std::nullopt);
    return std::get<st::DomPanelSettings>(*d).dom.row_padding;
  }
  // Changes the panel behind the window's back, replacing its own settings with defaults plus this
  // padding. The write access ends on return, before the next press needs the workspace.
  void set_row_padding(uint32_t v) {
    auto ws = ui.handles.workspace->write();
    auto* p = model::workspace_panel(*ws, kDom);
    st::DomPanelSettings own;
    own.dom.row_padding = v;
    p->dom_settings = own;
  }
};

TEST_F(TemplatesTab, NameMessages) {
  struct Case {
    std::string text;
    bool taken;
    std::optional<std::string> want;
  };
  // A hyphen is fine inside a name but not at its start. The one taken name is otherwise valid, so
  // its message comes from the taken flag alone.
  const std::vector<Case> cases = {
      {"", false, "введите имя"},           {"-", false, std::string(kNotSlug)},  {"---", false, std::string(kNotSlug)},
      {"скальп", false, std::string(kNotSlug)}, {"a b", false, std::string(kNotSlug)}, {"-a", false, std::string(kNotSlug)},
      {"scalp-1", false, std::nullopt},     {"a_B-9", true, "имя занято"},
  };
  for (const Case& c : cases) EXPECT_EQ(ps::template_name_message(c.text, c.taken), c.want) << c.text;
}

TEST_F(TemplatesTab, AddSaveLoadRenameDeleteAsAUserDoes) {
  // The directory was empty, so the listing itself has written the factory template. The star
  // marks the default one and is part of the label, as is the factory note.
  ASSERT_TRUE(find("_default  (заводской)  \u2605"));
  EXPECT_FALSE(find("Сохранить"));  // nothing selected yet
  press("Добавить");
  type("скальп");
  EXPECT_EQ(message(), std::string(kNotSlug));
  key('\n');  // a control character is not the form's
  EXPECT_FALSE(key(0x7));
  key(0, false, false, true);  // Enter with a message does nothing
  ASSERT_TRUE(tabs().templates.form);
  // Six backspaces clear the six Cyrillic letters: one removes a letter, not one of its two bytes.
  for (int i = 0; i < 6; ++i) key(0, true);
  EXPECT_EQ(message(), "введите имя");
  type("scalp-1");
  EXPECT_EQ(message(), std::nullopt);
  // Set while the form is already open. The file gets 6, so the panel is read when OK is pressed,
  // not when the form opens.
  set_row_padding(6);
  press("ОК");
  EXPECT_FALSE(tabs().templates.form);
  // The new template is selected at once, which is what makes the buttons acting on a selection
  // available.
  EXPECT_EQ(tabs().templates.selected, "scalp-1");
  ASSERT_TRUE(stdfs::exists(dir() / "scalp-1.toml"));
  auto meta = korvid::ui::model::template_read_meta(TemplateKind::Dom, "scalp-1");
  ASSERT_TRUE(meta);
  EXPECT_FALSE(meta->is_factory);
  EXPECT_EQ(korvid::ui::model::template_load_dom("scalp-1")->dom.row_padding, 6u);

  // Load the factory one, then the saved one back.
  press("_default  (заводской)  \u2605");
  press("Загрузить");
  EXPECT_EQ(row_padding(), korvid::ui::model::factory_dom_panel_settings().dom.row_padding);
  press("scalp-1");
  press("Загрузить");
  EXPECT_EQ(row_padding(), 6u);
  // Save overwrites the selected template with the panel's present values, without opening the
  // form.
  set_row_padding(9);
  press("Сохранить");
  EXPECT_EQ(korvid::ui::model::template_load_dom("scalp-1")->dom.row_padding, 9u);
  press("Сброс");
  // scalp-1 is still selected here, yet Reset gives the factory values and does not load the
  // selection.
  EXPECT_EQ(row_padding(), korvid::ui::model::factory_dom_panel_settings().dom.row_padding);

  press("По умолчанию");
  // The mark moves: setting it on one template has to clear it on the previous default.
  EXPECT_TRUE(korvid::ui::model::template_read_meta(TemplateKind::Dom, "scalp-1")->is_default);
  EXPECT_FALSE(korvid::ui::model::template_read_meta(TemplateKind::Dom, "_default")->is_default);

  // Renaming to the unchanged name passes the check, but the file exists.
  press("Переименовать");
  // The form opens on the current name with typing at its end, so one backspace and "2" turn
  // scalp-1 into scalp-2.
  EXPECT_EQ(tabs().templates.form->field.text, "scalp-1");
  key(0, false, false, true);
  EXPECT_EQ(message(), "имя занято");
  key(0, true);
  type("2");
  key(0, false, false, true);
  EXPECT_FALSE(tabs().templates.form);
  // The selection follows the file to its new name, so Delete below acts on scalp-2.
  EXPECT_EQ(tabs().templates.selected, "scalp-2");
  EXPECT_FALSE(stdfs::exists(dir() / "scalp-1.toml"));
  press("Удалить");
  EXPECT_FALSE(stdfs::exists(dir() / "scalp-2.toml"));
  // Delete works on the first press and leaves nothing selected, as the name no longer has a file.
  EXPECT_FALSE(tabs().templates.selected);
}

TEST_F(TemplatesTab, FactoryTemplateButtonsAndTheFormsClicks) {
  press("_default  (заводской)  \u2605");
  // The factory template can be loaded but not overwritten, deleted, renamed or marked from here.
  for (const char* off : {"Сохранить", "Удалить", "Переименовать", "По умолчанию"}) EXPECT_FALSE(find(off)) << off;
  EXPECT_TRUE(find("Загрузить"));
  press("Добавить");
  // Computed from the same content rectangle as the window's own, so the points five units either
  // side of the box's left edge fall inside and outside it.
  const ps::TemplateFormLayout f = ps::templates_form_layout(ps::settings_window_layout(kWindow).content);
  // Inside the box: nothing; outside it: the form closes unsubmitted.
  ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, f.box.x + 5, f.box.y + 100, 13, width));
  EXPECT_TRUE(tabs().templates.form);
  // The press counts as handled although all it does is close the form; it does not fall through
  // to what lies beneath.
  ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, f.box.x - 5, f.box.y + 100, 13, width));
  EXPECT_FALSE(tabs().templates.form);
  press("Добавить");
  press("Закрыть форму");
  EXPECT_FALSE(tabs().templates.form);
}

TEST_F(TemplatesTab, FailuresAreShownUntilTheNextPress) {
  press("_default  (заводской)  \u2605");
  {
    auto ws = ui.handles.workspace->write();
    // Removes the panel while its settings window stays open. The enclosing braces end the write
    // access before the press below reads the workspace.
    ws->windows.front().panels.clear();
  }
  press("Загрузить");
  // A failure of a list button is kept on the tab itself; one met while submitting the form goes
  // into the form's message, as at the end of this test.
  EXPECT_EQ(tabs().templates.failure, "панель-источник удалена");
  press("_default  (заводской)  \u2605");
  // Selecting a row is enough to clear the failure.
  EXPECT_FALSE(tabs().templates.failure);
  press("Добавить");
  type("gone");
  press("ОК");
  // "gone" is a valid free name, so the message comes from the attempt to save, and the form stays
  // open to show it.
  EXPECT_EQ(message(), "панель-источник удалена");
}

TEST_F(TemplatesTab, SetDefaultFailingMidwayKeepsTheNewDefault) {
  korvid::testing::LogCapture log;
  ASSERT_TRUE(korvid::ui::model::template_save_dom("a", false, false, korvid::ui::model::factory_dom_panel_settings()));
  ASSERT_TRUE(korvid::ui::model::template_save_dom("b", false, false, korvid::ui::model::factory_dom_panel_settings()));
  // With "a" as the default, marking "b" takes two writes: one to mark "b", one to clear "a".
  ASSERT_TRUE(korvid::ui::model::template_set_default(TemplateKind::Dom, "a"));
  // "a" can no longer be rewritten: its temporary file's name is taken by a directory.
  stdfs::create_directory(dir() / "a.tmp");
  press("b");
  press("По умолчанию");
  ASSERT_TRUE(tabs().templates.failure);
  // Only the beginning is compared, since the rest is the error's own text.
  EXPECT_EQ(tabs().templates.failure->rfind("не удалось пометить шаблон: ", 0), 0u) << *tabs().templates.failure;
  EXPECT_TRUE(log.contains("do_set_default 'b'"));
  // "b" keeps its mark although "a" could not be rewritten. Clearing "a" first and stopping at the
  // error would have left "b" unmarked.
  EXPECT_TRUE(korvid::ui::model::template_read_meta(TemplateKind::Dom, "b")->is_default);
}

TEST_F(TemplatesTab, CachedListingFollowsTheDirectory) {
  // A cache local to this test, so its recheck time can be changed without touching the tab's
  // listing.
  ps::TemplatesListCache cache;
  cache.recheck = {};  // every listing looks at the directory
  auto names = [&] {
    std::vector<std::string> out;
    // Held in a variable because the loop walks through *list: a temporary list would be gone
    // before the first pass.
    const ps::TemplateList list = ps::list_panel_templates(TemplateKind::Dom, &cache);
    for (const auto& e : *list) out.push_back(e.slug);
    return out;
  };
  EXPECT_EQ(names(), std::vector<std::string>{"_default"});
  ASSERT_TRUE(korvid::ui::model::template_save_dom("x", false, false, korvid::ui::model::factory_dom_panel_settings()));
  EXPECT_EQ(names(), (std::vector<std::string>{"_default", "x"}));
  ASSERT_TRUE(korvid::ui::model::template_set_default(TemplateKind::Dom, "x"));
  // Moving the default changes no name, so the entries are compared whole with an uncached
  // listing; names() alone would miss a stale mark.
  EXPECT_EQ(*ps::list_panel_templates(TemplateKind::Dom, &cache), *ps::list_panel_templates(TemplateKind::Dom));
  stdfs::remove(dir() / "_default.toml");  // written again, as an uncached listing would
  EXPECT_EQ(names(), (std::vector<std::string>{"_default", "x"}));
  EXPECT_TRUE(stdfs::exists(dir() / "_default.toml"));
  // Within the recheck time the list is kept; a change shows once it has passed.
  cache.recheck = std::chrono::hours(1);
  (void)names();
  ASSERT_TRUE(korvid::ui::model::template_save_dom("y", false, false, korvid::ui::model::factory_dom_panel_settings()));
  EXPECT_EQ(names(), (std::vector<std::string>{"_default", "x"}));
  // Forgetting the time of the last check acts like the hour running out, without the wait.
  cache.checked_at.reset();
  EXPECT_EQ(names(), (std::vector<std::string>{"_default", "x", "y"}));
}

TEST_F(TemplatesTab, ListingFailureWarnsOncePerError) {
  korvid::testing::LogCapture log;
  stdfs::remove_all(dir());
  // The directory may not exist yet in a fresh configuration, but its parent must, or the file
  // below could not be created.
  stdfs::create_directories(dir().parent_path());
  {
    // A plain file in the directory's place makes the listing fail. The inner scope closes it, so
    // it is on disk before the first listing.
    std::ofstream f(dir());
    f << "not a directory";
  }
  ps::TemplatesListCache cache;
  // A failed listing still returns a list, an empty one, so callers can dereference it without a
  // check.
  EXPECT_TRUE(ps::list_panel_templates(TemplateKind::Dom, &cache)->empty());
  EXPECT_TRUE(ps::list_panel_templates(TemplateKind::Dom, &cache)->empty());
  // Both calls met the same error through the same cache, and only the first wrote to the log. It
  // is counted before the tab does a listing of its own.
  EXPECT_EQ(log.count("templates::list_templates failed"), 1u);
  // The tab then shows an empty list, and Add still opens the form.
  EXPECT_FALSE(find("_default"));
  press("Добавить");
  EXPECT_TRUE(tabs().templates.form);
}

TEST_F(TemplatesTab, WheelScrollsTheListToItsLastRow) {
  // Two digits keep the order of names equal to that of numbers, so t39 is the last of 41 rows,
  // the factory template included.
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(korvid::ui::model::template_save_dom(fmt::format("t{:02}", i), false, false,
                                              korvid::ui::model::factory_dom_panel_settings()));
  const auto L = ps::settings_window_layout(kWindow);
  const auto lay = korvid::ui::kit::templates_tab_layout(L.content);
  // Rows scrolled out of view give no items.
  EXPECT_FALSE(find("t39"));
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(ps::wheel(ui, room, kSettingsPanel, kWindow, -1, lay.list.x + 20, lay.list.y + 20));
  // Ten notches reach the end, and any to spare do not push the last row out of view.
  EXPECT_TRUE(find("t39"));
  // Outside the list the wheel is not the tab's.
  EXPECT_FALSE(ps::wheel(ui, room, kSettingsPanel, kWindow, -1, lay.list.x + 20, lay.first_rect.y + 5));
}

}  // namespace

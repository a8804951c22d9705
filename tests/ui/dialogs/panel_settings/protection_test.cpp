// The trading panel's protection templates in its settings window, pressed as the App presses
// them: each template keeps its own percentages, a template switch marks only the switch, a
// revert puts back the value of the same template, and the steps unit is capped at 500.
#include "korvid/ui/dialogs/panel_settings/window.h"

#include <gtest/gtest.h>

#include "korvid/ui/dialogs/panel_settings/model.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/effective_settings.h"
#include "fake_ui.h"
#include "support/printers.h"

namespace ps = korvid::ui::dialogs::panel_settings;
namespace st = korvid::settings;
namespace model = korvid::ui::model;
using korvid::ui::render::Rect;
using model::PanelKind;

namespace {

// The first is the settings window's key in room.windows, the second the id of the trading panel
// whose settings it edits.
constexpr uint64_t kSettingsPanel = 91, kTrade = 7;
const Rect kWindow{0, 0, 560, 900};

// Counts bytes, not letters, at half the size each: ten Latin letters at 13 give 65, ten Cyrillic
// ones 130, since UTF-8 spends two bytes on them.
float width(std::string_view t, float size) { return static_cast<float>(t.size()) * size * 0.5f; }

// Drives the window only through its click items and keys, then checks what reached the workspace.
// room is bound to ui, so ui has to be declared first. A test calls open() before anything else,
// because snapshot() needs the panel to exist.
struct Protection : ::testing::Test {
  korvid::test::FakeSettingsUi ui;
  ps::Room room = ui.bound_room();

  // Gives the panel settings of its own with these templates. Both handles are filled before the
  // window is made, since the snapshot handed to it reads them.
  void open(std::vector<st::ProtectionTemplate> templates) {
    model::Workspace ws;
    model::WindowState w;
    auto p = model::PanelState::make(kTrade, PanelKind::Trading, "BTCUSDT");
    st::TradingPanelSettings own;
    own.protection.templates = std::move(templates);
    p.trading_settings = own;
    (void)model::panel_map_insert(w.panels, w.panel_id_hint, std::move(p));
    ws.add_window("main", std::move(w));
    ui.handles.settings = korvid::make_shared_value<st::Settings>(st::Settings{});
    ui.handles.workspace = korvid::make_shared_value<model::Workspace>(std::move(ws));
    room.windows[kSettingsPanel] = ps::settings_window_new(PanelKind::Trading, kTrade, snapshot());
  }
  // Built anew from the workspace on each call, so after a press it shows what the press stored.
  // It dereferences the panel unchecked.
  std::optional<ps::SettingsDraft> snapshot() {
    auto ws = ui.handles.workspace->read();
    auto s = ui.handles.settings->read();
    return ps::panel_settings_snapshot(*model::workspace_panel(*ws, kTrade), *s, std::nullopt);
  }
  st::ProtectionConfig stored() { return std::get<st::TradingPanelSettings>(*snapshot()).protection; }
  ps::SettingsWindowState& state() { return room.windows[kSettingsPanel]; }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& c : ps::settings_window_click_items(state(), kWindow, snapshot())) out.push_back(c.label);
    return out;
  }
  bool has(const std::string& label) {
    const auto l = labels();
    return std::find(l.begin(), l.end(), label) != l.end();
  }
  // Presses the centre of the first item with exactly this label, so the window's own hit test
  // takes part. The ASSERT leaves this helper only; the calling test runs on.
  void press(const std::string& label) {
    for (const auto& c : ps::settings_window_click_items(state(), kWindow, snapshot()))
      if (c.label == label) {
        ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, c.rect.x + c.rect.w / 2, c.rect.y + c.rect.h / 2, 13,
                              width));
        return;
      }
    ADD_FAILURE() << "no item " << label;
  }
  // The template's name is looked up after the first press has opened the choice, because the
  // items are rebuilt from the current state each time.
  void choose_template(const std::string& name) {
    press("Шаблон защиты");
    press(name);
  }
};

// One label for each percentage of a template. A revert is offered when its label is among the
// click items.
const char* const kPercentRevert[] = {"Стоп-лосс, %: вернуть", "Тейк-профит, %: вернуть", "Безубыток, %: вернуть",
                                      "Трейлинг, %: вернуть"};

TEST_F(Protection, ATemplateSwitchMarksOnlyTheSwitchAndRevertKeepsEachTemplatesValues) {
  open(st::default_protection_templates());  // "Сбалансированный" 2/4/1/0, "Трейлинг" 2/0/1/1.5
  choose_template("Трейлинг");
  EXPECT_EQ(stored().active, 1u);
  EXPECT_TRUE(has("Шаблон защиты: вернуть"));
  // Comparing the active template with the one active before would light two of these: take-profit
  // 0 against 4 and trailing 1.5 against 0.
  for (const char* r : kPercentRevert) EXPECT_FALSE(has(r)) << r << " lit by the switch alone";

  // An edit of the second template marks it; its revert puts back its own 1.5, not the
  // first template's 0.
  press("Трейлинг, % +");
  // One step is 0.1, so 1.5 becomes 1.6.
  EXPECT_DOUBLE_EQ(stored().templates[1].spec.trailing_pct, 1.6);
  ASSERT_TRUE(has("Трейлинг, %: вернуть"));
  press("Трейлинг, %: вернуть");
  EXPECT_DOUBLE_EQ(stored().templates[1].spec.trailing_pct, 1.5);
  EXPECT_DOUBLE_EQ(stored().templates[0].spec.trailing_pct, 0.0);
  EXPECT_FALSE(has("Трейлинг, %: вернуть"));

  // Back on the first template nothing of it is marked; the switch back clears the switch's mark.
  choose_template("Сбалансированный");
  EXPECT_FALSE(has("Шаблон защиты: вернуть"));
  for (const char* r : kPercentRevert) EXPECT_FALSE(has(r)) << r;
  // Compares the templates whole, so the edit and its revert must have left no trace in either
  // one.
  EXPECT_EQ(stored().templates, st::default_protection_templates());
}

TEST_F(Protection, TheUnitsCapAndSuffix) {
  auto templates = st::default_protection_templates();
  // The values sit at the edges: 499.95 is less than one step below the cap of 500, and the
  // break-even of 60 is already above its own cap of 50.
  templates[0].spec = st::ProtectionSpec{st::ProtectionUnit::Steps, 100, 499.95, 60, 0, 0};
  open(templates);
  using S = st::SettingId;
  const auto d = *snapshot();
  EXPECT_EQ(ps::stepper_value(d, S::TradingSlPct).suffix, " шаг.");
  EXPECT_EQ(ps::stepper_value(d, S::TradingSlPct).value, 10000) << "100 steps at two digits";
  // The number shown is value divided by scale: 10000 / 100 = 100.
  EXPECT_EQ(ps::stepper_value(d, S::TradingSlPct).scale, 100);
  press("Стоп-лосс, % +");
  EXPECT_DOUBLE_EQ(stored().templates[0].spec.sl_pct, 100.1) << "steps run to 500, not 50";
  press("Тейк-профит, % +");
  press("Тейк-профит, % +");
  // The first press would reach 500.05 and is held at 500; the second has nowhere to go.
  EXPECT_DOUBLE_EQ(stored().templates[0].spec.tp_pct, 500);
  press("Безубыток, % \u2212");
  // The stored 60 is first brought down to 50 and then stepped, giving 49.9. Capping only after
  // the step would give 50.
  EXPECT_DOUBLE_EQ(stored().templates[0].spec.breakeven_pct, 49.9) << "break-even stays within 50 in steps too";
  // This call pulls 700 down to the cap, unlike text entered in a row, which is refused when over
  // it.
  EXPECT_EQ(ps::setting_edit_from_typed(*snapshot(), S::TradingSlPct, 700)->number, 500);

  // In percent the cap is 50 and the suffix " %".
  choose_template("Трейлинг");
  // Only the first template was put in steps, so the switch changes the unit, and the suffix and
  // cap follow the active template.
  EXPECT_EQ(ps::stepper_value(*snapshot(), S::TradingSlPct).suffix, " %");
  EXPECT_EQ(ps::setting_edit_from_typed(*snapshot(), S::TradingSlPct, 700)->number, 50);
}

// Percentages typed into the protection rows keep their hundredths: the entry shows and the
// template stores what was typed; a step moves on from it; more digits or more than the cap
// are refused with the reason, the stored value untouched.
TEST_F(Protection, TypedPercentagesAreStoredAsTyped) {
  open(st::default_protection_templates());
  // Opens the row's entry, sends the text and presses Enter. The first character replaces the text
  // the entry opened with, or "0.15" typed over a stored 4 would not come out as 0.15. Characters
  // go one byte at a time, so the text must be ASCII.
  auto type_into = [&](const std::string& row, std::string_view text) {
    press(row);
    ASSERT_TRUE(state().entry) << row;
    for (char c : text) ps::key(ui, room, kSettingsPanel, {static_cast<uint32_t>(c)});
    ps::key(ui, room, kSettingsPanel, {0, false, false, true});
  };
  // A comma is accepted as the decimal separator: "0,05" is stored as 0.05.
  for (auto [row, text] : {std::pair{"Тейк-профит, %", "0.15"}, {"Безубыток, %", "0,05"}, {"Трейлинг, %", "0.05"}}) {
    type_into(row, text);
    EXPECT_FALSE(state().refusal) << text;
  }
  const st::ProtectionSpec spec = stored().templates[0].spec;  // a copy: stored() is a temporary
  // Compared exactly, not nearly: the stored double must be the one the typed decimal itself
  // gives.
  EXPECT_EQ(spec.tp_pct, 0.15);
  EXPECT_EQ(spec.breakeven_pct, 0.05);
  EXPECT_EQ(spec.trailing_pct, 0.05);
  press("Тейк-профит, %");
  ASSERT_TRUE(state().entry);
  EXPECT_EQ(state().entry->text, "0.15") << "the entry opens on the stored value";
  // Escape leaves the entry with 0.15 still stored, so the next step gives 0.25.
  ps::key(ui, room, kSettingsPanel, {0, false, true, false});
  press("Тейк-профит, % +");
  EXPECT_DOUBLE_EQ(stored().templates[0].spec.tp_pct, 0.25);
  // Each text breaks a single rule: 0.155 is in range but has three decimals, while 70 and -1 have
  // none but lie outside 0 to 50.
  struct Refused {
    const char* text;
    const char* why;
  } const refused[] = {{"0.155", "Тейк-профит, %: не больше 2 знаков после точки"},
                       {"70", "Тейк-профит, %: допустимо от 0 до 50"},
                       {"-1", "Тейк-профит, %: допустимо от 0 до 50"}};
  for (const Refused& r : refused) {
    type_into("Тейк-профит, %", r.text);
    ASSERT_TRUE(state().refusal) << r.text;
    EXPECT_EQ(state().refusal->reason, r.why) << r.text;
    EXPECT_DOUBLE_EQ(stored().templates[0].spec.tp_pct, 0.25) << r.text;
  }
}

TEST_F(Protection, ChangesWithinOneBillionthAreNoChange) {
  open(st::default_protection_templates());
  using S = st::SettingId;
  struct Case {
    double draft;
    bool changed;
  };
  // The stop-loss in the reference is 2. A difference of 0.0000000005 is within the tolerance on
  // either side, 0.00001 is far beyond it.
  for (const Case c : {Case{2.0000000005, false}, Case{2.00001, true}, Case{1.9999999995, false}}) {
    SCOPED_TRACE(c.draft);
    auto d = *snapshot();
    // Edits a local copy of the draft, so nothing is stored and each case starts from 2 again.
    std::get<st::TradingPanelSettings>(d).protection.templates[0].spec.sl_pct = c.draft;
    const auto changed = ps::changed_settings(d, state().reference);
    const bool marked = std::find(changed.begin(), changed.end(), static_cast<uint8_t>(S::TradingSlPct)) != changed.end();
    EXPECT_EQ(marked, c.changed);
  }
}

}  // namespace

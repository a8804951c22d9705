// A UiContext for the settings window's tests: the shared stores, and a record of the dialogs
// and pickers the window asked for.
#pragma once

#include <cstdlib>
#include <utility>
#include <vector>

#include "korvid/settings/bubble_dom.h"
#include "korvid/ui/panels/chart/chart_menus.h"
#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/keyboard_owner.h"
#include "korvid/ui/panels/bubble/views.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/panels/dom/views.h"
#include "korvid/ui/panels/heatmap/views.h"
#include "korvid/ui/panels/tape/views.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::test {

using korvid::ui::model::PanelKind;
using korvid::ui::render::Rect;
namespace kit = korvid::ui::kit;

// What one call of open_color_picker was given, kept so that a test can check the target and the
// starting colour.
struct PickerCall {
  std::optional<uint64_t> panel;
  kit::ColorTarget target;
  uint32_t initial = 0;
};

// One object plays the context, the dialog windows and the window lookup, and hands itself out for
// the last two. Members that must return a reference the fake has no object for abort, so a test
// that reaches one stops at once instead of running on made-up data.
class FakeSettingsUi final : public kit::UiContext, public kit::DialogWindows, public kit::WindowLookup {
 public:
  kit::UiHandles handles;
  // Filled by the close hook of bound_room; close_panel below does nothing and leaves no trace
  // here.
  std::vector<std::pair<PanelKind, uint64_t>> closed;
  std::vector<uint8_t> picker_slots;
  // Counts redraws of one window and of all windows together, so a test can tell that something
  // was redrawn but not which.
  int redraws = 0;

  kit::UiHandles& shared_handles() override { return handles; }
  korvid::ui::dock::DockState& dock_views() override { std::abort(); }
  const korvid::Clock& time_source() const override { std::abort(); }
  uint32_t held_modifiers() const override { return 0; }
  korvid::ui::input::Clipboard& text_clipboard() override { std::abort(); }
  kit::KeyboardOwners& keyboard_owners() override { return keyboard_; }
  const std::filesystem::path& config_directory() const override { std::abort(); }
  void redraw(uint64_t) override { ++redraws; }
  void redraw_all() override { ++redraws; }
  korvid::Status save_settings() override { return {}; }
  std::vector<std::pair<PanelKind, uint64_t>> opened;
  // Records the request and reports success, though no window comes into being: the find functions
  // below still return nothing.
  bool open_dialog(PanelKind kind, uint64_t target) override {
    opened.emplace_back(kind, target);
    return true;
  }
  void resubscribe() override {}
  std::optional<Rect> panel_rect_in(const korvid::ui::render::OsWindow&, uint64_t, uint64_t) override {
    return std::nullopt;
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> notices;  // title and lines, oldest first
  // Keeps the title and lines and drops the last argument, so tests cannot see which window the
  // notice was meant for.
  void show_notice(std::string title, std::vector<std::string> lines, uint64_t) override {
    notices.emplace_back(std::move(title), std::move(lines));
  }
  std::vector<PickerCall> pickers;
  // Records calls made on the context itself. Those made through the room's hook go to
  // picker_slots and picker_targets instead, so a test must look at the list for the path it uses.
  bool open_color_picker(std::optional<uint64_t> panel, kit::ColorTarget t, uint32_t initial) override {
    pickers.push_back({panel, t, initial});
    return true;
  }
  std::vector<kit::ColorTarget> picker_targets;
  // A settings room whose hooks record into this fake: the closes and the pickers asked for.
  ui::dialogs::panel_settings::Room bound_room() {
    // The hooks for closing and for the picker capture this fake, so the room must not be used
    // after the fake is gone.
    ui::dialogs::panel_settings::Room room;
    room.hooks.close = [this](uint64_t id) {
      closed.emplace_back(PanelKind::PanelSettings, id);
      // Tells the caller that the close succeeded, so the code after a successful close runs.
      return true;
    };
    room.hooks.open_picker_for_setting = [this](uint64_t, kit::ColorTarget t) {
      // Both lists grow together, so entry i of each belongs to the same request; this one holds
      // just the target's detail.
      picker_slots.push_back(t.detail);
      picker_targets.push_back(t);
      // Answers that no picker opened, unlike open_color_picker above, although the request has
      // been recorded.
      return false;
    };
    // Ignores the panel and the settings passed in and gives default bubble settings each time.
    room.hooks.bubble_settings_of = [](const ui::model::PanelState&, const settings::Settings&) {
      return settings::BubbleDomPanelSettings{};
    };
    // An empty body rather than an unset hook, so that calling it does nothing.
    room.hooks.opened = [](uint64_t) {};
    return room;
  }
  // Public, so a test can change the metrics before the window reads them.
  korvid::ui::render::UiMetrics metrics{};
  const korvid::ui::render::UiMetrics& theme_metrics() const override { return metrics; }
  void theme_changed() override {}
  bool left_button_held() const override { return false; }
  // The rest of the contract: the settings window reaches none of it.
  const kit::WindowLookup& window_lookup() const override { return *this; }
  // These lookups find no window, so code that asks for one takes its path for a missing window.
  std::optional<uint64_t> workspace_window_of(uint64_t) const override { return std::nullopt; }
  std::optional<uint64_t> os_window_of(uint64_t) const override { return std::nullopt; }
  const korvid::ui::render::OsWindow* os_window(uint64_t) const override { return nullptr; }
  uint64_t tick_unix_seconds() const override { return 0; }
  korvid::Status save_workspace() override { return {}; }
  void close_panel(uint64_t, uint64_t) override {}
  kit::DialogWindows& dialog_windows() override { return *this; }
  std::optional<uint64_t> dialog_window_add(std::string, PanelKind, spdlog::logger&, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::pair<uint64_t, uint64_t>> dialog_window_find(PanelKind, spdlog::logger&, std::string_view) override {
    return std::nullopt;
  }
  std::optional<uint64_t> dialog_panel_in_window(uint64_t, PanelKind) override { return std::nullopt; }
  bool dialog_window_close(uint64_t, uint64_t, spdlog::logger&, std::string_view, std::string_view) override {
    return false;
  }
  void dialog_window_raise(uint64_t) override {}
  void dialog_window_rename(uint64_t, const std::string&) override {}
  bool escape_guarded() const override { return false; }
  void escape_guard_arm() override {}
  bool dialog_double_click() override { return false; }
  void prune_dialogs() override {}
  bool spawn_key_check(uint64_t, const korvid::settings::ConnectionSettings&) override { return false; }
  void add_market_panel(PanelKind, std::string, std::optional<korvid::settings::AccountRef>) override {}
  korvid::ui::history::HistoryPumpState& history_state() override { std::abort(); }
  korvid::ui::render::TextContext* text_layer() override { return nullptr; }
  void open_row_menu(const korvid::ui::render::OsWindow&, uint64_t, uint64_t, float, float, std::vector<kit::RowMenuItem>,
                     std::function<void(kit::UiContext&, size_t)>) override {}
  // Needs no font: each byte is half the size wide, so four Latin letters at size 12 measure 24.
  // It counts bytes, not letters, so in UTF-8 the four letters of "Цена" are 8 bytes and measure
  // 48.
  float text_width(std::string_view text, float size) override { return static_cast<float>(text.size()) * size / 2; }

 private:
  // Handed out by reference, so keyboard ownership taken in one call is still there in the next,
  // for as long as the fake lives.
  kit::KeyboardOwners keyboard_;
};

}  // namespace korvid::test

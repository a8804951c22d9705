// A UiContext for the settings window's tests: the shared stores, and a record of the dialogs
// and pickers the window asked for.
#pragma once

#include <cstdlib>
#include <utility>
#include <vector>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::test {

using korvid::ui::model::PanelKind;
using korvid::ui::render::Rect;
namespace kit = korvid::ui::kit;

struct PickerCall {
  std::optional<uint64_t> panel;
  kit::ColorTarget target;
  uint32_t initial = 0;
};

class FakeSettingsUi final : public kit::UiContext {
 public:
  kit::UiHandles handles;
  std::vector<std::pair<PanelKind, uint64_t>> closed;
  std::vector<uint8_t> picker_slots;
  int redraws = 0;

  kit::UiHandles& shared_handles() override { return handles; }
  korvid::ui::dock::DockState& dock_views() override { std::abort(); }
  const korvid::Clock& time_source() const override { std::abort(); }
  uint32_t held_modifiers() const override { return 0; }
  korvid::ui::input::Clipboard& text_clipboard() override { std::abort(); }
  const std::filesystem::path& config_directory() const override { std::abort(); }
  void redraw(uint64_t) override { ++redraws; }
  void redraw_all() override { ++redraws; }
  korvid::Status save_settings() override { return {}; }
  std::vector<std::pair<PanelKind, uint64_t>> opened;
  bool open_dialog(PanelKind kind, uint64_t target) override {
    opened.emplace_back(kind, target);
    return true;
  }
  bool close_dialog(PanelKind kind, uint64_t id) override {
    closed.emplace_back(kind, id);
    return true;
  }
  void resubscribe() override {}
  std::optional<Rect> panel_rect_in(const korvid::ui::render::OsWindow&, uint64_t, uint64_t) override {
    return std::nullopt;
  }
  void show_notice(std::string, std::vector<std::string>, uint64_t) override {}
  std::vector<PickerCall> pickers;
  bool open_color_picker(std::optional<uint64_t> panel, kit::ColorTarget t, uint32_t initial) override {
    pickers.push_back({panel, t, initial});
    return true;
  }
  std::vector<kit::ColorTarget> picker_targets;
  bool open_color_picker_for_setting(uint64_t, kit::ColorTarget t) override {
    picker_slots.push_back(t.detail);
    picker_targets.push_back(t);
    return false;
  }
  void notes_edited(uint64_t) override {}
};

}  // namespace korvid::test

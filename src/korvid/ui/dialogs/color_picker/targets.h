// Where each colour the picker edits lives: a colour setting or a column colour of a panel's
// record, or one of the sixteen theme colours. Reading gives what the picker starts from;
// writing stores the picked colour by the slot's own rule (optional colours become set, some
// opaque).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "korvid/settings/bubble_dom.h"
#include "korvid/settings/chart.h"
#include "korvid/settings/dom.h"
#include "korvid/settings/heatmap.h"
#include "korvid/settings/setting_ids.h"
#include "korvid/settings/tape.h"
#include "korvid/settings/theme.h"
#include "korvid/ui/kit/color_target.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::settings {
struct Settings;
}
namespace korvid::ui::model {
struct PanelState;
}

namespace korvid::ui::dialogs::color_picker {

using render::PackedRgba;

// The record of one panel whose colours the picker reads and writes.
using PanelColorRecord =
    std::variant<settings::DomPanelSettings, settings::TapePanelSettings, settings::HeatmapPanelSettings,
                 settings::ChartPanelSettings, settings::BubbleDomPanelSettings>;

// The panel's effective record of its kind; none for other kinds.
std::optional<PanelColorRecord> color_picker_target_settings(const model::PanelState& panel,
                                                             const settings::Settings& s);
std::optional<PackedRgba> color_target_read(const PanelColorRecord& r, const kit::ColorTarget& t);
// True when the record changed and is to be stored as the panel's own.
bool color_target_write(PanelColorRecord& r, const kit::ColorTarget& t, PackedRgba c);
// Stores the record as the panel's own settings of its kind.
void color_record_store(model::PanelState& panel, const PanelColorRecord& r);

// The theme colour a transparent colour setting starts from; none when the slot has none.
std::optional<PackedRgba> color_slot_theme_default(uint8_t slot, const render::UiMetrics& m);

inline constexpr uint8_t kThemeSlots = 16;
// A slot outside 0..15 reads slot 0.
PackedRgba theme_color(const settings::ThemeSettings& t, uint8_t slot);
void set_theme_color(settings::ThemeSettings& t, uint8_t slot, PackedRgba c);

}  // namespace korvid::ui::dialogs::color_picker

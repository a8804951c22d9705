// The global settings dialog's drawing, on the same layout as its hit tests.
#pragma once

#include "korvid/ui/dialogs/global_settings/model.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dialogs::global_settings {

void global_settings_render(const GlobalSettingsState& st, const settings::Settings& s, const Rect& panel, float px,
                            float py, const render::UiMetrics& m, render::DrawList& list, render::DrawList& overlay,
                            render::TextContext& text);

}  // namespace korvid::ui::dialogs::global_settings

// The one bridge from the stored theme to the renderer: the renderer takes plain packed colours
// and sizes and knows no settings record.
#pragma once

#include "korvid/settings/theme.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui {

// The theme's sixteen colours packed, and the four sizes drawing reads; values as stored (the
// renderer bounds the corner radius itself).
render::ThemeValues theme_values(const settings::ThemeSettings& theme);

}  // namespace korvid::ui

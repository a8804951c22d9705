// The panel kinds as the UI names them, without the workspace: their table is
// settings/panel_kinds.h, below the settings records that store them.
#pragma once

#include "korvid/settings/panel_kinds.h"

namespace korvid::ui::model {

using PanelKind = settings::PanelKind;
using settings::PANEL_KIND_COUNT;

}  // namespace korvid::ui::model

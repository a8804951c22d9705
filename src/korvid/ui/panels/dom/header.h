// The column header above the ladder rows and the box of a price note being typed in a row.
#pragma once

#include <string_view>

#include "korvid/settings/dom.h"
#include "korvid/ui/panels/common.h"
#include "korvid/ui/panels/dom/context.h"
#include "korvid/ui/panels/common/ladder_layout.h"

namespace korvid::ui::panels::dom {

std::string_view dom_column_default_title(settings::DomColumnKind kind);

// Header cells at y (the content top + the vertical padding), 18 s high, in the small font.
void dom_header_render(float y, const settings::DomPanelSettings& s, float small_font, const UiMetrics& theme,
                       const common::DomLadderLayout& l, DrawList& list, render::TextContext& text);

// The editor box over the first Note column of row `row`; nothing without one or off screen.
void dom_note_editor_overlay(const common::DomLadderLayout& l, const PriceNoteEditorView& editor, uint64_t row,
                             const settings::DomPanelSettings& s, const UiMetrics& theme, DrawList& list,
                             PanelText text);

}  // namespace korvid::ui::panels::dom

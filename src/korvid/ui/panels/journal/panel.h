// The journal panel in a window: the fills loaded into the room, each panel's view, the body,
// the press on its calendar, filters and export, the CSV export and the accessibility names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/journal/state.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::panels::journal {

using kit::PanelBody;
using kit::PressContext;
using kit::UiContext;

// The panel's view, made at the wall clock's month on first use.
JournalView& journal_view_mut(const UiContext& ui, const JournalStore& j, uint64_t panel_id);

// Loads the directory into the store under `stamp`; whether the fills changed.
bool journal_load(UiContext& ui, JournalStore& j, const std::filesystem::path& dir,
                  const core::trading::JournalStamp& stamp);
void journal_set_status(UiContext& ui, const JournalStore& j, uint64_t panel_id, std::string text);

// Draws the panel over the store (the frame fills the content first).
void journal_panel_body(const PanelBody& body, const UiContext& ui, const JournalStore& j);
// A press on a journal panel's hit area: month, day, filters, export.
bool journal_click(UiContext& ui, JournalStore& j, const std::optional<kit::PointerPanel>& under, float x, float y);
bool journal_click_link(UiContext& ui, JournalStore& j, const PressContext& p);
void journal_export_selection(UiContext& ui, JournalStore& j, uint64_t panel_id);

// The pressable parts and rows the panel shows, named for the accessibility tree.
std::vector<std::pair<std::string, render::Rect>> journal_a11y_items(UiContext& ui, const JournalStore& j,
                                                                      uint64_t panel_id, const render::Rect& content);

}  // namespace korvid::ui::panels::journal

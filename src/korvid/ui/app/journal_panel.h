// The journal panels' share of the application: the fills loaded from the day files (one
// reader for all panels, reloaded when the directory's stamp changes), each panel's view, the
// body, the press link and the CSV export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvid/core/trading/journal_read.h"
#include "korvid/ui/panels/journal/model.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"
#include "korvid/util/result.h"

namespace korvid::ui::app {

struct App;
using kit::PanelBody;
using kit::PressContext;
struct JournalFingerprint;

struct JournalStore {
  core::trading::JournalReader reader;
  std::vector<core::trading::JournalEntry> entries;
  uint64_t files_read = 0, lines_parsed = 0, lines_rejected = 0;
  core::trading::JournalStamp stamp;
  bool loaded = false;
  std::optional<core::trading::JournalStamp> skipped_warned;  // the stamp last warned about
  // Each panel's view; the body rebuilds it while drawing (a cache of what it shows).
  mutable std::unordered_map<uint64_t, panels::journal::JournalView> views;
};

panels::journal::JournalView& journal_view_mut(const App& app, uint64_t panel_id);

// The stamp as the tick poll compares it.
Result<JournalFingerprint> journal_fingerprint_at(const std::filesystem::path& dir);
// Loads the directory into the store; whether the fills changed.
bool journal_load_into_view(App& app, const std::filesystem::path& dir, const JournalFingerprint& stamp);
// Stamp now, then load; the tick poll waits its 0.5 s from here.
bool journal_reload(App& app);
void journal_reload_hook(App& app);
void journal_set_status(App& app, uint64_t panel_id, std::string text);

void journal_panel_body(const PanelBody& body);
// A press on a journal panel's hit area: month, day, filters, export.
bool journal_click(App& app, const render::OsWindow& os, float x, float y, uint64_t os_id);
bool journal_click_link(App& app, const PressContext& p);
void journal_export_selection(App& app, uint64_t panel_id);

// The pressable parts and rows the panel shows, named for the accessibility tree.
std::vector<std::pair<std::string, render::Rect>> journal_a11y_items(const App& app, uint64_t panel_id,
                                                                      const render::Rect& content);

}  // namespace korvid::ui::app

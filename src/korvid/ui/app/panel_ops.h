// Operations that change which panels exist and which one is in front: new market panels, the
// auxiliary panels, the trading module's focus, closing a panel, activating a tab, hiding
// headers, and the bubble DOM's zoom from its header. Each changes the workspace under its
// write lock, releases it, then re-subscribes where the instruments can change and saves.
// Only close_panel closes an OS window; new windows get theirs from the next window sync.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvid/settings/settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/result.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::panels::dom {
struct DomViews;
}
namespace korvid::ui::panels::bubble {
struct BubbleViews;
}
namespace korvid::ui::panels::notes {
struct NotesRoom;
}

namespace korvid::ui::app {

struct App;

// What these operations need of other rooms (notes files, the journal's reload) and the template
// loaders; the App binds the real ones at start, tests replace them (the real loaders read the
// configuration directory).
struct PanelOpsHooks {
  Result<settings::DomPanelSettings> (*load_default_dom)();
  Result<settings::TapePanelSettings> (*load_default_tape)();
  Result<settings::ChartPanelSettings> (*load_default_chart)();
  // None: the panel follows the kind's stored settings.
  Result<settings::BubbleDomPanelSettings> (*load_default_bubble_dom)();
  // The instrument picker in create mode for a kind.
  void (*instrument_picker_open_create)(App&, model::PanelKind);
  // Reloads the trade journal into the journal view.
  void (*journal_reload)(App&);
  // Deletes the notes files of a closed notes panel.
  void (*notes_delete_panel_files)(App&, uint64_t panel_id);
  // Writes a notes panel's state file (its navigator and zoom).
  void (*notes_save_panel_state)(kit::UiContext&, panels::notes::NotesRoom&, uint64_t panel_id);
  // Recentres a panel's ladder; the App binds its ladders' views.
  std::function<void(kit::UiContext&, uint64_t panel_id)> recenter_panel;
};
PanelOpsHooks default_panel_ops_hooks();

using model::panel_kind_log_name;

// Window names of the auxiliary panels: "Часы", "Таймер", "Заметки", "Журнал сделок",
// "Скринер"; empty for the others.
std::string_view aux_window_name(model::PanelKind k);

void new_panel(App& app, model::PanelKind kind, std::string symbol, std::optional<settings::AccountRef> account);
void trading_module_focus(App& app, uint64_t panel_id);
void open_aux_panel(App& app, model::PanelKind kind);
void close_panel(App& app, uint64_t panel_id, uint64_t os_window);
void set_active_panel(App& app, uint64_t panel_id, uint64_t os_window);
void toggle_panel_header(App& app, uint64_t panel_id);
void toggle_window_headers(App& app, uint64_t os_window);
// Puts a ladder back in its centred state: the hover marks, and the DOM's or bubble DOM's own
// scroll, anchor and pending re-centre in their rooms. No redraw of its own.
void recenter_panel(kit::UiContext& ui, panels::dom::DomViews& dom, panels::bubble::BubbleViews& bubble,
                    uint64_t panel_id);

// step -1 zooms out, +1 in: row height within 8..32, both font sizes within 8..14.
void header_menu_bubble_zoom(kit::UiContext& ui, uint64_t panel_id, uint64_t window_id, int32_t step);

// Every App state that names the panel, reset or removed.
void forget_panel_state(App& app, uint64_t panel_id);

}  // namespace korvid::ui::app

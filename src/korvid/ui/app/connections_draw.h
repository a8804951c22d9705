// Drawing of the connection dialogs and the pickers: the one-line text field, the dialog
// footer, texts cut with an ellipsis, the connection form, the connections window, the
// connection-settings window, the instrument picker and the account picker. Each draws from
// the state it is given into the window's draw list and text queues, on the same layouts the
// hit tests use. API keys and secrets are drawn as mask characters only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/adapters/commands.h"
#include "korvid/settings/connections.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/model/connection_form.h"
#include "korvid/ui/model/instrument_picker.h"
#include "korvid/ui/panels/account_picker/picker.h"
#include "korvid/ui/panels/connection_settings/state.h"
#include "korvid/ui/panels/connections/layout.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::app {

using kit::PanelBody;

struct DrawTarget {
  const render::UiMetrics& m;
  float px = -1, py = -1;
  render::DrawList& list;
  render::TextContext& text;
  uint64_t now_ms = 0;  // the caret blinks on it
  // Where popups inside a dialog go (rects here, texts to the overlay run queue); none: the
  // main list and queue.
  render::DrawList* overlay = nullptr;
};

// Binary search over whole characters; the same result as adding them one at a time.
std::string fit_text_with_ellipsis(render::TextContext& text, std::string_view s, float size, float max_width);
void draw_dialog_footer(const panels::DialogLayout& d, render::PackedRgba fill, render::PackedRgba line,
                        render::DrawList& list);
void draw_text_input(const texts::TextField& field, const render::Rect& r, std::string_view placeholder,
                     const DrawTarget& t);

void connection_form_render(const model::ConnectionForm& form, const panels::DialogLayout& d, const DrawTarget& t);
void connections_window_render(const panels::ConnectionsWindowState& s, const settings::ConnectionsSettings& c,
                               const std::map<uint64_t, adapters::ConnectionStatus>& status,
                               const std::vector<uint8_t>& live_sources, const render::Rect& panel,
                               const DrawTarget& t);
void connection_settings_render(const render::Rect& panel, const panels::ConnectionSettingsWindowState& s,
                                const DrawTarget& t);
void account_picker_render(const panels::AccountPickerState& s, const render::Rect& panel, const DrawTarget& t);
void instrument_picker_render(const model::InstrumentPickerState& s, const render::Rect& panel, const DrawTarget& t);

// The dock bodies of the four dialog kinds.
void connections_dialog_body(const PanelBody& body);

}  // namespace korvid::ui::app

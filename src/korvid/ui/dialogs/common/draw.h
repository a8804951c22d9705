// Drawing every dialog room shares: the target a dialog draws into, the one-line text field,
// the dialog footer, texts cut with an ellipsis, chips, headings and texts in bands, and the
// connection form both connection windows show. Each draws from the state it is given into
// the window's draw list and text queues, on the same layouts the hit tests use. API keys and
// secrets are drawn as mask characters only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/model/connection_form.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::dialogs::common {

using render::PackedRgba;
using render::Rect;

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

// A dialog body's target: its window's lists and text layer, the pointer and the clock.
// The body's frame must carry the theme (`ui_metrics`).
DrawTarget body_target(const kit::PanelBody& body);

inline constexpr PackedRgba kWhite = render::packed_rgba(255, 255, 255, 255);

// The channel-wise mean of two colours, and a colour with another alpha.
PackedRgba mean(PackedRgba a, PackedRgba b);
PackedRgba with_alpha(PackedRgba c, uint8_t a);
render::ClipRect clip_of(const Rect& r);
void text_at(const DrawTarget& t, std::string_view s, float x, float y, float size, PackedRgba c);
void text_clipped(const DrawTarget& t, std::string_view s, float x, float y, float size, PackedRgba c, const Rect& clip);
// Vertically centred by its size in a band.
void text_mid(const DrawTarget& t, std::string_view s, float x, const Rect& band, float size, PackedRgba c);
// A popup's text: to the overlay run queue when the target has an overlay list.
void popup_text(const DrawTarget& t, std::string_view s, float x, float y, float size, PackedRgba c, const Rect& clip);
bool inside(const Rect& r, float px, float py);
void line(render::DrawList& l, float x, float y, float w, PackedRgba c);
void chip(const DrawTarget& t, const Rect& r, std::string_view label, bool enabled,
          std::optional<PackedRgba> custom = std::nullopt);
void heading(const DrawTarget& t, const Rect& r, std::string_view title);
// The text a field shows: one mask character per character when masked.
std::string shown_text(const texts::TextField& f);

// Under a QUIK address that reaches beyond this machine: the bridge protocol has no password,
// so only loopback peers and the connection's allowed_peers get in. No window edits that list:
// the warning says where it is kept.
inline constexpr std::string_view kNotLoopbackWarning =
    "адрес вне этого ПК: впустит лишь allowed_peers из connections.toml";
// In a Binance form with empty key fields whose stored pair is gone (keys_lost).
inline constexpr std::string_view kKeysLostText = "сохранённые ключи не читаются — введите их заново";

// Binary search over whole characters; the same result as adding them one at a time.
std::string fit_text_with_ellipsis(render::TextContext& text, std::string_view s, float size, float max_width);
void draw_dialog_footer(const dialogs::common::DialogLayout& d, PackedRgba fill, PackedRgba line,
                        render::DrawList& list);
void draw_text_input(const texts::TextField& field, const Rect& r, std::string_view placeholder, const DrawTarget& t);
void connection_form_render(const model::ConnectionForm& form, const dialogs::common::DialogLayout& d,
                            const DrawTarget& t);

}  // namespace korvid::ui::dialogs::common

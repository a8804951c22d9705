// Geometry every dialog shares: the dialog frame, and the connection form that both the
// connections window and the connection settings window show. Pure functions; no window or
// text layer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/ui/model/connection_form.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dialogs::common {

using render::Rect;

// The footer every dialog shares: a 36 px bar along the panel's bottom, its buttons 24 px high,
// 6 px under the bar's top. Right buttons are placed by their left edge's distance from the
// panel's right edge: the confirm button at 100, the one beside it at 198 (8 px apart).
inline constexpr float kFooterBarH = 36;
inline constexpr float kFooterConfirm = 100;
inline constexpr float kFooterSecondary = 198;
Rect dialog_footer_bar(const Rect& panel);
Rect dialog_footer_button(const Rect& panel, float from_right, float w = 90);
// A footer button `inset` px in from the panel's left edge.
Rect dialog_footer_left_button(const Rect& panel, float inset, float w);

struct DialogLayout {
  Rect panel, header, content, body, footer, confirm;
};
DialogLayout dialog_layout(const Rect& panel);
inline Rect dialog_secondary_button(const DialogLayout& d) { return dialog_footer_button(d.panel, kFooterSecondary); }

inline constexpr std::array<uint32_t, 5> kDepthPresets = {20, 50, 100, 500, 1000};

struct ConnectionFormLayout {
  Rect inner, general_heading, name_row, name_label, name_input, autoconnect_row, autoconnect_label, autoconnect_box,
      kind_heading;
  Rect address_row, address_label, address_input;
  Rect address_note;  // QUIK: under the address, the warning for one that reaches beyond this machine
  Rect key_row, key_label, key_input, secret_row, secret_label, secret_input, dust_row, dust_label, dust_input;
  Rect depth_row, depth_label;
  std::array<Rect, 5> depth_buttons{};
  Rect check_row, check_button;
  Rect balance_row, balance_label, balance_input, reset_button;
  Rect status_line, status_line_2, save_button, cancel_button;
};
ConnectionFormLayout connection_form_layout(const DialogLayout& d, settings::ConnectionKind kind);

// The rows whose click focuses a field, with the field's id, in hit order.
std::vector<std::pair<Rect, uint8_t>> connection_form_fields(const ConnectionFormLayout& l,
                                                             settings::ConnectionKind kind);
inline std::vector<std::pair<Rect, uint8_t>> connection_form_focus_rows(const ConnectionFormLayout& l,
                                                                        settings::ConnectionKind kind) {
  return connection_form_fields(l, kind);
}
// Every field row the kind lays out (the depth row too, which no click focuses), in field order,
// with the field's id: the rows a reader of the form is told about.
std::vector<std::pair<Rect, uint8_t>> dialog_footer_buttons(const DialogLayout& d, settings::ConnectionKind kind);
// The book depth of the preset button under a point of a Binance form.
std::optional<uint32_t> connection_form_depth_at(const ConnectionFormLayout& l, settings::ConnectionKind kind,
                                                 float px, float py);
// The id of the field a point of the form would focus, none off the field rows.
std::optional<uint8_t> connection_form_field_at(const ConnectionFormLayout& l, settings::ConnectionKind kind,
                                                float px, float py);

}  // namespace korvid::ui::dialogs::common

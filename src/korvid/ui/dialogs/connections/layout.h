// Geometry of the connection dialogs: the dialog frame every dialog panel shares, the
// connection form's rectangles, and the hit tests of the connections window. Drawing and hit
// tests compute the same rectangles from the same panel rectangle, so what is hit is what was
// drawn. Pure functions; no window or text layer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/ui/model/connection_form.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dialogs::connections {

using render::Rect;

// ---- The connections window ----

struct ConnectionsList {};
struct ConnectionsKindPicker {};
struct ConnectionsFormMode {
  model::ConnectionForm form;
};
// The connection asked about, by id: the list may change while the question is open.
struct ConnectionsDeleteConfirm {
  uint64_t id = 0;
};
using ConnectionsMode = std::variant<ConnectionsList, ConnectionsKindPicker, ConnectionsFormMode, ConnectionsDeleteConfirm>;

struct ConnectionsWindowState {
  uint64_t panel_id = 0;
  std::optional<uint64_t> selected;
  ConnectionsMode mode;
  std::optional<std::string> status;
  uint64_t first_row = 0;  // the list's first visible row (wheel)
};

enum class ConnectionsHitCode : uint8_t {
  SelectRow = 0,
  AddConnection = 1,
  RequestDelete = 2,
  OpenRowSettings = 3,
  PickKind = 4,
  ConfirmDelete = 5,
  CancelDelete = 6,
  FocusField = 7,
  DepthPreset = 8,
  ToggleAutoconnect = 9,
  ToggleFormFlag = 10,
  CheckKeys = 11,
  ResetDemoBalance = 12,
  SaveForm = 13,
  CancelForm = 14,
  ToggleConnection = 15,
  CloseWindow = 16,
  Nothing = 17,
  Outside = 18,
};
struct ConnectionsHit {
  ConnectionsHitCode code = ConnectionsHitCode::Nothing;
  uint64_t payload = 0;
  friend bool operator==(const ConnectionsHit&, const ConnectionsHit&) = default;
};

// The kind picker's rows: title, description, kind, market.
struct ConnectionKindChoice {
  const char* title;
  const char* description;
  settings::ConnectionKind kind;
  settings::ConnectionMarket market;
};
extern const std::array<ConnectionKindChoice, 4> kConnectionKindChoices;

// List geometry: the list area, its column bounds (nine edges for the eight columns) and the
// rows that fit.
struct ConnectionsListGeometry {
  float x = 0, y = 0, t = 1, hin = 1;
  std::array<float, 9> edges{};
  uint64_t visible_rows = 0;
};
ConnectionsListGeometry connections_list_geometry(const dialogs::common::DialogLayout& d);
inline Rect connections_add_button(const dialogs::common::DialogLayout& d) {
  return dialogs::common::dialog_footer_left_button(d.panel, 8, 110);
}

// The kind picker's row k, where it is drawn and pressed.
Rect connections_kind_row(const dialogs::common::DialogLayout& d, uint64_t k);

ConnectionsHit connections_list_hit(const dialogs::common::DialogLayout& d, float px, float py, uint64_t count,
                                    uint64_t first_row = 0);
ConnectionsHit connections_kind_picker_hit(const dialogs::common::DialogLayout& d, float px, float py);
ConnectionsHit connections_form_hit(const dialogs::common::DialogLayout& d, float px, float py,
                                    settings::ConnectionKind kind);
ConnectionsHit connections_delete_confirm_hit(const dialogs::common::DialogLayout& d, float px, float py);
ConnectionsHit connections_hit(const dialogs::common::DialogLayout& d, float px, float py, const ConnectionsMode& mode,
                               uint64_t count, uint64_t first_row = 0);

}  // namespace korvid::ui::dialogs::connections

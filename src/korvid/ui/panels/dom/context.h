// The render-context values the DOM reads besides its settings and market: the open price-note
// editor and the panel's trading view (its types are the ladder's, ui/panels/common/order_bands.h).
// Until their owners fill them both are absent, and the ladder then shows neither a note editor
// nor order bands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/panels/common/order_bands.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::dom {

struct PriceNoteEditorView {
  uint64_t panel_id = 0;
  double price = 0;
  std::string text;
  size_t caret = 0;                                    // characters
  std::optional<std::pair<size_t, size_t>> selection;  // [from, to) in characters
};

struct DomRenderContext {
  const render::UiMetrics& theme;
  const PriceNoteEditorView* note_editor = nullptr;
  const common::TradingView* trading = nullptr;
  std::optional<uint32_t> selected_order = std::nullopt;
  float pointer_x = -1e9f;
  float pointer_y = -1e9f;
};

}  // namespace korvid::ui::panels::dom

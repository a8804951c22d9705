// The panels' text measures over a window's text layer: the cached sans and monospace widths.
// Ink bounds come from the text layer's ink cache (monospace).
#pragma once

#include "korvid/ui/panels/common.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::panels {

// The measures read `ctx` while they are called; it must outlive them.
TextMeasure text_measure_of(render::TextContext& ctx);

}  // namespace korvid::ui::panels

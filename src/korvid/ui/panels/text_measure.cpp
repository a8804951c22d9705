#include "korvid/ui/panels/text_measure.h"

#include "korvid/ui/render/text/ink.h"

namespace korvid::ui::panels {

TextMeasure text_measure_of(render::TextContext& ctx) {
  TextMeasure m;
  m.sans_width = [&ctx](std::string_view t, float size) { return render::text_width_cached(ctx, t, size); };
  m.mono_width = [&ctx](std::string_view t, float size) { return render::mono_text_width_cached(ctx, t, size); };
  // The panels' texts are monospace; ink from the line top, as the layout places it.
  m.ink = [&ctx](std::string_view t, float size) -> std::optional<InkSpan> {
    const auto b = render::text_ink_bounds_cached(ctx, t, size, 1);
    if (!b) return std::nullopt;
    return InkSpan{b->top, b->bottom};
  };
  return m;
}

}  // namespace korvid::ui::panels

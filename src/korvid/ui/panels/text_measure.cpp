#include "korvid/ui/panels/text_measure.h"

namespace korvid::ui::panels {

TextMeasure text_measure_of(render::TextContext& ctx) {
  TextMeasure m;
  m.sans_width = [&ctx](std::string_view t, float size) { return render::text_width_cached(ctx, t, size); };
  m.mono_width = [&ctx](std::string_view t, float size) { return render::mono_text_width_cached(ctx, t, size); };
  return m;
}

}  // namespace korvid::ui::panels

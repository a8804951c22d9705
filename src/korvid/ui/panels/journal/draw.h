// The journal panel drawn into a window's lists on the layout its press handling hit-tests,
// and its accessibility nodes named after the same rectangles.
#pragma once

#include <string>
#include <vector>

#include "korvid/ui/panels/journal/layout.h"
#include "korvid/ui/panels/journal/model.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::panels::journal {

// "Январь" .. "Декабрь"; 0 the first, above 12 the last.
std::string_view journal_month_name(uint32_t month);
// The five chips' texts: account, symbol, side, result, reset.
std::array<std::string, 5> journal_chip_texts(const JournalView& v);

void draw_journal_panel(const JournalView& v, const Rect& content, const JournalFit& fit, const render::UiMetrics& m,
                        float px, float py, render::DrawList& list, render::TextContext& text);

// The pressable parts as (name, rectangle) for the accessibility tree.
struct JournalNode {
  std::string name;
  Rect rect;
};
std::vector<JournalNode> journal_nodes(const JournalView& v, const JournalLayout& l);

}  // namespace korvid::ui::panels::journal

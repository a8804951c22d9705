// The notes panel drawn into a window's draw list and text queue on the geometry of layout.h:
// the toolbar with the style at the caret, the caption band, and the visible lines of the
// current page with their list marks, highlights, underlines, selection and caret.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/notes/layout.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::panels::notes {

struct NotesPanelFrame {
  const model::Notebook& notebook;
  const NotesBodyGeometry& geometry;
  const PageLayout& layout;  // of the current page at the geometry's width and font
  const input::TextEditState& editor;  // the current page's caret, selection and first line
  bool focused = false;      // keys go to this page
  std::optional<std::string> warning;  // shown in the caption band instead of the caption
  float px = -1, py = -1;
  std::optional<std::string> rename;  // the open page-rename field's text, shown in the caption band
  int64_t now_ms = -1;  // wall clock, Unix ms: the carets blink on it (before 1970: shown)
  bool rename_selected = false;  // the rename field's whole text is selected (Ctrl+A)
};

// The measure of the window's text layer: the family and size of a style.
NotesMeasure notes_text_measure(render::TextContext& text);

// The navigator: the search field, the sort line, the listed pages (title, then date and
// ticker; "Заметок нет" without any) and their scrollbar; the row under (px, py) is lit.
void notes_navigator_render(const model::Notebook& nb, const Rect& nav, const render::UiMetrics& m,
                            render::DrawList& list, render::TextContext& text, float px = -1, float py = -1);

void notes_panel_render(const NotesPanelFrame& f, const render::UiMetrics& m, render::DrawList& list,
                        render::TextContext& text);

}  // namespace korvid::ui::panels::notes

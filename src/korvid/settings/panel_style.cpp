/*
 * Describes the three sizes of PanelStyle to the record kit by key and member pointer; the
 * description is built on the first call, and later calls return that same object.
 */
#include "korvid/settings/panel_style.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

const RecordDesc<PanelStyle>& record_desc(const PanelStyle*) {
  static const RecordDesc<PanelStyle> d("PanelStyle", {
                                                          field("row_height", &PanelStyle::row_height),
                                                          field("font_size_normal", &PanelStyle::font_size_normal),
                                                          field("font_size_small", &PanelStyle::font_size_small),
                                                      });
  return d;
}

}  // namespace korvid::settings

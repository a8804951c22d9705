// The panel kit: what every panel and dialog is built from.
//
// One way to build a panel:
//   1. `*_layout(rect, metrics, state)` returns a record of rectangles. It is pure: drawing,
//      the press handler and the accessibility tree all call it and get the same answer.
//   2. `draw_*(layout, state, pointer, UiMetrics, DrawList&, TextContext&)` only pushes
//      instances and queues text runs; hover is the pointer tested against the layout.
//   3. `*_hit(layout, x, y)` returns a code (or 255 / none), first match in a fixed order.
// Widgets keep no state: the caller owns it and changes it on a hit. Sizes and colours come
// only from UiMetrics; texts only from korvid/texts; widths only from text_width_cached;
// cutting only by truncate_text_to_width; ink centring only by text_ink_bounds_cached.
// tests/ui/render/widgets/panel_kit_example_test.cpp is a small table panel built this way.
// The venue and instrument resolution (venue.h) is its own library, korvid_kit_venue, since
// it needs the market store.
#pragma once

#include "korvid/ui/kit/caches.h"
#include "korvid/ui/kit/color_fields.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/hits.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/kit/layout.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/kit/records.h"
#include "korvid/ui/kit/settings_tab.h"
#include "korvid/ui/kit/status_bar_draw.h"
#include "korvid/ui/kit/text_fit.h"
#include "korvid/ui/kit/widgets.h"

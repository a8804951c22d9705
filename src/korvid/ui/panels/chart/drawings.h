// The chart's drawings: the drawing record (shared with the drawing properties dialog) and
// what the chart room keeps of them.
#pragma once

#include "korvid/ui/panels/common/chart_drawing.h"

// These programs read the windows' accessibility trees in process (the surfaces, the snapshot
// store, the bridges), as a screen reader would: their frames build them.
#include "korvid/ui/a11y/node.h"

namespace {
[[maybe_unused]] const bool kTreesReadInProcess = (korvid::ui::a11y::a11y_set_reader(korvid::ui::a11y::A11yReader::Bus, true), true);
}

// The X key event behind an SDL key, as the screen readers' registry is told of it: SDL reports
// the X event (with its keycode, state and time) just before the key it makes of it.
#pragma once

#include <optional>

#include "korvid/ui/a11y/atspi.h"

union SDL_Event;

namespace korvid::ui::app {

// Whether SDL hands the X events over: only while keys are offered to a screen reader.
void x11_key_events(bool on);
// The key of an X key press or release that SDL handed over; nullopt for any other event.
std::optional<a11y::AtspiKey> x11_key_of(const SDL_Event& ev);

}  // namespace korvid::ui::app

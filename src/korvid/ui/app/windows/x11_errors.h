// Xlib ends the process on any X protocol error unless a handler is set (SDL's own hands it on to
// Xlib's, which ends it too): an error a request earns, such as the software driver's picture put
// to a window resized under it, is logged and the program goes on.
#pragma once

namespace korvid::ui::app {

// Sets the process's X error handler; once SDL's video is up, as SDL sets one when it starts.
void x11_errors_logged();

}  // namespace korvid::ui::app

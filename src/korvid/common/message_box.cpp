#include "korvid/common/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "korvid/util/utf8.h"

namespace korvid::common {

void show_message_box(std::string_view text) {
  // A text that is not UTF-8 is shown empty rather than garbled.
  std::string shown = utf8::is_valid(text) ? std::string(text) : std::string();
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool display = (x11 && *x11) || (wayland && *wayland);
  if (display && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "KORVID", shown.c_str(), nullptr) == 0) {
    return;
  }
  std::fprintf(stderr, "KORVID: %s\n", shown.c_str());
  std::fflush(stderr);
}

}  // namespace korvid::common

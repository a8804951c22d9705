/*
 * Decodes the raw X11 event SDL passes along into a key record: Xlib yields the keysym and a
 * Latin-1 byte, and these decide whether the key carries typed text or just its keysym's name. SDL
 * keeps such events off by default, so the switch must be on first.
 */
#include "korvid/ui/app/routing/x11_keys.h"

#include <SDL.h>
#include <SDL_syswm.h>

// Last: Xlib's macros stay out of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "korvid/util/utf8.h"

namespace korvid::ui::app {

void x11_key_events(bool on) {
  const Uint8 want = on ? SDL_ENABLE : SDL_IGNORE;
  if (SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) != want) SDL_EventState(SDL_SYSWMEVENT, want);
}

namespace {

// What a keysym types: Latin-1's printable range and the Unicode keysyms; none for the rest.
std::optional<char32_t> typed_of(KeySym sym, const char* latin1, int n) {
  // Unicode keysyms carry the code point in their low 24 bits: 0x010020ac gives U+20AC.
  if ((sym & 0xff000000) == 0x01000000) return static_cast<char32_t>(sym & 0x00ffffff);
  if (n == 1) {
    const auto c = static_cast<unsigned char>(latin1[0]);
    // Control bytes are no text: Ctrl+A looks up as 0x01, so the key goes out named "a" with
    // is_text unset.
    if ((c >= 0x20 && c < 0x7f) || c >= 0xa0) return c;
  }
  return std::nullopt;
}

}  // namespace

std::optional<a11y::AtspiKey> x11_key_of(const SDL_Event& ev) {
  if (ev.type != SDL_SYSWMEVENT || !ev.syswm.msg || ev.syswm.msg->subsystem != SDL_SYSWM_X11) return std::nullopt;
  // A copy, since XLookupString takes a non-const event.
  XEvent xe = ev.syswm.msg->msg.x11.event;
  if (xe.type != KeyPress && xe.type != KeyRelease) return std::nullopt;
  char buf[8] = {};
  KeySym sym = NoSymbol;
  const int n = XLookupString(&xe.xkey, buf, sizeof buf, &sym, nullptr);
  a11y::AtspiKey k;
  k.pressed = xe.type == KeyPress;
  k.keysym = static_cast<int32_t>(sym);
  k.keycode = xe.xkey.keycode;
  k.modifiers = xe.xkey.state;
  k.time = static_cast<int32_t>(xe.xkey.time);
  if (auto c = typed_of(sym, buf, n)) {
    utf8::append(k.text, *c);
    k.is_text = true;
  } else if (const char* name = sym != NoSymbol ? XKeysymToString(sym) : nullptr) {
    k.text = name;
  }
  return k;
}

}  // namespace korvid::ui::app

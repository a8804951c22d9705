#include "korvid/ui/input/x11_selection.h"

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>

namespace korvid::ui::input {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the next event of `d` until `deadline`; false when none came.
bool next_event(Display* d, XEvent& ev, Clock::time_point deadline) {
  while (XPending(d) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  }
  XNextEvent(d, &ev);
  return true;
}

// Takes the property off the window (deleting it, which asks an INCR owner for the next part);
// its type and bytes.
Atom take_property(Display* d, Window w, Atom prop, std::string& out) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &items, &after, &data) !=
      Success)
    return None;
  if (data) {
    out.append(reinterpret_cast<const char*>(data), items * static_cast<unsigned long>(format / 8));
    XFree(data);
  }
  return type;
}

}  // namespace

std::optional<std::string> x11_clipboard_text(std::chrono::milliseconds timeout, size_t max_bytes) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::nullopt;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom prop = XInternAtom(d, "KORVID_PASTE", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  std::optional<std::string> result;
  if (XGetSelectionOwner(d, clipboard) != None) {
    XConvertSelection(d, clipboard, utf8, prop, w, CurrentTime);
    XFlush(d);
    std::string text;
    bool parts = false;
    // The deadline moves with every part: a large transfer is slow, a stalled one is not waited for.
    auto deadline = Clock::now() + timeout;
    XEvent ev;
    while (next_event(d, ev, deadline)) {
      if (!parts && ev.type == SelectionNotify) {
        if (ev.xselection.property == None) break;
        std::string first;
        const Atom type = take_property(d, w, prop, first);
        if (type == incr) {
          parts = true;
          deadline = Clock::now() + timeout;
          continue;
        }
        if (type == utf8 || type == XA_STRING) result = std::move(first);
        break;
      }
      if (parts && ev.type == PropertyNotify && ev.xproperty.atom == prop && ev.xproperty.state == PropertyNewValue) {
        const size_t before = text.size();
        (void)take_property(d, w, prop, text);
        if (text.size() == before) {  // the empty last part
          result = std::move(text);
          break;
        }
        if (text.size() > max_bytes) break;
        deadline = Clock::now() + timeout;
      }
    }
    if (result && result->size() > max_bytes) result.reset();
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return result;
}

}  // namespace korvid::ui::input

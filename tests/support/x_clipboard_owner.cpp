// Another program's clipboard, for the journeys: owns the X CLIPBOARD selection with the text of
// a file and serves it as UTF8_STRING, in parts (the INCR transfer) when it is larger than one
// part, as the usual desktop programs do. Prints "ready" once it owns the selection; stops after
// --seconds (default 60) or when another program takes the selection.
//   x_clipboard_owner FILE [--seconds N]
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

constexpr size_t kPart = 64 * 1024;

struct Transfer {
  Window requestor = 0;
  Atom property = 0;
  size_t sent = 0;
  bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x_clipboard_owner FILE [--seconds N]\n");
    return 2;
  }
  int seconds = 60;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x_clipboard_owner: no display\n");
    return 1;
  }
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom targets = XInternAtom(d, "TARGETS", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  XSetSelectionOwner(d, clipboard, w, CurrentTime);
  if (XGetSelectionOwner(d, clipboard) != w) {
    std::fprintf(stderr, "x_clipboard_owner: the selection was not taken\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::map<Window, Transfer> parts;  // INCR transfers in flight, by requestor
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    while (XPending(d) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      (void)poll(&p, 1, static_cast<int>(left.count()));
    }
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == SelectionClear) return 0;
    if (ev.type == SelectionRequest) {
      const XSelectionRequestEvent& r = ev.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = r.requestor;
      reply.selection = r.selection;
      reply.target = r.target;
      reply.time = r.time;
      reply.property = r.property == None ? r.target : r.property;
      if (r.target == targets) {
        const Atom list[] = {targets, utf8};
        XChangeProperty(d, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 2);
      } else if (r.target == utf8 && text.size() <= kPart) {
        XChangeProperty(d, r.requestor, reply.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      } else if (r.target == utf8) {
        // Parts: announce the size, then one part each time the requestor deletes the property.
        const long size = static_cast<long>(text.size());
        XSelectInput(d, r.requestor, PropertyChangeMask);
        XChangeProperty(d, r.requestor, reply.property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        parts[r.requestor] = Transfer{r.requestor, reply.property, 0, false};
      } else {
        reply.property = None;
      }
      XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      XFlush(d);
    } else if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
      auto it = parts.find(ev.xproperty.window);
      if (it == parts.end() || ev.xproperty.atom != it->second.property) continue;
      Transfer& t = it->second;
      const size_t n = std::min(kPart, text.size() - t.sent);
      XChangeProperty(d, t.requestor, t.property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data() + t.sent), static_cast<int>(n));
      t.sent += n;
      if (n == 0) {
        XSelectInput(d, t.requestor, NoEventMask);
        parts.erase(it);
      }
      XFlush(d);
    }
  }
}

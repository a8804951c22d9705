#include "korvid/ui/a11y/atspi_bus.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

// Last: Xlib's macros (None, Bool, Status) stay out of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace korvid::ui::a11y {

namespace {

constexpr int kPollMs = 50;

int socket_of(DBusConnection* c) {
  int fd = -1;
  dbus_connection_get_unix_fd(c, &fd);
  return fd;
}

}  // namespace

void atspi_wait_readable(const AtspiLine& line, DBusConnection* c, int ms) {
  pollfd fds[2] = {{socket_of(c), POLLIN, 0}, {line.wake_fd, POLLIN, 0}};
  if (poll(fds, 2, ms) > 0 && (fds[1].revents & POLLIN)) {
    uint64_t n = 0;
    if (read(line.wake_fd, &n, sizeof n) < 0) {
      // Nothing to take: another turn read it.
    }
  }
}

void atspi_pump(DBusConnection* c) {
  while (dbus_connection_dispatch(c) == DBUS_DISPATCH_DATA_REMAINS) {
  }
}

bool atspi_flush(DBusConnection* c, std::chrono::milliseconds wait) {
  // dbus_connection_flush would wait for a bus that reads nothing for as long as it reads nothing.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (dbus_connection_has_messages_to_send(c)) {
    if (!dbus_connection_read_write(c, 0)) return false;
    if (!dbus_connection_has_messages_to_send(c)) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{socket_of(c), POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left, kPollMs))) < 0) return false;
  }
  return true;
}

DBusMessage* atspi_call(const AtspiLine& line, DBusConnection* c, DBusMessage* m, std::chrono::milliseconds wait,
                        std::string& why) {
  DBusPendingCall* pending = nullptr;
  const bool sent = m && dbus_connection_send_with_reply(c, m, &pending, static_cast<int>(wait.count()));
  if (m) dbus_message_unref(m);
  if (!sent || !pending) {
    why = "the bus took no call";
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!dbus_pending_call_get_completed(pending)) {
    const bool late = std::chrono::steady_clock::now() >= deadline;
    if (line.stopping() || late || !dbus_connection_read_write(c, 0)) {
      why = line.stopping() ? "stopped"
            : late          ? "no answer within " + std::to_string(wait.count()) + " ms"
                            : "the bus closed";
      dbus_pending_call_cancel(pending);
      dbus_pending_call_unref(pending);
      return nullptr;
    }
    atspi_pump(c);
    if (!dbus_pending_call_get_completed(pending)) atspi_wait_readable(line, c, kPollMs);
  }
  DBusMessage* r = dbus_pending_call_steal_reply(pending);
  dbus_pending_call_unref(pending);
  if (r && dbus_message_get_type(r) == DBUS_MESSAGE_TYPE_ERROR) {
    why = dbus_message_get_error_name(r);
    dbus_message_unref(r);
    return nullptr;
  }
  if (!r) why = "no answer";
  return r;
}

DBusConnection* atspi_open_bus(const AtspiLine& line, const std::string& address, std::string& why) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
  if (!c) {
    why = err.message ? err.message : "cannot connect";
    dbus_error_free(&err);
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  DBusMessage* r = atspi_call(
      line, c,
      dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello"),
      kAtspiCallWait, why);
  const char* name = nullptr;
  if (r && dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    dbus_bus_set_unique_name(c, name);
    dbus_message_unref(r);
    return c;
  }
  if (r) {
    why = "a Hello without a name";
    dbus_message_unref(r);
  }
  atspi_close_bus(c);
  return nullptr;
}

void atspi_close_bus(DBusConnection* c) {
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

namespace {

std::string x_root_address() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return {};
  std::string out;
  const Atom atom = XInternAtom(dpy, "AT_SPI_BUS", True);
  if (atom != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 1024, False, XA_STRING, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      if (type == XA_STRING && format == 8) out.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
  }
  XCloseDisplay(dpy);
  return out;
}

// The session bus only where one is named or at its usual place: never one started for us.
std::string session_address() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::path(dir) / "bus";
    if (std::filesystem::is_socket(p, ec)) return "unix:path=" + p.string();
  }
  return {};
}

}  // namespace

std::string atspi_find_address(const AtspiLine& line, std::string& where, std::string& why) {
  // The AT-SPI libraries' variable first, then the root window property's name as a variable.
  for (const char* var : {"AT_SPI_BUS_ADDRESS", "AT_SPI_BUS"}) {
    if (const char* a = std::getenv(var); a && *a) {
      where = var;
      return a;
    }
  }
  if (std::string a = x_root_address(); !a.empty()) {
    where = "the X root window's AT_SPI_BUS";
    return a;
  }
  const std::string session = session_address();
  if (session.empty()) {
    why =
        "no accessibility bus (no AT_SPI_BUS_ADDRESS or AT_SPI_BUS variable, no AT_SPI_BUS on the X root window, "
        "no session bus)";
    return {};
  }
  DBusConnection* c = atspi_open_bus(line, session, why);
  if (!c) {
    why = "the session bus: " + why;
    return {};
  }
  std::string out;
  DBusMessage* r = atspi_call(line, c,
                              dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
                              kAtspiCallWait, why);
  const char* a = nullptr;
  if (r && dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &a, DBUS_TYPE_INVALID) && a) out = a;
  if (r) dbus_message_unref(r);
  atspi_close_bus(c);
  if (out.empty())
    why = "no accessibility bus on the session bus (org.a11y.Bus: " + (why.empty() ? "no address" : why) + ")";
  where = "the session bus";
  return out;
}

}  // namespace korvid::ui::a11y

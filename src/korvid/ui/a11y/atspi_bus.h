// The bridge's connection to the accessibility bus: finding the bus, a private connection with
// its Hello, calls whose answers are waited for within a bound, and writing out what was sent
// within a bound. Nothing here waits without one.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

struct DBusConnection;
struct DBusMessage;

namespace korvid::ui::a11y {

// What a wait of the bridge's thread watches besides the bus: the stop flag, and the eventfd
// that wakes it for the UI thread's hand-offs.
struct AtspiLine {
  const std::atomic<bool>* stop = nullptr;
  int wake_fd = -1;
  bool stopping() const { return stop && stop->load(); }
};

// A bus, a bus launcher or a registry that has not answered within this is taken as absent.
inline constexpr std::chrono::milliseconds kAtspiCallWait{3000};

// Waits up to `ms` for the connection's socket or the wake descriptor; drains the wake.
void atspi_wait_readable(const AtspiLine& line, DBusConnection* c, int ms);
// Dispatches every message read.
void atspi_pump(DBusConnection* c);
// Writes what was queued, for at most `wait`; false when some is still unsent.
bool atspi_flush(DBusConnection* c, std::chrono::milliseconds wait);
// A call answered within `wait` and while the line is not stopping; the connection's other
// messages are served meanwhile. Takes `m`; none with `why` set.
DBusMessage* atspi_call(const AtspiLine& line, DBusConnection* c, DBusMessage* m, std::chrono::milliseconds wait,
                        std::string& why);
// A private connection with its Hello said (a bounded wait, unlike dbus_bus_register's).
DBusConnection* atspi_open_bus(const AtspiLine& line, const std::string& address, std::string& why);
void atspi_close_bus(DBusConnection* c);
// The accessibility bus's address and where it was found; empty with `why` when none is.
std::string atspi_find_address(const AtspiLine& line, std::string& where, std::string& why);

}  // namespace korvid::ui::a11y

// The bridge's thread's side of the bus, shared by its files: the bus as the thread sees it, the
// writers of message values, the objects' answers and the events a changed tree sends.
#pragma once

#include <dbus/dbus.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/ui/a11y/atspi_bus.h"
#include "korvid/ui/a11y/atspi_objects.h"

namespace korvid::ui::a11y {

struct AtspiBus {
  AtspiLine line;
  DBusConnection* conn = nullptr;
  std::string name;  // the connection's unique name
  std::string desktop_name = "org.a11y.atspi.Registry", desktop_path = kAtspiRootPath;
  int32_t app_id = 0;
  std::vector<AtspiWindow> windows;  // in the order they came
  std::function<void()> wake_ui;     // after a reader's press was queued
};

// ---- writing values ----
void atspi_add_string(DBusMessageIter* it, std::string_view s);
void atspi_add_i32(DBusMessageIter* it, int32_t v);
void atspi_add_u32(DBusMessageIter* it, uint32_t v);
void atspi_add_bool(DBusMessageIter* it, bool v);
void atspi_add_ref(DBusMessageIter* it, const std::string& name, const std::string& path);
void atspi_add_box(DBusMessageIter* it, const AtspiBox& box);

// Serves the objects' paths on the connection; false when libdbus would not.
bool atspi_serve_objects(AtspiBus& b);

// ---- what the bus is told ----
void atspi_window_came(AtspiBus& b, AtspiWindow&& w);
// `now` holds the window's new frame, tree and presses.
void atspi_window_changed(AtspiBus& b, AtspiWindow& w, AtspiWindow&& now);
void atspi_window_went(AtspiBus& b, uint64_t os);

}  // namespace korvid::ui::a11y

# Accessibility nodes, trees, the process-wide stores, the per-window bridge adapter (GL-free),
# and the trees on AT-SPI 2: the objects without the bus, then the bus side (libdbus; Xlib for
# the root window's bus address).
find_package(X11 REQUIRED)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
korvid_library(korvid_a11y
  SOURCES node.cpp trees.cpp bridge.cpp atspi_objects.cpp atspi_bus.cpp atspi_answer.cpp atspi_events.cpp atspi.cpp
  DEPS korvid_util
  PRIVATE_DEPS PkgConfig::DBUS X11::X11)
# Compiled alone: Xlib's macros (None, Bool, Status) would reach their neighbours, and the bus
# side's files keep helpers of their own.
korvid_library_apart(atspi_bus.cpp atspi_answer.cpp atspi_events.cpp atspi.cpp)

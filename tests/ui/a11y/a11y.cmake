# The bridge's own test speaks to a private bus through libdbus as the registry does.
pkg_check_modules(KORVID_TEST_DBUS REQUIRED IMPORTED_TARGET dbus-1)
korvid_test(test_a11y
  SOURCES a11y_test.cpp atspi_test.cpp atspi_bridge_test.cpp
  DEPS korvid_a11y PkgConfig::KORVID_TEST_DBUS)

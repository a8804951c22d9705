# The connection dialogs' and pickers' models: list, form and settings geometry, hit tests,
# account editing, the account picker's keys and the header items.
korvid_test(test_connection_panels SOURCES connections_test.cpp pickers_test.cpp
  DEPS korvid_connections_model korvid_connection_settings_model korvid_instrument_picker_model
       korvid_account_picker_model korvid_panels)

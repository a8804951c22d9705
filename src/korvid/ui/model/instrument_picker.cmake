# The instrument picker's rows, filters, sort and state (UI thread, over its own copies).
korvid_library(korvid_instrument_picker
  SOURCES instrument_picker.cpp
  DEPS korvid_core korvid_settings korvid_texts korvid_util
  PRIVATE_DEPS ICU::uc fmt::fmt)

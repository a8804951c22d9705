# The UI thread's history room: the pump and its result intake, the chart series cache, paging,
# footprint lines, candle channels, go-to and the stored data's check, clear and repair. It sees
# the application through the room contract only; no GL, no fonts.
korvid_library(korvid_ui_history
  SOURCES pump.cpp intake.cpp
  DEPS korvid_kit_venue korvid_effective_settings korvid_history_load korvid_history
       korvid_adapters korvid_workspace korvid_core korvid_settings korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt spdlog::spdlog)
# Compiled alone: helpers of the same name as a neighbour's (hlog).
korvid_library_apart(intake.cpp)

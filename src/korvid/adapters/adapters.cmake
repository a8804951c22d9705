korvid_library(korvid_adapters
  SOURCES command_sender.cpp commands.cpp registry.cpp supervisor.cpp
  DEPS korvid_runtime korvid_core korvid_util)

# Connection entries to adapter specs; kept apart so the adapters do not pull in the settings.
korvid_library(korvid_adapter_control
  SOURCES control.cpp
  DEPS korvid_adapters korvid_settings korvid_texts korvid_util)

# Settings records: the TOML record kit, the value enumerations and every stored record.
korvid_library(korvid_settings
  SOURCES toml_value.cpp kit.cpp enums.cpp
  DEPS korvid_util
  PRIVATE_DEPS tomlplusplus::tomlplusplus fmt::fmt)

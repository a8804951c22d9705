# Settings records: the TOML record kit, the value enumerations and every stored record.
korvid_library(korvid_settings
  SOURCES toml_value.cpp kit.cpp enums.cpp
          panel_style.cpp theme.cpp app_sections.cpp connections.cpp trading.cpp order_profile.cpp
          dock_tree.cpp workspace.cpp settings.cpp setting_ids.cpp
          dom.cpp tape.cpp bubble_dom.cpp chart.cpp heatmap.cpp clock.cpp timer.cpp hotkeys.cpp
  DEPS korvid_util
  PRIVATE_DEPS tomlplusplus::tomlplusplus fmt::fmt)
# Compiled alone: helpers of the same name as a neighbour's (blank, trimmed).
korvid_library_apart(trading.cpp hotkeys.cpp)
# Settings storage: the split file set, atomic writes, the legacy migration, the factory file and
# the sealed key pairs of the connections.
korvid_library(korvid_settings_storage
  SOURCES files.cpp loader.cpp
  DEPS korvid_util korvid_common korvid_keys korvid_settings
  PRIVATE_DEPS tomlplusplus::tomlplusplus fmt::fmt)

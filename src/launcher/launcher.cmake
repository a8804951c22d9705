# The launcher KorvidLogin: its model, release check and download (tested without a window),
# its drawing into the terminal's draw list and text layer, and the thin program.
set(KORVID_RELEASE_BASE "" CACHE STRING "Base address (https) of the release service; empty: no release check")
set(KORVID_RELEASE_KEYS "" CACHE STRING
  "Trusted Ed25519 public keys of the release service, hex, comma-separated; empty: every manifest is refused")
# The environment may replace the trust anchor and the release host only in builds made for tests.
option(KORVID_RELEASE_ENV_OVERRIDES
  "Honour KORVID_RELEASE_KEYS and KORVID_RELEASE_BASE from the environment (builds made for tests)" ${KORVID_TESTS})
if(KORVID_RELEASE_ENV_OVERRIDES)
  set(KORVID_RELEASE_ENV_OVERRIDES_VALUE 1)
else()
  set(KORVID_RELEASE_ENV_OVERRIDES_VALUE 0)
endif()

korvid_library(korvid_launcher
  SOURCES theme.cpp net.cpp update.cpp download.cpp spawn.cpp layout.cpp state.cpp
  DEPS korvid_common korvid_render_model korvid_util OpenSSL::Crypto
  PRIVATE_DEPS CURL::libcurl simdjson::simdjson tomlplusplus::tomlplusplus fmt::fmt)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/update.cpp PROPERTIES COMPILE_DEFINITIONS
  "KORVID_RELEASE_BASE=\"${KORVID_RELEASE_BASE}\";KORVID_RELEASE_KEYS=\"${KORVID_RELEASE_KEYS}\";KORVID_RELEASE_ENV_OVERRIDES=${KORVID_RELEASE_ENV_OVERRIDES_VALUE}")

korvid_library(korvid_launcher_ui
  SOURCES frame.cpp
  DEPS korvid_launcher korvid_text_common)

korvid_executable(KorvidLogin SOURCES main.cpp window.cpp DEPS korvid_launcher_ui korvid_render SDL2::SDL2)

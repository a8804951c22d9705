# Number, price, money, date and time texts and small parsers, shared by core, adapters and the UI.
korvid_library(korvid_texts
  SOURCES number_texts.cpp date_texts.cpp small_parsers.cpp bridge_lines.cpp kit_texts.cpp
  DEPS korvid_util korvid_settings absl::flat_hash_map
  PRIVATE_DEPS fmt::fmt date::date date::date-tz)

korvid_library(korvid_core
  SOURCES bars.cpp book.cpp feed_trace.cpp footprint.cpp footprint_accumulator.cpp instruments.cpp level_rows.cpp market.cpp
          ring_buffer.cpp sections.cpp tape_rows.cpp trade_accounts.cpp
  DEPS korvid_util korvid_settings korvid_texts absl::btree absl::flat_hash_map absl::flat_hash_set absl::node_hash_map absl::inlined_vector
       absl::hash
  PRIVATE_DEPS fmt::fmt date::date date::date-tz)
# Compiled alone: helpers of the same name as a neighbour's (floor_to).
korvid_library_apart(footprint.cpp)

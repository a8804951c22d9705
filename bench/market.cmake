korvid_bench(bench_market
  SOURCES bench_market.cpp
  DEPS korvid_core absl::btree absl::flat_hash_map)

korvid_bench(bench_store SOURCES bench_store.cpp DEPS korvid_history zstd::libzstd_shared)

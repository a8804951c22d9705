korvid_bench(bench_panel_kit
  SOURCES bench_panel_kit.cpp
  DEPS korvid_kit_example korvid_kit korvid_text_common korvid_texts)

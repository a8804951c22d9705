korvid_bench(bench_dialogs
  SOURCES bench_dialogs.cpp
  DEPS korvid_color_picker korvid_global_settings korvid_text_common korvid_settings)

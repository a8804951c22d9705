korvid_bench(bench_render
  SOURCES bench_render.cpp
  DEPS korvid_text_common korvid_render_model fmt::fmt)

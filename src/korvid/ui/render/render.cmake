# GL-free data model: draw lists, colours, text runs and cache keys, frame statistics.
korvid_library(korvid_render_model
  SOURCES color.cpp draw_list.cpp text_run.cpp frame_stats.cpp gpu_choice.cpp geometry.cpp
  DEPS korvid_util fmt::fmt)

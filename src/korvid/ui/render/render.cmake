# GL-free data model: draw lists, colours, text runs and cache keys, frame statistics.
korvid_library(korvid_render_model
  SOURCES color.cpp draw_list.cpp icons.cpp text_run.cpp frame_stats.cpp gpu_choice.cpp geometry.cpp damage.cpp
          scroll_areas.cpp
  DEPS korvid_util fmt::fmt absl::node_hash_map)

# The text layer: fonts, shaping, width and layout caches, glyph atlas and text renderers.
korvid_library(korvid_text_common
  SOURCES gl_util.cpp text/font_db.cpp text/layout.cpp text/glyph_atlas.cpp text/text_context.cpp
          text/text_gl.cpp text/ink.cpp
  DEPS korvid_render_model korvid_util absl::flat_hash_map
  PRIVATE_DEPS Freetype::Freetype Fontconfig::Fontconfig harfbuzz::harfbuzz PkgConfig::EPOXY)

# GPU device, the rect and texture pipelines, OS window surfaces and frame submission.
korvid_library(korvid_render
  SOURCES gpu.cpp shaders.cpp pipelines.cpp window.cpp present.cpp
  DEPS korvid_render_model korvid_text_common korvid_util
  PRIVATE_DEPS SDL2::SDL2 PkgConfig::EPOXY)
# Compiled alone: Xlib's macros (None, Status) would reach its neighbours.
korvid_library_apart(present.cpp)

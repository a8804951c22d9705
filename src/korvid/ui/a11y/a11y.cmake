# Accessibility nodes, trees, the process-wide stores and the per-window bridge adapter (GL-free).
korvid_library(korvid_a11y
  SOURCES node.cpp trees.cpp bridge.cpp readers.cpp
  DEPS korvid_util)

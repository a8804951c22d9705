# The rich-text document of notes pages and price notes.
korvid_library(korvid_notes_rich
  SOURCES notes_rich.cpp
  DEPS korvid_util)

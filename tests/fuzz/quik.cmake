korvid_fuzz(fuzz_quik_line
  SOURCES fuzz_quik_line.cpp
  DEPS korvid_quik)

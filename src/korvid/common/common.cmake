korvid_library(korvid_common
  SOURCES config_dir.cpp instance_lock.cpp message_box.cpp
  DEPS korvid_util
  PRIVATE_DEPS SDL2::SDL2)

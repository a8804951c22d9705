# The connection form both connection windows edit, its typing rules and its validation.
korvid_library(korvid_connection_form
  SOURCES connection_form.cpp
  DEPS korvid_adapter_control korvid_settings korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt)

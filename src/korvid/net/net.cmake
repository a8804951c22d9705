korvid_library(korvid_net
  SOURCES http.cpp
  DEPS korvid_util
  PRIVATE_DEPS CURL::libcurl)

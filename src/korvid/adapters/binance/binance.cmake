korvid_library(korvid_binance
  SOURCES api.cpp depth.cpp endpoints.cpp history.cpp json_util.cpp limit.cpp rest.cpp session.cpp session_history.cpp stream.cpp user_stream.cpp venue.cpp
  DEPS korvid_net korvid_trading_types korvid_adapters korvid_texts korvid_util absl::btree
  PRIVATE_DEPS simdjson::simdjson OpenSSL::Crypto fmt::fmt Boost::json)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # gcc 12 misreads Asio's coroutine frame allocator as a new/delete mismatch.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/session.cpp ${CMAKE_CURRENT_LIST_DIR}/session_history.cpp ${CMAKE_CURRENT_LIST_DIR}/user_stream.cpp PROPERTIES COMPILE_OPTIONS -Wno-mismatched-new-delete)
endif()

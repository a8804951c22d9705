korvid_test(test_quik_protocol
  SOURCES parser_test.cpp store_test.cpp
  DEPS korvid_quik)

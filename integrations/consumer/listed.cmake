# Labels every test of consumer_cases, by the list its discovery left in consumer_case_tests.
if(consumer_case_tests)
  set_tests_properties(${consumer_case_tests} PROPERTIES LABELS "consumer;listed")
endif()

# The batch command's tests run the program itself.
if(TARGET vurido-report)
  add_dependencies(test_aggregation vurido-report)
endif()

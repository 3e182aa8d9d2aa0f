# The batch command's tests run the program itself, which loads the preview module beside it.
foreach(dep vurido-report ZivAzazadu)
  if(TARGET ${dep})
    add_dependencies(test_aggregation ${dep})
  endif()
endforeach()

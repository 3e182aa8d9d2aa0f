# These tests run the batch command, which loads the preview module and its templates.
foreach(t vurido-report ZivAzazadu)
  if(TARGET ${t})
    add_dependencies(test_e2e ${t})
  endif()
endforeach()

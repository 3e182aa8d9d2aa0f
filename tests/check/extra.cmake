# The check runs the batch command on sample databases.
foreach(dep vurido-report ZivAzazadu vurido-sampledb)
  if(TARGET ${dep})
    add_dependencies(test_${area} ${dep})
  endif()
endforeach()

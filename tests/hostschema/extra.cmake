# The runs of the batch command on sample databases of other schemas, with the preview module.
foreach(dep vurido-report ZivAzazadu vurido-sampledb)
  if(TARGET ${dep})
    add_dependencies(test_${area} ${dep})
  endif()
endforeach()

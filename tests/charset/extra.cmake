# The character-set runs make sample databases and run the batch command with the preview
# module: every program they start must be built first.
foreach(dep vurido-report ZivAzazadu vurido-sampledb vurido-cds)
  if(TARGET ${dep})
    add_dependencies(test_${area} ${dep})
  endif()
endforeach()

# Several runs at once: sample databases, the batch command in processes of its own, and the
# preview module loaded into the test for the dialog's next run.
foreach(dep vurido-report ZivAzazadu vurido-sampledb vurido-cds)
  if(TARGET ${dep})
    add_dependencies(test_${area} ${dep})
  endif()
endforeach()

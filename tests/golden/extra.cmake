# The golden runs make a sample database, run the batch command with the preview module and
# print the data sets: every program they start must be built first.
foreach(dep vurido-report ZivAzazadu vurido-sampledb vurido-cds)
  if(TARGET ${dep})
    add_dependencies(test_${area} ${dep})
  endif()
endforeach()
# Where a run's files go when they differ from the kept ones, for a diff by hand.
target_compile_definitions(test_${area} PRIVATE VURIDO_GOLDEN_ACTUAL_DIR="${CMAKE_BINARY_DIR}/golden-actual")

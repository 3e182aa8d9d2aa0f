# The data-set tool's output is checked by running the built program.
if(TARGET vurido-cds)
  add_dependencies(test_${area} vurido-cds)
endif()

# The reports of the large sample database through the batch command, read back through the
# preview library; the sample is made once by the test, some twenty seconds.
target_link_libraries(test_${area} PRIVATE vurido_preview)
foreach(t vurido-report vurido-sampledb ZivAzazadu)
  if(TARGET ${t})
    add_dependencies(test_${area} ${t})
  endif()
endforeach()

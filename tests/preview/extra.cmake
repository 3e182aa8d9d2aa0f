# The preview tests use the rendering library directly and load the built module once.
target_link_libraries(test_${area} PRIVATE vurido_preview)
add_dependencies(test_${area} ZivAzazadu)

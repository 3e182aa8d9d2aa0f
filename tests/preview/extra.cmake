# The preview tests use the rendering library directly and load the built module once; the
# window tests send keys through QTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_${area} PRIVATE vurido_preview Qt6::Test)
add_dependencies(test_${area} ZivAzazadu)

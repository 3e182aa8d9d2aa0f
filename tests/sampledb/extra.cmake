# The tests run the sample database program itself, as a user would.
add_dependencies(test_${area} vurido-sampledb)
target_compile_definitions(test_${area} PRIVATE VURIDO_SAMPLEDB_EXE="$<TARGET_FILE:vurido-sampledb>")
target_include_directories(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tools)

# The stop tests run the batch command and the host program, and load the plug-in.
add_dependencies(test_${area} Vurido_02 report-host vurido-report ZivAzazadu)
target_link_libraries(test_${area} PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(test_${area} PRIVATE VURIDO_PLUGIN_FILE="$<TARGET_FILE:Vurido_02>")
# A host that takes the signals on a thread of its own.
add_executable(stop-foreign-host ${CMAKE_CURRENT_SOURCE_DIR}/${area}/host/ForeignHost.cpp)
target_link_libraries(stop-foreign-host PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(stop-foreign-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(test_${area} stop-foreign-host)
target_compile_definitions(test_${area} PRIVATE VURIDO_FOREIGN_HOST="$<TARGET_FILE:stop-foreign-host>")

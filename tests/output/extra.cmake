# Two stand-ins of the preview module, copied by the tests into their host folders under
# the module's name: one whose ShowForm records its calls, one without ShowForm.
foreach(stub PreviewStub NoShowForm)
  add_library(output_${stub} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/output/stub/${stub}.cpp)
  set_target_properties(output_${stub} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/output_stubs)
  target_compile_options(output_${stub} PRIVATE -fno-gnu-unique)
  target_link_libraries(output_${stub} PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(test_${area} output_${stub})
endforeach()
target_compile_definitions(test_${area} PRIVATE
  OUTPUT_STUB_MODULE="$<TARGET_FILE:output_PreviewStub>"
  OUTPUT_NOSHOW_MODULE="$<TARGET_FILE:output_NoShowForm>")
# The real preview module, loaded twice in one process by the hand-off tests.
if(TARGET ZivAzazadu)
  add_dependencies(test_${area} ZivAzazadu)
  target_compile_definitions(test_${area} PRIVATE OUTPUT_REAL_MODULE="$<TARGET_FILE:ZivAzazadu>")
endif()

find_package(Qt6 REQUIRED COMPONENTS Test)
# The dialog's widgets are compiled into the test program (the plug-in exports only ShowDlg);
# the built plug-in and host are loaded by the lifecycle tests.
file(GLOB DIALOG_WIDGET_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/dialog/widgets/*.cpp)
target_sources(test_${area} PRIVATE ${DIALOG_WIDGET_SRC})
target_link_libraries(test_${area} PRIVATE vurido_ui Qt6::Test ${CMAKE_DL_LIBS})
# The stop tests' host program (tests/stop/host), which calls ShowDlg without asking first
# whether a window can open.
add_dependencies(test_${area} Vurido_02 report-host vurido-sampledb stop-foreign-host)
target_compile_definitions(test_${area} PRIVATE
  VURIDO_PLUGIN_FILE="$<TARGET_FILE:Vurido_02>"
  VURIDO_REPORT_HOST="$<TARGET_FILE:report-host>"
  VURIDO_FOREIGN_HOST="$<TARGET_FILE:stop-foreign-host>")

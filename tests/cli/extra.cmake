# The command lines of the four programs, run as built.
add_dependencies(test_${area} vurido-report report-host vurido-cds vurido-sampledb)
target_compile_definitions(test_${area} PRIVATE VURIDO_VERSION="${PROJECT_VERSION}")

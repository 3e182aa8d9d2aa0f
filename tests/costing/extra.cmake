# The sample database builder, for the reset over a whole sample month.
target_sources(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tools/sampledb/SampleDb.cpp)
target_include_directories(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tools)

# The RAS stand-in's manager, RNAPH and tools must be built beside the library.
add_dependencies(brindl_tests rasapi_all)

# A Windows 95 RASAPI32 without the phone-book functions, for the RNAPH fallback.
add_library(rasapi95 SHARED ${CMAKE_CURRENT_SOURCE_DIR}/brindl/fakelib/Rasapi95.cpp)
target_include_directories(rasapi95 PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(rasapi95 PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
add_dependencies(brindl_tests rasapi95)

# The service, the dialog, RNAPH and the tools must be built beside the library.
add_dependencies(rasapi_tests rasapi_all)

# An AutoDial and custom-dial library as an entry names it (the dialing
# library's role), for the tools that call such libraries.
add_library(fakeautodial SHARED ${CMAKE_CURRENT_SOURCE_DIR}/rasapi/fakelib/FakeAutoDial.cpp)
set_target_properties(fakeautodial PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TEST_BIN_DIR})
target_link_libraries(fakeautodial PRIVATE rasapi32)
add_dependencies(rasapi_tests fakeautodial)

# The entry dialog's class itself, for what its user sees.
target_link_libraries(rasapi_tests PRIVATE rasdlg Qt6::Widgets)

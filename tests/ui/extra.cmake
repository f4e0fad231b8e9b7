# Included by vorlando_test_folder(ui ...): mouse and key events for the windows.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(ui_tests PRIVATE Qt6::Test)
# The online display runs against the dial controller on the RAS stand-in;
# it shares the connection tests' machine.
target_sources(ui_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/connection/ConnectionTestSupport.cpp)
target_link_libraries(ui_tests PRIVATE rasapi32)

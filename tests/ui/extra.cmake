# Included by vorlando_test_folder(ui ...): mouse and key events for the windows.
find_package(Qt6 REQUIRED COMPONENTS Test DBus)
target_link_libraries(ui_tests PRIVATE Qt6::Test)

# The login manager's announcements come from a bus of the test's own.
target_link_libraries(ui_tests PRIVATE Qt6::DBus)

# The dial controller's dialogs run against a real controller on the RAS
# stand-in, with the connection tests' machine.
target_sources(ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/connection/ConnectionTestSupport.cpp)
target_link_libraries(ui_tests PRIVATE rasapi32)

# The dialer-protection tests make phone-book entries as another program would.
if(TARGET protection_make_entry)
    add_dependencies(ui_tests protection_make_entry)
endif()

# The main window's tests run on the build's program folder: icons and skin.
add_dependencies(ui_tests artwork skin)

# A process of the user that is not one of the program folder's.
add_dependencies(ui_tests msg_post)

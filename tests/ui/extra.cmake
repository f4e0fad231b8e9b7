# Included by vorlando_test_folder(ui ...): mouse and key events for the windows.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(ui_tests PRIVATE Qt6::Test)

# Included by vorlando_test_folder(foundation ...).
target_link_libraries(foundation_tests PRIVATE foundation_gui)

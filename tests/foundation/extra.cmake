# Included by vorlando_test_folder(foundation ...).
target_link_libraries(foundation_tests PRIVATE foundation_gui)
# The configuration tests run the tool and read what the build made.
add_dependencies(foundation_tests mkconfig config_dat)

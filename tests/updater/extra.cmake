# Included by vorlando_test_folder(updater ...).
# The program tests run the real updater and the feed tool against nginx,
# with the window and mutex helpers of the platform tests as peers.
add_dependencies(updater_tests kelpoupd mkupdatefeed config_dat)
foreach(helper msg_window mutex_holder)
    if(TARGET ${helper})
        add_dependencies(updater_tests ${helper})
    endif()
endforeach()
if(TARGET brindl)
    add_dependencies(updater_tests brindl)
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(updater_tests PRIVATE Qt6::Test)

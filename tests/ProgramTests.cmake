# Read by ctest after the discovered tests. Tests that start the real
# programs (the dialer, the updater, their RAS manager, loopback peers) and
# wait for them take two of ctest's processors each, so that -j$(nproc) does
# not start more of them at once than a loaded machine runs within their
# waits.
foreach(test IN LISTS ui_tests_TESTS updater_tests_TESTS connection_tests_TESTS)
    if(test MATCHES "^(MainWindowTest|MainWindowConnectTest|RemoteCommandsTest|CrashedDialer|SetupWizardTest|UpdaterInstallTest|UpdaterProgramTest|PostConnect)\\.")
        set_tests_properties("${test}" PROPERTIES PROCESSORS 2)
    endif()
endforeach()

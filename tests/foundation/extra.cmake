# Included by vorlando_test_folder(foundation ...).
target_link_libraries(foundation_tests PRIVATE foundation_gui PkgConfig::FONTCONFIG Qt6::DBus)

# A library with self-checks of its own, loaded by its Windows name
# "UtSample.dll" from the folder tests point the program folder at.
add_library(utsample SHARED ${CMAKE_CURRENT_SOURCE_DIR}/foundation/libs/UtSample.cpp)
target_link_libraries(utsample PRIVATE foundation)
set_target_properties(utsample PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TEST_BIN_DIR}/utlib)
add_dependencies(foundation_tests utsample)

# The crash-report agent stand-in, complete and with an entry point missing.
foreach(variant qfa qfa-partial)
    add_library(fake-${variant} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/foundation/libs/FakeQfaInvoke.cpp)
    set_target_properties(fake-${variant} PROPERTIES
        OUTPUT_NAME qfainvoke LIBRARY_OUTPUT_DIRECTORY ${TEST_BIN_DIR}/${variant})
    add_dependencies(foundation_tests fake-${variant})
endforeach()
target_compile_definitions(fake-qfa-partial PRIVATE QFA_PARTIAL)

# The start-up tests run the real program.
if(TARGET vorlando)
    add_dependencies(foundation_tests vorlando)
endif()
# The configuration tests run the tool and read what the build made.
add_dependencies(foundation_tests mkconfig config_dat)
# The skin tests load the shipped skin with the pictures the build draws.
if(TARGET artwork)
    add_dependencies(foundation_tests skin artwork)
endif()
# The wrapped label's heights on screens of two densities.
target_link_libraries(wrapping_label_screens PRIVATE foundation_gui Qt6::Widgets)

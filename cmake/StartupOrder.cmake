# Builds without sanitizers link the functions the dialer's start runs side
# by side, in every program and library of ours (the list is
# cmake/startup-order.txt, written by scripts/record-startup-order). The
# kernel maps the 64 KB around every page of code a process touches, so with
# the start's functions spread over the whole text nearly all of it was
# resident in every running dialer. Ordering needs lld (GNU ld 2.40 cannot
# order sections); without lld or the list the link is as before.
set(VORLANDO_STARTUP_ORDER ${CMAKE_SOURCE_DIR}/cmake/startup-order.txt)
set(VORLANDO_ORDERED_LINK OFF)
if(NOT VORLANDO_SANITIZE AND EXISTS ${VORLANDO_STARTUP_ORDER})
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" VORLANDO_HAVE_LLD)
    if(VORLANDO_HAVE_LLD)
        set(VORLANDO_ORDERED_LINK ON)
        add_compile_options(-ffunction-sections)
        add_link_options(-fuse-ld=lld "LINKER:--symbol-ordering-file=${VORLANDO_STARTUP_ORDER}"
                         "LINKER:--no-warn-symbol-ordering")
    endif()
endif()

# A new list relinks everything linked with it (called once every target is
# defined).
function(startup_order_link_depends dir)
    if(NOT VORLANDO_ORDERED_LINK)
        return()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
            set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VORLANDO_STARTUP_ORDER})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        startup_order_link_depends(${subdir})
    endforeach()
endfunction()

# The name a program loads a shared library by at run time (its SONAME), read
# from the library the build links against: for libraries that the code
# loads itself when first needed instead of linking them.
function(library_soname out library)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump ERROR_QUIET)
    string(REGEX MATCH "SONAME +([^\n]+)" found "${dump}")
    if(NOT CMAKE_MATCH_1)
        message(FATAL_ERROR "no SONAME found in ${library}")
    endif()
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

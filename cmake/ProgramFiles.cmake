# What the build puts into the program folder, listed one path a line
# (relative to the folder) in program-files.txt of the build folder. A run
# of the program from the folder leaves files of its own beside these (its
# tariff assignments, logs, icons); tests that make a program folder of
# their own take only what the list names, so no earlier run reaches them.
#
# Steps that write a file into the folder name it with add_program_files;
# the programs and libraries built there are found by their targets.
function(add_program_files)
    set_property(GLOBAL APPEND PROPERTY PROGRAM_DATA_FILES ${ARGN})
endfunction()

function(collect_folder_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        collect_folder_targets(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(write_program_file_list)
    collect_folder_targets(${CMAKE_SOURCE_DIR} targets)
    set(lines "")
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "EXECUTABLE")
            get_target_property(dir ${t} RUNTIME_OUTPUT_DIRECTORY)
        elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
            get_target_property(dir ${t} LIBRARY_OUTPUT_DIRECTORY)
        else()
            continue()
        endif()
        if(dir STREQUAL PROGRAM_DIR)
            string(APPEND lines "$<TARGET_FILE_NAME:${t}>\n")
        endif()
    endforeach()
    get_property(files GLOBAL PROPERTY PROGRAM_DATA_FILES)
    foreach(f ${files})
        file(RELATIVE_PATH name ${PROGRAM_DIR} ${f})
        string(APPEND lines "${name}\n")
    endforeach()
    file(GENERATE OUTPUT ${PROGRAM_FILE_LIST} CONTENT "${lines}")
endfunction()

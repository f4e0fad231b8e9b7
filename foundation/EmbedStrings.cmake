# Turns the string-table text files into one C++ source holding their bytes.
# Called with -DOUTPUT=file.cpp -DINPUTS=a.txt;b.txt
set(bytes "")
foreach(input ${INPUTS})
    file(READ ${input} hex HEX)
    # a line break between files, so the last line of one never runs into the next
    string(APPEND bytes "${hex}0a")
endforeach()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
    "// Generated from resources/strings/*.txt; edit those.\n"
    "#include <cstddef>\n"
    "static const unsigned char kBytes[] = {${bytes}0x00};\n"
    "extern const char* const kBuiltinStringTableText = reinterpret_cast<const char*>(kBytes);\n"
    "extern const std::size_t kBuiltinStringTableSize = sizeof kBytes - 1;\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

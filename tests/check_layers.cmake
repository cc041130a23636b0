# Fails when an #include line in the library's sources points against the
# layers: src/api/ -> src/read/ | src/write/ -> src/frame/ -> src/platform/.
# A file may include its own folder and any folder below it; read/ and
# write/ never include each other. Every include of the library's own files
# names its folder; the public header "tgaiff.h" stands above the layers.
#   cmake -DSOURCES=<folder holding api/, read/, ...> -P check_layers.cmake
if(NOT DEFINED SOURCES)
    message(FATAL_ERROR "SOURCES names the folder that holds the layers")
endif()

set(rank_api 3)
set(rank_read 2)
set(rank_write 2)
set(rank_frame 1)
set(rank_platform 0)

file(GLOB_RECURSE files RELATIVE ${SOURCES} ${SOURCES}/*.h ${SOURCES}/*.cpp)
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no sources under ${SOURCES}")
endif()

set(faults "")
foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" layer "${file}")
    if(NOT DEFINED rank_${layer})
        string(APPEND faults "\n  ${file}: outside every layer")
        continue()
    endif()
    file(STRINGS ${SOURCES}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
        if(target STREQUAL "tgaiff.h")
            continue()
        endif()
        string(REGEX MATCH "^[^/]+" target_layer "${target}")
        if(NOT target MATCHES "/" OR NOT DEFINED rank_${target_layer})
            string(APPEND faults "\n  ${file}: \"${target}\" names no layer")
        elseif(target_layer STREQUAL layer)
            continue()
        elseif(NOT rank_${target_layer} LESS rank_${layer})
            string(APPEND faults "\n  ${file}: ${layer}/ includes \"${target}\", not below it")
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "includes against the layers:${faults}")
endif()
message(STATUS "layers: the includes of ${count} files point one way")

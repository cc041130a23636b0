# Checks that a shared library's dynamic symbol table defines exactly the
# entry points named in the `exports` file, and nothing else.
# Usage: cmake -DLIBRARY=... -DEXPORTS=... -DNM=... -P check_exports.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/exports_list.cmake)
read_exports_list("${EXPORTS}" entries)
list(TRANSFORM entries REPLACE "@[0-9]+$" "" OUTPUT_VARIABLE expected)

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
    OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" rows "${table}")
set(found "")
foreach(row IN LISTS rows)
    # "address type name"; version definitions (type A) are not symbols of ours.
    if(row MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) ([^ ]+)$" AND NOT CMAKE_MATCH_1 STREQUAL "A")
        list(APPEND found "${CMAKE_MATCH_2}")
    endif()
endforeach()
list(SORT found)

if(NOT found STREQUAL expected)
    message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
list(LENGTH found count)
message(STATUS "exports: ${count} entry points, nothing else")

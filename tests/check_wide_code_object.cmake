# Checks that each object compiled for AVX2 gives the rest of the library
# only its own entry points. Any other function it defines with outside
# linkage (an inline function of a shared header, a template used elsewhere)
# could be the copy the linker keeps for every caller, and would then run
# AVX2 instructions on processors without them.
# Usage: cmake -DOBJECTS=... -DNM=... -P check_wide_code_object.cmake
cmake_minimum_required(VERSION 3.25)

set(objects "")
foreach(candidate IN LISTS OBJECTS)
    if(candidate MATCHES "_avx2[.]")
        list(APPEND objects "${candidate}")
    endif()
endforeach()
if(NOT objects)
    message(FATAL_ERROR "no AVX2 object among ${OBJECTS}")
endif()

foreach(object IN LISTS objects)
    execute_process(COMMAND "${NM}" --defined-only "${object}" OUTPUT_VARIABLE table RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "nm could not read ${object}")
    endif()
    string(REPLACE "\n" ";" rows "${table}")
    set(entries "")
    set(strays "")
    foreach(row IN LISTS rows)
        # Code with outside linkage: T (global), W (weak, as templates and
        # inline functions are), i (indirect). The entry points' names end
        # in Avx2 (mangled names carry their arguments after it).
        if(row MATCHES "^[0-9a-fA-F]+ [TWi] (.+)$")
            set(name "${CMAKE_MATCH_1}")
            if(name MATCHES "Avx2")
                list(APPEND entries "${name}")
            else()
                list(APPEND strays "${name}")
            endif()
        endif()
    endforeach()
    if(NOT entries)
        message(FATAL_ERROR "${object} defines no entry point named ...Avx2: is its symbol table gone?")
    endif()
    if(strays)
        message(FATAL_ERROR "${object} gives the library AVX2 code it may share: ${strays}")
    endif()
    list(LENGTH entries count)
    message(STATUS "${object}: ${count} entry points, nothing else with outside linkage")
endforeach()

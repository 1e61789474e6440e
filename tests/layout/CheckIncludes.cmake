# Fails when a unit under src/ includes a header of a unit it may not depend on. The allowed
# dependencies are the one-way layering docs/architecture.md draws; the libraries' links in
# src/*/CMakeLists.txt follow the same lines.
#   cmake -DSOURCE_DIR=<repo>/src -P CheckIncludes.cmake

cmake_minimum_required(VERSION 3.22)

set(allowed_simd)
set(allowed_loop)
set(allowed_params loop)
set(allowed_engine loop simd)
set(allowed_export loop engine)
set(allowed_plugin loop params engine)
set(allowed_theme)
set(allowed_widgets theme)
set(allowed_stage loop theme simd)
set(allowed_editor loop params engine export plugin theme widgets stage)

set(units simd loop params engine export plugin theme widgets stage editor)
set(problems "")

foreach(unit IN LISTS units)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${unit}/*.h" "${SOURCE_DIR}/${unit}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[^\"]*\"([a-z]+)/.*$" "\\1" used "${line}")
            if(NOT used STREQUAL unit AND used IN_LIST units AND NOT used IN_LIST allowed_${unit})
                file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
                string(APPEND problems "  ${shown}: ${unit} may not include ${used} (${line})\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Includes against the layering:\n${problems}")
endif()

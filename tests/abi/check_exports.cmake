# Compares the defined dynamic symbols of LIBRARY with the lists in EXPECTED_DIR, both ways.
#
# Each list line is "<binding> <type> <demangled name>", for example
#   WEAK FUNC void EventTypeTag<MessageEvent>()
# A line may start with "ilp32:" or "lp64:" to apply only to 4- or 8-byte pointers. Lines
# starting with '#' and blank lines are ignored.
#
# Usage: cmake -DLIBRARY=... -DEXPECTED_DIR=... -DREADELF=... -DPOINTER_SIZE=4|8 -P check_exports.cmake

if(POINTER_SIZE EQUAL 4)
    set(data_model ilp32)
else()
    set(data_model lp64)
endif()

file(GLOB lists "${EXPECTED_DIR}/*.txt")
set(expected "")
foreach(list_file IN LISTS lists)
    file(STRINGS "${list_file}" lines)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        if(line MATCHES "^(ilp32|lp64):[ ]*(.*)$")
            if(NOT CMAKE_MATCH_1 STREQUAL data_model)
                continue()
            endif()
            set(line "${CMAKE_MATCH_2}")
        endif()
        list(APPEND expected "${line}")
    endforeach()
endforeach()

execute_process(COMMAND ${READELF} --dyn-syms -W -C "${LIBRARY}"
    OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
string(REPLACE ";" "\\;" table "${table}")
string(REPLACE "\n" ";" table "${table}")
set(actual "")
foreach(row IN LISTS table)
    # Num: Value Size Type Bind Vis Ndx Name
    if(row MATCHES "^ *[0-9]+: [0-9a-fA-F]+ +[0-9a-fx]+ +([A-Z_]+) +([A-Z_]+) +([A-Z_]+) +([A-Z0-9]+) +(.+)$")
        set(type "${CMAKE_MATCH_1}")
        set(bind "${CMAKE_MATCH_2}")
        set(ndx "${CMAKE_MATCH_4}")
        set(name "${CMAKE_MATCH_5}")
        # Undefined references are not the interface; local section symbols are the linker's.
        if(ndx STREQUAL "UND" OR bind STREQUAL "LOCAL" OR name STREQUAL "")
            continue()
        endif()
        list(APPEND actual "${bind} ${type} ${name}")
    endif()
endforeach()

list(SORT expected)
list(REMOVE_DUPLICATES expected)
list(SORT actual)
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(unexpected ${actual})
list(REMOVE_ITEM unexpected ${expected})

if(missing OR unexpected)
    list(JOIN missing "\n  " missing_text)
    list(JOIN unexpected "\n  " unexpected_text)
    message(FATAL_ERROR "Dynamic symbol table of ${LIBRARY} differs from ${EXPECTED_DIR}\n"
        "Missing (listed, not exported as listed):\n  ${missing_text}\n"
        "Unexpected (exported, not listed):\n  ${unexpected_text}\n")
endif()
list(LENGTH actual count)
message(STATUS "${count} exported symbols, as listed")

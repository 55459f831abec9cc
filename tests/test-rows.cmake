# Run after a test program is built (cmake -P): writes OUT, a ctest file with
# one entry per row of the program (a test function without rows is one
# entry), as `-datatags` lists them, so that ctest runs the rows side by side.
# Rows added to the program later are picked up at its next build. Should the
# program list nothing, the file runs it whole as one entry.
#   -D PROGRAM=... -D NAME=... -D OUT=... -D "WRAPPER=command;args"
#   -D TIMEOUT=... -D "ENVIRONMENT=A=1;B=2"

# A value as a quoted argument of the written file; with KEEP_LISTS its ";"
# still part a list.
function(quoted out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    if(NOT ARGV2 STREQUAL "KEEP_LISTS")
        string(REPLACE ";" "\\;" value "${value}")
    endif()
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# One entry: the program run by the wrapper, with `row` as its one argument
# (none when empty).
function(entry name row)
    set(args "")
    foreach(a IN LISTS WRAPPER)
        quoted(q "${a}")
        string(APPEND args " ${q}")
    endforeach()
    quoted(q "${PROGRAM}")
    string(APPEND args " ${q}")
    if(NOT row STREQUAL "")
        quoted(q "${row}")
        string(APPEND args " ${q}")
    endif()
    quoted(qname "${name}")
    set(environment ${ENVIRONMENT})
    quoted(qenv "${environment}" KEEP_LISTS)
    file(APPEND "${OUT}.new" "add_test(${qname}${args})\n"
        "set_tests_properties(${qname} PROPERTIES TIMEOUT ${TIMEOUT} ENVIRONMENT ${qenv})\n")
endfunction()

# No platform plugin, no bus and no leak report are needed to list the rows;
# the exit status is not looked at, only the listing.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND "${PROGRAM}" -datatags OUTPUT_VARIABLE listing ERROR_QUIET TIMEOUT 60)

file(WRITE "${OUT}.new" "")
get_filename_component(program_name "${PROGRAM}" NAME_WE)
# Line by line without making a list of them: a tag may hold ";" or "[".
set(rows 0)
while(NOT listing STREQUAL "")
    string(FIND "${listing}" "\n" end)
    if(end LESS 0)
        set(line "${listing}")
        set(listing "")
    else()
        string(SUBSTRING "${listing}" 0 ${end} line)
        math(EXPR end "${end} + 1")
        string(SUBSTRING "${listing}" ${end} -1 listing)
    endif()
    # "<program> <function>" or "<program> <function> <row tag>"
    if(NOT line MATCHES "^${program_name} ([A-Za-z_][A-Za-z0-9_]*)( (.*))?$")
        continue()
    endif()
    set(function "${CMAKE_MATCH_1}")
    set(tag "${CMAKE_MATCH_3}")
    if(tag STREQUAL "")
        entry("${NAME}.${function}" "${function}")
    else()
        entry("${NAME}.${function}(${tag})" "${function}:${tag}")
    endif()
    math(EXPR rows "${rows} + 1")
endwhile()
if(rows EQUAL 0)
    entry("${NAME}" "")
endif()
file(RENAME "${OUT}.new" "${OUT}")

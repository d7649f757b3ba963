# Helpers shared by every subsystem's CMakeLists.

# tw_add_library(<target> [DEPS <libs>...])
# One library per folder: every .cpp of the folder (not of its sub-folders).
function(tw_add_library target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    set_property(GLOBAL APPEND PROPERTY TW_LIBRARIES ${target}) # read by tests/layering
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(NOT sources)
        # A folder of headers only (or one not yet filled).
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# Precompiled headers for the test binaries: GoogleTest's and, for a GUI
# test, all of Qt Widgets. Off, as measured: GoogleTest's set alone is a file
# of over 100 MB, which a source loads in about the time it took to parse
# what it includes itself, and each binary pays for making it. Each binary
# makes its own: Qt's test module defines per-target macros
# (QT_TESTCASE_BUILDDIR) that its headers read, and GCC refuses a
# precompiled header made with other definitions.
option(TW_PCH "Precompile GoogleTest's and Qt's headers for the test binaries" OFF)
set(tw_pch_gtest_headers <gtest/gtest.h> <gmock/gmock.h> <algorithm> <filesystem> <functional> <map> <memory>
    <optional> <string> <string_view> <vector>)

# Unity builds of the test binaries (CI turns them on): a batch of a binary's
# sources compiles as one translation unit, so the project headers they share
# are parsed once a batch. Off by default: a change to one test recompiles its
# whole batch, and compile_commands.json then lists the batches.
option(TW_UNITY "Compile the test binaries in batches (unity build)" OFF)
set(TW_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch of a test binary")

# tw_test_build_options(<test target> gtest|qt)
# The batches of TW_UNITY and the precompiled headers of TW_PCH for a test
# binary. A test that cannot share a batch (a helper in its anonymous
# namespace named as one of another test, or of a header another test
# includes) is left out of the batches: NO_UNITY of tw_add_tests, or
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
function(tw_test_build_options target kind)
    if(TW_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TW_UNITY_BATCH_SIZE})
        # Included by its batch, a test reads to GCC as a header, and a test
        # whose fixture sits in an anonymous namespace as a header that gives
        # a type internal linkage: a report meant for real headers.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    if(NOT TW_PCH)
        return()
    endif()
    set(headers ${tw_pch_gtest_headers})
    if(kind STREQUAL "qt")
        target_link_libraries(${target} PRIVATE Qt6::Test)
        list(APPEND headers <QtWidgets> <QTest>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
    # Optimising, GCC 12 takes the standard library's string copies for out
    # of bounds (and overflowing) once its headers come precompiled, where as system headers
    # they were never reported: a false report in the library's own code.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-restrict>)
endfunction()

# tw_filter_sanitizer_reports(<target>...)
# Under TW_SANITIZE=thread, links the report filter of
# tests/support/tsan_report_filter.cpp into each target: the thread sanitizer
# then drops the races Qt and GLib have with themselves, and prints every race
# one side of which is our own code. Every test binary gets it (tw_add_tests),
# and so do the program and the other executables that run Qt under the tests.
function(tw_filter_sanitizer_reports)
    if(NOT TW_SANITIZE MATCHES "thread")
        return()
    endif()
    if(NOT TARGET tw_tsan_report_filter)
        add_library(tw_tsan_report_filter OBJECT "${PROJECT_SOURCE_DIR}/tests/support/tsan_report_filter.cpp")
        target_link_libraries(tw_tsan_report_filter PUBLIC ${CMAKE_DL_LIBS})
    endif()
    foreach(target IN LISTS ARGN)
        target_link_libraries(${target} PRIVATE tw_tsan_report_filter)
    endforeach()
endfunction()

# tw_add_tests(<library> [DEPS <libs>...] [NO_UNITY <test sources>...])
# One GoogleTest binary per library, from every .cpp of <folder>/tests/.
# NO_UNITY names the tests that compile alone under TW_UNITY (see
# tw_test_build_options), relative to <folder>.
function(tw_add_tests library)
    if(NOT TW_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "DEPS;NO_UNITY" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(NOT sources)
        return()
    endif()
    set(test_target ${library}_tests)
    add_executable(${test_target} ${sources})
    if(ARG_NO_UNITY)
        set_source_files_properties(${ARG_NO_UNITY} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    target_link_libraries(${test_target} PRIVATE ${library} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    tw_filter_sanitizer_reports(${test_target})
    if(tw_qt_test_main IN_LIST ARG_DEPS)
        tw_test_build_options(${test_target} qt)
    else()
        tw_test_build_options(${test_target} gtest)
    endif()
    tw_discover_tests(${test_target} ENVIRONMENT
        "TW_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        "TARVON_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test-config"
        "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan_suppressions.txt")
endfunction()

# tw_embed_resources(<target> <symbol> <manifest>)
# Turns the files a manifest lists into a Qt-free table linked into <target> as
# `extern const SResourceTable <symbol>`. Manifest lines are "TYPE ID path", the
# path relative to the manifest's folder; '#' starts a comment. The program's
# own table is `g_tw_resources` (resources/); FindResource/LoadResource read it.
function(tw_embed_resources target symbol manifest)
    get_filename_component(manifest "${manifest}" ABSOLUTE)
    get_filename_component(base "${manifest}" DIRECTORY)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${symbol}_embedded.cpp")
    file(STRINGS "${manifest}" lines)
    set(inputs "${manifest}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*([A-Za-z0-9_]+)[ \t]+([0-9]+)[ \t]+(.+)$")
            list(APPEND inputs "${base}/${CMAKE_MATCH_3}")
        endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
    add_custom_command(
        OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DSYMBOL=${symbol} -DMANIFEST=${manifest}
                -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
        DEPENDS ${inputs} "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
        COMMENT "Embedding the resources of ${manifest}"
        VERBATIM)
    target_sources(${target} PRIVATE "${out}")
    # The table's helpers are in an anonymous namespace of every such file.
    set_source_files_properties("${out}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Fuzzing (clang and -DTW_FUZZ=ON, best in a build folder of its own):
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTW_FUZZ=ON
# tw_fuzz_instrument(<library>...) gives the libraries under test coverage
# instrumentation and the sanitizers, so the fuzzer sees inside them and every
# stray access stops it; whatever links them then needs the same runtimes.
function(tw_fuzz_instrument)
    foreach(library IN LISTS ARGN)
        target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                                  -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${library} INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
    endforeach()
endfunction()

# tw_add_fuzzer(<name> <source> <library>...)
function(tw_add_fuzzer name source)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

# Throw-away database servers for the tests (tests/support/*_server.sh).
#
# tw_server_fixtures(), called once from the top-level CMakeLists, registers
# the CTest fixtures pg_server and mariadb_server: the tests server_<kind>_start
# and server_<kind>_stop, with data under ${CMAKE_BINARY_DIR}/servers/<kind>.
# ctest starts a server once per run, and only when a selected test needs it.
# A machine without the server software skips the fixture (and so the server
# tests) unless CI is set (not to false or 0), where it fails.
function(tw_server_fixtures)
    if(NOT TW_BUILD_TESTS)
        return()
    endif()
    foreach(kind pg mariadb)
        set(script "${PROJECT_SOURCE_DIR}/tests/support/${kind}_server.sh")
        set(dir "${CMAKE_BINARY_DIR}/servers/${kind}")
        # --stop-with-parent: should ctest die before its cleanup, the server
        # goes with it rather than outliving the run.
        add_test(NAME server_${kind}_start COMMAND bash "${script}" start "${dir}" --stop-with-parent)
        add_test(NAME server_${kind}_stop COMMAND bash "${script}" stop "${dir}")
        set_tests_properties(server_${kind}_start PROPERTIES
            FIXTURES_SETUP ${kind}_server SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS servers)
        set_tests_properties(server_${kind}_stop PROPERTIES
            FIXTURES_CLEANUP ${kind}_server TIMEOUT 300 LABELS servers)
    endforeach()
endfunction()

# tw_discover_tests(<test target> [ENVIRONMENT <VAR=value>...])
# gtest_discover_tests(DISCOVERY_MODE PRE_TEST) by suite name:
#   suite ending in Pg       needs pg_server       and gets TW_PG_ENV
#   suite ending in MariaDb  needs mariadb_server  and gets TW_MARIADB_ENV
#   suite ending in Servers  needs both            and gets both
#   any other suite          needs no server
# (a typed suite's instances, SuitePg/0, count as SuitePg). Every test also
# gets the ENVIRONMENT given here. The binary is listed once per group with a
# filter, so each group's tests carry their own properties. The properties
# go through an include file of our own, read after the discovered tests:
# gtest_discover_tests flattens list values in PROPERTIES, which would keep
# only the first variable of an ENVIRONMENT list. Its TEST_LIST leaves out
# names with square brackets, so such test names get no properties.
function(tw_discover_tests target)
    cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
    set(pg_env "TW_PG_ENV=${CMAKE_BINARY_DIR}/servers/pg/server.env")
    set(mariadb_env "TW_MARIADB_ENV=${CMAKE_BINARY_DIR}/servers/mariadb/server.env")

    set(filter_pg "*Pg.*:*Pg/?.*:*Pg/??.*")
    set(filter_mariadb "*MariaDb.*:*MariaDb/?.*:*MariaDb/??.*")
    set(filter_both "*Servers.*:*Servers/?.*:*Servers/??.*")
    set(filter_plain "-${filter_pg}:${filter_mariadb}:${filter_both}")
    set(fixtures_pg pg_server)
    set(fixtures_mariadb mariadb_server)
    set(fixtures_both pg_server mariadb_server)
    set(fixtures_plain "")
    set(env_pg ${ARG_ENVIRONMENT} ${pg_env})
    set(env_mariadb ${ARG_ENVIRONMENT} ${mariadb_env})
    set(env_both ${ARG_ENVIRONMENT} ${pg_env} ${mariadb_env})
    set(env_plain ${ARG_ENVIRONMENT})

    set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_test_properties.cmake")
    set(content "# Generated by tw_discover_tests for ${target}.\n")
    foreach(group plain pg mariadb both)
        set(list_var ${target}_${group}_TESTS)
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_FILTER "${filter_${group}}" TEST_LIST ${list_var})
        # The binary's name as a label: `ctest -L <binary>` runs one binary's
        # tests together with the servers they need.
        set(properties " LABELS ${target}")
        if(env_${group})
            string(APPEND properties " ENVIRONMENT [==[${env_${group}}]==]")
        endif()
        if(fixtures_${group})
            string(APPEND properties " FIXTURES_REQUIRED [==[${fixtures_${group}}]==]")
        endif()
        string(APPEND content "if(NOT \"\${${list_var}}\" STREQUAL \"\")\n  set_tests_properties(\${${list_var}} PROPERTIES${properties})\nendif()\n")
    endforeach()
    file(WRITE "${props_file}" "${content}")
    # After the includes gtest_discover_tests appended, so the lists exist.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props_file}")
endfunction()

# tw_add_fuzz_replay(<name> <source> <corpus folder> <library>...)
# Registers the CTest fuzz_<name> (label fuzz), which runs the fuzz target
# <name> once on every file of its committed corpus folder, so the seeds and
# the crashes kept among them run in every ctest. In an ordinary build (GCC
# too) it builds <name>_replay from <source> and a replay main
# (platform/core/tests/fuzz/replay_main.cpp); in a TW_FUZZ build it runs the
# libFuzzer binary <name> (made by tw_add_fuzzer) with -runs=0.
function(tw_add_fuzz_replay name source corpus)
    if(NOT TW_BUILD_TESTS)
        return()
    endif()
    get_filename_component(corpus "${corpus}" ABSOLUTE)
    if(TW_FUZZ_ENABLED)
        add_test(NAME fuzz_${name} COMMAND ${name} -runs=0 "${corpus}")
    else()
        add_executable(${name}_replay ${source} "${PROJECT_SOURCE_DIR}/platform/core/tests/fuzz/replay_main.cpp")
        target_link_libraries(${name}_replay PRIVATE ${ARGN})
        add_test(NAME fuzz_${name} COMMAND ${name}_replay "${corpus}")
    endif()
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
endfunction()

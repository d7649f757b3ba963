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

# Precompiled headers for the test binaries: every test source includes
# GoogleTest, and every GUI test Qt Widgets, whose parsing cost more than
# compiling most tests themselves. A host target compiles each set once per
# build folder, and the test binaries reuse it (tw_use_test_pch). GCC refuses a
# precompiled header made with other flags, and the -Winvalid-pch CMake adds
# turns that into an error under TW_WERROR, so a binary whose flags part from
# its host's shows up at once rather than as a slow build.
option(TW_PCH "Precompile GoogleTest's and Qt's headers for the test binaries" OFF)
set(tw_pch_gtest_headers <gtest/gtest.h> <gmock/gmock.h> <algorithm> <filesystem> <functional> <map> <memory>
    <optional> <string> <string_view> <vector>)

# tw_add_test_pch_hosts(): tw_pch_gtest, and tw_pch_qt once Qt has been found.
function(tw_add_test_pch_hosts)
    if(NOT TW_BUILD_TESTS OR NOT TW_PCH)
        return()
    endif()
    if(NOT TARGET tw_pch_gtest)
        add_library(tw_pch_gtest OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch/host.cpp")
        target_link_libraries(tw_pch_gtest PRIVATE GTest::gtest GTest::gmock)
        target_precompile_headers(tw_pch_gtest PRIVATE ${tw_pch_gtest_headers})
    endif()
    if(TARGET Qt6::Widgets AND NOT TARGET tw_pch_qt)
        add_library(tw_pch_qt OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch/host.cpp")
        target_link_libraries(tw_pch_qt PRIVATE Qt6::Widgets Qt6::PrintSupport Qt6::Test GTest::gtest GTest::gmock)
        target_precompile_headers(tw_pch_qt PRIVATE ${tw_pch_gtest_headers} <QtWidgets> <QTest>)
    endif()
endfunction()

# tw_use_test_pch(<test target> gtest|qt)
# The Qt set needs the same Qt modules' definitions as its host: the binary
# gets Qt6::Test and Qt6::PrintSupport (which every GUI library links anyway).
function(tw_use_test_pch target kind)
    if(NOT TW_PCH)
        return()
    endif()
    if(kind STREQUAL "qt")
        target_link_libraries(${target} PRIVATE Qt6::Test Qt6::PrintSupport)
    endif()
    target_precompile_headers(${target} REUSE_FROM tw_pch_${kind})
    # Optimising, GCC 12 takes the standard library's string copies for out
    # of bounds (and overflowing) once its headers come precompiled, where as system headers
    # they were never reported: a false report in the library's own code.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-restrict>)
endfunction()

# tw_add_tests(<library>)
# One GoogleTest binary per library, from every .cpp of <folder>/tests/.
function(tw_add_tests library)
    if(NOT TW_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(NOT sources)
        return()
    endif()
    set(test_target ${library}_tests)
    add_executable(${test_target} ${sources})
    target_link_libraries(${test_target} PRIVATE ${library} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    if(tw_qt_test_main IN_LIST ARG_DEPS)
        tw_use_test_pch(${test_target} qt)
    else()
        tw_use_test_pch(${test_target} gtest)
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

# Helpers shared by every subsystem's CMakeLists.

# tw_add_library(<target> [DEPS <libs>...])
# One library per folder: every .cpp of the folder (not of its sub-folders).
function(tw_add_library target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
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
    gtest_discover_tests(${test_target} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT
            "TW_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data;TARVON_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test-config")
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

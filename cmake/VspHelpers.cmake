# The areas whose code runs in widget handlers, where a reference into a list that the handler's
# own work replaces turns into a use-after-free. With VSP_SANITIZE_WIDGETS their libraries and their
# test programs are built with AddressSanitizer and UndefinedBehaviorSanitizer; the lower libraries
# stay uninstrumented (ASan still intercepts every malloc and free, so a freed buffer read from
# instrumented code is caught). Whatever links an instrumented library (the program, the other
# tests, the benchmarks, the tools) links the sanitizer run-times through its usage requirements.
set(VSP_WIDGET_AREAS design presentation editing documents_ui export_ui remote_ui accounts_ui diagnostics_ui shell)
# GCC's "may be used uninitialized" analysis reports false alarms in instrumented code (std::variant
# moves, QString members), which -Werror would turn into a failed build.
# -O1 (after the build type's -O2, so it wins): instrumented code at -O2 took GCC 2.3 times as long
# to compile as plain code, at -O1 1.4 times, and the sanitizers find the same faults.
set(VSP_SANITIZE_FLAGS -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                       $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
# Qt keeps process-wide allocations until exit: they are not leaks of ours. Set for every test,
# since every program that links a widget area carries the run-times. A test that preloads a helper
# library into the studio puts it ahead of the run-time, which the sanitizer must then accept.
set(VSP_SANITIZE_ENV "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

function(vsp_sanitize_widgets target kind)
    if(NOT VSP_SANITIZE_WIDGETS)
        return()
    endif()
    target_compile_options(${target} PRIVATE ${VSP_SANITIZE_FLAGS})
    if(kind STREQUAL "LIBRARY")
        target_link_options(${target} INTERFACE -fsanitize=address,undefined)
    else()
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# Project-wide compile settings shared by every target of ours.
function(vsp_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    # In a batch, a class of a source file that holds a type of that file's anonymous namespace
    # looks to GCC as if it came from a header.
    if(VSP_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    if(VSP_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(VSP_ASAN)
        target_compile_options(${target} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address)
    endif()
endfunction()

# vsp_add_module(<area> [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# One static library per area under src/, named vsp_<area>, with src/ on its include path so that
# code includes "model/Json.h", "studio/StudioState.h" and so on. Without SOURCES it takes every
# .cpp and .h file of the area's folder (not of its subfolders), so that work on different files
# of one area never collides in the list.
function(vsp_add_module area)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    endif()
    add_library(vsp_${area} STATIC ${ARG_SOURCES})
    add_library(vsp::${area} ALIAS vsp_${area})
    target_include_directories(vsp_${area} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vsp_${area} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    vsp_target_defaults(vsp_${area})
    if(area IN_LIST VSP_WIDGET_AREAS)
        vsp_sanitize_widgets(vsp_${area} LIBRARY)
    endif()
endfunction()

# vsp_add_gtest(<name> [SOURCES ...] DEPS ... [QT_UI] [PROCESS_PER_SUITE])
# One GoogleTest executable registered with CTest; UI tests run on the offscreen platform and
# bring their own main() (QT_UI). Without SOURCES it takes every .cpp of the folder.
# PROCESS_PER_SUITE registers one CTest entry per test suite (the first name in TEST(...)), each
# a process of its own: for tests of the program's process-wide objects, so that no suite meets
# what another left in them, whatever order the build links the suites in.
function(vsp_add_gtest name)
    cmake_parse_arguments(ARG "QT_UI;PROCESS_PER_SUITE" "" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
    if(NOT ARG_QT_UI)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE VSP_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    vsp_target_defaults(${name})
    string(REGEX REPLACE "_tests$" "" area ${name})
    if(area IN_LIST VSP_WIDGET_AREAS)
        vsp_sanitize_widgets(${name} EXECUTABLE)
    endif()
    set(test_names)
    if(ARG_PROCESS_PER_SUITE)
        set(suites)
        foreach(source IN LISTS ARG_SOURCES)
            get_filename_component(path ${source} ABSOLUTE)
            # A new suite in a source is registered at the next build.
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
            file(STRINGS ${path} lines REGEX "^TEST(_F|_P)?\\(")
            foreach(line IN LISTS lines)
                string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${line}")
                list(APPEND suites ${suite})
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES suites)
        if(NOT suites)
            message(FATAL_ERROR "${name}: no test suite found in its sources")
        endif()
        foreach(suite IN LISTS suites)
            add_test(NAME ${name}.${suite} COMMAND ${name} --gtest_filter=${suite}.*:*/${suite}.*)
            list(APPEND test_names ${name}.${suite})
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name})
        set(test_names ${name})
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen" "VSP_TESTING=1")
    if(VSP_SANITIZE_WIDGETS)
        list(APPEND environment ${VSP_SANITIZE_ENV})
    endif()
    set_tests_properties(${test_names} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
endfunction()

# vsp_generate_flatbuffers(<target> <schema.fbs>...)
# Runs flatc at build time and adds the generated headers' folder to <target>'s include path.
function(vsp_generate_flatbuffers target)
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
    set(headers)
    foreach(schema IN LISTS ARGN)
        get_filename_component(abs ${schema} ABSOLUTE)
        get_filename_component(stem ${schema} NAME_WE)
        set(header ${out_dir}/${stem}_generated.h)
        add_custom_command(
            OUTPUT ${header}
            COMMAND flatbuffers::flatc --cpp --scoped-enums -o ${out_dir} ${abs}
            DEPENDS ${abs} flatbuffers::flatc
            COMMENT "flatc ${stem}.fbs"
            VERBATIM)
        list(APPEND headers ${header})
    endforeach()
    target_sources(${target} PRIVATE ${headers})
    target_include_directories(${target} PUBLIC ${out_dir})
    target_link_libraries(${target} PUBLIC flatbuffers::flatbuffers)
endfunction()

# vsp_add_bench(<name> SOURCES ... DEPS ...)
# A Google Benchmark program; CTest runs it once with a tiny minimum time (label "bench").
function(vsp_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
    vsp_target_defaults(${name})
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.001)
    set(environment "QT_QPA_PLATFORM=offscreen")
    if(VSP_SANITIZE_WIDGETS)
        list(APPEND environment ${VSP_SANITIZE_ENV})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS bench ENVIRONMENT "${environment}" TIMEOUT 300)
endfunction()

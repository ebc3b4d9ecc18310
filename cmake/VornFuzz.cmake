# A fuzz build of its own under clang with libFuzzer, made with the main
# build as an external project when clang and its libFuzzer runtime are
# installed, and a ctest per target that replays its seeds and fuzzes it
# for a short while (the HTTP parsers' run.sh; VORN_FUZZ_SECONDS, 30 by
# default). TARGETS are pairs target:seed folder below the source folder.
function(vorn_add_fuzz_build name)
  cmake_parse_arguments(FUZZ "" "SOURCE_DIR" "TARGETS" ${ARGN})
  find_program(VORN_FUZZ_CLANG NAMES clang++-14 clang++)
  if(VORN_FUZZ_CLANG)
    execute_process(COMMAND ${VORN_FUZZ_CLANG} -print-file-name=libclang_rt.fuzzer-x86_64.a
                    OUTPUT_VARIABLE fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT VORN_FUZZ_CLANG OR NOT EXISTS "${fuzzer_runtime}")
    message(STATUS "No clang with libFuzzer: the fuzz targets of ${name} are not built")
    return()
  endif()
  include(ExternalProject)
  set(fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  ExternalProject_Add(${name}
    SOURCE_DIR ${FUZZ_SOURCE_DIR}
    BINARY_DIR ${fuzz_dir}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${VORN_FUZZ_CLANG} -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM} -DVORN_SOURCE_DIR=${PROJECT_SOURCE_DIR}
               -DVORN_VERSION_INCLUDE_DIR=${PROJECT_BINARY_DIR}/src/core/common
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  foreach(pair ${FUZZ_TARGETS})
    string(REPLACE ":" ";" parts ${pair})
    list(GET parts 0 target)
    list(GET parts 1 seeds)
    add_test(NAME ${target}
             COMMAND sh ${PROJECT_SOURCE_DIR}/src/core/http/tests/fuzz/run.sh ${fuzz_dir}/${target}
                     ${FUZZ_SOURCE_DIR}/${seeds} ${fuzz_dir}/run_${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

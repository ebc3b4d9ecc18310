# The time of a target whose coverage stops growing within a second or two
# of a run even on a loaded machine, with room for a slower one.
set(VORN_FUZZ_SATURATED_SECONDS 5)

# A ctest that replays the seeds of a fuzz target and fuzzes it (the HTTP
# parsers' run.sh) for SECONDS, or for VORN_FUZZ_SECONDS (30 by default)
# when none is given. A target whose coverage stops growing early states a
# shorter time; VORN_FUZZ_SECONDS still caps it when lower.
function(vorn_add_fuzz_test target)
  cmake_parse_arguments(FUZZ "" "FUZZER;SEEDS;WORK;SECONDS" "" ${ARGN})
  add_test(NAME ${target}
           COMMAND sh ${PROJECT_SOURCE_DIR}/src/core/http/tests/fuzz/run.sh ${FUZZ_FUZZER} ${FUZZ_SEEDS} ${FUZZ_WORK}
                   ${FUZZ_SECONDS})
  set_tests_properties(${target} PROPERTIES TIMEOUT 300)
endfunction()

# A fuzz build of its own under clang with libFuzzer, made with the main
# build as an external project when clang and its libFuzzer runtime are
# installed, and a fuzz test per target (vorn_add_fuzz_test). TARGETS are
# target:seed folder below the source folder, or target:seed folder:seconds.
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
  foreach(entry ${FUZZ_TARGETS})
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 target)
    list(GET parts 1 seeds)
    set(seconds "")
    list(LENGTH parts fields)
    if(fields GREATER 2)
      list(GET parts 2 seconds)
    endif()
    vorn_add_fuzz_test(${target} FUZZER ${fuzz_dir}/${target} SEEDS ${FUZZ_SOURCE_DIR}/${seeds}
                       WORK ${fuzz_dir}/run_${target} SECONDS ${seconds})
  endforeach()
endfunction()

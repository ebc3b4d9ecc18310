# The socket-free decoders of the framed message and what they need, built
# under clang with libFuzzer's instrumentation and the address and
# undefined-behaviour sanitizers: the library vorn_network_decoders. Shared
# by the fuzz builds of the network classes and of the command channel.
set(VORN_FUZZ_SANITIZERS address,undefined)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Script)
set(CMAKE_AUTOMOC ON)
set(logger ${VORN_SOURCE_DIR}/src/ground/logger)
set(net ${VORN_SOURCE_DIR}/src/network)
add_library(vorn_network_decoders STATIC
  ${net}/vornframechecksum.cpp
  ${net}/vornframing.cpp
  ${net}/vornplainvaluewriter.cpp
  ${net}/vornrawlinecutter.cpp
  ${net}/vornrawoverflow.cpp
  ${net}/vornstreamdecoder.cpp
  ${net}/vornvaluereader.cpp
  ${VORN_SOURCE_DIR}/src/ground/blobcopy/vornblobcopy.cpp ${VORN_SOURCE_DIR}/src/ground/blobcopy/vornblobcopyside_host.cpp
  ${VORN_SOURCE_DIR}/src/ground/nesting/vornvaluenesting.cpp ${VORN_SOURCE_DIR}/src/ground/nesting/vornjsonnesting.cpp
  ${VORN_SOURCE_DIR}/src/ground/crypt/sslfuncresolver.cpp
  ${VORN_SOURCE_DIR}/src/ground/crypt/sslfuncresolver_search.cpp
  ${VORN_SOURCE_DIR}/src/ground/crypt/vorn_sslcrypt.cpp
  ${VORN_SOURCE_DIR}/src/ground/trace/vorntrace.cpp
  ${logger}/logstate.cpp ${logger}/vornlog.cpp ${logger}/vornlogcut.cpp
  ${logger}/vornlogclock.cpp ${logger}/vornlogconsole.cpp ${logger}/vornlogfile.cpp ${logger}/vornloggerlight.cpp)
target_include_directories(vorn_network_decoders PUBLIC ${net} ${VORN_SOURCE_DIR}/src/ground/blobcopy
  ${VORN_SOURCE_DIR}/src/ground/nesting ${VORN_SOURCE_DIR}/src/ground/crypt ${VORN_SOURCE_DIR}/src/ground/trace
  ${VORN_SOURCE_DIR}/src/ground/logger)
target_compile_options(vorn_network_decoders PUBLIC -fsanitize=fuzzer-no-link,${VORN_FUZZ_SANITIZERS}
  -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_libraries(vorn_network_decoders PUBLIC Qt5::Core Qt5::Script ${CMAKE_DL_LIBS})

function(vorn_add_fuzzer target source)
  add_executable(${target} ${source})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,${VORN_FUZZ_SANITIZERS})
  target_link_libraries(${target} PRIVATE vorn_network_decoders ${ARGN})
endfunction()

# Helpers shared by every deliverable and test of the tree.

# A program of the product: lands in the staged bin/ folder.
function(vorn_add_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VORN_STAGE_BIN})
endfunction()

# A library built once for the host and the plug-ins but for one small unit
# of each side (HOST, PLUGIN): <name>_core holds SOURCES; <name> is what a
# plug-in links and <name>_host what the host links, each the core with its
# side's unit. The unit is linked whole, as the core that calls it may come
# after it on the link line.
function(vorn_add_sided_library name)
  cmake_parse_arguments(S "" "HOST;PLUGIN" "SOURCES" ${ARGN})
  add_library(${name}_core STATIC ${S_SOURCES})
  add_library(${name}_hostside STATIC ${S_HOST})
  target_link_libraries(${name}_hostside PRIVATE ${name}_core PUBLIC vorn_logger)
  add_library(${name}_pluginside STATIC ${S_PLUGIN})
  target_link_libraries(${name}_pluginside PRIVATE ${name}_core)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${name}_core "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_pluginside>")
  add_library(${name}_host INTERFACE)
  target_link_libraries(${name}_host INTERFACE ${name}_core "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_hostside>")
endfunction()

# A plug-in file keeps its symbols to itself: only Qt's two entry points leave
# it. Every plug-in carries its own copy of the contract class and of the base
# library under the same names; exported, the copies of the first file loaded
# would stand in for those of every later one, which would then hand out the
# first one's global object.
function(vorn_plugin_private_symbols target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # The static libraries a plug-in links (the base library, its own classes)
  # are built with visible symbols; they stay inside the file all the same.
  target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL)
endfunction()

# The build each product plug-in file names in its version text
# ("Vorn.v.<version>.<build>"): the files come from two builds.
set(VORN_PLUGIN_BUILD_1110 PluginNetwork PluginSQL PluginPing PluginJV8 PluginProcess PluginPHP PluginQrCode
  PluginSound PluginMEM PluginPlayer PluginUno201e)
set(VORN_PLUGIN_BUILD_1112 PluginKKM PluginExtUi PluginHID PluginLDAP PluginWebkit PluginExif PluginAdvantech
  PluginSetting)

function(vorn_plugin_version name out)
  foreach(build 1110 1112)
    if(name IN_LIST VORN_PLUGIN_BUILD_${build})
      set(${out} "Vorn.v.${PROJECT_VERSION}.${build}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "plug-in ${name} has no build in the version table")
endfunction()

# A plug-in: the contract class (vorn_plugin_entry, compiled once) and a unit
# of the file's own identity, written here, give each plug-in file its own
# metadata record and entry points. OBJECT_CLASS/OBJECT_HEADER name the
# plug-in's global object class. The version text comes from the table
# above; only the test plug-ins give VERSION.
function(vorn_add_plugin name)
  cmake_parse_arguments(P "" "VERSION;OBJECT_CLASS;OBJECT_HEADER;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT P_VERSION)
    vorn_plugin_version(${name} P_VERSION)
  endif()
  set(identity ${CMAKE_CURRENT_BINARY_DIR}/vornpluginidentity_${name}.cpp)
  configure_file(${VORN_BASE_DIR}/vornpluginidentity.cpp.in ${identity} @ONLY)
  add_library(${name} MODULE ${P_SOURCES} ${identity})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE vorn_plugin_entry vorn_plugin_base ${P_LIBS})
  vorn_plugin_private_symbols(${name})
  if(NOT P_OUTPUT_DIR)
    set(P_OUTPUT_DIR ${VORN_STAGE_PLUGINS})
    set_property(GLOBAL APPEND PROPERTY VORN_STAGED_PLUGINS ${name})
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    OUTPUT_NAME "Vorn${name}"
    LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR})
endfunction()

# The target is built after every plug-in of the stage, those of folders
# added later included (call it deferred to the end of the top folder).
function(vorn_depend_on_staged_plugins target)
  get_property(plugins GLOBAL PROPERTY VORN_STAGED_PLUGINS)
  add_dependencies(${target} ${plugins})
endfunction()

# A QtTest unit test, run by ctest.
function(vorn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# The loader binds each symbol a program or one of its libraries takes from
# another by looking it up along every library loaded: first those the program
# names, in its order, then their own, breadth first. The service's start binds
# some 4,600 symbols so, and in the usual order most lookups pass a dozen
# libraries before the one that has the symbol (ICU's i18n part alone asks its
# common part, loaded sixteenth, for 700).
#
# VORN_LOAD_ORDER names the libraries by how many of the start's bindings land
# in each (LD_DEBUG=bindings), without "lib" and version. libm stays before
# libc: both carry frexp, modf and a few more, and the copy bound must stay
# the one bound before.
set(VORN_LOAD_ORDER stdc++ m c icuuc Qt5Core Qt5Network gssapi_krb5 Qt5Script zstd Qt5Xml double-conversion
  pcre2-8 krb5 glib-2.0 keyutils k5crypto pcre2-16 com_err gcc_s)

# The files of the libraries that the Qt targets load, Qt's own included, as
# "soname;path" pairs in OUT.
function(vorn_loaded_libraries out)
  set(pairs)
  set(files)
  foreach(qt ${ARGN})
    get_target_property(file ${qt} LOCATION)
    get_filename_component(dir ${file} DIRECTORY)
    get_target_property(soname ${qt} IMPORTED_SONAME_RELEASE)
    if(NOT soname)
      get_filename_component(soname ${file} NAME)
    endif()
    list(APPEND pairs "${soname}|${dir}/${soname}")
    list(APPEND files ${file})
  endforeach()
  execute_process(COMMAND ldd ${files} OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(STATUS "ldd lists no libraries of Qt: only Qt's own are named in load order")
  else()
    # "name => not found" names no file to link.
    string(REGEX MATCHALL "[^\t\n ]+ => /[^\t\n ]+" found "${listing}")
    foreach(line ${found})
      string(REPLACE " => " "|" pair "${line}")
      list(APPEND pairs "${pair}")
    endforeach()
  endif()
  list(REMOVE_DUPLICATES pairs)
  set(${out} ${pairs} PARENT_SCOPE)
endfunction()

# vorn_name_libraries_in_load_order(TARGET QT_TARGET...): TARGET names first,
# in the order of VORN_LOAD_ORDER, those of the libraries it loads through the
# Qt targets that the list holds. The others follow as the link puts them.
function(vorn_name_libraries_in_load_order target)
  vorn_loaded_libraries(pairs ${ARGN})
  set(named)
  foreach(stem ${VORN_LOAD_ORDER})
    foreach(pair ${pairs})
      string(REPLACE "|" ";" fields "${pair}")
      list(GET fields 0 soname)
      list(GET fields 1 path)
      string(FIND "${soname}" "lib${stem}.so" at)
      if(at EQUAL 0)
        list(APPEND named ${path})
        break()
      endif()
    endforeach()
  endforeach()
  target_link_options(${target} PRIVATE LINKER:--push-state,--no-as-needed ${named} LINKER:--pop-state)
endfunction()

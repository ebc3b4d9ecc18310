# tst_docreference: each edition's generator checks its pages; both run, so
# that one run names every problem.
set(failed "")
foreach(generator IN LISTS GENERATORS)
  execute_process(COMMAND ${generator} check ${SOURCE} ${PLUGINS} ${OUT} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND failed ${generator})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the reference does not match the code: ${failed}")
endif()

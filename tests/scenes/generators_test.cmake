# Runs the scene generators into an empty folder and compares what they write with the
# committed scenes, file by file, so that a hand edit of a scene or a generator change that
# was never run shows up.
# Usage: cmake -DPYTHON=EXE -DSOURCE=DIR -DOUT=DIR -P generators_test.cmake
file(REMOVE_RECURSE ${OUT})
foreach(script make_scenes.py make_menu_scenes.py)
  execute_process(COMMAND ${PYTHON} ${SOURCE}/scripts/${script} ${OUT} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${script} failed: ${rc}")
  endif()
endforeach()

file(GLOB_RECURSE committed RELATIVE ${SOURCE}/scenes ${SOURCE}/scenes/*.json)
file(GLOB_RECURSE written RELATIVE ${OUT} ${OUT}/*.json)
list(SORT committed)
list(SORT written)
if(NOT committed STREQUAL written)
  message(FATAL_ERROR "the generators write [${written}] but scenes/ holds [${committed}]")
endif()
foreach(f ${committed})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE}/scenes/${f} ${OUT}/${f} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scenes/${f} differs from what the generators write")
  endif()
endforeach()

# Installs the built game into a fresh prefix and plays a headless game from the installed
# copy, started from an unrelated working folder, so that nothing of the build tree can help.
# Usage: cmake -DBUILD=DIR -DPREFIX=DIR -DAPP_ID=ID -DNET_MODULE=LIBDIR/FILE -P install_test.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install into ${PREFIX} failed: ${rc}")
endif()

foreach(f bin/snake share/snake/scenes/MapEasy.json share/snake/scenes/adfree/PlayinScene.json
          share/snake/fonts/DejaVuSans.ttf share/snake/fonts/DejaVuSans-Bold.ttf
          share/applications/${APP_ID}.desktop share/icons/hicolor/scalable/apps/${APP_ID}.svg
          share/metainfo/${APP_ID}.metainfo.xml ${NET_MODULE})
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()

find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli rejects the metainfo file:\n${out}")
  endif()
endif()

set(trace ${PREFIX}/trace.jsonl)
set(elsewhere ${PREFIX}/elsewhere)
file(MAKE_DIRECTORY ${elsewhere})
execute_process(COMMAND ${PREFIX}/bin/snake --headless --frames 60 --scene MapEasy --trace ${trace}
                WORKING_DIRECTORY ${elsewhere} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed game exited with ${rc}: ${err}")
endif()
file(STRINGS ${trace} frames)
list(LENGTH frames count)
if(NOT count EQUAL 60)
  message(FATAL_ERROR "the installed game traced ${count} frames, not 60")
endif()
list(GET frames 59 last)
string(JSON scene GET "${last}" scene)
string(JSON snake LENGTH "${last}" map snake)
if(NOT scene STREQUAL "MapEasy" OR snake LESS 1)
  message(FATAL_ERROR "the installed game did not play MapEasy: ${last}")
endif()

# Online, the installed copy loads its network module from its own prefix: with ONLINE SCORES on
# and a server that answers nobody, its requests fail for want of an answer, not of the module.
set(online ${PREFIX}/online)
file(MAKE_DIRECTORY ${online})
file(WRITE ${online}/settings.json "{\"onlineScores\": 1}")
execute_process(COMMAND ${PREFIX}/bin/snake --headless --frames 30 --scene MapEasy --data-dir ${online}
                        --server http://127.0.0.1:9
                WORKING_DIRECTORY ${elsewhere} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR err MATCHES "network module")
  message(FATAL_ERROR "the installed game did not go online from its prefix (${rc}): ${err}")
endif()

# The browser build: the same engine and game compiled to WebAssembly, our own canvas,
# input and storage layer, emscripten's built-in OpenAL, and a static folder that any web
# server can host (build/web/dist).

find_program(SNAKE_NODE node REQUIRED)

# Scene loading reports bad files by exception, so catching must work in the browser too;
# emscripten leaves it off by default.
# emscripten's C++ library has only the experimental coroutine header, which its compiler
# calls deprecated; the engine's bridge header is the answer, so the note is only noise.
foreach(lib snake_engine snake_game)
  target_compile_options(${lib} PUBLIC -fwasm-exceptions -Wno-deprecated-experimental-coroutine)
endforeach()

# The headless scripting backend has no use in a page.
set_target_properties(snake_platform_headless PROPERTIES EXCLUDE_FROM_ALL ON)

set(SNAKE_WEB_DIST ${CMAKE_BINARY_DIR}/dist)
file(GLOB SNAKE_WEB_SOURCES CONFIGURE_DEPENDS src/platform/web/*.cpp)
file(GLOB_RECURSE SNAKE_WEB_SCENES CONFIGURE_DEPENDS scenes/*.json)
file(GLOB SNAKE_WEB_PAGE LIST_DIRECTORIES false CONFIGURE_DEPENDS web/*)

# The page's backend and emscripten's OpenAL, as platform libraries beside the native ones.
add_library(snake_platform_web STATIC ${SNAKE_WEB_SOURCES})
target_link_libraries(snake_platform_web PUBLIC snake_engine)
target_compile_options(snake_platform_web PRIVATE ${SNAKE_WARNINGS})
add_library(snake_platform_openal STATIC src/platform/openal/openal_backend.cpp)
target_link_libraries(snake_platform_openal PUBLIC snake_engine)
target_compile_options(snake_platform_openal PRIVATE ${SNAKE_WARNINGS})

add_executable(snake_web src/app/web_main.cxx)
target_link_libraries(snake_web PRIVATE snake_assembly snake_platform_web snake_platform_openal)
# A phone downloads every byte before the first frame, while the game's frames cost little:
# the browser build is optimised for size.
foreach(lib snake_engine snake_game snake_assembly snake_platform_web snake_platform_openal snake_web)
  target_compile_options(${lib} PRIVATE -Oz)
endforeach()
target_compile_options(snake_web PRIVATE ${SNAKE_WARNINGS})
target_compile_definitions(snake_web PRIVATE
  SNAKE_VERSION="${PROJECT_VERSION}"
  SNAKE_AD_FREE_DEFAULT=$<BOOL:${SNAKE_AD_FREE}>)
set_target_properties(snake_web PROPERTIES
  OUTPUT_NAME snake
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${SNAKE_WEB_DIST})
target_link_options(snake_web PRIVATE
  -fwasm-exceptions
  -Oz
  -lopenal
  # No file system: the page fetches the scene files (engine::setSceneFileSource), and
  # emscripten's file system is a third of the glue that every phone downloads.
  -sFILESYSTEM=0
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  # The small allocator: the game allocates little after its start, and every byte of the
  # download is waited for before the first frame.
  -sMALLOC=emmalloc
  # Glue for browsers without TextDecoder, and for fullscreen requests the game never makes.
  -sTEXTDECODER=2
  -sHTML5_SUPPORT_DEFERRING_USER_SENSITIVE_REQUESTS=0
  -sEXIT_RUNTIME=0
  # The page calls these: the trace, the letterbox mapping, opening the audio, and the state
  # of play that the benchmark reads.
  "-sEXPORTED_FUNCTIONS=_main,_snakeTraceJson,_snakePlayState,_snakeCanvasToCssX,_snakeCanvasToCssY,_snakeOpenAudio,_snakePressButton,_snakeFocusButton,_snakeFieldTyped$<$<BOOL:${SNAKE_TRACE}>:,_snakeVerifyReplay>,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8")

# emscripten's link runs binaryen once; running its size passes again until they converge takes
# off a little more (Debian's binaryen, the one emscripten uses, when it is there).
find_program(SNAKE_WASM_OPT wasm-opt)
find_program(SNAKE_WASM_SPLIT wasm-split)
# A phone waits for every byte of the module before the first frame, most of which only play,
# the leaderboard and replays run: the build splits it after a profile of its first frame
# (scripts/web_split.mjs, which needs Chromium and the web tests' playwright-core).
if(SNAKE_WASM_OPT AND SNAKE_WASM_SPLIT)
  set(SNAKE_WEB_SPLIT_DEFAULT ON)
else()
  set(SNAKE_WEB_SPLIT_DEFAULT OFF)
endif()
option(SNAKE_WEB_SPLIT "Fetch the code the first frame does not run after the first frame" ${SNAKE_WEB_SPLIT_DEFAULT})
if(SNAKE_WEB_SPLIT)
  # emscripten then leaves the whole module as snake.wasm.orig and writes the loader of the rest.
  target_link_options(snake_web PRIVATE -sSPLIT_MODULE=1 -Wno-experimental)
  add_custom_command(TARGET snake_web POST_BUILD
    COMMAND ${SNAKE_WASM_OPT} --enable-exception-handling --enable-sign-ext --enable-mutable-globals -Oz --converge
            ${SNAKE_WEB_DIST}/snake.wasm.orig -o ${SNAKE_WEB_DIST}/snake.wasm.orig
    COMMENT "Shrinking the WebAssembly with binaryen"
    VERBATIM)
  set(SNAKE_WEB_SPLIT_STEP
    COMMAND ${SNAKE_NODE} ${CMAKE_SOURCE_DIR}/scripts/web_dist.mjs ${CMAKE_SOURCE_DIR}/web ${SNAKE_WEB_DIST} ${CMAKE_SOURCE_DIR}/web/lib/node_modules/lean-qr
            ${CMAKE_SOURCE_DIR}/scenes page
    COMMAND ${SNAKE_NODE} ${CMAKE_SOURCE_DIR}/scripts/web_split.mjs ${SNAKE_WEB_DIST} ${SNAKE_WASM_SPLIT} ${SNAKE_WASM_OPT})
elseif(SNAKE_WASM_OPT)
  add_custom_command(TARGET snake_web POST_BUILD
    COMMAND ${SNAKE_WASM_OPT} --enable-exception-handling --enable-sign-ext --enable-mutable-globals -Oz --converge
            ${SNAKE_WEB_DIST}/snake.wasm -o ${SNAKE_WEB_DIST}/snake.wasm
    COMMAND ${CMAKE_COMMAND} -E rm -f ${SNAKE_WEB_DIST}/snake.deferred.wasm
    COMMENT "Shrinking the WebAssembly with binaryen"
    VERBATIM)
endif()

# The page, the manifest, the service worker (its cache named after a hash of what it
# caches, so each build replaces the previous one) and the icons drawn by our own script.
# The QR encoder of a copied share link, installed from npm into web/lib by `make web`.
set(SNAKE_QR_DIR ${CMAKE_SOURCE_DIR}/web/lib/node_modules/lean-qr)
if(NOT EXISTS ${SNAKE_QR_DIR}/nano.mjs)
  message(FATAL_ERROR "The QR encoder is missing: `make web` installs it (npm ci in web/lib).")
endif()
add_custom_command(OUTPUT ${SNAKE_WEB_DIST}/sw.js
  ${SNAKE_WEB_SPLIT_STEP}
  COMMAND ${SNAKE_NODE} ${CMAKE_SOURCE_DIR}/scripts/web_dist.mjs ${CMAKE_SOURCE_DIR}/web ${SNAKE_WEB_DIST} ${SNAKE_QR_DIR}
          ${CMAKE_SOURCE_DIR}/scenes
  DEPENDS snake_web ${SNAKE_WEB_PAGE} ${SNAKE_WEB_SCENES} ${SNAKE_QR_DIR}/nano.mjs ${CMAKE_SOURCE_DIR}/scripts/web_dist.mjs ${CMAKE_SOURCE_DIR}/scripts/web_split.mjs
          ${CMAKE_SOURCE_DIR}/scripts/make_icons.mjs
  COMMENT "Assembling the web app"
  VERBATIM)
add_custom_target(snake_web_dist ALL DEPENDS ${SNAKE_WEB_DIST}/sw.js)

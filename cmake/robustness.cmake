# The soak and the fuzz drivers: the engine and the game without a window or a sound device.
# The replay drivers feed files to the fuzz targets' entry points and build with any compiler;
# the libFuzzer binaries need clang (SNAKE_FUZZ).
set(SNAKE_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)

add_executable(snake_soak tests/soak/soak.cpp)
target_link_libraries(snake_soak PRIVATE snake_assembly)
target_compile_options(snake_soak PRIVATE ${SNAKE_WARNINGS})
target_compile_definitions(snake_soak PRIVATE SNAKE_SOURCE_SCENES="${CMAKE_SOURCE_DIR}/scenes")

# The replay target plays what it decodes, so it links the verifier and reads the scenes.
foreach(target scene script replay replay_body)
  add_executable(snake_replay_${target} ${SNAKE_FUZZ_DIR}/${target}_fuzz.cpp ${SNAKE_FUZZ_DIR}/replay_main.cpp)
  target_link_libraries(snake_replay_${target} PRIVATE snake_assembly snake_platform_headless)
  target_compile_options(snake_replay_${target} PRIVATE ${SNAKE_WARNINGS})
  target_compile_definitions(snake_replay_${target} PRIVATE SNAKE_SOURCE_SCENES="${CMAKE_SOURCE_DIR}/scenes")
  if(SNAKE_FUZZ)
    add_executable(snake_fuzz_${target} ${SNAKE_FUZZ_DIR}/${target}_fuzz.cpp)
    target_link_libraries(snake_fuzz_${target} PRIVATE snake_assembly snake_platform_headless)
    target_compile_options(snake_fuzz_${target} PRIVATE ${SNAKE_WARNINGS})
    target_compile_definitions(snake_fuzz_${target} PRIVATE SNAKE_SOURCE_SCENES="${CMAKE_SOURCE_DIR}/scenes")
    target_link_options(snake_fuzz_${target} PRIVATE -fsanitize=fuzzer)
  endif()
endforeach()

if(SNAKE_BUILD_TESTS OR SNAKE_SANITIZE)
  enable_testing()
  # Every seed and every input that once made a fuzz target fail, replayed as a regression.
  add_test(NAME FuzzReplay.SceneCorpus
           COMMAND snake_replay_scene ${CMAKE_SOURCE_DIR}/scenes ${CMAKE_SOURCE_DIR}/scenes/adfree
                   ${SNAKE_FUZZ_DIR}/seeds/scene ${SNAKE_FUZZ_DIR}/found/scene)
  add_test(NAME FuzzReplay.ScriptCorpus
           COMMAND snake_replay_script ${SNAKE_FUZZ_DIR}/seeds/script ${SNAKE_FUZZ_DIR}/found/script)
  add_test(NAME FuzzReplay.ReplayCodeCorpus
           COMMAND snake_replay_replay ${SNAKE_FUZZ_DIR}/seeds/replay ${SNAKE_FUZZ_DIR}/found/replay)
  add_test(NAME FuzzReplay.ReplayBodyCorpus
           COMMAND snake_replay_replay_body ${SNAKE_FUZZ_DIR}/seeds/replay_body ${SNAKE_FUZZ_DIR}/found/replay_body)
endif()
if(SNAKE_SANITIZE AND NOT SNAKE_FUZZ)
  # A short soak; `make soak` runs the long one.
  add_test(NAME Soak.AllScenesBriefly COMMAND snake_soak --seconds 30 --scenes all)
  set_tests_properties(FuzzReplay.SceneCorpus FuzzReplay.ScriptCorpus FuzzReplay.ReplayCodeCorpus
                     FuzzReplay.ReplayBodyCorpus Soak.AllScenesBriefly PROPERTIES
                       ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;ASAN_OPTIONS=detect_leaks=1")
endif()

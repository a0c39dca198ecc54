# The leaderboard server, snake-server: HTTP from Debian's cpp-httplib, storage in SQLite or
# PostgreSQL (libpqxx), codes verified by the same rules as the game's.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx libpq)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)

# GCC 12 warns of overlapping copies in std::string's operator+ at -O2 where there are none
# (its bug 105329); the server builds strings that way all along.
set(SNAKE_SERVER_WARNINGS ${SNAKE_WARNINGS} $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

file(GLOB SNAKE_SERVER_SOURCES CONFIGURE_DEPENDS src/server/*.cpp)
list(REMOVE_ITEM SNAKE_SERVER_SOURCES ${CMAKE_SOURCE_DIR}/src/server/main.cpp)
add_library(snake_server_lib STATIC ${SNAKE_SERVER_SOURCES})
target_link_libraries(snake_server_lib PUBLIC snake_assembly PkgConfig::HTTPLIB PkgConfig::PQXX SQLite::SQLite3
                      OpenSSL::Crypto Threads::Threads)
target_compile_options(snake_server_lib PRIVATE ${SNAKE_SERVER_WARNINGS})

add_executable(snake-server src/server/main.cpp)
target_link_libraries(snake-server PRIVATE snake_server_lib)
target_compile_options(snake-server PRIVATE ${SNAKE_SERVER_WARNINGS})
# The verifier plays codes on the scenes copied beside the executable.
add_dependencies(snake-server snake_scenes)

if(SNAKE_BUILD_TESTS)
  file(GLOB SNAKE_SERVER_TEST_SOURCES CONFIGURE_DEPENDS tests/server/*.cpp)
  add_executable(snake_server_tests ${SNAKE_SERVER_TEST_SOURCES})
  target_link_libraries(snake_server_tests PRIVATE snake_server_lib GTest::gtest GTest::gtest_main)
  target_include_directories(snake_server_tests PRIVATE tests)
  target_compile_options(snake_server_tests PRIVATE ${SNAKE_SERVER_WARNINGS})
  target_compile_definitions(snake_server_tests PRIVATE
    SNAKE_SOURCE_SCENES="${CMAKE_SOURCE_DIR}/scenes"
    SNAKE_SERVER_BINARY="$<TARGET_FILE:snake-server>"
    SNAKE_BINARY="$<TARGET_FILE:snake>")
  # The game's own client is tested against a real server too.
  add_dependencies(snake_server_tests snake-server snake)
  # The same suite on each storage engine: SQLite in a temporary file, and a PostgreSQL that
  # the script starts for the run alone.
  add_test(NAME server.sqlite COMMAND snake_server_tests)
  set_tests_properties(server.sqlite PROPERTIES ENVIRONMENT "SNAKE_TEST_DB=sqlite" TIMEOUT 600)
  add_test(NAME server.postgresql
    COMMAND ${CMAKE_SOURCE_DIR}/tests/server/with_postgres.sh $<TARGET_FILE:snake_server_tests>)
  set_tests_properties(server.postgresql PROPERTIES TIMEOUT 600)
endif()

if(SNAKE_BUILD_BENCH)
  add_executable(snake_server_bench bench/server/server_bench.cpp)
  target_link_libraries(snake_server_bench PRIVATE snake_server_lib)
  target_include_directories(snake_server_bench PRIVATE tests)
  target_compile_options(snake_server_bench PRIVATE ${SNAKE_SERVER_WARNINGS})
  target_compile_definitions(snake_server_bench PRIVATE
    SNAKE_SOURCE_SCENES="${CMAKE_SOURCE_DIR}/scenes"
    SNAKE_SERVER_BINARY="$<TARGET_FILE:snake-server>")
  add_dependencies(snake_server_bench snake-server)
endif()

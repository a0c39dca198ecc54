# The browser build's stand-in for the header-only JSON library's own package file.
#
# The system's package file points at the whole system include folder, and handing that to
# the browser compiler would let the host's C library headers shadow emscripten's. So the
# build gets a folder of its own that holds nothing but a link to the library's headers.
find_path(SNAKE_NLOHMANN_INCLUDE nlohmann/json.hpp
  PATHS /usr/include /usr/local/include
  NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT SNAKE_NLOHMANN_INCLUDE)
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE "nlohmann/json.hpp not found (install nlohmann-json3-dev)")
  return()
endif()

set(_snake_json_dir "${CMAKE_BINARY_DIR}/json-include")
file(MAKE_DIRECTORY "${_snake_json_dir}")
if(NOT EXISTS "${_snake_json_dir}/nlohmann")
  file(CREATE_LINK "${SNAKE_NLOHMANN_INCLUDE}/nlohmann" "${_snake_json_dir}/nlohmann" SYMBOLIC)
endif()

if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_snake_json_dir}")
endif()
set(nlohmann_json_FOUND TRUE)

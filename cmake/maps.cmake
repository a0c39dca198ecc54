# The map table's rows come from src/game/maps.json, which the scene generators read as well, so
# that a map is written down once. The build writes them out twice: whole for the game's table,
# and the part that sets the rules for the rules library, which includes nothing of the game's.
# Each row becomes an expression that sets the row's members by name (a JSON object's members
# come back sorted, so designated initializers, which must follow the declaration order, are no
# use); a member a row leaves out keeps its default.
set(SNAKE_MAPS_JSON ${CMAKE_SOURCE_DIR}/src/game/maps.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SNAKE_MAPS_JSON})
file(READ ${SNAKE_MAPS_JSON} snake_maps_json)

# Writes `content` to `file` as it is, and only when it changed, so that nothing rebuilds for a
# header written again the same.
function(snake_write_if_changed file content)
  file(WRITE ${file}.new "${content}")
  configure_file(${file}.new ${file} COPYONLY)
  file(REMOVE ${file}.new)
endfunction()

# The advertising unit identifiers of a map with advertising are settings of the build, never
# literals in the code: SNAKE_AD_BANNER_<NAME> and SNAKE_AD_INTERSTITIAL_<NAME> after the row's
# display name, which reach the code as ad_units::kBanner<Name> and kInterstitial<Name>.
macro(snake_map_ad_names row)
  string(JSON ads ERROR_VARIABLE no_ads GET "${row}" ads)
  if(no_ads)
    set(ads ON)
  endif()
  string(JSON ad_name GET "${row}" displayName)
  string(TOLOWER "${ad_name}" ad_lower)
  string(SUBSTRING "${ad_name}" 0 1 ad_first)
  string(SUBSTRING "${ad_lower}" 1 -1 ad_rest)
  set(ad_constant "${ad_first}${ad_rest}")
endmacro()

set(ad_units "// Written by the build from its advertising unit settings; set those, not this file.\n")
string(APPEND ad_units "#pragma once\n\nnamespace game::ad_units {\n\n")
string(JSON map_count LENGTH "${snake_maps_json}")
math(EXPR map_last "${map_count} - 1")
foreach(i RANGE ${map_last})
  string(JSON row GET "${snake_maps_json}" ${i})
  snake_map_ad_names("${row}")
  if(ads)
    set(SNAKE_AD_BANNER_${ad_name} "house-banner-${ad_lower}" CACHE STRING "Banner unit of the ${ad_constant} map")
    set(SNAKE_AD_INTERSTITIAL_${ad_name} "house-interstitial-${ad_lower}" CACHE STRING
        "Interstitial unit of the ${ad_constant} map")
    string(APPEND ad_units "inline constexpr const char* kBanner${ad_constant} = \"${SNAKE_AD_BANNER_${ad_name}}\";\n")
    string(APPEND ad_units
           "inline constexpr const char* kInterstitial${ad_constant} = \"${SNAKE_AD_INTERSTITIAL_${ad_name}}\";\n")
  endif()
endforeach()
string(APPEND ad_units "\n}  // namespace game::ad_units\n")
snake_write_if_changed(${CMAKE_BINARY_DIR}/generated/game/ad_units.h "${ad_units}")

# snake_map_rows(OUTPUT file TYPE struct [AD_UNITS] [KEYS key...] [IN_CONFIG key...] [CONSTANTS key=prefix...])
# AD_UNITS: a map with advertising gets its units; KEYS: the members written (all when none are
# named); IN_CONFIG: those that are members of the row's rules configuration; CONSTANTS: members
# whose text names a constant, written after the prefix rather than as text.
function(snake_map_rows)
  cmake_parse_arguments(PARSE_ARGV 0 arg "AD_UNITS" "OUTPUT;TYPE" "KEYS;IN_CONFIG;CONSTANTS")
  string(JSON count LENGTH "${snake_maps_json}")
  math(EXPR last "${count} - 1")
  set(out "// Written by the build from src/game/maps.json; edit that file, not this one.\n")
  foreach(i RANGE ${last})
    string(JSON row GET "${snake_maps_json}" ${i})
    string(JSON members LENGTH "${row}")
    math(EXPR member_last "${members} - 1")
    string(APPEND out "[] {\n    ${arg_TYPE} r;\n")
    foreach(j RANGE ${member_last})
      string(JSON key MEMBER "${row}" ${j})
      if(arg_KEYS AND NOT key IN_LIST arg_KEYS)
        continue()
      endif()
      string(JSON type TYPE "${row}" ${key})
      string(JSON value GET "${row}" ${key})
      set(prefix "")
      set(constant OFF)
      foreach(c ${arg_CONSTANTS})
        if(c MATCHES "^${key}=(.*)$")
          set(prefix "${CMAKE_MATCH_1}")
          set(constant ON)
        endif()
      endforeach()
      if(type STREQUAL "STRING" AND NOT constant)
        if(value MATCHES "[\"\\\\]")
          message(FATAL_ERROR "maps.json: the text of ${key} holds a quote or a backslash")
        endif()
        set(value "\"${value}\"")
      elseif(type STREQUAL "STRING")
        set(value "${prefix}${value}")
      elseif(type STREQUAL "BOOLEAN")
        if(value)
          set(value true)
        else()
          set(value false)
        endif()
      elseif(NOT type STREQUAL "NUMBER")
        message(FATAL_ERROR "maps.json: ${key} is a ${type}; a row holds text, numbers and switches")
      endif()
      set(member "r.${key}")
      if(key IN_LIST arg_IN_CONFIG)
        set(member "r.config.${key}")
      endif()
      string(APPEND out "    ${member} = ${value};\n")
    endforeach()
    snake_map_ad_names("${row}")
    if(arg_AD_UNITS AND ads)
      string(APPEND out "    r.bannerUnit = ad_units::kBanner${ad_constant};\n")
      string(APPEND out "    r.interstitialUnit = ad_units::kInterstitial${ad_constant};\n")
    endif()
    string(APPEND out "    return r;\n}(),\n")
  endforeach()
  snake_write_if_changed(${arg_OUTPUT} "${out}")
endfunction()

snake_map_rows(OUTPUT ${CMAKE_BINARY_DIR}/generated/game/map_rows.inc TYPE MapRow AD_UNITS
  CONSTANTS edge=EdgeRule:: speeds=rules::)
set(snake_rules_config_keys edge walls fruit0Lo fruit0Hi fruitLo fruitHi checkBeforeCount rainbowEvery rainbowWaitLo
    rainbowWaitHi)
snake_map_rows(OUTPUT ${CMAKE_BINARY_DIR}/rules-generated/game/rules/classic_rows.h TYPE Shipped
  KEYS className cells wrapBy speeds ${snake_rules_config_keys} IN_CONFIG ${snake_rules_config_keys}
  CONSTANTS edge=Edge:: speeds=)

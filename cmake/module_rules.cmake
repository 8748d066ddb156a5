# vennic_module(): one static library per back-end module, with the layer
# rule checked at configure time (declared dependencies) and at build time
# (the includes of the module's files, cmake/check_layers.cmake).

set_property(GLOBAL PROPERTY VENNIC_MODULES "")
set(VENNIC_MODULE_TABLE ${CMAKE_BINARY_DIR}/module_table.cmake)
file(WRITE ${VENNIC_MODULE_TABLE} "# Generated from cmake/modules.cmake.\n")

# Everything outside the project the modules link; one set for all keeps
# the module lines about our own layering.
add_library(vennic_external INTERFACE)
target_link_libraries(vennic_external INTERFACE
  fmt::fmt nlohmann_json::nlohmann_json Threads::Threads
  PkgConfig::SQLITE PkgConfig::CURL PkgConfig::RE2 PkgConfig::CRYPTO PkgConfig::ZLIB
  PkgConfig::PNG PkgConfig::TURBOJPEG PkgConfig::WEBP PkgConfig::BROTLI
  PkgConfig::SECRET PkgConfig::POLKIT PkgConfig::GIO)
target_include_directories(vennic_external INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(vennic_external INTERFACE VENNIC_VERSION="${PROJECT_VERSION}" VENNIC_WEB_HOST="${VENNIC_WEB_HOST}")

function(vennic_module name layer)
  cmake_parse_arguments(PARSE_ARGV 2 M "GUI" "" "DEPS;LIBS")
  get_property(known GLOBAL PROPERTY VENNIC_MODULES)
  if(name IN_LIST known)
    message(FATAL_ERROR "module ${name} is declared twice")
  endif()
  if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${name})
    message(FATAL_ERROR "module ${name}: there is no src/${name}/")
  endif()
  foreach(dep IN LISTS M_DEPS)
    get_property(dep_layer GLOBAL PROPERTY VENNIC_LAYER_${dep})
    if(NOT dep IN_LIST known)
      message(FATAL_ERROR "module ${name} depends on ${dep}, which is not declared above it")
    endif()
    if(NOT dep_layer LESS layer)
      message(FATAL_ERROR "module ${name} (layer ${layer}) depends on ${dep} (layer ${dep_layer}): "
                          "a module may depend only on modules of a lower layer")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY VENNIC_LAYER_${name} ${layer})
  set_property(GLOBAL APPEND PROPERTY VENNIC_MODULES ${name})
  file(APPEND ${VENNIC_MODULE_TABLE} "set(VENNIC_DEPS_${name} \"${M_DEPS}\")\nlist(APPEND VENNIC_MODULES ${name})\n")

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_(test|fuzz)\\.cpp$")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.h)
  set_property(GLOBAL APPEND PROPERTY VENNIC_MODULE_FILES ${sources} ${headers})
  list(TRANSFORM M_DEPS PREPEND vennic_ OUTPUT_VARIABLE dep_targets)
  # The desktop shell is built only with the program, and is no part of the
  # core the tests link.
  if(M_GUI)
    if(NOT VENNIC_GUI)
      return()
    endif()
  else()
    set_property(GLOBAL APPEND PROPERTY VENNIC_CORE_MODULES ${name})
  endif()
  if(sources)
    add_library(vennic_${name} STATIC ${sources})
    target_compile_options(vennic_${name} PRIVATE ${VENNIC_WARNINGS})
    target_link_libraries(vennic_${name} PUBLIC vennic_external ${dep_targets} ${M_LIBS})
    add_dependencies(vennic_${name} vennic_layers)
  else()
    add_library(vennic_${name} INTERFACE)
    target_link_libraries(vennic_${name} INTERFACE vennic_external ${dep_targets} ${M_LIBS})
  endif()
endfunction()

# After the module lines: every directory of src/ is a module (the program's
# own main.cpp aside), and the includes follow the table at every build.
function(vennic_check_modules)
  get_property(known GLOBAL PROPERTY VENNIC_MODULES)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${entry} AND NOT entry IN_LIST known)
      message(FATAL_ERROR "src/${entry}/ has no line in cmake/modules.cmake")
    endif()
  endforeach()
  get_property(files GLOBAL PROPERTY VENNIC_MODULE_FILES)
  set(stamp ${CMAKE_BINARY_DIR}/vennic_layers.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DTABLE=${VENNIC_MODULE_TABLE}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${VENNIC_MODULE_TABLE} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the module layers"
    VERBATIM)
  add_custom_target(vennic_layers DEPENDS ${stamp})
  # Everything the tools and tests link: all modules but the shell.
  get_property(core GLOBAL PROPERTY VENNIC_CORE_MODULES)
  list(TRANSFORM core PREPEND vennic_ OUTPUT_VARIABLE targets)
  add_library(vennic_core INTERFACE)
  target_link_libraries(vennic_core INTERFACE ${targets})
endfunction()

# The desktop program: the GTK shell around vennic_core, with the front end
# embedded as a Brotli table generated at build time.

add_executable(vennic-embed-assets ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cpp)
target_link_libraries(vennic-embed-assets PRIVATE PkgConfig::BROTLI)
target_compile_options(vennic-embed-assets PRIVATE ${VENNIC_WARNINGS})

# The globs are checked again at every build, so a front end built after
# the first configure (scripts/build runs npm first) is picked up.
set(VENNIC_UI_DIST ${CMAKE_SOURCE_DIR}/ui/dist)
# Without the built front end the program embeds a one-word stub page and
# shows a blank window; only a debug build or an explicit choice may do that.
option(VENNIC_ALLOW_STUB_UI "Embed a stub page when ui/dist is missing (back-end-only work)" OFF)
if(NOT EXISTS ${VENNIC_UI_DIST}/index.html AND NOT VENNIC_ALLOW_STUB_UI AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  message(FATAL_ERROR "ui/dist is missing: build the front end first (scripts/build builds it, then the program), "
                      "or configure with -DVENNIC_ALLOW_STUB_UI=ON to embed a stub page for back-end-only work")
endif()
file(GLOB_RECURSE VENNIC_UI_FILES CONFIGURE_DEPENDS ${VENNIC_UI_DIST}/*)
file(GLOB VENNIC_ICON_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/icons/icon.png)
set(VENNIC_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${VENNIC_ASSETS_CPP}
  COMMAND vennic-embed-assets ${VENNIC_ASSETS_CPP} ${VENNIC_UI_DIST} ${CMAKE_SOURCE_DIR}/icons/icon.png
  DEPENDS vennic-embed-assets ${VENNIC_UI_FILES} ${VENNIC_ICON_FILES}
  COMMENT "Embedding the front end"
  VERBATIM)
add_library(vennic_assets STATIC ${VENNIC_ASSETS_CPP})
target_link_libraries(vennic_assets PUBLIC vennic_core)

# The page-side bridge script lives with the front end (type-checked and
# unit-tested there) and is compiled into the shell as a string; editing it
# re-runs the configure step.
set(VENNIC_BRIDGE_SCRIPT ${CMAKE_SOURCE_DIR}/ui/src/api/bridge-script.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VENNIC_BRIDGE_SCRIPT})
file(READ ${VENNIC_BRIDGE_SCRIPT} VENNIC_BRIDGE_SCRIPT_TEXT)
string(FIND "${VENNIC_BRIDGE_SCRIPT_TEXT}" ")vennic_js\"" VENNIC_BRIDGE_SCRIPT_CLASH)
if(NOT VENNIC_BRIDGE_SCRIPT_CLASH EQUAL -1)
  message(FATAL_ERROR "${VENNIC_BRIDGE_SCRIPT} contains the raw-string delimiter )vennic_js\"")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/bridge_script.h.in
               ${CMAKE_BINARY_DIR}/generated/shell/bridge_script_text.h @ONLY)

add_executable(vennic ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_compile_options(vennic PRIVATE ${VENNIC_WARNINGS})
# Developer tools (the inspector) only in debug builds.
target_compile_definitions(vennic_shell PRIVATE $<$<CONFIG:Debug>:VENNIC_DEVTOOLS=1>)
target_compile_definitions(vennic_shell PRIVATE VENNIC_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  VENNIC_VERSION_MINOR=${PROJECT_VERSION_MINOR} VENNIC_VERSION_PATCH=${PROJECT_VERSION_PATCH})
target_link_libraries(vennic PRIVATE vennic_shell vennic_assets)

install(TARGETS vennic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The web process's extension (src/web_extension.cpp), in a folder of its
# own beside the program in the build tree and under the library folder when
# installed; the shell loads it from whichever holds it.
pkg_check_modules(WEBKITGTK_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(vennic-web-extension MODULE ${CMAKE_SOURCE_DIR}/src/web_extension.cpp
                                        ${CMAKE_SOURCE_DIR}/src/platform/answer_piece.cpp)
target_include_directories(vennic-web-extension PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(vennic-web-extension PRIVATE ${VENNIC_WARNINGS})
target_link_libraries(vennic-web-extension PRIVATE PkgConfig::WEBKITGTK_EXTENSION ${CMAKE_DL_LIBS})
set_target_properties(vennic-web-extension PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-extensions)
add_dependencies(vennic vennic-web-extension)
include(GNUInstallDirs)
set(VENNIC_WEB_EXTENSIONS_DIR ${CMAKE_INSTALL_LIBDIR}/vennic/web-extensions)
install(TARGETS vennic-web-extension LIBRARY DESTINATION ${VENNIC_WEB_EXTENSIONS_DIR})
# Where the installed program finds it, from its own folder: the install
# prefix may be chosen at install time.
file(RELATIVE_PATH VENNIC_WEB_EXTENSIONS_FROM_PROGRAM ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${VENNIC_WEB_EXTENSIONS_DIR})
target_compile_definitions(vennic_shell PRIVATE VENNIC_WEB_EXTENSIONS_FROM_PROGRAM="${VENNIC_WEB_EXTENSIONS_FROM_PROGRAM}")
